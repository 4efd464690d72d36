#pragma once

#include <limits>
#include <vector>

#include "ui/model/layout/GridSpec.h"

namespace daduz {

// What the cells of one track ask of it: the largest desired size of a cell that lies in
// this track alone, and the track's own minimum and maximum.
struct GridTrackNeed {
    double Desired = 0;
    double Min = 0;
    double Max = std::numeric_limits<double>::infinity();

    bool operator==(const GridTrackNeed&) const = default;
};

// Where each track of one axis lies.
struct GridLayout {
    std::vector<double> Sizes;
    std::vector<double> Offsets;
    // Tracks and spacing together; more than the space given when the fixed tracks and
    // minimums do not fit.
    double Extent = 0;

    bool operator==(const GridLayout&) const = default;
};

// Places the tracks of one axis of a grid: pixel tracks take exactly their size, Auto
// tracks the largest desired size of their cells, and star tracks share what is left by
// weight; every track stays within its minimum and maximum, and a star track whose share
// falls outside them is held there while the others share the rest.
class GridSolver {
  public:
    // `needs` holds one entry per track (missing ones count as no need); `spacing` lies
    // between neighbouring tracks. Sizes that are not finite or are negative count as 0,
    // an unbounded `available` as "size to content".
    static GridLayout Solve(const GridSpec& tracks, const std::vector<GridTrackNeed>& needs,
                            double available, double spacing = 0);
    // The extent the grid asks for when nothing bounds it: stars take their cells' size.
    static double Desired(const GridSpec& tracks, const std::vector<GridTrackNeed>& needs,
                          double spacing = 0);
};

}  // namespace daduz
