/*
 * Works out sizes, margins and spacing for one control and returns them as a change record,
 * without touching the control itself. The entry point drops windows that have no density, then
 * passes the control to one of three helpers by its kind. The helpers start from the baseline
 * sizes and fill in just the members they have a value for, so an empty member and a NaN member
 * mean different things to the receiver.
 */
#include "ui/model/density/DensityMetrics.h"

#include <algorithm>
#include <string_view>

#include "ui/model/density/DensityRules.h"

namespace daduz {

namespace {

bool StartsWith(std::string_view text, std::string_view start) {
    return text.substr(0, start.size()) == start;
}

bool EndsWith(std::string_view text, std::string_view end) {
    // The size test comes first: without it the subtraction would wrap for a short text and substr
    // would throw.
    return text.size() >= end.size() && text.substr(text.size() - end.size()) == end;
}

bool IsIcon(const DensityControl& c) {
    return c.Family == "icon" || c.Family == "iconToggle";
}

bool InTools(const DensityControl& c) {
    return StartsWith(c.Id, "editor.tools.") || StartsWith(c.Id, "editor.toolbar.");
}

// The first row that matches sets the button's sizes.
void ButtonRow(const DensityControl& c, bool compact, bool large, DensityMetricChange& out) {
    // Order matters, as the rows overlap: a captioned tool icon or an align-pair icon would also
    // match the plain tool icon row further down and get its sizes.
    const double h0 = c.Baseline.H;
    const double a0 = c.Baseline.Art;
    if (c.Role == "symbolCard") {
        out.Height = h0;
    } else if (c.IconCaption && InTools(c)) {
        out.Width = 58;
        out.Height = 44;
        out.IconSize = 18;
    } else if (StartsWith(c.Id, "editor.tools.align") && c.InAlignPairs) {
        out.Width = 28;
        out.Height = 28;
        out.IconSize = 16;
    } else if (IsIcon(c) && InTools(c)) {
        out.Width = out.Height = large ? 40 : 32;
        out.IconSize = compact ? 12 : a0;
    } else if (c.Role == "numericHalf") {
        out.Height = compact ? 13 : h0;
    } else if (StartsWith(c.Id, "editor.layers.") && c.Family == "row") {
        out.Height = large ? 40 : h0;
        out.LeadInset = 8;
        out.IconSize = a0;
    } else if (IsIcon(c) && StartsWith(c.Id, "editor.layers.")) {
        const double s = large ? 40 : h0;
        out.Width = out.Height = s;
        out.IconSize = a0;
        // How far the centred icon sits from an inset of 8 on the right.
        const double d = std::isnan(s) ? 0 : 8 - (s - a0) / 2;
        // An id ending in ".lock" adds its own width plus 4 to the right margin, but only when
        // that width is known; NaN would spoil the sum.
        const double lock = EndsWith(c.Id, ".lock") && !std::isnan(s) ? s + 4 : 0;
        // With s = 28 and a0 = 16, d is 2: the margin moves the whole button and the icon stays
        // centred. With s = 40, d is -4: no margin from d, and the icon starts at 40 - 8 - 16 =
        // 16.
        out.Margin = Margins{0, 0, std::max(d, 0.0) + lock, 0};
        out.IconX = d < 0 ? s - 8 - a0 : NAN;
    } else if (c.Id == "editor.left.layers.header") {
        out.Height = large ? 40 : h0;
    } else if (c.FieldLook) {
        out.Width = 140;
        out.Height = large ? 40 : 28;
    } else if (c.Id == "editor.barcode.reset") {
        out.Height = 28;
    } else if (c.Family == "disclosure") {
        out.Height = large ? 40 : (compact ? 32 : h0);
    } else if (!std::isnan(h0) && h0 >= 28) {
        // Large wins over compact: a baseline of 36 gives 40 when large, 32 when only compact,
        // else 36. An unset baseline fails the test and leaves the height untouched.
        out.Height = large ? std::max(h0, 40.0) : (compact ? std::max(h0 - 4, 32.0) : h0);
    }
}

void Field(const DensityControl& c, bool compact, DensityMetricChange& out) {
    const double h0 = c.Baseline.H;
    out.MinHeight = compact ? 28 : c.Baseline.Min;
    out.Height = std::isnan(h0) ? NAN : compact ? std::max(h0 - 2, 28.0) : h0;
    if (c.Role != "numericField")
        return;
    if (c.Id == "print-window.from" || c.Id == "print-window.to")
        out.Width = 64;
    else if (c.Id == "print-window.copies" || c.Id == "print-window.speed" ||
             c.Id == "print-window.density")
        out.Width = 88;
    else if (c.FieldLook)
        out.Width = 140;
    else if (c.DesignNumberField)
        out.Width = 112;
    else
        out.Width = compact ? 80 : 75;
    // Replaces the height taken from the baseline above; the minimum height stays as set there.
    out.Height = compact || c.DesignNumberField || c.Stepper ? 28 : 24;
}

void Panel(const DensityControl& c, bool compact, DensityMetricChange& out) {
    if (!c.StackChild || !EndsWith(c.Id, ".root") ||
        !(StartsWith(c.Id, "editor.inspector.") || StartsWith(c.Id, "editor.left."))) {
        return;
    }
    // The layer list keeps its spacing; the other inspector and side stacks close up.
    out.StackSpacing = c.Id == "editor.left.layers.root" || !compact ? 5 : 3;
}

}  // namespace

DensityMetricChange DensityMetrics::ApplyMetric(const DensityControl& control, bool compact,
                                                bool largeHits) {
    DensityMetricChange out;
    if (DensityRules::WithoutDensity(control.Window))
        return out;
    switch (control.Type) {
        case DensityControl::Kind::Button: {
            ButtonRow(control, compact, largeHits, out);
            const bool backed =
                control.Family == "button" || IsIcon(control) || control.Family == "toggle";
            // Written as NaN in the other cases rather than left empty, so that leaving compact
            // clears an earlier 28.
            out.BackingHeight = compact && backed ? 28 : NAN;
            out.Repaint = true;
            break;
        }
        case DensityControl::Kind::Field:
            Field(control, compact, out);
            break;
        case DensityControl::Kind::Panel:
            Panel(control, compact, out);
            break;
    }
    return out;
}

}  // namespace daduz
