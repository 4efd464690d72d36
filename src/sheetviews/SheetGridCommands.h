#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "core/json/Json.h"
#include "sheetviews/WorkspaceSource.h"

namespace daduz {

class Composition;

// The commands the editor's sheet sidebar carries out on the current sheet, by name, and
// the texts of the questions some of them ask first.
class SheetGridCommands {
  public:
    enum class Action {
        None,
        Place,
        AddFromTab,
        SelectAll,
        SelectFree,
        Deselect,
        Lock,
        Unlock,
        Clear,
        ClearAll,
        RotateLeft,
        RotateRight,
        AutomaticOn,
        AutomaticOff,
        Clipboard,
        Undo,
        Redo,
    };
    static Action Of(std::string_view command);
    // Whether the main window hands a command of its own to the focused sidebar grid.
    static bool Routed(std::string_view command);

    // Unplaced, unblocked cells in ascending order.
    static std::vector<int32_t> FreeCells(const JsonValue& sheet);
    // "Этикетка не помещается в ячейку.\n" + the detail without final full stops + `ending`.
    static std::string Reduction(std::string_view detail, std::string_view ending);
    static constexpr std::string_view kPlaceEnding = ". Уменьшить и разместить?";
    static constexpr std::string_view kShrinkEnding = ". Уменьшить содержимое?";
    static std::string ClearQuestion(bool all);

    // The selection, placements and blocks the enabling rules look at.
    struct Cells {
        std::vector<int32_t> Selected;  // S
        std::vector<int32_t> Usable;    // U: S less the blocked cells
        std::vector<int32_t> Placed;    // P: U holding a placement
        int32_t Count = 0;
        int32_t Placements = 0;
        bool AnyBlocked = false;
    };
    static Cells Gather(const Composition& composition);
};

// The sidebar grid's cell menu: its items in order with their enabling and key hints.
class SidebarCellMenu {
  public:
    struct Item {
        std::string Command;  // empty for a separator; "tabs" for the open-tab submenu
        std::string Caption;
        std::string Hint;
        bool Enabled = false;
        bool Separator = false;
        std::vector<WorkspaceSource> Tabs;  // of the submenu
        bool operator==(const Item&) const = default;
    };
    static constexpr std::string_view kPrefix = "editor.left.sheet.menu.";

    static std::vector<Item> Items(const Composition& composition, bool documentOpen,
                                   const std::vector<WorkspaceSource>& tabs, bool pasteAvailable);
    // Whether the anchor may take a paste and the clipboard's bytes of the sheet-cells
    // type (none when it holds none) are such a document: 1 to 4 MiB, strict JSON, its
    // format, version 1 and a non-empty "cells" array. Nothing is parsed when the anchor
    // cannot take it or the size is wrong.
    static bool AnchorTakesPaste(const Composition& composition);
    static bool PasteAvailable(const std::optional<std::string>& bytes);
};

}  // namespace daduz
