#pragma once

#include <functional>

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

    // The loop of a plain work queue, made once and never freed.
    static InterfaceLoop& Headless();
};

}  // namespace daduz
