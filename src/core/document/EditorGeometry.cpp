/*
 * Reads element frames, tells whether a selection has left the label, and turns typed position and
 * size into new geometry for one element at a time. Apply runs in stages: it reads the edits,
 * checks the box sides they lead to, computes the element's new members, checks those, and writes
 * last. Every refusal comes before the first Set, which is what keeps the target unchanged when an
 * error is thrown.
 */
#include "core/document/EditorGeometry.h"

#include <cmath>
#include <optional>

#include "core/base/Errors.h"
#include "core/document/AuthoringValues.h"
#include "core/json/ValueRules.h"

namespace daduz {

namespace {

// The canvas asks for frames of whatever it holds; a member that is not there reads as 0.
double FrameMember(const JsonValue& element, std::string_view key) {
    return element.IsObject() && ValueRules::Present(element, key) ? ValueRules::N(element, key)
                                                                   : 0;
}

}  // namespace

MmRect EditorGeometry::Frame(const JsonValue& element) {
    return {FrameMember(element, "xMM"), FrameMember(element, "yMM"),
            FrameMember(element, "widthMM"), FrameMember(element, "heightMM")};
}

bool EditorGeometry::OutsideDaduz(const JsonValue& label,
                                  const std::vector<const JsonValue*>& elements) {
    // Answered before the label is read, so an empty list needs no label size.
    if (elements.empty()) {
        return false;
    }
    const double width = ValueRules::N(label, "widthMM");
    const double height = ValueRules::N(label, "heightMM");
    for (const JsonValue* element : elements) {
        const MmRect frame = Frame(*element);
        const MmPoint c = frame.Center();
        // Half the diagonal reaches the corners at every angle. A 30 by 40 frame gives 25, so with
        // its centre at x = -25 the sum c.X + r is 0 and the frame still counts as outside.
        const double r = std::hypot(frame.Width, frame.Height) / 2;
        if (c.X + r > 0 && c.Y + r > 0 && c.X - r < width && c.Y - r < height) {
            return false;
        }
    }
    return true;
}

namespace {

double Rounded(double value) {
    // From 1e16 up a double has no fraction to round, and the multiplication could overflow. The
    // negated test also returns NaN as it is.
    if (!(std::fabs(value) < 1e16)) {
        return value;
    }
    return std::round(value * 100) / 100;  // std::round takes halves away from zero
}

// Keeps a side or place that was not typed (nullopt) apart from a typed 0.
std::optional<double> Edit(const JsonValue& edits, const char* key) {
    if (!edits.IsObject() || !edits.Find(key)) {
        return std::nullopt;
    }
    return ValueRules::N(edits, key);
}

[[noreturn]] void Empty() {
    throw PraloError("EMPTY_GEOMETRY", "");
}

}  // namespace

void InspectorTransform::Apply(JsonValue& target, const JsonValue& source, int selectionCount,
                               const JsonValue& edits, double boxX, double boxY, double boxWidth,
                               double boxHeight) {
    std::optional<double> x = Edit(edits, "object.xMM");
    std::optional<double> y = Edit(edits, "object.yMM");
    std::optional<double> w = Edit(edits, "object.widthMM");
    std::optional<double> h = Edit(edits, "object.heightMM");
    if (!x && !y && !w && !h) {
        return;
    }
    // A side that was not typed is taken from the box and checked as well, so a pure move is also
    // refused when the box is too thin.
    const double newWidth = w.value_or(boxWidth);
    const double newHeight = h.value_or(boxHeight);
    const bool single = selectionCount == 1;
    const JsonValue* kindValue = source.Find("kind");
    const std::string kind = kindValue && kindValue->IsString() ? kindValue->AsString() : "";
    const bool zeroLine = single && kind == "line";
    // NaN never passes: the comparisons are written so that it fails them.
    if (!(newWidth >= kMinimumSide) && !(zeroLine && newWidth == 0)) {
        Empty();
    }
    if (!(newHeight >= kMinimumSide) && !(zeroLine && newHeight == 0)) {
        Empty();
    }
    std::optional<double> outX, outY, outW, outH;
    if (single) {
        // Applies only when exactly one side was typed; with both, the typed sides win. A 40 by 20
        // box given width 60 gets height 20 * 60 / 40 = 30.
        if (AuthoringValues::Flag(source, "keepAspect", false) && kind != "text" &&
            kind != "line" && (w.has_value() != h.has_value())) {
            if (w) {
                h = boxHeight * *w / boxWidth;
            } else {
                w = boxWidth * *h / boxHeight;
            }
            // A derived side from a degenerate box cannot be stored.
            if (!std::isfinite(*w) || !std::isfinite(*h)) {
                Empty();
            }
        }
        outX = x;
        outY = y;
        outW = w;
        outH = h;
    } else {
        // Scaling divides by the box side, so that side must be above 0; a move alone does not
        // need it.
        if ((w && boxWidth <= 0) || (h && boxHeight <= 0)) {
            Empty();
        }
        const double sx = w ? *w / boxWidth : 1;
        const double sy = h ? *h / boxHeight : 1;
        // The offset from the box's old edge is scaled and added to the new edge, so a new width
        // shifts elements even when no x was typed. With the box at 10 and 20 wide, an element at
        // 15 and a typed width of 40, the result is 5 * 2 + 10 = 20.
        if (x || w) {
            outX = (ValueRules::N(source, "xMM") - boxX) * sx + x.value_or(boxX);
        }
        if (y || h) {
            outY = (ValueRules::N(source, "yMM") - boxY) * sy + y.value_or(boxY);
        }
        if (w) {
            outW = ValueRules::N(source, "widthMM") * sx;
        }
        if (h) {
            outH = ValueRules::N(source, "heightMM") * sy;
        }
    }
    const std::pair<const char*, std::optional<double>&> writes[] = {
        {"xMM", outX}, {"yMM", outY}, {"widthMM", outW}, {"heightMM", outH}};
    // All four values are checked before any is written; checking inside the writing loop could
    // leave the target half changed.
    for (const auto& [key, value] : writes) {
        if (value && !std::isfinite(*value)) {
            Empty();
        }
    }
    // A derived or scaled side can round to 0, and a line can be given 0 on its other side
    // too: a frame the document rules refuse is refused here, with the inspector's code,
    // rather than by whatever validates the edited label next.
    if (outW || outH) {
        // Tests the rounded value, the one that would be stored: a 1 mm element in a 100 mm box
        // scaled to 0.4 mm becomes 0.004 and rounds to 0.
        const double width = outW ? Rounded(*outW) : ValueRules::N(source, "widthMM");
        const double height = outH ? Rounded(*outH) : ValueRules::N(source, "heightMM");
        if (kind == "line" ? width == 0 && height == 0 : width == 0 || height == 0) {
            Empty();
        }
    }
    for (const auto& [key, value] : writes) {
        if (value) {
            target.Set(key, JsonValue::Number(Rounded(*value)));
        }
    }
}

}  // namespace daduz
