#include "ui/qt/base/QtExecutor.h"

#include <QCoreApplication>
#include <QEvent>
#include <QObject>
#include <QThread>

#include <array>
#include <deque>
#include <mutex>
#include <stdexcept>
#include <utility>

#include "ui/qt/base/EventGuard.h"

namespace daduz {

namespace {

QEvent::Type DrainType() {
    static const QEvent::Type type = static_cast<QEvent::Type>(QEvent::registerEventType());
    return type;
}

class DrainEvent final : public QEvent {
  public:
    explicit DrainEvent(size_t number) : QEvent(DrainType()), number_(number) {}
    size_t Number() const { return number_; }

  private:
    size_t number_;
};

// The queues by urgency.
int Urgency(UiPriority priority) {
    switch (priority) {
        case UiPriority::Default:
            return 0;
        case UiPriority::Render:
            return 1;
        case UiPriority::Loaded:
            return 2;
        case UiPriority::Background:
            return 3;
    }
    return -1;
}

// Loaded and Background work waits for a drain posted after it.
bool WaitsForLaterDrain(int queue) {
    return queue >= 2;
}

}  // namespace

struct QtExecutor::State {
    struct Item {
        std::function<void()> work;
        // Drain events posted before this item was queued.
        size_t ticket = 0;
    };

    mutable std::mutex lock;
    std::array<std::deque<Item>, kPriorities> queues;
    bool outstanding = false;
    size_t posted = 0;
    size_t drains = 0;
    bool alive = true;
    QObject* receiver = nullptr;
    // The event-loop depth of the innermost running drain, -1 outside one.
    int drainLevel = -1;

    // Under the lock. Work that runs a nested event loop (a popup's own loop) keeps its
    // drain open: what is posted from inside that loop gets a drain of its own, or it would
    // wait for the loop to end and the popup's buttons would never finish a click.
    bool InNestedLoop() const {
        QThread* thread = QThread::currentThread();
        return drainLevel >= 0 && receiver != nullptr && receiver->thread() == thread &&
               thread->loopLevel() > drainLevel;
    }

    // Under the lock.
    void PostDrain() {
        outstanding = true;
        ++posted;
        QCoreApplication::postEvent(receiver, new DrainEvent(posted));
    }

    void Drain(size_t number) {
        std::array<size_t, kPriorities> budget{};
        int outerLevel = -1;
        {
            std::lock_guard<std::mutex> guard(lock);
            ++drains;
            outerLevel = std::exchange(drainLevel, QThread::currentThread()->loopLevel());
            for (int p = 0; p < kPriorities; ++p)
                budget[p] = queues[p].size();
        }
        for (;;) {
            std::function<void()> work;
            {
                std::lock_guard<std::mutex> guard(lock);
                // Strictly by urgency: the most urgent waiting item runs, or, when it may not
                // run in this drain, nothing does.
                for (int p = 0; p < kPriorities; ++p) {
                    if (queues[p].empty())
                        continue;
                    const bool blocked = budget[p] == 0 || (WaitsForLaterDrain(p) &&
                                                            queues[p].front().ticket >= number);
                    if (!blocked) {
                        --budget[p];
                        work = std::move(queues[p].front().work);
                        queues[p].pop_front();
                    }
                    break;
                }
            }
            if (!work)
                break;
            EventGuard::Run("posted work", work);
        }
        std::lock_guard<std::mutex> guard(lock);
        drainLevel = outerLevel;
        outstanding = false;
        if (!alive)
            return;
        for (const auto& queue : queues) {
            if (!queue.empty()) {
                PostDrain();
                break;
            }
        }
    }
};

class QtExecutor::Receiver final : public QObject {
  public:
    explicit Receiver(std::shared_ptr<State> state) : state_(std::move(state)) {}

    bool event(QEvent* event) override {
        if (event->type() != DrainType())
            return QObject::event(event);
        state_->Drain(static_cast<DrainEvent*>(event)->Number());
        return true;
    }

  private:
    std::shared_ptr<State> state_;
};

QtExecutor::QtExecutor() : state_(std::make_shared<State>()) {
    state_->receiver = new Receiver(state_);
}

QtExecutor::~QtExecutor() {
    Close();
}

void QtExecutor::Close() {
    QObject* receiver = nullptr;
    {
        std::lock_guard<std::mutex> guard(state_->lock);
        state_->alive = false;
        for (auto& queue : state_->queues)
            queue.clear();
        receiver = std::exchange(state_->receiver, nullptr);
    }
    // Takes its posted drain with it.
    delete receiver;
}

void QtExecutor::Post(std::function<void()> work) {
    Post(UiPriority::Default, std::move(work));
}

void QtExecutor::Post(UiPriority priority, std::function<void()> work) {
    const int index = Urgency(priority);
    if (index < 0 || index >= kPriorities)
        throw std::invalid_argument("unknown posting priority");
    std::lock_guard<std::mutex> guard(state_->lock);
    if (!state_->alive)
        return;
    state_->queues[index].push_back({std::move(work), state_->posted});
    if (!state_->outstanding || state_->InNestedLoop())
        state_->PostDrain();
}

size_t QtExecutor::Pending() const {
    std::lock_guard<std::mutex> guard(state_->lock);
    size_t count = 0;
    for (const auto& queue : state_->queues)
        count += queue.size();
    return count;
}

size_t QtExecutor::Drains() const {
    std::lock_guard<std::mutex> guard(state_->lock);
    return state_->drains;
}

QtExecutor& QtExecutor::Interface() {
    static QtExecutor* const executor = new QtExecutor;
    return *executor;
}

}  // namespace daduz
