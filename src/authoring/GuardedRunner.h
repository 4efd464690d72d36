#pragma once

#include <exception>
#include <functional>
#include <memory>

#include "core/base/Task.h"

namespace daduz {

// One action of the main window at a time: a command's operation or an editing action from
// the menus, the canvas or the panels. The busy flag, and the inline-edit hold an output
// command raises, are back in place before a failure travels on.
class GuardedRunner {
  public:
    using Action = std::function<Task<void>()>;

    // Clears the previous failure from the status line.
    std::function<void()> ClearError;
    // Shows an editing action's failure in the status line.
    std::function<void(std::exception_ptr)> ShowError;
    // Waits the given milliseconds on the interface thread.
    std::function<Task<void>(int)> Delay;

    bool Busy() const { return state_->Busy; }
    int Hold() const { return state_->Hold; }
    // Saves, recovery and version-history writes in flight.
    int Writes() const { return state_->Writes; }

    // A command's operation: refused (CommandRefusedException) while another runs; its
    // failure travels out once busy is cleared.
    Task<void> Command(Action action);
    // An editing action: nothing when busy; never fails, its failure is shown. A
    // cancellation while the program stops for quit is dropped silently.
    Task<void> Execute(Action action);
    // Output commands keep inline text editing open while they run; `refocus` gives the
    // inline box its focus back at the end, whatever the outcome.
    Task<void> Output(Action action, std::function<void()> refocus);
    bool StoppingForQuit = false;

    // A write that quitting must not cut short, from start to end.
    class Write {
      public:
        explicit Write(GuardedRunner& runner);
        ~Write();
        Write(const Write&) = delete;
        Write& operator=(const Write&) = delete;

      private:
        std::shared_ptr<void> state_;
    };

    // Before quitting from the home window: waits while busy, 40 ms at a time, at most
    // 2 s; then for every write in flight however long it takes (each is bounded).
    Task<void> WaitForQuit();

  private:
    struct State {
        bool Busy = false;
        int Hold = 0;
        int Writes = 0;
    };
    std::shared_ptr<State> state_ = std::make_shared<State>();
};

}  // namespace daduz
