// The gate of a printer queue: one holder, waiters let in in order, a stopped wait taking
// nothing, and the headless dialogs printing answers through.
#include "print/runs/PrintGate.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "print/runs/HeadlessPrintDialogs.h"

namespace daduz {
namespace {

Task<void> Enter(PrintGate& gate, std::stop_token stop, std::vector<std::string>& log,
                 std::string name) {
    try {
        co_await gate.Acquire(stop);
        log.push_back(name + " in");
    } catch (const OperationCancelled&) {
        log.push_back(name + " stopped");
    }
}

TEST(PrintGateTest, OneHolderAndWaitersInOrder) {
    WorkQueue queue;
    Executor::Scope scope(queue);
    PrintGate gate;
    std::vector<std::string> log;
    std::stop_source stopC;
    Start(Enter(gate, {}, log, "a"), queue);
    Start(Enter(gate, {}, log, "b"), queue);
    Start(Enter(gate, stopC.get_token(), log, "c"), queue);
    Start(Enter(gate, {}, log, "d"), queue);
    queue.RunPending();
    EXPECT_EQ(log, (std::vector<std::string>{"a in"}));
    EXPECT_FALSE(gate.TryAcquire());

    // A stopped waiter leaves the line and takes nothing.
    stopC.request_stop();
    queue.RunPending();
    EXPECT_EQ(log, (std::vector<std::string>{"a in", "c stopped"}));
    gate.Release();
    queue.RunPending();
    EXPECT_EQ(log, (std::vector<std::string>{"a in", "c stopped", "b in"}));
    gate.Release();
    queue.RunPending();
    EXPECT_EQ(log.back(), "d in");
    EXPECT_TRUE(gate.Held());
    gate.Release();
    EXPECT_FALSE(gate.Held());
    EXPECT_THROW(gate.Release(), std::logic_error);

    // A stop already requested takes nothing, even from an open gate.
    std::stop_source stopped;
    stopped.request_stop();
    Start(Enter(gate, stopped.get_token(), log, "e"), queue);
    queue.RunPending();
    EXPECT_EQ(log.back(), "e stopped");
    EXPECT_FALSE(gate.Held());
}

// Thousands of waiters, every third stopped while it waits: the others get in one at a time
// in the order they came, and the last release opens the gate.
TEST(PrintGateTest, ManyWaiters) {
    WorkQueue queue;
    Executor::Scope scope(queue);
    PrintGate gate;
    ASSERT_TRUE(gate.TryAcquire());
    constexpr int kWaiters = 3'000;
    std::vector<std::string> log;
    std::vector<std::stop_source> stops(kWaiters);
    for (int i = 0; i < kWaiters; ++i) {
        Start(Enter(gate, stops[size_t(i)].get_token(), log, std::to_string(i)), queue);
    }
    queue.RunPending();
    for (int i = 0; i < kWaiters; i += 3) {
        stops[size_t(i)].request_stop();
    }
    queue.RunPending();
    std::vector<std::string> expected;
    for (int i = 0; i < kWaiters; i += 3) {
        expected.push_back(std::to_string(i) + " stopped");
    }
    for (int i = 0; i < kWaiters; ++i) {
        if (i % 3 != 0) {
            gate.Release();
            queue.RunPending();
            expected.push_back(std::to_string(i) + " in");
            ASSERT_EQ(log.back(), expected.back());
            ASSERT_TRUE(gate.Held());
        }
    }
    EXPECT_EQ(log, expected);
    gate.Release();
    EXPECT_FALSE(gate.Held());
}

// A release that picks a waiter as its stop arrives passes the gate on instead of losing it.
TEST(PrintGateTest, StopRacingARelease) {
    WorkQueue queue;
    Executor::Scope scope(queue);
    for (int round = 0; round < 200; ++round) {
        PrintGate gate;
        std::vector<std::string> log;
        std::stop_source stop;
        ASSERT_TRUE(gate.TryAcquire());
        Start(Enter(gate, stop.get_token(), log, "a"), queue);
        Start(Enter(gate, {}, log, "b"), queue);
        queue.RunPending();
        std::thread stopper([&] { stop.request_stop(); });
        gate.Release();
        stopper.join();
        queue.RunPending();
        // Whoever got in, exactly one holds the gate, and releasing it opens it or lets b in.
        ASSERT_TRUE(gate.Held());
        gate.Release();
        queue.RunPending();
        if (gate.Held()) {
            gate.Release();
        }
        EXPECT_FALSE(gate.Held()) << round;
        EXPECT_EQ(std::count(log.begin(), log.end(), "b in"), 1) << round;
    }
}

TEST(HeadlessPrintDialogsTest, KeepsDialogsAndAnswersFromTheScript) {
    WorkQueue queue;
    HeadlessPrintDialogs dialogs;
    dialogs.Answer({"print"});
    int owner = 0;
    const PrintDialogs::Choices two = {{"print", "Напечатать"}, {"cancel", "Отмена"}};
    const PrintDialogs::Choices one = {{"close", "Закрыть"}};
    const auto flow = [&]() -> Task<std::vector<std::string>> {
        std::vector<std::string> answers;
        answers.push_back(co_await dialogs.Choice(FlowContext(), &owner, "daduz-print",
                                                  "Печать этикеток", "Текст", two));
        answers.push_back(co_await dialogs.Choice(FlowContext(), &owner, "again", "T", "X", one));
        co_await dialogs.Message(FlowContext(), &owner, "Готово", std::nullopt, "Понятно");
        co_await dialogs.Message(FlowContext(true), &owner, "Тихо", std::nullopt, "Понятно");
        co_return answers;
    };
    EXPECT_EQ(RunToEnd(queue, flow()), (std::vector<std::string>{"print", "cancel"}));
    const auto shown = dialogs.Dialogs();
    ASSERT_EQ(shown.size(), 3u);
    EXPECT_EQ(shown[0], (HeadlessPrintDialogs::Shown{&owner,
                                                     "daduz-print",
                                                     "Печать этикеток",
                                                     "Текст",
                                                     {"print Напечатать", "cancel Отмена"}}));
    EXPECT_EQ(shown[2],
              (HeadlessPrintDialogs::Shown{&owner, "", "Сообщение", "Готово", {"Понятно"}}));
}

}  // namespace
}  // namespace daduz
