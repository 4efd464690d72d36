#pragma once

#include <string>
#include <vector>

#include "ui/model/icons/VectorIconPart.h"

namespace daduz {

// One compiled icon: its outlines in document order (for each shape its fill before its
// stroke) and the rectangle all their ink covers. Immutable; compared by value.
struct VectorIconArtwork {
    struct Rect {
        double X = 0, Y = 0, Width = 0, Height = 0;
        bool operator==(const Rect&) const = default;
    };

    // Lower-case hexadecimal SHA-256 of the file's bytes; empty for the empty artwork.
    std::string Hash;
    // The root's viewBox as written, or empty; carried along, never used for drawing.
    std::string ViewBox;
    Rect Ink;
    std::vector<VectorIconPart> Parts;

    // What a missing or refused icon draws: nothing.
    static VectorIconArtwork Empty() { return {"", "0 0 1 1", {0, 0, 1, 1}, {}}; }
    bool IsEmpty() const { return Parts.empty(); }

    bool operator==(const VectorIconArtwork&) const = default;
};

}  // namespace daduz
