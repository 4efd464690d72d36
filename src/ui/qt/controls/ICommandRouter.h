#pragma once

#include <string>
#include <string_view>

#include "core/base/Task.h"

class QWidget;

namespace daduz {

class UButton;

// The program's command router as the builder context sees it: the router itself lives
// with the main window, above this layer.
class ICommandRouter {
  public:
    virtual ~ICommandRouter() = default;
    // Routes the window's keys and follows its activation and closing.
    virtual void Attach(QWidget& window) = 0;
    // Runs the command of a clicked button; true when the click was routed (the button's
    // own action then does not run).
    virtual Task<bool> RouteButton(std::string id, QWidget* control) = 0;
    // Sets the button's tooltip and help text from its command.
    virtual void DescribeButton(std::string_view id, UButton& button) = 0;
    // Before a system panel opens and after it closes: its key releases never reach us.
    virtual void NativePanelBoundary() = 0;
    // The text input that has keyboard focus in the window, or none.
    virtual QWidget* Field(QWidget& window) = 0;
};

}  // namespace daduz
