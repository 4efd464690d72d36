#pragma once

#include <cstdint>
#include <functional>
#include <map>
#include <set>
#include <string>
#include <string_view>
#include <vector>

#include "core/json/Json.h"
#include "sheetviews/SheetGridCommands.h"

namespace daduz {

// The sheet layout window's decisions about its commands: which buttons are enabled, which
// application commands it takes while it is the active window, whether a grid command can
// act on the active sheet, and what Escape ends first.
class SheetWindowStates {
  public:
    // What the enabling rules look at.
    struct Facts {
        bool Running = false;  // an automatic layout runs
        int32_t Active = 0;
        int32_t Sheets = 0;
        bool Sources = false;
        bool Printable = false;     // the chosen sheets
        bool PrintableAll = false;  // every sheet
        bool Exportable = false;    // the sheets the export button writes
        // The window prints and exports through its owner.
        bool Output = false;
    };
    // Whether "Разместить все" may start: some quantity above 0 and none at 1,000,000 or more.
    static bool AutomaticAllowed(const std::map<std::string, int32_t>& quantities);
    // The button of action `id`; the grid's ids ask `suitable`.
    static bool Enabled(std::string_view id, const Facts& facts,
                        const std::map<std::string, int32_t>& quantities, bool allowAutomatic,
                        const std::function<bool(std::string_view)>& suitable);

    // Where the keyboard focus is: a text field of the window, the grid, and the list
    // scope ("preview", "sources", "pages", "placed" or empty).
    struct Focus {
        bool TextField = false;
        bool Grid = false;
        std::string Scope;
    };
    static bool CanRoute(std::string_view id, const Focus& focus, bool suitable, bool output);

    // What the grid commands read of a sheet: its cells, the placement of each (null for
    // an empty one), its blocked cells and how many placements it has. Made once per
    // version of the sheet; it points into the sheet.
    struct Cells {
        std::vector<const JsonValue*> Placed;
        std::set<int32_t> Blocked;
        size_t Placements = 0;
        bool AnyFree = false;  // a cell neither blocked nor placed
    };
    static Cells CellsOf(const JsonValue& sheet);

    // What the grid commands ask of the selected cells, found in one pass over them: the
    // window asks a dozen commands on every refresh, each of which walked 10,000 cells.
    struct Reach {
        bool Cells = false;
        bool Free = false;
        bool Stored = false;  // the sheet has a block or a placement
        bool Selected = false;
        bool Unblocked = false;  // a selected cell that is not blocked
        bool Blocked = false;
        bool Filled = false;  // blocked or placed
        bool Placed = false;  // placed and not blocked
    };
    static Reach ReachOf(const Cells& sheet, const std::set<int32_t>& selected);
    static bool Suitable(std::string_view id, const Reach& reach, bool anyMarked, bool tabsOpen);

    // Whether a grid command can do anything on `sheet` with these selected cells.
    static bool Suitable(std::string_view id, const JsonValue& sheet,
                         const std::set<int32_t>& selected, bool anyMarked, bool tabsOpen);
    static bool Suitable(std::string_view id, const Cells& sheet, const std::set<int32_t>& selected,
                         bool anyMarked, bool tabsOpen);

    // Whether a selected, unblocked placement can be switched: with false one with a manual
    // rotation (to automatic), with true one without (to manual).
    static bool EligibleAutomatic(const JsonValue& sheet, const std::set<int32_t>& selected, bool flag);

    // The cell menu of the window's grid, its items in order ("sheets.menu." + id), with
    // their enabling and key hints; the open tabs form the "tabs" submenu.
    static std::vector<SidebarCellMenu::Item> CellMenu(
        const std::function<bool(std::string_view)>& suitable, bool toAutomatic, bool toManual,
        bool paste, bool tabsEnabled, const std::vector<WorkspaceSource>& tabs);

    // What Escape ends, innermost first.
    enum class Cancel { Menu, PanelDrag, Gesture, Layout, Leave, Close };
    struct Progress {
        bool MenuOpen = false;
        bool PanelDrag = false;
        bool LayoutShown = false;
        bool OwnedShown = false;  // a window of this one, or a file picker
    };
    // `gesture` cancels a grid gesture and tells whether there was one; it is asked only
    // when neither a menu nor a panel drag comes first.
    static Cancel Scoped(const Progress& progress, const std::function<bool()>& gesture);
};

}  // namespace daduz
