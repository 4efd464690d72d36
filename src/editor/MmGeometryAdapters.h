#pragma once

#include <optional>

#include "core/base/MmRect.h"

namespace daduz {

// The drawing rectangle of the canvas: the toolkit's rectangle type will be made from it
// number for number.
struct UiRect {
    double X = 0;
    double Y = 0;
    double Width = 0;
    double Height = 0;
    bool operator==(const UiRect&) const = default;
};

// Between the editor's millimetre rectangles and drawing rectangles, number for number:
// the canvas keeps millimetre geometry in the drawing type, so no unit changes here.
class MmGeometryAdapters {
  public:
    static MmRect ToMm(const UiRect& rect) { return {rect.X, rect.Y, rect.Width, rect.Height}; }
    static UiRect ToRect(const MmRect& rect) { return {rect.X, rect.Y, rect.Width, rect.Height}; }
    static std::optional<UiRect> ToRect(const std::optional<MmRect>& rect) {
        return rect ? std::optional<UiRect>(ToRect(*rect)) : std::nullopt;
    }
};

}  // namespace daduz
