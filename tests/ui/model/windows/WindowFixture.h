/*
 * Runs coroutine flows on the test thread and keeps what they came to. Run wraps a task in
 * Capture, starts it on the fixture's queue and runs the pending work, then hands back an Outcome
 * that may not be done yet; a flow still waiting can go on when the test runs the queue again.
 * Capture and the test share that Outcome through a shared_ptr, so it outlives whichever of them
 * ends first.
 */
#pragma once

#include <gtest/gtest.h>

#include <exception>
#include <memory>
#include <optional>
#include <string>
#include <type_traits>

#include "core/base/Task.h"
#include "ui/model/windows/AdditionalWindows.h"
#include "ui/model/ProfileFixture.h"
#include "ui/model/windows/UiContext.h"
#include "ui/model/windows/UiWindow.h"

namespace daduz::testing {

// What a started flow came to: not yet, a value, or a failure.
template <class T>
struct Outcome {
    using Stored = std::conditional_t<std::is_void_v<T>, bool, T>;
    bool done = false;
    std::optional<Stored> value;
    std::exception_ptr failure;

    // An exception_ptr can be read only by rethrowing it. "" means no failure, and "?" one that is
    // not a std::exception.
    std::string Failure() const {
        if (!failure)
            return "";
        try {
            std::rethrow_exception(failure);
        } catch (const std::exception& e) {
            return e.what();
        } catch (...) {
            return "?";
        }
    }
};

template <class T>
Task<void> Capture(Task<T> task, std::shared_ptr<Outcome<T>> out) {
    try {
        // Awaiting a void task yields nothing to store, so true stands for its value; this is why
        // Stored is bool for void.
        if constexpr (std::is_void_v<T>) {
            co_await std::move(task);
            out->value = true;
        } else {
            out->value = co_await std::move(task);
        }
    } catch (...) {
        out->failure = std::current_exception();
    }
    // Reached after a failure too, so done alone does not mean success.
    out->done = true;
}

// A builder context over a fresh profile, the registry's opening check installed, and the
// interface thread's queue.
class WindowTest : public ProfileTest {
  protected:
    void SetUp() override {
        ProfileTest::SetUp();
        AdditionalWindows::Initialize();
        AdditionalWindows::RecordStartupFailure(false);
        context_ = std::make_unique<UiContext>();
        screen_ = UiScreen{{0, 0, 1920, 1040}, 1};
    }
    void TearDown() override {
        // Work still queued runs while the context exists, and the profile goes last.
        queue_.RunPending();
        context_.reset();
        ProfileTest::TearDown();
    }

    template <class T>
    std::shared_ptr<Outcome<T>> Run(Task<T> task) {
        auto out = std::make_shared<Outcome<T>>();
        Start(Capture(std::move(task), out), queue_);
        queue_.RunPending();
        return out;
    }

    // A window registered under `id`, on the test screen.
    std::unique_ptr<UiWindow> Make(const std::string& id, double width = 460, double height = 240) {
        auto window = std::make_unique<UiWindow>();
        window->SetWidth(width);
        window->SetHeight(height);
        window->SetScreens(screen_, screen_);
        context_->Window(*window, id);
        return window;
    }
    // The main window, shown and active.
    std::unique_ptr<UiWindow> Editor() {
        auto editor = Make("editor", 1200, 800);
        editor->Show();
        editor->Activate();
        return editor;
    }

    WorkQueue queue_;
    // Declared after queue_, which it refers to: members are destroyed in reverse order, so the
    // scope ends before its queue does.
    Executor::Scope scope_{queue_};
    std::unique_ptr<UiContext> context_;
    UiScreen screen_;
};

}  // namespace daduz::testing
