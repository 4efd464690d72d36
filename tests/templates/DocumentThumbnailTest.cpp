/*
 * Renders real documents into small card bitmaps and checks chosen pixels, then checks the blur
 * behind the shadow on its own. The thumbnail test hands DocumentThumbnail::Make a builder lambda
 * that turns the document into a scene, so shaper and scene builder must outlive the calls that
 * use it. Pixel positions are derived from the same millimetre-to-point arithmetic as the layout
 * instead of being typed in. The blur is compared with a slow reference convolution kept here, and
 * that comparison is exact, down to float rounding.
 */
#include <gtest/gtest.h>

#include <cmath>

#include "TemplatesTestSupport.h"
#include "render/build/SceneBuilder.h"
#include "render/text/TextShaper.h"
#include "templates/DocumentThumbnail.h"

namespace daduz::test {
namespace {

// Pixels are 32-bit with alpha in the top byte, so opaque white is 0xFFFFFFFF and a faint black
// shadow is 0x2E000000 or less.
uint8_t Alpha(const Bitmap& b, int x, int y) {
    return static_cast<uint8_t>(b.PixelAt(x, y) >> 24);
}

// Make expects the document nested under "document", as templates hold it, so the blank 58 × 40
// label is wrapped after its shape is set.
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
    // The available box is 392 × 308 px and the label 164.4 × 113.4 pt, so r = min(2.384, 2.716) =
    // 2.384. The card is then about 270.3 px high and top rounds to 35, which puts its lower edge
    // near row 305.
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
    // Rows 306 and 311 show the fade, and row 319 must be back to full transparency.
    EXPECT_GT(Alpha(card, 212, 340 - top + 1), Alpha(card, 212, 340 - top + 6));
    EXPECT_EQ(Alpha(card, 212, 340 - top + 14), 0);

    // An ellipse: the corners of its box stay transparent.
    const Bitmap ellipse =
        DocumentThumbnail::Make(Holder("ellipse"), 424, 340, 16, 16, builder);
    EXPECT_EQ(ellipse.PixelAt(212, 170), 0xFFFFFFFFu);
    // Points (20, 38) and (404, 302) lie inside the bounding box but outside the ellipse; a
    // rectangular fill or clip would colour them.
    EXPECT_EQ(Alpha(ellipse, 20, top + 3), 0);
    EXPECT_EQ(Alpha(ellipse, 404, 340 - top - 3), 0);

    // The sheet window's 108 × 84 with margins 6: no shadow at all.
    const Bitmap small =
        DocumentThumbnail::Make(Holder("roundedRectangle"), 108, 84, 6, 6, builder);
    EXPECT_EQ(small.PixelAt(54, 42), 0xFFFFFFFFu);
    // A shadow pixel is black with some alpha, so each visible pixel must carry some colour.
    // Softened white edges pass this test.
    for (int y = 0; y < 84; ++y)
        for (int x = 0; x < 108; ++x) {
            const uint32_t p = small.PixelAt(x, y);
            ASSERT_TRUE((p >> 24) == 0 || (p & 0x00FFFFFFu) != 0) << x << "," << y;
        }
}

TEST_F(TemplatesTest, TheBlurSpreadsCoverageAndKeepsItsSum) {
    // A single lit pixel in the middle. For sigma 3 the reference kernel reaches 9 px, so from
    // column 10 it spans 1 to 19 and nothing falls off the edge, which is why the sum can stay 1.
    std::vector<float> alpha(21 * 21, 0.0f);
    alpha[10 * 21 + 10] = 1;
    DocumentThumbnail::BlurAlpha(alpha, 21, 21, 3);
    float sum = 0;
    for (float a : alpha)
        sum += a;
    EXPECT_NEAR(sum, 1.0f, 1e-3);
    EXPECT_GT(alpha[10 * 21 + 10], alpha[10 * 21 + 13]);
    // Three columns right and three rows down must match, so both passes use the same kernel.
    EXPECT_NEAR(alpha[10 * 21 + 13], alpha[13 * 21 + 10], 1e-6);
}

// A plain two-pass convolution, edges clamped to nothing: what the blur must give exactly.
std::vector<float> NaiveBlur(std::vector<float> a, int w, int h, double sigma) {
    const int r = static_cast<int>(std::ceil(sigma * 3));
    std::vector<float> kernel(static_cast<size_t>(2 * r + 1));
    double sum = 0;
    for (int i = -r; i <= r; ++i) {
        const double k = std::exp(-(i * i) / (2 * sigma * sigma));
        kernel[static_cast<size_t>(i + r)] = static_cast<float>(k);
        sum += k;
    }
    // Normalised once over the full kernel, not again at the edges, so coverage near a border
    // fades as if the outside were empty.
    for (float& k : kernel)
        k = static_cast<float>(k / sum);
    std::vector<float> b(a.size());
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x) {
            float v = 0;
            for (int k = -r; k <= r; ++k)
                if (x + k >= 0 && x + k < w)
                    v += kernel[static_cast<size_t>(k + r)] * a[static_cast<size_t>(y * w + x + k)];
            // The row pass writes to a second buffer; writing into a would feed blurred values to
            // later pixels.
            b[static_cast<size_t>(y * w + x)] = v;
        }
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x) {
            float v = 0;
            for (int k = -r; k <= r; ++k)
                if (y + k >= 0 && y + k < h)
                    v += kernel[static_cast<size_t>(k + r)] * b[static_cast<size_t>((y + k) * w + x)];
            a[static_cast<size_t>(y * w + x)] = v;
        }
    return a;
}

TEST_F(TemplatesTest, TheBlurEqualsAPlainConvolutionAtEverySizeAndEdge) {
    // Sizes smaller than the kernel matter most: 1 × 1 has a single sample under 19 taps, and 64 ×
    // 2 is lower than the 8 px reach of sigma 2.5.
    const struct {
        int W, H;
        double Sigma;
    } cases[] = {{1, 1, 3}, {5, 3, 3}, {40, 30, 3}, {7, 50, 0.4}, {64, 2, 2.5}};
    for (const auto& c : cases) {
        std::vector<float> alpha(static_cast<size_t>(c.W * c.H));
        for (size_t i = 0; i < alpha.size(); ++i)
            alpha[i] = (i * 7919 % 13 < 6) ? 1.0f : static_cast<float>(i % 5) / 4;
        // An empty row among full ones.
        if (c.H > 2)
            std::fill(alpha.begin() + c.W, alpha.begin() + 2 * c.W, 0.0f);
        const std::vector<float> expected = NaiveBlur(alpha, c.W, c.H, c.Sigma);
        DocumentThumbnail::BlurAlpha(alpha, c.W, c.H, c.Sigma);
        // Exact float equality: a faster blur must keep the same kernel rounding and order of
        // additions, so skipping zeros is fine but regrouping sums may not be.
        EXPECT_EQ(alpha, expected) << c.W << "×" << c.H;
    }
}

}  // namespace
}  // namespace daduz::test
