#pragma once

#include <cstddef>
#include <functional>
#include <memory>

#include "core/base/Executor.h"
#include "ui/model/text/UiDispatcher.h"

namespace daduz {

// The interface thread's work queue on the Qt event loop, for the flows (Executor) and for
// the interface's posted work (UiDispatcher). Work is kept in four first-in first-out
// queues, one per posting priority (Default, Render, Loaded, Background by urgency), and
// drained from one posted Qt event at a
// time, strictly by urgency: a drain runs the most urgent waiting item again and again
// until that item may not run in it, then posts the next drain when work is left, so Qt's
// own events (input, layout, paint) run between drains. A drain runs only items that were
// queued when it began, and Loaded and Background items only once a drain posted after
// them comes, so the layout and paint requests made before them are handled first.
//
// Post never runs the work before returning and may be called from any thread; each item
// runs inside the event guard. Make it on the interface thread; the program's own
// (Interface) is never destroyed, since worker threads may still post to it while the
// process exits.
class QtExecutor final : public Executor, public UiDispatcher {
  public:
    static constexpr int kPriorities = 4;

    QtExecutor();
    ~QtExecutor() override;
    QtExecutor(const QtExecutor&) = delete;
    QtExecutor& operator=(const QtExecutor&) = delete;

    // Default priority.
    void Post(std::function<void()> work) override;
    void Post(UiPriority priority, std::function<void()> work) override;

    // Drops what is queued and runs nothing more; later posts are dropped. The object
    // itself must stay while worker threads may still post to it.
    void Close();

    // Items queued and not yet run.
    size_t Pending() const;
    // Drain events delivered so far.
    size_t Drains() const;

    // The program's executor, made on the first call (on the interface thread).
    static QtExecutor& Interface();

  private:
    struct State;
    class Receiver;
    std::shared_ptr<State> state_;
};

}  // namespace daduz
