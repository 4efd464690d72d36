#pragma once

#include <cmath>
#include <optional>
#include <string>
#include <string_view>

namespace daduz {

// The decisions of the program's button that need no toolkit: which paint state it shows,
// whether it is icon-only, its height for the window's density, its measured width, the
// corner radius and insets of its backing, and the working spinner's size. Sizes are
// logical pixels; an unset size is NaN.
class ButtonRules {
  public:
    static constexpr double kHeight = 32;
    static constexpr double kIconCaptionHeight = 44;
    static constexpr double kIconOnlyWidth = 32;
    static constexpr double kLargeHit = 40;
    static constexpr int kWorkingFrameMs = 40;

    // "icon", "iconToggle" and "stepper" always are; "row", "tab" and "disclosure" never
    // are; any other family is when it draws no caption.
    static bool IsIconOnly(std::string_view family, bool drawsCaption);

    struct PaintInputs {
        std::string_view Id;
        std::string_view Family;
        std::string_view Role;
        bool Enabled = true;
        bool Selected = false;
        bool Pressed = false;
        bool PointerOver = false;
        // The button lies in a window that is not active.
        bool WindowInactive = false;
    };
    // "disabled", "inactive", "selected", "selectedHover", "pressed", "hover" or "normal".
    static std::string_view PaintState(const PaintInputs& in);

    struct HeightInputs {
        std::string_view Id;
        std::string_view Family;
        std::string_view Role;
        bool IconOnly = false;
        bool HasIcon = false;
        bool HasIconCaption = false;
        bool BaseCaptured = false;
        bool HasFontPart = true;
        bool CompactWindow = false;
        bool LargeHits = false;
        double BaseHeight = kHeight;
        double CaptionHeight = 0;
    };
    // The Height the button takes for its window's density, or none when it keeps its own.
    static std::optional<double> Height(const HeightInputs& in);

    struct MeasureInputs {
        bool IconOnly = false;
        bool HasIcon = false;
        bool MultiLine = false;
        bool FillsWidth = false;
        bool Dropdown = false;
        bool CenterCaption = false;
        bool Checkbox = false;
        double Width = NAN;  // the explicit Width, NaN when unset
        double MinWidth = 0;
        double LeadInset = 12;
        double EndInset = 12;
        double BoxTextX = 24;
        double CaptionWidth = 0;
    };
    // The measured width for the available width (infinite or NaN: unconstrained). A
    // multi-line caption's width limit is MultiLineCaptionWidth.
    static double Width(const MeasureInputs& in, double available);
    static bool MeasuresMultiLine(const MeasureInputs& in, double available);
    static double MultiLineCaptionWidth(const MeasureInputs& in, double width);

    // The backing's corner radius before an explicit Radius or a clip overrides it.
    static double DefaultRadius(std::string_view id, std::string_view family,
                                std::string_view role, bool insetRow);
    // How far a list-row backing stands in from each side.
    static double InsetRowInset(std::string_view id) {
        return std::string_view(id).starts_with("editor.layers.") ? 2 : 10;
    }

    // The working spinner's radius for a height: h / 2 − 6 within [4, 8].
    static double WorkingRadius(double height);
    // The width a captioned button needs to show the spinner beside its caption.
    static double WorkingWidth(double captionWidth, double height);

    // A size from a damaged profile or caller: finite and not below `floor`, else `fallback`.
    static double Sane(double value, double fallback, double floor = 0);
};

}  // namespace daduz
