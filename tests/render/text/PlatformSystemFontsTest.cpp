/*
 * Checks how the platform's system font is read as a described instance and how an italic face is
 * made from it, with functions defined here in place of the bridge library's exports. An instance
 * export returns JSON that becomes point size and axis values; an sfnt export returns font bytes.
 * For an italic request these are combined, handed to a registrar, and answered as a family string
 * of the form key#name. Results and failures are remembered between calls, so the fixture resets
 * them around each of its tests. One test runs a copy of the program to see the behaviour without
 * the library.
 */
#include <gtest/gtest.h>

#include <stdlib.h>

#include <cmath>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <string>

#include "core/base/Errors.h"
#include "core/base/ProgramFolder.h"
#include "render/TextTestSupport.h"
#include "core/base/PlatformBridge.h"
#include "render/text/PlatformSystemItalic.h"
#include "render/text/Typeface.h"

namespace daduz {
namespace {

// The two decimal tags equal 0x77676874 and 0x6F70737A, which the first test expects, carrying the
// weight and the size. std::to_string writes a double with six decimals, so size 17 appears as
// 17.000000 and must still parse to 17.
std::string InstanceJson(double size, int32_t weight, int32_t italic) {
    return "{\"pointSize\":" + std::to_string(size) + ",\"postscript\":\"SysUI-" +
           std::to_string(weight) + (italic ? "-Italic" : "") +
           "\",\"family\":\"SysUI\",\"axes\":[{\"tag\":2003265652,\"value\":" +
           std::to_string(weight) + "},{\"tag\":1869640570,\"value\":" + std::to_string(size) +
           "}]}";
}

// Stands for the bridge library's exports, which need the platform's interface font.
int32_t InstanceExport(double size, int32_t weight, int32_t italic, uint8_t* buffer,
                       int32_t capacity) {
    // Written as a negated comparison so that NaN is refused too: NaN > 0 is false. 512 is still
    // accepted, 513 is not.
    if (!(size > 0) || size > 512) {
        return 0;
    }
    const std::string text = InstanceJson(size, weight, italic);
    // The length counts the terminating zero. A null buffer or one that is too small gets this
    // length and no bytes, so a caller asks first and copies second.
    const auto n = static_cast<int32_t>(text.size() + 1);
    if (buffer != nullptr && capacity >= n) {
        std::memcpy(buffer, text.c_str(), text.size() + 1);
    }
    return n;
}

// Ignores the request and reports 13 points with no axes, so a test can tell the export's size
// from the one it asked for.
int32_t StaticInstanceExport(double, int32_t, int32_t, uint8_t* buffer, int32_t capacity) {
    static const std::string text =
        R"({"pointSize":13,"postscript":"Inter-Regular","family":"Inter","axes":[]})";
    const auto n = static_cast<int32_t>(text.size() + 1);
    if (buffer != nullptr && capacity >= n) {
        std::memcpy(buffer, text.c_str(), text.size() + 1);
    }
    return n;
}

int32_t SfntExport(int32_t, int32_t, uint8_t* buffer, int32_t capacity) {
    static const std::string font = test::ReadResource("Inter-Regular.ttf");
    // Font bytes carry no terminator, so this count is the exact size, unlike the text exports
    // above.
    const auto n = static_cast<int32_t>(font.size());
    if (buffer != nullptr && capacity >= n) {
        std::memcpy(buffer, font.data(), font.size());
    }
    return n;
}

// Answers 100 when asked for the size and 99 when asked to copy, as if the tables had changed
// between the two calls. It writes nothing.
int32_t ShiftingSfntExport(int32_t, int32_t, uint8_t* buffer, int32_t) {
    return buffer == nullptr ? 100 : 99;
}

class PlatformSystemFontsTest : public ::testing::Test {
  protected:
    void SetUp() override {
        // Remembered faces, the last failure and the registrar would otherwise carry over from one
        // test to the next in the same process.
        PlatformSystemItalic::ResetForTesting();
        PlatformSystemFontInstance::UseExportForTesting(InstanceExport);
    }
    void TearDown() override {
        PlatformSystemItalic::ResetForTesting();
        PlatformSystemFontInstance::UseExportForTesting(nullptr);
    }
};

TEST_F(PlatformSystemFontsTest, InstancesAreReadParsedAndCached) {
    const auto instance = PlatformSystemFontInstance::Get(600, InterfaceFontStyle::Italic, 17);
    ASSERT_TRUE(instance.has_value());
    EXPECT_EQ(instance->Postscript, "SysUI-600-Italic");
    EXPECT_EQ(instance->Family, "SysUI");
    EXPECT_EQ(instance->Settings.PointSize, 17);
    // Vectors compare in order, so the axes must keep the order of the JSON text.
    const std::vector<HarfBuzzFontVariation> axes{{0x77676874, 600}, {0x6F70737A, 17}};
    EXPECT_EQ(instance->Settings.Variations, axes);
    // Sizes the bridge refuses give none, and Query turns that into the user's message.
    EXPECT_FALSE(
        PlatformSystemFontInstance::Read(400, InterfaceFontStyle::Normal, 513).has_value());
    EXPECT_FALSE(PlatformSystemFontInstance::Read(400, InterfaceFontStyle::Normal, 0).has_value());
    try {
        // Read reports a refused size as an empty result, while Query throws. FAIL covers the case
        // where nothing is thrown.
        PlatformSystemFontInstance::Query(400, InterfaceFontStyle::Normal, -1);
        FAIL();
    } catch (const InvalidDataError& e) {
        EXPECT_STREQ(e.what(), "Системный шрифт не предоставил параметры экземпляра.");
    }
}

// An instance export that misreports its text in one of several ways.
struct Misreport {
    int32_t sizeAnswer;  // what the asking call returns
    int32_t copyAnswer;  // what the copying call returns; the text is still copied
};
// The export's parameters have no room for test data, so the answers and the call counters live at
// namespace scope and the test sets them before each case.
Misreport gMisreport;
int gAskCalls = 0, gCopyCalls = 0;
int32_t MisreportingExport(double, int32_t, int32_t, uint8_t* buffer, int32_t capacity) {
    static const std::string text =
        R"({"pointSize":13,"postscript":"SysUI","family":"SysUI","axes":[]})";
    if (buffer == nullptr) {
        ++gAskCalls;
        return gMisreport.sizeAnswer;
    }
    ++gCopyCalls;
    // The text arrives whole when the capacity covers it, so a refusal in the copying cases rests
    // on the returned count alone.
    std::memcpy(buffer, text.c_str(), std::min<size_t>(text.size() + 1, capacity));
    return gMisreport.copyAnswer;
}

TEST_F(PlatformSystemFontsTest, AMisreportedTextIsNoneAndNoneIsRemembered) {
    // Must be the length of the text inside MisreportingExport plus its terminator; change both
    // literals together.
    const auto n = static_cast<int32_t>(
        std::string(R"({"pointSize":13,"postscript":"SysUI","family":"SysUI","axes":[]})").size() +
        1);
    struct Case {
        Misreport answers;
        bool copies;  // whether a buffer is asked for at all
        bool found;
    };
    const Case cases[] = {
        {{n, n}, true, true},
        {{0, n}, false, false},
        {{-5, n}, false, false},
        {{32'769, 32'769}, false, false},  // longer than any instance text may be
        {{n, n + 1}, true, false},         // claims more than the buffer holds
        {{n, 0}, true, false},
    };
    PlatformSystemFontInstance::UseExportForTesting(MisreportingExport);
    // The six cases use sizes 2 to 7. Weight and style stay the same, so with a shared size a
    // later case would be answered from an earlier one's cache entry.
    double size = 1;
    for (const auto& c : cases) {
        gMisreport = c.answers;
        gAskCalls = gCopyCalls = 0;
        size += 1;  // a key of its own
        for (int again = 0; again < 2; ++again) {
            const auto got = PlatformSystemFontInstance::Get(400, InterfaceFontStyle::Normal, size);
            EXPECT_EQ(got.has_value(), c.found)
                << c.answers.sizeAnswer << "/" << c.answers.copyAnswer;
        }
        // The second Get is a cache hit, also for none.
        EXPECT_EQ(gAskCalls, 1) << c.answers.sizeAnswer << "/" << c.answers.copyAnswer;
        // A size answer of 0, -5 or 32,769 must end the read before the copying call is made.
        EXPECT_EQ(gCopyCalls, c.copies ? 1 : 0) << c.answers.sizeAnswer;
    }
}

TEST_F(PlatformSystemFontsTest, TheInstanceCacheIsEmptiedWhenFull) {
    // Fills the cache with 256 different sizes, all within the 512 the export accepts. The exact
    // count needs a cache that is empty after SetUp.
    for (int i = 1; i <= 256; ++i) {
        PlatformSystemFontInstance::Get(400, InterfaceFontStyle::Normal, i);
    }
    EXPECT_EQ(PlatformSystemFontInstance::CachedCountForTesting(), 256u);
    PlatformSystemFontInstance::Get(400, InterfaceFontStyle::Normal, 1);  // a hit changes nothing
    EXPECT_EQ(PlatformSystemFontInstance::CachedCountForTesting(), 256u);
    // 300 is a new key in a full cache: the 256 entries go first, then this one is stored, which
    // leaves 1.
    PlatformSystemFontInstance::Get(400, InterfaceFontStyle::Normal, 300);
    EXPECT_EQ(PlatformSystemFontInstance::CachedCountForTesting(), 1u);
    // A size that is not a number is its own (empty) entry, not a match for another size.
    EXPECT_FALSE(PlatformSystemFontInstance::Get(400, InterfaceFontStyle::Normal, std::nan("")));
    // With a plain less-than on doubles, NaN is neither below nor above 300 and would pass for the
    // same key, so this lookup could return the empty entry.
    EXPECT_TRUE(PlatformSystemFontInstance::Get(400, InterfaceFontStyle::Normal, 300));
}

// Every build puts the bridge library beside the tests, so this case runs in a copy of the
// test program in a folder without it.
TEST_F(PlatformSystemFontsTest, WithoutTheBridgeLibraryTheInterfaceFamilyStays) {
    namespace fs = std::filesystem;
    // Splits the outer run from the inner one. The copy's folder has no library, so there the
    // condition is false and the expectations at the end run; if it held in the copy as well, each
    // run would start another.
    if (fs::exists(ProgramFolder::Path() / PlatformBridge::kLibraryName)) {
        // mkdtemp replaces the X characters in place, so the string must be writable and
        // afterwards holds the real folder name.
        std::string pattern = (fs::temp_directory_path() / "daduz-no-bridge-XXXXXX").string();
        ASSERT_NE(::mkdtemp(pattern.data()), nullptr);
        const fs::path copy = fs::path(pattern) / "test";
        fs::copy_file("/proc/self/exe", copy);
        fs::permissions(copy, fs::perms::owner_all);
        // The filter repeats this test's own name and must change with it. Standard error is
        // joined to standard output because popen reads only the latter.
        const std::string command =
            "'" + copy.string() + "' --gtest_brief=1 "
            "--gtest_filter=PlatformSystemFontsTest.WithoutTheBridgeLibraryTheInterfaceFamilyStays 2>&1";
        std::string output;
        FILE* run = ::popen(command.c_str(), "r");
        ASSERT_NE(run, nullptr);
        char buffer[4096];
        // Reads to the end of the output before pclose, so the child cannot block on a full pipe
        // while this process waits for it.
        for (size_t n; (n = std::fread(buffer, 1, sizeof buffer, run)) > 0;) {
            output.append(buffer, n);
        }
        const int status = ::pclose(run);
        fs::remove_all(pattern);
        EXPECT_EQ(status, 0) << output;
        // A filter that matches no test can also exit with 0, so the output must show that one
        // test really ran.
        EXPECT_NE(output.find("[  PASSED  ] 1 test."), std::string::npos) << output;
        return;
    }
    // Neither an upright 400 nor an italic 450 leads to an attempt at a face, so no failure is
    // recorded until the italic 700 below.
    EXPECT_EQ(PlatformInterfaceFont::Family(400, false), ".AppleSystemUIFont");
    EXPECT_EQ(PlatformInterfaceFont::Family(450, true), ".AppleSystemUIFont");
    EXPECT_FALSE(PlatformSystemItalic::LastFailure().has_value());
    EXPECT_EQ(PlatformInterfaceFont::Family(700, true), ".AppleSystemUIFont");
    EXPECT_EQ(PlatformSystemItalic::LastFailure(),
              "Не удалось загрузить библиотеку платформы liblabelpexton-color.so.");
    // The failed weight is not tried again, even once the export is there.
    PlatformSystemItalic::UseExportForTesting(SfntExport);
    EXPECT_EQ(PlatformInterfaceFont::Family(700, true), ".AppleSystemUIFont");
}

TEST_F(PlatformSystemFontsTest, ACreatedItalicIsRegisteredAndResolvesToItsInstance) {
    // Inter-Regular has no weight axis. InstanceExport would report one, and pinning it fails, as
    // the last test shows, so the export without axes goes with this font.
    PlatformSystemFontInstance::UseExportForTesting(StaticInstanceExport);
    PlatformSystemItalic::UseExportForTesting(SfntExport);
    // Only the address matters: it is the identity the registrar hands out and TryTrait later
    // looks up.
    static int token;
    std::string registeredBytes;
    PlatformSystemItalic::SetRegistrar(
        [&](const std::string& key, const std::string& source, const std::string& bytes,
            int32_t weight) -> std::optional<PlatformSystemItalic::Registered> {
            EXPECT_EQ(key, "fonts:DaduzPextonInstalledSystemItalic" + std::to_string(weight));
            EXPECT_EQ(source, "labelpexton-installed:memory-only");
            registeredBytes = bytes;
            // The name returned here becomes the part after the # in the family string; the
            // pointer stands for the registered typeface.
            return PlatformSystemItalic::Registered{"Inter", &token};
        });
    EXPECT_EQ(PlatformInterfaceFont::Family(500, true),
              "fonts:DaduzPextonInstalledSystemItalic500#Inter");
    EXPECT_FALSE(PlatformSystemItalic::LastFailure().has_value());
    // Only whole hundreds from 100 to 900 and italic requests make a face.
    for (const auto& [weight, italic] :
         {std::pair{450, true}, {500, false}, {0, true}, {1000, true}}) {
        // 500 upright gets the plain system name even though the italic 500 has already been made.
        EXPECT_EQ(PlatformInterfaceFont::Family(weight, italic), ".AppleSystemUIFont") << weight;
    }
    // The registered bytes are a font FreeType reads, with the glyphs at their old ids.
    auto face = Typeface::FromBytes(std::make_shared<const std::string>(registeredBytes), 0);
    auto original = Typeface::FromBytes(
        std::make_shared<const std::string>(test::ReadResource("Inter-Regular.ttf")), 0);
    ASSERT_TRUE(face && original);
    EXPECT_EQ(face->GlyphFor(U'Ж'), original->GlyphFor(U'Ж'));

    EXPECT_EQ(PlatformSystemItalic::TryTrait(&token),
              (PlatformSystemItalic::Trait{500, InterfaceFontStyle::Italic}));
    // The request says 400, upright and 11 points, but its pointer is the registered italic's.
    // Getting 13 back shows that the settings come from the instance export and not from the
    // request.
    const auto settings = PlatformSystemFontInstance::Resolve(
        {"x", "y", 400, InterfaceFontStyle::Normal, &token}, 11);
    ASSERT_TRUE(settings.has_value());
    EXPECT_EQ(settings->PointSize, 13);
    // An ordinary installed face has no instance settings.
    EXPECT_FALSE(PlatformSystemFontInstance::Resolve(
        {"DejaVu Sans", "DejaVu Sans", 400, InterfaceFontStyle::Normal, nullptr}, 11));
    // The system font by its family names does.
    EXPECT_TRUE(PlatformSystemFontInstance::Resolve(
        {"Other", ".AppleSystemUIFont", 400, InterfaceFontStyle::Normal, nullptr}, 11));
}

TEST_F(PlatformSystemFontsTest, CreationFailuresCarryTheirMessages) {
    struct Case {
        PlatformSystemItalic::Export sfnt;
        bool registrar;
        const char* message;
    };
    // The instance export works in each case, so the failure comes from a later step: sizes that
    // differ between the two calls, no bytes, one byte more than 32 MiB, or no registrar to take
    // the face.
    const Case cases[] = {
        {ShiftingSfntExport, true, "Таблицы системного курсива изменились во время чтения."},
        {[](int32_t, int32_t, uint8_t*, int32_t) { return 0; }, true,
         "Системный курсив не предоставил допустимые таблицы шрифта."},
        {[](int32_t, int32_t, uint8_t*, int32_t) { return 33'554'433; }, true,
         "Системный курсив не предоставил допустимые таблицы шрифта."},
        {SfntExport, false,
         "Не удалось создать системное начертание через публичный интерфейс шрифтов."},
    };
    for (const auto& c : cases) {
        // Every case asks for weight 300, and a failed weight is not tried again, so without this
        // reset later cases would repeat the first message. It also drops the registrar, which the
        // last case relies on.
        PlatformSystemItalic::ResetForTesting();
        PlatformSystemFontInstance::UseExportForTesting(StaticInstanceExport);
        PlatformSystemItalic::UseExportForTesting(c.sfnt);
        if (c.registrar) {
            PlatformSystemItalic::SetRegistrar([](auto&&...) {
                return std::optional<PlatformSystemItalic::Registered>({"F", nullptr});
            });
        }
        // TryFamily gives an empty result where Family would fall back to the system name.
        EXPECT_FALSE(PlatformSystemItalic::TryFamily(300, true).has_value());
        EXPECT_EQ(PlatformSystemItalic::LastFailure(), c.message);
    }
}

TEST_F(PlatformSystemFontsTest, AFailureIsKeptUntilALaterCreationSucceeds) {
    int registered = 0;
    PlatformSystemItalic::SetRegistrar([&](auto&&...) {
        ++registered;
        return std::optional<PlatformSystemItalic::Registered>({"F", &registered});
    });
    PlatformSystemItalic::UseExportForTesting(SfntExport);
    // The system reports no instance: the italic cannot be pinned to one.
    PlatformSystemFontInstance::UseExportForTesting(
        [](double, int32_t, int32_t, uint8_t*, int32_t) { return 0; });
    EXPECT_EQ(PlatformInterfaceFont::Family(300, true), ".AppleSystemUIFont");
    EXPECT_EQ(PlatformSystemItalic::LastFailure(),
              "Системный шрифт не предоставил параметры экземпляра.");
    // A creation failing for one weight leaves the reason; another weight's success clears
    // it, and the failed weight is not tried again.
    PlatformSystemFontInstance::UseExportForTesting(StaticInstanceExport);
    // Installing a working export does not clear the reason; only a successful creation does.
    EXPECT_EQ(PlatformSystemItalic::LastFailure(),
              "Системный шрифт не предоставил параметры экземпляра.");
    EXPECT_EQ(PlatformInterfaceFont::Family(800, true),
              "fonts:DaduzPextonInstalledSystemItalic800#F");
    EXPECT_FALSE(PlatformSystemItalic::LastFailure().has_value());
    EXPECT_EQ(PlatformInterfaceFont::Family(300, true), ".AppleSystemUIFont");
    EXPECT_EQ(PlatformInterfaceFont::Family(800, true),
              "fonts:DaduzPextonInstalledSystemItalic800#F");
    // Weight 300 failed before reaching the registrar, and the second request for 800 was answered
    // from the face already made, so the registrar ran once.
    EXPECT_EQ(registered, 1);
}

TEST(PlatformSystemItalicTest, InstantiatePinsOnlyAxesTheFaceHas) {
    const std::string font = test::ReadResource("Inter-Regular.ttf");
    // Optical size is never pinned, so a static face passes with it.
    const std::string same = PlatformSystemItalic::Instantiate(font, {13, {{0x6F70737A, 13}}});
    EXPECT_FALSE(same.empty());
    try {
        // A weight axis the face lacks must throw; returning the face unchanged would pass off the
        // wrong weight as the one requested.
        PlatformSystemItalic::Instantiate(font, {13, {{0x77676874, 700}}});
        FAIL();
    } catch (const InvalidDataError& e) {
        EXPECT_STREQ(e.what(), "Не удалось выбрать системную ось начертания.");
    }
}

}  // namespace
}  // namespace daduz
