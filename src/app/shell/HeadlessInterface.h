#pragma once

#include <functional>
#include <memory>

#include "app/shell/HungCopyDialog.h"
#include "app/shell/InterfaceLoop.h"
#include "app/shell/PraloApp.h"
#include "app/shell/StartupDialogView.h"

namespace daduz {

// The interface of the program until its windows are built: on an interface loop (a work
// queue of its own, or the toolkit's), the main window is one line on standard output per
// event ("ready" once opened, "front", "open <path>") besides whatever window the loop
// shows, and the start-up windows are their texts on standard error. SIGTERM and SIGINT end
// the loop with exit code 0, as a normal quit does, and so does closing the loop's window.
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

    // On the plain work queue.
    int Run(PraloApp& app);
    int Run(PraloApp& app, InterfaceLoop& loop);

  private:
    DialogViewFactory views_;
    OperationsFactory operations_;
};

}  // namespace daduz
