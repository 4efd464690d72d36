#pragma once

#include <optional>
#include <string>
#include <string_view>

#include "render/Typeface.h"

namespace daduz {

// Glyph outlines as SVG path data, and their intersection with a text frame.
class TextLayoutOutline {
public:
    struct Rect {
        float left, top, right, bottom;
    };
    // Absolute commands, shortest float text: "M1 2L3 4Q5 6 7 8C1 2 3 4 5 6Z".
    static std::string Svg(const GlyphOutline& outline);
    // Reads back what Svg writes (absolute M, L, Q, C, Z); none for anything else.
    static std::optional<GlyphOutline> Parse(std::string_view svg);
    // The part of the outline (non-zero fill) inside the rectangle. An outline entirely
    // inside keeps its curves; one that crosses an edge is flattened and cut.
    static GlyphOutline Intersect(const GlyphOutline& outline, Rect frame);
    // Tight bounds of the filled area (curve extremes, not control points).
    static GlyphOutline::Bounds TightBounds(const GlyphOutline& outline);
    static GlyphOutline Rectangle(float left, float top, float right, float bottom);
};

}  // namespace daduz
