#pragma once

#include <exception>
#include <functional>
#include <memory>
#include <string>

#include "app/shell/StartupDialogView.h"
#include "app/shell/StartupErrorForm.h"
#include "core/base/Executor.h"

namespace daduz {

// The event loop the interface runs on: a work queue of its own while the program has no
// window toolkit, or the toolkit's loop. The interface's steps run as items of its queue.
class InterfaceLoop {
  public:
    virtual ~InterfaceLoop() = default;

    // The interface thread's queue; posting to it is safe from any thread, and it outlives
    // the loop (work elsewhere may still post to it while the process exits).
    virtual Executor& Queue() = 0;
    // Runs on this thread until `done` holds after one of the queue's items.
    virtual void Run(const std::function<bool()>& done) = 0;
    // An item made `done` hold: the loop ends once it returns.
    virtual void Stop() {}

    // The main window has opened and the program is ready; `closed` ends the program when
    // the user closes a window of the toolkit's.
    virtual void ShowMainWindow(std::function<void()> closed) { (void)closed; }
    // A second copy asked for the main window: it comes to the front.
    virtual void BringMainWindowToFront() {}
    // SIGTERM: what the interface keeps is written first (the open tabs' recovery copy);
    // then `ended`, which ends the loop.
    virtual void EndBySignal(std::function<void()> ended) { ended(); }
    // The main window is open: the start window shows unless a label is being opened.
    virtual void ShowStart() {}
    // Checks and opens a label file handed over by a copy or the command line; `done` gets
    // the failure, or nothing when it opened. Without a toolkit every path opens.
    virtual void OpenPath(const std::string& path, std::function<void(std::exception_ptr)> done) {
        (void)path;
        done(nullptr);
    }
    // The failure dialog over the main window; false without a toolkit.
    virtual bool ShowFailure(const std::string& message, const std::string& details) {
        (void)message;
        (void)details;
        return false;
    }

    // The start-up error window of `form`, the only window of the process; `closed` ends
    // the loop. False without a toolkit: the caller writes the texts to standard error.
    virtual bool ShowStartupError(const StartupErrorForm& form, const std::string& code,
                                  std::function<void()> closed) {
        (void)form;
        (void)code;
        (void)closed;
        return false;
    }
    // The window of a start-up dialog; none without a toolkit.
    virtual std::unique_ptr<StartupDialogView> DialogView(const std::string& title,
                                                          const std::string& tag,
                                                          std::function<void()> closed) {
        (void)title;
        (void)tag;
        (void)closed;
        return nullptr;
    }

    // The loop of a plain work queue, made once and never freed.
    static InterfaceLoop& Headless();
};

}  // namespace daduz
