// daduz-thumbnailer as a file manager runs it: the thumbnail read back by libpng, and for
// every file that gives none, exit 1 with nothing at the output.
#include "thumbnailer/ThumbnailCommand.h"

#include <gtest/gtest.h>
#include <png.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "core/Unprivileged.h"
#include "core/base/Base64.h"
#include "thumbnailer/DaduzPicture.h"
#include "thumbnailer/PreviewFiles.h"
#include "thumbnailer/Programs.h"

namespace daduz {
namespace {

namespace fs = std::filesystem;

using test::Preview;

// A decoded picture: three bytes per pixel, rows packed one after another from the top with no
// padding. Both sides stay 0 when the file could not be opened as a PNG.
struct Rgb {
    int width = 0;
    int height = 0;
    std::vector<uint8_t> pixels;
    // The caller keeps x and y inside the picture. With width 256, At(2, 1) points at byte (256 +
    // 2) * 3 = 774. The cast makes the product a size_t instead of an int.
    const uint8_t* At(int x, int y) const { return &pixels[(size_t(y) * width + x) * 3]; }
};

// Uses libpng's simplified reader, which converts what the file holds to 8-bit RGB. A failure is
// recorded with ADD_FAILURE and does not stop the calling test.
Rgb ReadPng(const fs::path& file) {
    png_image image;
    std::memset(&image, 0, sizeof image);
    image.version = PNG_IMAGE_VERSION;
    Rgb out;
    if (!png_image_begin_read_from_file(&image, file.c_str())) {
        ADD_FAILURE() << file << ": " << image.message;
        return out;
    }
    // PNG_IMAGE_SIZE is worked out from the format, so the format has to be set before the buffer
    // is sized: 256 x 128 in RGB gives 98304 bytes. The row stride of 0 passed below means tightly
    // packed rows, which At() relies on.
    image.format = PNG_FORMAT_RGB;
    out.width = int(image.width);
    out.height = int(image.height);
    out.pixels.resize(PNG_IMAGE_SIZE(image));
    if (!png_image_finish_read(&image, nullptr, out.pixels.data(), 0, nullptr)) {
        ADD_FAILURE() << file << ": " << image.message;
    }
    return out;
}

class ThumbnailCommandTest : public test::PreviewFolder {
  protected:
    // The base goes first because it creates the folder and sets folder_. mkdtemp makes the folder
    // with mode 0700; it is opened to everybody here so that the test that drops its privileges
    // can still create a file in it.
    void SetUp() override {
        PreviewFolder::SetUp();
        ASSERT_EQ(::chmod(folder_.c_str(), 0777), 0);
    }
    // Runs the built program with this process's environment and Run's default limit of 120
    // seconds. A run that hangs is killed and reported as exit -1, so a check for exit 1 or 2 also
    // proves that the program ended by itself. Run deletes its two output files before it returns,
    // so they do not show up in Names().
    test::Ran Thumbnail(const std::vector<std::string>& args) {
        std::vector<std::string> argv{DADUZ_THUMBNAILER};
        argv.insert(argv.end(), args.begin(), args.end());
        return test::Run(argv, {}, folder_);
    }
    // The folder's names.
    std::vector<std::string> Names() const {
        // Dot files are listed too, so a staging file left behind would be seen. The sort is
        // needed because directory_iterator promises no order.
        std::vector<std::string> names;
        for (const auto& entry : fs::directory_iterator(folder_)) {
            names.push_back(entry.path().filename().string());
        }
        std::sort(names.begin(), names.end());
        return names;
    }
};

TEST_F(ThumbnailCommandTest, WritesThePictureOnWhiteWithItsBorder) {
    const fs::path out = folder_ / "t.png";
    // The size bounds the longer side: a label twice as wide as high comes out as 256 x 128.
    test::Ran ran = Thumbnail({"-s", "256", Preview("label-100x50.qx"), out});
    ASSERT_EQ(ran.exit, 0) << ran.err;
    const Rgb label = ReadPng(out);
    EXPECT_EQ(label.width, 256);
    EXPECT_EQ(label.height, 128);

    ran = Thumbnail({"-s", "256", Preview("white.qx"), out});
    ASSERT_EQ(ran.exit, 0) << ran.err;
    const Rgb white = ReadPng(out);
    // A fatal check, because with a size of 0 x 0 the loops below would run over nothing.
    ASSERT_EQ(white.width, 256);
    ASSERT_EQ(white.height, 128);
    int wrong = 0;
    for (int y = 0; y < white.height; ++y) {
        for (int x = 0; x < white.width; ++x) {
            // The border is the outermost ring, one pixel wide, corners included. There 209.1 may
            // come out as 208, 209 or 210; inside the ring the value must be exactly 255.
            const bool edge = x == 0 || y == 0 || x == white.width - 1 || y == white.height - 1;
            for (int c = 0; c < 3; ++c) {
                const int v = white.At(x, y)[c];
                // Black at 18 % over white: 255 × 0.82.
                const bool right = edge ? std::abs(v - 209) <= 1 : v == 255;
                // Each bad channel is counted, but just the first five are printed; a wholly wrong
                // picture would otherwise report up to 98304 failures.
                if (!right && ++wrong <= 5) {
                    ADD_FAILURE() << "pixel " << x << "," << y << " channel " << c << " is " << v;
                }
            }
        }
    }
    EXPECT_EQ(wrong, 0);
}

TEST_F(ThumbnailCommandTest, FilesWithoutAPictureGiveExitOneAndNoFile) {
    // /dev/zero never ends, and opening a FIFO for reading normally blocks until a writer comes. A
    // program that simply read these two would run into the time limit instead of giving exit 1.
    fs::create_symlink("/dev/zero", folder_ / "zero.qx");
    ASSERT_EQ(::mkfifo((folder_ / "fifo.qx").c_str(), 0600), 0);
    // An object that starts with a valid picture and is left open for padding. The 10 subtracted
    // below is the 8 characters that open the pad member plus the 2 that close the string and the
    // object, so the file ends up exactly one byte over kLimit.
    const std::string root = "{\"previewPNGBase64\":\"" +
                             Base64::Encode(*DaduzPicture::Png(Preview("root-wins.qx"))) + "\"";
    Put("over.qx", root + ",\"pad\":\"" +
                       std::string(DaduzPicture::kLimit + 1 - root.size() - 10, 'x') + "\"}");
    ASSERT_EQ(fs::file_size(folder_ / "over.qx"), DaduzPicture::kLimit + 1);
    // The brackets balance, so this is valid JSON whose one peculiarity is a nesting depth of
    // 10,000.
    Put("deep.qx", std::string(10'000, '[') + std::string(10'000, ']'));
    // A million empty objects come before the one that carries a valid picture, so a reader meets
    // the picture at the very end of a wide but shallow array.
    std::string items = "{\"a\":[";
    for (int i = 0; i < 1'000'000; ++i) {
        items += "{},";
    }
    Put("wide.qx", items + "{\"previewPNGBase64\":\"" +
                       Base64::Encode(*DaduzPicture::Png(Preview("root-wins.qx"))) + "\"}]}");
    {
        // 100 MiB of base64 letters, written one MiB at a time so that the whole text is never
        // held in memory. The enclosing block closes the stream, which flushes the file before the
        // program reads it.
        std::ofstream text(folder_ / "text.qx", std::ios::binary);
        text << "{\"previewPNGBase64\":\"";
        const std::string mib(1 << 20, 'A');
        for (int i = 0; i < 100; ++i) {
            text << mib;
        }
        text << "\"}";
    }
    const std::vector<fs::path> inputs = {
        Preview("no-picture.qx"),     Preview("bad-crc.qx"),         Preview("huge-declared.qx"),
        Preview("over-pixel-cap.qx"), Preview("signature-only.qx"),  Preview("gif-under-key.qx"),
        Preview("jpeg-under-key.qx"), Preview("number-under-key.qx"), Preview("array-under-key.qx"),
        Preview("truncated.qx"),      Preview("not-utf8.qx"),         Preview("root-array.qx"),
        Preview("cut-after-idat-header.qx"), Preview("cut-in-image-data.qx"), Preview("rows-missing.qx"),
        folder_ / "zero.qx",          folder_ / "fifo.qx",            folder_ / "over.qx",
        folder_ / "deep.qx",          folder_ / "wide.qx",            folder_ / "text.qx",
        folder_ / "missing.qx",       folder_,
    };
    // Taken after the inputs exist, so an equal list after a run means that neither an output nor
    // a staging file was left.
    const std::vector<std::string> before = Names();
    for (const fs::path& input : inputs) {
        const test::Ran ran = Thumbnail({"-s", "256", input, folder_ / "out.png"});
        EXPECT_EQ(ran.exit, 1) << input << ": " << ran.err;
        EXPECT_NE(ran.err.find("daduz-thumbnailer: "), std::string::npos) << input;
        EXPECT_EQ(Names(), before) << input;
    }
    // What is no file of a label, or no file at all, says so.
    const std::pair<fs::path, std::string> told[] = {
        {folder_ / "fifo.qx", "daduz-thumbnailer: это не обычный файл: " + (folder_ / "fifo.qx").string() + "\n"},
        {folder_ / "zero.qx", "daduz-thumbnailer: это не обычный файл: " + (folder_ / "zero.qx").string() + "\n"},
        {folder_, "daduz-thumbnailer: это не обычный файл: " + folder_.string() + "\n"},
        {folder_ / "missing.qx",
         "daduz-thumbnailer: Не удалось прочитать файл: " + (folder_ / "missing.qx").string() + " (нет такого файла или папки)\n"},
    };
    // The whole error output is compared, so a second line would fail too. The symlink has to be
    // reported under the path that was given, not under its target.
    for (const auto& [input, text] : told)
        EXPECT_EQ(Thumbnail({"-s", "256", input, folder_ / "out.png"}).err, text) << input;
}

TEST_F(ThumbnailCommandTest, AWrongCommandLineIsExitTwo) {
    const std::string label = Preview("label-100x50.qx");
    const std::string out = folder_ / "out.png";
    // The label and the output path are usable throughout, so the refusal has to come from the
    // arguments. 32768 is one above the largest size, and the long row of nines does not fit in 64
    // bits.
    const std::vector<std::vector<std::string>> lines = {
        {},
        {"-s", "256", label},
        {"-s", "256", label, out, "extra"},
        {"--size", "256", label, out},
        {"-s", "0", label, out},
        {"-s", "-5", label, out},
        {"-s", "+5", label, out},
        {"-s", "abc", label, out},
        {"-s", "1e3", label, out},
        {"-s", "nan", label, out},
        {"-s", "1e308", label, out},
        {"-s", "256.5", label, out},
        {"-s", "", label, out},
        {"-s", "32768", label, out},
        {"-s", "99999999999999999999", label, out},
    };
    for (const auto& line : lines) {
        const test::Ran ran = Thumbnail(line);
        EXPECT_EQ(ran.exit, 2) << ::testing::PrintToString(line);
        EXPECT_NE(ran.err.find("использование: daduz-thumbnailer -s"), std::string::npos);
        EXPECT_FALSE(fs::exists(out));
    }
    // The largest size is taken, and what it would draw is held to the raster cap.
    const test::Ran large = Thumbnail({"-s", "32767", label, out});
    EXPECT_EQ(large.exit, 1);
    EXPECT_NE(large.err.find("миниатюра 32767 точек больше 36 млн точек для этой этикетки"),
              std::string::npos)
        << large.err;
    EXPECT_FALSE(fs::exists(out));
    // Half of one pixel would be the height here. A PNG cannot have a side of 0, so a readable
    // file shows that the height was kept at 1 or more.
    EXPECT_EQ(Thumbnail({"-s", "1", label, out}).exit, 0);
    EXPECT_EQ(ReadPng(out).width, 1);
}

// The output is replaced whole: a link there is replaced, not written through; a run that
// dies while writing leaves no output, only its staging file.
TEST_F(ThumbnailCommandTest, TheOutputIsReplacedWholeOrNotAtAll) {
    const fs::path out = folder_ / "out.png";
    const fs::path target = Put("target.txt", "keep");
    fs::create_symlink(target, out);
    // The program inherits this umask, so the mode expected below is 0666 & ~022 = 0644 whatever
    // mask the tests were started with.
    const mode_t mask = ::umask(022);
    ASSERT_EQ(Thumbnail({"-s", "128", Preview("label-100x50.qx"), out}).exit, 0);
    ::umask(mask);
    EXPECT_FALSE(fs::is_symlink(out));
    EXPECT_EQ(ReadPng(out).width, 128);
    EXPECT_EQ(test::Slurp(target), "keep");
    // The mode a plain create gives under the caller's umask.
    EXPECT_EQ(fs::status(out).permissions(),
              fs::perms::owner_read | fs::perms::owner_write | fs::perms::group_read |
                  fs::perms::others_read);

    // Copies writing one output at once: each puts a whole file there, the last one stays.
    std::vector<pid_t> copies;
    // Spawned directly because Run() waits for its program, which would put the copies one after
    // another. Each has its own width, 64 to 71, so the result tells whose file stayed. The
    // strings may go out of scope once the spawn returns, as the child then has its own copy.
    for (int i = 0; i < 8; ++i) {
        std::string program = DADUZ_THUMBNAILER, size = "-s", side = std::to_string(64 + i),
                    input = Preview("label-100x50.qx"), output = out;
        char* argv[] = {program.data(), size.data(), side.data(), input.data(), output.data(), nullptr};
        pid_t pid = 0;
        ASSERT_EQ(posix_spawn(&pid, program.c_str(), nullptr, nullptr, argv, environ), 0);
        copies.push_back(pid);
    }
    for (pid_t pid : copies) {
        int status = 0;
        ASSERT_EQ(::waitpid(pid, &status, 0), pid);
        EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
    }
    // Which copy finishes last is open, so all eight widths are accepted. The list of names then
    // shows that no copy left its staging file.
    const int side = ReadPng(out).width;
    EXPECT_TRUE(side >= 64 && side < 72) << side;
    EXPECT_EQ(Names(), (std::vector<std::string>{"out.png", "target.txt"}));

    // What is no file of ours stays: a FIFO at the output, and the label itself named as
    // its own thumbnail, by its name or by a hard link.
    const fs::path fifo = folder_ / "fifo.png";
    ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
    const fs::path label = folder_ / "label.qx";
    fs::copy_file(Preview("label-100x50.qx"), label);
    // The hard link is the same file under a different name, so comparing paths alone would not
    // reveal that output and input are one.
    fs::create_hard_link(label, folder_ / "linked.png");
    const std::string kept = test::Slurp(label);
    for (const fs::path& output : {fifo, label, folder_ / "linked.png"}) {
        const test::Ran ran = Thumbnail({"-s", "64", label, output});
        EXPECT_EQ(ran.exit, 1) << output;
        EXPECT_NE(ran.err.find("daduz-thumbnailer: "), std::string::npos) << output;
    }
    EXPECT_EQ(fs::status(fifo).type(), fs::file_type::fifo);
    EXPECT_EQ(test::Slurp(label), kept);
    EXPECT_EQ(Names(), (std::vector<std::string>{"fifo.png", "label.qx", "linked.png", "out.png", "target.txt"}));
    for (const char* name : {"fifo.png", "label.qx", "linked.png"}) {
        fs::remove(folder_ / name);
    }

    const fs::path cut = folder_ / "cut.png";
    // prlimit sets the limit and then executes the thumbnailer in its place. A write past 100
    // bytes fails or ends the program with SIGXFSZ, which Run reports as -1, so the check is for
    // anything but 0. The names are not compared, since a staging file may remain.
    const test::Ran ran = test::Run(
        {"prlimit", "--fsize=100", DADUZ_THUMBNAILER, "-s", "256", Preview("label-100x50.qx"), cut},
        {}, folder_);
    EXPECT_NE(ran.exit, 0);
    EXPECT_FALSE(fs::exists(cut));
}

TEST_F(ThumbnailCommandTest, AnOutputNameAsLongAsTheFolderAllowsIsWritten) {
    // 255 is the usual longest file name on Linux, so a staging name made by adding to the
    // output's name would be too long there; 249 leaves room for just six more characters. The
    // ".png" is counted in: 251 + 4 = 255.
    for (const size_t length : {249u, 255u}) {
        const std::string name = std::string(length - 4, 'x') + ".png";
        const test::Ran ran = Thumbnail({"-s", "64", Preview("label-100x50.qx"), folder_ / name});
        EXPECT_EQ(ran.exit, 0) << length << ": " << ran.err;
        EXPECT_EQ(ReadPng(folder_ / name).width, 64) << length;
        EXPECT_EQ(Names(), (std::vector<std::string>{name})) << length;
        fs::remove(folder_ / name);
    }
}

TEST_F(ThumbnailCommandTest, AsAUserWithoutPrivileges) {
    const fs::path locked = folder_ / "locked";
    fs::create_directory(locked);
    // Mode 0555 allows entering and listing the folder but not creating files in it. Root is not
    // held to that, hence the run without privileges below.
    ASSERT_EQ(::chmod(locked.c_str(), 0555), 0);
    const fs::path hidden = Put("hidden.qx", test::Slurp(Preview("label-100x50.qx")));
    ASSERT_EQ(::chmod(hidden.c_str(), 0), 0);  // unreadable for its owner too, but root
    std::ostringstream err;
    // The callback hands back one number, so the three exit codes are packed as decimal digits: 0,
    // 1 and 1 give 11. A different value tells which step went wrong; 1, for example, would mean
    // that the write into the locked folder succeeded.
    const int result = testing::AsUnprivileged([&] {
        std::ostringstream quiet;
        const int shown = ThumbnailCommand::Run(
            {"-s", "64", Preview("label-100x50.qx"), (folder_ / "mine.png").string()}, quiet);
        const int refusedFolder = ThumbnailCommand::Run(
            {"-s", "64", Preview("label-100x50.qx"), (locked / "t.png").string()}, quiet);
        const int refusedFile =
            ThumbnailCommand::Run({"-s", "64", hidden.string(), (folder_ / "h.png").string()}, quiet);
        return shown * 100 + refusedFolder * 10 + refusedFile;
    });
    EXPECT_EQ(result, 11);
    EXPECT_TRUE(fs::exists(folder_ / "mine.png"));
    EXPECT_TRUE(fs::is_empty(locked));
    EXPECT_FALSE(fs::exists(folder_ / "h.png"));
}

}  // namespace
}  // namespace daduz
