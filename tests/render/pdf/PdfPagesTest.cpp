/*
 * Checks how PopplerPdfPages describes a page and draws it to a PNG, and which files, pages and
 * sizes it refuses. Most tests walk a table of fixtures: a Selection or a byte vector goes in, and
 * a page description, a picture or an error comes out. Message and Code turn an error into a
 * string, so refusals compare like ordinary values. Pictures are decoded again and held against
 * fixed colours, against pdftoppm's drawing of the same page, or against RasterAsset's decode.
 */
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <algorithm>
#include <cmath>
#include <limits>
#include <vector>

#include "core/ImageFixtures.h"
#include "core/base/Errors.h"
#include "core/storage/Paths.h"
#include "render/PdfTestTools.h"
#include "render/budget/OperationBudget.h"
#include "render/pdf/PopplerPdfPages.h"
#include "render/raster/RasterAsset.h"

namespace daduz {
namespace {

using Info = PopplerPdfPages::PageInfo;
using pdftest::Quote;
using pdftest::ReadFile;
using pdftest::Shell;
using pdftest::TempDir;
using pdftest::WriteFile;

const std::string kData = std::string(DADUZ_TEST_DATA) + "/pdf/";

const char* const kTooLarge = "Файл слишком большой";
const char* const kNotPdf = "Файл не является PDF.";
const char* const kNoPath = "Недоступен путь PDF.";
const char* const kUnreadable = "Не удалось прочитать PDF.";
const char* const kEncrypted = "Зашифрованный PDF не поддерживается.";
const char* const kPageCount = "PDF должен содержать от 1 до 256 страниц.";
const char* const kBadBox = "Некорректный размер страницы PDF.";

Paths::Selection Fixture(const std::string& name) {
    return Paths::Selection::Make(kData + name, false);
}

Paths::Selection At(const std::filesystem::path& path) {
    return Paths::Selection::Make(path.string(), false);
}

// The code of the PraloError an action raised, or "none". Exceptions of unrelated types are not
// caught and fail the calling test.
std::string Code(const std::function<void()>& action) {
    try {
        action();
    } catch (const PraloError& error) {
        return error.Code();
    }
    return "none";
}

// The message of the invalid-data error an action raised, or "none".
std::string Message(const std::function<void()>& action) {
    try {
        action();
    } catch (const InvalidDataError& error) {
        return error.what();
    }
    return "none";
}

TEST(PdfPages, InspectDescribesTheMediaBoxAndRotation) {
    struct Case {
        const char* file;
        int page;
        Info expected;
    };
    // Expected values are count, page, x, y, width, height and rotation. Width and height are
    // those of the unturned page, so pages turned by 90 and 270 still say 300 x 200. The boxes.pdf
    // row sits exactly on the limit of 10,000,000 points and is accepted; page 2 of that file goes
    // over it in the next test.
    for (const Case& c : std::vector<Case>{
             {"a4.pdf", 1, {1, 1, 0, 0, 595, 842, 0}},
             {"rotations.pdf", 1, {5, 1, 0, 0, 300, 200, 0}},
             {"rotations.pdf", 2, {5, 2, 0, 0, 300, 200, 90}},
             {"rotations.pdf", 3, {5, 3, 0, 0, 300, 200, 180}},
             {"rotations.pdf", 4, {5, 4, 0, 0, 300, 200, 270}},
             {"rotations.pdf", 5, {5, 5, 0, 0, 300, 200, 270}},  // written as -90
             {"offset-boxes.pdf", 2, {4, 2, -50, -100, 330, 450, 90}},
             {"pages-256.pdf", 256, {256, 256, 0, 0, 300, 200, 0}},
             {"two-pages.pdf", 2, {2, 2, 0, 0, 300, 200, 0}},
             {"boxes.pdf", 1, {5, 1, 0, 0, 10'000'000, 200, 0}},
         }) {
        EXPECT_EQ(PopplerPdfPages::Inspect(Fixture(c.file), c.page), c.expected)
            << c.file << " page " << c.page;
    }
    // LibreOffice writes the millimetre sizes with 15 digits, which the reader takes to
    // within a unit in the last place; its landscape page is turned by its size.
    for (const Info& expected : {Info{2, 1, 0, 0, 595.303937007874, 841.889763779528, 0},
                                 Info{2, 2, 0, 0, 419.555905511811, 297.637795275591, 0}}) {
        const Info info = PopplerPdfPages::Inspect(Fixture("libreoffice.pdf"), expected.Page);
        EXPECT_EQ(info.Count, expected.Count);
        EXPECT_EQ(info.X, 0);
        EXPECT_EQ(info.Y, 0);
        EXPECT_NEAR(info.WidthPt, expected.WidthPt, 1e-9);
        EXPECT_NEAR(info.HeightPt, expected.HeightPt, 1e-9);
        EXPECT_EQ(info.Rotation, 0);
    }
}

TEST(PdfPages, RefusedFilesAndPagesCarryTheirMessages) {
    TempDir dir;
    // Four bytes fall short of what counts as a PDF header, while the nine bytes of
    // header-only.pdf pass that check and fail when the document is read: hence two different
    // messages.
    WriteFile(dir / "four-bytes.pdf", "%PDF");
    WriteFile(dir / "text.pdf", "hello, this is not a PDF at all");
    WriteFile(dir / "header-only.pdf", "%PDF-1.7\n");
    // Opening a FIFO for reading normally blocks until a writer appears, and none does here, so a
    // reader that waited would hang the test.
    ASSERT_EQ(::mkfifo((dir / "fifo.pdf").c_str(), 0600), 0);
    struct Case {
        Paths::Selection selection;
        int page;
        const char* message;
    };
    for (const Case& c : std::vector<Case>{
             {Fixture("pages-257.pdf"), 1, kPageCount},
             {Fixture("no-pages.pdf"), 1, kPageCount},
             {Fixture("boxes.pdf"), 2, kBadBox},  // width over 10,000,000 points
             {Fixture("boxes.pdf"), 3, kBadBox},  // origin over
             {Fixture("boxes.pdf"), 4, kBadBox},  // no width
             {Fixture("boxes.pdf"), 5, kBadBox},  // no height
             {Fixture("two-pages.pdf"), 3, kPageCount},
             {Fixture("two-pages.pdf"), 0, kPageCount},
             {Fixture("two-pages.pdf"), -1, kPageCount},
             {Fixture("encrypted-open.pdf"), 1, kEncrypted},
             {Fixture("encrypted-password.pdf"), 1, kEncrypted},
             {Fixture("encrypted-rc4.pdf"), 1, kEncrypted},
             {Fixture("libreoffice-encrypted.pdf"), 1, kEncrypted},
             {Fixture("truncated.pdf"), 1, kUnreadable},
             {At(dir / "four-bytes.pdf"), 1, kNotPdf},
             {At(dir / "text.pdf"), 1, kNotPdf},
             {At(dir / "header-only.pdf"), 1, kUnreadable},
             {At(dir / "missing.pdf"), 1, kUnreadable},
             {At(dir.Path()), 1, kUnreadable},
             {At(dir / "fifo.pdf"), 1, kUnreadable},  // not waited on
         }) {
        SCOPED_TRACE(c.selection.Path);
        // Inspect and Render must refuse alike. The 64 is a valid picture size, so Render cannot
        // fail on that argument before it gets to the file.
        EXPECT_EQ(Message([&] { PopplerPdfPages::Inspect(c.selection, c.page); }), c.message);
        EXPECT_EQ(Message([&] { PopplerPdfPages::Render(c.selection, c.page, 64); }), c.message);
    }
}

TEST(PdfPages, FileSizeCapIsSixteenMebibytes) {
    TempDir dir;
    const std::string a4 = ReadFile(kData + "a4.pdf");
    const size_t cap = static_cast<size_t>(PopplerPdfPages::kMaxFileBytes);
    // The cap is inclusive: a file of exactly kMaxFileBytes is read and one byte more is refused.
    // The padding leaves the PDF readable, as the unchanged page description shows.
    WriteFile(dir / "exact.pdf", pdftest::PaddedBeforeXref(a4, cap));
    ASSERT_EQ(std::filesystem::file_size(dir / "exact.pdf"), cap);
    EXPECT_EQ(PopplerPdfPages::Inspect(At(dir / "exact.pdf"), 1), (Info{1, 1, 0, 0, 595, 842, 0}));
    WriteFile(dir / "over.pdf", pdftest::PaddedBeforeXref(a4, cap + 1));
    EXPECT_EQ(Message([&] { PopplerPdfPages::Inspect(At(dir / "over.pdf"), 1); }), kTooLarge);
}

TEST(PdfPages, PictureSizeFollowsTheLongerSideAndTheRotation) {
    struct Case {
        const char* file;
        int page;
        int longest;
        int width;
        int height;
    };
    // The longer side as seen gets exactly the asked size and the other is scaled and rounded: 595
    // * 2048 / 842 = 1447.2 gives 1447, and at longest 1 the width of 0.71 gives 1. For pages
    // turned by 90 or 270 the sides are swapped first, so 300 x 200 becomes 200 x 300.
    for (const Case& c : std::vector<Case>{
             {"a4.pdf", 1, 2048, 1447, 2048},
             {"a4.pdf", 1, 180, 127, 180},
             {"a4.pdf", 1, 1, 1, 1},
             {"rotations.pdf", 1, 300, 300, 200},
             {"rotations.pdf", 2, 300, 200, 300},
             {"rotations.pdf", 3, 300, 300, 200},
             {"rotations.pdf", 4, 300, 200, 300},
             {"rotations.pdf", 5, 300, 200, 300},
             {"square.pdf", 1, 2048, 2048, 2048},  // exactly 16 MiB of pixels
             {"offset-boxes.pdf", 1, 450, 330, 450},
             {"libreoffice.pdf", 1, 2048, 1448, 2048},
             {"libreoffice.pdf", 2, 2048, 2048, 1453},
         }) {
        SCOPED_TRACE(std::string(c.file) + " page " + std::to_string(c.page));
        PopplerPdfPages::PageImage image =
            PopplerPdfPages::Render(Fixture(c.file), c.page, c.longest);
        EXPECT_EQ(image.Width, c.width);
        EXPECT_EQ(image.Height, c.height);
        EXPECT_EQ(image.Page, PopplerPdfPages::Inspect(Fixture(c.file), c.page));
        pdftest::Rgba png = pdftest::ReadPng(image.Png->data(), image.Png->size());
        EXPECT_EQ(png.width, c.width);
        EXPECT_EQ(png.height, c.height);
    }
    // 1 × 1000 points at longest 1: the short side still gets one pixel.
    EXPECT_EQ(PopplerPdfPages::PixelSize({1, 1, 0, 0, 1, 1000, 0}, 1), std::make_pair(1, 1));
    // Halves go to the even neighbour: 2.5 → 2, 3.5 → 4.
    EXPECT_EQ(PopplerPdfPages::PixelSize({1, 1, 0, 0, 2.5, 10, 0}, 10), std::make_pair(2, 10));
    EXPECT_EQ(PopplerPdfPages::PixelSize({1, 1, 0, 0, 3.5, 10, 0}, 10), std::make_pair(4, 10));
}

TEST(PdfPages, LongestOutOfRangeFailsBeforeTheFileIsTouched) {
    // A selection that could not even be revalidated: the argument check comes first.
    const Paths::Selection nowhere{"relative/file.pdf", false};
    for (int longest : {0, -1, 2049}) {
        EXPECT_THROW(PopplerPdfPages::Render(nowhere, 1, longest), std::out_of_range);
    }
    // With a size inside the range of 1 to 2048 the relative path is what fails, which shows the
    // order of the two checks.
    EXPECT_EQ(Code([&] { PopplerPdfPages::Render(nowhere, 1, 1); }), "LOCAL_FILE_REQUIRED");
}

// The file is read only through a selection that still resolves where it did when the user
// picked it: a folder swapped for a link to another one is refused before anything is read.
TEST(PdfPages, SelectionIsRevalidatedBeforeTheFileIsRead) {
    TempDir dir;
    std::filesystem::create_directory(dir / "picked");
    std::filesystem::copy_file(kData + "a4.pdf", dir / "picked" / "page.pdf");
    const Paths::Selection selection = At(dir / "picked" / "page.pdf");
    // Works before the swap, so the refusals below come from the changed folder and not from the
    // file.
    EXPECT_EQ(PopplerPdfPages::Inspect(selection, 1).Count, 1);

    std::filesystem::create_directory(dir / "other");
    std::filesystem::copy_file(kData + "two-pages.pdf", dir / "other" / "page.pdf");
    std::filesystem::rename(dir / "picked", dir / "moved");
    std::filesystem::create_directory_symlink(dir / "other", dir / "picked");
    // The picked path still leads to a readable PDF, but now through a link. A reader that simply
    // opened the path would succeed and give "none".
    EXPECT_NE(Code([&] { PopplerPdfPages::Inspect(selection, 1); }), "none");
    EXPECT_NE(Code([&] { PopplerPdfPages::Render(selection, 1, 16); }), "none");
}

TEST(PdfPages, UnpaintedPixelsStayTransparentAndColoursKeepTheirAlpha) {
    PopplerPdfPages::PageImage blank = PopplerPdfPages::Render(Fixture("blank.pdf"), 1, 300);
    pdftest::Rgba empty = pdftest::ReadPng(blank.Png->data(), blank.Png->size());
    size_t painted = 0;
    // Pixels are four bytes in RGBA order, so the walk from index 3 in steps of 4 visits the alpha
    // values alone.
    for (size_t i = 3; i < empty.pixels.size(); i += 4) {
        painted += empty.pixels[i] != 0;
    }
    EXPECT_EQ(painted, 0u);

    // At 842 pixels one pixel is one point.
    PopplerPdfPages::PageImage a4 = PopplerPdfPages::Render(Fixture("a4.pdf"), 1, 842);
    pdftest::Rgba png = pdftest::ReadPng(a4.Png->data(), a4.Png->size());
    // Rows count from the top, so y = 832 lies ten points above the bottom edge of the 842-point
    // page. The tolerance of 2 leaves room for rounding in the blended colours.
    auto expect = [&](int x, int y, std::vector<int> rgba) {
        const unsigned char* p = png.At(x, y);
        for (int k = 0; k < 4; ++k) {
            EXPECT_NEAR(p[k], rgba[static_cast<size_t>(k)], 2)
                << "pixel " << x << "," << y << " channel " << k;
        }
    };
    expect(50, 25, {0, 0, 255, 255});    // opaque blue, top left
    // With premultiplied colour the red would read 128 here, not 255.
    expect(250, 350, {255, 0, 0, 128});  // half-transparent red, straight alpha in the PNG
    expect(450, 600, {0, 160, 0, 255});  // green disc
    expect(300, 832, {0, 0, 0, 255});    // black bar along the bottom
    expect(500, 100, {0, 0, 0, 0});      // nothing painted there

    TempDir dir;
    WriteFile(dir / "a4.png", std::string(a4.Png->begin(), a4.Png->end()));
    pdftest::Outcome check = Shell("pngcheck " + Quote(dir / "a4.png"));
    EXPECT_EQ(check.status, 0) << check.output;
    EXPECT_NE(check.output.find("595x842, 32-bit RGB+alpha"), std::string::npos) << check.output;
}

// Our picture, laid over white, against poppler's own rasteriser (pdftoppm, Splash) at the
// same size: the transform puts every page, turned or offset, where the reference does.
TEST(PdfPages, PicturesMatchPdftoppmWithinAntialiasing) {
    TempDir dir;
    struct Case {
        const char* file;
        int page;
        int longest;
    };
    for (const Case& c : std::vector<Case>{{"a4.pdf", 1, 400},
                                           {"rotations.pdf", 2, 300},
                                           {"rotations.pdf", 3, 300},
                                           {"rotations.pdf", 5, 300},
                                           {"offset-boxes.pdf", 1, 450},
                                           {"offset-boxes.pdf", 2, 450},
                                           {"offset-boxes.pdf", 3, 450},
                                           {"offset-boxes.pdf", 4, 450},
                                           {"libreoffice.pdf", 1, 600},
                                           {"libreoffice.pdf", 2, 600}}) {
        SCOPED_TRACE(std::string(c.file) + " page " + std::to_string(c.page));
        PopplerPdfPages::PageImage image =
            PopplerPdfPages::Render(Fixture(c.file), c.page, c.longest);
        pdftest::Rgba ours = pdftest::ReadPng(image.Png->data(), image.Png->size());
        std::string page = std::to_string(c.page);
        auto out = dir / ("ref-" + page);
        // pdftoppm takes the size of the page before it is turned.
        const bool turned = image.Page.Rotation % 180 != 0;
        const int x = turned ? image.Height : image.Width;
        const int y = turned ? image.Width : image.Height;
        ASSERT_EQ(Shell("pdftoppm -png -singlefile -f " + page + " -l " + page + " -scale-to-x " +
                        std::to_string(x) + " -scale-to-y " + std::to_string(y) + " " +
                        Quote(kData + c.file) + " " + Quote(out))
                      .status,
                  0);
        pdftest::Rgba reference = pdftest::ReadPngFile(out.string() + ".png");
        ASSERT_EQ(reference.width, ours.width);
        ASSERT_EQ(reference.height, ours.height);

        // pdftoppm does not clip to the crop box; compare inside it, and outside it expect
        // nothing of ours.
        const Info& info = image.Page;
        // Pixels per point, taken from the width as seen, which for a page turned by 90 or 270 is
        // its height.
        double s = image.Width / ((info.Rotation % 180) ? info.HeightPt : info.WidthPt);
        size_t far = 0;
        size_t compared = 0;
        size_t outsideCrop = 0;
        for (int y = 0; y < ours.height; ++y) {
            for (int x = 0; x < ours.width; ++x) {
                // Back to the unturned page's points, y up from the media box origin.
                double u = (x + 0.5) / s;
                double v = (y + 0.5) / s;
                double px = 0;
                double py = 0;
                // Undoes the clockwise turn. The picture's top left corner (u = 0, v = 0) is the
                // page's bottom left at 90, its bottom right at 180, its top right at 270 and its
                // top left when unturned. At 90, going right in the picture therefore goes up the
                // page (py = u), and going down goes right (px = v).
                switch (info.Rotation) {
                    case 90:
                        px = v;
                        py = u;
                        break;
                    case 180:
                        px = info.WidthPt - u;
                        py = v;
                        break;
                    case 270:
                        px = info.WidthPt - v;
                        py = info.HeightPt - u;
                        break;
                    default:
                        px = u;
                        py = info.HeightPt - v;
                        break;
                }
                // Moves the point into the PDF's own coordinates, which may start below zero: with
                // an origin of -50, a pixel 70 points in lies at 20, the left edge of the crop
                // box.
                px += info.X;
                py += info.Y;
                bool inCrop = true;
                if (std::string(c.file) == "offset-boxes.pdf") {
                    // The numbers below are the fixture's crop box, x 20 to 250 and y 30 to 330.
                    // The edge is two pixels expressed in points and makes a band that is not
                    // judged: at s = 1, x below 18 must be empty, 18 to 22 is skipped, and beyond
                    // 22 the pixels are compared.
                    const double edge = 2 / s;
                    if (px < 20 - edge || px > 250 + edge || py < 30 - edge || py > 330 + edge) {
                        outsideCrop += ours.At(x, y)[3] != 0;
                        continue;
                    }
                    inCrop = px > 20 + edge && px < 250 - edge && py > 30 + edge && py < 330 - edge;
                }
                if (!inCrop) {
                    continue;
                }
                const unsigned char* o = ours.At(x, y);
                const unsigned char* r = reference.At(x, y);
                for (int k = 0; k < 3; ++k) {
                    // Lays our straight-alpha colour over white in whole numbers, the 127 rounding
                    // to nearest: red (255, 0, 0) at alpha 128 gets a green of (0 + 255 * 127 +
                    // 127) / 255 = 127.
                    int over = (o[k] * o[3] + 255 * (255 - o[3]) + 127) / 255;
                    far += std::abs(over - r[k]) > 48;
                }
                ++compared;
            }
        }
        // Guards the ratio below, which would say little if nearly all pixels had been skipped.
        EXPECT_GT(compared, 1000u);
        // There are three channel samples per compared pixel, and fewer than one in a hundred may
        // be off by more than 48. That leaves room for edges the two rasterisers smooth
        // differently, but not for a page put in the wrong place.
        EXPECT_LT(static_cast<double>(far) / (3.0 * compared), 0.01);
        EXPECT_EQ(outsideCrop, 0u);
    }
}

TEST(PdfPages, PngOverTwoMebibytesIsRefused) {
    TempDir dir;
    auto file = dir / "noise.pdf";
    // Noise hardly compresses, so at 2048 the PNG goes over its own limit. The same file renders
    // at 64, so it is the picture that is refused and not the file, though both cases share one
    // message.
    pdftest::WriteCairoPdf(file, {{500, 500, pdftest::Noise(1024, 500, 500)}});
    EXPECT_EQ(Message([&] { PopplerPdfPages::Render(At(file), 1, 2048); }), kTooLarge);
    PopplerPdfPages::PageImage small = PopplerPdfPages::Render(At(file), 1, 64);
    EXPECT_LE(small.Png->size(), PopplerPdfPages::kMaxPngBytes);
}

TEST(PdfPages, TruncatedCopiesNeverCrashAndFailWithAKnownMessage) {
    const std::string a4 = ReadFile(kData + "a4.pdf");
    const std::vector<std::string> known = {kNotPdf,
                                            kUnreadable,
                                            kPageCount,
                                            "Страница PDF недоступна.",
                                            "Некорректный размер страницы PDF.",
                                            "none"};
    // The cuts start at zero bytes, so empty input is covered too. "none" is among the known
    // outcomes because a copy cut close to its end may still open. An exception other than
    // InvalidDataError gets past Message and fails the test.
    for (size_t cut = 0; cut < a4.size(); cut += 37) {
        std::vector<uint8_t> bytes(a4.begin(), a4.begin() + static_cast<std::ptrdiff_t>(cut));
        std::string message = Message([&] { PopplerPdfPages::RenderBytes(bytes, 1, 48); });
        EXPECT_NE(std::find(known.begin(), known.end(), message), known.end())
            << cut << ": " << message;
    }
}

TEST(PdfPages, ImagesCompareByBufferIdentityAndInfoByValue) {
    PopplerPdfPages::PageImage first = PopplerPdfPages::Render(Fixture("a4.pdf"), 1, 16);
    PopplerPdfPages::PageImage second = PopplerPdfPages::Render(Fixture("a4.pdf"), 1, 16);
    EXPECT_EQ(*first.Png, *second.Png);
    EXPECT_FALSE(first == second);
    EXPECT_TRUE(first == first);
    const double nan = std::numeric_limits<double>::quiet_NaN();
    // NaN == NaN is false for plain doubles, so Info has to compare its fields in another way for
    // a description to equal its own copy.
    EXPECT_EQ((Info{1, 1, nan, 0, 1, 1, 0}), (Info{1, 1, nan, 0, 1, 1, 0}));
    EXPECT_NE((Info{1, 1, 0, 0, 1, 1, 0}), (Info{1, 1, 0, 0, 1, 1, 90}));
}

// A page drawn to go into a document keeps its pixels beside the very PNG the page gives
// anyway (same bytes, so stored labels do not change), and they are what a complete
// decode of that PNG gives: half-transparent colours, turned and offset pages.
TEST(PdfPages, APageKeptForADocumentIsItsUsualFileAndThatFilesDecode) {
    struct Case {
        const char* file;
        int page;
        int longest;
    } cases[] = {{"a4.pdf", 1, 600}, {"rotations.pdf", 2, 300}, {"offset-boxes.pdf", 2, 256}};
    for (const Case& c : cases) {
        const std::string read = ReadFile(kData + c.file);
        const std::vector<uint8_t> bytes(read.begin(), read.end());
        const PopplerPdfPages::PageImage plain =
            PopplerPdfPages::RenderBytes(bytes, c.page, c.longest);
        const PopplerPdfPages::PageImage kept =
            PopplerPdfPages::RenderPicture(bytes, c.page, c.longest);
        // RenderBytes leaves Picture empty. The check after this one is an ASSERT because the
        // lines below it dereference the picture.
        EXPECT_FALSE(plain.Picture) << c.file;
        ASSERT_TRUE(kept.Picture) << c.file;
        // Compares pointers: the picture must share the PNG buffer instead of holding a copy. The
        // line below compares contents with the separate plain render.
        EXPECT_EQ(kept.Picture->File(), kept.Png) << c.file;
        EXPECT_EQ(*kept.Png, *plain.Png) << c.file;
        EXPECT_EQ(kept.Page, plain.Page) << c.file;

        OperationBudget budget;
        const auto decoded =
            RasterAsset::Decode(fixtures::ImageElement(*plain.Png, "image/png"), budget);
        // Fatal on a mismatch, because std::equal below reads as many kept pixels as the decoded
        // image has and would run past a smaller buffer.
        ASSERT_EQ(decoded->Width(), kept.Picture->Width()) << c.file;
        ASSERT_EQ(decoded->Height(), kept.Picture->Height()) << c.file;
        const size_t count = size_t(decoded->Width()) * decoded->Height();
        EXPECT_TRUE(
            std::equal(decoded->Pixels(), decoded->Pixels() + count, kept.Picture->Pixels().get()))
            << c.file;
        EXPECT_EQ(kept.Picture->AlphaBounds(), decoded->AlphaBounds()) << c.file;
        EXPECT_EQ(kept.Picture->CentreBounds(), decoded->CentreBounds()) << c.file;
    }
}

}  // namespace
}  // namespace daduz
