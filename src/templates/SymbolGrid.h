#pragma once

#include <cstddef>

namespace daduz {

// The tiles of the symbol window in as many columns as fit, each at least 124 wide.
class SymbolGrid {
  public:
    static constexpr double kLeft = 16;
    static constexpr double kRight = 28;
    static constexpr double kGap = 8;
    static constexpr double kTileHeight = 124;
    static constexpr double kMinTile = 124;
    static constexpr double kPitch = kTileHeight + kGap;
    static constexpr double kTop = 4;
    static constexpr double kBottom = 16;
    // The width laid out when the available width is unbounded.
    static constexpr double kUnbounded = 600;

    struct Place {
        double X = 0;
        double Y = 0;
        double Width = 0;
        double Height = 0;
        bool operator==(const Place&) const = default;
    };

    // Never fewer than one column.
    static int Fit(double width);
    static double TileWidth(double width, int columns);
    // The width a measure lays out: an infinite or NaN width is kUnbounded.
    static double Bounded(double width);
    static double DesiredHeight(size_t count, int columns);
    static Place Arrange(size_t index, int columns, double tileWidth);
};

}  // namespace daduz
