#pragma once

#include <functional>
#include <memory>
#include <vector>

#include <QPointer>

#include "core/base/Task.h"
#include "ui/model/windows/DialogHost.h"

class QWidget;

namespace daduz {

class UiBuilder;
class QtDialogWindow;
class QtWindows;

// The standard dialogs on Qt: each is a top-level window with the dialog frame (a scrolled
// body over a footer of actions), laid out by the frame's arithmetic on the real widgets'
// measurements and fitted into the work area with the window manager's frame. Every
// outside text (messages, file names, details) is shown as plain text.
class QtDialogs final : public DialogHost {
  public:
    explicit QtDialogs(UiBuilder& builder);
    // A built window can outlive its host inside the flow that awaits it: it is closed and
    // loses the body built over the host's styles.
    ~QtDialogs() override;

    std::unique_ptr<DialogWindow> NewWindow() override;
    void Build(DialogWindow& window, UiWindow& owner, const DialogPlan& plan) override;
    Task<void> SaveSupportReport(DialogWindow& failureWindow) override;

    // Gives every dialog the hooks of the program's windows (tooltips, the block while a
    // dialog over it is open, the picker); none: dialogs get the frame only.
    void SetWindows(QtWindows* windows) { windows_ = windows; }

    // The save dialog of the support report; none: the button does nothing.
    std::function<Task<void>(DialogWindow&)> SupportReport;

    // The body of a built dialog (the part inside its scroll), for checks.
    static QWidget* Body(QtDialogWindow& window);

  private:
    UiBuilder& builder_;
    QtWindows* windows_ = nullptr;
    std::vector<QPointer<QtDialogWindow>> built_;
};

}  // namespace daduz
