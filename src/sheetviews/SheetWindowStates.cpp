/*
 * Decides which commands of the sheet window are enabled, routed to it or offered in its cell
 * menu, and what Escape ends first. A sheet and its selected cells pass through CellsOf, which
 * indexes placements by cell, then ReachOf, which reduces the selection to flags, and Suitable
 * matches a command id against those flags. Enabled and CellMenu take such answers through a
 * callback and CanRoute as a bool, so they read no sheet themselves. Nothing is kept between
 * calls, but a Cells points into its sheet and must not outlive it.
 */
#include "sheetviews/SheetWindowStates.h"

#include <algorithm>
#include <optional>
#include <vector>

#include "sheets/Composition.h"
#include "sheets/SheetTree.h"

namespace daduz {

namespace {

// An id shorter than the prefix is simply unequal: substr clamps the length, so "gri" is compared
// whole with "grid.".
bool Starts(std::string_view id, std::string_view prefix) {
    return id.substr(0, prefix.size()) == prefix;
}

bool OutputId(std::string_view id) {
    return id == "print" || id == "printAll" || id == "export" || id == "exportAll";
}

}  // namespace

// One quantity of 1,000,000 or more vetoes the whole map, so the loop can't stop at the first
// positive one: 5 and then 1,000,000 gives false. An empty map or one of zeros gives false too.
bool SheetWindowStates::AutomaticAllowed(const std::map<std::string, int32_t>& quantities) {
    bool any = false;
    for (const auto& [id, quantity] : quantities) {
        if (quantity >= 1000000) {
            return false;
        }
        any = any || quantity > 0;
    }
    return any;
}

// An id without a branch of its own, such as "exportAll", reaches the last line, where only a
// running layout disables it. Printing does not look at Running, while "export" does.
bool SheetWindowStates::Enabled(std::string_view id, const Facts& facts,
                                const std::map<std::string, int32_t>& quantities,
                                bool allowAutomatic,
                                const std::function<bool(std::string_view)>& suitable) {
    if (Starts(id, "grid.")) {
        return suitable(id);
    }
    if (id == "print") {
        return facts.Output && facts.Printable;
    }
    if (id == "printAll") {
        return facts.Output && facts.PrintableAll;
    }
    if (id == "export") {
        return facts.Output && facts.Exportable && !facts.Running;
    }
    if (id == "previous") {
        return facts.Active > 0;
    }
    if (id == "next") {
        // Active counts from 0: with 3 sheets, index 1 gives 2 < 3 and index 2 gives 3 < 3, so the
        // last sheet has no next one.
        return facts.Active + 1 < facts.Sheets;
    }
    if (id == "automatic") {
        return allowAutomatic && !facts.Running && AutomaticAllowed(quantities);
    }
    if (id == "sources.clear") {
        return facts.Sources;
    }
    return !facts.Running;
}

// The text field test comes first, so copy, paste or delete is not taken from a field being
// edited. Outside a text field the import needs neither a certain focus nor `output`.
bool SheetWindowStates::CanRoute(std::string_view id, const Focus& focus, bool suitable,
                                 bool output) {
    if (focus.TextField || id == "save" || id == "saveas") {
        return false;
    }
    if (Starts(id, "grid.")) {
        return focus.Grid && suitable;
    }
    if (id == "undo" || id == "redo" || id == "copy" || id == "cut" || id == "paste") {
        return focus.Grid;
    }
    if (id == "all" || id == "delete" || id == "delete-key") {
        return !focus.Scope.empty();
    }
    if (id == "sheet.add" || id == "sheet.resetSelection" || id == "duplicate") {
        return focus.Scope == "pages";
    }
    if (OutputId(id)) {
        return output;
    }
    return id == "composition.import";
}

SheetWindowStates::Cells SheetWindowStates::CellsOf(const JsonValue& sheet) {
    // One pass over the placements: looking each cell's key up walks them all again.
    Cells out;
    // A negative cell count becomes 0 before the cast; cast directly, -1 would turn into a huge
    // size_t. A slot left null is a cell without a placement.
    out.Placed.assign(static_cast<size_t>(std::max(SheetTree::Cells(sheet), 0)), nullptr);
    const JsonValue& placements = SheetTree::Placements(sheet);
    // Also counts placements the loop below skips, so a sheet whose only placement lies outside
    // its cells still has something for "grid.clearAll".
    out.Placements = placements.Size();
    for (const auto& [key, p] : placements.Members()) {
        const std::optional<int32_t> cell = CompositionSchema::CellKey(*key);
        // Keys that name no cell of this sheet are skipped, and if two keys give the same cell,
        // the first one met stays.
        if (cell && *cell >= 0 && size_t(*cell) < out.Placed.size() && out.Placed[size_t(*cell)] == nullptr) {
            out.Placed[size_t(*cell)] = &p;
        }
    }
    out.Blocked = Composition::Blocked(sheet);
    for (size_t cell = 0; cell < out.Placed.size() && !out.AnyFree; ++cell) {
        out.AnyFree = out.Placed[cell] == nullptr && out.Blocked.count(int32_t(cell)) == 0;
    }
    return out;
}

bool SheetWindowStates::Suitable(std::string_view id, const JsonValue& sheet,
                                 const std::set<int32_t>& selected, bool anyMarked,
                                 bool tabsOpen) {
    // Indexes the whole sheet again on each call; to ask several ids about one sheet, make one
    // Reach and pass that.
    return Suitable(id, CellsOf(sheet), selected, anyMarked, tabsOpen);
}

SheetWindowStates::Reach SheetWindowStates::ReachOf(const Cells& sheet,
                                                    const std::set<int32_t>& selected) {
    Reach out;
    out.Cells = !sheet.Placed.empty();
    out.Free = sheet.AnyFree;
    out.Stored = !sheet.Blocked.empty() || sheet.Placements > 0;
    out.Selected = !selected.empty();
    // With a block on 5, a placement on 2 and {2, 5} selected, cell 2 sets Unblocked, Filled and
    // Placed; the loop goes on because the sheet has blocks, and 5 sets Blocked and ends it. The
    // exit need not test Filled, since Placed is never set without it.
    for (int32_t cell : selected) {
        const bool blocked = sheet.Blocked.count(cell) > 0;
        const bool placed =
            cell >= 0 && size_t(cell) < sheet.Placed.size() && sheet.Placed[size_t(cell)] != nullptr;
        out.Unblocked = out.Unblocked || !blocked;
        out.Blocked = out.Blocked || blocked;
        out.Filled = out.Filled || blocked || placed;
        // A blocked cell that still holds a placement is filled but not placed, so it can make
        // "grid.clear" suitable but not the rotations.
        out.Placed = out.Placed || (placed && !blocked);
        // Nothing more to find: a sheet without blocks has no blocked cell to meet.
        if (out.Unblocked && out.Placed && (out.Blocked || sheet.Blocked.empty())) {
            break;
        }
    }
    return out;
}

bool SheetWindowStates::Suitable(std::string_view id, const Cells& sheet,
                                 const std::set<int32_t>& selected, bool anyMarked,
                                 bool tabsOpen) {
    return Suitable(id, ReachOf(sheet, selected), anyMarked, tabsOpen);
}

// One matching cell is enough, so a mixed selection suits both "grid.lock" and "grid.unlock". An
// id not listed here is suitable.
bool SheetWindowStates::Suitable(std::string_view id, const Reach& reach, bool anyMarked,
                                 bool tabsOpen) {
    if (id == "grid.add") {
        return tabsOpen;
    }
    if (id == "grid.all") {
        return reach.Cells;
    }
    if (id == "grid.free") {
        return reach.Free;
    }
    if (id == "grid.lock") {
        return reach.Unblocked;
    }
    if (id == "grid.unlock") {
        return reach.Blocked;
    }
    if (id == "grid.clear") {
        return reach.Filled;
    }
    if (id == "grid.clearAll") {
        return reach.Stored;
    }
    if (id == "grid.deselect") {
        return reach.Selected;
    }
    if (id == "grid.place") {
        return anyMarked && reach.Unblocked;
    }
    // A coarse test for the automatic ids; EligibleAutomatic also looks at the rotation each
    // placement holds.
    if (id == "grid.rotateLeft" || id == "grid.rotateRight" || id == "automatic.enable" ||
        id == "automatic.disable") {
        return reach.Placed;
    }
    return true;
}

bool SheetWindowStates::EligibleAutomatic(const JsonValue& sheet, const std::set<int32_t>& selected,
                                          bool flag) {
    const Cells facts = CellsOf(sheet);
    const std::set<int32_t>& blocked = facts.Blocked;
    const std::vector<const JsonValue*>& byCell = facts.Placed;
    for (int32_t cell : selected) {
        if (blocked.count(cell) || cell < 0 || size_t(cell) >= byCell.size()) {
            continue;
        }
        const JsonValue* p = byCell[size_t(cell)];
        if (p == nullptr || !p->IsObject()) {
            continue;
        }
        const JsonValue* manual = p->Find("manualRotationQuarterTurns");
        // A missing member and a null one both mean no manual rotation. A stored 0 is still
        // manual: it matches when `flag` is false and is passed over when it is true.
        if ((manual == nullptr || manual->IsNull()) == flag) {
            return true;
        }
    }
    return false;
}

std::vector<SidebarCellMenu::Item> SheetWindowStates::CellMenu(
    const std::function<bool(std::string_view)>& suitable, bool toAutomatic, bool toManual,
    bool paste, bool tabsEnabled, const std::vector<WorkspaceSource>& tabs) {
    using Item = SidebarCellMenu::Item;
    const auto item = [](std::string id, std::string caption, bool enabled, std::string hint) {
        Item i;
        i.Command = std::move(id);
        i.Caption = std::move(caption);
        i.Enabled = enabled;
        i.Hint = std::move(hint);
        return i;
    };
    Item separator;
    separator.Separator = true;
    // Cutting and copying need what rotating needs, a selected placement that is not blocked, so
    // they share its answer.
    const bool clip = suitable("grid.rotateLeft");
    std::vector<Item> out;
    out.push_back(item("place", "Разместить текущую этикетку", suitable("grid.place"), "C"));
    // Without open tabs the item stays in the menu but is disabled, as its submenu would be empty.
    Item tabsItem = item("tabs", "Добавить из вкладки", tabsEnabled && !tabs.empty(), "U");
    tabsItem.Tabs = tabs;
    out.push_back(tabsItem);
    out.push_back(separator);
    out.push_back(item("free", "Выбрать свободные", suitable("grid.free"), "S"));
    out.push_back(item("grid.all", "Выделить все", suitable("grid.all"), "A"));
    out.push_back(item("grid.deselect", "Снять выделение", suitable("grid.deselect"), "D"));
    out.push_back(separator);
    out.push_back(item("grid.lock", "Заблокировать", suitable("grid.lock"), "H"));
    out.push_back(item("grid.unlock", "Разблокировать", suitable("grid.unlock"), "J"));
    out.push_back(item("automatic.enable", "Включить автоматический режим", toAutomatic, ""));
    out.push_back(item("automatic.disable", "Выключить автоматический режим", toManual, ""));
    out.push_back(item("grid.rotateLeft", "Повернуть влево", suitable("grid.rotateLeft"), "Z"));
    out.push_back(item("grid.rotateRight", "Повернуть вправо", suitable("grid.rotateRight"), "X"));
    out.push_back(separator);
    out.push_back(item("cut", "Вырезать", clip, "Ctrl+X"));
    out.push_back(item("copy", "Копировать", clip, "Ctrl+C"));
    out.push_back(item("paste", "Вставить", paste, "Ctrl+V"));
    out.push_back(separator);
    out.push_back(item("grid.clear", "Очистить выбранное", suitable("grid.clear"), "Y"));
    out.push_back(item("grid.clearAll", "Очистить все", suitable("grid.clearAll"), "N"));
    return out;
}

SheetWindowStates::Cancel SheetWindowStates::Scoped(const Progress& progress,
                                                    const std::function<bool()>& gesture) {
    if (progress.MenuOpen) {
        return Cancel::Menu;
    }
    if (progress.PanelDrag) {
        return Cancel::PanelDrag;
    }
    // The call itself ends the gesture, so it must stay below the two tests above: asked earlier,
    // it would cancel a gesture although Escape only closes a menu. An empty function is skipped,
    // since calling one throws.
    if (gesture && gesture()) {
        return Cancel::Gesture;
    }
    if (progress.LayoutShown) {
        return Cancel::Layout;
    }
    if (progress.OwnedShown) {
        return Cancel::Leave;
    }
    return Cancel::Close;
}

}  // namespace daduz
