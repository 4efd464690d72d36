#include "sheetviews/SheetWindowStates.h"

#include "sheets/Composition.h"
#include "sheets/SheetTree.h"

namespace daduz {

namespace {

bool Starts(std::string_view id, std::string_view prefix) {
    return id.substr(0, prefix.size()) == prefix;
}

bool OutputId(std::string_view id) {
    return id == "print" || id == "printAll" || id == "export" || id == "exportAll";
}

}  // namespace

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
        return facts.Output && !facts.Running;
    }
    if (id == "previous") {
        return facts.Active > 0;
    }
    if (id == "next") {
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

bool SheetWindowStates::Suitable(std::string_view id, const JsonValue& sheet,
                                 const std::set<int32_t>& selected, bool anyMarked,
                                 bool tabsOpen) {
    const std::set<int32_t> blocked = Composition::Blocked(sheet);
    const JsonValue& placements = SheetTree::Placements(sheet);
    const auto placed = [&](int32_t cell) {
        return placements.Find(SheetTree::Key(cell)) != nullptr;
    };
    const int32_t cells = SheetTree::Cells(sheet);
    const auto anySelected = [&](const std::function<bool(int32_t)>& test) {
        for (int32_t cell : selected) {
            if (test(cell)) {
                return true;
            }
        }
        return false;
    };
    const auto free = [&](int32_t cell) { return !blocked.count(cell) && !placed(cell); };
    if (id == "grid.add") {
        return tabsOpen;
    }
    if (id == "grid.all") {
        return cells > 0;
    }
    if (id == "grid.free") {
        for (int32_t cell = 0; cell < cells; ++cell) {
            if (free(cell)) {
                return true;
            }
        }
        return false;
    }
    if (id == "grid.lock") {
        return anySelected([&](int32_t c) { return !blocked.count(c); });
    }
    if (id == "grid.unlock") {
        return anySelected([&](int32_t c) { return blocked.count(c) > 0; });
    }
    if (id == "grid.clear") {
        return anySelected([&](int32_t c) { return blocked.count(c) > 0 || placed(c); });
    }
    if (id == "grid.clearAll") {
        return !blocked.empty() || placements.Size() > 0;
    }
    if (id == "grid.deselect") {
        return !selected.empty();
    }
    if (id == "grid.place") {
        return anyMarked && anySelected([&](int32_t c) { return !blocked.count(c); });
    }
    if (id == "grid.rotateLeft" || id == "grid.rotateRight" || id == "automatic.enable" ||
        id == "automatic.disable") {
        return anySelected([&](int32_t c) { return !blocked.count(c) && placed(c); });
    }
    return true;
}

SheetWindowStates::Cancel SheetWindowStates::Scoped(const Progress& progress,
                                                    const std::function<bool()>& gesture) {
    if (progress.MenuOpen) {
        return Cancel::Menu;
    }
    if (progress.PanelDrag) {
        return Cancel::PanelDrag;
    }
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
