#pragma once

#include <functional>
#include <optional>

#include "core/base/MmRect.h"
#include "core/json/Json.h"

namespace daduz {

// Resizing with the canvas handles, also on rotated elements. Handles: 0 top-left,
// 1 top-right, 2 bottom-right, 3 bottom-left, 4 top, 5 right, 6 bottom, 7 left.
class EditorResizeGeometry {
  public:
    static bool West(int handle) { return handle == 0 || handle == 3 || handle == 7; }
    static bool East(int handle) { return handle == 1 || handle == 2 || handle == 5; }
    static bool North(int handle) { return handle == 0 || handle == 1 || handle == 4; }
    static bool South(int handle) { return handle == 2 || handle == 3 || handle == 6; }

    // The moving vertical (EdgeX) or horizontal (EdgeY) edge, for snapping to guides.
    static std::optional<double> EdgeX(int handle, const MmRect& frame);
    static std::optional<double> EdgeY(int handle, const MmRect& frame);

    // Resizes from the start frame by the pointer's movement in page millimetres and then
    // calls `afterResize` with the element. Edges that are not dragged stay where they
    // were on the page; the rotation is kept. Sides stop at 0.5 mm (0.1 mm when fine).
    static void Apply(JsonValue& element, int handle, bool keepProportions,
                      const std::function<void(JsonValue&)>& afterResize, bool fine,
                      const MmRect& start, double dx, double dy);
};

}  // namespace daduz
