#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <stop_token>
#include <string>

#include "core/base/Task.h"
#include "ui/model/windows/DialogWindow.h"
#include "ui/model/windows/Dialogs.h"

namespace daduz {

// Long output work ("output-progress") under a window that counts the pages done and
// cancels it: its "Отмена" button and its closing both stop the work.
class OutputProgress {
  public:
    static constexpr const char* kId = "output-progress";
    static constexpr const char* kLabelId = "output-progress.daduz";
    static constexpr const char* kPreparing = "Подготовка страниц";
    static constexpr const char* kCancelled = "Вывод отменён; файл не записан";
    static constexpr double kWidth = 460;
    static constexpr double kHeight = 220;

    using Report = std::function<void(int32_t done)>;
    template <class T>
    using Work = std::function<Task<std::optional<T>>(std::stop_token cancel, Report report)>;
    using CancelledText = std::function<std::optional<std::string>()>;
    using Status = std::function<void(const std::string& text)>;

    // "Подготовлено страниц: n из N".
    static std::string Counted(int32_t done, int32_t total);

    // The window's id, its label's id, the label's first text and its count; the page
    // count of output by default.
    struct Look {
        std::string Id = kId;
        std::string LabelId = kLabelId;
        std::string First = kPreparing;
        std::function<std::string(int32_t done, int32_t total)> Count = Counted;
    };

    // The work's result; none when it was cancelled (the status line then says so, in the
    // caller's words when it gives them). Other failures pass on; the window closes however
    // the work ends.
    template <class T>
    static Task<std::optional<T>> WithOutputProgress(FlowContext flow, UiContext& context,
                                                     UiWindow& owner, std::string title,
                                                     int32_t total, Work<T> work,
                                                     CancelledText cancelled, Status status,
                                                     Look look = {}) {
        std::shared_ptr<State> state = Open(flow, context, owner, std::move(title), std::move(look));
        std::optional<T> result;
        std::exception_ptr failure;
        bool stopped = false;
        try {
            Task<std::optional<T>> running = work(state->Stop.get_token(), Reporter(state, total));
            result = co_await std::move(running);
        } catch (const OperationCancelled&) {
            stopped = true;
        } catch (...) {
            failure = std::current_exception();
        }
        stopped = stopped || (!failure && state->Stop.stop_requested());
        Finish(*state);
        if (failure)
            std::rethrow_exception(failure);
        if (stopped) {
            std::optional<std::string> text = cancelled ? cancelled() : std::nullopt;
            if (status)
                status(text.value_or(kCancelled));
            co_return std::nullopt;
        }
        co_return result;
    }

  private:
    struct State {
        std::unique_ptr<DialogWindow> Window;
        std::stop_source Stop;
        bool Closed = false;
        bool Finishing = false;
        Look Shown;
    };
    static std::shared_ptr<State> Open(const FlowContext& flow, UiContext& context, UiWindow& owner,
                                       std::string title, Look look);
    static Task<void> Watch(std::shared_ptr<State> state, FlowContext flow, UiWindow* owner);
    // Made outside the coroutine: GCC 12 mishandles lambdas made inside one.
    static Report Reporter(std::shared_ptr<State> state, int32_t total);
    static void Finish(State& state);
};

}  // namespace daduz
