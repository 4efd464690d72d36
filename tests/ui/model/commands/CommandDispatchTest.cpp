/*
 * Tests how CommandDispatch runs a command and turns its ending into a code: 0 for done, 1 for not
 * run or refused, 2 for cancelled, 3 for failed. Go starts a command through the fixture's
 * dispatcher and returns an Outcome that is filled in when the task ends, so a test can look at a
 * command while it is still waiting. Held commands move on when the test releases them and drains
 * queue_.
 */
#include "ui/model/commands/CommandDispatch.h"

#include <gtest/gtest.h>

#include <stdexcept>

#include "core/base/Errors.h"
#include "ui/model/commands/AppCommand.h"
#include "ui/model/windows/DialogHost.h"
#include "ui/model/windows/DialogWindow.h"
#include "ui/model/windows/WindowFixture.h"

namespace daduz::testing {
namespace {

class CountingHost : public DialogHost {
  public:
    std::unique_ptr<DialogWindow> NewWindow() override { return std::make_unique<DialogWindow>(); }
    void Build(DialogWindow& window, UiWindow&, const DialogPlan&) override {
        // Keeps a plain pointer without owning the window, so a test may use it just while the
        // window exists.
        windows.push_back(&window);
    }
    Task<void> SaveSupportReport(DialogWindow&) override { co_return; }
    std::vector<DialogWindow*> windows;
};

class CommandDispatchTest : public WindowTest {
  protected:
    void SetUp() override {
        WindowTest::SetUp();
        context_->SetDialogHost(&host_);
        editor_ = Editor();
        dispatch_ = std::make_unique<CommandDispatch>(context_.get());
    }
    void TearDown() override {
        // Released in reverse order of SetUp, so the dispatcher is gone before the editor and
        // before the base class's own teardown runs.
        dispatch_.reset();
        editor_.reset();
        WindowTest::TearDown();
    }
    std::shared_ptr<Outcome<int>> Go(std::string id, CommandDispatch::Run run, bool repeat = false,
                                     bool can = true) {
        return Run(dispatch_->Dispatch(std::move(id), editor_.get(), "key",
                                       [can] { return can; }, repeat, std::move(run)));
    }
    static CommandDispatch::Run Throwing(std::exception_ptr e) {
        return [e]() -> Task<void> {
            std::rethrow_exception(e);
            // Unreachable, but its presence makes the lambda a coroutine, so the exception ends up
            // in the task and is not thrown at the call.
            co_return;
        };
    }

    CountingHost host_;
    std::unique_ptr<UiWindow> editor_;
    std::unique_ptr<CommandDispatch> dispatch_;
};

TEST_F(CommandDispatchTest, ResultCodes) {
    const std::runtime_error inner("уже показано");
    struct Case {
        const char* name;
        bool can;
        std::exception_ptr raised;
        int code;
    } cases[] = {
        {"ran", true, nullptr, 0},
        {"cannot", false, nullptr, 1},
        {"refused", true, std::make_exception_ptr(CommandRefusedException()), 1},
        {"cancelled", true, std::make_exception_ptr(OperationCancelled()), 2},
        {"reported", true, std::make_exception_ptr(CommandReportedException(inner)), 3},
    };
    int runs = 0;
    for (const Case& c : cases) {
        const std::exception_ptr raised = c.raised;
        auto out = Go(c.name, [&runs, raised]() -> Task<void> {
            ++runs;
            if (raised)
                std::rethrow_exception(raised);
            co_return;
        }, false, c.can);
        ASSERT_TRUE(out->done) << c.name;
        EXPECT_EQ(out->value, c.code) << c.name;
        EXPECT_FALSE(dispatch_->Running(c.name));
    }
    // Five rows but four runs: the "cannot" row stops before its body is called, and Serial counts
    // the same four.
    EXPECT_EQ(runs, 4);
    EXPECT_EQ(dispatch_->Serial(), 4u);
    // The row coded 3 raises CommandReportedException, which gives the failure code without
    // opening a dialog.
    EXPECT_TRUE(host_.windows.empty());
}

TEST_F(CommandDispatchTest, ARunningCommandIsDroppedUnlessItRepeats) {
    CompletionSource<void> gate;
    int runs = 0;
    const auto held = [&]() -> Task<void> {
        ++runs;
        co_await gate.Wait();
    };
    auto first = Go("save", held);
    auto second = Go("save", held);
    EXPECT_FALSE(first->done);
    EXPECT_EQ(second->value, 1);
    EXPECT_TRUE(dispatch_->Running("save"));
    auto repeated = Go("nudge", [&runs]() -> Task<void> { ++runs; co_return; }, true);
    auto again = Go("nudge", [&runs]() -> Task<void> { ++runs; co_return; }, true);
    EXPECT_EQ(repeated->value, 0);
    EXPECT_EQ(again->value, 0);
    // One run of held and two of nudge; the second save was dropped before its body ran.
    EXPECT_EQ(runs, 3);
    gate.SetResult();
    // SetResult releases the wait, and draining the queue lets the command finish.
    queue_.RunPending();
    EXPECT_EQ(first->value, 0);
    EXPECT_FALSE(dispatch_->Running("save"));
}

TEST_F(CommandDispatchTest, APlainFailureShowsOneDialogAndHoldsTheCommand) {
    auto failed = Go("export", Throwing(std::make_exception_ptr(InvalidDataError("Диск полон."))));
    ASSERT_EQ(host_.windows.size(), 1u);
    // The command counts as running until its error dialog is closed, so a repeat of export gets 1
    // and opens no second dialog.
    EXPECT_FALSE(failed->done);
    EXPECT_TRUE(dispatch_->Running("export"));
    int runs = 0;
    auto meanwhile = Go("export", [&runs]() -> Task<void> { ++runs; co_return; });
    EXPECT_EQ(meanwhile->value, 1);
    EXPECT_EQ(runs, 0);
    EXPECT_EQ(host_.windows.size(), 1u);
    host_.windows[0]->Close();
    queue_.RunPending();
    EXPECT_EQ(failed->value, 3);
    EXPECT_FALSE(dispatch_->Running("export"));

    // Without a window to show it over, the failure still ends as 3.
    auto nowhere = Run(dispatch_->Dispatch(
        "print", nullptr, "route", [] { return true; }, false,
        Throwing(std::make_exception_ptr(std::runtime_error("x")))));
    EXPECT_EQ(nowhere->value, 3);
    EXPECT_FALSE(dispatch_->Running("print"));
}

}  // namespace
}  // namespace daduz::testing
