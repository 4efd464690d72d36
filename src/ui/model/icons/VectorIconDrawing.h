#pragma once

#include <cstdint>
#include <vector>

#include "render/geometry/VectorPath.h"
#include "ui/model/icons/IconMatrix.h"

namespace daduz {

// What drawing an icon into a box comes to, for the toolkit layer to paint: one transform
// from icon coordinates into the box, then each outline filled in order, without a pen.
// The outlines belong to the artwork, which must outlive the drawing.
struct VectorIconDrawing {
    struct Fill {
        const VectorPath* Outline = nullptr;  // with its fill rule
        uint32_t Color = 0;                   // 0xAARRGGBB of the brush to fill with
        double Opacity = 1;                   // pushed around the fill
    };

    IconMatrix Transform;
    std::vector<Fill> Fills;
};

}  // namespace daduz
