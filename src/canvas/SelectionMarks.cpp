/*
 * Works out where the selection marks go, in canvas pixels, and draws nothing itself. Of filters
 * the elements down to those to be marked, then asks SelectionFrame for each outline and
 * ElementHandles for the handles around the same frame, so both stay aligned. Outlines carry their
 * angle and pivot for whoever draws them, while handle points come out already turned.
 */
#include "canvas/SelectionMarks.h"

#include <string_view>

#include "core/document/AuthoringValues.h"
#include "core/document/EditorGeometry.h"
#include "core/document/ElementKinds.h"
#include "editor/ElementOperations.h"

namespace daduz {

namespace {

MmRect OnScreen(const CanvasView& view, const JsonValue& element) {
    const MmRect f = EditorGeometry::Frame(element);
    return view.ScreenFrame(f.X, f.Y, f.Width, f.Height);
}

CanvasView::Point Centre(const MmRect& r) {
    return {r.X + r.Width / 2, r.Y + r.Height / 2};
}

// A missing or non-string kind counts as not a barcode.
bool IsBarcode(const JsonValue& element) {
    const JsonValue* kind = element.Find("kind");
    return kind && kind->IsString() && ElementKinds::IsBarcodeKind(kind->AsString());
}

}  // namespace

MmRect SelectionMarks::SelectionFrame(const CanvasView& view, const JsonValue& element,
                                      const InteractionFrame& interaction) {
    const MmRect r = interaction ? interaction(element) : OnScreen(view, element);
    // Added on each side: at zoom 1.5 a 100 × 40 px frame that is no barcode becomes 106 × 46,
    // whereas a barcode's margin ignores the zoom.
    const double g = IsBarcode(element) ? 4.5 : 2 * view.Zoom();
    return {r.X - g, r.Y - g, r.Width + 2 * g, r.Height + 2 * g};
}

std::vector<CanvasView::Point> SelectionMarks::ElementHandles(const CanvasView& view,
                                                              const JsonValue& element, bool around,
                                                              const InteractionFrame& interaction) {
    const MmRect r = around ? SelectionFrame(view, element, interaction)
                            : (interaction ? interaction(element) : OnScreen(view, element));
    const double x = r.X, y = r.Y, w = r.Width, h = r.Height;
    // Corners clockwise from the top left, then the middles of the top, right, bottom and left
    // edges.
    std::vector<CanvasView::Point> points{{x, y},         {x + w, y},     {x + w, y + h},
                                          {x, y + h},     {x + w / 2, y}, {x + w, y + h / 2},
                                          {x + w / 2, y + h}, {x, y + h / 2}};
    const double a = CanvasView::Rotation(element);
    // The pivot is the centre of the plain frame even when interaction supplies another rectangle,
    // because the two centres may differ; the outlines in Of use the same pivot.
    const CanvasView::Point c = Centre(OnScreen(view, element));
    for (auto& p : points) {
        p = CanvasView::RotatePoint(p.X, p.Y, c.X, c.Y, a);
    }
    return points;
}

SelectionMarks::Marks SelectionMarks::Of(const CanvasView& view, const std::vector<JsonValue>& elements,
                                         const IdSet& selectedIds,
                                         const std::string& inlineId, const ServiceParts& parts,
                                         const InteractionFrame& interaction) {
    Marks marks;
    std::vector<const JsonValue*> sel;
    for (const JsonValue& e : elements) {
        const std::string_view id = ElementOperations::IdOf(e);
        // The element being edited in place gets no marks; an empty inlineId excludes nothing.
        if (!selectedIds.contains(id) ||
            AuthoringValues::Flag(e, "hidden", false) || (!inlineId.empty() && id == inlineId)) {
            continue;
        }
        sel.push_back(&e);
    }
    std::optional<MmRect> group;
    for (const JsonValue* e : sel) {
        const bool locked = AuthoringValues::Flag(*e, "locked", false);
        const std::string part = locked ? "locked" : "outline";
        if (parts.Visible(part)) {
            marks.Outlines.push_back({part, SelectionFrame(view, *e, interaction),
                                      CanvasView::Rotation(*e), Centre(OnScreen(view, *e))});
        }
        const MmRect f = EditorGeometry::Frame(*e);
        // Joined in document units, whichever parts are visible, and converted to pixels once
        // below.
        group = group ? group->Union(f) : f;
        const std::string handlePart = locked ? "locked" : "handle.fill";
        if (parts.Visible(handlePart)) {
            for (const auto& p : ElementHandles(view, *e, true, interaction)) {
                marks.Handles.push_back({handlePart, p});
            }
        }
    }
    // A single selected element has no group outline. The group rectangle itself is not turned,
    // even when its elements are.
    if (sel.size() > 1 && group && parts.Visible("groupOutline")) {
        const MmRect r = view.ScreenFrame(group->X, group->Y, group->Width, group->Height);
        marks.Group = Outline{"groupOutline", r, 0, Centre(r)};
    }
    return marks;
}

}  // namespace daduz
