#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "ui/model/windows/UiScreen.h"
#include "ui/model/windows/UiWindow.h"

namespace daduz {

// One footer action of a dialog as the frame lays it out.
struct DialogAction {
    std::string Id;
    std::string Caption;
    // "primary" for the main action, "productDialogSecondary" for the others.
    std::string Role;
    // The button Enter presses and, without a focus target, the one focused on opening.
    bool DefaultMark = false;
    // The caption's width measured at unlimited width and the action height.
    double MeasuredWidth = 0;

    bool operator==(const DialogAction&) const = default;
};

// The arithmetic of the dialog frame: the width and footer of a compact dialog from its
// actions and title, fitting its height to the content within the work area, and the
// height limit that keeps any window inside its screen's work area. The toolkit layer
// measures, and applies what these give. Logical pixels throughout.
class DialogFrame {
  public:
    static constexpr double kSidePadding = 20;
    static constexpr double kFooterHeight = 56;
    static constexpr double kActionHeight = 28;
    static constexpr double kActionMinWidth = 88;
    static constexpr double kActionSpacing = 8;
    static constexpr double kMinWidth = 360;
    static constexpr double kStackAbove = 520;
    static constexpr double kStackedWidth = 440;
    static constexpr double kTitleAllowance = 168;
    static constexpr double kTitleWidthCap = 640;
    static constexpr double kChromeTitle = 33;
    static constexpr double kScrollMargins = 30;  // 20 above, 10 below the content
    static constexpr double kMinScroll = 32;
    static constexpr double kNoScreenHeight = 1000;
    static constexpr const char* kFooterName = "Действия";
    static constexpr const char* kBodyRole = "productDialogBody";

    static std::string ContentScrollId(std::string_view id) {
        return std::string(id) + ".content.scroll";
    }
    static std::string FooterId(std::string_view id) { return std::string(id) + ".footer"; }
    static std::string RootId(std::string_view id) { return std::string(id) + ".root"; }
    static std::string RowsScrollId(std::string_view id) {
        return std::string(id) + ".rows.scroll";
    }

    // Create: the minimum size is capped at 360 × 180 (a cap, not a floor).
    static UiSize CreateMinimum(double width, double height);

    // An action whose id ends with ".cancel" or whose caption is exactly "Отмена".
    static bool IsCancel(const DialogAction& action);
    // The last action whose role is "primary".
    static std::optional<size_t> Primary(const std::vector<DialogAction>& actions);

    struct Layout {
        double Width = 0;
        double FooterHeight = kFooterHeight;
        // The actions' widths, in action order.
        std::vector<double> Widths;
        // Docked at the footer's left and right ends, each in action order.
        std::vector<size_t> Left;
        std::vector<size_t> Right;
        // When the footer is stacked: top to bottom, and Left/Right are empty.
        bool Stacked = false;
        std::vector<size_t> Stack;
        // Focused once open: the focus target, else the first action with the default mark.
        std::optional<size_t> Focus;
        bool operator==(const Layout&) const = default;
    };
    // `leftGroup`: the ids of the actions the caller puts at the left (none: the frame
    // decides); `focusTarget`: an action index the caller focuses, or none (a focus target
    // that is no action is the caller's: pass `focusElsewhere`).
    static Layout Compact(std::string_view dialogId, const std::vector<DialogAction>& actions,
                          double minimumContentWidth,
                          const std::optional<std::vector<std::string>>& leftGroup,
                          double titleWidth, std::optional<size_t> focusTarget = std::nullopt,
                          bool focusElsewhere = false);

    struct Placement {
        // The owner's screen (none when it is on none) and its position and outer size.
        std::optional<UiScreen> OwnerScreen;
        bool OwnerVisible = false;
        int32_t OwnerX = 0;
        int32_t OwnerY = 0;
        UiSize OwnerSize;
        // The dialog's screen, else the primary one; where it is now.
        std::optional<UiScreen> DialogScreen;
        bool DialogVisible = false;
        int32_t DialogX = 0;
        int32_t DialogY = 0;
        // The frame's own title row inside the window's height (none where the window
        // manager draws the title), and what the window system's frame adds around the
        // window, as far as it is known.
        double TitleHeight = kChromeTitle;
        double FrameWidth = 0;
        double FrameHeight = 32;
    };
    struct Fitted {
        double ScrollHeight = 0;
        double Width = 0;
        double Height = 0;
        // Set when the dialog must move back into the work area.
        std::optional<std::pair<int32_t, int32_t>> Position;
        bool operator==(const Fitted&) const = default;
    };
    // `contentHeight`: the content measured at the dialog width minus 40.
    static Fitted Fit(double dialogWidth, double footerHeight, double contentHeight,
                      bool contentIsTextBlock, const Placement& placement);

    // The work-area limit of a window that is not resizable or sizes itself to its content:
    // the new minimum and maximum heights, or none when there is no screen.
    static bool WorkAreaApplies(bool resizable, bool sizesManually) {
        return !(resizable && sizesManually);
    }
    struct Heights {
        double MinHeight = 0;
        double MaxHeight = 0;
        bool operator==(const Heights&) const = default;
    };
    static std::optional<Heights> WorkAreaLimit(const std::optional<UiScreen>& screen,
                                                double minHeight, double rememberedMaxHeight);

    // Escape closes the dialog unless the focused styled field is composing input-method
    // text, a native panel runs or the element picker is active.
    static bool EscapeCloses(bool fieldComposing, int32_t nativePanelCount, bool pickerActive) {
        return !fieldComposing && nativePanelCount <= 0 && !pickerActive;
    }
};

}  // namespace daduz
