/*
 * Tests the import of picked files into the symbol library, from the bounded read of each file to
 * the published index. The fixture puts the files into a "picked" folder outside the library root,
 * runs the whole import and reduces its outcome to one string. A test then compares that string
 * and looks at index.json, the "Assets" folder or the stored bytes to see what changed. Some tests
 * call a single step directly, and the thumbnail test decodes the result with libpng to look at
 * individual pixels.
 */
#include <gtest/gtest.h>
#include <png.h>
#include <sys/stat.h>
#include <unistd.h>

#include <string>
#include <vector>

#include "SymbolFixture.h"
#include "core/base/Errors.h"
#include "core/culture/R.h"
#include "templates/SymbolImport.h"
#include "templates/SymbolPictures.h"

namespace daduz::testing {
namespace {

// A PNG read back by libpng as straight RGBA.
struct Rgba {
    uint32_t Width = 0;
    uint32_t Height = 0;
    std::vector<uint8_t> Pixels;
    // Rows follow each other without padding, four bytes a pixel with alpha last: (40, 96) at
    // width 192 is byte (96 × 192 + 40) × 4 + 3 = 73891. The index is not checked, so the size has
    // to be asserted first.
    uint8_t Alpha(uint32_t x, uint32_t y) const { return Pixels[(y * Width + x) * 4 + 3]; }
};

Rgba ReadPng(const std::vector<uint8_t>& file) {
    png_image image{};
    // libpng refuses the structure unless its version is set before the first call.
    image.version = PNG_IMAGE_VERSION;
    Rgba out;
    // A failed read returns a picture of width and height 0, which the caller's size assertions
    // catch.
    if (!png_image_begin_read_from_memory(&image, file.data(), file.size()))
        return out;
    // The format is set between the two libpng calls: the first fills in the file's own format,
    // and both PNG_IMAGE_SIZE and the conversion in the second go by what is set here.
    image.format = PNG_FORMAT_RGBA;
    out.Pixels.resize(PNG_IMAGE_SIZE(image));
    if (!png_image_finish_read(&image, nullptr, out.Pixels.data(), 0, nullptr))
        return {};
    out.Width = image.width;
    out.Height = image.height;
    return out;
}

class SymbolImportTest : public SymbolFolder {
  protected:
    std::string Picked(const std::string& name, const std::string& bytes) {
        // Two files picked under the same name in one test share a path, so the later one
        // overwrites the earlier.
        const std::string path = dir_ + "/picked/" + name;
        WriteText(path, bytes);
        return path;
    }
    // Gives a fixture file another name, so that a test can choose name and content independently.
    std::string Copy(const std::string& fixture, const std::string& name) {
        return Picked(name, ReadText(Fixture(fixture)));
    }
    // The import's outcome: "" or the failure as the window shows it.
    std::string Import(SymbolStore& store, std::vector<std::string> paths, std::string target = "all",
                       SymbolImport::PageChooser choose = {}) {
        // Handlers are tried in order, so the two specific types must come before std::exception.
        // A PraloError is reported by its code and other failures by their message, which is why
        // the expected values mix "IMAGE_LIMIT" with whole sentences.
        try {
            Run(SymbolImport::Run(store, store.Revision(), std::move(paths), SymbolImport::Target(target),
                                  std::move(choose), {}, {}));
            return "";
        } catch (const OperationCancelled&) {
            return "cancelled";
        } catch (const PraloError& e) {
            return e.Code();
        } catch (const std::exception& e) {
            return e.what();
        }
    }
    static std::string Read(const std::string& path, size_t limit = SymbolImport::kFileLimit) {
        // The bytes read are dropped and only the failure is kept. The selection is made inside
        // the call, so an exception from that step is reported as well.
        return MessageOf([&] { SymbolImport::ReadBounded(Paths::Selection::Make(path, false), limit); });
    }
};

TEST_F(SymbolImportTest, ReadsOnlyWholeRegularFilesWithinTheLimit) {
    // Nobody writes to this pipe, so opening it for a blocking read would hang the test instead of
    // failing it.
    const std::string fifo = dir_ + "/picked/pipe.png";
    // This also creates "picked", which mkfifo and the link need, since neither makes parent
    // folders. The .png names show that the extension doesn't make something a regular file.
    fs::create_directories(dir_ + "/picked/folder.png");
    ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
    const std::string link = dir_ + "/picked/link.png";
    fs::create_symlink(Fixture("images/rgba.png"), link);
    // 16 MiB is 16 × 1024 × 1024 = 16,777,216 bytes: exactly that many are accepted and one more
    // is refused. /dev/zero never reaches an end, so it has to be refused for its kind.
    struct Case {
        const char* what;
        std::string path;
        std::string expected;
    } cases[] = {
        {"a picture", Copy("images/rgba.png", "a.png"), ""},
        {"a FIFO is never waited on", fifo, "Файл «pipe.png» не является обычным файлом, его нельзя добавить."},
        {"a folder", dir_ + "/picked/folder.png", "Файл «folder.png» не является обычным файлом, его нельзя добавить."},
        {"0 bytes", Picked("empty.png", ""), "Файл «empty.png» пустой, его нельзя добавить."},
        {"16 MiB", Picked("big.pdf", std::string(16'777'216, 'x')), ""},
        {"16 MiB + 1", Picked("bigger.pdf", std::string(16'777'217, 'x')),
         "Файл «bigger.pdf» больше 16 МБ, его нельзя добавить."},
        {"a device", "/dev/zero", "Файл «zero» не является обычным файлом, его нельзя добавить."},
    };
    for (const Case& c : cases)
        EXPECT_EQ(Read(c.path), c.expected) << c.what;
    // A picked link is read as the file it names.
    EXPECT_EQ(Paths::Selection::Make(link, false).Path, Fixture("images/rgba.png"));
}

TEST_F(SymbolImportTest, PicturesAreStoredAsReadWithTheirKindFromTheirContent) {
    SymbolStore store(root_);
    // A PNG under a JPEG name is a PNG; a JPEG stays a JPEG.
    const std::string png = Copy("images/rgba.png", "Логотип.jpg");
    const std::string jpeg = Copy("images/photo.jpg", "фото.jpeg");
    ASSERT_EQ(Import(store, {png, jpeg}, "crypto"), "");
    const auto& images = store.Index().Images;
    ASSERT_EQ(images.size(), 2u);
    // The shown name is the picked name without its extension, while the stored file takes the Id
    // and the extension of the detected kind, here .png although .jpg was picked.
    EXPECT_EQ(images[0].Name, "Логотип");
    EXPECT_EQ(images[0].Mime, "image/png");
    EXPECT_EQ(images[0].FileName, images[0].Id.Hyphenated() + ".png");
    EXPECT_EQ(images[0].BuiltinCategoryID, std::optional<std::string>("crypto"));
    EXPECT_EQ(images[1].Mime, "image/jpeg");
    EXPECT_EQ(images[1].FileName, images[1].Id.Hyphenated() + ".jpg");
    EXPECT_EQ(images[0].Hash, std::optional<std::string>(HashOf(ReadText(png))));
    // The stored files must equal the picked ones byte for byte, so re-encoding a picture would
    // fail here.
    EXPECT_EQ(ReadText(store.AssetPath(store.Index(), images[0])), ReadText(png));
    EXPECT_EQ(ReadText(store.AssetPath(store.Index(), images[1])), ReadText(jpeg));
    // "Все" imports into "Без категории".
    ASSERT_EQ(Import(store, {Copy("images/grey.png", "серый.png")}, "all"), "");
    EXPECT_EQ(store.Index().Images[2].Category(), "uncategorized");
}

TEST_F(SymbolImportTest, AFailingFileStopsTheWholeImportBeforeAnythingIsWritten) {
    SymbolStore store(root_);
    // One successful import first, so that there is an index and a generation folder for the
    // failing imports to leave untouched.
    ASSERT_EQ(Import(store, {Copy("images/rgba.png", "a.png")}), "");
    const std::string index = Index();
    const auto generations = Generations();
    // This path is never created. Getting the message about the count, and not one about a missing
    // file, shows that the number is checked before any file is opened.
    std::vector<std::string> seventeen(17, dir_ + "/picked/never-read.png");
    std::string truncated = ReadText(Fixture("images/photo.jpg"));
    // The first half still begins like a JPEG, so the file is recognised by its content and fails
    // only when decoded, hence IMAGE_FORMAT and not the message for unknown content.
    truncated.resize(truncated.size() / 2);
    // In the 4097-pixel row a good picture comes first, which shows that an earlier file is not
    // kept when a later one fails. The huge PNG has nothing but filler after its signature, yet
    // the size message is expected, so the size must be judged before the content is decoded.
    struct Case {
        const char* what;
        std::vector<std::string> files;
        std::string expected;
    } cases[] = {
        {"17 files: nothing is read", seventeen, "За один раз можно добавить не больше 16 файлов."},
        {"a picture of 4097 pixels", {Copy("images/rgba.png", "ok.png"), Copy("images/limit-4097x1.png", "wide.png")},
         "IMAGE_LIMIT"},
        {"an animated PNG", {Copy("images/anim-2frames.png", "anim.png")}, "IMAGE_LIMIT"},
        {"a truncated JPEG", {Picked("half.jpg", truncated)}, "IMAGE_FORMAT"},
        {"neither PNG nor JPEG", {Picked("notes.png", "just some text, long enough")},
         std::string("Файл «notes.png»") + SymbolImport::kNotAPicture},
        {"an SVG", {Picked("logo.svg", "<svg xmlns=\"http://www.w3.org/2000/svg\" width=\"10\" height=\"10\"/>")},
         "Файл «logo.svg» не добавлен: подходят только изображения PNG и JPEG и файлы PDF."},
        {"a PNG cut short", {Picked("cut.png", "\x89PNG\r\n\x1a\n" + std::string(40, 'x'))}, "IMAGE_FORMAT"},
        {"a picture over 2 MiB", {Picked("huge.png", "\x89PNG\r\n\x1a\n" + std::string(2'097'153, 'x'))},
         "Картинка «huge.png» больше 2 МБ, её нельзя добавить."},
        {"an encrypted PDF", {Copy("pdf/encrypted-open.pdf", "secret.pdf")}, "Зашифрованный PDF не поддерживается."},
        {"a PDF of 257 pages", {Copy("pdf/pages-257.pdf", "long.pdf")}, "PDF должен содержать от 1 до 256 страниц."},
        {"a damaged PDF", {Copy("pdf/truncated.pdf", "broken.pdf")}, "Не удалось прочитать PDF."},
    };
    for (const Case& c : cases) {
        // The chooser answers page 1 whenever asked, so a PDF row can't fail merely for want of a
        // choice.
        EXPECT_EQ(Import(store, c.files, "all", [](Paths::Selection, int) -> Task<std::optional<int>> { co_return 1; }),
                  c.expected)
            << c.what;
        // Comparing the whole index text and the folder names catches both a rewritten index and a
        // generation folder left behind by a failed import.
        EXPECT_EQ(Index(), index) << c.what;
        EXPECT_EQ(Generations(), generations) << c.what;
    }
}

TEST_F(SymbolImportTest, PictureSizeLimitIsTwoMebibytes) {
    // 2 MiB is 2 × 1024 × 1024 = 2,097,152 bytes, and the limit itself is still allowed. The
    // zero-filled buffers are no pictures, so this step judges the size alone.
    EXPECT_EQ(MessageOf([] { SymbolImport::CheckPictureSize(std::vector<uint8_t>(2'097'152), "a.png"); }), "");
    EXPECT_EQ(MessageOf([] { SymbolImport::CheckPictureSize(std::vector<uint8_t>(2'097'153), "a.png"); }),
              "Картинка «a.png» больше 2 МБ, её нельзя добавить.");
}

TEST_F(SymbolImportTest, OverAllTheFilesStopsAtTheOneCrossing128MiB) {
    SymbolStore store(root_);
    // Eight PDFs of 16,000,000 bytes are within; the ninth crosses; the tenth is never read.
    size_t padding = 16'000'000 - MinimalPdf(1, 0).size();
    std::string pdf = MinimalPdf(1, padding);
    // Taking the excess off the padding leaves those digit counts as they are, so one pass reaches
    // the exact size.
    while (pdf.size() > 16'000'000) {
        padding -= pdf.size() - 16'000'000;
        pdf = MinimalPdf(1, padding);
    }
    ASSERT_EQ(pdf.size(), 16'000'000u);
    std::vector<std::string> files;
    // Eight files make 128,000,000 bytes, below 128 MiB = 134,217,728; the ninth makes
    // 144,000,000. Each is also below the 16 MiB limit for a single file, so only the total can be
    // at fault.
    for (int i = 0; i < 9; ++i)
        files.push_back(Picked("page" + std::to_string(i) + ".pdf", pdf));
    // This file doesn't exist, so reading on past the ninth would give a different message.
    files.push_back(dir_ + "/picked/missing.pdf");
    EXPECT_EQ(Import(store, files), "Общий размер файлов больше 128 МБ. Добавьте их частями");
    // The library didn't exist before, and the refused import must not even create its folders.
    EXPECT_FALSE(Exists("index.json"));
    EXPECT_FALSE(Exists("Assets"));
}

TEST_F(SymbolImportTest, APdfOfSeveralPagesAsksForItsPageAndIsKeptWhole) {
    SymbolStore store(root_);
    // Three pages made by LibreOffice.
    const std::string pdf = Copy("pdf/libreoffice/labels-150x100.pdf", "Этикетки.pdf");
    int asked = 0;
    // The coroutine uses `asked` and `pdf` by reference, which works because Import runs the task
    // to its end before returning.
    auto choose = [&](Paths::Selection file, int count) -> Task<std::optional<int>> {
        ++asked;
        EXPECT_EQ(file.Path, pdf);
        EXPECT_EQ(count, 3);
        co_return 2;
    };
    ASSERT_EQ(Import(store, {pdf, Copy("pdf/square.pdf", "один.pdf")}, "all", choose), "");
    EXPECT_EQ(asked, 1);  // a one-page PDF is not asked about
    const auto& images = store.Index().Images;
    ASSERT_EQ(images.size(), 2u);
    EXPECT_EQ(images[0].Mime, "application/pdf");
    // The chosen page is only recorded in the index; the stored file keeps all three pages, as the
    // byte comparison below shows.
    EXPECT_EQ(images[0].Page, 2);
    EXPECT_EQ(images[1].Page, 1);
    EXPECT_EQ(ReadText(store.AssetPath(store.Index(), images[0])), ReadText(pdf));

    // No choice imports none of the picked files.
    const std::string index = Index();
    auto cancel = [](Paths::Selection, int) -> Task<std::optional<int>> { co_return std::nullopt; };
    // The PNG comes first and could be imported by itself, yet the cancelled choice for the PDF
    // must discard it too.
    EXPECT_EQ(Import(store, {Copy("images/rgba.png", "a.png"), pdf}, "all", cancel), "cancelled");
    EXPECT_EQ(Index(), index);

    // Changed while the page was chosen: refused.
    auto change = [&](Paths::Selection, int) -> Task<std::optional<int>> {
        // One extra byte while the chooser runs makes the file on disk differ from what was read
        // before. It alters the picked file for good, so this case comes last.
        WriteText(pdf, ReadText(pdf) + "%");
        co_return 1;
    };
    EXPECT_EQ(Import(store, {pdf}, "all", change), "PDF изменился во время импорта.");
    EXPECT_EQ(Index(), index);
}

TEST_F(SymbolImportTest, IntoACategoryThatIsGoneIsRefused) {
    SymbolIndex index;
    index.Categories.push_back({Guid::New(), "Чай"});
    // A new Guid matches no category of the index, and "food" is neither a Guid nor a built-in
    // category; both get the same refusal. The category that is present passes, even with nothing
    // to append.
    EXPECT_EQ(MessageOf([&] { SymbolImport::Append(index, Guid::New().Hyphenated(), {}); }),
              "Категория изменилась.");
    EXPECT_EQ(MessageOf([&] { SymbolImport::Append(index, "food", {}); }), "Категория изменилась.");
    EXPECT_EQ(MessageOf([&] { SymbolImport::Append(index, index.Categories[0].Id.Hyphenated(), {}); }), "");
    const SymbolAsset own = SymbolImport::Record("a.png", "image/png", index.Categories[0].Id.Hyphenated(), 1, "h");
    // A category of the user's own fills CategoryID and leaves BuiltinCategoryID empty, whereas
    // the import into "crypto" above sets BuiltinCategoryID.
    EXPECT_EQ(own.CategoryID, index.Categories[0].Id);
    EXPECT_EQ(own.BuiltinCategoryID, std::nullopt);
    // The name is cut at its last dot, so "знак.v2.png" keeps ".v2"; a dot in first place doesn't
    // count, or the name would be empty.
    EXPECT_EQ(SymbolImport::NameOf(".png"), ".png");
    EXPECT_EQ(SymbolImport::NameOf("знак.v2.png"), "знак.v2");
}

TEST_F(SymbolImportTest, ThumbnailsAreSquareTransparentAndCentred) {
    // A wide picture of 100 × 5 grows to 180 × 9 in the middle of 192 × 192; its visible
    // part (x 10 to 29) lands at x 24 to 60.
    const std::vector<uint8_t> png =
        SymbolPictures::ThumbnailPng(ReadBytes(Fixture("images/band-100x5.png")), "image/png");
    const Rgba decoded = ReadPng(png);
    // Assertions, because Alpha would index past the end of an empty or smaller picture.
    ASSERT_EQ(decoded.Width, 192u);
    ASSERT_EQ(decoded.Height, 192u);
    // The scale is 1.8 with a left margin of (192 − 180) / 2 = 6, so the visible part spans 6 + 10
    // × 1.8 = 24 to 6 + 30 × 1.8 = 60, and the band covers about rows 91.5 to 100.5. Only (40, 96)
    // lies inside both; the other points lie above the band or to the left or right of the visible
    // part.
    EXPECT_EQ(decoded.Alpha(0, 0), 0);
    EXPECT_EQ(decoded.Alpha(96, 80), 0);
    EXPECT_EQ(decoded.Alpha(40, 96), 255);
    EXPECT_EQ(decoded.Alpha(40, 90), 0);
    EXPECT_EQ(decoded.Alpha(96, 96), 0);
    EXPECT_EQ(decoded.Alpha(20, 96), 0);
    // MessageOf returns what() and not the code, so the expected text is taken from an equal
    // PraloError instead of being spelt out.
    EXPECT_EQ(MessageOf([] { SymbolPictures::ThumbnailPng({1, 2, 3}, "image/png"); }),
              PraloError("IMAGE_FORMAT", "").what());
}

}  // namespace
}  // namespace daduz::testing
