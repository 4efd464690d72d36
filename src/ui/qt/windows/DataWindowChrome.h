#pragma once

#include <optional>
#include <string>
#include <string_view>

#include "core/base/Task.h"
#include "ui/model/windows/PickEntries.h"

class QMenu;
class QWidget;

namespace daduz {

class QtWindow;
class UiBuilder;

// What auxiliary windows share. The window manager draws the title, so a wrapped content
// is the content under a divider, and the title goes to the window. A pick opens a menu of
// choices under its anchor and yields the chosen key, or none once the menu closes, the
// window closes or a second press on the anchor closed it; exactly once.
class DataWindowChrome {
  public:
    // Content and divider in one widget the caller makes the window's content; the title
    // is the window's. `enableMinimize` gives this window (never one found by its title)
    // its minimise button.
    static QWidget* Wrap(QtWindow& window, UiBuilder& builder, std::string_view prefix,
                         std::string_view title, QWidget* content, bool enableMinimize);

    static Task<std::optional<std::string>> Pick(QtWindow& window, QWidget& anchor,
                                                 UiBuilder& builder, std::string menuId,
                                                 PickEntry::Choices choices,
                                                 std::optional<PickEntry::Tips> tips);
    // The menu of the pick running from `anchor`, or null.
    static QMenu* OpenMenu(const QWidget& anchor);
};

}  // namespace daduz
