#pragma once

#include <QPoint>
#include <QPointer>

#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "core/base/Task.h"

class QMenu;
class QWidget;

namespace daduz {

class UiBuilder;
class UiWindow;

// One row of a context menu: "-" is a separator, a leading "#" an information row that is
// never chosen. A row with a submenu opens its rows (one level; their ids are named under
// the menu's prefix as the top rows are) and runs no action of its own.
struct LocalMenuRow {
    std::string Id;
    std::string Text;
    std::function<Task<void>()> Action;
    bool Enabled = true;
    std::optional<std::vector<LocalMenuRow>> Submenu;
};

struct LocalMenuOptions {
    bool DropBelow = false;  // below the anchor; else at the pointer
    std::optional<QPoint> At;  // a global position to open at, over DropBelow and the pointer
    std::function<std::string(const std::string&)> Shortcut;  // row id → key text
    std::function<bool(const std::string&)> Checked;
};

// The small context menus of the main window (tabs, canvas objects, templates), opened at
// a control. A row chosen after what the menu was opened for has changed does nothing.
class LocalMenu {
  public:
    using Options = LocalMenuOptions;
    static constexpr int kShortcutWidth = 240;

    // True while the workspace and its document's version are those of now. Identifiers and
    // versions, never addresses: a document closed and another opened in its place differs.
    static std::function<bool()> WhileUnchanged(std::function<std::string()> workspace,
                                                std::function<int64_t()> version);

    // Opens the menu, closing one already open at the anchor; the open menu.
    static QMenu* Open(UiBuilder& builder, UiWindow& owner, QWidget* anchor,
                       const std::string& prefix, std::vector<LocalMenuRow> rows,
                       std::function<bool()> stillValid, Options options = {});
};

}  // namespace daduz
