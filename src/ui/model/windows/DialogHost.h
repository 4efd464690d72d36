#pragma once

#include <memory>

#include "core/base/Task.h"
#include "ui/model/windows/DialogPlan.h"
#include "ui/model/windows/DialogWindow.h"

namespace daduz {

// What the toolkit layer does for the dialog catalogue: make an empty dialog window, build
// a plan's content into it with the frame, and run the support report's save dialog.
class DialogHost {
  public:
    virtual ~DialogHost() = default;
    // A new top-level window, not registered and not shown.
    virtual std::unique_ptr<DialogWindow> NewWindow() = 0;
    // Builds the plan's body and footer into the window and lays it out (Compact) for
    // opening over `owner`.
    virtual void Build(DialogWindow& window, UiWindow& owner, const DialogPlan& plan) = 0;
    // The save dialog of the support report, over the failure window.
    virtual Task<void> SaveSupportReport(DialogWindow& failureWindow) = 0;
};

}  // namespace daduz
