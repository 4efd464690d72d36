// Print targets: turning and routes, the listing built from queues and stored profiles with
// its order and names, and the remembered choice per label size in print-targets.json.
#include "print/sheets/PrintAdapters.h"

#include <gtest/gtest.h>

#include <cmath>
#include <filesystem>
#include <fstream>
#include <regex>
#include <sstream>

#include "core/storage/FaultLog.h"
#include "core/storage/Paths.h"
#include "print/jobs/KnownPrinterModels.h"
#include "print/runs/PrintTarget.h"
#include "print/runs/PrintTargetMemory.h"
#include "print/PrintTestSupport.h"

namespace daduz {
namespace {

namespace fs = std::filesystem;

// A null filter leaves DriverFilter as the struct has it by default. The pointer is tested first
// because assigning a null char pointer to a string is undefined.
PrinterDescription Queue(const std::string& queue, const std::string& name,
                         const std::string& uri = "", const char* filter = nullptr,
                         const std::string& model = "") {
    PrinterDescription d;
    d.Queue = queue;
    d.DisplayName = name;
    d.DeviceUri = uri;
    d.MakeModel = model;
    if (filter != nullptr) {
        d.DriverFilter = filter;
    }
    return d;
}

// The listing test compares a stored profile with a fresh Saved(), so equal arguments must give
// equal profiles. The default of 58 × 40 mm is what the turning cases below count on.
DaduzPrinterProfile Saved(double w = 58, double h = 40) {
    DaduzPrinterProfile p = test::Example();
    p.Direction = 0;
    p.DaduzWidthMm = w;
    p.DaduzHeightMm = h;
    return p;
}

// Builds a target with Direct set. An empty saved means no stored profile, and an empty maxWidth
// means the model's width is not known; the cases below combine the two to show which one decides
// a turn.
PrintTarget Label(std::optional<DaduzPrinterProfile> saved, std::optional<double> maxWidth,
                  std::string turn = "auto") {
    PrintTarget t;
    t.Printer = Queue("XP", "Xprinter", "usb://Xprinter/XP-420B");
    t.Direct = true;
    t.Saved = std::move(saved);
    t.MaxWidthMm = maxWidth;
    t.Turn = std::move(turn);
    return t;
}

TEST(PrintTargetTest, TurnedAndRoutes) {
    PrintTarget sheet = Label(Saved(), 108);
    // Same stored profile and label size as the "stored size turned" case, so the missing Direct
    // flag is what keeps this one straight.
    sheet.Direct = false;
    // With a 108 mm limit, a 120 × 80 label is turned because 120 is too wide and 80 fits, while
    // 120 × 110 stays because neither side fits. The "yes" row turns a 40 × 30 label that would
    // fit as it is, and the "no" row keeps 120 × 80 straight although turning would help.
    struct Case {
        const char* name;
        PrintTarget target;
        double w, h;
        bool turned;
    } cases[] = {
        {"the stored size", Label(Saved(), std::nullopt), 58, 40, false},
        {"the stored size turned", Label(Saved(), std::nullopt), 40, 58, true},
        {"a square roll", Label(Saved(50, 50), std::nullopt), 50, 50, false},
        {"too wide across the model", Label(std::nullopt, 108), 120, 80, true},
        {"too wide either way", Label(std::nullopt, 108), 120, 110, false},
        {"within 0.5 mm of the width", Label(std::nullopt, 108), 108.5, 40, false},
        {"no model", Label(std::nullopt, std::nullopt), 120, 80, false},
        {"never", Label(std::nullopt, 108, "no"), 120, 80, false},
        {"always", Label(std::nullopt, 108, "yes"), 40, 30, true},
        {"a sheet printer", sheet, 40, 58, false},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(PrintTarget::Turned(c.target, c.w, c.h), c.turned) << c.name;
    }
    // The stored 58 × 40 size is what makes a 40 × 58 label sideways. With neither a profile nor a
    // width there is nothing to compare it with, so the answer is false.
    EXPECT_TRUE(PrintTarget::RollSideways(Label(Saved(), std::nullopt), 40, 58));
    EXPECT_FALSE(PrintTarget::RollSideways(Label(std::nullopt, std::nullopt), 40, 58));

    // The route takes the label's size (turned onto the roll) and the job's quality.
    PrintTarget quality = Label(Saved(), 108);
    // The pair is speed, then density: the checks below find 6 in SpeedIps and 10 in Density, in
    // place of the stored profile's values.
    quality.JobQuality = std::make_pair(6, 10);
    const DaduzPrinterRoute turned = PrintTarget::Route(quality, 40, 58);
    EXPECT_TRUE(turned.Turned);
    EXPECT_EQ(turned.Queue, "XP");
    EXPECT_EQ(turned.DisplayName, "Xprinter");
    // The label was asked for as 40 × 58; turned onto the roll, its sides are swapped, so the
    // profile gets 58 wide and 40 high.
    EXPECT_EQ(turned.Profile.DaduzWidthMm, 58);
    EXPECT_EQ(turned.Profile.DaduzHeightMm, 40);
    EXPECT_EQ(turned.Profile.SpeedIps, 6);
    EXPECT_EQ(turned.Profile.Density, 10);
    EXPECT_EQ(turned.Profile.Media, MediaSensing::Gap);
    // Without a stored profile: the known model's default at the label's size.
    const DaduzPrinterRoute fresh = PrintTarget::Route(Label(std::nullopt, 108), 70, 30);
    // 70 mm is within the 108 mm limit, so the label stays straight and its sides go into the
    // default profile unswapped.
    EXPECT_FALSE(fresh.Turned);
    EXPECT_EQ(fresh.Profile,
              KnownPrinterModels::DefaultProfile(Label(std::nullopt, 108).Printer, 70, 30));
    // 230 mm is under the 300 mm limit given here, so no turn is involved and the refusal comes
    // from the profile's own size rule.
    EXPECT_EQ(test::ErrorOf([] { PrintTarget::Route(Label(std::nullopt, 300), 230, 40); }),
              "PRINTER_PROFILE: size");
    PrintTarget slow = Label(Saved(), 108);
    // The label has the stored size, which leaves the speed of 0 as the value that gets the route
    // refused.
    slow.JobQuality = std::make_pair(0, 8);
    EXPECT_EQ(test::ErrorOf([&] { PrintTarget::Route(slow, 58, 40); }), "PRINTER_PROFILE: speed");

    // Equality: missing widths are equal, NaN equals NaN.
    PrintTarget a = Label(Saved(), std::nan(""));
    // NaN is unequal to itself under ordinary floating-point comparison, so a plain
    // member-by-member equality would call these two targets different.
    PrintTarget b = Label(Saved(), std::nan(""));
    EXPECT_EQ(a, b);
    b.MaxWidthMm.reset();
    EXPECT_NE(a, b);
    a.MaxWidthMm.reset();
    EXPECT_EQ(a, b);
    // Both widths are empty by now and the targets have just compared equal, so Turn alone makes
    // the difference.
    b.Turn = "no";
    EXPECT_NE(a, b);
}

TEST(PrintAdaptersTest, TargetsFromQueuesAndStoredProfiles) {
    DaduzPrinterProfile zpl = Saved();
    // Differs from Saved() in its language alone, so the "tsc" queue below pairs a TSPL driver
    // with a profile it cannot use.
    zpl.Language = PrinterLanguage::Zpl;
    PrinterSettings stored;
    stored.Profiles = {{"xp", Saved()}, {"tsc", zpl}, {"plain-stored", Saved()}, {"hp", Saved()}};
    // The input order differs from the expected one, so the sorting shows: "hp" comes first here
    // and last in the result. The names of "a" and "b" differ only in case, and the two come out
    // in the order they went in.
    const std::vector<PrinterDescription> printers = {
        Queue("hp", "HP LaserJet", "usb://HP/LaserJet", nullptr, "HP LaserJet Professional P1102"),
        Queue("plain", "Яблоко", "ipp://10.0.0.5/ipp/print"),
        Queue("tsc", "Tsc TTP", "socket://10.0.0.9", "application/vnd.cups-raw 0 tspl"),
        Queue("xp", "Ёлка", "usb://Xprinter/XP-420B", nullptr, "Xprinter XP-420B"),
        Queue("plain-stored", "Елена", "usb://Any/One"),
        Queue("a", "альфа", "file:///dev/null"),
        Queue("b", "Альфа", "file:///dev/null"),
    };
    const std::vector<PrintTarget> targets = PrintAdapters::Targets(printers, stored);
    // "Елена" must come before "Ёлка": with Е and Ё taken as one letter and л equal, the third
    // letters decide, е before к. Sorting by code point would put Ё ahead of Е and swap
    // "plain-stored" and "xp".
    std::vector<std::string> order;
    for (const PrintTarget& t : targets) {
        order.push_back(t.Queue());
    }
    // Label printers first (Russian order: Е and Ё together, then Latin), then printers of
    // neither kind, then office printers.
    EXPECT_EQ(order,
              (std::vector<std::string>{"plain-stored", "xp", "tsc", "a", "b", "plain", "hp"}));
    // Returns a copy of the target. The search result is dereferenced directly, so the name must
    // be that of a queue in the list.
    const auto find = [&](const std::string& q) {
        return *std::find_if(targets.begin(), targets.end(),
                             [&](const PrintTarget& t) { return t.Queue() == q; });
    };
    // A known label model with a stored profile.
    EXPECT_TRUE(find("xp").Direct);
    EXPECT_EQ(find("xp").Saved, Saved());
    EXPECT_EQ(find("xp").MaxWidthMm, 108);
    EXPECT_EQ(find("xp").Turn, "auto");
    // A TSPL driver with a ZPL profile: the profile is not used, the queue is still a label
    // printer through its driver.
    EXPECT_TRUE(find("tsc").Direct);
    EXPECT_EQ(find("tsc").Saved, std::nullopt);
    // Unlike "xp", this queue was given no make and model, and no width is reported for it.
    EXPECT_EQ(find("tsc").MaxWidthMm, std::nullopt);
    // A stored profile alone makes a label printer.
    EXPECT_TRUE(find("plain-stored").Direct);
    EXPECT_TRUE(find("plain-stored").Saved.has_value());
    // Neither kind: a sheet printer.
    EXPECT_FALSE(find("plain").Direct);
    // Direct and Office are separate flags and may both be false. This queue has no stored
    // profile, driver filter or model text to set either, which places it between the two groups
    // in the order.
    EXPECT_FALSE(find("plain").Office);
    // The office model never takes raw commands, a stored profile or not.
    EXPECT_FALSE(find("hp").Direct);
    EXPECT_TRUE(find("hp").Office);
    EXPECT_EQ(find("hp").Saved, std::nullopt);
    // Targets come from the queues: stored profiles whose queues are absent add nothing to the
    // list.
    EXPECT_TRUE(PrintAdapters::Targets({}, stored).empty());
}

TEST(PrintAdaptersTest, RemoteLabelQueueWithoutDriverDescriptionTakesLabels) {
    // A queue of another scheduler whose PPD could not be had: only its make and model
    // tells it is a ZPL printer, and a PDF sent to it would be stopped for want of a filter.
    PrinterDescription remote = Queue("NetZ", "NetZ", "ipp://print-server:631/printers/NetZ",
                                      nullptr, "Zebra ZD421 ZPL");
    // Queue() does not fill this field, so it is set by hand. The settings passed below are empty
    // and the driver filter is left unset, so neither can mark the queue as a label printer.
    remote.ModelLanguage = PrinterLanguage::Zpl;
    const std::vector<PrintTarget> targets = PrintAdapters::Targets({remote}, PrinterSettings{});
    // Fatal on failure, because the checks below index the first element.
    ASSERT_EQ(targets.size(), 1u);
    EXPECT_TRUE(targets[0].Direct);
    EXPECT_FALSE(targets[0].Office);
    // There is no stored profile here, so the language must be carried from the queue's model into
    // the default one.
    EXPECT_EQ(PrintTarget::Route(targets[0], 58, 40).Profile.Language, PrinterLanguage::Zpl);
}

TEST(PrintAdaptersTest, TargetNames) {
    // Sets the flags by hand, so the names are checked without depending on how Targets() sorts
    // queues into kinds.
    const auto target = [](PrinterDescription d, bool direct, bool office = false) {
        PrintTarget t;
        t.Printer = std::move(d);
        t.Direct = direct;
        t.Office = office;
        return t;
    };
    const std::vector<PrintTarget> all = {
        target(Queue("xp", "Xprinter", "usb://Xprinter/XP-420B"), true),
        target(Queue("xp2", "Xprinter", "usb://Xprinter/XP-420B?serial=2"), true),
        target(Queue("xpnet", "Xprinter", "socket://10.0.0.9:9100"), true),
        target(Queue("usbname", "Принтер (usb)", "usb://A/B"), true),
        target(Queue("wifi", "Офис wi-fi", "ipp://10.0.0.5/ipp"), false),
        target(Queue("hp", "HP LaserJet", "usb://HP/LaserJet"), false, true),
        target(Queue("pdf", "PDF", "cups-pdf:/"), false),
    };
    // Paired with the targets by index. The first two would both read "Xprinter · USB · этикетки",
    // so the queue name is added to tell them apart; the third already differs by its connection.
    // "Принтер (usb)" and "Офис wi-fi" name their connection themselves, so it is not repeated.
    // Targets of neither kind get no kind word.
    const std::string names[] = {
        "Xprinter · USB · этикетки · xp",
        "Xprinter · USB · этикетки · xp2",
        "Xprinter · Wi-Fi / сеть · этикетки",
        "Принтер (usb) · этикетки",
        "Офис wi-fi",
        "HP LaserJet · USB · листы",
        "PDF",
    };
    // The whole list is passed along with the target, since whether a name needs its queue added
    // depends on the other names.
    for (size_t i = 0; i < all.size(); ++i) {
        EXPECT_EQ(PrintAdapters::TargetName(all[i], all), names[i]);
    }
    EXPECT_EQ(PrintAdapters::Connection(all[0]), "USB");
    EXPECT_EQ(PrintAdapters::Connection(all[2]), "Wi-Fi / сеть");
    // An empty connection drops out of the name together with its separator, which is why this
    // target is listed as plain "PDF".
    EXPECT_EQ(PrintAdapters::Connection(all[6]), "");
}

TEST(PrintTargetMemoryTest, SizeKeys) {
    // Sizes are rounded to one decimal, and exact halves go to the even digit: 43.75 becomes 43.8,
    // but 12.25 becomes 12.2. A zero decimal is dropped, so 58.04 and 58 share one key. A small
    // negative size keeps its sign as "-0".
    const std::tuple<double, double, const char*> keys[] = {
        {58, 40, "58x40"},
        {43.75, 25, "43.8x25"},
        {12.25, 40, "12.2x40"},
        {58.04, 40, "58x40"},
        {58.06, 40, "58.1x40"},
        {100.05, 0.25, "100x0.2"},
        {0.04, 1e-20, "0x0"},
        {1e16, 2.5e20, "1E+16x2.5E+20"},
        {1e308, -0.04, "1E+308x-0"},
        {std::nan(""), INFINITY, "NaNxInfinity"},
        {123456789012345.6, 1, "123456789012345.6x1"},
    };
    // These strings are the member names under "chosen" in the file, so a change in rounding or
    // spelling would leave choices already stored unfound.
    for (const auto& [w, h, key] : keys) {
        EXPECT_EQ(PrintTargetMemory::SizeKey(w, h), key) << w << " " << h;
    }
}

class PrintTargetMemoryFileTest : public ::testing::Test {
  protected:
    void SetUp() override {
        // mkdtemp replaces the six X characters in place, so it needs the string's own writable
        // buffer.
        std::string pattern = (fs::temp_directory_path() / "daduz-targets-XXXXXX").string();
        ASSERT_NE(::mkdtemp(pattern.data()), nullptr);
        root_ = fs::canonical(pattern);
        ::setenv("HOME", root_.c_str(), 1);
        ::setenv("XDG_DATA_HOME", (root_ / "data").c_str(), 1);
        // The resets come after the environment is changed and before Paths::At, so that file_ is
        // worked out under this test's folder.
        Paths::ResetRootForTesting();
        FaultLog::ResetForTesting();
        file_ = Paths::At(PrintTargetMemory::kFile);
    }
    void TearDown() override {
        Paths::ResetRootForTesting();
        FaultLog::ResetForTesting();
        std::error_code ignored;
        // Owner rights are given back to the root before removal. Both calls report through the
        // ignored error code, so a failed clean-up neither throws nor fails the test.
        fs::permissions(root_, fs::perms::owner_all, fs::perm_options::add, ignored);
        fs::remove_all(root_, ignored);
    }
    // A new root may not have the parent folder yet, so it is made first. The temporary stream
    // closes at the end of its statement, which puts the text on disk before the next read.
    void Put(const std::string& text) const {
        fs::create_directories(fs::path(file_).parent_path());
        std::ofstream(file_, std::ios::binary | std::ios::trunc) << text;
    }
    // Reads in binary so that comparisons are byte for byte. A file that cannot be opened gives an
    // empty string, the same as an empty file.
    static std::string Get(const fs::path& path) {
        std::ifstream in(path, std::ios::binary);
        std::stringstream text;
        text << in.rdbuf();
        return text.str();
    }

    fs::path root_;
    std::string file_;
};

TEST_F(PrintTargetMemoryFileTest, RemembersPerSizeAndKeepsTheRest) {
    // Nothing has been written yet: a missing file reads as no choices, and the last check of this
    // test confirms that it is not logged as a fault.
    EXPECT_EQ(PrintTargetMemory::Size(PrintTargetMemory::Read(), false, 58, 40), std::nullopt);
    EXPECT_TRUE(PrintTargetMemory::All(PrintTargetMemory::Read()).empty());

    Put("{\"version\":1,\"labels\":{\"a\":[1,2]},\"sizes\":{\"58x40\":{\"n\":3}},\"extra\":\"x\","
        "\"chosen\":{\"40x30\":\"old\",\"20x20\":null,\"30x30\":\"\"}}");
    // 58.04 rounds to the key "58x40". The next call adds "@a4" to the same size, which keeps the
    // sheet choice apart from the label choice.
    PrintTargetMemory::Store(PrintTargetMemory::SizeKey(58.04, 40), "XP");
    PrintTargetMemory::Store(PrintTargetMemory::SizeKey(58, 40) + "@a4", "HP");
    // New choices go at the end of "chosen" in the order they were stored; the other members keep
    // their place and their values.
    EXPECT_EQ(Get(file_),
              "{\"version\":1,\"labels\":{\"a\":[1,2]},\"sizes\":{\"58x40\":{\"n\":3}},"
              "\"extra\":\"x\",\"chosen\":{\"40x30\":\"old\",\"20x20\":null,\"30x30\":\"\","
              "\"58x40\":\"XP\",\"58x40@a4\":\"HP\"}}");
    const PrintTargetMemory memory = PrintTargetMemory::Read();
    // 57.96 rounds to 58, so it finds the choice stored under 58.04.
    EXPECT_EQ(PrintTargetMemory::Size(memory, false, 57.96, 40), "XP");
    EXPECT_EQ(PrintTargetMemory::Size(memory, true, 58, 40), "HP");
    EXPECT_EQ(PrintTargetMemory::Size(memory, false, 20, 20), std::nullopt);
    // Five members are in the file but three are listed: the null and the empty string count as no
    // choice. They are still kept in the file when it is rewritten.
    EXPECT_EQ(PrintTargetMemory::All(memory),
              (std::vector<std::pair<std::string, std::string>>{
                  {"40x30", "old"}, {"58x40", "XP"}, {"58x40@a4", "HP"}}));

    // Forgetting removes that member only.
    PrintTargetMemory::Store("40x30", std::nullopt);
    EXPECT_EQ(Get(file_),
              "{\"version\":1,\"labels\":{\"a\":[1,2]},\"sizes\":{\"58x40\":{\"n\":3}},"
              "\"extra\":\"x\",\"chosen\":{\"20x20\":null,\"30x30\":\"\","
              "\"58x40\":\"XP\",\"58x40@a4\":\"HP\"}}");

    // The remembered target among the listed ones; none when its queue is not listed.
    PrintTarget xp;
    xp.Printer = Queue("XP", "Xprinter");
    EXPECT_EQ(PrintAdapters::Remembered({xp}, false, 58, 40), xp);
    // The choice for this size on A4 names a queue that is not in the list, so no target is
    // returned.
    EXPECT_EQ(PrintAdapters::Remembered({xp}, true, 58, 40), std::nullopt);
    EXPECT_EQ(PrintAdapters::Remembered({}, false, 58, 40), std::nullopt);
    EXPECT_TRUE(FaultLog::Last() == std::nullopt);
}

TEST_F(PrintTargetMemoryFileTest, DamagedFilesReadAsEmpty) {
    const std::string fresh =
        "{\"version\":1,\"labels\":{},\"sizes\":{},\"chosen\":{\"58x40\":\"XP\"}}";
    // Apart from "[1]", the texts name "A" for this size, so a reader that let the damage pass
    // would return it. The first is well-formed JSON and is refused for its length; others have a
    // member missing or of the wrong kind, a cut-off end or a repeated key.
    const std::string cases[] = {
        "{\"version\":1,\"labels\":{},\"sizes\":{},\"chosen\":{\"58x40\":\"A\"}, \"pad\":\"" +
            std::string(300'000, 'x') + "\"}",
        "{\"version\":1,\"labels\":{},\"sizes\":[],\"chosen\":{\"58x40\":\"A\"}}",
        "{\"version\":1,\"sizes\":{},\"chosen\":{\"58x40\":\"A\"}}",
        "[1]",
        "{\"labels\":{},\"sizes\":{},\"chosen\":{\"58x40\":\"A\"},",
        "{\"labels\":{},\"sizes\":{},\"chosen\":{\"58x40\":\"A\",\"58x40\":\"B\"}}",
        "{\"labels\":{},\"sizes\":{},\"chosen\":[\"A\"]}",
    };
    for (const std::string& text : cases) {
        SCOPED_TRACE(text.substr(0, 60));
        Put(text);
        const PrintTargetMemory memory = PrintTargetMemory::Read();
        EXPECT_EQ(PrintTargetMemory::Size(memory, false, 58, 40), std::nullopt);
        PrintTargetMemory::Store("58x40", "XP");
        // Only the last case contains this text. Its file is kept and gets no "version", while the
        // others are replaced by a fresh file that has one.
        if (text.find("\"chosen\":[") == std::string::npos) {
            EXPECT_EQ(Get(file_), fresh);
        } else {
            // A "chosen" of another kind is replaced; the rest stays.
            EXPECT_EQ(Get(file_), "{\"labels\":{},\"sizes\":{},\"chosen\":{\"58x40\":\"XP\"}}");
        }
    }
    // A link at the file is not followed: it reads as empty and is not written through.
    fs::remove(file_);
    const fs::path outside = root_ / "outside.json";
    // The linked file is valid and names "A", so following the link would show in the read below.
    std::ofstream(outside) << "{\"labels\":{},\"sizes\":{},\"chosen\":{\"58x40\":\"A\"}}";
    fs::create_symlink(outside, file_);
    EXPECT_EQ(PrintTargetMemory::Size(PrintTargetMemory::Read(), false, 58, 40), std::nullopt);
    PrintTargetMemory::Store("58x40", "XP");
    EXPECT_EQ(Get(outside), "{\"labels\":{},\"sizes\":{},\"chosen\":{\"58x40\":\"A\"}}");
}

// A store that fails is not lost silently: faults.log has the failure's record.
TEST_F(PrintTargetMemoryFileTest, FailedStoreIsRecorded) {
    fs::create_directories(file_);  // a folder where the file should be
    // The caller gets neither an exception nor a result from a failed store, which leaves the
    // fault log as the place to find it.
    EXPECT_NO_THROW(PrintTargetMemory::Store("58x40", "XP"));
    ASSERT_TRUE(FaultLog::Last().has_value());
    const std::string log = Get(Paths::At(FaultLog::kFile));
    EXPECT_TRUE(
        std::regex_search(log, std::regex("^\\d{4}-\\d\\d-\\d\\d \\d\\d:\\d\\d:\\d\\d daduz::")))
        << log;
    EXPECT_NE(log.find(file_), std::string::npos) << "the record names the file that failed";
    EXPECT_TRUE(fs::is_directory(file_));
}

}  // namespace
}  // namespace daduz
