#include <gtest/gtest.h>

#include "TemplatesTestSupport.h"
#include "render/build/SceneBuilder.h"
#include "render/text/TextShaper.h"
#include "templates/DocumentThumbnail.h"

namespace daduz::test {
namespace {

uint8_t Alpha(const Bitmap& b, int x, int y) {
    return static_cast<uint8_t>(b.PixelAt(x, y) >> 24);
}

JsonValue Holder(const std::string& shape) {
    JsonValue document = ElementOperations::Blank(58, 40);
    document.Find("daduz")->Set("shape", JsonValue::String(shape));
    JsonValue holder = JsonValue::MakeObject();
    holder.Set("document", std::move(document));
    return holder;
}

TEST_F(TemplatesTest, AThumbnailIsAWhiteCardCentredOnTransparencyWithAShadowWhenThereIsRoom) {
    TextShaper shaper;
    const SceneBuilder scenes;
    const DocumentThumbnail::Build builder = [&](const JsonValue& d) { return scenes.Build(d, &shaper); };
    // 58 × 40 mm at 424 × 340 with margins 16: the card fills the width, centred down.
    const Bitmap card = DocumentThumbnail::Make(Holder("roundedRectangle"), 424, 340, 16, 16, builder);
    const double r = std::min(392 / (58 * 72 / 25.4), 308 / (40 * 72 / 25.4));
    const int top = static_cast<int>(std::lround((340 - 40 * 72 / 25.4 * r) / 2));
    EXPECT_EQ(card.PixelAt(212, 170), 0xFFFFFFFFu);
    EXPECT_EQ(Alpha(card, 17, 170), 255);
    EXPECT_EQ(Alpha(card, 2, 170), 0);
    EXPECT_EQ(Alpha(card, 212, 2), 0);
    // The shadow lies under the card, 2 px down and soft: black, faint, fading away.
    const uint32_t below = card.PixelAt(212, 340 - top + 2);
    EXPECT_GT(below >> 24, 0u);
    EXPECT_LE(below >> 24, 0x2Eu);
    EXPECT_EQ(below & 0x00FFFFFFu, 0u);
    EXPECT_GT(Alpha(card, 212, 340 - top + 1), Alpha(card, 212, 340 - top + 6));
    EXPECT_EQ(Alpha(card, 212, 340 - top + 14), 0);

    // An ellipse: the corners of its box stay transparent.
    const Bitmap ellipse =
        DocumentThumbnail::Make(Holder("ellipse"), 424, 340, 16, 16, builder);
    EXPECT_EQ(ellipse.PixelAt(212, 170), 0xFFFFFFFFu);
    EXPECT_EQ(Alpha(ellipse, 20, top + 3), 0);
    EXPECT_EQ(Alpha(ellipse, 404, 340 - top - 3), 0);

    // The sheet window's 108 × 84 with margins 6: no shadow at all.
    const Bitmap small =
        DocumentThumbnail::Make(Holder("roundedRectangle"), 108, 84, 6, 6, builder);
    EXPECT_EQ(small.PixelAt(54, 42), 0xFFFFFFFFu);
    for (int y = 0; y < 84; ++y)
        for (int x = 0; x < 108; ++x) {
            const uint32_t p = small.PixelAt(x, y);
            ASSERT_TRUE((p >> 24) == 0 || (p & 0x00FFFFFFu) != 0) << x << "," << y;
        }
}

TEST_F(TemplatesTest, TheBlurSpreadsCoverageAndKeepsItsSum) {
    std::vector<float> alpha(21 * 21, 0.0f);
    alpha[10 * 21 + 10] = 1;
    DocumentThumbnail::BlurAlpha(alpha, 21, 21, 3);
    float sum = 0;
    for (float a : alpha)
        sum += a;
    EXPECT_NEAR(sum, 1.0f, 1e-3);
    EXPECT_GT(alpha[10 * 21 + 10], alpha[10 * 21 + 13]);
    EXPECT_NEAR(alpha[10 * 21 + 13], alpha[13 * 21 + 10], 1e-6);
}

}  // namespace
}  // namespace daduz::test
