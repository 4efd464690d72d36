#include "core/storage/FaultLog.h"

#include <sys/stat.h>

#include <chrono>
#include <regex>

#include "core/base/Errors.h"
#include "core/base/Utf8.h"
#include "core/storage/DocumentsConfiguration.h"
#include "core/storage/StorageFixture.h"

namespace daduz::testing {
namespace {

using std::chrono::system_clock;

class FaultLogTest : public StorageTest {
  protected:
    void SetUp() override {
        StorageTest::SetUp();
        FaultLog::ResetForTesting();
        fs::create_directories(root_ + "/runtime/profile");
        log_ = root_ + "/runtime/profile/faults.log";
    }
    void TearDown() override {
        FaultLog::ResetForTesting();
        StorageTest::TearDown();
    }
    std::string log_;
};

TEST(FaultRecord, TimeTypeAndStackInTheirPlaces) {
    ::setenv("TZ", "UTC", 1);
    ::tzset();
    const auto when = system_clock::from_time_t(1709622489);  // 2024-03-05 07:08:09 UTC
    EXPECT_EQ(FaultLog::Record(when, "daduz::IoError", "at Save\nat Main"),
              "2024-03-05 07:08:09 daduz::IoError\nat Save\nat Main");
    // Without a call stack the second line is empty.
    EXPECT_EQ(FaultLog::Record(when, "std::bad_alloc", ""), "2024-03-05 07:08:09 std::bad_alloc\n");
}

TEST(FaultRecord, AppendedKeepsTheLastCharacters) {
    struct Case {
        std::string log;
        std::string record;
        std::string expectedStart;
        size_t expectedUnits;
    };
    const std::string old(65'000, 'a');
    const std::string record(1'000, 'b');
    const std::string cyrillic(40'000, 'x');
    // "😀" is two UTF-16 units; a cut between them keeps one unit fewer.
    std::string pairs;
    for (int i = 0; i < 32'768; ++i) {
        pairs += "😀";
    }
    const Case cases[] = {
        {"", "r", "r\n", 2},
        {old, record, std::string(64'535, 'a'), 65'536},
        {pairs, "", "😀", 65'535},
        {pairs, "z", "😀", 65'536},
    };
    for (const Case& c : cases) {
        const std::string out = FaultLog::Appended(c.log, c.record);
        EXPECT_EQ(Utf8::Utf16Length(out), c.expectedUnits);
        EXPECT_EQ(out.substr(0, c.expectedStart.size()), c.expectedStart);
        EXPECT_TRUE(out.ends_with(c.record + "\n"));
        EXPECT_TRUE(Utf8::IsValid(out));
    }
    // 65,000 characters of log and a record of 1,000: the oldest 464 go.
    const std::string cut = FaultLog::Appended(old, record);
    EXPECT_EQ(cut, std::string(64'535, 'a') + record + "\n");
}

TEST_F(FaultLogTest, RecordsAreAppendedOldestFirstThroughAReplacement) {
    EXPECT_FALSE(FaultLog::Last());
    FaultLog::Remember("first");
    ASSERT_TRUE(fs::exists(log_));
    struct stat before {};
    ::stat(log_.c_str(), &before);
    FaultLog::Remember("second");
    EXPECT_EQ(Get(log_), "first\nsecond\n");
    EXPECT_EQ(FaultLog::Last(), "second");
    struct stat after {};
    ::stat(log_.c_str(), &after);
    // Never rewritten in place: a new file took the old one's name.
    EXPECT_NE(before.st_ino, after.st_ino);
    EXPECT_EQ(Mode(log_) & 077, 0u);
}

// The type alone tells support nothing about which file failed: the message and its causes
// are recorded too.
TEST_F(FaultLogTest, RememberOfAFailureRecordsItsTypeMessageAndCause) {
    try {
        throw IoError("Не удалось прочитать файл: /home/user/codes.csv",
                      std::make_exception_ptr(AccessError("нет доступа")));
    } catch (...) {
        FaultLog::Remember(std::current_exception());
    }
    const std::string text = Get(log_);
    EXPECT_NE(text.find(" daduz::IoError: Не удалось прочитать файл: /home/user/codes.csv\n "
                        "---> daduz::AccessError: нет доступа\n"),
              std::string::npos)
        << text;
    EXPECT_EQ(text.substr(4, 1), "-");
}

// The log cannot be written: the record stays the latest, nothing raises, nothing hangs and
// nothing outside the profile is touched.
TEST_F(FaultLogTest, UnwritableLogsLeaveTheLatestRecord) {
    const std::string outside = temp_ + "/outside.txt";
    Put(outside, "keep");
    struct Case {
        const char* name;
        std::function<void()> make;
    } cases[] = {
        {"link", [&] { fs::create_symlink(outside, log_); }},
        {"fifo", [&] { ::mkfifo(log_.c_str(), 0600); }},
        {"folder", [&] { fs::create_directories(log_ + "/x"); }},
        {"no profile", [&] { fs::remove_all(root_ + "/runtime"); }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        fs::remove_all(root_ + "/runtime");
        fs::create_directories(root_ + "/runtime/profile");
        c.make();
        EXPECT_NO_THROW(FaultLog::Remember(std::string("record ") + c.name));
        EXPECT_EQ(FaultLog::Last(), std::string("record ") + c.name);
        EXPECT_EQ(Get(outside), "keep");
    }
    if (::geteuid() != 0) {
        fs::remove_all(root_ + "/runtime");
        fs::create_directories(root_ + "/runtime/profile");
        fs::permissions(root_ + "/runtime/profile", fs::perms::owner_read | fs::perms::owner_exec);
        EXPECT_NO_THROW(FaultLog::Remember("read-only"));
        EXPECT_EQ(FaultLog::Last(), "read-only");
        fs::permissions(root_ + "/runtime/profile", fs::perms::owner_all);
    }
}

// Two processes record at once: both logs survive whole, none of the 200 records is lost.
TEST_F(FaultLogTest, TwoProcessesLoseNoRecord) {
    const std::string go = temp_ + "/go";
    Helper a({"faults", go, "a"});
    Helper b({"faults", go, "b"});
    ASSERT_EQ(a.Said(), "ready\n");
    ASSERT_EQ(b.Said(), "ready\n");
    Put(go, "");
    EXPECT_EQ(a.Stop(), 0);
    EXPECT_EQ(b.Stop(), 0);
    const std::string text = Get(log_);
    for (const char* tag : {"a", "b"}) {
        for (int i = 0; i < 100; ++i) {
            EXPECT_NE(text.find(std::string(tag) + "-" + std::to_string(i) + "\n"),
                      std::string::npos)
                << tag << i;
        }
    }
    // Nothing but the log and its lock is left in the folder (no staging files).
    EXPECT_EQ(Names(root_ + "/runtime/profile"),
              (std::vector<std::string>{"faults.log", "faults.log.lock"}));
}

// The shipped configuration sends the storage warnings there too: the interface trace
// keeps nothing. The step after the move stands for the folder flush after it; both are
// reported the same way and neither fails the write.
TEST_F(FaultLogTest, StorageWarningsOfTheShippedConfigurationAreRecorded) {
    DocumentsHost::ResetForTesting();
    DocumentsConfiguration::Configure();
    const std::string target = root_ + "/runtime/profile/value.json";
    PersistenceProbe::SetListenerForTesting([&](std::string_view step, std::string_view path) {
        if (step == "private.published" && path == target)
            throw IoError("Не удалось сохранить папку: " + root_ + "/runtime/profile");
    });
    Paths::Atomic(target, "new", 10);
    PersistenceProbe::SetListenerForTesting({});
    EXPECT_EQ(Get(target), "new");
    const std::regex record("\\d{4}-\\d\\d-\\d\\d \\d\\d:\\d\\d:\\d\\d "
                            "private-publication-warning\n" +
                            target + ": Не удалось сохранить папку: " + root_ +
                            "/runtime/profile\n");
    EXPECT_TRUE(std::regex_match(Get(log_), record)) << Get(log_);
}

}  // namespace
}  // namespace daduz::testing
