// Marketplace label files printed through a private cupsd's capture queue and saved as the
// user's files, with the real code store: each code printed once and recorded under one
// "market-" job, a second print of the same codes refused before anything is sent, a print
// killed mid-way settled by its attempt at the next start, and saves that account the codes
// of the file or refuse their target before anything is reserved.
#include "integrations/print/IntegrationDaduzPrint.h"

#include <signal.h>
#include <spawn.h>
#include <sys/stat.h>
#include <sys/wait.h>

#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <regex>
#include <thread>

#include "codes/CodeShortageError.h"
#include "core/base/Errors.h"
#include "core/base/Sha256.h"
#include "core/document/Program.h"
#include "integrations/base/IntegrationsTestSupport.h"
#include "print/PrintTestSupport.h"
#include "print/PrivateCupsd.h"
#include "print/runs/HeadlessPrintDialogs.h"

// POSIX leaves this declaration to the program. Spawn passes it on, so the child process runs with
// the same environment as the test.
extern char** environ;

namespace daduz {
namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;
using Print = IntegrationDaduzPrint;
using Home = testing::IntegrationsHome;

const fs::path kData = DADUZ_TEST_DATA;
// Built from kData when the program starts. Objects of one source file are initialised from top to
// bottom, so this line must stay below kData.
const fs::path kOzon = kData / "integrations" / "ozon-3-codes.pdf";

// Reads one code per line, in the page order of the matching PDF, so codes[i] can be compared with
// label i of a print.
std::vector<std::string> FixtureCodes() {
    std::vector<std::string> codes;
    std::istringstream lines(Home::ReadText(kData / "integrations" / "ozon-3-codes.txt"));
    for (std::string line; std::getline(lines, line);) {
        // The text file spells the group separator as the four characters \x1d, and the codes need
        // the single byte. The pattern reaches the regex engine with two backslashes, which match
        // one literal backslash. With one fewer it would be a hex escape for the byte itself, and
        // the text would stay unchanged.
        codes.push_back(std::regex_replace(line, std::regex("\\\\x1d"), "\x1d"));
    }
    return codes;
}

// The DataMatrix of every label of a TSPL stream, in order; "?" for one that did not read.
std::vector<std::string> LabelCodes(const std::string& stream) {
    std::vector<std::string> codes;
    for (const test::Picture& picture : test::TsplPictures(stream)) {
        int w = 0;
        int h = 0;
        // The picture's width and height come back through w and h, and the decoder then searches
        // that whole area.
        const std::vector<uint8_t> grey = test::GreyOfPbm(test::Pbm(picture), 16, w, h);
        const std::vector<std::string> read =
            test::Decode(grey, w, 0, 0, w, h, ZXing::BarcodeFormat::DataMatrix);
        // No symbol and more than one symbol both give "?", so the result keeps one entry per
        // label and indexes stay aligned with the stream. The test that counts 500 labels, most of
        // them blank, relies on this.
        codes.push_back(read.size() == 1 ? read[0] : "?");
    }
    return codes;
}

// Hashes the raw bytes of the store file, so equal digests before and after a call show that the
// file's content did not change. A file that does not exist gives "none", which no hex digest can
// equal, so creating the file counts as a change too.
std::string StoreDigest() {
    const fs::path path = Paths::At("runtime/profile/honest-codes.json");
    if (!fs::exists(path)) {
        return "none";
    }
    return Sha256::Hex(Home::ReadText(path));
}

// One print server serves the whole suite, while the capture folder is emptied before each test.
// Job counts in a test therefore start at zero.
class MarketPrintTest : public Home {
  protected:
    static void SetUpTestSuite() {
        cupsd_ = new test::PrivateCupsd();
        // The same queue name is used by Route() and by the tool's --queue argument, so the three
        // have to change together.
        cupsd_->AddQueue("Label", cupsd_->CaptureUri());
        Program::LoadCoreDefinitions(DADUZ_BUILD_DIR);
    }
    static void TearDownTestSuite() {
        delete cupsd_;
        cupsd_ = nullptr;
    }
    void SetUp() override {
        Home::SetUp();
        // The server outlives a single test. A job left by the previous one would be counted by
        // CapturedJobs and would end WaitCaptured too early.
        for (const auto& entry : fs::directory_iterator(cupsd_->CaptureFolder())) {
            fs::remove(entry.path());
        }
    }

    // Takes the shared example profile and overrides only the label size, direction and speed. The
    // queue name given here is what the reprint record is expected to show as its printer.
    static DaduzPrinterRoute Route() {
        DaduzPrinterProfile profile = test::Example();
        profile.DaduzWidthMm = 75;
        profile.DaduzHeightMm = 120;
        profile.Direction = 0;
        profile.SpeedIps = 12;
        return DaduzPrinterRoute{"Label", "Label", profile, false};
    }
    // Runs the print on this thread's queue to its end, then lets the printer watch it left
    // end on that queue too.
    DirectPrintProgress::Result PrintNow(const Print::Pages& pages, const std::string& title) {
        // A local object whose destructor does the waiting, so the watch is drained after the
        // result is computed and also when PrintPages throws, as the refused prints in these tests
        // do. Without it a watch could still be using queue_ or dialogs_ when the fixture is
        // destroyed.
        struct Drain {
            WorkQueue& Queue;
            ~Drain() {
                Executor::Scope scope(Queue);
                Queue.RunUntil([] { return DirectPrintProgress::WatchesRunning() == 0; });
            }
        } drain{queue_};
        return RunToEnd(queue_, Print::PrintPages({&dialogs_, nullptr, nullptr}, Route(), pages,
                                                  title, std::nullopt));
    }
    // Joins the captured jobs into one stream. Directory iteration has no defined order, so the
    // paths are sorted first, and the label order across several jobs follows their file names.
    static std::string Captured() {
        std::string all;
        std::vector<fs::path> jobs;
        for (const auto& entry : fs::directory_iterator(cupsd_->CaptureFolder())) {
            if (entry.path().extension() == ".bin") {
                jobs.push_back(entry.path());
            }
        }
        std::sort(jobs.begin(), jobs.end());
        for (const fs::path& job : jobs) {
            all += ReadText(job);
        }
        return all;
    }
    static size_t CapturedJobs() {
        size_t n = 0;
        for (const auto& entry : fs::directory_iterator(cupsd_->CaptureFolder())) {
            n += entry.path().extension() == ".bin";
        }
        return n;
    }
    // Polls up to 1000 times with 20 ms pauses, about 20 seconds. Running out of time is not an
    // error here: whatever was captured is returned, and the caller's comparison reports the
    // shortfall.
    static std::string WaitCaptured(size_t jobs) {
        for (int i = 0; i < 1000 && CapturedJobs() < jobs; ++i) {
            std::this_thread::sleep_for(20ms);
        }
        return Captured();
    }
    // A folder that was never created gives the same empty list as one whose locks were all
    // removed, so the tests can ask for no locks in either case.
    static std::vector<std::string> Locks() {
        std::vector<std::string> names;
        const fs::path folder = Paths::At("runtime/profile/print-jobs");
        if (fs::exists(folder)) {
            for (const auto& entry : fs::directory_iterator(folder)) {
                names.push_back(entry.path().filename());
            }
        }
        return names;
    }

    static test::PrivateCupsd* cupsd_;
    // Each test gets a new fixture object and so a fresh queue and dialogs, while the static
    // server above is shared by the suite.
    WorkQueue queue_;
    HeadlessPrintDialogs dialogs_;
};

test::PrivateCupsd* MarketPrintTest::cupsd_ = nullptr;

TEST_F(MarketPrintTest, EachCodePrintsOnceUnderOneMarketJob) {
    const HonestCodeStore store(Paths::At("runtime/profile/honest-codes.json"));
    const std::vector<std::string> codes = FixtureCodes();
    ASSERT_EQ(store.Import("ozon.txt", codes).AcceptedTotal(), 3);
    // The product name given here comes back in the shortage message that the second print is
    // expected to raise.
    store.Rename("04600000000404", "Кружка");
    const Print::Pages pages =
        Print::CapturePagesNow(IntegrationDaduzFile::Single(ReadText(kOzon), "pdf"), "Ozon · тест", {});
    ASSERT_EQ(pages.size(), 3u);

    const DirectPrintProgress::Result result = PrintNow(pages, "Ozon · тест");
    EXPECT_EQ(result, (DirectPrintProgress::Result{std::nullopt, 3}));
    EXPECT_EQ(LabelCodes(WaitCaptured(1)), codes) << "three labels, their codes in page order";

    const std::vector<ReprintJob> jobs = store.Reprints();
    ASSERT_EQ(jobs.size(), 1u);
    // regex_match has to match the whole id, so extra characters before or after the 32 lowercase
    // hex digits fail the test.
    EXPECT_TRUE(std::regex_match(jobs[0].Id, std::regex("market-[0-9a-f]{32}"))) << jobs[0].Id;
    EXPECT_EQ(jobs[0].Title, "Ozon · тест");
    EXPECT_EQ(jobs[0].Printer, "Label");
    EXPECT_EQ(jobs[0].Total, 3);
    ASSERT_EQ(jobs[0].Labels.size(), 3u);
    EXPECT_EQ(jobs[0].Owner, std::optional<std::string>(store.Organisation()));
    for (size_t i = 0; i < 3; ++i) {
        // Positions count from one: index 0 is expected at position 1 and index 2 at position 3.
        EXPECT_EQ(jobs[0].Labels[i].Position, int32_t(i) + 1);
        ASSERT_EQ(jobs[0].Labels[i].Codes.size(), 1u);
        EXPECT_EQ(jobs[0].Labels[i].Codes.begin()->second, codes[i]);
        EXPECT_EQ(jobs[0].Labels[i].Doc.size(), 32u);
    }
    EXPECT_TRUE(store.FreeCodes("04600000000404", false).empty());
    EXPECT_TRUE(Locks().empty()) << "the job's lock file is gone";

    // Again: the codes are printed, so nothing is sent and nothing changes.
    const std::string before = StoreDigest();
    try {
        PrintNow(pages, "Ozon · тест");
        // Reached only if the second print does not throw. Without this line a repeated print
        // would pass unnoticed.
        ADD_FAILURE() << "printed twice";
    } catch (const CodeShortageError& e) {
        // All three codes were used by the first print, hence 3 needed and 0 available.
        EXPECT_EQ(std::string(e.what()), "Нужно 3 кодов, есть 0\nКружка");
    }
    EXPECT_EQ(StoreDigest(), before);
    // The capture of the first print is still in the folder, so one file means the second print
    // added none.
    EXPECT_EQ(CapturedJobs(), 1u);
    EXPECT_TRUE(Locks().empty());
}

TEST_F(MarketPrintTest, PagesWithoutCodesAreRememberedPlain) {
    // A code shaped like a marking code that breaks its rules (a five-character check part):
    // the print refuses it with its problem before anything is sent or recorded.
    const fs::path bad = Root() / "bad.png";
    // Symbology 71 in zint is Data Matrix. The last field, cHJ09, has five characters where the
    // expected message asks for four. The single quotes keep the shell from reading the square
    // brackets as a file pattern.
    ASSERT_EQ(std::system(("zint -b 71 --gs1 --square --scale 4 --whitesp 4 --vwhitesp 4 -d "
                           "'[01]04600000000404[21]7Pr09Nt[93]cHJ09' -o " + bad.string() + " > /dev/null").c_str()),
              0);
    // Capturing stays outside the try block because it has to accept this page. The refusal is
    // expected only from the print itself.
    const Print::Pages marked =
        Print::CapturePagesNow(IntegrationDaduzFile::Single(ReadText(bad), "png"), "WB", {});
    const std::string before = StoreDigest();
    try {
        PrintNow(marked, "WB");
        ADD_FAILURE();
    } catch (const InvalidDataError& e) {
        EXPECT_EQ(std::string(e.what()), "проверочная часть (93) должна быть из 4 символов, сейчас 5");
    }
    EXPECT_EQ(CapturedJobs(), 0u);
    EXPECT_EQ(StoreDigest(), before);
    EXPECT_TRUE(Locks().empty());

    // A page without any code prints and is remembered without codes.
    std::string plain;
    {
        const fs::path out = Root() / "plain.png";
        // Draws a plain black square, so the page has ink but nothing to decode. The image is 464
        // by 320 pixels for a 58 by 40 mm part, 8 pixels per millimetre on both sides, so its
        // proportions fit the size given below.
        ASSERT_EQ(std::system(("convert -size 464x320 xc:white -fill black -draw 'rectangle 40,40 200,200' " +
                               out.string()).c_str()), 0);
        plain = ReadText(out);
    }
    const Print::Pages pages = Print::CapturePagesNow(
        IntegrationDaduzFile::Single(plain, "png").WithPartSizeMm(IntegrationDaduzFile::SizeMm{58, 40}),
        "WB", {});
    EXPECT_EQ(PrintNow(pages, "WB"), (DirectPrintProgress::Result{std::nullopt, 1}));
    WaitCaptured(1);
    const std::vector<ReprintJob> jobs = HonestCodeStore(Paths::At("runtime/profile/honest-codes.json")).Reprints();
    // One job, not two: the refused print in the first half of this test must have left no record.
    ASSERT_EQ(jobs.size(), 1u);
    EXPECT_EQ(jobs[0].Labels.size(), 1u);
    EXPECT_TRUE(jobs[0].Labels[0].Codes.empty());
}

// Starts a program without a shell and returns its process id, or -1 if it could not start. The
// caller has to wait for the process, otherwise it stays as a zombie.
pid_t Spawn(const std::vector<std::string>& args) {
    std::vector<char*> argv;
    for (const std::string& a : args) {
        // posix_spawn wants non-const pointers but does not change the strings. They still belong
        // to args, which outlives the call.
        argv.push_back(const_cast<char*>(a.c_str()));
    }
    argv.push_back(nullptr);
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    // Only standard output is discarded. Error output still goes to the test's own log.
    posix_spawn_file_actions_addopen(&actions, 1, "/dev/null", O_WRONLY, 0);
    pid_t pid = -1;
    // This variant does not search PATH, so the first argument has to be a path to the program.
    // Failure is reported through the return value, not errno, and pid is then unspecified, which
    // is why the last line checks started.
    const int started = ::posix_spawn(&pid, argv[0], &actions, nullptr, argv.data(), environ);
    posix_spawn_file_actions_destroy(&actions);
    return started == 0 ? pid : -1;
}

TEST_F(MarketPrintTest, APrintKilledAfterItsHandOverIsSettledByItsAttempt) {
    const HonestCodeStore store(Paths::At("runtime/profile/honest-codes.json"));
    ASSERT_EQ(store.Import("ozon.txt", FixtureCodes()).AcceptedTotal(), 3);
    // 503 pictures, the three coded pages first: the first job of 500 labels goes, and the
    // tool then waits for the printer to print them before it sends the rest.
    const fs::path pictures = Root() / "pictures";
    fs::create_directories(pictures);
    // With three pages pdftoppm writes a-1.png to a-3.png. The names in the list below depend on
    // the page number having a single digit.
    ASSERT_EQ(std::system(("pdftoppm -r 203 -png " + kOzon.string() + " " + (pictures / "a").string()).c_str()), 0);
    ASSERT_EQ(std::system(("convert -size 600x960 xc:white " + (pictures / "plain.png").string()).c_str()), 0);
    std::string list;
    for (int i = 1; i <= 3; ++i) {
        list += " a-" + std::to_string(i) + ".png";
    }
    for (int i = 0; i < 500; ++i) {
        // Starting at 1000 gives p1000 to p1499, all of one length, so sorting by name keeps the
        // numeric order. The coded a- pages come before them either way.
        const std::string name = "p" + std::to_string(1000 + i) + ".png";
        fs::copy_file(pictures / "plain.png", pictures / name);
        list += " " + name;
    }
    const fs::path zip = Root() / "labels.zip";
    // Changing into the folder first stores bare file names in the archive. The list fixes the
    // order of entries and leaves out plain.png, the source of the copies.
    ASSERT_EQ(std::system(("cd " + pictures.string() + " && zip -q " + zip.string() + list).c_str()), 0);

    // The print runs in its own process because SIGKILL must end it without any of its cleanup
    // code running.
    const pid_t tool = Spawn({DADUZ_INTEGRATIONS_TOOL, "print-file", zip.string(), "--queue", "Label",
                              "--profile", (kData / "integrations" / "profile-58x40-203.json").string()});
    ASSERT_GT(tool, 0);
    int32_t attempted = 0;
    // Waits for both signs, the recorded attempt of 500 and a captured job, for at most 3000
    // rounds of 20 ms, about a minute plus the time spent in the store. The sleep is outside the
    // lock, so the tool can take it between two looks.
    for (int i = 0; i < 3000 && (attempted < 500 || CapturedJobs() < 1); ++i) {
        std::this_thread::sleep_for(20ms);
        store.WithLock([&] {
            for (const ReprintJob& job : store.Read(false)->PendingPrints) {
                // Keeps the highest value seen. A job with no attempt recorded yet counts as 0.
                attempted = std::max(attempted, job.Attempted.value_or(0));
            }
        });
    }
    ::kill(tool, SIGKILL);
    // Waiting here also ensures the process is gone before the store is examined and its job
    // settled.
    int status = 0;
    ::waitpid(tool, &status, 0);
    // Exactly 500 of 503 shows the kill came between the first job and the rest. A later kill
    // could show a higher number and would test another case.
    ASSERT_EQ(attempted, 500) << "the first job's attempt is recorded before it goes";
    EXPECT_EQ(store.FreeCodes("04600000000404", false).size(), 0u) << "still reserved";

    // The next start settles the job by what it attempted: the coded labels may have printed.
    EXPECT_EQ(store.Orphans([](const std::string&) { return false; }), 3);
    const std::vector<ReprintJob> jobs = store.Reprints();
    ASSERT_EQ(jobs.size(), 1u);
    // The record keeps the size of the whole print, 503, not the 500 labels that were attempted.
    EXPECT_EQ(jobs[0].Total, 503);
    EXPECT_TRUE(store.FreeCodes("04600000000404", false).empty());
    EXPECT_EQ(LabelCodes(WaitCaptured(1)).size(), 500u);
}

class MarketSaveTest : public Home {
  protected:
    static void SetUpTestSuite() { Program::LoadCoreDefinitions(DADUZ_BUILD_DIR); }
    void TearDown() override {
        // The hook is reached through a static function, so a fault set by one test would carry
        // over to the next. TearDown also runs after a failed assertion, which a reset at the end
        // of the test body would miss.
        Print::SnapshotFaultForTesting() = {};
        Home::TearDown();
    }
    // Counts the direct entries of the temporary folder, files and subfolders alike. A missing
    // folder counts as 0.
    static size_t Temporary() {
        const fs::path folder = Paths::At("runtime/temp");
        return fs::exists(folder) ? size_t(std::distance(fs::directory_iterator(folder), fs::directory_iterator()))
                                  : 0;
    }
    static std::vector<ReprintJob> Reprints() {
        return HonestCodeStore(Paths::At("runtime/profile/honest-codes.json")).Reprints();
    }
    fs::path Folder() const {
        // The Cyrillic name sends the saves of these tests through a path that is not plain ASCII.
        const fs::path folder = Root() / "Документы";
        fs::create_directories(folder);
        return folder;
    }
};

// A one-page label PDF without any code, made by rsvg-convert.
std::string PlainPdf(const fs::path& folder, const std::string& text) {
    // Both file names are fixed, so a second call in the same folder overwrites the first. That is
    // why the function returns the bytes and not a path.
    const fs::path svg = folder / "plain.svg";
    const fs::path pdf = folder / "plain.pdf";
    // The text goes into the markup unescaped, so callers must pass text without characters
    // special to XML.
    Home::WriteText(svg, "<svg xmlns='http://www.w3.org/2000/svg' width='58mm' height='40mm'>"
                         "<rect width='100%' height='100%' fill='white'/><text x='10' y='40'>" +
                             text + "</text></svg>");
    // Throws because the fatal gtest assertions can be used only in functions that return void.
    if (std::system(("rsvg-convert -f pdf -o " + pdf.string() + " " + svg.string()).c_str()) != 0) {
        throw std::runtime_error("rsvg-convert failed");
    }
    return Home::ReadText(pdf);
}

// Two PDF parts without codes.
IntegrationDaduzFile TwoPdfs(const fs::path& folder) {
    const std::string a = PlainPdf(folder, "one");
    const std::string b = PlainPdf(folder, "two");
    return IntegrationDaduzFile(std::nullopt, "zip",
                                std::make_shared<MemoryDaduzParts>(std::vector<std::shared_ptr<const std::string>>{
                                    std::make_shared<const std::string>(a), std::make_shared<const std::string>(b)}),
                                "pdf");
}

TEST_F(MarketSaveTest, ATwoPartFileIsSavedAsItsBundle) {
    const fs::path target = Folder() / "labels.zip";
    Print::SaveFileNow(Paths::Selection::Make(target, true), TwoPdfs(Root()), "Ozon", {});
    const std::string listing = Output("unzip -l '" + target.string() + "'");
    EXPECT_NE(listing.find("daduz-001.pdf"), std::string::npos) << listing;
    EXPECT_NE(listing.find("daduz-002.pdf"), std::string::npos) << listing;
    EXPECT_EQ(Temporary(), 0u) << "no staging folder or temporary PDF stays";
    ASSERT_EQ(Reprints().size(), 1u);
    EXPECT_EQ(Reprints()[0].Labels.size(), 2u);
    // A save has no print queue, so its record carries an empty printer name, where a print
    // records "Label".
    EXPECT_EQ(Reprints()[0].Printer, "");
    struct stat st {};
    ASSERT_EQ(::stat(target.c_str(), &st), 0);
    // The mask drops the file type bits and leaves the permissions: the owner may write, everyone
    // else may only read.
    EXPECT_EQ(st.st_mode & 0777, 0644u);
}

TEST_F(MarketSaveTest, AMarkedFileIsAnExportOfItsBytes) {
    const HonestCodeStore store(Paths::At("runtime/profile/honest-codes.json"));
    ASSERT_EQ(store.Import("ozon.txt", FixtureCodes()).AcceptedTotal(), 3);
    const std::string bytes = ReadText(kOzon);
    const fs::path target = Folder() / "ozon.pdf";
    Print::SaveFileNow(Paths::Selection::Make(target, true), IntegrationDaduzFile::Single(bytes, "pdf"),
                       "Ozon · 1", {});
    EXPECT_EQ(ReadText(target), bytes) << "byte for byte";
    EXPECT_TRUE(store.FreeCodes("04600000000404", false).empty()) << "the codes are used";
    const std::vector<ReprintJob> jobs = Reprints();
    ASSERT_EQ(jobs.size(), 1u);
    EXPECT_EQ(jobs[0].Labels.size(), 3u);
    EXPECT_EQ(Temporary(), 0u);
    // Saving it again would print its codes twice.
    const std::string before = StoreDigest();
    // The target is a new name, so the refusal comes from the used codes and not from a file
    // already in place.
    EXPECT_THROW(Print::SaveFileNow(Paths::Selection::Make(Folder() / "again.pdf", true),
                                    IntegrationDaduzFile::Single(bytes, "pdf"), "Ozon · 1", {}),
                 CodeShortageError);
    EXPECT_FALSE(fs::exists(Folder() / "again.pdf"));
    EXPECT_EQ(StoreDigest(), before);
}

TEST_F(MarketSaveTest, HistoryThatCannotBeStaged) {
    // Stays set for the whole test, so the unmarked and the marked save meet the same fault and
    // differ only in whether their pages carry codes.
    Print::SnapshotFaultForTesting() = [] { throw IoError("диск полон"); };
    // Unmarked: the file stands, no history is recorded.
    const fs::path plain = Folder() / "plain.zip";
    Print::SaveFileNow(Paths::Selection::Make(plain, true), TwoPdfs(Root()), "Ozon", {});
    EXPECT_TRUE(fs::exists(plain));
    EXPECT_TRUE(Reprints().empty());
    // Marked: never saved without its history.
    const HonestCodeStore store(Paths::At("runtime/profile/honest-codes.json"));
    ASSERT_EQ(store.Import("ozon.txt", FixtureCodes()).AcceptedTotal(), 3);
    const std::string before = StoreDigest();
    try {
        Print::SaveFileNow(Paths::Selection::Make(Folder() / "marked.pdf", true),
                           IntegrationDaduzFile::Single(ReadText(kOzon), "pdf"), "Ozon", {});
        ADD_FAILURE();
    } catch (const InvalidDataError& e) {
        // The caller sees the general "data has changed" message, not the text of the injected
        // disk error.
        EXPECT_EQ(std::string(e.what()), std::string("Данные изменились. Повторите действие"));
    }
    EXPECT_FALSE(fs::exists(Folder() / "marked.pdf"));
    EXPECT_EQ(StoreDigest(), before);
    EXPECT_EQ(Temporary(), 0u);
}

TEST_F(MarketSaveTest, TargetsThatAreNoFileAreRefusedBeforeAnythingIsReserved) {
    const HonestCodeStore store(Paths::At("runtime/profile/honest-codes.json"));
    ASSERT_EQ(store.Import("ozon.txt", FixtureCodes()).AcceptedTotal(), 3);
    const std::string before = StoreDigest();
    const fs::path folder = Folder();
    fs::path fifo = folder / "fifo.pdf";
    // Opening a FIFO for writing normally blocks until someone reads from it, so this target has
    // to be refused before it is opened, or the test would hang.
    ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
    fs::path elsewhere = folder / "elsewhere.pdf";
    WriteText(elsewhere, "keep");
    fs::path link = folder / "link.pdf";
    // Writing through the link would overwrite elsewhere.pdf. Its content is compared at the end
    // to show that it was left alone.
    fs::create_symlink(elsewhere, link);
    const IntegrationDaduzFile file = IntegrationDaduzFile::Single(ReadText(kOzon), "pdf");
    for (const fs::path& target : {fifo, link, folder / "missing" / "x.pdf"}) {
        // The selection is built directly, not with Make as in the other tests, so the refusal is
        // left to SaveFileNow. The exception type is left open, since the three targets fail for
        // different reasons.
        EXPECT_ANY_THROW(Print::SaveFileNow(Paths::Selection{target.string(), true}, file, "Ozon", {}))
            << target;
        // Compared after each target, so a reservation left behind is reported with the target
        // that caused it.
        EXPECT_EQ(StoreDigest(), before) << target;
    }
    EXPECT_EQ(ReadText(elsewhere), "keep");
    EXPECT_EQ(Temporary(), 0u);
}

}  // namespace
}  // namespace daduz
