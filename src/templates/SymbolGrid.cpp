/*
 * Works out the symbol grid by plain arithmetic. Fit chooses the column count, TileWidth shares
 * the width among the columns, and Arrange and DesiredHeight place and total the tiles. The same
 * column count has to go through all of them, and TileWidth's result into Arrange, or the
 * positions will not agree.
 */
#include "templates/SymbolGrid.h"

#include <algorithm>
#include <cmath>
#include <limits>

namespace daduz {

int SymbolGrid::Fit(double width) {
    // The last column has no gap after it, so one gap is added before dividing by the pitch. Width
    // 600 gives 564 / 132, so 4 columns, each 133 wide by TileWidth. The pitch is built from the
    // tile height and fits columns only while kMinTile equals kTileHeight.
    const double columns = std::floor((Bounded(width) - kLeft - kRight + kGap) / kPitch);
    if (!(columns >= 1))
        return 1;
    // A width past any screen still gives a count that fits an int.
    return static_cast<int>(std::min(columns, double(std::numeric_limits<int>::max() / 2)));
}

double SymbolGrid::TileWidth(double width, int columns) {
    const int n = std::max(columns, 1);
    const double tile = (Bounded(width) - kLeft - kRight - (n - 1) * kGap) / n;
    return std::isfinite(tile) ? std::max(tile, kMinTile) : kMinTile;
}

double SymbolGrid::Bounded(double width) {
    return std::isfinite(width) ? width : kUnbounded;
}

double SymbolGrid::DesiredHeight(size_t count, int columns) {
    const size_t n = size_t(std::max(columns, 1));
    // Rounds up: 9 tiles in 4 columns take 3 rows, 408 high with gaps and margins. No tiles leave
    // just the margins.
    const size_t rows = (count + n - 1) / n;
    return double(rows) * kTileHeight + kTop + kBottom + double(rows > 0 ? rows - 1 : 0) * kGap;
}

SymbolGrid::Place SymbolGrid::Arrange(size_t index, int columns, double tileWidth) {
    const size_t n = size_t(std::max(columns, 1));
    // Fills row by row. Index 5 in 4 columns of width 133 is column 1 of row 1, at X 157 and Y
    // 136.
    const double column = double(index % n);
    const double row = double(index / n);
    return {column * (tileWidth + kGap) + kLeft, row * kPitch + kTop, tileWidth, kTileHeight};
}

}  // namespace daduz
