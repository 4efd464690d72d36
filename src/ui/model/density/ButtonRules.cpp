/*
 * Computes a button's look and size from plain input structs, without keeping any state.
 * PaintState and DefaultRadius choose by priority, so the order of their tests matters. Height and
 * Width turn captured metrics and density flags into sizes, and the working functions size the
 * spinner and the room it needs.
 */
#include "ui/model/density/ButtonRules.h"

#include <algorithm>
#include <cmath>

namespace daduz {

bool ButtonRules::IsIconOnly(std::string_view family, bool drawsCaption) {
    if (family == "icon" || family == "iconToggle" || family == "stepper")
        return true;
    if (drawsCaption)
        return false;
    return !(family == "row" || family == "tab" || family == "disclosure");
}

std::string_view ButtonRules::PaintState(const PaintInputs& in) {
    if (!in.Enabled)
        return "disabled";
    // Pressed and hover are told apart for unselected buttons; a selected one ignores Pressed.
    if (!in.Selected)
        return in.Pressed ? "pressed" : in.PointerOver ? "hover" : "normal";
    // An inactive window dims the selected state except for these two id groups, which continue to
    // the checks below.
    if (in.WindowInactive && !in.Id.starts_with("editor.tools.") &&
        !in.Id.starts_with("appearance.toolbar.theme"))
        return "inactive";
    if ((in.Family == "iconToggle" || in.Role == "dataLibraryRow") && in.PointerOver)
        return "selectedHover";
    return "selected";
}

// An empty result means the button keeps its own height, for instance before its base height was
// captured.
std::optional<double> ButtonRules::Height(const HeightInputs& in) {
    if (in.HasIcon && in.IconOnly) {
        if (!in.BaseCaptured)
            return std::nullopt;
        return in.HasIconCaption ? kIconCaptionHeight : in.BaseHeight;
    }
    if (in.Role == "symbolCard" || !in.BaseCaptured || !in.HasFontPart)
        return std::nullopt;
    bool compact = in.CompactWindow;
    if (in.Id == "editor.left.layers.header" || in.Id == "editor.barcode.reset")
        compact = false;
    if (in.Id.starts_with("editor.layers.") && in.Family == "row")
        compact = false;
    double h = in.BaseHeight;
    // Bases under 28 are not compacted. In the general case 40 becomes 36, while 32 stays 32
    // because of the lower limit.
    if (compact && in.BaseHeight >= 28) {
        if (in.Id.starts_with("home.actions."))
            h = 36;
        else if (in.Id.starts_with("home.recents.") && in.Family == "row")
            h = 52;
        else
            h = std::max(in.BaseHeight - 4, 32.0);
    }
    if (in.LargeHits)
        h = std::max(h, kLargeHit);
    // Applied last, so the caption fits even in compact mode: a caption 30 high needs at least 38.
    return std::max(h, in.CaptionHeight + 8);
}

bool ButtonRules::MeasuresMultiLine(const MeasureInputs& in, double available) {
    return in.MultiLine && !in.IconOnly && std::isfinite(available);
}

double ButtonRules::MultiLineCaptionWidth(const MeasureInputs& in, double width) {
    // A width of 200 with a lead inset of 12 leaves 180, or 164 with a dropdown; the result never
    // drops below 1.
    return std::max(width - in.LeadInset - (in.Dropdown ? 24 : 8), 1.0);
}

double ButtonRules::Width(const MeasureInputs& in, double available) {
    if (MeasuresMultiLine(in, available))
        return std::isnan(in.Width) ? available : in.Width;
    double extra;
    if (in.Dropdown && !in.CenterCaption)
        extra = in.LeadInset + 28;
    else if (in.Checkbox)
        extra = in.BoxTextX + std::min(in.EndInset, 8.0);
    else
        extra = 2 * in.EndInset;
    if (!std::isnan(in.Width))
        return in.Width;
    if (in.FillsWidth && std::isfinite(available))
        return available;
    if (in.IconOnly)
        return kIconOnlyWidth;
    // A caption of 50 with end insets of 12 and an icon wants 50 + 24 + 24 = 98, cut to 80 if just
    // 80 is available.
    const double wanted = std::max(in.MinWidth, in.CaptionWidth + extra + (in.HasIcon ? 24 : 0));
    return std::isfinite(available) ? std::min(available, wanted) : wanted;
}

double ButtonRules::DefaultRadius(std::string_view id, std::string_view family,
                                  std::string_view role, bool insetRow) {
    if (insetRow)
        return 6;
    if (role == "symbolCard")
        return 7;
    if (family == "disclosure")
        return 0;
    if (family == "row" || family == "tab")
        return 6;
    if (family == "icon" || family == "iconToggle")
        return id.starts_with("editor.toolbar.") ? 7 : 6;
    return 7;
}

double ButtonRules::WorkingRadius(double height) {
    return std::clamp(height / 2 - 6, 4.0, 8.0);
}

double ButtonRules::WorkingWidth(double captionWidth, double height) {
    // Room is reserved on both sides. For height 32 the radius is 8, so a caption of 50 needs 50 +
    // 26 * 2 = 102.
    return std::ceil(captionWidth + (2 * WorkingRadius(height) + 6 + 4) * 2);
}

double ButtonRules::Sane(double value, double fallback, double floor) {
    // The finite test also turns NaN and infinity into the fallback.
    return std::isfinite(value) && value >= floor ? value : fallback;
}

}  // namespace daduz
