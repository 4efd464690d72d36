#pragma once

#include <vector>

#include "core/base/MmRect.h"
#include "core/json/Json.h"

namespace daduz {

// Element frames as the label editor sees them.
class EditorGeometry {
  public:
    // "xMM", "yMM", "widthMM", "heightMM" (read with ValueRules::N); 0 for a member that
    // is absent or null.
    static MmRect Frame(const JsonValue& element);
    // True when there are elements and each lies wholly outside the label at any
    // rotation (the circle around its frame does not reach into the label; touching an
    // edge counts as outside).
    static bool OutsideDaduz(const JsonValue& label, const std::vector<const JsonValue*>& elements);
};

// Position and size typed into the inspector, for one element or a whole selection.
class InspectorTransform {
  public:
    static constexpr double kMinimumSide = 0.1;

    // `edits` maps "object.xMM", "object.yMM", "object.widthMM", "object.heightMM" to
    // numbers. Writes into `target` the new geometry computed from `source` (the element
    // as it was) and the selection box before the edit. A side below 0.1 mm is refused
    // with EMPTY_GEOMETRY (a single line may be 0 wide or high, not both), and so is a
    // result whose written sides round to 0 where the document rules need a side; the
    // target is then unchanged. Written values are rounded to 0.01 mm.
    static void Apply(JsonValue& target, const JsonValue& source, int selectionCount,
                      const JsonValue& edits, double boxX, double boxY, double boxWidth,
                      double boxHeight);
};

}  // namespace daduz
