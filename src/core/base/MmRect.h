#pragma once

namespace daduz {

struct MmPoint {
    double X = 0;
    double Y = 0;
    bool operator==(const MmPoint&) const = default;
};

// A rectangle in millimetres: top-left corner, y growing downwards.
struct MmRect {
    double X = 0;
    double Y = 0;
    double Width = 0;
    double Height = 0;

    bool IsEmpty() const { return Width == 0 && Height == 0; }
    MmPoint Center() const { return {X + Width / 2, Y + Height / 2}; }
    // Bounding rectangle; an empty side gives the other one. NaN spreads to the result.
    MmRect Union(const MmRect& other) const;

    // Value equality in which NaN equals NaN, so a record always equals itself.
    bool operator==(const MmRect& other) const;
};

}  // namespace daduz
