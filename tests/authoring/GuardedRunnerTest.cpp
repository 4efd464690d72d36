/*
 * Checks that GuardedRunner lets one action run at a time and reports the result in the way each
 * entry point promises. Command passes refusals and failures to its caller, Execute drops an
 * action while busy and hands failures to ShowError, Output adds a hold for the duration, and
 * WaitForQuit waits for running work. The tests start tasks, advance them with queue.RunPending
 * and use a CompletionSource to keep an action unfinished. A last test covers the text lines of
 * DiagnosticLines.
 */
#include "authoring/GuardedRunner.h"

#include <gtest/gtest.h>

#include <stdexcept>

#include "authoring/DiagnosticLines.h"
#include "core/base/Errors.h"
#include "core/base/Executor.h"
#include "ui/model/commands/AppCommand.h"

namespace daduz {
namespace {

// Coroutines here are plain functions: a lambda coroutine's captures die with the lambda.
Task<void> Waiting(CompletionSource<> gate) {
    // The gate is a by-value parameter, so the coroutine keeps its own copy. Copies share one
    // state: SetResult on the test's gate resumes this one.
    co_await gate.Wait();
}

Task<void> Mark(bool* ran) {
    *ran = true;
    co_return;
}

template <class E>
Task<void> Fails(E error) {
    throw error;
    // Makes the function a coroutine. Without it the error would be thrown at the call itself,
    // before there is a task to carry it.
    co_return;
}

// What came out of the runner's command: "" done, else the failure's kind.
Task<void> Outcome(Task<void> task, std::string* out, GuardedRunner* runner, bool* busyAfter) {
    // Writes "done", "refused" or the exception's message. The string stays untouched while the
    // task is pending.
    try {
        co_await std::move(task);
        *out = "done";
    } catch (const CommandRefusedException&) {
        *out = "refused";
    } catch (const std::exception& e) {
        *out = e.what();
    }
    // Read as soon as the outcome has arrived, which shows whether the runner was released before
    // its caller heard of the failure.
    if (busyAfter)
        *busyAfter = runner->Busy();
}

class GuardedRunnerTest : public testing::Test {
  protected:
    // The scope refers to the queue, so the queue must be declared first; members are destroyed in
    // reverse order.
    WorkQueue queue;
    Executor::Scope scope{queue};
    GuardedRunner runner;
};

TEST_F(GuardedRunnerTest, OneActionAtATimeAndBusyClearedBeforeTheFailure) {
    int cleared = 0;
    runner.ClearError = [&] { ++cleared; };
    CompletionSource<> gate;
    std::string first, second, failed;
    Start(Outcome(runner.Command([gate] { return Waiting(gate); }), &first, &runner, nullptr));
    queue.RunPending();
    EXPECT_TRUE(runner.Busy());
    bool secondRan = false, executeRan = false;
    // With the first action still at the gate, Command refuses aloud and Execute does nothing.
    // Neither may call its function.
    Start(Outcome(runner.Command([&] { return Mark(&secondRan); }), &second, &runner, nullptr));
    Start(runner.Execute([&] { return Mark(&executeRan); }));
    queue.RunPending();
    EXPECT_EQ(second, "refused");
    EXPECT_FALSE(secondRan);
    EXPECT_FALSE(executeRan);
    gate.SetResult();
    queue.RunPending();
    EXPECT_EQ(first, "done");
    EXPECT_FALSE(runner.Busy());
    // Only the action that really started cleared the error line; the two turned away left it
    // alone.
    EXPECT_EQ(cleared, 1);

    bool busyAtFailure = true;
    Start(Outcome(runner.Command([] { return Fails(std::runtime_error("boom")); }), &failed,
                  &runner, &busyAtFailure));
    queue.RunPending();
    EXPECT_EQ(failed, "boom");
    EXPECT_FALSE(busyAtFailure);
}

TEST_F(GuardedRunnerTest, ExecuteShowsFailuresAndOutputRestoresTheHold) {
    std::vector<std::string> shown;
    runner.ShowError = [&](std::exception_ptr e) {
        try {
            std::rethrow_exception(e);
        } catch (const std::exception& x) {
            shown.push_back(x.what());
        }
    };
    Start(runner.Execute([] { return Fails(InvalidDataError("Плохо")); }));
    queue.RunPending();
    // With this flag set, the cancellation that follows is not shown, so the list keeps just the
    // earlier message.
    runner.StoppingForQuit = true;
    Start(runner.Execute([] { return Fails(OperationCancelled()); }));
    queue.RunPending();
    EXPECT_EQ(shown, std::vector<std::string>{"Плохо"});

    int holdInside = -1, refocused = 0;
    std::string out;
    bool unused = false;
    Start(Outcome(runner.Output(
                      [&] {
                          // Hold is 1 while the action runs. The action then fails, and still the
                          // hold returns to 0 and the refocus callback runs once.
                          holdInside = runner.Hold();
                          return Fails(std::runtime_error("x"));
                      },
                      [&] { ++refocused; }),
                  &out, &runner, &unused));
    queue.RunPending();
    EXPECT_EQ(holdInside, 1);
    EXPECT_EQ(refocused, 1);
    EXPECT_EQ(out, "x");
    EXPECT_EQ(runner.Hold(), 0);
}

TEST_F(GuardedRunnerTest, QuitWaitsTwoSecondsForBusyButAlwaysForWrites) {
    int waited = 0;
    std::optional<GuardedRunner::Write> write;
    // Adds up the requested pauses instead of sleeping, and ends the write once 4000 ms have been
    // asked for.
    runner.Delay = [&](int ms) {
        waited += ms;
        if (waited >= 4000)
            write.reset();
        // This lambda coroutine captures nothing, so it does not matter that the lambda is gone
        // before the task is awaited.
        return Task<void>([]() -> Task<void> { co_return; }());
    };
    CompletionSource<> never;
    Start(runner.Command([never] { return Waiting(never); }));
    queue.RunPending();
    write.emplace(runner);
    std::string out;
    Start(Outcome(runner.WaitForQuit(), &out, &runner, nullptr));
    queue.RunPending();
    EXPECT_EQ(out, "done");
    EXPECT_EQ(waited, 4000);  // 2 s for busy, then the write to its end
    EXPECT_TRUE(runner.Busy());
    // Lets the command that is still waiting finish before the objects it refers to go away.
    never.SetResult();
    queue.RunPending();
}

TEST(DiagnosticLinesTest, LinesAndPrinterNames) {
    EXPECT_EQ(DiagnosticLines::Check("Генерация QR", true), "✓ Генерация QR");
    EXPECT_EQ(DiagnosticLines::Check("Экспорт PDF", false), "✗ Экспорт PDF");
    // An error text outweighs the "true" flag and is appended to the line.
    EXPECT_EQ(DiagnosticLines::Check("Экспорт PDF", true, "нет места"), "✗ Экспорт PDF — нет места");
    // The explicit length keeps both NUL characters, where a plain literal would end at the first.
    // A name made of them counts as no printer chosen.
    EXPECT_EQ(DiagnosticLines::Printer(std::string("\0\0", 2), std::nullopt, std::nullopt),
              "⚠ Принтер не выбран");
    EXPECT_EQ(DiagnosticLines::Printer(DiagnosticLines::QueueDisplay("Label_Printer_58"),
                                       std::nullopt, std::nullopt),
              "✓ Выбранный принтер: Label Printer 58");
    EXPECT_EQ(DiagnosticLines::Printer("P", "Принтер не отвечает", std::nullopt),
              "⚠ Принтер не отвечает");
    EXPECT_EQ(DiagnosticLines::Printer("P", std::nullopt, "нет CUPS"),
              "✗ Выбранный принтер — нет CUPS");
    // The size counts bytes: 500 one-byte letters and a two-byte one are cut to 120.
    EXPECT_EQ(DiagnosticLines::PrinterName(std::string(500, 'P') + "Я").size(), 120u);
    const std::string huge(65'537, 'a');
    EXPECT_EQ(DiagnosticLines::SystemPrinter(huge.size(), huge), "");
    EXPECT_EQ(DiagnosticLines::SystemPrinter(1, std::string(1, '\0')), "");
    EXPECT_EQ(DiagnosticLines::SystemPrinter(4, std::string("Zeb\0", 4)), "Zeb");
    // 0xC3 opens a two-byte UTF-8 sequence that 0x28 cannot continue, so this buffer is not valid
    // text.
    EXPECT_EQ(DiagnosticLines::SystemPrinter(4, std::string("\xC3\x28\0\0", 4)), "");
}

}  // namespace
}  // namespace daduz
