#pragma once

#include <optional>
#include <string>
#include <vector>

namespace daduz {

// The keys of the symbol window, seen before the focused control sees them; the first
// rule that matches decides.
class SymbolKeys {
  public:
    enum class Key { Other, F, Escape, Return, Home, End, Up, Down, Left, Right, PageUp, PageDown, Delete };
    enum class Act { None, FocusSearch, CloseMenu, CloseWindow, Insert, SelectCategory, SelectTile, DeleteAsset };

    struct Input {
        Key Pressed = Key::Other;
        bool Handled = false;
        // Control alone (the search key); any other modifier counts as one.
        bool ControlOnly = false;
        bool Modifiers = false;
        // The key is typed into a text field (or something inside one).
        bool InField = false;
        // The id of the nearest command button at or above the key's target.
        std::optional<std::string> NearestButton;
        bool MenuOpen = false;
        bool AddEnabled = false;
        std::vector<std::string> RowIds;
        std::string SelectedCategory;
        int VisibleCount = 0;
        int SelectedIndex = -1;  // -1: no tile selected
        int Columns = 1;
        bool SelectedPersonal = false;
    };
    struct Outcome {
        Act Action = Act::None;
        bool Handled = false;
        std::string Category;  // SelectCategory
        int Tile = -1;         // SelectTile
        bool operator==(const Outcome&) const = default;
    };

    static Outcome Decide(const Input& in);
};

}  // namespace daduz
