/*
 * Turns one key press in the symbol window, together with a snapshot of the window's state, into a
 * single action, and changes nothing itself. Decide runs its rules from top to bottom and returns
 * at the first that applies, so their order is part of the behaviour. An outcome with Handled
 * false claims nothing.
 */
#include "templates/SymbolKeys.h"

#include <algorithm>

namespace daduz {

namespace {

bool Starts(const std::optional<std::string>& id, const char* prefix) {
    return id && id->rfind(prefix, 0) == 0;
}

SymbolKeys::Outcome Handled(SymbolKeys::Act act) {
    return {act, true, {}, -1};
}

}  // namespace

SymbolKeys::Outcome SymbolKeys::Decide(const Input& in) {
    using K = Key;
    if (in.Handled)
        return {};
    if (in.Pressed == K::F && in.ControlOnly)
        return Handled(Act::FocusSearch);
    if (in.Pressed == K::Escape && !in.Modifiers && !in.ControlOnly)
        return Handled(in.MenuOpen ? Act::CloseMenu : Act::CloseWindow);
    if (in.Pressed == K::Return && !in.Modifiers && !in.ControlOnly) {
        // Return on any other button is that button's own.
        if (in.NearestButton && !Starts(in.NearestButton, "symbols.asset."))
            return {};
        // With adding disabled the key is still claimed, only with no action.
        return Handled(in.AddEnabled ? Act::Insert : Act::None);
    }
    if (in.InField || in.Modifiers || in.ControlOnly)
        return {};

    const bool vertical = in.Pressed == K::Home || in.Pressed == K::End || in.Pressed == K::Up ||
                          in.Pressed == K::Down;
    if (Starts(in.NearestButton, "symbols.category.") && vertical && !in.RowIds.empty()) {
        const auto found = std::find(in.RowIds.begin(), in.RowIds.end(), in.SelectedCategory);
        // A selected category missing from the rows counts as -1: Down then gives row 0, and Up
        // gives -2, which the clamp raises to row 0.
        int i = found == in.RowIds.end() ? -1 : int(found - in.RowIds.begin());
        const int last = int(in.RowIds.size()) - 1;
        switch (in.Pressed) {
            case K::Home: i = 0; break;
            case K::Up: i -= 1; break;
            case K::Down: i += 1; break;
            default: i = last; break;
        }
        Outcome out = Handled(Act::SelectCategory);
        out.Category = in.RowIds[size_t(std::clamp(i, 0, last))];
        return out;
    }

    const int i = in.SelectedIndex;
    const int c = std::max(in.Columns, 1);
    std::optional<int> target;
    switch (in.Pressed) {
        // A page is three rows: with 5 columns and tile 7 selected, PageUp gives 7 - 15 = -8,
        // clamped to tile 0.
        case K::PageUp: target = i - 3 * c; break;
        case K::PageDown: target = i + 3 * c; break;
        case K::End: target = in.VisibleCount - 1; break;
        case K::Home: target = 0; break;
        case K::Left: target = i - 1; break;
        case K::Up: target = i - c; break;
        case K::Right: target = i + 1; break;
        case K::Down: target = i + c; break;
        default: break;
    }
    if (target) {
        // Without tiles the upper bound below would be -1, and std::clamp needs a range that is
        // not reversed.
        if (in.VisibleCount <= 0)
            return {};
        Outcome out = Handled(Act::SelectTile);
        out.Tile = std::clamp(*target, 0, in.VisibleCount - 1);
        return out;
    }
    if (in.Pressed == K::Delete && in.SelectedPersonal)
        return Handled(Act::DeleteAsset);
    return {};
}

}  // namespace daduz
