// What we write, as outside tools read it: qpdf's check, pdfinfo's pages and creator, the
// exact page boxes, poppler's rendering beside our own raster, barcodes read by zxing-cpp;
// and the choice of writer by format name.
#define ZX_USE_UTF8 1
#include <ZXing/DecodeHints.h>
#include <ZXing/ImageView.h>
#include <ZXing/ReadBarcode.h>
#include <pralozint.h>

#include <cstdlib>
#include <optional>
#include <regex>

#include "core/base/Errors.h"
#include "render/PdfWriteFixture.h"
#include "render/draw/SceneDrawing.h"
#include "render/draw/SceneExport.h"
#include "render/output/OutputDispatch.h"

namespace pdfwrite {
namespace {

using PdfOutputTest = PdfWriteTest;

// Top half red, bottom half blue: a picture drawn upside down shows at once.
std::shared_ptr<RasterAsset> Bands(int w, int h) {
    Bitmap bmp(w, h, true);
    bmp.Clear(0xFF0000FF);
    for (int y = 0; y < h / 2; ++y) {
        for (int x = 0; x < w; ++x) {
            uint8_t* p = bmp.Pixels() + size_t(y) * bmp.Stride() + size_t(x) * 4;
            p[0] = 0, p[1] = 0, p[2] = 0xFF, p[3] = 0xFF;
        }
    }
    return AssetOf(bmp);
}

// A label with paths of every kind and a picture, drawn off-centre.
Scene Mixed(double wMm, double hMm, const std::shared_ptr<RasterAsset>& picture) {
    const double w = wMm * kMm, h = hMm * kMm;
    VectorPath ring;
    ring.AddRect({float(w * 0.55), float(h * 0.2), float(w * 0.9), float(h * 0.6)});
    ring.AddRect({float(w * 0.62), float(h * 0.3), float(w * 0.83), float(h * 0.5)});
    return scenes::Builder(w, h, "mixed")
        .Paths({scenes::Fill("$paper", Rect(0, 0, w, h), "#ffffffff", "paper"),
                scenes::Fill("block", Rect(4 * kMm, 3 * kMm, 12 * kMm, 8 * kMm)),
                {"ring", "shape", ring.ToSvg(), 0, std::string("#ff303030"), true},
                {"line", "shape",
                 "M 10 " + std::to_string(h - 12) + " L " + std::to_string(w - 10) + " " +
                     std::to_string(h - 30),
                 2.5f, std::string("#ff000000"), false}})
        .Image(Shown("photo", picture, float(4 * kMm), float(h * 0.45), float(20 * kMm),
                     float(h * 0.4)))
        .Order({"$paper", "block", "ring", "line", "photo"})
        .Make();
}

// Our raster of a scene at 300 dpi on white, as grey levels.
pdftest::Gray OurGray(const Scene& scene) {
    const auto rgba = scenes::ReadPng(SceneDrawing::Raster(scene, false, false, 300, 300));
    pdftest::Gray gray{rgba.Width, rgba.Height, {}};
    gray.pixels.resize(size_t(rgba.Width) * rgba.Height);
    for (int y = 0; y < rgba.Height; ++y) {
        for (int x = 0; x < rgba.Width; ++x) {
            const uint32_t p = rgba.At(x, y);
            gray.pixels[size_t(y) * rgba.Width + x] = static_cast<unsigned char>(
                (((p >> 16) & 0xFF) * 299 + ((p >> 8) & 0xFF) * 587 + (p & 0xFF) * 114) / 1000);
        }
    }
    return gray;
}

// Page `page` (from 1) of the file as poppler renders it in grey.
pdftest::Gray PopplerGray(const pdftest::TempDir& dir, const fs::path& pdf, int page, int dpi) {
    const fs::path stem = dir / ("page-" + std::to_string(page));
    const auto outcome = pdftest::Shell(
        "pdftoppm -gray -singlefile -r " + std::to_string(dpi) + " -f " + std::to_string(page) +
        " -l " + std::to_string(page) + " " + pdftest::Quote(pdf) + " " + pdftest::Quote(stem));
    EXPECT_EQ(outcome.status, 0) << outcome.output;
    return pdftest::ReadPgm(stem.string() + ".pgm");
}

std::string Decode(const pdftest::Gray& gray, ZXing::BarcodeFormat format) {
    ZXing::DecodeHints hints;
    hints.setFormats(format);
    hints.setTryHarder(true);
    const auto result = ZXing::ReadBarcode(
        {gray.pixels.data(), gray.width, gray.height, ZXing::ImageFormat::Lum}, hints);
    return result.isValid() ? result.text() : "<unreadable>";
}

struct Symbol {
    int32_t symbology;
    std::string data;
    ZXing::BarcodeFormat format;
    float height;
};

// The engine's rectangles of one symbol as one filled outline on a white label, with a
// quiet zone of 5 mm, at 0.33 mm a module.
Scene BarcodeLabel(const Symbol& s) {
    qx_zint_result* r = qx_zint_encode(s.symbology, reinterpret_cast<const uint8_t*>(s.data.data()),
                                       int32_t(s.data.size()), 0, 0, 0, 0, 0, s.height, 0);
    EXPECT_NE(r, nullptr);
    EXPECT_EQ(qx_zint_status(r), 0) << qx_zint_error(r);
    const double unit = 0.33 * kMm, margin = 5 * kMm;
    VectorPath bars;
    for (int32_t i = 0; i < qx_zint_rectangle_count(r); ++i) {
        float x, y, w, h;
        qx_zint_rectangle(r, i, &x, &y, &w, &h);
        bars.AddRect({float(margin + x * unit), float(margin + y * unit),
                      float(margin + (x + w) * unit), float(margin + (y + h) * unit)});
    }
    const double w = 2 * margin + qx_zint_vector_width(r) * unit;
    const double h = 2 * margin + qx_zint_vector_height(r) * unit;
    qx_zint_delete(r);
    return scenes::Builder(w, h, "code " + s.data)
        .Paths({scenes::Fill("$paper", Rect(0, 0, w, h), "#ffffffff", "paper"),
                scenes::Fill("code", bars.ToSvg(), std::nullopt, "barcode")})
        .Order({"$paper", "code"})
        .Make();
}

// pdfinfo's page count, creator and page sizes, qpdf's clean check, and the exact page
// boxes of the update, for pages of several sizes in one document.
TEST_F(PdfOutputTest, OutsideToolsReadThePagesSizesAndCreator) {
    const auto picture = Bands(40, 40);
    std::vector<Scene> pages;
    pages.push_back(Label(58, 40));
    pages.push_back(Mixed(210, 297, picture));
    pages.push_back(scenes::Builder(100 * kMm, 150 * kMm).Make());  // nothing drawn
    pages.push_back(Mixed(30, 20, picture));
    const fs::path pdf = Save(Scratch(), "pages.pdf", OutputFormats::PDF(pages));

    const auto check = pdftest::Shell("qpdf --check " + pdftest::Quote(pdf));
    EXPECT_EQ(check.status, 0) << check.output;
    EXPECT_NE(check.output.find("No syntax or stream encoding errors found"), std::string::npos)
        << check.output;
    EXPECT_EQ(check.output.find("WARNING"), std::string::npos) << check.output;

    const auto info = pdftest::Shell("pdfinfo -f 1 -l 4 " + pdftest::Quote(pdf));
    EXPECT_EQ(info.status, 0) << info.output;
    EXPECT_TRUE(std::regex_search(info.output, std::regex("\nPages: +4\n"))) << info.output;
    EXPECT_TRUE(std::regex_search(info.output, std::regex("(^|\n)Creator: +Daduz Dorvane\n")))
        << info.output;
    EXPECT_EQ(info.output.find("CreationDate"), std::string::npos) << info.output;
    for (const char* size : {"1 size: +164.409 x 113.386 pts", "2 size: +595.276 x 841.89 pts",
                             "3 size: +283.465 x 425.197 pts", "4 size: +85.0394 x 56.6929 pts"}) {
        EXPECT_TRUE(std::regex_search(info.output, std::regex(std::string("\nPage +") + size)))
            << size << "\n"
            << info.output;
    }

    EXPECT_EQ(MediaBoxes(pdf),
              (std::vector<std::vector<std::string>>{{"0", "0", "164.409448819", "113.385826772"},
                                                     {"0", "0", "595.275590551", "841.88976378"},
                                                     {"0", "0", "283.464566929", "425.196850394"},
                                                     {"0", "0", "85.039370079", "56.692913386"}}));
    EXPECT_EQ(picture->ReferenceCount(), 3);  // ours and the two scenes': the caller keeps them
}

// Poppler's rendering of our PDF matches our own raster of the same scene, but for
// antialiasing at the edges: nothing is flipped, shifted or lost on the way.
TEST_F(PdfOutputTest, PopplerDrawsThePagesAsOurRasterDoes) {
    const auto picture = Bands(40, 40);
    std::vector<Scene> pages;
    pages.push_back(Mixed(58, 40, picture));
    pages.push_back(Mixed(100, 150, picture));
    pages.push_back(Label(43.3, 25.1));
    {
        // A picture turned and mirrored, at a fractional place: its edges stay where the
        // raster has them.
        const double w = 60 * kMm, h = 40 * kMm;
        SceneImage turned = Shown("photo", picture, float(10.3 * kMm), float(6.7 * kMm),
                                  float(30 * kMm), float(22 * kMm));
        turned.Angle = 30;
        turned.MirrorX = true;
        pages.push_back(scenes::Builder(w, h, "turned")
                            .Paths({scenes::Fill("$paper", Rect(0, 0, w, h), "#ffffffff", "paper")})
                            .Image(std::move(turned))
                            .Order({"$paper", "photo"})
                            .Make());
    }
    const fs::path pdf = Save(Scratch(), "raster.pdf", OutputFormats::PDF(pages));
    for (int i = 0; i < int(pages.size()); ++i) {
        SCOPED_TRACE(i + 1);
        const pdftest::Gray ours = OurGray(pages[size_t(i)]);
        const pdftest::Gray theirs = PopplerGray(Scratch(), pdf, i + 1, 300);
        ASSERT_LE(std::abs(ours.width - theirs.width), 1);
        ASSERT_LE(std::abs(ours.height - theirs.height), 1);
        const int w = std::min(ours.width, theirs.width), h = std::min(ours.height, theirs.height);
        // Poppler snaps thin lines and rectangle edges to whole pixels where we cover them
        // partly, so an edge may land one pixel over: a pixel of ours counts as different
        // only when no poppler pixel within one pixel of it comes near.
        int64_t differing = 0, dark = 0;
        for (int y = 0; y < h; ++y) {
            for (int x = 0; x < w; ++x) {
                int lo = 255, hi = 0;
                for (int dy = -1; dy <= 1; ++dy) {
                    for (int dx = -1; dx <= 1; ++dx) {
                        const int v =
                            theirs.At(std::clamp(x + dx, 0, w - 1), std::clamp(y + dy, 0, h - 1));
                        lo = std::min(lo, v);
                        hi = std::max(hi, v);
                    }
                }
                const int v = ours.At(x, y);
                differing += (v < lo ? lo - v : v > hi ? v - hi : 0) > 48;
                dark += v < 128;
            }
        }
        EXPECT_GT(dark, int64_t(w) * h / 20);  // the comparison sees real ink
        EXPECT_LT(differing, int64_t(w) * h / 200) << differing << " of " << w * h;
    }
}

// Barcodes on their own pages of one document decode to their payloads, page by page.
TEST_F(PdfOutputTest, BarcodesDecodeFromThePdf) {
    const Symbol symbols[] = {
        {20, "DADUZ-128 4600000000000", ZXing::BarcodeFormat::Code128, 15},
        {58, "https://example.com/молоко?id=42", ZXing::BarcodeFormat::QRCode, 0},
        {71, "0104600000000000215ABCDEF", ZXing::BarcodeFormat::DataMatrix, 0},
    };
    std::vector<Scene> pages;
    for (const Symbol& s : symbols) {
        pages.push_back(BarcodeLabel(s));
    }
    const fs::path pdf = Save(Scratch(), "codes.pdf", OutputFormats::PDF(pages));
    for (size_t i = 0; i < std::size(symbols); ++i) {
        EXPECT_EQ(Decode(PopplerGray(Scratch(), pdf, int(i) + 1, 300), symbols[i].format),
                  symbols[i].data);
    }
}

// Each format name picks its writer, compared exactly; the caller's scene is untouched.
TEST_F(PdfOutputTest, FormatNamesPickTheirWriter) {
    const auto picture = Bands(8, 8);
    const Scene scene = Mixed(58, 40, picture);
    struct Case {
        const char* format;
        std::string starts;
        std::optional<std::vector<uint8_t>> writer;  // the writer's own bytes, when repeatable
    };
    const Case known[] = {
        {"png", "\x89PNG\r\n\x1a\n", SceneExport::Raster(scene, 150, false)},
        {"jpeg", "\xFF\xD8\xFF", SceneExport::Raster(scene, 150, true)},
        {"svg", "<svg xmlns=\"http://www.w3.org/2000/svg\"", SceneExport::SVG(scene)},
        {"pdf", "%PDF-1.", std::nullopt}};
    for (const Case& c : known) {
        const auto bytes = OutputFormats::Bytes(scene, c.format, 150);
        const std::string text(bytes.begin(), bytes.end());
        EXPECT_EQ(text.substr(0, c.starts.size()), c.starts) << c.format;
        if (c.writer) {
            EXPECT_TRUE(bytes == *c.writer) << c.format;
        }
    }
    const auto png = scenes::ReadPng(OutputFormats::Bytes(scene, "png", 150));
    EXPECT_EQ(png.Width, 343);  // ⌈164.41 × 150 / 72⌉
    for (const char* format : {"PNG", "Pdf", "jpg", "", " pdf", "pdf ", "tiff"}) {
        try {
            (void)OutputDispatch::Bytes(scene, format, 150, OutputFormats::Environments());
            ADD_FAILURE() << "accepted " << format;
        } catch (const InvalidDataError& e) {
            EXPECT_STREQ(e.what(), "Неподдерживаемый формат") << format;
        }
    }
    EXPECT_FALSE(scene.Disposed());
    EXPECT_EQ(picture->ReferenceCount(), 2);
    EXPECT_TRUE(TempFiles().empty());
}

// A picture shown on every page is stored in the file once: fifty pages of one
// incompressible picture take about the room of one, while a second picture takes its own.
// Every page still shows it, placed and scaled as its scene says.
TEST_F(PdfOutputTest, APictureOnEveryPageIsStoredOnce) {
    const auto noise = NoiseAsset(300, 300, 7);
    const auto other = NoiseAsset(300, 300, 8);
    const int64_t picture = 300 * 300 * 3;  // its RGB samples, which flate cannot shrink
    auto page = [&](int i, const std::shared_ptr<RasterAsset>& asset) {
        // Each page places it differently, so only the picture is common to them.
        const float inset = float(i % 7);
        return scenes::Builder(200, 200, "page " + std::to_string(i))
            .Paths({scenes::Fill("$paper", Rect(0, 0, 200, 200), "#ffffffff", "paper")})
            .Image(Shown("photo", asset, inset, inset, 150 - inset, 120 + inset))
            .Order({"$paper", "photo"})
            .Make();
    };
    std::vector<Scene> same, two;
    for (int i = 0; i < 50; ++i) {
        same.push_back(page(i, noise));
        two.push_back(page(i, i % 2 ? other : noise));
    }
    const auto once = OutputFormats::PDF(same);
    const auto twice = OutputFormats::PDF(two);
    EXPECT_GT(int64_t(once.size()), picture);
    EXPECT_LT(int64_t(once.size()), picture * 3 / 2) << once.size();
    EXPECT_GT(int64_t(twice.size()), 2 * picture);
    EXPECT_LT(int64_t(twice.size()), picture * 5 / 2) << twice.size();

    std::cerr << "SIZES " << once.size() << " " << twice.size() << "\n";
    const fs::path pdf = Save(Scratch(), "once.pdf", once);
    const auto check = pdftest::Shell("qpdf --check " + pdftest::Quote(pdf));
    EXPECT_EQ(check.status, 0) << check.output;
    EXPECT_EQ(check.output.find("WARNING"), std::string::npos) << check.output;
    for (int p : {1, 50}) {
        SCOPED_TRACE(p);
        const pdftest::Gray gray = PopplerGray(Scratch(), pdf, p, 72);
        const int inset = (p - 1) % 7;
        // Noise inside the picture's place, white paper outside it.
        int64_t sum = 0;
        for (int y = inset + 10; y < 120 + inset - 10; ++y) {
            for (int x = inset + 10; x < 150 - 10; ++x) {
                sum += gray.At(x, y);
            }
        }
        const int64_t n = int64_t(150 - 20 - inset) * (120 - 20);
        EXPECT_GT(sum / n, 90);
        EXPECT_LT(sum / n, 165);
        EXPECT_EQ(gray.At(190, 190), 255);
    }
}

}  // namespace
}  // namespace pdfwrite
