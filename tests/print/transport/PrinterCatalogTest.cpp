// The printer catalogue: reading PPD facts and queue options, the answer cache with its
// waits, and the queues of a private cupsd as the catalogue lists them.
#include "print/transport/PrinterCatalog.h"

#include <cups/cups.h>
#include <gtest/gtest.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <condition_variable>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <map>
#include <mutex>
#include <sstream>
#include <thread>

#include "core/Unprivileged.h"
#include "core/base/Errors.h"
#include "core/base/TextForms.h"
#include "print/jobs/KnownPrinterModels.h"
#include "print/transport/PrinterLink.h"
#include "print/LoopbackListener.h"
#include "print/PrivateCupsd.h"

namespace daduz {
namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;
using Facts = PrinterCatalog::Cups::Facts;
using Clock = std::chrono::steady_clock;

// Opens in binary so that CR LF ends and non-ASCII bytes reach the parser as they stand in the
// fixture. A file that cannot be opened gives an empty string and no error, so a wrong fixture
// name shows up later as missing facts.
std::string Ppd(const std::string& name) {
    std::ifstream in(fs::path(DADUZ_TEST_DATA) / "print" / "ppd" / name, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), {}};
}

// The result points into the list, so it holds as long as the list lives and is not changed. A
// queue that is not there gives null, which is why callers assert the pointer before they read
// through it.
const PrinterDescription* FindQueue(const PrinterCatalog::Descriptions& list,
                                    const std::string& queue) {
    for (const PrinterDescription& d : list) {
        if (d.Queue == queue) {
            return &d;
        }
    }
    return nullptr;
}

// Measured on the steady clock, so a change of the system time during a test cannot bend the waits
// that are checked against it.
double SecondsSince(Clock::time_point start) {
    return std::chrono::duration<double>(Clock::now() - start).count();
}

// Each text is parsed without any file, and the whole map is compared, so a key too many fails a
// case as surely as a missing one. For the two filter keys the value is the last word of the line
// without its folder: "a 0 /x/rastertozpl" gives rastertozpl, and "a b 0 z" gives z.
TEST(PpdFactsTest, FirstLineOfEachKeyAndTheFilterProgram) {
    const struct {
        const char* name;
        std::string text;
        Facts facts;
    } cases[] = {
        {"quoted cupsFilter2 path",
         "*cupsFilter2: \"application/vnd.cups-raster 100 "
         "/usr/libexec/cups/filter/rastertotspl\"\n",
         {{"cupsFilter2", "rastertotspl"}}},
        {"cupsFilter program name",
         "*cupsFilter:  \"application/vnd.cups-raster 0 rastertolabel\"  \r\n",
         {{"cupsFilter", "rastertolabel"}}},
        {"a second ModelName does not replace the first",
         "*ModelName: \"First\"\n*ModelName: \"Second\"\n",
         {{"ModelName", "First"}}},
        {"all five, CR LF and CR line ends, byte-order mark",
         "\xEF\xBB\xBF*ModelName: \"Zebra ZD421\"\r\n*DefaultResolution: 300dpi\r*DefaultPageSize: "
         "w288h432\n*cupsFilter: \"a 0 /x/rastertozpl\"\n*cupsFilter2: \"a b 0 z\"\n",
         {{"ModelName", "Zebra ZD421"},
          {"DefaultResolution", "300dpi"},
          {"DefaultPageSize", "w288h432"},
          {"cupsFilter", "rastertozpl"},
          {"cupsFilter2", "z"}}},
        {"only whole keys, at the start of a line",
         "*ModelNameX: \"no\"\n *ModelName: \"no\"\n*% *ModelName: \"no\"\n*cupsFilter2x: \"a 0 "
         "b\"\n",
         {}},
        {"an empty filter line gives nothing, the next one counts",
         "*cupsFilter: \"\"\n*cupsFilter: \"a 0 second\"\n",
         {{"cupsFilter", "second"}}},
        {"Latin-1 bytes read as replacement characters",
         "*ModelName: \"Caf\xE9\"\n",
         {{"ModelName", "Caf\xEF\xBF\xBD"}}},
        {"quotes trimmed only when the value starts or ends with one",
         "*DefaultPageSize: A4\n*ModelName: \"\"Quoted\"\"\n",
         {{"DefaultPageSize", "A4"}, {"ModelName", "Quoted"}}},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(PrinterCatalog::Cups::PpdFacts(c.text), c.facts) << c.name;
    }
}

// The whole text must be one decimal number once blanks around it are trimmed; a sign is allowed,
// but not alone. Anything left over, as in "300x300" or "3 0", gives no value instead of the
// leading 3 or 300. The range is that of int32_t: 2147483647 is read, and 2147483648, one more, is
// refused and not wrapped.
TEST(PpdFactsTest, IntegersAsTheResolutionAndStateAreRead) {
    const struct {
        const char* text;
        std::optional<int32_t> value;
    } cases[] = {{"203", 203},
                 {" +300 ", 300},
                 {"-5", -5},
                 {"2147483647", 2147483647},
                 {"-2147483648", INT32_MIN},
                 {"2147483648", {}},
                 {"300x300", {}},
                 {"", {}},
                 {"+", {}},
                 {"3 0", {}},
                 {"\t5\n", 5},
                 {"0x10", {}}};
    for (const auto& c : cases) {
        EXPECT_EQ(PrinterCatalog::Cups::Integer(c.text), c.value) << c.text;
    }
}

// Missing options lean towards a working queue: no state, or one that is no number, reads as 0,
// and accepting stays true unless the option is exactly "false", so "False" leaves it true.
// Stopped() then needs state 5 or a queue that takes no jobs; the reasons alone, even "paused", do
// not stop it.
TEST(QueueStateTest, StateReasonsAndAccepting) {
    using Options = PrinterCatalog::Cups::Options;
    const struct {
        Options options;
        PrinterQueueState state;
        bool stopped;
    } cases[] = {
        {{}, {0, "", true}, false},
        {{{"printer-state", "3"}, {"printer-state-reasons", "none"}}, {3, "none", true}, false},
        {{{"printer-state", "5"}, {"printer-is-accepting-jobs", "true"}}, {5, "", true}, true},
        {{{"printer-state", "3"}, {"printer-is-accepting-jobs", "false"}}, {3, "", false}, true},
        {{{"printer-is-accepting-jobs", "False"}}, {0, "", true}, false},
        {{{"printer-state", "stopped"}, {"printer-state-reasons", "paused,media-empty"}},
         {0, "paused,media-empty", true},
         false},
    };
    for (const auto& c : cases) {
        const PrinterQueueState state = PrinterCatalog::Cups::StateOf(c.options);
        EXPECT_EQ(state, c.state);
        EXPECT_EQ(PrinterLink::Stopped(state), c.stopped);
    }
    // A queue whose state is not known does not count as stopped.
    EXPECT_FALSE(PrinterLink::Stopped(std::nullopt));
}

// Describing queues against PPD files in a server root of the test's own.
class DescribeTest : public ::testing::Test {
  protected:
    void SetUp() override {
        // mkdtemp writes the chosen name over the X characters, so the pattern has to be a
        // writable array and not a pointer to a literal.
        char pattern[] = "/tmp/daduz-ppd-XXXXXX";
        ASSERT_TRUE(::mkdtemp(pattern));
        root_ = pattern;
        fs::create_directories(root_ + "/ppd");
        ::setenv("CUPS_SERVERROOT", root_.c_str(), 1);
        // No scheduler: a PPD that cannot be read is not fetched from anywhere.
        ::setenv("CUPS_SERVER", (root_ + "/none.sock").c_str(), 1);
    }
    void TearDown() override {
        ::unsetenv("CUPS_SERVERROOT");
        ::unsetenv("CUPS_SERVER");
        fs::remove_all(root_);
    }
    // The stream is a temporary, so the file is flushed and closed when the statement ends and the
    // next line can read it. It creates no folders: a queue name with a slash needs its folder
    // made beforehand.
    void Put(const std::string& queue, const std::string& text) {
        std::ofstream(root_ + "/ppd/" + queue + ".ppd", std::ios::binary) << text;
    }
    std::string root_;
};

TEST_F(DescribeTest, OptionsFirstThenThePpd) {
    Put("Tspl", Ppd("tspl.ppd"));
    // No printer-make-and-model is passed here, so MakeModel falls back to the PPD. The Office
    // case below passes it empty, and there being an option at all is enough to keep the PPD out.
    // The display name follows another rule: an empty printer-info does give way to the queue
    // name.
    const PrinterDescription d = PrinterCatalog::Cups::Describe(
        "Tspl", true, {{"printer-info", ""}, {"device-uri", "usb://Xprinter/XP-365B?serial=ABC"}});
    EXPECT_EQ(d.Queue, "Tspl");
    EXPECT_EQ(d.DisplayName, "Tspl");            // empty printer-info
    EXPECT_EQ(d.MakeModel, "Xprinter XP-365B");  // the first ModelName line
    EXPECT_EQ(d.DeviceUri, "usb://Xprinter/XP-365B?serial=ABC");
    EXPECT_EQ(d.DriverFilter, "rastertotspl");
    EXPECT_EQ(d.Dpi, 203);
    EXPECT_EQ(d.DefaultPageSize, "w164h113");
    EXPECT_TRUE(d.IsDefault);
    EXPECT_EQ(d.Connection(), PrinterConnection::Usb);
    EXPECT_EQ(d.DriverLanguage(), PrinterLanguage::Tspl);

    // An empty make and model from CUPS stays empty; 300x300dpi is no single resolution.
    Put("Office", Ppd("office.ppd"));
    const PrinterDescription office = PrinterCatalog::Cups::Describe(
        "Office", false, {{"printer-info", "Бухгалтерия"}, {"printer-make-and-model", ""}});
    EXPECT_EQ(office.DisplayName, "Бухгалтерия");
    EXPECT_EQ(office.MakeModel, "");
    EXPECT_EQ(office.DeviceUri, "");
    EXPECT_EQ(office.DriverFilter, "rastertopclx");
    EXPECT_EQ(office.Dpi, std::nullopt);
    EXPECT_EQ(office.DefaultPageSize, "A4");
    // The filter is known but belongs to no label language, so there is no value rather than a
    // default one.
    EXPECT_EQ(office.DriverLanguage(), std::nullopt);
}

// The queue name becomes part of a file path, so it is checked before any file is opened. The
// limit lies between 127 and 128 bytes. Letters outside ASCII are allowed, while two dots in a
// row, either kind of slash and an empty name are not.
TEST_F(DescribeTest, QueueNamesThatCouldLeaveTheFolderGetNoFacts) {
    const std::string name127(127, 'q');
    const std::string name128(128, 'q');
    Put(name127, Ppd("zpl.ppd"));
    Put(name128, Ppd("zpl.ppd"));
    Put("x..y", Ppd("zpl.ppd"));
    // Put() cannot make this folder, and without it the write of sub/Zpl would fail unseen.
    fs::create_directories(root_ + "/ppd/sub");
    Put("sub/Zpl", Ppd("zpl.ppd"));
    Put("Принтер", Ppd("zpl.ppd"));
    EXPECT_EQ(PrinterCatalog::Cups::Ppd(name127).count("cupsFilter"), 1u);
    EXPECT_EQ(PrinterCatalog::Cups::Ppd("Принтер").count("cupsFilter"), 1u);
    // Files for the 128-byte name, x..y and sub/Zpl do lie under the root, so their empty facts
    // come from the check of the name and not from a file that is missing.
    for (const std::string& queue :
         {name128, std::string("x..y"), std::string("sub/Zpl"), std::string("../ppd/Zpl"),
          std::string("a\\b"), std::string()}) {
        EXPECT_TRUE(PrinterCatalog::Cups::Ppd(queue).empty()) << queue;
    }
}

TEST_F(DescribeTest, OversizedMissingAndOddFilesGiveNoFacts) {
    // Past 4 MiB with the facts at its start.
    std::string big = Ppd("tspl.ppd");
    // Padding with line ends leaves the facts at the start untouched, so a reader that took the
    // first 4 MiB and dropped the rest would still find them and fail the test. This file is one
    // byte over the limit, the next one exactly on it, which is still accepted.
    big.resize(PrinterCatalog::Cups::kMaxPpdBytes + 1, '\n');
    Put("Big", big);
    std::string limit = Ppd("tspl.ppd");
    limit.resize(PrinterCatalog::Cups::kMaxPpdBytes, '\n');
    Put("Limit", limit);
    // Opening a FIFO for reading normally blocks until someone opens it for writing. Nobody does
    // here, so a plain blocking open would hang the test instead of failing it.
    ASSERT_EQ(::mkfifo((root_ + "/ppd/Fifo.ppd").c_str(), 0600), 0);
    // A folder can be opened for reading like a file, though not read, so a name that ends in .ppd
    // and an open that succeeds are not enough.
    fs::create_directories(root_ + "/ppd/Folder.ppd");
    EXPECT_TRUE(PrinterCatalog::Cups::Ppd("Big").empty());
    EXPECT_EQ(PrinterCatalog::Cups::Ppd("Limit").at("cupsFilter2"), "rastertotspl");
    EXPECT_TRUE(PrinterCatalog::Cups::Ppd("Missing").empty());
    EXPECT_TRUE(PrinterCatalog::Cups::Ppd("Fifo").empty());  // no wait for a writer
    EXPECT_TRUE(PrinterCatalog::Cups::Ppd("Folder").empty());
    // Refusing the PPD costs the driver facts and nothing more: what the options say about the
    // queue is still filled in.
    const PrinterDescription d =
        PrinterCatalog::Cups::Describe("Big", false, {{"printer-make-and-model", "Big One"}});
    EXPECT_EQ(d.MakeModel, "Big One");
    EXPECT_EQ(d.DriverFilter, std::nullopt);
    EXPECT_EQ(d.Dpi, std::nullopt);
}

TEST_F(DescribeTest, WithoutAnyPpdTheMakeAndModelNamesTheLabelLanguage) {
    // No file here and no scheduler to ask: a remote queue whose driver cannot be had.
    const struct {
        const char* makeModel;
        std::optional<PrinterLanguage> language;
    } cases[] = {
        {"Xprinter XP-365B TSPL", PrinterLanguage::Tspl},
        {"Generic tspl2 label printer", PrinterLanguage::Tspl},
        {"Zebra ZPL Label Printer", PrinterLanguage::Zpl},
        {"Zebra ZD421 (ZPLII)", PrinterLanguage::Zpl},
        {"Local Raw Printer", std::nullopt},
        {"HP LaserJet Professional P1102", std::nullopt},
        {"ZPLUS 3000", std::nullopt},
        {"TSPLX", std::nullopt},
        {"", std::nullopt},
    };
    // The language is matched as a whole word in either case, with a closing 2 or II allowed:
    // "tspl2" and "(ZPLII)" count, while "ZPLUS" and "TSPLX" merely begin with the letters and do
    // not.
    for (const auto& c : cases) {
        const PrinterDescription d = PrinterCatalog::Cups::Describe(
            "Remote", false, {{"printer-make-and-model", c.makeModel}});
        EXPECT_EQ(d.DriverFilter, std::nullopt) << c.makeModel;
        EXPECT_EQ(d.DriverLanguage(), c.language) << c.makeModel;
        // The kind has to follow the language in both directions: a queue with a label language is
        // Daduz, and one without is not.
        EXPECT_EQ(KnownPrinterModels::Kind(d) == PrinterKind::Daduz, c.language.has_value())
            << c.makeModel;
    }

    // A driver file that was read decides alone, whatever the make and model says.
    Put("Office", Ppd("office.ppd"));
    const PrinterDescription office = PrinterCatalog::Cups::Describe(
        "Office", false, {{"printer-make-and-model", "Office TSPL"}});
    EXPECT_EQ(office.DriverFilter, "rastertopclx");
    EXPECT_EQ(office.DriverLanguage(), std::nullopt);
}

// The answer cache, with producers the test holds back and lets go.
class AnswerTest : public ::testing::Test {
  protected:
    using Answer = PrinterCatalog::Answer<std::vector<std::string>>;
    // The first wait applies once an answer is known, the second while there is none. They are a
    // factor of ten apart so that the time a call took tells which of them was used.
    static constexpr PrinterCatalog::Waits kWaits{200ms, 2s};

    // No producer outlives the fixture.
    void TearDown() override {
        // Answers are produced on a shared pool and use this fixture's lock and fields, so the
        // fixture may not go while one is still inside Produce(). Setting closing_ lets a producer
        // that was never released return. running_ is lowered under the lock, which the producer
        // holds until it returns, so zero is seen here after it has finished with the fields.
        std::unique_lock<std::mutex> guard(lock_);
        closing_ = true;
        changed_.notify_all();
        changed_.wait(guard, [&] { return running_ == 0; });
    }

    // Stands in for the slow question to CUPS. It counts itself first, so that WaitForCalls() can
    // see it has begun, then blocks until Release() allows it to go on. Each Release() is used up
    // by one call. Since it is a count and not a bare signal, a release given before the fetch
    // starts is not lost.
    std::vector<std::string> Produce() {
        std::unique_lock<std::mutex> guard(lock_);
        ++calls_;
        ++running_;
        changed_.notify_all();
        changed_.wait(guard, [&] { return released_ > 0 || closing_; });
        --running_;
        changed_.notify_all();
        // Closing is looked at before a release is used up, as the producer may have been woken
        // with no release to take.
        if (closing_) {
            return {};
        }
        --released_;
        if (fail_) {
            throw IoError("CUPS did not list the printers: test");
        }
        return result_;
    }
    // There is one result and one fail flag, not a queue of them, so a second Release() before the
    // first is used up would overwrite it. The tests therefore let a Get() follow each release.
    // The default for fail also clears a failure set by the release before.
    void Release(std::vector<std::string> result, bool fail = false) {
        std::lock_guard<std::mutex> guard(lock_);
        result_ = std::move(result);
        fail_ = fail;
        ++released_;
        changed_.notify_all();
    }
    int Calls() {
        std::lock_guard<std::mutex> guard(lock_);
        return calls_;
    }
    void WaitForCalls(int n) {
        std::unique_lock<std::mutex> guard(lock_);
        changed_.wait(guard, [&] { return calls_ >= n; });
    }

    std::mutex lock_;
    std::condition_variable changed_;
    int calls_ = 0;
    int released_ = 0;
    int running_ = 0;
    bool closing_ = false;
    bool fail_ = false;
    std::vector<std::string> result_;
    // Kept as the last member: its producer uses the lock, the condition and the counters above,
    // which are thus built before it and destroyed after it.
    Answer answer_{[this] { return Produce(); }, kWaits, Executor::Pool()};
};

TEST_F(AnswerTest, LateFetchGivesTheLastAnswerAndIsWaitedOnAgain) {
    // Nothing known yet and the fetch late: the fallback after the longer wait.
    const Clock::time_point start = Clock::now();
    // The producer is held back, so this call runs through the full 2 s wait for an unknown
    // answer. The fallback is handed to the caller and not stored: Last() still has no value
    // afterwards.
    EXPECT_EQ(answer_.Get({"fallback"}), std::vector<std::string>{"fallback"});
    EXPECT_GE(SecondsSince(start), 1.95);
    EXPECT_TRUE(answer_.TimedOut());
    EXPECT_EQ(answer_.Last(), std::nullopt);

    Release({"A", "B"});
    EXPECT_EQ(answer_.Get({}), (std::vector<std::string>{"A", "B"}));
    EXPECT_FALSE(answer_.TimedOut());
    EXPECT_EQ(Calls(), 1);  // the late fetch was waited on, not a new one started

    // Known now: a hanging fetch costs the shorter wait, and a second caller waits on it.
    const Clock::time_point again = Clock::now();
    EXPECT_EQ(answer_.Get({}), (std::vector<std::string>{"A", "B"}));
    const double waited = SecondsSince(again);
    // The lower bound sits a little under the 200 ms wait to allow for timer slack. The upper one
    // stays below 2 s, so a call that wrongly took the longer wait would fail here.
    EXPECT_GE(waited, 0.18);
    EXPECT_LT(waited, 1.5);
    EXPECT_TRUE(answer_.TimedOut());
    EXPECT_EQ(answer_.Get({}), (std::vector<std::string>{"A", "B"}));
    // Two fetches for four calls so far: the first two calls shared one, and the last two share
    // the one that is still hanging.
    EXPECT_EQ(Calls(), 2);

    // An empty answer replaces a full one: the queues were removed.
    Release({});
    // The release ends that hanging fetch with an empty list. The caller gets the empty list and
    // not its fallback, since the fallback stands for no answer and an empty answer is one.
    EXPECT_EQ(answer_.Get({"fallback"}), std::vector<std::string>{});
    EXPECT_EQ(answer_.Last(), std::vector<std::string>{});
}

TEST_F(AnswerTest, FailedFetchRaisesOnceAndKeepsTheLastAnswer) {
    Release({"A"});
    EXPECT_EQ(answer_.Get({}), std::vector<std::string>{"A"});
    Release({}, true);
    // A failure reaches the caller even though an older answer is at hand, unlike lateness, which
    // quietly gives the older one. Last() still holds "A" for callers who want it.
    EXPECT_THROW(answer_.Get({}), IoError);
    EXPECT_EQ(answer_.Last(), std::vector<std::string>{"A"});
    // The failed fetch is gone: the next call asks again.
    Release({"B"});
    EXPECT_EQ(answer_.Get({}), std::vector<std::string>{"B"});
    // Three calls, three fetches: a finished fetch, good or failed, is not used for a later call.
    EXPECT_EQ(Calls(), 3);
}

TEST_F(AnswerTest, GivenWaitAndManyCallersShareOneFetch) {
    std::atomic<int> done{0};
    std::vector<std::thread> callers;
    for (int i = 0; i < 6; ++i) {
        callers.emplace_back([&] {
            // The third argument replaces the 2 s wait of the fixture, so the callers do not fall
            // back while the main thread still holds the producer.
            if (answer_.Get({}, true, 5s) == std::vector<std::string>{"A"}) {
                ++done;
            }
        });
    }
    // First the fetch must have begun, then the pause gives the remaining threads time to reach
    // Get(). A caller arriving after the release would start a second fetch, for which no release
    // is left, and the count of one would fail.
    WaitForCalls(1);
    std::this_thread::sleep_for(300ms);
    Release({"A"});
    for (auto& t : callers) {
        t.join();
    }
    EXPECT_EQ(done.load(), 6);
    EXPECT_EQ(Calls(), 1);
}

TEST(PrinterCatalogTest, PlatformAndDefaultWaits) {
    EXPECT_EQ(PrinterCatalog::Platform(), "Linux (CUPS)");
    // The frozen scheduler test below builds a catalogue with these defaults and measures its
    // bounds against the 3 s.
    constexpr PrinterCatalog::Waits waits;
    EXPECT_EQ(waits.Known, 3s);
    EXPECT_EQ(waits.Unknown, 20s);
}

// The queues of a private scheduler: a raw capture queue, a socket printer, a TSPL and a ZPL
// label printer with PPDs, an office printer, a queue with a Cyrillic name and an instance.
class CatalogWithCupsdTest : public ::testing::Test {
  protected:
    // One scheduler serves the whole suite, as starting one for each test would be slow. A test
    // that stops, freezes or adds something must therefore put it back, or the tests after it see
    // other states or more than the six queues they expect.
    static void SetUpTestSuite() {
        cupsd_ = new test::PrivateCupsd();
        const std::string ppd = fs::path(DADUZ_TEST_DATA) / "print" / "ppd";
        cupsd_->AddQueue("Cap", cupsd_->CaptureUri(), {}, {"-D", "Склад, этикетки"});
        cupsd_->AddQueue("Net", "socket://127.0.0.1:9");
        cupsd_->AddQueue("Tspl", "usb://Xprinter/XP-365B?serial=ABC", ppd + "/tspl.ppd");
        cupsd_->AddQueue("Zpl", "socket://127.0.0.1:9101", ppd + "/zpl.ppd");
        cupsd_->AddQueue("Office", "ipp://127.0.0.1:1/ipp/print", ppd + "/office.ppd");
        cupsd_->AddQueue("Принтер", cupsd_->CaptureUri());
        cupsd_->Tool({"/usr/sbin/lpadmin", "-d", "Zpl"});
        cupsd_->Tool({"/usr/bin/lpoptions", "-p", "Cap/copies2", "-o", "copies=2"});
    }
    static void TearDownTestSuite() {
        delete cupsd_;
        cupsd_ = nullptr;
    }
    static const PrinterDescription* Find(const PrinterCatalog::Descriptions& list,
                                          const std::string& queue) {
        return FindQueue(list, queue);
    }
    static test::PrivateCupsd* cupsd_;
};

test::PrivateCupsd* CatalogWithCupsdTest::cupsd_ = nullptr;

TEST_F(CatalogWithCupsdTest, ListsQueuesWithDriverFacts) {
    const PrinterCatalog::Descriptions list = PrinterCatalog::List();
    std::vector<std::string> queues, fromCups;
    for (const PrinterDescription& d : list) {
        queues.push_back(d.Queue);
    }
    // The order is compared before the sort below, which would otherwise hide a catalogue that had
    // sorted the list itself.
    for (const CupsClient::Destination& d : PrinterCatalog::Cups::Dests()) {
        fromCups.push_back(d.Queue);
    }
    // CUPS's own order, not sorted again; the instance Cap/copies2 is no queue of its own.
    EXPECT_EQ(queues, fromCups);
    // Strings compare by unsigned bytes, so the Cyrillic name sorts after the ASCII ones whatever
    // the locale is.
    std::sort(queues.begin(), queues.end());
    EXPECT_EQ(queues, (std::vector<std::string>{"Cap", "Net", "Office", "Tspl", "Zpl", "Принтер"}));

    const PrinterDescription* cap = Find(list, "Cap");
    ASSERT_TRUE(cap);
    EXPECT_EQ(cap->DisplayName, "Склад, этикетки");
    EXPECT_EQ(cap->MakeModel, "Local Raw Printer");
    EXPECT_EQ(cap->DeviceUri, cupsd_->CaptureUri());
    EXPECT_EQ(cap->DriverFilter, std::nullopt);
    EXPECT_EQ(cap->Connection(), PrinterConnection::Other);

    const PrinterDescription* tspl = Find(list, "Tspl");
    ASSERT_TRUE(tspl);
    EXPECT_EQ(tspl->DisplayName, "Tspl");
    EXPECT_EQ(tspl->MakeModel, "Xprinter XP-365B TSPL");  // CUPS names the NickName
    EXPECT_EQ(tspl->DriverFilter, "rastertotspl");
    EXPECT_EQ(tspl->DriverLanguage(), PrinterLanguage::Tspl);
    EXPECT_EQ(tspl->Dpi, 203);
    EXPECT_EQ(tspl->DefaultPageSize, "w164h113");
    EXPECT_EQ(tspl->Connection(), PrinterConnection::Usb);
    EXPECT_FALSE(tspl->IsDefault);

    const PrinterDescription* zpl = Find(list, "Zpl");
    ASSERT_TRUE(zpl);
    EXPECT_EQ(zpl->DriverLanguage(), PrinterLanguage::Zpl);
    EXPECT_EQ(zpl->Dpi, 300);
    EXPECT_TRUE(zpl->IsDefault);
    EXPECT_EQ(zpl->Connection(), PrinterConnection::Network);

    const PrinterDescription* office = Find(list, "Office");
    ASSERT_TRUE(office);
    EXPECT_EQ(office->DriverFilter, "rastertopclx");
    EXPECT_EQ(office->DriverLanguage(), std::nullopt);
    EXPECT_EQ(office->Dpi, std::nullopt);
    EXPECT_EQ(office->DefaultPageSize, "A4");

    ASSERT_TRUE(Find(list, "Принтер"));
    EXPECT_EQ(Find(list, "Принтер")->DisplayName, "Принтер");
}

TEST_F(CatalogWithCupsdTest, StatesFollowTheQueue) {
    PrinterCatalog::QueueStates states = PrinterCatalog::States();
    // Asserted before the lookups, because indexing the map with a queue it lacks would add an
    // empty state and the checks would run on that.
    ASSERT_EQ(states.count("Net"), 1u);
    EXPECT_EQ(states["Net"].State, 3);
    EXPECT_TRUE(states["Net"].Accepting);
    EXPECT_FALSE(PrinterLink::Stopped(states["Net"]));

    // The two commands act on different halves of the state. Disabling sets state 5 and a "paused"
    // reason; rejecting leaves the queue running but closes it to new jobs. Either one is enough
    // for Stopped().
    cupsd_->Tool({"/usr/sbin/cupsdisable", "Net"});
    cupsd_->Tool({"/usr/sbin/cupsreject", "Office"});
    states = PrinterCatalog::States();
    EXPECT_EQ(states["Net"].State, 5);
    EXPECT_NE(states["Net"].Reasons.find("paused"), std::string::npos);
    EXPECT_TRUE(PrinterLink::Stopped(states["Net"]));
    EXPECT_FALSE(states["Office"].Accepting);
    EXPECT_TRUE(PrinterLink::Stopped(states["Office"]));
    // Undone for the tests that share this scheduler, and the third reading shows that the states
    // are asked afresh on each call and not kept.
    cupsd_->Tool({"/usr/sbin/cupsenable", "Net"});
    cupsd_->Tool({"/usr/sbin/cupsaccept", "Office"});
    states = PrinterCatalog::States();
    EXPECT_EQ(states["Net"].State, 3);
    EXPECT_TRUE(states["Office"].Accepting);
}

TEST_F(CatalogWithCupsdTest, FrozenSchedulerCostsTheBoundedWaits) {
    std::atomic<int> fetches{0};
    // A catalogue of its own starts with no answer and no fetch under way. The wrapper counts how
    // often the scheduler is really asked, which the size of the list cannot show.
    PrinterCatalog catalog(
        [&] {
            ++fetches;
            return PrinterCatalog::Cups::List();
        },
        PrinterCatalog::Cups::States);
    const size_t queues = catalog.ListAnswer().Get({}).size();
    ASSERT_EQ(queues, 6u);
    ASSERT_EQ(fetches.load(), 1);

    cupsd_->Freeze();
    const Clock::time_point start = Clock::now();
    // The list is known, so the call gives up after the default 3 s and returns the old six
    // queues. Ten seconds as the upper bound leaves room for a busy machine and still lies well
    // below the 20 s for an unknown answer.
    EXPECT_EQ(catalog.ListAnswer().Get({}).size(), queues);
    const double waited = SecondsSince(start);
    EXPECT_GE(waited, 2.9);
    EXPECT_LT(waited, 10.0);
    EXPECT_TRUE(catalog.ListAnswer().TimedOut());
    std::this_thread::sleep_for(1s);
    EXPECT_EQ(catalog.ListAnswer().Get({}).size(), queues);
    // One fetch before the freeze and one stuck since. Starting another on each call would pile up
    // threads on a scheduler that does not answer.
    EXPECT_EQ(fetches.load(), 2);  // the second call waited on the same fetch

    // Nothing known yet: the fallback once the longer wait runs out (shortened here).
    PrinterCatalog fresh(PrinterCatalog::Cups::List, PrinterCatalog::Cups::States,
                         PrinterCatalog::Waits{3s, 2s});
    const Clock::time_point unknown = Clock::now();
    EXPECT_TRUE(fresh.ListAnswer().Get({}).empty());
    EXPECT_GE(SecondsSince(unknown), 1.9);
    EXPECT_TRUE(fresh.ListAnswer().TimedOut());

    cupsd_->Thaw();
    // The stalled fetches end on their own once the scheduler answers again.
    const Clock::time_point back = Clock::now();
    size_t listed = 0;
    // A fetch that was stuck may end in an error rather than a list. Get() raises that once, so it
    // is swallowed and the next turn asks again. The time limit turns a scheduler that never
    // recovers into a failed check instead of a hang.
    while (listed != queues && SecondsSince(back) < 60) {
        try {
            listed = catalog.ListAnswer().Get({}, true, 5s).size();
        } catch (const IoError&) {
        }
    }
    EXPECT_EQ(listed, queues);
    // The other catalogue's stalled fetch ends here too: a later test that forks while it
    // is inside libcups would leave its child waiting for ever on a lock of libcups.
    for (size_t freshListed = 0; freshListed != queues && SecondsSince(back) < 60;) {
        try {
            freshListed = fresh.ListAnswer().Get({}, true, 5s).size();
        } catch (const IoError&) {
        }
    }
}

TEST_F(CatalogWithCupsdTest, UserOutsideLpReadsThePpdThroughTheScheduler) {
    // Without root the scheduler runs as the user of the test, who can read the PPD files
    // directly, so the way through the scheduler would not be taken.
    if (::geteuid() != 0) {
        GTEST_SKIP() << "the scheduler's PPDs are this user's own";
    }
    const std::string file = cupsd_->Root() + "/ppd/Tspl.ppd";
    struct stat st {};
    ASSERT_EQ(::stat(file.c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 0777, 0640u);
    // The outcome comes back as a number: 1 says that the file was not closed to this user in the
    // expected way, 2 that the description was wrong.
    const int result = testing::AsUnprivileged([&] {
        // Checks the premise first. A file that can be read, or one that fails for another reason
        // such as a missing path, would let the rest pass or fail without saying anything about
        // the scheduler.
        if (::access(file.c_str(), R_OK) == 0 || errno != EACCES) {
            return 1;  // the file must be closed to this user
        }
        // No options are passed, so the filter, the resolution and the model name can come from
        // the PPD alone.
        const PrinterDescription d = PrinterCatalog::Cups::Describe("Tspl", false, {});
        if (d.DriverFilter != "rastertotspl" || d.Dpi != 203 || d.MakeModel != "Xprinter XP-365B") {
            return 2;
        }
        return 0;
    });
    EXPECT_EQ(result, 0);
}

TEST_F(CatalogWithCupsdTest, PpdOutsideThisServerRootIsAskedOfTheScheduler) {
    // A remote scheduler, or a local one with another server root: no file under the
    // root this process knows, yet the scheduler serves each queue's driver description.
    char pattern[] = "/tmp/daduz-other-root-XXXXXX";
    ASSERT_TRUE(::mkdtemp(pattern));
    const std::string other = pattern;
    fs::create_directories(other + "/ppd");
    // Kept so that the variable can be set back. Nothing between the two changes is asserted: an
    // assertion that fails leaves the test at once, and the rest of the suite would then run with
    // the wrong root.
    const std::string root = cupsd_->Root();
    ::setenv("CUPS_SERVERROOT", other.c_str(), 1);
    const PrinterCatalog::Descriptions list = PrinterCatalog::Cups::List();
    const Facts facts = PrinterCatalog::Cups::Ppd("Zpl");
    ::setenv("CUPS_SERVERROOT", root.c_str(), 1);
    fs::remove_all(other);

    const PrinterDescription* tspl = Find(list, "Tspl");
    ASSERT_TRUE(tspl);
    EXPECT_EQ(tspl->DriverFilter, "rastertotspl");
    EXPECT_EQ(tspl->DriverLanguage(), PrinterLanguage::Tspl);
    EXPECT_EQ(tspl->Dpi, 203);
    EXPECT_EQ(tspl->DefaultPageSize, "w164h113");
    EXPECT_EQ(KnownPrinterModels::Kind(*tspl), PrinterKind::Daduz);
    const PrinterDescription* office = Find(list, "Office");
    ASSERT_TRUE(office);
    EXPECT_EQ(office->DriverFilter, "rastertopclx");
    EXPECT_EQ(office->DefaultPageSize, "A4");
    // A raw queue has no driver description on the scheduler either.
    const PrinterDescription* cap = Find(list, "Cap");
    ASSERT_TRUE(cap);
    EXPECT_EQ(cap->DriverFilter, std::nullopt);
    EXPECT_EQ(facts.count("cupsFilter"), 1u);
    EXPECT_EQ(facts.count("DefaultResolution"), 1u);
}

TEST_F(CatalogWithCupsdTest, OversizedPpdOfAQueueIsLeftOut) {
    std::string big = Ppd("tspl.ppd");
    // Whole comment lines are added, so the file stays a proper PPD that lpadmin takes. The loop
    // stops at the first size above the limit, which is less than one line over it.
    while (big.size() <= PrinterCatalog::Cups::kMaxPpdBytes) {
        big += "*% padding line of a driver description far larger than any real one\n";
    }
    const std::string path = cupsd_->Root() + "/big-source.ppd";
    std::ofstream(path, std::ios::binary) << big;
    cupsd_->AddQueue("Big", cupsd_->CaptureUri(), path);
    const PrinterDescription d =
        PrinterCatalog::Cups::Describe("Big", false, {{"printer-make-and-model", "x"}});
    EXPECT_EQ(d.DriverFilter, std::nullopt);
    EXPECT_EQ(d.Dpi, std::nullopt);
    // The scheduler is shared, and other tests count on exactly six queues.
    cupsd_->Tool({"/usr/sbin/lpadmin", "-x", "Big"});
}

// A private scheduler that logs every request, with a label queue and a raw one, whose PPDs
// this process can only have from the scheduler (its server root is another, empty one).
class SchedulerPpdTest : public ::testing::Test {
  protected:
    // Each test gets a scheduler of its own, because it counts log lines and changes queues. The
    // log level matters: PpdGets() can count just those requests that the log holds.
    void SetUp() override {
        cupsd_ = std::make_unique<test::PrivateCupsd>("AccessLogLevel all\n");
        // The path is kept as a field because the test later writes a changed driver to the same
        // file and hands it to lpadmin again.
        label_ = cupsd_->Root() + "/label.ppd";
        std::ofstream(label_, std::ios::binary) << Ppd("tspl.ppd");
        cupsd_->AddQueue("Label", cupsd_->CaptureUri(), label_);
        cupsd_->AddQueue("Raw", cupsd_->CaptureUri());
        cupsd_->AddQueue("Office", cupsd_->CaptureUri(),
                         fs::path(DADUZ_TEST_DATA) / "print" / "ppd" / "office.ppd");
        other_ = cupsd_->Root() + "/other-root";
        fs::create_directories(other_ + "/ppd");
        ::setenv("CUPS_SERVERROOT", other_.c_str(), 1);
        // The scheduler's change times are whole seconds: a queue changed in the second it
        // is listed in is asked again, so the queues are left to age past that first.
        std::this_thread::sleep_for(2100ms);
    }
    void TearDown() override { cupsd_.reset(); }

    // The GETs of /printers/NAME.ppd the scheduler logged since the last call, by queue.
    std::map<std::string, int> PpdGets() {
        std::ifstream in(cupsd_->Root() + "/log/access_log");
        std::map<std::string, int> gets;
        std::string line;
        for (size_t n = 0; std::getline(in, line); ++n) {
            const size_t at = line.find("\"GET /printers/");
            const size_t end = line.find(".ppd ", at);
            if (n >= logLines_ && at != std::string::npos && end != std::string::npos) {
                // The text searched for is 15 characters long, quote included, so the name begins
                // at at + 15 and runs up to ".ppd ": "GET /printers/Label.ppd HTTP/1.1" gives
                // Label.
                ++gets[line.substr(at + 15, end - at - 15)];
            }
            // Raised after the line was judged, so a new line is compared with the old mark and
            // counted once.
            logLines_ = std::max(logLines_, n + 1);
        }
        return gets;
    }

    std::unique_ptr<test::PrivateCupsd> cupsd_;
    std::string label_;
    std::string other_;
    size_t logLines_ = 0;
};

TEST_F(SchedulerPpdTest, AQueueIsAskedAgainOnlyOnceItChanged) {
    using Gets = std::map<std::string, int>;
    const PrinterCatalog::Descriptions first = PrinterCatalog::Cups::List();
    ASSERT_EQ(PpdGets(), (Gets{{"Label", 1}, {"Office", 1}, {"Raw", 1}}));
    const PrinterDescription* label = FindQueue(first, "Label");
    ASSERT_TRUE(label);
    EXPECT_EQ(label->DriverFilter, "rastertotspl");
    EXPECT_EQ(label->Dpi, 203);

    // The listing before the next job: the same answers, and no PPD asked again (the raw
    // queue's "none" stands as well).
    EXPECT_EQ(PrinterCatalog::Cups::List(), first);
    // Describing one queue by itself must find the facts that the listing left behind, given the
    // same device and the same make and model.
    const PrinterDescription alone = PrinterCatalog::Cups::Describe(
        "Label", false, {{"device-uri", label->DeviceUri},
                         {"printer-make-and-model", label->MakeModel}});
    EXPECT_EQ(alone.Dpi, 203);
    EXPECT_EQ(PpdGets(), Gets{});

    // A new driver of the same make and model (only the scheduler's change time tells) and
    // a new device: those two queues are asked again, the unchanged one is not.
    const std::string text = TextForms::ReplaceAll(Ppd("tspl.ppd"), "*DefaultResolution: 203dpi",
                                                   "*DefaultResolution: 300dpi");
    // Guards the test itself: had the fixture no such line, nothing would be replaced and the
    // queue would get its old driver again.
    ASSERT_NE(text, Ppd("tspl.ppd"));
    std::ofstream(label_, std::ios::binary | std::ios::trunc) << text;
    cupsd_->Tool({"/usr/sbin/lpadmin", "-p", "Label", "-P", label_});
    cupsd_->Tool({"/usr/sbin/lpadmin", "-p", "Raw", "-v", "socket://127.0.0.1:9"});
    PpdGets();  // lpadmin's own look at the raw queue's
    const PrinterCatalog::Descriptions changed = PrinterCatalog::Cups::List();
    EXPECT_EQ(PpdGets(), (Gets{{"Label", 1}, {"Raw", 1}}));
    const PrinterDescription* relabelled = FindQueue(changed, "Label");
    ASSERT_TRUE(relabelled);
    EXPECT_EQ(relabelled->MakeModel, label->MakeModel);
    EXPECT_EQ(relabelled->Dpi, 300);
}

// A stand-in scheduler on 127.0.0.1 for answers a real one does not give. A GET of
// /printers/NAME.ppd is answered with NAME's reply: its header lines, then its body repeated
// up to a length, plainly, chunked or as declared; other names are not found. An IPP
// question about a queue is answered with the queue's address on this server.
class PpdServer {
  public:
    struct Reply {
        std::string Head;  // header lines, each ending in CR LF
        std::string Body;  // repeated up to Length bytes
        size_t Length = 0;
        bool Chunked = false;
        bool Close = false;  // the connection ends with the body
    };

    // The socket listens before the constructor returns, so a client can connect at once. The
    // thread is started in the body and not in the initialiser list, because Accept() uses the
    // lock and the two vectors, which are declared after the thread and would not exist yet.
    explicit PpdServer(std::map<std::string, Reply> replies) : replies_(std::move(replies)) {
        fd_ = test::ListenOnLoopback(8, port_);
        accepter_ = std::thread([this] { Accept(); });
    }
    ~PpdServer() {
        ::shutdown(fd_, SHUT_RDWR);
        // The order counts. Shutting the listening socket down wakes accept4(), and once that
        // thread is joined no connection can be added. Shutting the connections down then wakes
        // threads blocked in recv() or send(). Descriptors are closed after all joins, so that
        // their numbers cannot be given to something else while a thread still uses them.
        accepter_.join();
        {
            std::lock_guard<std::mutex> guard(lock_);
            for (const int fd : connections_) {
                ::shutdown(fd, SHUT_RDWR);
            }
        }
        for (std::thread& t : served_) {
            t.join();
        }
        for (const int fd : connections_) {
            ::close(fd);
        }
        ::close(fd_);
    }

    std::string Address() const { return "127.0.0.1:" + std::to_string(port_); }

  private:
    void Accept() {
        for (;;) {
            const int fd = ::accept4(fd_, nullptr, nullptr, SOCK_CLOEXEC);
            if (fd < 0) {
                return;
            }
            // The descriptor and its thread are recorded under one lock. The serving thread shuts
            // its connection down at the end but does not close it; closing is left to the
            // destructor, so the numbers in the list stay valid.
            std::lock_guard<std::mutex> guard(lock_);
            connections_.push_back(fd);
            served_.emplace_back([this, fd] {
                Serve(fd);
                ::shutdown(fd, SHUT_RDWR);
            });
        }
    }

    static bool Send(int fd, std::string_view bytes) {
        while (!bytes.empty()) {
            // send() may take fewer bytes than it was given, hence the loop. A client that refuses
            // a long answer hangs up in the middle of it, and without MSG_NOSIGNAL the resulting
            // SIGPIPE would end the whole test process.
            const ssize_t n = ::send(fd, bytes.data(), bytes.size(), MSG_NOSIGNAL);
            if (n <= 0) {
                return false;
            }
            bytes.remove_prefix(size_t(n));
        }
        return true;
    }

    // Requests one after another on a kept connection, until one is answered by closing.
    void Serve(int fd) {
        // Holds what was received and not yet used. One recv() can bring the end of one request
        // together with the start of the next, so bytes past the current request stay here for the
        // next turn.
        std::string in;
        char buffer[65'536];
        for (;;) {
            size_t headEnd;
            while ((headEnd = in.find("\r\n\r\n")) == std::string::npos) {
                const ssize_t n = ::recv(fd, buffer, sizeof buffer, 0);
                if (n <= 0) {
                    return;
                }
                in.append(buffer, size_t(n));
            }
            const std::string head = in.substr(0, headEnd);
            // The 4 covers the empty line that ends the header, which belongs to neither head nor
            // body.
            in.erase(0, headEnd + 4);
            size_t length = 0;
            if (const size_t at = head.find("\r\nContent-Length: "); at != std::string::npos) {
                // 18 is the length of the text searched for, line break included. The conversion
                // stops at the first character that is no digit. A request without this header
                // counts as having no body.
                length = std::stoul(head.substr(at + 18));
            }
            while (in.size() < length) {
                const ssize_t n = ::recv(fd, buffer, sizeof buffer, 0);
                if (n <= 0) {
                    return;
                }
                in.append(buffer, size_t(n));
            }
            const std::string body = in.substr(0, length);
            in.erase(0, length);
            // For a GET the resource lies between the first two spaces: in "GET
            // /printers/Exact.ppd HTTP/1.1" the second space is at 23, so 19 characters from
            // position 4 are taken.
            const bool kept = head.starts_with("POST ") ? AnswerIpp(fd, body)
                                                        : AnswerGet(fd, head.substr(4, head.find(' ', 4) - 4));
            if (!kept) {
                return;
            }
        }
    }

    bool AnswerGet(int fd, const std::string& resource) {
        const std::string prefix = "/printers/";
        // Cuts 10 characters in front and 4 behind: "/printers/Exact.ppd" leaves Exact. Another
        // form of path gives an empty name, which has no reply and so ends in the 404 below.
        const std::string name = resource.starts_with(prefix) && resource.ends_with(".ppd")
                                     ? resource.substr(prefix.size(), resource.size() - prefix.size() - 4)
                                     : std::string();
        const auto it = replies_.find(name);
        if (it == replies_.end()) {
            // The length of zero tells the client that the answer is complete, so the connection
            // can be kept for the next request.
            return Send(fd, "HTTP/1.1 404 Not Found\r\nContent-Length: 0\r\n\r\n");
        }
        const Reply& r = it->second;
        if (!Send(fd, "HTTP/1.1 200 OK\r\nContent-Type: text/plain\r\n" + r.Head +
                          (r.Chunked ? "Transfer-Encoding: chunked\r\n" : "") + "\r\n")) {
            return false;
        }
        // Sends the body again and again, with the last round cut to what is left of Length. With
        // chunks, each round is one chunk. Body must not be empty when Length is above zero, or
        // sent would never grow.
        for (size_t sent = 0; sent < r.Length;) {
            const std::string_view part =
                std::string_view(r.Body).substr(0, std::min(r.Body.size(), r.Length - sent));
            std::ostringstream size;
            // Chunked encoding gives the size of each chunk in hexadecimal, on a line in front of
            // it.
            size << std::hex << part.size() << "\r\n";
            if ((r.Chunked && !Send(fd, size.str())) || !Send(fd, part) ||
                (r.Chunked && !Send(fd, "\r\n"))) {
                return false;
            }
            sent += part.size();
        }
        // False makes Serve() end the connection. A reply with Close thus breaks off without the
        // closing zero chunk, even when chunked, while one without it is finished properly and
        // leaves the connection open.
        return !r.Close && (!r.Chunked || Send(fd, "0\r\n\r\n"));
    }

    // An answer to any IPP request: the queue it names lives here.
    bool AnswerIpp(int fd, const std::string& body) {
        // Lets the libcups reader take its bytes from the request in memory. The position moves on
        // with each call, and at the end the callback returns 0 bytes.
        struct Source {
            const std::string* bytes;
            size_t at = 0;
        } source{&body};
        ipp_t* request = ippNew();
        ippReadIO(
            &source,
            [](void* context, ipp_uchar_t* buffer, size_t bytes) -> ssize_t {
                Source& s = *static_cast<Source*>(context);
                const size_t n = std::min(bytes, s.bytes->size() - s.at);
                std::memcpy(buffer, s.bytes->data() + s.at, n);
                s.at += n;
                return ssize_t(n);
            },
            1, nullptr, request);
        ipp_t* response = ippNewResponse(request);
        if (ipp_attribute_t* uri = ippFindAttribute(request, "printer-uri", IPP_TAG_URI)) {
            const std::string asked = ippGetString(uri, 0, nullptr);
            const std::string here =
                "ipp://" + Address() + asked.substr(asked.find("/printers/"));
            ippAddString(response, IPP_TAG_PRINTER, IPP_TAG_URI, "printer-uri-supported",
                         nullptr, here.c_str());
            ippAddInteger(response, IPP_TAG_PRINTER, IPP_TAG_ENUM, "printer-type", 0);
        }
        // The answer is written to memory first, because its length has to stand in the header
        // ahead of it.
        std::string out;
        ippWriteIO(
            &out,
            [](void* context, ipp_uchar_t* buffer, size_t bytes) -> ssize_t {
                static_cast<std::string*>(context)->append(reinterpret_cast<char*>(buffer), bytes);
                return ssize_t(bytes);
            },
            1, nullptr, response);
        ippDelete(request);
        ippDelete(response);
        return Send(fd, "HTTP/1.1 200 OK\r\nContent-Type: application/ipp\r\nContent-Length: " +
                            std::to_string(out.size()) + "\r\n\r\n" + out);
    }

    std::map<std::string, Reply> replies_;
    int fd_ = -1;
    int port_ = 0;
    std::thread accepter_;
    std::mutex lock_;
    std::vector<int> connections_;
    std::vector<std::thread> served_;
};

// The bytes this thread has written so far, to files and sockets alike.
uint64_t ThreadWrittenBytes() {
    std::ifstream in("/proc/thread-self/io");
    std::string key;
    uint64_t value = 0;
    while (in >> key >> value) {
        if (key == "wchar:") {
            return value;
        }
    }
    return 0;
}

TEST(SchedulerPpdBoundTest, AnAnswerPastTheBoundIsRefusedWhileItIsRead) {
    constexpr size_t kBound = PrinterCatalog::Cups::kMaxPpdBytes;
    // Far past the bound, yet with an end, so that a client reading all of it ends too.
    constexpr size_t kLong = kBound + 12 * 1024 * 1024;
    const std::string line = "*% a driver description that goes on and on and on\n";
    // The facts stand at the start of the long replies too, so a client that read up to the bound
    // and parsed what it had would find them. Empty facts therefore mean that the answer was
    // refused as a whole.
    std::string exact = Ppd("tspl.ppd");
    exact.resize(kBound, '\n');
    const std::string exactLength = "Content-Length: " + std::to_string(kBound) + "\r\n";
    PpdServer server({
        {"Endless", {"Connection: close\r\n", Ppd("tspl.ppd") + line, kLong, false, true}},
        {"Chunked", {"", Ppd("tspl.ppd") + line, kLong, true, true}},
        {"Declared",
         {"Content-Length: 1099511627776\r\n", Ppd("tspl.ppd") + line, kLong, false, true}},
        {"OneOver", {"", exact + "\n", kBound + 1, true}},
        {"Exact", {exactLength, exact, kBound}},
        // The connection ends before the length given: the ModelName came, the filter not.
        {"Cut", {exactLength, Ppd("tspl.ppd").substr(0, 400), 400, false, true}},
    });
    char pattern[] = "/tmp/daduz-bound-root-XXXXXX";
    ASSERT_TRUE(::mkdtemp(pattern));
    const std::string root = pattern;
    fs::create_directories(root + "/ppd");
    ::setenv("CUPS_SERVERROOT", root.c_str(), 1);
    ::setenv("CUPS_SERVER", server.Address().c_str(), 1);
    {
        // One connection for all, as a listing has: after each refusal the next answer still
        // comes whole.
        CupsClient client;
        // If a refused answer were left half read on a kept connection, its remaining bytes would
        // be taken for the start of the next one. The good queue in between would show that.
        for (const char* queue : {"Endless", "Exact", "Chunked", "Exact", "Declared", "OneOver",
                                  "Exact", "Cut", "Exact", "Missing"}) {
            const uint64_t before = ThreadWrittenBytes();
            const Facts facts = PrinterCatalog::Cups::Ppd(queue, &client);
            // Holds for the accepted answer as well. Exact is itself as long as the bound, so a
            // client that copied the answer to a file on its way would already reach the limit.
            EXPECT_LT(ThreadWrittenBytes() - before, kBound) << queue;
            if (std::string_view(queue) == "Exact") {
                EXPECT_EQ(facts.at("cupsFilter2"), "rastertotspl");
            } else {
                EXPECT_TRUE(facts.empty()) << queue;
            }
        }
        // A name a scheduler may list that no URI holds once escaped: nothing to ask for.
        std::string wide;
        // Each of these characters takes 3 bytes in UTF-8 and each byte becomes 3 characters when
        // escaped: 127 characters make 381 bytes and 1143 characters in a URI.
        for (int i = 0; i < 127; ++i)
            wide += "漢";
        EXPECT_TRUE(PrinterCatalog::Cups::Ppd(wide, &client).empty());
        // Asked once more on the same client, to show that giving up on the wide name did not
        // spoil the connection.
        EXPECT_EQ(PrinterCatalog::Cups::Ppd("Exact", &client).at("cupsFilter2"), "rastertotspl");
    }
    ::unsetenv("CUPS_SERVER");
    ::unsetenv("CUPS_SERVERROOT");
    fs::remove_all(root);
}

}  // namespace
}  // namespace daduz
