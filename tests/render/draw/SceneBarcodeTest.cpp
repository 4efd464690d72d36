// Barcode scenes drawn by our rasteriser and by rsvg from our SVG, read by zxing-cpp.
#define ZX_USE_UTF8 1
#include <ZXing/DecodeHints.h>
#include <ZXing/ImageView.h>
#include <ZXing/ReadBarcode.h>
#include <gtest/gtest.h>
#include <pralozint.h>
#include <unistd.h>

#include <fstream>

#include "core/base/FileBytes.h"
#include "render/SceneFixtures.h"
#include "render/draw/SceneExport.h"

namespace daduz {
namespace {

// Points in a millimetre, 72 / 25.4.
constexpr double kMm = 2.834645669291339;

// One barcode to draw and read back. The data is both what is encoded and what the reader must
// return, and the format limits the reader to the expected kind. The two matrix codes pass a
// height of 0.
struct Symbol {
    int32_t symbology;
    std::string data;
    ZXing::BarcodeFormat format;
    float height;
};

// The symbol's rectangles as one filled outline, `unitPt` points per engine unit, placed
// at (x0, y0) on a white label.
Scene BarcodeScene(const Symbol& s, double unitPt) {
    // The result belongs to the caller. Its width and height are still read after the loop, so it
    // is deleted only after those lines.
    qx_zint_result* r =
        qx_zint_encode(s.symbology, reinterpret_cast<const uint8_t*>(s.data.data()),
                       static_cast<int32_t>(s.data.size()), 0, 0, 0, 0, 0, s.height, 0);
    EXPECT_NE(r, nullptr);
    EXPECT_EQ(qx_zint_status(r), 0) << qx_zint_error(r);
    // Ten millimetres of white on every side, which gives the reader a quiet zone.
    const float margin = 10 * kMm;
    VectorPath bars;
    for (int32_t i = 0; i < qx_zint_rectangle_count(r); ++i) {
        float x, y, w, h;
        qx_zint_rectangle(r, i, &x, &y, &w, &h);
        // The engine reports a corner with a width and height, while AddRect takes left, top,
        // right and bottom, hence the sums.
        bars.AddRect({float(margin + x * unitPt), float(margin + y * unitPt),
                      float(margin + (x + w) * unitPt), float(margin + (y + h) * unitPt)});
    }
    const double width = 2 * margin + qx_zint_vector_width(r) * unitPt;
    const double height = 2 * margin + qx_zint_vector_height(r) * unitPt;
    qx_zint_delete(r);
    VectorPath paper;
    paper.AddRect({0, 0, float(width), float(height)});
    return scenes::Builder(width, height)
        .Paths({scenes::Fill("$paper", paper.ToSvg(), "#ffffffff", "paper"),
                scenes::Fill("code", bars.ToSvg(), std::nullopt, "barcode")})
        .Order({"$paper", "code"})
        .Make();
}

// Returns the text the reader finds, or a marker that matches no payload, so a symbol that cannot
// be read shows up plainly in the failed comparison.
std::string Decode(const scenes::Rgba& image, ZXing::BarcodeFormat format) {
    std::vector<uint8_t> lum(size_t(image.Width) * image.Height);
    for (int y = 0; y < image.Height; ++y) {
        for (int x = 0; x < image.Width; ++x) {
            const uint32_t p = image.At(x, y);
            const uint32_t a = p >> 24;
            // Composite on white, then luminance.
            auto ch = [&](int shift) {
                // The pixel is 0xAARRGGBB. A fully transparent one becomes 255 and opaque black
                // stays 0; black at alpha 128 gives 127.
                return (((p >> shift) & 0xFF) * a + 255 * (255 - a)) / 255;
            };
            // The weights add up to 1000, so white stays exactly 255 in whole numbers.
            lum[size_t(y) * image.Width + x] =
                static_cast<uint8_t>((ch(16) * 299 + ch(8) * 587 + ch(0) * 114) / 1000);
        }
    }
    ZXing::DecodeHints hints;
    hints.setFormats(format);
    hints.setTryHarder(true);
    auto result =
        ZXing::ReadBarcode({lum.data(), image.Width, image.Height, ZXing::ImageFormat::Lum}, hints);
    return result.isValid() ? result.text() : "<unreadable>";
}

const Symbol kSymbols[] = {
    {20, "DADUZ-128 4600000000000", ZXing::BarcodeFormat::Code128, 50},
    {58, "https://example.com/молоко?id=42", ZXing::BarcodeFormat::QRCode, 0},
    {71, "0104600000000000215ABCDEF", ZXing::BarcodeFormat::DataMatrix, 0},
};

TEST(SceneBarcodes, RastersDecodeToThePayloadAtPrinterResolutions) {
    for (const Symbol& s : kSymbols) {
        // Three printer dots at 203 dpi a module: 0.375 mm, one module = 2 units.
        Scene scene = BarcodeScene(s, 0.375 * kMm / 2);
        for (int dpi : {203, 300, 600}) {
            const auto png = SceneExport::Raster(scene, dpi, false);
            EXPECT_EQ(Decode(scenes::ReadPng(png), s.format), s.data)
                << s.symbology << " @ " << dpi;
        }
        // For JPEG just the size of the output is checked, not that it can be read.
        const auto jpeg = SceneExport::Raster(scene, 300, true);
        EXPECT_GT(jpeg.size(), 100u);
    }
}

TEST(SceneBarcodes, SvgRenderedByRsvgDecodesToThePayload) {
    // mkdtemp writes the chosen name over the X characters, so this must be a writable array and
    // not a pointer to a literal.
    char tmpl[] = "/tmp/daduz-svg-XXXXXX";
    const std::string dir = mkdtemp(tmpl);
    for (const Symbol& s : kSymbols) {
        Scene scene = BarcodeScene(s, 0.375 * kMm / 2);
        const auto svg = SceneExport::SVG(scene);
        const std::string in = dir + "/code.svg", out = dir + "/code.png";
        // The temporary stream closes at the end of the statement, before rsvg-convert opens the
        // file.
        std::ofstream(in, std::ios::binary)
            .write(reinterpret_cast<const char*>(svg.data()), svg.size());
        // Points to pixels at 300 dpi. Each symbol overwrites the files of the one before, so it
        // has to be decoded within its own turn.
        const int width = static_cast<int>(scene.WidthPt() * 300 / 72);
        scenes::Run("rsvg-convert -w " + std::to_string(width) + " -o '" + out + "' '" + in + "'");
        const std::string bytes = FileBytes::ReadAll(out, 1 << 26);
        EXPECT_EQ(Decode(scenes::ReadPng({bytes.begin(), bytes.end()}), s.format), s.data)
            << s.symbology;
    }
    scenes::Run("rm -rf '" + dir + "'");
}

}  // namespace
}  // namespace daduz
