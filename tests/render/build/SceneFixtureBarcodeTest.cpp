// Real label files built into scenes, drawn at 300 dpi and read back by zxing-cpp.
#include <gtest/gtest.h>

#include "core/json/ValueRules.h"
#include "render/SceneBuildSupport.h"

namespace daduz {
namespace {

using test::kPt;

struct Expected {
    const char* file;
    size_t index;
    ZXing::BarcodeFormat format;
    const char* text;  // as zxing 1.4 reports it: no start/stop characters, no symbology id
};

// The symbols zxing-cpp 1.4 reads; the postal kinds, MSI, pharmacode and the
// limited databar are beyond it.
const Expected kSymbols[] = {
    {"labels/barcodes-retail.qx", 0, ZXing::BarcodeFormat::EAN13, "5901234123457"},
    {"labels/barcodes-retail.qx", 1, ZXing::BarcodeFormat::EAN8, "12345670"},
    {"labels/barcodes-retail.qx", 2, ZXing::BarcodeFormat::UPCA, "123456789012"},
    {"labels/barcodes-retail.qx", 3, ZXing::BarcodeFormat::UPCE, "01234565"},
    {"labels/barcodes-retail.qx", 4, ZXing::BarcodeFormat::EAN13, "9780306406157"},
    {"labels/barcodes-linear.qx", 0, ZXing::BarcodeFormat::Code128, "123456"},
    {"labels/barcodes-linear.qx", 1, ZXing::BarcodeFormat::Code128, "ABC123"},
    {"labels/barcodes-linear.qx", 2, ZXing::BarcodeFormat::Code128, "Abc123"},
    {"labels/barcodes-linear.qx", 3, ZXing::BarcodeFormat::Code128, "123456"},
    {"labels/barcodes-linear.qx", 4, ZXing::BarcodeFormat::Code39, "ABC123"},
    {"labels/barcodes-linear.qx", 5, ZXing::BarcodeFormat::Code93, "ABC123"},
    {"labels/barcodes-linear.qx", 6, ZXing::BarcodeFormat::ITF, "123456"},
    {"labels/barcodes-linear.qx", 8, ZXing::BarcodeFormat::Codabar, "123456"},
    // The pharmacy number is Code 39 with its "-" and check digit.
    {"labels/barcodes-linear.qx", 10, ZXing::BarcodeFormat::Code39, "-12345678"},
    {"labels/barcodes-gs1.qx", 0, ZXing::BarcodeFormat::Code128, "0109501101530003"},
    // The serial shipping code gets its application identifier 00 and its check digit.
    {"labels/barcodes-gs1.qx", 1, ZXing::BarcodeFormat::Code128, "00123456789012345675"},
    // Bars and bearer box merged into one outline.
    {"labels/barcodes-gs1.qx", 2, ZXing::BarcodeFormat::ITF, "12345678901231"},
    {"labels/barcodes-gs1.qx", 3, ZXing::BarcodeFormat::DataBar, "09501101530003"},
    {"labels/barcodes-gs1.qx", 5, ZXing::BarcodeFormat::DataBarExpanded,
     "(01)09501101530003(10)AB12"},
    {"labels/barcodes-matrix.qx", 0, ZXing::BarcodeFormat::QRCode, "Daduz Dorvane"},
    {"labels/barcodes-matrix.qx", 2, ZXing::BarcodeFormat::DataMatrix, "Daduz Dorvane"},
    // The variable-length serial (21) ends with a group separator before (93).
    {"labels/barcodes-matrix.qx", 3, ZXing::BarcodeFormat::DataMatrix,
     "010460000000000821ABC123\x1D"
     "93Ab1c"},
    {"labels/barcodes-matrix.qx", 4, ZXing::BarcodeFormat::PDF417, "Daduz Dorvane"},
    {"labels/barcodes-matrix.qx", 5, ZXing::BarcodeFormat::Aztec, "Daduz Dorvane"},
};

class SceneFixtureBarcodes : public ::testing::TestWithParam<Expected> {};

TEST_P(SceneFixtureBarcodes, DecodeAt300Dpi) {
    const Expected& e = GetParam();
    JsonValue doc = test::ReadLabel(e.file);
    const JsonValue element = test::At(doc, e.index);
    Scene scene = test::Compose(test::Keep(doc, {e.index}));
    ASSERT_EQ(scene.Codes().size(), 1u);
    const Bitmap bitmap = test::Draw(scene, 300);
    // The element's frame with a margin, in pixels.
    const double s = 300 / 25.4;
    const int x = int((ValueRules::N(element, "xMM") - 3) * s);
    const int y = int((ValueRules::N(element, "yMM") - 2) * s);
    const int w = int((ValueRules::N(element, "widthMM") + 6) * s);
    const int h = int((ValueRules::N(element, "heightMM") + 4) * s);
    EXPECT_EQ(test::ReadIn(bitmap, e.format, x, y, w, h), e.text);
}

INSTANTIATE_TEST_SUITE_P(Labels, SceneFixtureBarcodes, ::testing::ValuesIn(kSymbols));

// The caption of a barcode element: its paths after the bars (one rectangle each).
std::vector<std::string> CaptionOf(const Scene& scene) {
    std::vector<std::string> caption;
    const size_t bars = scene.Codes().at(0).Rects().size();
    size_t seen = 0;
    for (const ScenePath& p : scene.Paths()) {
        if (p.ElementId != "$paper" && seen++ >= bars) {
            caption.push_back(p.Svg);
        }
    }
    return caption;
}

TEST(SceneBarcodeCaptions, AControlCharacterIsShownAsASpaceAndStaysInTheSymbol) {
    // Code 128 A takes ASCII 0–95, so a tab; Code 128 B takes DEL. Neither has a glyph.
    struct Case {
        size_t index;
        std::string value;
        std::string shown;
    } cases[] = {
        {1, "AB\tC", "AB C"},
        {2,
         "Ab\x7F"
         "c",
         "Ab c"},
        {0, "12\t34", "12 34"},
    };
    for (const Case& c : cases) {
        JsonValue doc = test::ReadLabel("labels/barcodes-linear.qx");
        test::At(doc, c.index).Set("barcodeValue", JsonValue::String(c.value));
        const JsonValue element = test::At(doc, c.index);
        const Scene scene = test::Compose(test::Keep(doc, {c.index}));
        JsonValue spaced = doc;
        test::At(spaced, c.index).Set("barcodeValue", JsonValue::String(c.shown));
        const Scene reference = test::Compose(test::Keep(spaced, {c.index}));
        EXPECT_FALSE(CaptionOf(scene).empty()) << c.shown;
        EXPECT_EQ(CaptionOf(scene), CaptionOf(reference)) << c.shown;

        const Bitmap bitmap = test::Draw(scene, 300);
        const double s = 300 / 25.4;
        EXPECT_EQ(test::ReadIn(bitmap, ZXing::BarcodeFormat::Code128,
                               int((ValueRules::N(element, "xMM") - 3) * s),
                               int((ValueRules::N(element, "yMM") - 2) * s),
                               int((ValueRules::N(element, "widthMM") + 6) * s),
                               int((ValueRules::N(element, "heightMM") + 4) * s)),
                  c.value)
            << c.shown;
    }
}

// The share of pixels where the two pictures differ by more than a quarter of the range,
// the second read through `map`; a band of 20 pixels along the edges, where the label's
// rounded corners and antialiased outline meet the white page, is left out.
template <class Map>
double Differing(const Bitmap& a, const Bitmap& b, Map map) {
    EXPECT_EQ(a.Width(), b.Width());
    EXPECT_EQ(a.Height(), b.Height());
    const auto ga = test::Gray(a);
    const auto gb = test::Gray(b);
    size_t differing = 0;
    size_t total = 0;
    for (int y = 20; y < a.Height() - 20; ++y) {
        for (int x = 20; x < a.Width() - 20; ++x) {
            ++total;
            const int u = ga[size_t(y) * a.Width() + x];
            const int v = map(gb, x, y);
            differing += std::abs(u - v) > 64;
        }
    }
    return double(differing) / total;
}

TEST(SceneOutputFlags, MirrorAndInvertFlipAndInvertThePixels) {
    JsonValue doc = test::ReadLabel("sample-label.qx");
    // 690 pixels at 300 dpi, so the mirror axis falls on a pixel edge.
    doc.Find("daduz")->Set("widthMM", JsonValue::Number(58.4199));
    const Bitmap plain = test::Draw(test::Compose(doc), 300);
    ASSERT_EQ(plain.Width(), 690);
    JsonValue mirrored = doc;
    mirrored.Set("mirrorsOutput", JsonValue::Bool(true));
    const Bitmap flipped = test::Draw(test::Compose(mirrored), 300);
    const int w = plain.Width();
    const auto mirror = [w](const std::vector<uint8_t>& g, int x, int y) {
        return int(g[size_t(y) * w + (w - 1 - x)]);
    };
    const auto same = [w](const std::vector<uint8_t>& g, int x, int y) {
        return int(g[size_t(y) * w + x]);
    };
    EXPECT_LT(Differing(plain, flipped, mirror), 0.002);
    EXPECT_GT(Differing(plain, flipped, same), 0.05) << "the label is not symmetric";

    JsonValue inverted = doc;
    inverted.Set("invertsOutput", JsonValue::Bool(true));
    const Bitmap negative = test::Draw(test::Compose(inverted), 300);
    const auto invert = [w](const std::vector<uint8_t>& g, int x, int y) {
        return 255 - int(g[size_t(y) * w + x]);
    };
    EXPECT_LT(Differing(plain, negative, invert), 0.002);
}

}  // namespace
}  // namespace daduz
