/*
 * Checks the text form of box shadows, the margin they need around a box, and the blur that
 * softens a mask. Parse gives layers of x, y, blur, spread and ARGB colour; Reach turns those
 * layers into left, top, right and bottom distances, while Blur works in place on an alpha mask
 * stored row by row.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <numeric>
#include <stdexcept>

#include "ui/model/layout/BoxShadow.h"

namespace daduz {
namespace {

TEST(BoxShadowTest, TheKitsShadowsAndRefusedTexts) {
    EXPECT_EQ(BoxShadow::Desk(),
              (BoxShadow::Layers{{0, 1, 2, 0, 0x24000000u}, {0, 6, 18, 0, 0x24000000u}}));
    EXPECT_EQ(BoxShadow::Popover(), (BoxShadow::Layers{{0, 6, 18, 0, 0x29000000u}}));
    EXPECT_EQ(BoxShadow::Parse("-2 3.5 0 1 #80FF0000"),
              (BoxShadow::Layers{{-2, 3.5, 0, 1, 0x80FF0000u}}));
    for (const char* bad :
         {"", "0 1 2 #24000000", "0 1 2 0 #240000", "0 1 -2 0 #24000000", "nan 1 2 0 #24000000",
          "1e308 1 2 0 #24000000", "0 1 2 0 #2400000g", "0 1 2 0 #24000000,", "0 1 2 0 24000000x"})
        EXPECT_THROW(BoxShadow::Parse(bad), std::invalid_argument) << bad;
}

TEST(BoxShadowTest, ReachFollowsOffsetBlurAndSpread) {
    // Each side is the largest over the layers of blur + spread, less or plus the offset, and not
    // below 0: the layer 0 6 18 0 gives 18 - 6 = 12 above and 18 + 6 = 24 below.
    EXPECT_EQ(BoxShadow::Reach(BoxShadow::Desk()), (std::array<int, 4>{18, 12, 18, 24}));
    EXPECT_EQ(BoxShadow::Reach(BoxShadow::Parse("30 0 2 0 #ff000000")),
              (std::array<int, 4>{0, 2, 32, 2}))
        << "an offset past the blur reaches nothing";
    EXPECT_EQ(BoxShadow::Reach({}), (std::array<int, 4>{0, 0, 0, 0}));
}

TEST(BoxShadowTest, BlurKeepsTheMassAndSpreadsAnEdge) {
    const int w = 120, h = 60;
    std::vector<float> alpha(w * h, 0);
    for (int y = 10; y < 50; ++y)
        for (int x = 30; x < 90; ++x)
            alpha[y * w + x] = 1;
    const double before = std::accumulate(alpha.begin(), alpha.end(), 0.0);
    BoxShadow::Blur(alpha, w, h, 12);
    EXPECT_NEAR(std::accumulate(alpha.begin(), alpha.end(), 0.0), before, before * 0.02);
    // Soft across the edge, solid well inside, symmetric around the box's centre.
    EXPECT_NEAR(alpha[30 * w + 30], 0.5, 0.08);
    EXPECT_GT(alpha[30 * w + 60], 0.95);
    EXPECT_GT(alpha[30 * w + 26], 0.05);
    EXPECT_LT(alpha[30 * w + 10], 0.01);
    // The box covers columns 30 to 89, so 33 and 86 mirror each other about 59.5.
    EXPECT_NEAR(alpha[30 * w + 33], alpha[30 * w + 86], 0.02);
    for (float a : alpha)
        ASSERT_TRUE(a >= 0 && a <= 1.0001f);
    // A zero or non-finite blur and a mismatched mask change nothing.
    std::vector<float> same = alpha;
    BoxShadow::Blur(same, w, h, 0);
    BoxShadow::Blur(same, w, h, std::numeric_limits<double>::quiet_NaN());
    // A width of 121 would need 7260 values, and the mask has 7200.
    BoxShadow::Blur(same, w + 1, h, 4);
    EXPECT_EQ(same, alpha);
}

}  // namespace
}  // namespace daduz
