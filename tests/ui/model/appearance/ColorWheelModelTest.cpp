/*
 * Checks the colour wheel's model without any window: colours turned into hue, saturation and
 * brightness and back, the disc's geometry, and the picture drawn for it. Hue runs from 0 to 1 for
 * a full turn, starting with red at the right and going anticlockwise. Input that is refused must
 * leave the model as it was, while sizes out of range are brought within limits. The picture tests
 * count builds to see when a cached picture is reused, then compare single pixels with the model's
 * own Rgb.
 */
#include "ui/model/appearance/ColorWheelModel.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <stdexcept>
#include <vector>

namespace daduz {
namespace {

constexpr double kNaN = std::numeric_limits<double>::quiet_NaN();

TEST(ColorWheelModelTest, AColourBecomesHueSaturationAndBrightness) {
    struct Case {
        std::vector<double> rgba;
        double hue, saturation, brightness;
    };
    // Greys keep the hue before them (blue, from the row above).
    const Case cases[] = {
        {{1, 0, 0, 1}, 0, 1, 1},
        {{0, 1, 0, 1}, 1.0 / 3, 1, 1},
        {{0, 0, 1, 1}, 2.0 / 3, 1, 1},
        {{0.5, 0.5, 0.5, 1}, 2.0 / 3, 0, 0.5},
        {{0, 0, 0, 0.25}, 2.0 / 3, 0, 0},
        {{1, 0, 1, 1}, 5.0 / 6, 1, 1},
        {{1, 0, 0.1, 1}, 1 - 0.1 / 6, 1, 1},
    };
    // One wheel takes all rows in order, so the greys depend on the blue row before them;
    // reordering the table changes the expected hues. The last row shows the wrap below red: (0 -
    // 0.1) / 6 is negative, and adding a full turn gives about 0.983.
    ColorWheelModel wheel({1, 1, 1, 1});
    for (const Case& c : cases) {
        wheel.Value(c.rgba);
        EXPECT_NEAR(wheel.Hue(), c.hue, 1e-12) << c.rgba[0] << " " << c.rgba[1] << " " << c.rgba[2];
        EXPECT_NEAR(wheel.Saturation(), c.saturation, 1e-12);
        EXPECT_DOUBLE_EQ(wheel.Brightness(), c.brightness);
        EXPECT_DOUBLE_EQ(wheel.Alpha(), c.rgba[3]);
    }
}

TEST(ColorWheelModelTest, AColourThatIsNotFourChannelsFromZeroToOneChangesNothing) {
    // Wrong counts, values just outside the range, NaN, infinity and a huge number. In the
    // infinite row the first three channels are valid, so a model that stored channels as it
    // checked them would be caught.
    const std::vector<std::vector<double>> bad = {
        {1, 0, 0}, {1, 0, 0, 1, 1}, {}, {-0.01, 0, 0, 1}, {1.01, 0, 0, 1}, {kNaN, 0, 0, 1},
        {0, 0, 0, std::numeric_limits<double>::infinity()}, {0, 0, 1e308, 1}};
    // Blue at half alpha has a hue, saturation and alpha that differ from what most of the bad
    // rows would leave behind.
    ColorWheelModel wheel({0, 0, 1, 0.5});
    for (const auto& rgba : bad) {
        try {
            wheel.Value(rgba);
            ADD_FAILURE() << "accepted " << rgba.size() << " values";
        } catch (const std::out_of_range& e) {
            // The text is checked as well as the type, which EXPECT_THROW alone would not do.
            EXPECT_STREQ(e.what(), "value");
        }
        EXPECT_NEAR(wheel.Hue(), 2.0 / 3, 1e-12);
        EXPECT_EQ(wheel.Saturation(), 1);
        EXPECT_EQ(wheel.Alpha(), 0.5);
    }
    EXPECT_THROW(ColorWheelModel({0.5, 0.5}), std::out_of_range);
    EXPECT_THROW(wheel.SetMinimumPictureBrightness(kNaN), std::out_of_range);
    EXPECT_THROW(wheel.SetMinimumPictureBrightness(1.5), std::out_of_range);
}

TEST(ColorWheelModelTest, HsvGivesBackTheColoursItWasMadeFrom) {
    // Hue 1 is hue 0: both are red.
    EXPECT_EQ(ColorWheelModel::Rgb(1, 1, 1, 1), ColorWheelModel::Rgb(0, 1, 1, 1));
    // The arguments are hue, saturation, brightness and alpha; the result is red, green, blue and
    // alpha.
    EXPECT_EQ(ColorWheelModel::Rgb(0, 1, 1, 0.3), (ColorWheelModel::Rgba{1, 0, 0, 0.3}));
    const std::vector<std::vector<double>> colours = {
        {0.898, 0.2235, 0.2078, 1}, {0.9843, 0.549, 0, 1}, {0.1804, 0.4784, 0.949, 1},
        {0.5569, 0.1412, 0.6667, 1}, {0, 0.6745, 0.7569, 1}, {0.2, 0.2, 0.2, 1}, {1, 1, 1, 1}};
    for (const auto& rgba : colours) {
        // A round trip through the constructor and Color. Greys and white have no hue of their
        // own, but at saturation 0 the hue does not affect the result.
        ColorWheelModel wheel(rgba);
        const ColorWheelModel::Rgba back = wheel.Color();
        for (int i = 0; i < 4; ++i)
            EXPECT_NEAR(back[i], rgba[i], 1e-12) << i;
    }
}

TEST(ColorWheelModelTest, TheDiscSquareAndThePointsOnIt) {
    const auto disc = ColorWheelModel::Circle(170, 170);
    // The disc takes the smaller side less 12, centred: 170 - 12 = 158 and (170 - 158) / 2 = 6.
    // For 300 by 210 it is 198 wide and starts at (300 - 198) / 2 = 51.
    EXPECT_EQ(disc.D, 158);
    EXPECT_EQ(disc.X, 6);
    EXPECT_EQ(disc.Y, 6);
    const auto wide = ColorWheelModel::Circle(300, 210);
    EXPECT_EQ(wide.D, 198);
    EXPECT_EQ(wide.X, 51);
    // An area too small for the margin, or a side that is NaN, still gives a diameter of 1.
    EXPECT_EQ(ColorWheelModel::Circle(5, 5).D, 1);
    EXPECT_EQ(ColorWheelModel::Circle(kNaN, 5).D, 1);

    struct Point {
        double x, y, hue, saturation;
    };
    // The centre is the disc's offset plus its radius, 85 on both axes. y grows downwards, so
    // points above the centre have a smaller y and a hue between 0 and 0.5.
    const double c = 6 + 79;
    const Point points[] = {
        {c + 79, c, 0, 1},           // the right edge: red
        {c, c - 39.5, 0.25, 0.5},    // half-way up
        {c - 79, c, 0.5, 1},         // the left edge
        {c, c + 79, 0.75, 1},        // the bottom
        {c, c, 0, 0},                // the centre
        {c + 500, c, 0, 1},          // outside the disc: that direction, saturated
        {c - 10, c - 1000, 0.25 + std::atan(10.0 / 1000) / (2 * M_PI), 1},
    };
    for (const Point& p : points) {
        const auto at = ColorWheelModel::At(disc, p.x, p.y);
        EXPECT_NEAR(at[0], p.hue, 1e-9) << p.x << "," << p.y;
        EXPECT_NEAR(at[1], p.saturation, 1e-9) << p.x << "," << p.y;
    }
}

TEST(ColorWheelModelTest, ThePictureSizeFollowsTheScalingWithinItsCap) {
    struct Case {
        double d, scaling;
        int pixels;
    };
    // The size is the diameter times the scaling in whole pixels, kept from 1 to 1024: 158 × 1.25
    // = 197.5 becomes 198. 158 × 1e308 overflows to infinity and must end at the cap, while NaN
    // and negative products end at 1.
    const Case cases[] = {{158, 2, 316},  {158, 1, 158}, {158, 1.25, 198}, {158, 10, 1024},
                          {158, 1e308, 1024}, {158, 1e-20, 1}, {158, kNaN, 1}, {0.2, 1, 1},
                          {158, -2, 1}};
    for (const Case& c : cases)
        EXPECT_EQ(ColorWheelModel::PictureSize(c.d, c.scaling), c.pixels) << c.d << " × " << c.scaling;
}

TEST(ColorWheelModelTest, ThePictureIsDrawnAgainOnlyForANewSizeOrBrightness) {
    // The brightness is the largest channel, here 0.9, which is above the minimum set next.
    ColorWheelModel wheel({0.9, 0.9, 0.9, 1});
    wheel.SetMinimumPictureBrightness(0.4);
    EXPECT_EQ(wheel.Image(64).Brightness, 0.9);
    EXPECT_EQ(wheel.Builds(), 1);
    // Dragging changes hue and saturation only.
    wheel.Set(0.3, 0.7, 0.9);
    wheel.Image(64);
    EXPECT_EQ(wheel.Builds(), 1);
    wheel.Value({0.3, 0.3, 0.3, 1});
    // 0.3 is raised to the minimum of 0.4, which differs from the 0.9 drawn before, so a second
    // build is due. The 0.2 that follows is raised to the same 0.4 and reuses the picture.
    EXPECT_EQ(wheel.Image(64).Brightness, 0.4);
    EXPECT_EQ(wheel.Builds(), 2);
    wheel.Value({0.2, 0.2, 0.2, 1});
    EXPECT_EQ(wheel.Image(64).Brightness, 0.4);
    EXPECT_EQ(wheel.Builds(), 2);
    EXPECT_EQ(wheel.Image(65).Size, 65);
    EXPECT_EQ(wheel.Builds(), 3);
    // 5000 is capped at 1024, and the repeated request finds that capped size already drawn: two
    // calls, one build.
    EXPECT_EQ(wheel.Image(5000).Size, 1024);
    EXPECT_EQ(wheel.Image(5000).Bytes.size(), 1024u * 1024 * 4);
    EXPECT_EQ(wheel.Builds(), 4);
    // After a release the same size and brightness have to be drawn anew, so the count rises
    // although nothing else changed.
    wheel.Release();
    wheel.Image(1024);
    EXPECT_EQ(wheel.Builds(), 5);
}

TEST(ColorWheelModelTest, TheDiscHasItsHuesAroundAndWhiteInTheMiddle) {
    const int n = 100;
    ColorWheelModel wheel({1, 1, 1, 1});
    const auto& picture = wheel.Image(n);
    auto pixel = [&](int row, int column) {
        // Rows follow each other from the top, with four bytes per pixel.
        const uint8_t* p = &picture.Bytes[(static_cast<size_t>(row) * n + column) * 4];
        return std::array<int, 4>{p[0], p[1], p[2], p[3]};  // blue, green, red, alpha
    };
    // The corners lie about 70 pixels from the centre, well outside the radius of 50, so they are
    // fully transparent.
    EXPECT_EQ(pixel(0, 0), (std::array<int, 4>{0, 0, 0, 0}));
    EXPECT_EQ(pixel(99, 99), (std::array<int, 4>{0, 0, 0, 0}));
    // Near the centre: almost white, opaque.
    const auto middle = pixel(49, 50);
    EXPECT_EQ(middle[3], 255);
    for (int i = 0; i < 3; ++i)
        EXPECT_GE(middle[i], 250) << i;
    // Hue 0 to the right, 1/3 up and to the left, 2/3 down and to the left; each pixel is
    // exactly the colour of its centre's direction and distance.
    for (const auto& [row, column] : {std::pair{49, 97}, {20, 35}, {80, 35}, {10, 50}, {60, 5}}) {
        // Measured from the pixel's centre, hence the 0.5, with y turned to point upwards.
        const double x = column + 0.5 - 50, y = 50 - row - 0.5;
        const double dist = std::hypot(x, y);
        // atan2 is negative below the centre; adding 1 and taking the fraction brings the hue into
        // the range from 0 to 1. Row 80, column 35 gives about -0.321, which becomes 0.679.
        const double hue = std::atan2(y, x) / (2 * M_PI) + 1;
        const auto rgb = ColorWheelModel::Rgb(hue - std::floor(hue), std::min(1.0, dist / 50), 1, 1);
        // The edge fades over one pixel: full up to 49.5 from the centre, half at 50, nothing from
        // 50.5 on.
        const double coverage = std::clamp(50 - dist + 0.5, 0.0, 1.0);
        const auto got = pixel(row, column);
        // Colours are stored multiplied by the coverage, and blue comes first, so red is at index
        // 2.
        EXPECT_EQ(got[2], std::lround(rgb[0] * coverage * 255)) << row << "," << column;
        EXPECT_EQ(got[1], std::lround(rgb[1] * coverage * 255)) << row << "," << column;
        EXPECT_EQ(got[0], std::lround(rgb[2] * coverage * 255)) << row << "," << column;
        EXPECT_EQ(got[3], std::lround(coverage * 255));
    }
    // An absolute check beside the computed ones: at a saturation of about 0.95 red stays full and
    // green falls to about 15.
    const auto right = pixel(49, 97);
    EXPECT_GT(right[2], 240);
    EXPECT_LT(right[1], 20);
    // Premultiplied: no channel above its alpha, also on the soft edge.
    for (size_t i = 0; i < picture.Bytes.size(); i += 4)
        for (int k = 0; k < 3; ++k)
            ASSERT_LE(picture.Bytes[i + k], picture.Bytes[i + 3]) << i / 4;
}

}  // namespace
}  // namespace daduz
