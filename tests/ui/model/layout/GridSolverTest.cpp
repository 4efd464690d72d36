#include "ui/model/layout/GridSolver.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

using namespace daduz;

namespace {

constexpr double kInf = std::numeric_limits<double>::infinity();
constexpr double kNaN = std::numeric_limits<double>::quiet_NaN();

GridTrackNeed Want(double desired) {
    return {desired, 0, kInf};
}
GridTrackNeed Between(double min, double max) {
    return {0, min, max};
}
GridTrackNeed AtLeast(double min) {
    return {0, min, kInf};
}

TEST(GridSolver, PlacesTheWindowsGrids) {
    struct Case {
        const char* text;
        std::vector<GridTrackNeed> needs;
        double spacing;
        double available;
        std::vector<double> sizes;
    } cases[] = {
        // A quantity field and its steppers.
        {"48,21", {}, 0, 100, {48, 21}},
        {"48,21", {}, 0, 40, {48, 21}},
        // Icon and text of a list row, column spacing 10.
        {"20,*", {}, 10, 300, {20, 270}},
        {"20,*", {}, 10, 25, {20, 0}},
        // A field note: the icon takes its size, the text the rest.
        {"Auto,*", {Want(14), Want(500)}, 4, 200, {14, 182}},
        {"Auto,*", {Want(14), Want(500)}, 4, 10, {14, 0}},
        {"18,*,Auto", {{}, {}, Want(90)}, 10, 400, {18, 272, 90}},
        // A print queue header: a fixed column, a resizable one, the rest, the last.
        {"16!,96,*,190", {}, 0, 500, {16, 96, 198, 190}},
        {"16!,96,*,190", {}, 0, 200, {16, 96, 0, 190}},
        // The home window: column 0 between 312 and 432, column 2 at least 480.
        {"352,16,*", {Between(312, 432), {}, AtLeast(480)}, 0, 1000, {352, 16, 632}},
        {"352,16,*", {Between(312, 432), {}, AtLeast(480)}, 0, 700, {352, 16, 480}},
        // Three action tiles.
        {"*,16,*,16,*", {}, 0, 632, {200, 16, 200, 16, 200}},
        {"*,16,*,16,*", {}, 0, 35, {1, 16, 1, 16, 1}},
        {"*,16,*,16,*", {}, 0, 20, {0, 16, 0, 16, 0}},
        // A progress bar at 30 %: weights set later, and the empty start.
        {"0*,1*", {}, 0, 200, {0, 200}},
        {"0.3*,0.7*", {}, 0, 200, {60, 140}},
        // The sheet window's wide columns.
        {"240,1,300,1,*,1,280", {}, 0, 1060, {240, 1, 300, 1, 237, 1, 280}},
        // Stars by weight, a share under a minimum or over a maximum pinned there.
        {"2*,*", {}, 0, 300, {200, 100}},
        {"2*,*", {{}, AtLeast(150)}, 0, 300, {150, 150}},
        {"2*,*", {Between(0, 120)}, 0, 300, {120, 180}},
        {"2*,*", {AtLeast(250), AtLeast(100)}, 0, 300, {250, 100}},
        {"*,*,*", {Between(0, 50), AtLeast(200)}, 0, 300, {50, 200, 50}},
        // Auto tracks: the largest desired size of their cells, within their limits.
        {"*,Auto,Auto", {{}, Want(30), Want(40)}, 10, 200, {110, 30, 40}},
        {"Auto", {{50, 60, kInf}}, 0, 100, {60}},
        {"Auto", {{50, 0, 20}}, 0, 100, {20}},
        // A pixel track is exact unless its own limits say otherwise.
        {"100,*", {{0, 120, kInf}}, 0, 300, {120, 180}},
        // A maximum below the minimum yields to it.
        {"*", {{0, 80, 40}}, 0, 300, {80}},
        // Sizes that are not sizes count as 0.
        {"Auto,*", {Want(kNaN), Want(-5)}, kNaN, 100, {0, 100}},
        {"Auto,*", {Want(kInf), {}}, 0, 100, {0, 100}},
        {"*", {{0, kNaN, kNaN}}, 0, 100, {100}},
        {"20,*", {}, 0, kNaN, {20, 0}},
        {"20,*", {}, 0, -kInf, {20, 0}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(::testing::Message() << c.text << " at " << c.available);
        const GridLayout layout =
            GridSolver::Solve(GridSpec::Parse(c.text), c.needs, c.available, c.spacing);
        ASSERT_EQ(layout.Sizes.size(), c.sizes.size());
        for (size_t i = 0; i < c.sizes.size(); ++i)
            EXPECT_DOUBLE_EQ(layout.Sizes[i], c.sizes[i]) << "track " << i;
    }
}

TEST(GridSolver, OffsetsFollowTheSizesAndTheSpacing) {
    const GridLayout layout =
        GridSolver::Solve(GridSpec::Parse("20,*,Auto"), {{}, {}, Want(30)}, 200, 10);
    EXPECT_EQ(layout.Sizes, (std::vector<double>{20, 130, 30}));
    EXPECT_EQ(layout.Offsets, (std::vector<double>{0, 30, 170}));
    EXPECT_DOUBLE_EQ(layout.Extent, 200);

    // Fixed tracks past the space given overflow the extent rather than shrink.
    EXPECT_DOUBLE_EQ(GridSolver::Solve(GridSpec::Parse("48,21"), {}, 40).Extent, 69);
}

TEST(GridSolver, UnboundedStarsTakeTheirCellsSize) {
    const GridSpec tracks = GridSpec::Parse("Auto,*,16");
    const std::vector<GridTrackNeed> needs{Want(14), Want(100)};
    EXPECT_DOUBLE_EQ(GridSolver::Desired(tracks, needs, 4), 14 + 4 + 100 + 4 + 16);
    const GridLayout layout = GridSolver::Solve(tracks, needs, kInf, 4);
    EXPECT_EQ(layout.Sizes, (std::vector<double>{14, 100, 16}));
    EXPECT_DOUBLE_EQ(GridSolver::Solve(GridSpec::Parse("*"), {AtLeast(30)}, kInf).Extent, 30);
}

TEST(GridSolver, EveryWindowGridFillsItsSpaceOrItsFixedTracks) {
    // Auto cells 30 wide; the fixed part is the pixel and Auto tracks with the spacing.
    const char* texts[] = {
        "48,21",
        "20,*",
        "Auto,*",
        "*,Auto",
        "16!,96,*,190",
        "0*,1*",
        "2*",
        "*",
        "Auto",
        "18,*,Auto",
        "120,*,Auto",
        "120,Auto,Auto",
        "*,Auto,Auto",
        "*,1,14",
        "*,Auto,1,14",
        "*,6,24,6",
        "*,16,*,16,*",
        "240,*",
        "300,1,*",
        "320,1,*",
        "240,1,300,1,*,1,280",
        "352,16,*",
        "32,*",
        "100,*",
        "20,*,20",
        "14,24,12,*",
        "130,*,80,190",
        "12,80,12,*,4,16,20",
    };
    for (const char* text : texts) {
        const GridSpec tracks = GridSpec::Parse(text);
        const std::vector<GridTrackNeed> needs(tracks.Size(), Want(30));
        double fixed = 8.0 * static_cast<double>(tracks.Size() - 1);
        bool stars = false;
        for (const GridTrack& t : tracks.Tracks()) {
            stars = stars || t.Kind == GridTrack::Unit::Star;
            fixed += t.Kind == GridTrack::Unit::Pixel  ? t.Value
                     : t.Kind == GridTrack::Unit::Auto ? 30
                                                       : 0;
        }
        for (double width : {0.0, 99.5, 320.0, 1280.0, 2000.0}) {
            SCOPED_TRACE(::testing::Message() << text << " at " << width);
            const GridLayout layout = GridSolver::Solve(tracks, needs, width, 8);
            EXPECT_DOUBLE_EQ(layout.Extent, stars ? std::max(width, fixed) : fixed);
            for (double size : layout.Sizes)
                EXPECT_GE(size, 0);
        }
    }
}

}  // namespace
