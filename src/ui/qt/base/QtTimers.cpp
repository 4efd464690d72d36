/*
 * Runs one-shot callbacks from Qt timer events. A receiver object starts the Qt timers and keeps
 * each callback in a map under an id of its own until the timer fires or is cancelled; destroying
 * it drops the rest without running them.
 */
#include "ui/qt/base/QtTimers.h"

#include <QObject>
#include <QTimerEvent>

#include <algorithm>
#include <climits>
#include <map>
#include <stdexcept>

#include "ui/qt/base/EventGuard.h"

namespace daduz {

class QtTimers::Receiver final : public QObject {
  public:
    struct Timer {
        int qtId;
        std::function<void()> due;
    };

    Id Start(int64_t milliseconds, std::function<void()> due) {
        // A negative delay becomes 0, and one beyond INT_MAX is cut to it before the narrowing to
        // int.
        const int ms = static_cast<int>(std::clamp<int64_t>(milliseconds, 0, INT_MAX));
        const int qtId = startTimer(ms, Qt::PreciseTimer);
        if (qtId == 0)
            throw std::runtime_error("the interface loop refused a timer");
        const Id id = ++next_;
        timers_.emplace(id, Timer{qtId, std::move(due)});
        return id;
    }

    void Cancel(Id id) {
        const auto it = timers_.find(id);
        if (it == timers_.end())
            return;
        killTimer(it->second.qtId);
        timers_.erase(it);
    }

    size_t Running() const { return timers_.size(); }

  protected:
    void timerEvent(QTimerEvent* event) override {
        const auto it = std::find_if(timers_.begin(), timers_.end(), [&](const auto& entry) {
            return entry.second.qtId == event->timerId();
        });
        // Qt timers repeat until killed, so the first event ends this one.
        killTimer(event->timerId());
        if (it == timers_.end())
            return;
        // The callback is moved out and its entry erased before it runs, so it may start or cancel
        // timers, and Running no longer counts it.
        std::function<void()> due = std::move(it->second.due);
        timers_.erase(it);
        EventGuard::Run("timer", due);
    }

  private:
    Id next_ = 0;
    std::map<Id, Timer> timers_;
};

QtTimers::QtTimers() : receiver_(std::make_unique<Receiver>()) {}

QtTimers::~QtTimers() = default;

UiTimers::Id QtTimers::StartOnce(int64_t milliseconds, std::function<void()> due) {
    return receiver_->Start(milliseconds, std::move(due));
}

void QtTimers::Cancel(Id timer) {
    receiver_->Cancel(timer);
}

size_t QtTimers::Running() const {
    return receiver_->Running();
}

}  // namespace daduz
