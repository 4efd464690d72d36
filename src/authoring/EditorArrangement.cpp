/*
 * Turns the window's size and the user's panel choices into column widths, docked or drawer panels
 * and toolbar visibility. The caller owns the state: toggles and resize drags write wishes into
 * it, and Arrange reads them on its next pass and writes back the dock mode, reset flag and open
 * drawer. Toggle branches on the mode the last pass stored, so a pass has to come first. Widths
 * squeezed for a narrow window go only into the result, so the wished ones return once there is
 * room.
 */
#include "authoring/EditorArrangement.h"

#include <algorithm>
#include <cmath>

#include "ui/model/density/DensityRules.h"

namespace daduz {

// NaN is caught first because std::max and std::min would hand it through. Positive infinity
// becomes `high`; NaN and negative infinity become `low`.
double EditorArrangement::Clamp(double value, double low, double high) {
    if (!std::isfinite(value))
        return std::isinf(value) && value > 0 ? high : low;
    return std::min(std::max(value, low), high);
}

double EditorArrangement::ToolColumnWidth(bool captions, bool largeHits, bool compact) {
    if (captions)
        return 68;
    if (largeHits)
        return compact ? 48 : 56;
    return compact ? 40 : 48;
}

// A window of 300 gives 252; from 368 up the cap of 320 holds. The floor of 1 keeps the width
// positive.
double EditorArrangement::DrawerWidth(double windowWidth) {
    return std::min(std::max(windowWidth - 48, 1.0), kDrawerMax);
}

Arrangement EditorArrangement::Arrange(ArrangeState& state, const Window& window) {
    Arrangement out;
    state.DockMode = DensityRules::Docks(state.DockMode, state.DockReset, window.Width,
                                         window.Height);
    state.DockReset = false;
    out.DockMode = state.DockMode;
    out.ToolColumn = ToolColumnWidth(window.Captions, window.LargeHits, window.Compact);
    out.ToolSpacing = window.Compact ? 2 : 4;

    double left = window.Compact ? state.Widths.CompactLeft : state.Widths.Left;
    double right = window.Compact ? state.Widths.CompactRight : state.Widths.Right;
    const double shortestLeft = window.Compact ? 200 : 180;
    const double shortestRight = window.Compact ? 240 : 180;

    // In mode 1 only one side may dock, and LeftDockedFirst picks it.
    bool leftDocked = state.LeftVisible &&
                      (state.DockMode == 2 || (state.DockMode == 1 && state.LeftDockedFirst));
    bool rightDocked = state.RightVisible &&
                       (state.DockMode == 2 || (state.DockMode == 1 && !state.LeftDockedFirst));
    // Captures by reference, so each call sees the widths and docked flags as the steps below have
    // left them.
    auto room = [&] {
        return window.Width - (leftDocked ? left + 1 : 0) - (rightDocked ? right + 1 : 0) -
               out.ToolColumn;
    };
    // Squeeze before undocking: at width 1000 with a tool column of 48, panels of 270 and 370
    // leave 310, so both drop to 180 and the canvas gets 590.
    if (room() < kMinCanvas) {
        left = shortestLeft;
        right = shortestRight;
    }
    if (room() < kMinCanvas)
        leftDocked = false;
    // Measures the right panel alone, as the left has already given way if both did not fit. With
    // a 48 column, a width of 600 leaves 371 and keeps it; 580 leaves 351 and undocks it too.
    if (window.Width - (right + 1) - out.ToolColumn < kMinCanvas)
        rightDocked = false;

    // A side that has just docked must not stay open as a drawer as well.
    if ((state.OpenDrawer == 0 && leftDocked) || (state.OpenDrawer == 1 && rightDocked))
        state.OpenDrawer = -1;
    out.OpenDrawer = state.OpenDrawer;

    auto place = [&](bool docked, bool drawer, double width) {
        PanelPlace p;
        p.Docked = docked;
        p.Drawer = drawer;
        p.Visible = docked || drawer;
        p.Column = docked ? width : 0;
        p.Divider = docked ? 1 : 0;
        p.DrawerWidth = drawer ? DrawerWidth(window.Width) : 0;
        p.ReturnHeight = window.LargeHits ? 40 : 32;
        return p;
    };
    out.Left = place(leftDocked, state.OpenDrawer == 0 && !leftDocked, left);
    out.Right = place(rightDocked, state.OpenDrawer == 1 && !rightDocked, right);
    return out;
}

// Compact and ordinary widths are stored apart, so a drag in one kind of window leaves the other
// pair alone.
void EditorArrangement::Wanted(PanelWidths& widths, bool left, double width, bool compact) {
    if (compact) {
        if (left)
            widths.CompactLeft = Clamp(width, 200, 300);
        else
            widths.CompactRight = Clamp(width, 240, 320);
        return;
    }
    if (left)
        widths.Left = Clamp(width, 180, 420);
    else
        widths.Right = Clamp(width, 180, 370);
}

void EditorArrangement::CompactFromLayout(PanelWidths& widths, const JsonValue* layout) {
    auto read = [layout](const char* key) -> std::optional<double> {
        if (!layout || !layout->IsObject())
            return std::nullopt;
        const JsonValue* value = layout->Find(key);
        if (!value || !value->IsNumber())
            return std::nullopt;
        return value->ToDouble();
    };
    const auto left = read("compactLeft");
    const auto right = read("compactRight");
    // The same ranges as a compact drag: a stored 150 becomes 200, 500 becomes 300, and a missing
    // or non-numeric value 220.
    widths.CompactLeft = std::min(left ? std::max(*left, 200.0) : 220.0, 300.0);
    widths.CompactRight = std::min(right ? std::max(*right, 240.0) : 280.0, 320.0);
}

// With one dockable side the toggle brings that side forward and never hides it; with none it
// opens or closes the drawer. Otherwise it flips visibility.
void EditorArrangement::Toggle(ArrangeState& state, bool left, bool ready) {
    bool& visible = left ? state.LeftVisible : state.RightVisible;
    if (ready && state.DockMode == 1) {
        state.LeftDockedFirst = left;
        visible = true;
        state.OpenDrawer = -1;
        return;
    }
    if (ready && state.DockMode == 0) {
        visible = true;
        const int side = left ? 0 : 1;
        state.OpenDrawer = state.OpenDrawer == side ? -1 : side;
        return;
    }
    visible = !visible;
}

ToolbarFit EditorArrangement::FitToolbar(const std::vector<bool>& buttons, const Window& window,
                                         double settingsWidth, bool switchVisible,
                                         double switchWidth) {
    ToolbarFit fit;
    double reserved = (settingsWidth < 0 ? 250 : settingsWidth) + 16;
    if (switchVisible)
        reserved += (switchWidth < 0 ? 220 : switchWidth) + 8;
    const double available = std::max(window.Width - 12 - reserved, 0.0);
    fit.Spacing = window.Compact ? 2 : 4;
    fit.ButtonSize = window.LargeHits ? 40 : 32;
    const double step = fit.ButtonSize + fit.Spacing;
    // Starts one step in, so a button's worth of room stays free.
    double running = step;
    bool overflowed = false;
    int index = 0;
    for (const bool button : buttons) {
        bool shown = false;
        if (button) {
            // The first three buttons show at any width. After the first miss the later ones stay
            // hidden, even if the sum would fit.
            shown = index < 3 || (!overflowed && available >= running + fit.ButtonSize + fit.Spacing);
            if (!shown)
                overflowed = true;
            else
                running += step;
            ++index;
        } else {
            shown = !overflowed && window.Width >= 1000;
            if (shown)
                running += 5;
        }
        fit.Shown.push_back(shown);
    }
    // A compact window has the overflow even when each button fits.
    fit.Overflow = overflowed || window.Compact;
    return fit;
}

double EditorArrangement::OverflowWidth(double windowWidth) {
    return std::min(std::max(windowWidth - 16, 200.0), 320.0);
}

double EditorArrangement::OverflowMaxHeight(double windowHeight) {
    return std::max(windowHeight - 100, 120.0);
}

}  // namespace daduz
