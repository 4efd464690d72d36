#pragma once

#include <functional>
#include <memory>

#include "core/base/Task.h"
#include "ui/model/windows/DialogHost.h"

class QWidget;

namespace daduz {

class UiBuilder;
class QtDialogWindow;

// The standard dialogs on Qt: each is a top-level window with the dialog frame (a scrolled
// body over a footer of actions), laid out by the frame's arithmetic on the real widgets'
// measurements and fitted into the work area with the window manager's frame. Every
// outside text (messages, file names, details) is shown as plain text.
class QtDialogs final : public DialogHost {
  public:
    explicit QtDialogs(UiBuilder& builder);

    std::unique_ptr<DialogWindow> NewWindow() override;
    void Build(DialogWindow& window, UiWindow& owner, const DialogPlan& plan) override;
    Task<void> SaveSupportReport(DialogWindow& failureWindow) override;

    // The save dialog of the support report; none: the button does nothing.
    std::function<Task<void>(DialogWindow&)> SupportReport;

    // The body of a built dialog (the part inside its scroll), for checks.
    static QWidget* Body(QtDialogWindow& window);

  private:
    UiBuilder& builder_;
};

}  // namespace daduz
