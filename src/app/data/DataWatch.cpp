/*
 * Repeats the watched files' poll by arming a one-shot timer again at each tick.
 */
#include "app/data/DataWatch.h"

#include "data/WatchedFiles.h"
#include "ui/model/text/UiTimers.h"

namespace daduz {

DataWatch::DataWatch(DataWindowState& state, UiTimers& timers, Poll poll)
    : state_(state), timers_(timers), poll_(std::move(poll)) {
    if (!poll_)
        poll_ = [](DataWindowState& s) { return WatchedFiles::PollWatched(s); };
}

DataWatch::~DataWatch() {
    *alive_ = false;
    if (timer_)
        timers_.Cancel(timer_);
}

void DataWatch::StartWatching() {
    if (!timer_)
        Arm();
}

void DataWatch::Arm() {
    const std::weak_ptr<bool> alive = alive_;
    timer_ = timers_.StartOnce(
        std::chrono::duration_cast<std::chrono::milliseconds>(WatchedFiles::kInterval).count(),
        [this, alive] {
            // The weak pointer expires with the object, so a late tick returns before it touches a
            // member.
            if (alive.expired())
                return;
            ++ticks_;
            // Armed before the poll starts, so a slow or failed poll doesn't hold up the next
            // tick.
            Arm();
            // poll is a parameter, so the coroutine keeps its own copy while suspended; a capture
            // would go with the lambda.
            auto run = [](Poll poll, DataWindowState& state) -> Task<void> {
                try {
                    co_await poll(state);
                } catch (const std::exception&) {
                    // A poll records its own problems per data set; the next tick goes on.
                }
            };
            Start(run(poll_, state_));
        });
}

}  // namespace daduz
