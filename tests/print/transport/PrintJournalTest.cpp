// The print journal: the exact lines, the trim past 1 MiB, Recent, and journals that are
// links, FIFOs, damaged or written by two processes at once.
#include "print/transport/PrintJournal.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <sstream>

#include "core/base/Errors.h"
#include "core/json/JsonReader.h"
#include "print/PrintTestSupport.h"

namespace daduz {
namespace {

namespace fs = std::filesystem;
using std::chrono::sys_days;
using namespace std::chrono;

// A fixed UTC time, written as 2025-03-01T09:30:15Z, so that whole lines can be compared as text.
const system_clock::time_point kTime = sys_days{2025y / March / 1} + 9h + 30min + 15s;

// The payload is six bytes long, which is the "bytes":6 of the expected line; the 2 is its copies.
DaduzPrintJob Job(const std::string& id = "run-1/3") {
    return DaduzPrintJob::Make(id, test::Example(), 2, {'S', 'I', 'Z', 'E', '\r', '\n'});
}

const DaduzPrinterBinding kBinding{"XP-365B"};
const DaduzPrintOutcome kSent{DaduzPrintState::Submitted,
                              "handed to the queue; physical result not verified"};

// Only the root folder exists when a test starts, so the first Record has to create the folders on
// the way to path_.
class PrintJournalTest : public ::testing::Test {
  protected:
    void SetUp() override {
        char pattern[] = "/tmp/daduz-journal-XXXXXX";
        ASSERT_TRUE(::mkdtemp(pattern));
        root_ = pattern;
        path_ = root_ + "/runtime/profile/print-journal.jsonl";
    }
    void TearDown() override { fs::remove_all(root_); }

    // Returns the raw bytes of the file, without the skipping of damaged lines that Recent does.
    std::string Read() const {
        std::ifstream in(path_, std::ios::binary);
        std::stringstream text;
        text << in.rdbuf();
        return text.str();
    }
    // Goes around PrintJournal and replaces the whole file, so a test can plant text that the
    // journal itself would not write.
    void Write(const std::string& text) const {
        fs::create_directories(fs::path(path_).parent_path());
        std::ofstream(path_, std::ios::binary | std::ios::trunc) << text;
    }
    // Counts line ends, so a last line without its newline is not included.
    static size_t Count(const std::string& text) {
        return size_t(std::count(text.begin(), text.end(), '\n'));
    }

    std::string root_;
    std::string path_;
};

TEST_F(PrintJournalTest, LinesHoldTheElevenKeysInOrder) {
    const PrintJournal journal(path_);
    journal.Record(Job(), kBinding, kSent, kTime);
    const std::string sha = DaduzPrintJob::Sha256Of({'S', 'I', 'Z', 'E', '\r', '\n'});
    EXPECT_EQ(Read(),
              "{\"time\":\"2025-03-01T09:30:15Z\",\"job\":\"run-1/3\",\"printer\":\"XP-365B\","
              "\"profile\":\"Daduz 58x40\",\"revision\":1,\"language\":\"Tspl\",\"copies\":2,"
              "\"bytes\":6,\"sha256\":\"" +
                  sha +
                  "\",\"state\":\"Submitted\",\"detail\":\"handed to the queue; physical "
                  "result not verified\"}\n");
    struct stat st {};
    ASSERT_EQ(::stat(path_.c_str(), &st), 0);
    // Only the owner may read or write the journal.
    EXPECT_EQ(st.st_mode & 0777, 0600u);

    // Russian text is escaped in the file and decoded by Recent; a detail is cut at 300
    // UTF-16 units, never inside a surrogate pair.
    DaduzPrinterProfile zpl = test::Example(PrinterLanguage::Zpl);
    zpl.Revision = 7;
    const DaduzPrintJob zplJob = DaduzPrintJob::Make("z", zpl, 1, {'^', 'X', 'A'});
    journal.Record(zplJob, kBinding, {DaduzPrintState::Refused, "нет связи <&>"}, kTime);
    journal.Record(zplJob, kBinding, {DaduzPrintState::DeliveryUnknown, std::string(450, 'x')},
                   kTime);
    // The emoji is one character of four UTF-8 bytes but two UTF-16 units, here units 300 and 301.
    // Cutting at 300 would split the pair, so the detail ends before it and 299 letters remain.
    std::string emoji = std::string(299, 'e') + "\xF0\x9F\x98\x80" + "tail";
    journal.Record(zplJob, kBinding, {DaduzPrintState::DeliveryUnknown, emoji}, kTime);
    EXPECT_NE(Read().find("\"detail\":\"\\u043D\\u0435\\u0442 \\u0441\\u0432\\u044F\\u0437\\u0438 "
                          "\\u003C\\u0026\\u003E\""),
              std::string::npos);

    // A new object on the same path: the entries must come from the file, and they come oldest
    // first.
    const std::vector<JsonValue> recent = PrintJournal(path_).Recent(10);
    ASSERT_EQ(recent.size(), 4u);
    EXPECT_EQ(recent[1].Find("detail")->AsString(), "нет связи <&>");
    EXPECT_EQ(recent[1].Find("state")->AsString(), "Refused");
    EXPECT_EQ(recent[1].Find("language")->AsString(), "Zpl");
    EXPECT_EQ(recent[1].Find("revision")->ToInt64(), 7);
    EXPECT_EQ(recent[2].Find("detail")->AsString(), std::string(300, 'x'));
    EXPECT_EQ(recent[3].Find("detail")->AsString(), std::string(299, 'e'));
}

// `count` lines of `total` bytes in all.
std::string Filler(size_t count, size_t total) {
    std::string text;
    for (size_t i = 0; i < count; ++i) {
        // The remainder is spread over the first lines, one byte each, so the sizes add up to
        // exactly total: 10 bytes in 3 lines become 4, 3 and 3.
        const size_t size = total / count + (i < total % count ? 1 : 0);
        std::string line = "{\"n\":" + std::to_string(i) + ",\"pad\":\"";
        // The 3 stands for the closing quote, the brace and the newline. A line must have room for
        // its prefix and these three, or the unsigned subtraction wraps round to a huge length.
        line += std::string(size - line.size() - 3, 'p') + "\"}\n";
        text += line;
    }
    return text;
}

TEST_F(PrintJournalTest, PastOneMebibyteTheLaterHalfOfTheLinesStays) {
    const PrintJournal journal(path_);
    // Line returns the text without its newline, which has to be added to get the size the entry
    // takes in the file.
    const std::string entry = PrintJournal::Line(Job(), kBinding, kSent, kTime) + "\n";
    // 5,000 lines before the entry, which takes the file to 1,048,577 bytes.
    Write(Filler(5000, PrintJournal::kLimit + 1 - entry.size()));
    journal.Record(Job(), kBinding, kSent, kTime);
    const std::string after = Read();
    // The file holds 5,001 lines with the entry. The first 2,500, numbered 0 to 2499, are dropped,
    // and 2,501 stay, beginning with number 2500.
    EXPECT_EQ(Count(after), 2501u);
    EXPECT_TRUE(after.starts_with("{\"n\":2500,"));
    EXPECT_TRUE(after.ends_with(entry));

    // At exactly the limit nothing is cut.
    Write(Filler(5000, PrintJournal::kLimit - entry.size()));
    journal.Record(Job(), kBinding, kSent, kTime);
    EXPECT_EQ(Read().size(), PrintJournal::kLimit);
    EXPECT_EQ(Count(Read()), 5001u);
}

TEST_F(PrintJournalTest, RecentTakesTheLastLinesAndSkipsDamagedOnes) {
    const PrintJournal journal(path_);
    EXPECT_TRUE(journal.Recent(10).empty());  // no journal yet
    std::string text;
    for (int i = 0; i < 6000; ++i) {
        text += "{\"n\":" + std::to_string(i) + "}\n";
    }
    Write(text);
    // A count of 0 is raised to 1, so the newest line still comes back.
    const std::vector<JsonValue> one = journal.Recent(0);
    ASSERT_EQ(one.size(), 1u);
    EXPECT_EQ(one[0].Find("n")->ToInt64(), 5999);
    const std::vector<JsonValue> most = journal.Recent(9999);
    ASSERT_EQ(most.size(), 5000u);
    EXPECT_EQ(most.front().Find("n")->ToInt64(), 1000);

    // A write cut short, a byte-order mark, an array and a blank line among good lines.
    Write("{\"n\":1}\n{\"n\":2,\"detail\":\"cut sh\n\xEF\xBB\xBF{\"n\":3}\n[4]\n\n{\"n\":5}\r\n");
    std::vector<int64_t> seen;
    for (const JsonValue& e : journal.Recent(10)) {
        seen.push_back(*e.Find("n")->ToInt64());
    }
    // The cut line, the array and the blank line are skipped. The byte-order mark before 3 and the
    // carriage return after 5 do no harm.
    EXPECT_EQ(seen, (std::vector<int64_t>{1, 3, 5}));
}

TEST_F(PrintJournalTest, EntryAfterADamagedLineIsKept) {
    // The last line has no newline. An entry appended directly would join the broken text and be
    // lost with it, so Record has to start a line of its own.
    Write("{\"n\":1}\n{\"n\":2,\"det");
    const PrintJournal journal(path_);
    journal.Record(Job(), kBinding, kSent, kTime);
    const std::vector<JsonValue> recent = journal.Recent(10);
    ASSERT_EQ(recent.size(), 2u);
    EXPECT_EQ(recent[0].Find("n")->ToInt64(), 1);
    EXPECT_EQ(recent[1].Find("job")->AsString(), "run-1/3");
}

TEST_F(PrintJournalTest, ForeignLinePastTheLimitDoesNotStopTheJournal) {
    // One line of 1.5 MiB (nothing we write) and a good line after it.
    Write(std::string(1'500'000, 'z') + "\n{\"n\":1}\n");
    const PrintJournal journal(path_);
    journal.Record(Job(), kBinding, kSent, kTime);
    const std::string after = Read();
    EXPECT_LE(after.size(), PrintJournal::kLimit);
    // Three lines are there after the append. Dropping the first half, rounded down to one line,
    // removes the foreign one, and that brings the file under the limit.
    EXPECT_EQ(after, "{\"n\":1}\n" + PrintJournal::Line(Job(), kBinding, kSent, kTime) + "\n");
    journal.Record(Job(), kBinding, kSent, kTime);
    EXPECT_EQ(journal.Recent(10).size(), 3u);
}

TEST_F(PrintJournalTest, LinksAndFifosAreRefused) {
    fs::create_directories(fs::path(path_).parent_path());
    const std::string target = root_ + "/elsewhere.jsonl";
    std::ofstream(target) << "{\"n\":1}\n";
    fs::create_symlink(target, path_);
    const PrintJournal journal(path_);
    // The error names the link and not its target; the target is read back below to show that
    // nothing was appended through it.
    EXPECT_EQ(test::ErrorOf([&] { journal.Record(Job(), kBinding, kSent, kTime); }),
              "SYMLINK_REFUSED: " + path_);
    EXPECT_EQ(test::ErrorOf([&] { journal.Recent(5); }), "SYMLINK_REFUSED: " + path_);
    std::ifstream in(target);
    std::string kept((std::istreambuf_iterator<char>(in)), {});
    EXPECT_EQ(kept, "{\"n\":1}\n");

    // A folder above the journal that is a link.
    fs::remove(path_);
    fs::rename(root_ + "/runtime/profile", root_ + "/real-profile");
    fs::create_directory_symlink(root_ + "/real-profile", root_ + "/runtime/profile");
    EXPECT_EQ(test::ErrorOf([&] { journal.Record(Job(), kBinding, kSent, kTime); }),
              "SYMLINK_REFUSED: " + root_ + "/runtime/profile");
    // Refusing must come before creating: no journal may appear in the real folder behind the
    // link.
    EXPECT_FALSE(fs::exists(root_ + "/real-profile/print-journal.jsonl"));

    fs::remove(root_ + "/runtime/profile");
    fs::create_directories(root_ + "/runtime/profile");
    // Opening a FIFO normally waits for the other end, and there is none here. Record and Recent
    // must fail with IoError instead of hanging.
    ASSERT_EQ(::mkfifo(path_.c_str(), 0600), 0);
    EXPECT_THROW(journal.Record(Job(), kBinding, kSent, kTime), IoError);
    EXPECT_THROW(journal.Recent(5), IoError);
}

TEST_F(PrintJournalTest, TwoProcessesLoseNoLine) {
    const PrintJournal journal(path_);
    const auto writer = [&](const std::string& prefix, int count, const std::string& detail) {
        const pid_t pid = ::fork();
        if (pid == 0) {
            // Assertions that fail in the child would not reach the parent's test result, so
            // failures are counted and passed on as the exit status. Leaving by _exit keeps the
            // child from running the rest of the test and the fixture's TearDown, which would
            // delete the folder under the other writer.
            int failures = 0;
            for (int i = 0; i < count; ++i) {
                try {
                    journal.Record(Job(prefix + std::to_string(i)), kBinding,
                                   {DaduzPrintState::Submitted, detail}, kTime);
                } catch (...) {
                    ++failures;
                }
            }
            ::_exit(failures == 0 ? 0 : 1);
        }
        return pid;
    };
    const auto both = [&](int count, const std::string& detail) {
        const pid_t a = writer("a-", count, detail);
        const pid_t b = writer("b-", count, detail);
        // Both children are waited for, so the file is complete before anything reads it.
        for (pid_t pid : {a, b}) {
            int status = 0;
            ASSERT_EQ(::waitpid(pid, &status, 0), pid);
            EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
        }
    };
    const auto entries = [&] {
        std::vector<std::string> jobs;
        std::istringstream in(Read());
        for (std::string line; std::getline(in, line);) {
            // Every line is parsed here, with none skipped, so two entries written into each other
            // would show up.
            jobs.push_back(JsonReader::Parse(line).Find("job")->AsString());
        }
        return jobs;
    };

    // Below the limit: every entry of both.
    both(400, "short");
    EXPECT_EQ(entries().size(), 800u);

    // Long details pass the limit, so the file is trimmed while both append: every line
    // stays whole and the newest entries of each are there.
    both(1500, std::string(250, 'd'));
    // 3,000 more lines of roughly 500 bytes come to about 1.5 million bytes, past the limit of
    // 1,048,576, so at least one trim takes place while both processes write.
    EXPECT_LE(Read().size(), PrintJournal::kLimit);
    const std::vector<std::string> jobs = entries();
    EXPECT_EQ(jobs.size(), Count(Read()));
    // Numbers run from 0, so 1499 is the last entry of each writer. A trim that replaced the file
    // without regard to the other process could lose it.
    EXPECT_NE(std::find(jobs.begin(), jobs.end(), "a-1499"), jobs.end());
    EXPECT_NE(std::find(jobs.begin(), jobs.end(), "b-1499"), jobs.end());
}

}  // namespace
}  // namespace daduz
