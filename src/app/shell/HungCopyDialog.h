#pragma once

#include <chrono>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "app/shell/StartupDialogView.h"
#include "core/base/Executor.h"

namespace daduz {

// The dialog a second copy shows when the running copy does not answer: wait for it (ask
// again, forwarding a label file from the arguments), or end it and start the program
// again. A copy that has ended by itself meanwhile is not waited for nor ended: the program
// starts again at once, so the label of the arguments still opens. The states and flows are
// here; the window is the view's.
class HungCopyDialog : public std::enable_shared_from_this<HungCopyDialog> {
  public:
    static constexpr const char* kTitle = "Daduz Dorvane не отвечает";
    static constexpr const char* kTag = "hung-copy";

    // What the flows do outside the dialog, on a worker thread.
    class Operations {
      public:
        virtual ~Operations() = default;
        virtual bool Ask(const std::string& text) = 0;
        // Finds the hung copy, ends it and answers whether it ended.
        virtual bool EndHungCopy() = 0;
        // Whether the copy has ended by itself: nobody holds the instance lock any more.
        virtual bool Gone() = 0;
        virtual void StartAgain() = 0;
        virtual std::optional<std::string> LastAutosave() = 0;
        virtual std::vector<std::string> Arguments() = 0;
    };

    // The real operations: the open channel, the instance record, the saved arguments.
    static std::unique_ptr<Operations> SystemOperations();

    // Shows the question state. `ui` is the interface thread's queue, `worker` where the
    // asking and ending wait.
    static std::shared_ptr<HungCopyDialog> Create(StartupDialogView& view, Executor& ui,
                                                  Executor& worker,
                                                  std::shared_ptr<Operations> operations);

    void Wait();
    void End();

  private:
    HungCopyDialog(StartupDialogView& view, Executor& ui, Executor& worker,
                   std::shared_ptr<Operations> operations);
    void ShowQuestion();
    void ShowEnding();
    void ShowCannotEnd();

    StartupDialogView& view_;
    Executor& ui_;
    Executor& worker_;
    std::shared_ptr<Operations> operations_;
    StartupDialogView::Button wait_;
    StartupDialogView::Button end_;
    StartupDialogView::Button close_;
};

}  // namespace daduz
