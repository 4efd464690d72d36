/*
 * Maps command names to sheet actions, and works out which of them the cell menu offers for the
 * current selection. Gather sorts the selected cells into usable and placed ones, and Items
 * derives its enabling rules from that, adding its own pass for blocks and rotation. A cell counts
 * as placed only when its placement is a JSON object, a test shared by the menu, the free-cell
 * search and the counts. Nothing here changes the composition.
 */
#include "sheetviews/SheetGridCommands.h"

#include <algorithm>
#include <map>
#include <set>

#include "core/json/StrictJson.h"
#include "sheets/Composition.h"
#include "sheets/SheetCells.h"
#include "sheets/SheetTree.h"

namespace daduz {

namespace {

bool HasPlacement(const JsonValue& sheet, int32_t cell) {
    const JsonValue* p = SheetTree::Placements(sheet).Find(SheetTree::Key(cell));
    return p != nullptr && p->IsObject();
}

// Presence decides, not the value: a stored 0 turns is still manual, while an absent or null
// member, or a cell with no placement, is not.
bool Manual(const JsonValue& sheet, int32_t cell) {
    const JsonValue* p = SheetTree::Placements(sheet).Find(SheetTree::Key(cell));
    const JsonValue* m = p != nullptr && p->IsObject() ? p->Find("manualRotationQuarterTurns")
                                                       : nullptr;
    return m != nullptr && !m->IsNull();
}

}  // namespace

SheetGridCommands::Action SheetGridCommands::Of(std::string_view command) {
    // Several names may lead to one action, as "grid.clear", "delete" and "delete-key" do. Cut,
    // copy and paste share Clipboard, so the caller needs the name itself to tell them apart. The
    // keys are views of string literals, which outlive the static map.
    static const std::map<std::string_view, Action> table{
        {"grid.place", Action::Place},
        {"grid.add", Action::AddFromTab},
        {"grid.all", Action::SelectAll},
        {"all", Action::SelectAll},
        {"grid.free", Action::SelectFree},
        {"grid.deselect", Action::Deselect},
        {"sheet.resetSelection", Action::Deselect},
        {"grid.lock", Action::Lock},
        {"grid.unlock", Action::Unlock},
        {"grid.clear", Action::Clear},
        {"delete", Action::Clear},
        {"delete-key", Action::Clear},
        {"grid.clearAll", Action::ClearAll},
        {"grid.rotateLeft", Action::RotateLeft},
        {"grid.rotateRight", Action::RotateRight},
        {"automatic.enable", Action::AutomaticOn},
        {"auto", Action::AutomaticOn},
        {"automatic.disable", Action::AutomaticOff},
        {"cut", Action::Clipboard},
        {"copy", Action::Clipboard},
        {"paste", Action::Clipboard},
        {"undo", Action::Undo},
        {"redo", Action::Redo},
    };
    auto it = table.find(command);
    // An unknown name is no error. The menu's own "tabs" entry is not in the table either and
    // gives None.
    return it == table.end() ? Action::None : it->second;
}

bool SheetGridCommands::Routed(std::string_view command) {
    static const std::set<std::string_view> names{"all",    "cut",    "copy",       "paste",
                                                  "undo",   "redo",   "delete",     "delete-key",
                                                  "sheet.resetSelection"};
    // The prefix alone is enough, so a "grid." name missing from the table in Of is routed too.
    // "auto" and the "automatic." names are not routed here.
    return command.starts_with("grid.") || names.contains(command);
}

std::vector<int32_t> SheetGridCommands::FreeCells(const JsonValue& sheet) {
    const std::set<int32_t> blocked = Composition::Blocked(sheet);
    std::vector<int32_t> free;
    const int32_t n = SheetTree::Cells(sheet);
    // With 21 cells, a placement in cell 0 and a block on cell 3, the result is 1, 2 and 4 to 20.
    for (int32_t i = 0; i < n; ++i) {
        if (!HasPlacement(sheet, i) && !blocked.contains(i)) {
            free.push_back(i);
        }
    }
    return free;
}

std::string SheetGridCommands::Reduction(std::string_view detail, std::string_view ending) {
    // Both endings begin with a full stop, so a detail ending in "." or "..." would otherwise show
    // a run of them. A detail made only of full stops becomes empty.
    while (!detail.empty() && detail.back() == '.') {
        detail.remove_suffix(1);
    }
    return "Этикетка не помещается в ячейку.\n" + std::string(detail) + std::string(ending);
}

std::string SheetGridCommands::ClearQuestion(bool all) {
    return all ? "Очистить все ячейки листа, включая блокировки?"
               : "Очистить выбранные ячейки, включая блокировки?";
}

SheetGridCommands::Cells SheetGridCommands::Gather(const Composition& composition) {
    const JsonValue& sheet = composition.CurrentSheet();
    const std::set<int32_t> blocked = Composition::Blocked(sheet);
    Cells cells;
    cells.Count = SheetTree::Cells(sheet);
    cells.AnyBlocked = !blocked.empty();
    // Counted over the whole sheet, blocked cells included, unlike Placed below, which covers only
    // the selection.
    for (const auto& [key, p] : SheetTree::Placements(sheet).Members()) {
        cells.Placements += p.IsObject() ? 1 : 0;
    }
    // For a selection of 2, 5 and 7 with 5 blocked and a placement in 7, Selected is 2, 5, 7,
    // Usable is 2, 7 and Placed is 7.
    for (int32_t c : composition.SelectedCells()) {
        cells.Selected.push_back(c);
        if (blocked.contains(c)) {
            continue;
        }
        cells.Usable.push_back(c);
        if (HasPlacement(sheet, c)) {
            cells.Placed.push_back(c);
        }
    }
    return cells;
}

std::vector<SidebarCellMenu::Item> SidebarCellMenu::Items(const Composition& composition,
                                                          bool documentOpen,
                                                          const std::vector<WorkspaceSource>& tabs,
                                                          bool pasteAvailable) {
    const JsonValue& sheet = composition.CurrentSheet();
    const std::set<int32_t> blocked = Composition::Blocked(sheet);
    const SheetGridCommands::Cells c = SheetGridCommands::Gather(composition);
    const bool u = !c.Usable.empty();
    const bool p = !c.Placed.empty();
    bool anyManual = false, anyAutomatic = false;
    // The conditional picks which flag to set, so a selection mixing manual and automatic
    // placements sets both, and the menu offers switching in either direction.
    for (int32_t cell : c.Placed) {
        (Manual(sheet, cell) ? anyManual : anyAutomatic) = true;
    }
    // These look at the whole selection, because clearing and unlocking also concern blocked
    // cells, which Usable and Placed leave out. A selection of one blocked, empty cell can thus be
    // cleared but not locked or rotated.
    bool selectedBlocked = false, clearable = false;
    for (int32_t cell : c.Selected) {
        const bool b = blocked.contains(cell);
        selectedBlocked = selectedBlocked || b;
        clearable = clearable || b || HasPlacement(sheet, cell);
    }
    const auto item = [](std::string command, std::string caption, bool enabled,
                         std::string hint) {
        Item i;
        i.Command = std::move(command);
        i.Caption = std::move(caption);
        i.Enabled = enabled;
        i.Hint = std::move(hint);
        return i;
    };
    Item separator;
    separator.Separator = true;
    Item tabsItem = item("tabs", "Добавить из вкладки", u && !tabs.empty(), "U");
    tabsItem.Tabs = tabs;
    // The order here is the order shown. Locking and placing need a usable cell; rotating, cutting
    // and copying need a placement in one. Paste takes the caller's answer as it is, so the caller
    // combines AnchorTakesPaste and PasteAvailable beforehand.
    return {
        item("grid.place", "Разместить текущую этикетку", u && documentOpen, "C"),
        tabsItem,
        separator,
        item("grid.free", "Выбрать свободные", c.Placements < c.Count, "S"),
        item("grid.all", "Выделить все", c.Count > 0, "A"),
        item("grid.deselect", "Снять выделение", !c.Selected.empty(), "D"),
        separator,
        item("grid.lock", "Пометить занятым", u, "H"),
        item("grid.unlock", "Разблокировать", selectedBlocked, "J"),
        item("automatic.enable", "Включить автоматический режим", anyManual, ""),
        item("automatic.disable", "Выключить автоматический режим", anyAutomatic, ""),
        item("grid.rotateLeft", "Повернуть влево", p, "Z"),
        item("grid.rotateRight", "Повернуть вправо", p, "X"),
        separator,
        item("cut", "Вырезать", p, "Ctrl+X"),
        item("copy", "Копировать", p, "Ctrl+C"),
        item("paste", "Вставить", pasteAvailable, "Ctrl+V"),
        separator,
        item("grid.clear", "Очистить выбранное", clearable, "Y"),
        item("grid.clearAll", "Очистить все", c.AnyBlocked || c.Placements > 0, "N"),
    };
}

// The anchor can lie outside the selection, for instance after a deselect, so being unblocked is
// not enough: it must also be selected.
bool SidebarCellMenu::AnchorTakesPaste(const Composition& composition) {
    const int32_t anchor = composition.Anchor();
    return composition.SelectedCells().contains(anchor) &&
           !Composition::Blocked(composition.CurrentSheet()).contains(anchor);
}

bool SidebarCellMenu::PasteAvailable(const std::optional<std::string>& bytes) {
    // The size is tested before parsing, so an oversized clipboard costs no parse while the menu
    // opens. Exactly kMaxBytes is still accepted.
    if (!bytes || bytes->empty() || bytes->size() > SheetCells::kMaxBytes) {
        return false;
    }
    try {
        const JsonValue doc = StrictJson::ParseComposition(*bytes);
        const JsonValue* format = doc.Find("format");
        const JsonValue* version = doc.Find("version");
        const JsonValue* cells = doc.Find("cells");
        // Each pointer and kind is tested before its value is read, so a missing member or a
        // version written as text gives false. The cells themselves are not examined; a non-empty
        // array is enough to enable the item.
        return format != nullptr && format->IsString() && format->AsString() == SheetCells::kFormat &&
               version != nullptr && version->IsNumber() && version->ToInt64() == 1 &&
               cells != nullptr && cells->IsArray() && cells->Size() > 0;
    } catch (const std::exception&) {
        // Text that does not parse only disables the item; opening the menu must not fail over
        // what the clipboard holds.
        return false;
    }
}

}  // namespace daduz
