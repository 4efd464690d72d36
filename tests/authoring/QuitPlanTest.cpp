#include "authoring/QuitPlan.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "core/base/Executor.h"

namespace daduz {
namespace {

TEST(QuitPlanTest, Gates) {
    // Flags not named in a row keep their defaults, so {} is the idle program. Quitting outranks
    // Busy: with both set, even the quit is ignored instead of showing the busy notice.
    const struct {
        QuitFlags flags;
        QuitGate quit;
        QuitGate close;
    } cases[] = {
        {{}, QuitGate::Run, QuitGate::Run},
        {{.Busy = true}, QuitGate::ShowBusy, QuitGate::Ignore},
        {{.Busy = true, .Quitting = true}, QuitGate::Ignore, QuitGate::Ignore},
        {{.Quitting = true}, QuitGate::Ignore, QuitGate::Ignore},
        {{.Closed = true}, QuitGate::Ignore, QuitGate::Ignore},
        {{.InBackground = true}, QuitGate::Run, QuitGate::Run},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(QuitPlan::GateQuit(c.flags), c.quit);
        EXPECT_EQ(QuitPlan::GateClose(c.flags), c.close);
    }
}

// The desktop's request to end the program, with and without leave to ask, and SIGTERM;
// a session manager that asks twice meets the first request's flow.
TEST(QuitPlanTest, TheDesktopsRequestToEnd) {
    using R = DesktopRequest;
    using A = DesktopAnswer;
    // Closed is decided before the kind of request: all three kinds are then let through.
    // Otherwise a signal writes and ends even when Busy or Quitting is set, and Quitting changes
    // the answer only for a session that may ask.
    const struct {
        const char* name;
        R request;
        QuitFlags flags;
        A answer;
    } cases[] = {
        {"a logout that may ask", R::SessionWithQuestions, {}, A::QuitWithQuestions},
        {"asked again while the quit asks", R::SessionWithQuestions, {.Quitting = true},
         A::AlreadyAsking},
        {"busy: the quit says so", R::SessionWithQuestions, {.Busy = true}, A::QuitWithQuestions},
        {"from the background", R::SessionWithQuestions, {.InBackground = true},
         A::QuitWithQuestions},
        {"a logout that may not ask", R::SessionWithoutQuestions, {}, A::KeepForNextStart},
        {"may not ask, while a quit asks", R::SessionWithoutQuestions, {.Quitting = true},
         A::KeepForNextStart},
        {"SIGTERM", R::Signal, {}, A::WriteAndEnd},
        {"SIGTERM while a quit asks", R::Signal, {.Quitting = true}, A::WriteAndEnd},
        {"SIGTERM while busy (a save)", R::Signal, {.Busy = true}, A::WriteAndEnd},
        {"after the quit, may ask", R::SessionWithQuestions, {.Closed = true}, A::LetThrough},
        {"after the quit, may not ask", R::SessionWithoutQuestions, {.Closed = true},
         A::LetThrough},
        {"after the quit, SIGTERM", R::Signal, {.Closed = true}, A::LetThrough},
    };
    for (const auto& c : cases)
        EXPECT_EQ(QuitPlan::ForDesktop(c.request, c.flags), c.answer) << c.name;
}

TEST(QuitPlanTest, CurrentFirstThenTabOrder) {
    EXPECT_EQ(QuitPlan::ResolveOrder(3, 1), (std::vector<size_t>{1, 0, 2}));
    EXPECT_EQ(QuitPlan::ResolveOrder(3, 2), (std::vector<size_t>{2, 0, 1}));
    EXPECT_EQ(QuitPlan::ResolveOrder(3, std::nullopt), (std::vector<size_t>{0, 1, 2}));
    // Index 5 does not exist among two tabs, so it is treated as no current tab and never reaches
    // the order.
    EXPECT_EQ(QuitPlan::ResolveOrder(2, 5), (std::vector<size_t>{0, 1}));
    EXPECT_TRUE(QuitPlan::ResolveOrder(0, std::nullopt).empty());
}

// Three modified tabs, the second one current: each answer list is what the user says to
// the prompts in turn.
TEST(QuitPlanTest, ResolveAllAsksInOrderAndStopsAtTheFirstRefusal) {
    // In the log "s1" is a switch to tab 1 and "a1" the question about it. A refusal leaves later
    // answers unused: {true, false, true} stops after tab 0, and tab 2 is not even switched to.
    const struct {
        std::vector<bool> answers;
        bool switchFails;
        bool result;
        std::string log;
    } cases[] = {
        {{true, true, true}, false, true, "s1 a1 s0 a0 s2 a2 "},
        {{true, false, true}, false, false, "s1 a1 s0 a0 "},  // "Отмена" on the second
        {{false}, false, false, "s1 a1 "},
        {{true, true, true}, true, false, "s1 "},
    };
    for (const auto& c : cases) {
        WorkQueue queue;
        std::string log;
        size_t asked = 0;
        // A coroutine lambda reaches its captures through the lambda object, so both steps and the
        // locals they refer to must outlive the task. RunToEnd finishes it within this pass of the
        // loop.
        QuitPlan::Step switchTo = [&](size_t i) -> Task<bool> {
            log += "s" + std::to_string(i) + " ";
            // A failed switch ends the flow before its question, which leaves the log at "s1 ".
            co_return !c.switchFails;
        };
        QuitPlan::Step canDiscard = [&](size_t i) -> Task<bool> {
            log += "a" + std::to_string(i) + " ";
            // Answers are taken in the order of asking, not by tab index: the first one belongs to
            // tab 1. at() throws if more questions come than the row has answers.
            co_return c.answers.at(asked++);
        };
        EXPECT_EQ(RunToEnd(queue, QuitPlan::ResolveAll(3, 1, switchTo, canDiscard)), c.result);
        EXPECT_EQ(log, c.log);
    }
}

}  // namespace
}  // namespace daduz
