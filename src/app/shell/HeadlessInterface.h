#pragma once

#include <functional>
#include <memory>

#include "app/shell/HungCopyDialog.h"
#include "app/shell/PraloApp.h"
#include "app/shell/StartupDialogView.h"

namespace daduz {

// The interface loop of the program while it has no window toolkit: the calling thread's
// work queue stands in for the event loop, the main window for one line on standard output
// per event ("ready" once opened, "front", "open <path>"), and the start-up windows for
// their texts on standard error. SIGTERM and SIGINT end the loop with exit code 0, as a
// normal quit does.
class HeadlessInterface {
  public:
    // Makes the view of the hung-copy dialog; `closed` ends the loop. The default view
    // writes the question to standard error and closes at once.
    using DialogViewFactory =
        std::function<std::unique_ptr<StartupDialogView>(std::function<void()> closed)>;
    using OperationsFactory = std::function<std::shared_ptr<HungCopyDialog::Operations>()>;

    HeadlessInterface() = default;
    HeadlessInterface(DialogViewFactory views, OperationsFactory operations)
        : views_(std::move(views)), operations_(std::move(operations)) {}

    int Run(PraloApp& app);

  private:
    DialogViewFactory views_;
    OperationsFactory operations_;
};

}  // namespace daduz
