/*
 * Works out dialog sizes and positions as plain arithmetic, without touching a window. Compact
 * turns a dialog's actions into a footer layout and a width; Fit takes such a width and footer
 * height with the measured content, and gives the scroll height, the total height and, when the
 * dialog has to move, a position. WorkAreaLimit stands apart and caps a window's heights by its
 * screen. Nothing is kept between calls.
 */
#include "ui/model/windows/DialogFrame.h"

#include <algorithm>
#include <cmath>

#include "ui/model/windows/WindowPlacementValue.h"

namespace daduz {

namespace {

// The length check comes first because the subtraction would wrap round for a text shorter than
// `end`.
bool EndsWith(std::string_view text, std::string_view end) {
    return text.size() >= end.size() && text.substr(text.size() - end.size()) == end;
}

// A width that is no number counts as nothing, so a broken measurement cannot make the
// dialog infinitely wide or NaN.
double Measured(double value) {
    return std::isfinite(value) && value > 0 ? value : 0;
}

// Spacing counts only between neighbours: two actions of 88 take 88 + 88 + 8 = 184, and an empty
// group takes 0.
double GroupWidth(const std::vector<size_t>& group, const std::vector<double>& widths) {
    double total = 0;
    for (size_t i : group)
        total += widths[i];
    if (group.size() > 1)
        total += DialogFrame::kActionSpacing * static_cast<double>(group.size() - 1);
    return total;
}

// The clamp must precede the cast, as converting a double outside the int32_t range is undefined
// behaviour.
int32_t Pixels(double value) {
    if (!std::isfinite(value))
        return 0;
    return static_cast<int32_t>(std::clamp(std::round(value), 0.0, 2147483647.0));
}

}  // namespace

UiSize DialogFrame::CreateMinimum(double width, double height) {
    return {std::min(width, kMinWidth), std::min(height, 180.0)};
}

bool DialogFrame::IsCancel(const DialogAction& action) {
    return EndsWith(action.Id, ".cancel") || action.Caption == "Отмена";
}

std::optional<size_t> DialogFrame::Primary(const std::vector<DialogAction>& actions) {
    std::optional<size_t> primary;
    // No break here: a later primary action replaces an earlier one.
    for (size_t i = 0; i < actions.size(); ++i) {
        if (actions[i].Role == "primary")
            primary = i;
    }
    return primary;
}

DialogFrame::Layout DialogFrame::Compact(std::string_view dialogId,
                                         const std::vector<DialogAction>& actions,
                                         double minimumContentWidth,
                                         const std::optional<std::vector<std::string>>& leftGroup,
                                         double titleWidth, std::optional<size_t> focusTarget,
                                         bool focusElsewhere) {
    Layout layout;
    const std::optional<size_t> primary = Primary(actions);
    for (const DialogAction& action : actions)
        layout.Widths.push_back(std::max(kActionMinWidth, Measured(action.MeasuredWidth) + 2));

    // Without a given left group a report action goes left at any count, other actions only from
    // three up: of cancel, discard and a primary save, discard goes left. An empty `primary`
    // differs from every index, so then only cancel actions can stay right.
    for (size_t i = 0; i < actions.size(); ++i) {
        bool left = false;
        if (leftGroup) {
            left =
                std::find(leftGroup->begin(), leftGroup->end(), actions[i].Id) != leftGroup->end();
        } else {
            left = EndsWith(actions[i].Id, ".report") ||
                   (actions.size() >= 3 && primary != i && !IsCancel(actions[i]));
        }
        (left ? layout.Left : layout.Right).push_back(i);
    }
    // Evened out before the footer is summed. Right widths 88 and 100 both become 100; with 120 at
    // the left the footer needs 40 + 120 + 208 + 24 = 392, and a content minimum of 400 wins with
    // 440.
    if (layout.Right.size() > 1) {
        double widest = 0;
        for (size_t i : layout.Right)
            widest = std::max(widest, layout.Widths[i]);
        for (size_t i : layout.Right)
            layout.Widths[i] = widest;
    }

    const double footerWidth = 2 * kSidePadding + GroupWidth(layout.Left, layout.Widths) +
                               GroupWidth(layout.Right, layout.Widths);
    const double gap = layout.Left.empty() ? 0 : (dialogId == "recovery-session" ? 8 : 24);
    layout.Width =
        std::max({kMinWidth, Measured(minimumContentWidth) + 2 * kSidePadding, footerWidth + gap});

    // A caller's left group rules stacking out. The column runs primary, others, cancel; both
    // loops skip the primary, so no action is listed twice.
    if (actions.size() > 1 && layout.Width > kStackAbove && !leftGroup) {
        layout.Width = kStackedWidth;
        layout.Stacked = true;
        layout.Left.clear();
        layout.Right.clear();
        if (primary)
            layout.Stack.push_back(*primary);
        for (size_t i = 0; i < actions.size(); ++i) {
            if (i != primary && !IsCancel(actions[i]))
                layout.Stack.push_back(i);
        }
        for (size_t i = 0; i < actions.size(); ++i) {
            if (i != primary && IsCancel(actions[i]))
                layout.Stack.push_back(i);
        }
        double widest = 0;
        for (double w : layout.Widths)
            widest = std::max(widest, w);
        // Three stacked actions share one width of at most 440 - 40 = 400 and make the footer 36 *
        // 3 + 20 = 128 high.
        const double width = std::min(widest + 16, layout.Width - 2 * kSidePadding);
        std::fill(layout.Widths.begin(), layout.Widths.end(), width);
        layout.FooterHeight = 36 * static_cast<double>(actions.size()) + 20;
    }

    // Comes after stacking, so a title can widen even a stacked dialog: a title of 300 asks for
    // 468.
    const double title =
        std::min(std::ceil(Measured(titleWidth)) + kTitleAllowance, kTitleWidthCap);
    layout.Width = std::max(layout.Width, title);

    // An index past the last action falls through to the default mark.
    if (focusTarget && *focusTarget < actions.size()) {
        layout.Focus = focusTarget;
    } else if (!focusElsewhere) {
        for (size_t i = 0; i < actions.size(); ++i) {
            if (actions[i].DefaultMark) {
                layout.Focus = i;
                break;
            }
        }
    }
    return layout;
}

namespace {
double Extent(double value) {
    return std::isfinite(value) ? std::clamp(value, 0.0, 4096.0) : 0.0;
}
}  // namespace

DialogFrame::Fitted DialogFrame::Fit(double dialogWidth, double footerHeight, double contentHeight,
                                     bool contentIsTextBlock, const Placement& placement) {
    // The work area is in the owner's own units already: no division by its scaling.
    const double available =
        placement.OwnerScreen ? placement.OwnerScreen->WorkingArea.Height : kNoScreenHeight;
    // A text block measured at 100.2 wants 101 + 4 = 105. With a footer of 56 and a title row of
    // 33 the window becomes 105 + 30 + 56 + 33 = 224 high.
    const double wanted =
        std::max(std::ceil(Measured(contentHeight)) + (contentIsTextBlock ? 4 : 0), kMinScroll);
    const double room = std::max(available - 160 - kScrollMargins - footerHeight, kMinScroll);

    Fitted fitted;
    fitted.ScrollHeight = std::min(wanted, room);
    fitted.Width = dialogWidth;
    fitted.Height = fitted.ScrollHeight + kScrollMargins + footerHeight + placement.TitleHeight;

    if (!placement.DialogVisible || !placement.DialogScreen)
        return fitted;
    const ScreenArea& area = placement.DialogScreen->WorkingArea;
    // The whole frame stays inside the work area, not only the client part.
    const int32_t width = Pixels(fitted.Width + Extent(placement.FrameWidth));
    const int32_t height = Pixels(fitted.Height + Extent(placement.FrameHeight));
    // Held in 64 bits so that adding the height cannot overflow.
    const int64_t top = placement.DialogY;
    if (top >= area.Y && top + height <= static_cast<int64_t>(area.Y) + area.Height)
        return fitted;
    WindowPlacementValue::Position position;
    if (placement.OwnerVisible) {
        position = WindowPlacementValue::Centre(width, height, placement.OwnerX, placement.OwnerY,
                                                Pixels(placement.OwnerSize.Width),
                                                Pixels(placement.OwnerSize.Height), area);
    } else {
        position = WindowPlacementValue::Centre(width, height, area.X, area.Y, area.Width,
                                                area.Height, area);
    }
    fitted.Position = std::make_pair(position.X, position.Y);
    return fitted;
}

std::optional<DialogFrame::Heights> DialogFrame::WorkAreaLimit(
    const std::optional<UiScreen>& screen, double minHeight, double rememberedMaxHeight) {
    if (!screen)
        return std::nullopt;
    // A work area 1000 high gives 964. One limit caps both values, so a minimum not above the
    // maximum stays so.
    const double limit = std::max(screen->WorkingArea.Height - 36.0, 1.0);
    return Heights{std::min(minHeight, limit), std::min(rememberedMaxHeight, limit)};
}

}  // namespace daduz
