/*
 * Checks the system interface font, both its description and its assembled file, against a font
 * set the tests control. A test builds a PrivateFonts before it asks the library anything, so that
 * "system-ui" resolves to a known family, then reads an instance or the bytes of a face. The bytes
 * are judged by readers outside the library: FreeType, HarfBuzz and fontTools. Fontconfig's
 * configuration belongs to the whole process, so a PrivateFonts must stay alive during the calls
 * it serves, and the fixture reloads fontconfig once the test body has ended.
 */
#include <fontconfig/fontconfig.h>
#include <ft2build.h>
#include <gtest/gtest.h>
#include <hb.h>
#include <stdlib.h>
#include FT_FREETYPE_H

#include <cmath>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <limits>
#include <sstream>
#include <string>
#include <vector>

#include "bridge/EnvScope.h"
#include "core/base/Errors.h"
#include "labelpexton.h"
#include "print/PrivateCupsd.h"
#include "render/text/PlatformSystemFontInstance.h"
#include "render/text/PlatformSystemItalic.h"

namespace daduz {
namespace {

namespace fs = std::filesystem;
using test::EnvScope;

constexpr const char* kInterDir = "/usr/share/fonts/opentype/inter";
constexpr const char* kDejaVu = "/usr/share/fonts/truetype/dejavu/DejaVuSans.ttf";

// A path that cannot be opened gives an empty string, which GlyphCount then reports as -1.
std::string ReadFile(const fs::path& path) {
    std::ifstream in(path, std::ios::binary);
    std::stringstream s;
    s << in.rdbuf();
    return s.str();
}

// A fontconfig set of our own: only the given folders, and "system-ui" standing for one
// family, made current for the library (which shares this process's fontconfig).
class PrivateFonts {
  public:
    // The order is fixed: the folder has to exist before the configuration is written into it, and
    // FONTCONFIG_FILE has to name that file before fontconfig is told to load again.
    PrivateFonts(const std::vector<std::string>& dirs, const std::string& systemFamily) {
        // mkdtemp writes the final name over the X's, so the pattern must be a writable array and
        // not a pointer to a literal.
        char pattern[] = "/tmp/daduz-fonts-XXXXXX";
        root_ = ::mkdtemp(pattern);
        std::string conf = "<?xml version=\"1.0\"?>\n<fontconfig>\n";
        for (const auto& d : dirs) {
            conf += "<dir>" + d + "</dir>\n";
        }
        // The cache lies inside the private folder, so it goes away with it. The "same" binding
        // gives the preferred family the strength of the name asked for, so it is not treated as a
        // weak fallback.
        conf += "<cachedir>" + root_.string() +
                "/cache</cachedir>\n"
                "<alias binding=\"same\"><family>system-ui</family><prefer><family>" +
                systemFamily + "</family></prefer></alias>\n</fontconfig>\n";
        // The unnamed stream is closed at the end of this statement, so the file is complete on
        // disk before fontconfig parses it.
        std::ofstream(root_ / "fonts.conf") << conf;
        env_.Set("FONTCONFIG_FILE", (root_ / "fonts.conf").c_str());
        // Fontconfig may already be initialised in this process; without a forced reload it would
        // go on serving the fonts it loaded earlier.
        EXPECT_TRUE(FcInitReinitialize());
    }
    // The error_code overload reports failure without throwing, which matters in a destructor. The
    // loaded configuration stays current until the next reload, here the one in TearDown.
    ~PrivateFonts() {
        std::error_code ignored;
        fs::remove_all(root_, ignored);
    }
    fs::path Folder() const { return root_; }

  private:
    fs::path root_;
    EnvScope env_;
};

// The size is left out because ReadInstance has already compared it.
struct Instance {
    std::string Postscript, Family;
    std::vector<HarfBuzzFontVariation> Axes;
};

std::optional<Instance> ReadInstance(double size, int32_t weight, bool italic) {
    const auto got = PlatformSystemFontInstance::Read(
        weight, italic ? InterfaceFontStyle::Italic : InterfaceFontStyle::Normal, size);
    if (!got) {
        return std::nullopt;
    }
    // The reported size is a float, so the request is narrowed the same way first. A size such as
    // 1e-20 has no exact float and would differ from its double.
    EXPECT_EQ(got->Settings.PointSize, static_cast<float>(size));
    return Instance{got->Postscript, got->Family, got->Settings.Variations};
}

// Asks twice: a null buffer of size 0 yields the length, then a buffer of exactly that length is
// filled. A length of 0 or less becomes an empty vector, which callers test for before they read
// bytes.
std::vector<uint8_t> Sfnt(int32_t weight, int32_t italic) {
    const int32_t n = labelpexton_system_font_sfnt(weight, italic, nullptr, 0);
    if (n <= 0) {
        return {};
    }
    std::vector<uint8_t> file(static_cast<size_t>(n));
    EXPECT_EQ(labelpexton_system_font_sfnt(weight, italic, file.data(), n), n);
    return file;
}

// Gives -1 when FreeType cannot open the bytes, a count no face reports. FreeType reads the
// caller's memory without copying it, so the face is closed before the function returns.
long GlyphCount(const std::string& bytes) {
    FT_Library library;
    EXPECT_EQ(FT_Init_FreeType(&library), 0);
    FT_Face face = nullptr;
    long glyphs = -1;
    if (FT_New_Memory_Face(library, reinterpret_cast<const FT_Byte*>(bytes.data()),
                           static_cast<FT_Long>(bytes.size()), 0, &face) == 0) {
        glyphs = face->num_glyphs;
        FT_Done_Face(face);
    }
    FT_Done_FreeType(library);
    return glyphs;
}

// fontTools' verdict on the file: table count and glyph count, or the failure text.
std::string FontTools(const std::vector<uint8_t>& file, const fs::path& folder) {
    const fs::path path = folder / "assembled.otf";
    // The unnamed stream is closed at the end of the statement, so the tool started next reads the
    // whole file.
    std::ofstream(path, std::ios::binary)
        .write(reinterpret_cast<const char*>(file.data()),
               static_cast<std::streamsize>(file.size()));
    std::string out;
    const int code = test::RunTool({DADUZ_SYSTEM_PYTHON, DADUZ_VERIFY_SFNT, path.string()}, &out);
    // The prefix keeps a failed run from being read as a table count and carries the tool's output
    // into the test message.
    return code == 0 ? out : "failed: " + out;
}

class SystemFontTest : public ::testing::Test {
  protected:
    void SetUp() override { PlatformSystemFontInstance::UseExportForTesting(nullptr); }
    // Runs after the test body's locals are destroyed, so the reload replaces a configuration
    // whose folder has already been removed.
    void TearDown() override {
        PlatformSystemItalic::ResetForTesting();
        FcInitReinitialize();
    }
};

TEST_F(SystemFontTest, WeightsMapToTheNineFaces) {
    PrivateFonts fonts({kInterDir}, "Inter");
    struct Case {
        int32_t weight;
        bool italic;
        const char* postscript;
    };
    // Weights go to the nearest hundred and a tie goes down: 150 is still Thin (100) while 151 is
    // ExtraLight (200), and 450 is Regular while 451 is Medium. Values beyond the ends are held
    // there, so -400 gives Thin and 100000 gives Black.
    const Case cases[] = {
        {-400, false, "Inter-Thin"},      {150, false, "Inter-Thin"},
        {151, false, "Inter-ExtraLight"}, {400, false, "Inter-Regular"},
        {450, false, "Inter-Regular"},    {451, false, "Inter-Medium"},
        {700, true, "Inter-BoldItalic"},  {850, false, "Inter-ExtraBold"},
        {851, false, "Inter-Black"},      {100000, false, "Inter-Black"},
    };
    for (const Case& c : cases) {
        const auto got = ReadInstance(13, c.weight, c.italic);
        ASSERT_TRUE(got) << c.weight;
        EXPECT_EQ(got->Postscript, c.postscript) << c.weight;
        EXPECT_EQ(got->Family, "Inter");
        EXPECT_TRUE(got->Axes.empty());  // static faces report no variation
    }
}

TEST_F(SystemFontTest, InstanceSizesOutsideTheRangeGiveNothing) {
    PrivateFonts fonts({kInterDir}, "Inter");
    const double inf = std::numeric_limits<double>::infinity();
    // The accepted range is above 0 and up to 512 inclusive: 512.5 and -1e-20 are refused here,
    // while 512 and 1e-20 pass in the next loop.
    for (double size : {0.0, -1.0, inf, -inf, std::nan(""), 512.5, 1e308, -1e-20}) {
        EXPECT_EQ(labelpexton_system_font_instance_utf8(size, 400, 0, nullptr, 0), 0) << size;
    }
    for (double size : {512.0, 1e-20, 0.5}) {
        EXPECT_TRUE(ReadInstance(size, 400, false)) << size;
    }
    // The buffer rule: asked, then too short by one (nothing written), then exact.
    const int32_t n = labelpexton_system_font_instance_utf8(12.5, 400, 0, nullptr, 0);
    // At least 2, so that n - 1 below is a real but short buffer and not the size 0 that only
    // asks.
    ASSERT_GT(n, 1);
    // One byte longer than needed and filled with '#', so a write past the stated size shows in
    // the last byte.
    std::string buf(static_cast<size_t>(n) + 1, '#');
    EXPECT_EQ(labelpexton_system_font_instance_utf8(12.5, 400, 0, buf.data(), n - 1), n);
    EXPECT_EQ(buf, std::string(buf.size(), '#'));
    EXPECT_EQ(labelpexton_system_font_instance_utf8(12.5, 400, 0, buf.data(), n), n);
    // The returned length counts the closing zero byte, hence the '\0' added to the expected text.
    EXPECT_EQ(buf.substr(0, static_cast<size_t>(n)),
              std::string(
                  R"({"pointSize":12.5,"postscript":"Inter-Regular","family":"Inter","axes":[]})") +
                  '\0');
    EXPECT_EQ(buf.back(), '#');
}

TEST_F(SystemFontTest, TheAssembledFaceIsAFontEveryReaderTakes) {
    PrivateFonts fonts({kInterDir}, "Inter");
    const std::string original = ReadFile(fs::path(kInterDir) / "Inter-Italic.otf");
    const std::vector<uint8_t> file = Sfnt(400, 1);
    ASSERT_FALSE(file.empty());
    // OTTO is the tag of an OpenType file with CFF outlines, as in the .otf it was made from.
    EXPECT_EQ(std::string(file.begin(), file.begin() + 4), "OTTO");
    const std::string bytes(file.begin(), file.end());
    EXPECT_EQ(GlyphCount(bytes), GlyphCount(original));

    // The blob refers to the bytes without copying them and has no destroy callback, so the string
    // must outlive both the blob and the face.
    hb_blob_t* blob = hb_blob_create(bytes.data(), static_cast<unsigned>(bytes.size()),
                                     HB_MEMORY_MODE_READONLY, nullptr, nullptr);
    hb_face_t* face = hb_face_create(blob, 0);
    EXPECT_EQ(static_cast<long>(hb_face_get_glyph_count(face)), GlyphCount(original));
    EXPECT_EQ(hb_face_get_upem(face), 2816u);
    // Without an output array the call returns just the total number of tables, the same 12 that
    // fontTools has to count below.
    EXPECT_EQ(hb_face_get_table_tags(face, 0, nullptr, nullptr), 12u);
    hb_face_destroy(face);
    hb_blob_destroy(blob);

    EXPECT_EQ(FontTools(file, fonts.Folder()), "12 " + std::to_string(GlyphCount(original)) + "\n");

    // The buffer rule for the file: one byte short receives nothing.
    std::vector<uint8_t> shortBuf(file.size() - 1, 0xAB);
    // The full length is returned even though nothing is written, so a caller with too small a
    // buffer learns what size to allocate.
    EXPECT_EQ(labelpexton_system_font_sfnt(400, 1, shortBuf.data(),
                                           static_cast<int32_t>(shortBuf.size())),
              static_cast<int32_t>(file.size()));
    EXPECT_EQ(shortBuf, std::vector<uint8_t>(file.size() - 1, 0xAB));
}

TEST_F(SystemFontTest, ASignedFaceLosesItsSignature) {
    // DejaVu Sans with a digital signature table added by fontTools.
    char pattern[] = "/tmp/daduz-signed-XXXXXX";
    const fs::path dir = ::mkdtemp(pattern);
    const fs::path signedFont = dir / "DejaVuSans-Signed.ttf";
    // The added table carries no signature records; its presence in the font is what the test
    // needs.
    const std::string script =
        "import sys\n"
        "from fontTools.ttLib import TTFont, newTable\n"
        "f = TTFont(sys.argv[1])\n"
        "d = newTable('DSIG'); d.ulVersion = 1; d.usFlag = 0; d.usNumSigs = 0\n"
        "d.signatureRecords = []\n"
        "f['DSIG'] = d\n"
        "f.save(sys.argv[2])\n";
    ASSERT_EQ(test::RunTool({DADUZ_SYSTEM_PYTHON, "-c", script, kDejaVu, signedFont.string()}), 0);
    {
        // The inner scope ends the private font set before the folder it lists is removed.
        PrivateFonts fonts({dir.string()}, "DejaVu Sans");
        const std::vector<uint8_t> file = Sfnt(400, 0);
        ASSERT_FALSE(file.empty());
        // The first four bytes are read as a big-endian number; 0x00010000 marks TrueType
        // outlines. Each shifted byte is widened first, so the shift by 24 cannot reach the sign
        // bit of an int.
        EXPECT_EQ((uint32_t(file[0]) << 24) | (uint32_t(file[1]) << 16) | (uint32_t(file[2]) << 8) |
                      file[3],
                  0x00010000u);
        // DejaVu's 20 tables; the signature is not among them.
        const std::string verdict = FontTools(file, fonts.Folder());
        // The space is part of the comparison, so a count such as 200 would not pass for 20.
        EXPECT_EQ(verdict.substr(0, 3), "20 ") << verdict;
        EXPECT_EQ(GlyphCount(std::string(file.begin(), file.end())), GlyphCount(ReadFile(kDejaVu)));
    }
    fs::remove_all(dir);
}

TEST_F(SystemFontTest, TheTextShaperFindsItsTwoFontFunctionsInTheLibrary) {
    PrivateFonts fonts({kInterDir}, "Inter");
    // The instance the interface uses, through the program's own binding.
    const auto instance = PlatformSystemFontInstance::Query(600, InterfaceFontStyle::Normal, 13);
    EXPECT_EQ(instance.PointSize, 13);
    EXPECT_TRUE(instance.Variations.empty());
    // The italic made from the library's file and registered with the toolkit.
    std::string registered;
    // Static, so the address given to the registration stays valid after the test body returns.
    static int identity;
    PlatformSystemItalic::SetRegistrar(
        [&](const std::string&, const std::string&, const std::string& bytes,
            int32_t) -> std::optional<PlatformSystemItalic::Registered> {
            registered = bytes;
            return PlatformSystemItalic::Registered{"Inter", &identity};
        });
    EXPECT_EQ(PlatformInterfaceFont::Family(600, true),
              "fonts:DaduzPextonInstalledSystemItalic600#Inter");
    EXPECT_FALSE(PlatformSystemItalic::LastFailure().has_value());
    // Weight 600 in italic is the semi-bold italic face. Had the registrar not been called, the
    // empty string would count as -1 and the comparison would fail.
    EXPECT_EQ(GlyphCount(registered),
              GlyphCount(ReadFile(fs::path(kInterDir) / "Inter-SemiBoldItalic.otf")));
}

}  // namespace
}  // namespace daduz
