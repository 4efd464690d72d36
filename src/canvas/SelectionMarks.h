#pragma once

#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "canvas/CanvasView.h"
#include "canvas/ServiceParts.h"
#include "core/base/MmRect.h"
#include "core/json/Json.h"
#include "editor/ElementOperations.h"

namespace daduz {

// The selection marks of one frame in canvas pixels: an outline per selected element, the
// group outline around two or more, and the handles.
class SelectionMarks {
  public:
    struct Outline {
        std::string Part;  // "outline", "locked" or "groupOutline"
        MmRect Rect;       // canvas pixels, before the turn
        double Degrees = 0;
        CanvasView::Point Centre;
    };
    struct Handle {
        std::string Part;  // "handle.fill" or "locked"
        CanvasView::Point At;
    };
    struct Marks {
        std::vector<Outline> Outlines;
        std::optional<Outline> Group;
        std::vector<Handle> Handles;
    };

    // The rectangle the user grabs, in canvas pixels. The pointer interaction refines it
    // for pictures and barcodes; until then, the frame on the canvas.
    using InteractionFrame = std::function<MmRect(const JsonValue& element)>;

    // The interaction frame grown by 4.5 px for a barcode, by 2 × zoom px otherwise.
    static MmRect SelectionFrame(const CanvasView& view, const JsonValue& element,
                                 const InteractionFrame& interaction = nullptr);
    // The eight handle points, in handle order, turned with the element.
    static std::vector<CanvasView::Point> ElementHandles(const CanvasView& view,
                                                         const JsonValue& element,
                                                         bool aroundSelectionFrame,
                                                         const InteractionFrame& interaction = nullptr);
    // The marks of the selected, shown elements (`elements` in document order).
    static Marks Of(const CanvasView& view, const std::vector<JsonValue>& elements,
                    const IdSet& selectedIds, const std::string& inlineId,
                    const ServiceParts& parts, const InteractionFrame& interaction = nullptr);
};

}  // namespace daduz
