#pragma once

#include <QPointer>
#include <QWidget>

#include <cstdint>
#include <string>

#include "core/base/Task.h"

namespace daduz {

class DataPanel;
class UiWindow;

// The menus of the data panel's rows, as pick menus awaited without a loop of their own:
// a source's "Ещё" menu and what its items do, the removal of a data set from the library,
// and a field row's menu.
class DataPanelMenus {
  public:
    static Task<void> SourceMenu(DataPanel& panel, QPointer<QWidget> anchor, std::string kind,
                                 std::string id);
    static Task<bool> RemoveSource(DataPanel& panel, std::string id, UiWindow* owner);
    static Task<void> FieldMenu(DataPanel& panel, QPointer<QWidget> anchor, std::string column,
                                bool missing, int64_t uses);
};

}  // namespace daduz
