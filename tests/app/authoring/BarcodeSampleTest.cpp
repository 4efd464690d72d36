// Renders the barcode sample widget into an image and checks its pixels: with a record the symbol
// must decode again from a white card with a shadow, and without one the card must show its error
// look in each theme listed. Drawn makes the image, Read decodes it, and Token gives the colours
// to compare with. The define has to stand before the ZXing header, where it makes text() return a
// std::string.
#define ZX_USE_UTF8 1

#include "app/authoring/BarcodeSample.h"

#include <ZXing/ReadBarcode.h>
#include <gtest/gtest.h>

#include <QImage>
#include <QPainter>

#include "barcode/BarcodeRules.h"
#include "editor/EditorTestSupport.h"
#include "ui/model/appearance/DesignTokens.h"
#include "ui/qt/controls/ControlsFixture.h"

namespace daduz {
namespace {

using namespace testing_controls;

// The sample drawn over a grey panel, at `scale` device pixels a point.
QImage Drawn(BarcodeSample& sample, double scale = 1) {
    QImage image(QSize(int(sample.width() * scale), int(sample.height() * scale)),
                 QImage::Format_ARGB32_Premultiplied);
    // With the ratio set, painting works in points: at scale 3 a 300 × 140 widget fills 900 × 420
    // pixels.
    image.setDevicePixelRatio(scale);
    image.fill(QColor(200, 200, 200));
    // DrawChildren alone leaves out the widget's background, so the grey stays wherever the sample
    // paints nothing.
    sample.render(&image, QPoint(), QRegion(), QWidget::DrawChildren);
    return image;
}

QColor Token(const char* token, const char* mode) {
    return QColor(QString::fromUtf8(DesignTokens::Hex(token, mode).data()));
}

std::string Read(const QImage& drawn, ZXing::BarcodeFormat format) {
    const QImage grey = drawn.convertToFormat(QImage::Format_Grayscale8);
    ZXing::DecodeHints hints;
    hints.setFormats(format);
    hints.setTryHarder(true);
    // The row stride is passed because QImage pads its rows to 4 bytes.
    const ZXing::ImageView view(grey.constBits(), grey.width(), grey.height(),
                                ZXing::ImageFormat::Lum, grey.bytesPerLine());
    const auto result = ZXing::ReadBarcode(view, hints);
    return result.isValid() ? result.text() : "";
}

BarcodeRecord Encoded(const char* kind, const char* value) {
    JsonValue e = test::Element(kind, 0, 0, 40, 20);
    e.Set("barcodeValue", JsonValue::String(value));
    return BarcodeRules::Encode(e);
}

TEST(BarcodeSampleTest, TheSymbolLiesOnAWhiteShadowedCardAndReadsBack) {
    test::Definitions();
    Controls c("probe", "Light");
    BarcodeSample sample(c.styles);
    sample.resize(300, 140);
    sample.SetRecord(Encoded("ean13", "4601234567893"));
    const QRectF card = BarcodeSample::Card(300, 140);
    // The card is centred: (300 - 180) / 2 = 60 and (140 - 90) / 2 = 25.
    EXPECT_EQ(card, QRectF(60, 25, 180, 90));
    const QImage drawn = Drawn(sample, 3);
    EXPECT_EQ(Read(drawn, ZXing::BarcodeFormat::EAN13), "4601234567893");
    const auto px = [&](double x, double y) { return QColor(drawn.pixel(int(x * 3), int(y * 3))); };
    // White inside the margin round the symbol; the shadow below the card darkens the panel,
    // which keeps its grey far from it.
    EXPECT_EQ(px(card.x() + 5, card.y() + 45), QColor(Qt::white));
    EXPECT_EQ(px(5, 5), QColor(200, 200, 200));
    // The card ends at y = 115. The shadow must be clearly darker 2 points below it, and fainter
    // but still there at 12.
    EXPECT_LT(px(150, card.bottom() + 2).red(), 200 - 8);
    EXPECT_LT(px(150, card.bottom() + 12).red(), 200);
    EXPECT_GT(px(150, card.bottom() + 12).red(), px(150, card.bottom() + 2).red());
    // The symbol fills the card but for the 12 px margin, keeping its proportions.
    const auto at = BarcodeSample::Place(card, 100, 50);
    // Height decides, as 66 / 50 = 1.32 is less than the width's 156 / 100 = 1.56. The symbol is
    // then 132 wide, so it starts 66 left of the centre at 150, and 12 below the card's top at 25.
    EXPECT_NEAR(at.Scale, 1.32, 1e-9);  // 66 px of height for 50 units
    EXPECT_NEAR(at.Origin.x(), 150 - 66, 1e-9);
    EXPECT_NEAR(at.Origin.y(), 37, 1e-9);
}

TEST(BarcodeSampleTest, WithoutASymbolTheCardSaysTheCodeIsInvalidInTheThemesErrorColours) {
    test::Definitions();
    for (const auto& [theme, mode] :
         {std::pair{"Light", "Light"}, std::pair{"Gray", "Light"}, std::pair{"Dark", "Dark"}}) {
        Controls c("probe", theme);
        BarcodeSample sample(c.styles);
        sample.resize(300, 140);
        EXPECT_EQ(sample.Mode(), mode) << theme;
        const QImage drawn = Drawn(sample);
        const QRectF card = BarcodeSample::Card(300, 140);
        EXPECT_EQ(QColor(drawn.pixel(int(card.x()) + 8, int(card.y()) + 8)),
                  Token("ErrorBack", mode))
            << theme;
        // The border: dashes of 4 on, 3 off in the error icon's colour along the top.
        const QColor line = Token("ErrorIcon", mode);
        std::vector<int> starts;
        // Starting as on skips a dash already under way at the first pixel, whose true start isn't
        // known. Only changes from off to on are recorded, and 4 + 3 puts them 7 apart.
        bool on = true;
        for (int x = int(card.x()) + 2; x < int(card.right()) - 2; ++x) {
            const bool now = QColor(drawn.pixel(x, int(card.y()))) == line;
            if (now && !on)
                starts.push_back(x);
            on = now;
        }
        ASSERT_GE(starts.size(), 10u) << theme;
        for (size_t i = 1; i < starts.size(); ++i)
            EXPECT_EQ(starts[i] - starts[i - 1], 7) << theme;
        // "Неверный код" in the middle, in the error text colour.
        int ink = 0;
        const QColor text = Token("ErrorText", mode);
        // Only pixels of exactly the text colour count; the blended edges of the letters don't.
        for (int y = int(card.center().y()) - 8; y <= int(card.center().y()) + 8; ++y)
            for (int x = int(card.x()) + 20; x < int(card.right()) - 20; ++x)
                ink += QColor(drawn.pixel(x, y)) == text;
        EXPECT_GT(ink, 30) << theme;
    }
}

}  // namespace
}  // namespace daduz
