// Profile validation in its key order, dot sizes, and the known models' default profiles.
#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <limits>

#include "print/jobs/KnownPrinterModels.h"
#include "print/PrintTestSupport.h"

namespace daduz {
namespace {

using test::ErrorOf;

// NaN compares false with every bound, so a check such as x < 10 || x > 220 would let it through.
// The NaN rows below pin that sizes and gaps refuse it all the same.
constexpr double kNaN = std::numeric_limits<double>::quiet_NaN();
constexpr double kInf = std::numeric_limits<double>::infinity();

// One row: a name for the failure message, an edit made in place on a valid profile, and the exact
// error text expected. A row states only what differs from the example.
struct ProfileCase {
    const char* name;
    std::function<void(DaduzPrinterProfile&)> change;
    const char* error;  // "no error" when the profile passes
};

// Many rows stand on the two sides of a limit: width 10 passes and 9.999 fails, 220 passes and
// 220.001 fails. The unchanged example comes first, since the "no error" rows mean little unless
// the base profile is valid.
const ProfileCase kProfiles[] = {
    {"example", [](auto&) {}, "no error"},
    {"id blank", [](auto& p) { p.Id = "   "; }, "PRINTER_PROFILE: id"},
    {"id empty", [](auto& p) { p.Id = ""; }, "PRINTER_PROFILE: id"},
    {"id 64", [](auto& p) { p.Id = std::string(64, 'a'); }, "no error"},
    {"id 65", [](auto& p) { p.Id = std::string(65, 'a'); }, "PRINTER_PROFILE: id"},
    {"id tab", [](auto& p) { p.Id = "Daduz\t58"; }, "PRINTER_PROFILE: id"},
    {"id Cyrillic", [](auto& p) { p.Id = "Принтер"; }, "PRINTER_PROFILE: id"},
    {"id DEL", [](auto& p) { p.Id = "a\x7f"; }, "PRINTER_PROFILE: id"},
    {"id printable", [](auto& p) { p.Id = " !~"; }, "no error"},
    {"revision 0", [](auto& p) { p.Revision = 0; }, "PRINTER_PROFILE: revision"},
    {"revision -1", [](auto& p) { p.Revision = -1; }, "PRINTER_PROFILE: revision"},
    {"dpi 300", [](auto& p) { p.Dpi = 300; }, "no error"},
    {"dpi 600", [](auto& p) { p.Dpi = 600; }, "no error"},
    {"dpi 200", [](auto& p) { p.Dpi = 200; }, "PRINTER_PROFILE: dpi"},
    {"width 10", [](auto& p) { p.DaduzWidthMm = 10; }, "no error"},
    {"width 9.999", [](auto& p) { p.DaduzWidthMm = 9.999; }, "PRINTER_PROFILE: size"},
    {"width 220", [](auto& p) { p.DaduzWidthMm = 220; }, "no error"},
    {"width 220.001", [](auto& p) { p.DaduzWidthMm = 220.001; }, "PRINTER_PROFILE: size"},
    {"width NaN", [](auto& p) { p.DaduzWidthMm = kNaN; }, "PRINTER_PROFILE: size"},
    {"width infinite", [](auto& p) { p.DaduzWidthMm = kInf; }, "PRINTER_PROFILE: size"},
    {"width negative", [](auto& p) { p.DaduzWidthMm = -58; }, "PRINTER_PROFILE: size"},
    {"width 1e-20", [](auto& p) { p.DaduzWidthMm = 1e-20; }, "PRINTER_PROFILE: size"},
    {"width 1e308", [](auto& p) { p.DaduzWidthMm = 1e308; }, "PRINTER_PROFILE: size"},
    {"height 5", [](auto& p) { p.DaduzHeightMm = 5; }, "no error"},
    {"height 4.99", [](auto& p) { p.DaduzHeightMm = 4.99; }, "PRINTER_PROFILE: size"},
    {"height 1000", [](auto& p) { p.DaduzHeightMm = 1000; }, "no error"},
    {"height 1000.5", [](auto& p) { p.DaduzHeightMm = 1000.5; }, "PRINTER_PROFILE: size"},
    {"height NaN", [](auto& p) { p.DaduzHeightMm = kNaN; }, "PRINTER_PROFILE: size"},
    {"height -infinite", [](auto& p) { p.DaduzHeightMm = -kInf; }, "PRINTER_PROFILE: size"},
    {"gap 25.4", [](auto& p) { p.GapMm = 25.4; }, "no error"},
    {"gap 25.5", [](auto& p) { p.GapMm = 25.5; }, "PRINTER_PROFILE: gap"},
    {"gap negative", [](auto& p) { p.GapMm = -0.1; }, "PRINTER_PROFILE: gap"},
    {"gap NaN", [](auto& p) { p.GapMm = kNaN; }, "PRINTER_PROFILE: gap"},
    {"offset 25.4", [](auto& p) { p.GapOffsetMm = 25.4; }, "no error"},
    {"offset 26", [](auto& p) { p.GapOffsetMm = 26; }, "PRINTER_PROFILE: gap"},
    {"offset NaN", [](auto& p) { p.GapOffsetMm = kNaN; }, "PRINTER_PROFILE: gap"},
    {"black mark with gap", [](auto& p) { p.Media = MediaSensing::BlackMark; }, "no error"},
    {"continuous with gap", [](auto& p) { p.Media = MediaSensing::Continuous; },
     "PRINTER_PROFILE: gap"},
    {"continuous without gap",
     [](auto& p) {
         p.Media = MediaSensing::Continuous;
         // Continuous media refuses a gap, as the row above shows, so the example's own gap has to
         // go to 0 before this passes.
         p.GapMm = 0;
     },
     "no error"},
    {"printer setting with offset",
     [](auto& p) {
         p.Media = MediaSensing::PrinterSetting;
         p.GapMm = 0;
         // With the gap at 0 the offset is what gets refused, and it is reported under the same
         // gap key.
         p.GapOffsetMm = 1;
     },
     "PRINTER_PROFILE: gap"},
    {"density 0", [](auto& p) { p.Density = 0; }, "no error"},
    {"density 15", [](auto& p) { p.Density = 15; }, "no error"},
    {"density 16", [](auto& p) { p.Density = 16; }, "PRINTER_PROFILE: density"},
    {"density -1", [](auto& p) { p.Density = -1; }, "PRINTER_PROFILE: density"},
    {"speed 1", [](auto& p) { p.SpeedIps = 1; }, "no error"},
    {"speed 12", [](auto& p) { p.SpeedIps = 12; }, "no error"},
    {"speed 0", [](auto& p) { p.SpeedIps = 0; }, "PRINTER_PROFILE: speed"},
    {"speed 13", [](auto& p) { p.SpeedIps = 13; }, "PRINTER_PROFILE: speed"},
    {"direction 0", [](auto& p) { p.Direction = 0; }, "no error"},
    {"direction 2", [](auto& p) { p.Direction = 2; }, "PRINTER_PROFILE: direction"},
    {"direction -1", [](auto& p) { p.Direction = -1; }, "PRINTER_PROFILE: direction"},
    {"shift 400", [](auto& p) { p.ShiftXDots = p.ShiftYDots = 400; }, "no error"},
    {"shift x -1", [](auto& p) { p.ShiftXDots = -1; }, "PRINTER_PROFILE: shift"},
    {"shift y 401", [](auto& p) { p.ShiftYDots = 401; }, "PRINTER_PROFILE: shift"},
    // The first failing key is named.
    {"id and speed",
     [](auto& p) {
         p.Id = "";
         // The speed is out of range too, but the id is checked earlier and its error is the one
         // reported.
         p.SpeedIps = 0;
     },
     "PRINTER_PROFILE: id"},
    {"size and gap",
     [](auto& p) {
         // The NaN width stops validation at size, before the negative gap is reported.
         p.DaduzWidthMm = kNaN;
         p.GapMm = -1;
     },
     "PRINTER_PROFILE: size"},
    {"density and shift",
     [](auto& p) {
         // Density comes ahead of shift. Moving a check within Validate changes which error a
         // profile with two bad fields gives, and these last rows catch that.
         p.Density = 99;
         p.ShiftXDots = -5;
     },
     "PRINTER_PROFILE: density"},
};

TEST(DaduzPrinterProfileTest, ValidationNamesTheFirstFailingKey) {
    for (const auto& c : kProfiles) {
        // A fresh profile for each row, because the edits would otherwise pile up and an early bad
        // id would hide every later error.
        DaduzPrinterProfile p = test::Example();
        c.change(p);
        EXPECT_EQ(ErrorOf([&] { DaduzPrinterProfile::Validate(p); }), c.error) << c.name;
    }
}

// Dots are mm × dpi / 25.4, rounded to the nearest whole dot: 58 mm at 203 dpi is 463.54 and gives
// 464, where truncation would give 463.
TEST(DaduzPrinterProfileTest, DotsRoundHalfAwayFromZero) {
    struct {
        double mm;
        int32_t dpi;
        int32_t dots;
    } const cases[] = {
        {58, 203, 464}, {58, 300, 685},   {58, 600, 1370},    {40, 203, 320},  {10, 203, 80},
        {10, 300, 118}, {220, 600, 5197}, {1000, 600, 23622}, {7.62, 203, 61},  // 60.9 dots
    };
    for (const auto& c : cases) {
        DaduzPrinterProfile p = test::Example();
        // One expected number serves both methods. Validate is not called here, so 7.62 mm may
        // stand although it is below the smallest width a profile accepts.
        p.DaduzWidthMm = p.DaduzHeightMm = c.mm;
        p.Dpi = c.dpi;
        EXPECT_EQ(p.WidthDots(), c.dots) << c.mm << " mm at " << c.dpi;
        EXPECT_EQ(p.HeightDots(), c.dots) << c.mm << " mm at " << c.dpi;
    }
    DaduzPrinterProfile bad = test::Example();
    // Neither size has a dot count that fits an int32_t, and converting such a double to an
    // integer is undefined in C++. Both methods answer 0 instead.
    bad.DaduzWidthMm = kNaN;
    bad.DaduzHeightMm = 1e308;
    EXPECT_EQ(bad.WidthDots(), 0);
    EXPECT_EQ(bad.HeightDots(), 0);
}

TEST(DaduzPrinterProfileTest, ValueEqualityOverAllFields) {
    const DaduzPrinterProfile a = test::Example();
    DaduzPrinterProfile b = a;
    EXPECT_EQ(a, b);
    // One differing flag must be enough to make two profiles unequal; a field left out of the
    // comparison would let a changed profile pass for the same one.
    b.TsplBitmapOneIsBlack = true;
    EXPECT_NE(a, b);
    EXPECT_EQ(Name(MediaSensing::BlackMark), "BlackMark");
    EXPECT_EQ(MediaSensingNamed("PrinterSetting"), MediaSensing::PrinterSetting);
    // Names are matched with their case: "tspl" finds nothing, while "Zpl" on the next line does.
    EXPECT_EQ(PrinterLanguageNamed("tspl"), std::nullopt);
    EXPECT_EQ(PrinterLanguageNamed("Zpl"), PrinterLanguage::Zpl);
}

// Builds a description whose display name equals its queue name, so a test can match by display
// name by leaving makeModel empty. Driver filter, resolution and page size stay at their defaults
// until a test sets them.
PrinterDescription Queue(std::string queue, std::string makeModel = "") {
    PrinterDescription d;
    d.Queue = queue;
    // The move has to follow the copy into Queue, as a moved-from string no longer has a value to
    // rely on.
    d.DisplayName = std::move(queue);
    d.MakeModel = std::move(makeModel);
    return d;
}

TEST(KnownPrinterModelsTest, MatchByModelCodeInMakeModelOrDisplayName) {
    EXPECT_EQ(KnownPrinterModels::Match(Queue("office", "Xprinter XP-420B"))->Name,
              "Xprinter XP-420B");
    // With no make and model the display name is searched. Case does not matter and a space may
    // stand for the hyphen.
    EXPECT_EQ(KnownPrinterModels::Match(Queue("xp 420b"))->Name, "Xprinter XP-420B");
    // The code is found in lower case and with a trailing w.
    EXPECT_EQ(KnownPrinterModels::Match(Queue("Laser", "HP LaserJet Professional p1102w"))->Kind,
              PrinterKind::Office);
    // The separator itself is required: "XP420B" run together is not taken for XP-420B.
    EXPECT_EQ(KnownPrinterModels::Match(Queue("XP420B")), std::nullopt);
    EXPECT_EQ(KnownPrinterModels::Match(Queue("Zebra", "ZD420")), std::nullopt);
    // Fatal on a wrong size, because the next line indexes the second row.
    ASSERT_EQ(KnownPrinterModels::Rows().size(), 2u);
    EXPECT_EQ(KnownPrinterModels::Rows()[1].Evidence, "owner's A4 printer; system driver only");
}

TEST(KnownPrinterModelsTest, TheTableWinsOverTheDriver) {
    PrinterDescription d = Queue("XP-420B");
    // The filter points to ZPL, yet the queue name matches a table row, and the row's TSPL is what
    // the profile gets.
    d.DriverFilter = "application/vnd.cups-raw 0 rastertozpl";
    d.Dpi = 300;
    const DaduzPrinterProfile p = KnownPrinterModels::DefaultProfile(d, 58, 40);
    EXPECT_EQ(p.Language, PrinterLanguage::Tspl);

    const PrinterDescription xp = Queue("Label", "Xprinter XP-420B");
    const DaduzPrinterProfile q = KnownPrinterModels::DefaultProfile(xp, 58, 40);
    // The id comes from the queue, not from the matched model's name.
    EXPECT_EQ(q.Id, "Label");
    EXPECT_EQ(q.Revision, 1);
    EXPECT_EQ(q.Dpi, 203);
    EXPECT_EQ(q.Density, 8);
    EXPECT_EQ(q.SpeedIps, 6);
    EXPECT_EQ(q.Direction, 1);
    // This media setting goes with a gap of 0: the printer's own setting is used, and validation
    // refuses an offset beside it.
    EXPECT_EQ(q.Media, MediaSensing::PrinterSetting);
    EXPECT_EQ(q.GapMm, 0);
    EXPECT_FALSE(q.TsplBitmapOneIsBlack);
    EXPECT_EQ(KnownPrinterModels::MaxSpeed(xp), 6);
    EXPECT_EQ(KnownPrinterModels::Kind(xp), PrinterKind::Daduz);

    // The office row has no speed: the profile gets 4.
    const DaduzPrinterProfile office =
        KnownPrinterModels::DefaultProfile(Queue("LJ", "HP LaserJet Professional P1102"), 58, 40);
    EXPECT_EQ(office.Dpi, 600);
    EXPECT_EQ(office.SpeedIps, 4);
    EXPECT_EQ(office.Density, 0);
    // The missing speed has two fallbacks: 4 as the profile's default, and 12, the highest speed
    // validation accepts, as the maximum.
    EXPECT_EQ(KnownPrinterModels::MaxSpeed(Queue("LJ", "HP LaserJet Professional P1102")), 12);
}

TEST(KnownPrinterModelsTest, UnknownQueueTakesTheDriversLanguageAndResolution) {
    // No table row matches this name, so language and resolution come from the driver, and the
    // rest from general defaults.
    PrinterDescription d = Queue("Zebra_GK420");
    d.DriverFilter = "application/vnd.cups-raster 0 rastertoZPL";
    d.Dpi = 300;
    DaduzPrinterProfile p = KnownPrinterModels::DefaultProfile(d, 100, 150);
    EXPECT_EQ(p.Language, PrinterLanguage::Zpl);
    EXPECT_EQ(p.Dpi, 300);
    EXPECT_EQ(p.Density, 8);
    EXPECT_EQ(p.SpeedIps, 4);
    EXPECT_EQ(p.Direction, 0);
    // Validation refuses 200 dpi, so the driver's value is dropped for 203 rather than passed on
    // into a profile that would fail.
    d.Dpi = 200;
    EXPECT_EQ(KnownPrinterModels::DefaultProfile(d, 100, 150).Dpi, 203);
    // With both driver hints gone the fallbacks are TSPL and 203 dpi.
    d.Dpi.reset();
    d.DriverFilter.reset();
    p = KnownPrinterModels::DefaultProfile(d, 100, 150);
    EXPECT_EQ(p.Language, PrinterLanguage::Tspl);
    EXPECT_EQ(p.Dpi, 203);
    EXPECT_EQ(KnownPrinterModels::MaxSpeed(d), 12);
    // The label size is validated like any profile.
    EXPECT_EQ(ErrorOf([&] { KnownPrinterModels::DefaultProfile(d, 9, 40); }),
              "PRINTER_PROFILE: size");
    // The width is valid here, which leaves the NaN height as the cause.
    EXPECT_EQ(ErrorOf([&] { KnownPrinterModels::DefaultProfile(d, 58, kNaN); }),
              "PRINTER_PROFILE: size");
}

// One description is changed step by step, so each expectation depends on the fields set before
// it. A driver language decides first, then the page size, and with neither the kind is Unknown.
TEST(KnownPrinterModelsTest, KindFromDriverAndPageSize) {
    PrinterDescription d = Queue("Other");
    EXPECT_EQ(KnownPrinterModels::Kind(d), PrinterKind::Unknown);
    // Page size names are matched with their case, so "a4" does not count as A4.
    d.DefaultPageSize = "a4";
    EXPECT_EQ(KnownPrinterModels::Kind(d), PrinterKind::Unknown);
    d.DefaultPageSize = "A4";
    EXPECT_EQ(KnownPrinterModels::Kind(d), PrinterKind::Office);
    d.DefaultPageSize = "Letter";
    EXPECT_EQ(KnownPrinterModels::Kind(d), PrinterKind::Office);
    // The page size is still Letter here; the TSPL driver outranks it.
    d.DriverFilter = "application/vnd.cups-raw 0 tspl-filter";
    EXPECT_EQ(KnownPrinterModels::Kind(d), PrinterKind::Daduz);
    // This filter names no known label language, so Letter decides again.
    d.DriverFilter = "application/vnd.cups-raster 0 rastertopclx";
    EXPECT_EQ(d.DriverLanguage(), std::nullopt);
    EXPECT_EQ(KnownPrinterModels::Kind(d), PrinterKind::Office);
}

TEST(KnownPrinterModelsTest, ProfileIdsKeepPrintableAscii) {
    // Every character is dropped, and an empty id would fail validation, so a fixed word takes its
    // place.
    EXPECT_EQ(KnownPrinterModels::Id("Принтер"), "printer");
    EXPECT_EQ(KnownPrinterModels::Id(""), "printer");
    EXPECT_EQ(KnownPrinterModels::Id("Этикетки_XP-420B"), "_XP-420B");
    EXPECT_EQ(KnownPrinterModels::Id("a\tb"), "ab");
    // 71 characters are cut to 64, the longest id that validation accepts.
    EXPECT_EQ(KnownPrinterModels::Id(std::string(70, 'q') + "z"), std::string(64, 'q'));
    EXPECT_EQ(KnownPrinterModels::DefaultProfile(Queue("Принтер"), 58, 40).Id, "printer");
}

// The scheme before the colon decides, whatever its case. A bare "usb" has no scheme and counts as
// Other, as does an empty address.
TEST(PrinterDescriptionTest, ConnectionFromTheDeviceAddress) {
    struct {
        const char* uri;
        PrinterConnection connection;
    } const cases[] = {
        {"USB://Xprinter/XP-420B", PrinterConnection::Usb},
        {"usb://x", PrinterConnection::Usb},
        {"ipps://printer.local/ipp/print", PrinterConnection::Network},
        {"IPP://p", PrinterConnection::Network},
        {"socket://127.0.0.1:9100", PrinterConnection::Network},
        {"lpd://host/queue", PrinterConnection::Network},
        {"dnssd://Label._pdl-datastream._tcp.local/", PrinterConnection::Network},
        {"file:///dev/null", PrinterConnection::Other},
        {"", PrinterConnection::Other},
        {"usb", PrinterConnection::Other},
    };
    for (const auto& c : cases) {
        PrinterDescription d;
        d.DeviceUri = c.uri;
        EXPECT_EQ(d.Connection(), c.connection) << c.uri;
    }
    PrinterDescription both;
    // A filter that names both languages is read as TSPL.
    both.DriverFilter = "TSPL and ZPL";
    EXPECT_EQ(both.DriverLanguage(), PrinterLanguage::Tspl);
}

}  // namespace
}  // namespace daduz
