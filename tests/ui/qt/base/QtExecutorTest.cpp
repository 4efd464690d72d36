#include "ui/qt/base/QtExecutor.h"

#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QEvent>
#include <QEventLoop>
#include <QObject>
#include <QPointer>
#include <QTimer>
#include <QWidget>

#include <atomic>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

#include "ui/qt/QtTestSupport.h"
#include "core/base/FaultHook.h"
#include "core/base/Task.h"
#include "ui/qt/base/EventGuard.h"
#include "ui/qt/base/QtTimers.h"

namespace daduz {
namespace {

using testing_qt::Pump;
using testing_qt::PumpUntil;
using Priority = UiPriority;

// Records what the guard caught, without the program's fault capture.
class CaughtFailures {
  public:
    CaughtFailures() {
        previous_ = EventGuard::SetHandler([this](const std::exception_ptr& failure) {
            try {
                std::rethrow_exception(failure);
            } catch (const std::exception& e) {
                texts.push_back(e.what());
            } catch (...) {
                texts.push_back("?");
            }
            return true;
        });
    }
    ~CaughtFailures() { EventGuard::SetHandler(std::move(previous_)); }
    std::vector<std::string> texts;

  private:
    EventGuard::Handler previous_;
};

TEST(QtExecutorTest, PrioritiesRunMostUrgentFirstEachInOrder) {
    QtExecutor ui;
    std::string order;
    // By urgency, each queue in the order it was filled. The drain is posted with the
    // first item; the Loaded item came after it, so it and the Background work behind it
    // wait for a second drain.
    ui.Post(Priority::Background, [&] { order += "b1 "; });
    ui.Post(Priority::Loaded, [&] { order += "l1 "; });
    ui.Post([&] { order += "d1 "; });
    ui.Post(Priority::Render, [&] { order += "r1 "; });
    ui.Post(Priority::Background, [&] { order += "b2 "; });
    ui.Post([&] { order += "d2 "; });
    EXPECT_EQ(order, "") << "posting never runs the work";
    EXPECT_EQ(ui.Pending(), 6u);
    ASSERT_TRUE(PumpUntil([&] { return ui.Pending() == 0; }));
    EXPECT_EQ(order, "d1 d2 r1 l1 b1 b2 ");
    EXPECT_EQ(ui.Drains(), 2u);
}

TEST(QtExecutorTest, WorkQueuedDuringADrainWaitsForTheNextAndQtEventsRunBetween) {
    QtExecutor ui;
    std::string order;
    QObject target;
    struct Marker : QObject {
        std::string* order;
        bool event(QEvent* e) override {
            if (e->type() == QEvent::User) {
                *order += "qt ";
                return true;
            }
            return QObject::event(e);
        }
    } marker;
    marker.order = &order;
    ui.Post([&] {
        order += "first ";
        // A Qt event posted now and both kinds of work: the default item may run in this
        // drain's budget only if it was there when the drain began, so all three wait.
        QCoreApplication::postEvent(&marker, new QEvent(QEvent::User));
        ui.Post([&] { order += "default "; });
        ui.Post(Priority::Loaded, [&] { order += "loaded "; });
    });
    ASSERT_TRUE(PumpUntil([&] { return ui.Pending() == 0; }));
    EXPECT_EQ(order, "first qt default loaded ");
    EXPECT_EQ(ui.Drains(), 2u);
}

// A popup run in its own event loop from inside posted work (a button's click): work
// posted from within that loop runs there, and the loop's end lets the outer drain go on.
TEST(QtExecutorTest, WorkPostedInsideANestedEventLoopRunsBeforeTheLoopEnds) {
    QtExecutor ui;
    std::string order;
    ui.Post([&] {
        order += "open ";
        QEventLoop loop;
        QPointer<QEventLoop> open(&loop);
        // The popup's button: its click posts work that closes the popup.
        QTimer::singleShot(0, [&ui, &order, open] {
            ui.Post([&ui, &order, open] {
                order += "click ";
                ui.Post(Priority::Loaded, [&order, open] {
                    order += "done ";
                    if (open)
                        open->quit();
                });
            });
        });
        // Without a drain inside the loop it would wait here until this gives up.
        QTimer::singleShot(3000, &loop, [&] {
            order += "stuck ";
            loop.quit();
        });
        loop.exec();
        order += "closed ";
        ui.Post([&] { order += "after "; });
    });
    ASSERT_TRUE(PumpUntil([&] { return ui.Pending() == 0 && order.find("after") != std::string::npos; }, 10000));
    EXPECT_EQ(order, "open click done closed after ");
}

TEST(QtExecutorTest, LoadedAndBackgroundWorkWaitsForADrainPostedAfterIt) {
    QtExecutor ui;
    std::string order;
    struct Marker : QObject {
        std::string* order;
        bool event(QEvent* e) override {
            if (e->type() == QEvent::User) {
                *order += "layout ";
                return true;
            }
            return QObject::event(e);
        }
    } marker;
    marker.order = &order;
    ui.Post([&] { order += "default "; });  // the drain is posted now
    // A layout request made after that drain was posted, then work that must follow it.
    QCoreApplication::postEvent(&marker, new QEvent(QEvent::User));
    ui.Post(Priority::Background, [&] { order += "background "; });
    ui.Post(Priority::Render, [&] { order += "render "; });
    ASSERT_TRUE(PumpUntil([&] { return ui.Pending() == 0; }));
    EXPECT_EQ(order, "default render layout background ");
}

TEST(QtExecutorTest, PostsFromOtherThreadsAllArrive) {
    QtExecutor ui;
    std::atomic<int> ran{0};
    std::vector<std::thread> threads;
    for (int t = 0; t < 4; ++t) {
        threads.emplace_back([&] {
            for (int i = 0; i < 500; ++i)
                ui.Post(static_cast<Priority>(i % QtExecutor::kPriorities), [&] { ++ran; });
        });
    }
    for (auto& thread : threads)
        thread.join();
    ASSERT_TRUE(PumpUntil([&] { return ran == 2000; }));
    EXPECT_EQ(ui.Pending(), 0u);
}

TEST(QtExecutorTest, AFailingItemIsRecordedAndTheOthersRun) {
    QtExecutor ui;
    CaughtFailures caught;
    int after = 0;
    ui.Post([] { throw std::runtime_error("work failed"); });
    ui.Post([&] { ++after; });
    ASSERT_TRUE(PumpUntil([&] { return after == 1; }));
    EXPECT_EQ(caught.texts, std::vector<std::string>{"work failed"});
}

TEST(QtExecutorTest, ATaskResumesAfterTheEventThatCompletedItNeverInside) {
    QtExecutor& ui = testing_qt::QtEnvironment::Ui();
    CompletionSource<int> clicked;
    std::string order;
    auto flow = [](CompletionSource<int> source, std::string& trace) -> Task<void> {
        trace += "waits ";
        const int value = co_await source.Wait();
        trace += "resumed " + std::to_string(value) + " ";
    };
    Start(flow(clicked, order), ui);
    // A handler of a Qt event gives the result: the flow goes on only after it returned.
    struct Handler : QObject {
        CompletionSource<int>* source;
        std::string* trace;
        bool event(QEvent* e) override {
            if (e->type() != QEvent::User)
                return QObject::event(e);
            source->SetResult(7);
            *trace += "handler-ends ";
            return true;
        }
    } handler;
    handler.source = &clicked;
    handler.trace = &order;
    QCoreApplication::postEvent(&handler, new QEvent(QEvent::User));
    ASSERT_TRUE(PumpUntil([&] { return order.find("resumed") != std::string::npos; }));
    EXPECT_EQ(order, "waits handler-ends resumed 7 ");
}

TEST(QtExecutorTest, DestroyedWithWorkQueuedDropsIt) {
    int ran = 0;
    {
        QtExecutor ui;
        ui.Post([&] { ++ran; });
    }
    Pump();
    EXPECT_EQ(ran, 0);
}

TEST(QtTimersTest, OneShotTimersRunOnceOnTheLoopAndCancelledOnesNever) {
    QtTimers timers;
    CaughtFailures caught;
    std::string order;
    timers.StartOnce(30, [&] { order += "30 "; });
    const UiTimers::Id cancelled = timers.StartOnce(10, [&] { order += "cancelled "; });
    timers.StartOnce(0, [&] { order += "0 "; });
    timers.StartOnce(-5, [&] { throw std::runtime_error("timer failed"); });
    timers.StartOnce(20, [&] { order += "20 "; });
    EXPECT_EQ(order, "") << "a timer of 0 still waits for the loop";
    timers.Cancel(cancelled);
    timers.Cancel(cancelled);
    timers.Cancel(987654);
    ASSERT_TRUE(PumpUntil([&] { return timers.Running() == 0; }));
    EXPECT_EQ(order, "0 20 30 ");
    EXPECT_EQ(caught.texts, std::vector<std::string>{"timer failed"});
}

}  // namespace
}  // namespace daduz
