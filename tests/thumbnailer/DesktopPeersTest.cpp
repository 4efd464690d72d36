// The desktop's own programs over the thumbnailer, the loader and the type file, first as
// they stand in the build and then as `cmake --install` lays them out: shared-mime-info
// and gio name the types, GLib's key-file reader runs the .thumbnailer entry as the file
// managers do, gdk-pixbuf-thumbnailer and Python GI open label files through the loader.
#include <gtest/gtest.h>
#include <png.h>
#include <unistd.h>

#include <cstring>
#include <filesystem>
#include <map>
#include <sstream>
#include <string>
#include <vector>

#include "core/json/Json.h"
#include "core/json/JsonReader.h"
#include "thumbnailer/DaduzPicture.h"
#include "thumbnailer/PreviewFiles.h"
#include "thumbnailer/Programs.h"

namespace daduz {
namespace {

namespace fs = std::filesystem;

using test::Preview;
// The build supplies the source folder as a string literal, which joins with the path at compile
// time. The script is run with "load" for pictures and "entry" for the thumbnailer entry.
const char* kPeer = DADUZ_SOURCE_DIR "/tests/thumbnailer/pixbuf_peer.py";

// Reads only the PNG header through libpng's simplified API, so a matching size says nothing about
// the pixel data. The struct must be zeroed and given its version before the call. Freeing
// releases the reader's state but leaves width and height in the struct. A file that cannot be
// opened or parsed gives 0 × 0, which fails the caller's comparison.
std::pair<int, int> PngSize(const fs::path& file) {
    png_image image;
    std::memset(&image, 0, sizeof image);
    image.version = PNG_IMAGE_VERSION;
    if (!png_image_begin_read_from_file(&image, file.c_str())) {
        return {0, 0};
    }
    png_image_free(&image);
    return {int(image.width), int(image.height)};
}

// A desktop of the test's own: its data folder, the loader cache, the environment that
// points the desktop's programs at them.
struct Desktop {
    fs::path root;
    fs::path share;  // holds mime/ and thumbnailers/
    // Complete only at the end of SetUp, because several of its paths depend on which layout is
    // tested.
    std::map<std::string, std::string> env;

    test::Ran Run(const std::vector<std::string>& argv) const { return test::Run(argv, env, root); }

    // One JSON line per file from the Python peer.
    std::vector<JsonValue> Load(const std::vector<std::string>& files,
                                const std::vector<std::string>& options = {}) const {
        // Options go before the files, and the output lines are expected in the order of the
        // files, which lets callers pair line i with case i.
        std::vector<std::string> argv{"/usr/bin/python3", kPeer, "load"};
        argv.insert(argv.end(), options.begin(), options.end());
        argv.insert(argv.end(), files.begin(), files.end());
        const test::Ran ran = Run(argv);
        // The checks here are non-fatal because GoogleTest's fatal ones need a function returning
        // void. Callers therefore have to allow for fewer lines than files.
        EXPECT_EQ(ran.exit, 0) << ran.err;
        std::vector<JsonValue> lines;
        std::istringstream out(ran.out);
        for (std::string line; std::getline(out, line);) {
            lines.push_back(JsonReader::Parse(line));
        }
        EXPECT_EQ(lines.size(), files.size()) << ran.out << ran.err;
        return lines;
    }
};

// Every test runs twice: with false over the files in the build folder, with true over an
// installed copy. SetUp hides the difference, so the test bodies use only desktop_.
class DesktopPeersTest : public ::testing::TestWithParam<bool> {
  protected:
    void SetUp() override {
        // mkdtemp writes the final name into this buffer, so it must be a writable array and not a
        // pointer to a literal.
        char pattern[] = "/tmp/daduz-desktop-XXXXXX";
        ASSERT_NE(::mkdtemp(pattern), nullptr);
        desktop_.root = pattern;
        const fs::path home = desktop_.root / "home";
        fs::create_directories(home);
        fs::path bin = fs::path(DADUZ_THUMBNAILER).parent_path();
        fs::path loader = DADUZ_PIXBUF_LOADER;
        // Home and data folders lie under the temporary root, so the types and settings of the
        // user running the tests do not affect the result. The module folder is left empty here
        // and set only for the loader query below.
        desktop_.env = {{"HOME", home}, {"XDG_DATA_HOME", home / "data"},
                        {"LC_ALL", "C.UTF-8"}, {"GDK_PIXBUF_MODULEDIR", ""}};
        if (GetParam()) {
            // As installed: the previews' four files under a prefix, nothing of the build; the
            // system's own loader folder stays untouched also when the test runs as root.
            const fs::path prefix = desktop_.root / "prefix";
            const test::Ran installed = test::Run(
                {"cmake", "--install", DADUZ_BUILD_DIR, "--component", "previews", "--prefix", prefix.string()},
                {{"DADUZ_NO_SYSTEM_LOADER", "1"}}, desktop_.root);
            ASSERT_EQ(installed.exit, 0) << installed.out << installed.err;
            desktop_.share = prefix / "share";
            bin = prefix / "bin";
            loader = prefix / DADUZ_PIXBUF_LOADERS_DIR / "libpixbufloader-daduz.so";
            for (const fs::path& file : {bin / "daduz-thumbnailer", loader,
                                         desktop_.share / "thumbnailers/daduz-dorvane.thumbnailer",
                                         desktop_.share / "mime/packages/daduz-dorvane.xml"}) {
                // A file missing from the installed component is named here, before it can show up
                // as an unclear failure in one of the desktop's programs. A fatal failure in SetUp
                // also keeps the test body from running.
                ASSERT_TRUE(fs::is_regular_file(file)) << file;
            }
        } else {
            // The files are copied because update-mime-database writes its generated files next to
            // the packages folder, which would otherwise change the build's own share folder.
            desktop_.share = desktop_.root / "share";
            for (const char* file : {"mime/packages/daduz-dorvane.xml", "thumbnailers/daduz-dorvane.thumbnailer"}) {
                fs::create_directories((desktop_.share / file).parent_path());
                fs::copy_file(fs::path(DADUZ_PREVIEW_SHARE) / file, desktop_.share / file);
            }
        }
        // The tested bin folder comes first, so a daduz-thumbnailer installed on the system is not
        // found in its place. The share folder precedes /usr/share for the same reason, while the
        // system's own types stay available.
        desktop_.env["PATH"] = bin.string() + ":/usr/bin:/bin";
        desktop_.env["XDG_DATA_DIRS"] = desktop_.share.string() + ":/usr/share";
        // Set before the environment is copied for the query, so the query tool writes the same
        // cache file that the later programs read.
        desktop_.env["GDK_PIXBUF_MODULE_FILE"] = (desktop_.root / "loaders.cache").string();
        // What a system does on installing: the type database, the loader cache.
        const test::Ran mime =
            desktop_.Run({"update-mime-database", (desktop_.share / "mime").string()});
        ASSERT_EQ(mime.exit, 0) << mime.err;
        // A copy, so that only the query tool sees the loader's folder; the programs under test
        // have to find the loader through the cache.
        std::map<std::string, std::string> query = desktop_.env;
        query["GDK_PIXBUF_MODULEDIR"] = loader.parent_path().string();
        const test::Ran loaders =
            test::Run({DADUZ_PIXBUF_QUERY_LOADERS, "--update-cache"}, query, desktop_.root);
        ASSERT_EQ(loaders.exit, 0) << loaders.err;
        // The query can succeed without listing our loader, so the cache itself is searched for
        // both types, in this order, and for the format's description.
        const std::string cache = test::Slurp(desktop_.root / "loaders.cache");
        ASSERT_NE(cache.find("\"application/x-daduz-label\" \"application/x-daduz-sheet\""),
                  std::string::npos) << cache;
        ASSERT_NE(cache.find("\"Этикетка Daduz Dorvane\""), std::string::npos) << cache;
    }
    // Runs also after a failed SetUp, when the folder may be only partly filled. The error code
    // overload keeps a failed removal from throwing.
    void TearDown() override {
        std::error_code ec;
        fs::remove_all(desktop_.root, ec);
    }
    Desktop desktop_;
};

TEST_P(DesktopPeersTest, GioNamesBothTypes) {
    // All four files hold the same label, so only the extension can tell them apart: a.qxsheet is
    // named a sheet although its content is a label.
    std::vector<std::string> argv{"gio", "info", "-a", "standard::content-type"};
    for (const char* name : {"a.qx", "a.labelpexton", "a.lblx", "a.qxsheet"}) {
        fs::copy_file(Preview("label-100x50.qx"), desktop_.root / name);
        argv.push_back((desktop_.root / name).string());
    }
    const test::Ran ran = desktop_.Run(argv);
    ASSERT_EQ(ran.exit, 0) << ran.err;
    std::vector<std::string> types;
    std::istringstream out(ran.out);
    for (std::string line; std::getline(out, line);) {
        const size_t at = line.find("standard::content-type: ");
        if (at != std::string::npos) {
            // The prefix "standard::content-type: " is 24 characters long, and the type is the
            // rest of the line.
            types.push_back(line.substr(at + 24));
        }
    }
    EXPECT_EQ(types, (std::vector<std::string>{"application/x-daduz-label", "application/x-daduz-label",
                                               "application/x-daduz-label", "application/x-daduz-sheet"}));
}

TEST_P(DesktopPeersTest, TheThumbnailerEntryRunsAsFileManagersRunIt) {
    const fs::path out = desktop_.root / "entry.png";
    const test::Ran ran = desktop_.Run({"/usr/bin/python3", kPeer, "entry",
                                        (desktop_.share / "thumbnailers/daduz-dorvane.thumbnailer").string(),
                                        "256", Preview("label-100x50.qx").string(), out.string()});
    ASSERT_EQ(ran.exit, 0) << ran.err;
    const JsonValue entry = JsonReader::Parse(ran.out);
    // The peer's own exit code was checked above; the status it reports in its JSON is a separate
    // value and must be 0 too.
    EXPECT_EQ(entry.Find("status")->ToInt64(), 0) << ran.out;
    EXPECT_TRUE(entry.Find("tryexec")->IsString()) << ran.out;
    ASSERT_EQ(entry.Find("mime")->Size(), 2u) << ran.out;
    EXPECT_EQ(entry.Find("mime")->Items()[0].AsString(), "application/x-daduz-label");
    EXPECT_EQ(entry.Find("mime")->Items()[1].AsString(), "application/x-daduz-sheet");
    // The picture is twice as wide as it is high, so fitting it into 256 gives 256 × 128. The
    // loader test below expects the same size.
    EXPECT_EQ(PngSize(out), std::pair(256, 128));
}

TEST_P(DesktopPeersTest, GdkPixbufThumbnailerReadsLabelsThroughTheLoader) {
    const fs::path out = desktop_.root / "g.png";
    const test::Ran ran =
        desktop_.Run({"gdk-pixbuf-thumbnailer", "-s", "256", Preview("label-100x50.qx").string(), out.string()});
    ASSERT_EQ(ran.exit, 0) << ran.err;
    EXPECT_EQ(PngSize(out), std::pair(256, 128));
}

TEST_P(DesktopPeersTest, ViewersOpenTheLabelsPictureOnWhiteAtItsPreviewSize) {
    // The size follows the label's width in millimetres where the file gives one, and the
    // picture's proportions in any case. For the sheet, 420 × 7 / 72 is 40.83, rounded to 41; for
    // the 20 × 10 mm label, 260 × 7 / 10 is 182, not the 130 that the label's own shape would
    // give.
    const struct {
        const char* file;
        int width, height;
        int corner, centre;  // grey levels; -1 not looked at
    } cases[] = {
        {"label-100x50.qx", 500, 250, 0, -1},  // the black frame of its picture
        {"white.qx", 500, 250, 255, 255},      // no border of its own
        {"transparent.qx", 500, 250, 255, 0},  // put on white
        {"sheet.qxsheet", 420, 41, 128, 128},  // a 72 × 7 picture, size unknown
        {"sizes-20x10.qx", 260, 182, 128, 128},
    };
    std::vector<std::string> files;
    for (const auto& c : cases) {
        files.push_back(Preview(c.file).string());
    }
    const std::vector<JsonValue> loaded = desktop_.Load(files);
    // Bounded by both lengths, since a wrong line count in Load is reported without stopping the
    // test.
    for (size_t i = 0; i < loaded.size() && i < std::size(cases); ++i) {
        const JsonValue& got = loaded[i];
        // The message is looked up only when the check fails, because GoogleTest evaluates the
        // streamed part only then; a loaded picture need not have that member.
        ASSERT_FALSE(got.Contains("error")) << cases[i].file << ": " << got.Find("message")->AsString();
        EXPECT_EQ(got.Find("width")->ToInt64(), cases[i].width) << cases[i].file;
        EXPECT_EQ(got.Find("height")->ToInt64(), cases[i].height) << cases[i].file;
        for (int c = 0; c < 3; ++c) {
            // One grey level of tolerance on each of the three channels leaves room for rounding
            // when the picture is scaled and blended.
            EXPECT_NEAR(*got.Find("corner")->Items()[c].ToInt64(), cases[i].corner, 1) << cases[i].file;
            if (cases[i].centre >= 0) {
                EXPECT_NEAR(*got.Find("centre")->Items()[c].ToInt64(), cases[i].centre, 1)
                    << cases[i].file;
            }
        }
    }
    // The size the host asks for, drawn from the stored picture.
    const std::vector<JsonValue> fit = desktop_.Load({Preview("label-100x50.qx").string()},
                                                     {"--at-size", "800", "800"});
    ASSERT_EQ(fit.size(), 1u);
    // The requested box replaces the preview size, so the label comes out larger than the 500 ×
    // 250 it opens at by itself.
    EXPECT_EQ(fit[0].Find("width")->ToInt64(), 800);
    EXPECT_EQ(fit[0].Find("height")->ToInt64(), 400);
    // Handed over a few bytes a write, the same picture.
    for (const char* chunks : {"1", "7", "65536"}) {
        // One byte a write puts a boundary at every position in the file, so the loader must not
        // rely on where a write ends.
        const std::vector<JsonValue> fed = desktop_.Load({Preview("label-100x50.qx").string()}, {"--chunks", chunks});
        ASSERT_EQ(fed.size(), 1u);
        ASSERT_FALSE(fed[0].Contains("error")) << chunks << ": " << fed[0].Find("message")->AsString();
        EXPECT_EQ(fed[0].Find("width")->ToInt64(), 500) << chunks;
        EXPECT_EQ(fed[0].Find("height")->ToInt64(), 250) << chunks;
    }
}

TEST_P(DesktopPeersTest, FilesWithoutAPictureAreCorruptImages) {
    fs::create_symlink("/dev/zero", desktop_.root / "zero.qx");
    {
        // The inner scope closes the stream, so all bytes are on disk before the peer opens the
        // file. The text is valid JSON of kLimit + 8 bytes, so only its size can be the reason for
        // the refusal.
        std::ofstream over(desktop_.root / "over.qx", std::ios::binary);
        over << "{\"a\":\"" << std::string(DaduzPicture::kLimit, 'x') << "\"}";
    }
    // Two messages are told apart: one for a file that yields no usable picture, whatever the
    // cause, and one for input over the limit. A sound header is not enough here, so bad-crc.qx is
    // refused although its size can be read.
    const struct {
        fs::path file;
        const char* message;
    } cases[] = {
        {Preview("no-picture.qx"), "В файле нет картинки этикетки"},
        {Preview("bad-crc.qx"), "В файле нет картинки этикетки"},
        {Preview("huge-declared.qx"), "В файле нет картинки этикетки"},
        {Preview("gif-under-key.qx"), "В файле нет картинки этикетки"},
        {Preview("truncated.qx"), "В файле нет картинки этикетки"},
        {Preview("cut-after-idat-header.qx"), "В файле нет картинки этикетки"},
        {Preview("cut-in-image-data.qx"), "В файле нет картинки этикетки"},
        {Preview("not-utf8.qx"), "В файле нет картинки этикетки"},
        {Preview("root-array.qx"), "В файле нет картинки этикетки"},
        {desktop_.root / "zero.qx", "Файл этикетки больше 64 МиБ"},  // the host reads on; we keep nothing
        {desktop_.root / "over.qx", "Файл этикетки больше 64 МиБ"},
    };
    std::vector<std::string> files;
    for (const auto& c : cases) {
        files.push_back(c.file.string());
    }
    const std::vector<JsonValue> loaded = desktop_.Load(files);
    for (size_t i = 0; i < loaded.size() && i < std::size(cases); ++i) {
        const JsonValue& got = loaded[i];
        // Fatal, because the lookups below need the members that only a refused file reports.
        ASSERT_TRUE(got.Contains("error")) << cases[i].file;
        EXPECT_EQ(got.Find("domain")->AsString(), "gdk-pixbuf-error-quark") << cases[i].file;
        EXPECT_EQ(got.Find("error")->ToInt64(), 0) << cases[i].file;  // GDK_PIXBUF_ERROR_CORRUPT_IMAGE
        // Searches for our text inside the message, so anything the host adds around it does no
        // harm.
        EXPECT_NE(got.Find("message")->AsString().find(cases[i].message), std::string::npos)
            << cases[i].file << ": " << got.Find("message")->AsString();
    }
}

// The generated names end in Build or Installed instead of an index, so a failure shows at once
// which layout is affected.
INSTANTIATE_TEST_SUITE_P(Desktop, DesktopPeersTest, ::testing::Values(false, true),
                         [](const ::testing::TestParamInfo<bool>& info) {
                             return info.param ? "Installed" : "Build";
                         });

}  // namespace
}  // namespace daduz
