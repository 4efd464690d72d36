#pragma once

#include <optional>
#include <string>

#include "render/geometry/VectorPath.h"
#include "render/scene/SvgPathData.h"

namespace daduz {

// One vector outline of a scene, in page points.
struct ScenePath {
    std::string ElementId;             // "$paper" for the label's paper
    std::string Kind;                  // kind of the element or part that made it
    SvgPathData Svg;                   // SVG path data
    float StrokeWidth = 0;             // above 0: stroked with this width; 0: filled
    std::optional<std::string> Color;  // "#aarrggbb"; absent is opaque black
    bool EvenOdd = false;              // fill rule: even-odd, else non-zero winding

    // The outline as a path with its fill rule; InvalidDataError "Некорректный контур
    // сцены" when Svg is not path data.
    VectorPath Parse() const;
    // The outline Parse gives, without a copy, when the path carries it under its own fill
    // rule; null otherwise.
    const VectorPath* Outline() const;
    // The colour as 0xAARRGGBB: opaque black when absent; InvalidDataError when the text
    // is not a colour.
    uint32_t Argb() const;

    bool operator==(const ScenePath& o) const;
    std::string DebugText() const;
};

}  // namespace daduz
