#pragma once

#include <coroutine>
#include <exception>
#include <memory>
#include <mutex>
#include <optional>
#include <stdexcept>
#include <stop_token>
#include <type_traits>
#include <utility>

#include "core/base/Executor.h"
#include "core/base/FaultHook.h"
#include "core/base/QuietList.h"

namespace daduz {

// A flow ended because its stop token was triggered. Not a fault: a detached flow that
// ends this way is not reported.
class OperationCancelled : public std::runtime_error {
  public:
    OperationCancelled() : std::runtime_error("Операция отменена") {}
};

// Every copy of a completion source was dropped before it was given a result (a window
// destroyed without its close signal), so the waiting flow ends instead of waiting forever.
class AbandonedCompletion : public std::logic_error {
  public:
    AbandonedCompletion() : std::logic_error("completion source dropped without a result") {}
};

// What a flow passes down explicitly to the flows it starts: whether it runs unattended
// (quiet: no questions, no message windows), where the texts it would have shown go, and
// the token that cancels it.
class FlowContext {
  public:
    FlowContext() = default;
    explicit FlowContext(bool quiet, std::stop_token stop = {})
        : quiet_(quiet), stop_(std::move(stop)) {}

    bool Quiet() const { return quiet_; }
    // The list the unattended run set for its flow; none outside such a run. A quiet flow
    // without one answers the same but keeps no texts.
    QuietList* QuietTexts() const { return quietTexts_.get(); }
    const std::stop_token& Stop() const { return stop_; }
    bool Cancelled() const { return stop_.stop_requested(); }
    void ThrowIfCancelled() const {
        if (Cancelled())
            throw OperationCancelled();
    }

    FlowContext WithQuiet(bool quiet) const {
        FlowContext copy = *this;
        copy.quiet_ = quiet;
        if (!quiet)
            copy.quietTexts_.reset();
        return copy;
    }
    // Quiet, collecting into `texts` (shared with the flows this one starts).
    FlowContext WithQuietList(std::shared_ptr<QuietList> texts) const {
        FlowContext copy = *this;
        copy.quiet_ = texts != nullptr;
        copy.quietTexts_ = std::move(texts);
        return copy;
    }
    FlowContext WithStop(std::stop_token stop) const {
        FlowContext copy = *this;
        copy.stop_ = std::move(stop);
        return copy;
    }

    bool operator==(const FlowContext&) const = default;

  private:
    bool quiet_ = false;
    std::shared_ptr<QuietList> quietTexts_;
    std::stop_token stop_;
};

template <class T = void>
class Task;

namespace task_detail {

struct PromiseBase {
    // Where this flow resumes: the executor of the thread that started or awaited it.
    Executor* executor = nullptr;
    std::coroutine_handle<> continuation;
    bool detached = false;
    std::exception_ptr failure;

    std::suspend_always initial_suspend() const noexcept { return {}; }
    void unhandled_exception() noexcept { failure = std::current_exception(); }
};

// The executor a suspended coroutine resumes on: a task's own, else the calling thread's.
template <class P>
Executor& HomeOf(std::coroutine_handle<P> handle) {
    if constexpr (std::is_base_of_v<PromiseBase, P>) {
        if (handle.promise().executor)
            return *handle.promise().executor;
    }
    return Executor::Current();
}

inline void Resume(Executor& executor, std::coroutine_handle<> handle) {
    executor.Post([handle] { handle.resume(); });
}

bool IsCancellation(const std::exception_ptr& failure) noexcept;

struct FinalAwaiter {
    bool await_ready() const noexcept { return false; }
    template <class P>
    void await_suspend(std::coroutine_handle<P> self) noexcept {
        PromiseBase& promise = self.promise();
        if (promise.detached) {
            const std::exception_ptr failure = promise.failure;
            self.destroy();
            if (failure && !IsCancellation(failure))
                FaultHook::Report(failure, "task");
            return;
        }
        // The awaiting flow takes the result later, from its own queue. Nothing here may
        // touch this frame after the post: the awaiting flow destroys it.
        Executor* executor = promise.executor;
        const std::coroutine_handle<> continuation = promise.continuation;
        Resume(*executor, continuation);
    }
    void await_resume() const noexcept {}
};

template <class T>
struct Promise : PromiseBase {
    std::optional<T> value;

    Task<T> get_return_object() noexcept;
    FinalAwaiter final_suspend() const noexcept { return {}; }
    template <class U>
    void return_value(U&& result) {
        value.emplace(std::forward<U>(result));
    }
    T Take() {
        if (failure)
            std::rethrow_exception(failure);
        return std::move(*value);
    }
};

template <>
struct Promise<void> : PromiseBase {
    Task<void> get_return_object() noexcept;
    FinalAwaiter final_suspend() const noexcept { return {}; }
    void return_void() const noexcept {}
    void Take() const {
        if (failure)
            std::rethrow_exception(failure);
    }
};

}  // namespace task_detail

// A lazy asynchronous flow: nothing runs until it is awaited (from another flow) or
// started (Start). It resumes only through its executor, never inline: when a flow it
// awaits ends, or a completion source it waits on gets its result, the resumption is
// posted to the executor that was current when the flow began, so the code that finished
// the work (a window's close handling) runs to its end first. Move-only; awaited once.
template <class T>
class [[nodiscard]] Task {
  public:
    using promise_type = task_detail::Promise<T>;
    using Handle = std::coroutine_handle<promise_type>;

    Task(Task&& other) noexcept : handle_(std::exchange(other.handle_, {})) {}
    Task& operator=(Task&& other) noexcept {
        if (this != &other) {
            if (handle_)
                handle_.destroy();
            handle_ = std::exchange(other.handle_, {});
        }
        return *this;
    }
    Task(const Task&) = delete;
    Task& operator=(const Task&) = delete;
    ~Task() {
        if (handle_)
            handle_.destroy();
    }

    struct Awaiter {
        Handle handle;
        bool await_ready() const noexcept { return false; }
        template <class P>
        std::coroutine_handle<> await_suspend(std::coroutine_handle<P> awaiting) noexcept {
            handle.promise().executor = &task_detail::HomeOf(awaiting);
            handle.promise().continuation = awaiting;
            return handle;  // the awaited flow begins now, on this thread
        }
        T await_resume() { return handle.promise().Take(); }
    };
    Awaiter operator co_await() && {
        if (!handle_)
            throw std::logic_error("task awaited twice or moved from");
        return Awaiter{handle_};
    }

    // Gives up the frame to a detached start.
    Handle Release() { return std::exchange(handle_, {}); }

  private:
    friend struct task_detail::Promise<T>;
    explicit Task(Handle handle) : handle_(handle) {}
    Handle handle_;
};

namespace task_detail {

template <class T>
Task<T> Promise<T>::get_return_object() noexcept {
    return Task<T>(std::coroutine_handle<Promise<T>>::from_promise(*this));
}

inline Task<void> Promise<void>::get_return_object() noexcept {
    return Task<void>(std::coroutine_handle<Promise<void>>::from_promise(*this));
}

}  // namespace task_detail

// Starts `task` now, on this thread, up to its first suspension; it then resumes on
// `executor` and owns itself. Its result is dropped; a failure other than cancellation
// goes to the fault hook.
template <class T>
void Start(Task<T> task, Executor& executor = Executor::Current()) {
    auto handle = task.Release();
    if (!handle)
        throw std::logic_error("task started twice or moved from");
    handle.promise().executor = &executor;
    handle.promise().detached = true;
    handle.resume();
}

// A result that something outside the flows gives later: a dialog's chosen file, a
// window's close. The first result (or failure) wins. Copies share one result; when the
// last copy is dropped without one, the waiting flow ends with AbandonedCompletion, so
// hand the source to whatever completes it and keep only what Wait returns.
template <class T = void>
class CompletionSource {
    using Stored = std::conditional_t<std::is_void_v<T>, bool, T>;

    struct State {
        std::mutex lock;
        bool done = false;
        std::optional<Stored> value;
        std::exception_ptr failure;
        std::coroutine_handle<> waiter;
        Executor* executor = nullptr;
        std::coroutine_handle<> cancelled;

        bool Complete(std::optional<Stored> result, std::exception_ptr error) {
            std::coroutine_handle<> resume;
            Executor* on = nullptr;
            {
                std::lock_guard<std::mutex> guard(lock);
                if (done)
                    return false;
                done = true;
                value = std::move(result);
                failure = std::move(error);
                resume = std::exchange(waiter, {});
                on = executor;
            }
            if (resume)
                task_detail::Resume(*on, resume);
            return true;
        }
        void Cancel(std::coroutine_handle<> handle) {
            Executor* on = nullptr;
            {
                std::lock_guard<std::mutex> guard(lock);
                if (waiter != handle)
                    return;
                waiter = {};
                cancelled = handle;
                on = executor;
            }
            task_detail::Resume(*on, handle);
        }
    };

    struct Producer {
        std::shared_ptr<State> state = std::make_shared<State>();
        Producer() = default;
        Producer(const Producer&) = delete;
        Producer& operator=(const Producer&) = delete;
        ~Producer() { state->Complete({}, std::make_exception_ptr(AbandonedCompletion())); }
    };

  public:
    CompletionSource() : producer_(std::make_shared<Producer>()) {}

    template <class U = T>
    requires(!std::is_void_v<U>) bool SetResult(U value) {
        return producer_->state->Complete(Stored(std::move(value)), nullptr);
    }
    template <class U = T>
    requires std::is_void_v<U>
    bool SetResult() { return producer_->state->Complete(true, nullptr); }
    bool SetException(std::exception_ptr failure) {
        return producer_->state->Complete({}, std::move(failure));
    }
    bool Done() const {
        std::lock_guard<std::mutex> guard(producer_->state->lock);
        return producer_->state->done;
    }

    // Awaited by one flow at a time. Gives the result, rethrows the failure, or throws
    // OperationCancelled when `stop` is triggered first; always resumes through the
    // awaiting flow's executor, also when the result is already there.
    class Awaiter {
      public:
        Awaiter(std::shared_ptr<State> state, std::stop_token stop, bool take = false)
            : state_(std::move(state)), stop_(std::move(stop)), take_(take) {}
        // Moved only before it is awaited, while no stop is watched.
        Awaiter(Awaiter&& other) noexcept
            : state_(std::move(other.state_)), stop_(std::move(other.stop_)), take_(other.take_) {}
        Awaiter& operator=(Awaiter&&) = delete;

        bool await_ready() const noexcept { return false; }
        template <class P>
        void await_suspend(std::coroutine_handle<P> awaiting) {
            Executor& home = task_detail::HomeOf(awaiting);
            if (stop_.stop_possible()) {
                watch_.emplace(stop_, Canceller{state_, awaiting});
            }
            {
                std::lock_guard<std::mutex> guard(state_->lock);
                if (state_->waiter)
                    throw std::logic_error("completion source awaited by two flows");
                if (!state_->done) {
                    state_->executor = &home;
                    if (!stop_.stop_requested()) {
                        state_->waiter = awaiting;
                        return;
                    }
                    state_->cancelled = awaiting;
                }
            }
            task_detail::Resume(home, awaiting);
        }
        T await_resume() {
            watch_.reset();
            std::lock_guard<std::mutex> guard(state_->lock);
            if (state_->cancelled) {
                state_->cancelled = {};
                throw OperationCancelled();
            }
            if (state_->failure)
                std::rethrow_exception(state_->failure);
            if constexpr (!std::is_void_v<T>) {
                if (!state_->value)
                    throw std::logic_error("completion result already taken");
                if constexpr (std::is_copy_constructible_v<T>) {
                    if (!take_)
                        return *state_->value;
                }
                T result = std::move(*state_->value);
                state_->value.reset();
                return result;
            }
        }

      private:
        struct Canceller {
            std::shared_ptr<State> state;
            std::coroutine_handle<> handle;
            void operator()() const { state->Cancel(handle); }
        };
        std::shared_ptr<State> state_;
        std::stop_token stop_;
        bool take_ = false;
        std::optional<std::stop_callback<Canceller>> watch_;
    };

    Awaiter Wait(std::stop_token stop = {}) const {
        return Awaiter(producer_->state, std::move(stop));
    }
    // For a source awaited once: the result is moved to the flow, not copied. A worker's
    // large result (a run's 100,000 labels) then costs the awaiting thread no copy, and
    // the source no second one to let go of.
    Awaiter Take(std::stop_token stop = {}) const {
        return Awaiter(producer_->state, std::move(stop), true);
    }

  private:
    std::shared_ptr<Producer> producer_;
};

// Posts the rest of the flow to its executor: what is queued there now runs first.
struct Yield {
    bool await_ready() const noexcept { return false; }
    template <class P>
    void await_suspend(std::coroutine_handle<P> awaiting) const {
        task_detail::Resume(task_detail::HomeOf(awaiting), awaiting);
    }
    void await_resume() const noexcept {}
};

// Runs `work` on `pool`, posted now rather than at the first await (for work that runs
// beside other work of the same flow), and continues the awaiting flow on its own executor
// with the result or the failure.
template <class F, class R = std::invoke_result_t<F&>>
typename CompletionSource<R>::Awaiter BackgroundNow(F work, Executor& pool = Executor::Pool()) {
    CompletionSource<R> source;
    auto done = source.Take();
    pool.Post([source = std::move(source), work = std::move(work)]() mutable {
        try {
            if constexpr (std::is_void_v<R>) {
                work();
                source.SetResult();
            } else {
                source.SetResult(work());
            }
        } catch (...) {
            source.SetException(std::current_exception());
        }
    });
    return done;
}

// As BackgroundNow, posted when the task is first awaited.
template <class F, class R = std::invoke_result_t<F&>>
Task<R> Background(F work, Executor& pool = Executor::Pool()) {
    co_return co_await BackgroundNow(std::move(work), pool);
}

// Runs `task` to its end on `queue`, from the calling thread (command-line work, tests):
// the queue is the thread's executor meanwhile. Gives the result or rethrows the failure.
template <class T>
T RunToEnd(WorkQueue& queue, Task<T> task) {
    using Slot = std::optional<std::conditional_t<std::is_void_v<T>, bool, T>>;
    struct Runner {
        static Task<void> Run(Task<T> task, Slot* out, std::exception_ptr* error, bool* finished) {
            try {
                if constexpr (std::is_void_v<T>) {
                    co_await std::move(task);
                    out->emplace(true);
                } else {
                    out->emplace(co_await std::move(task));
                }
            } catch (...) {
                *error = std::current_exception();
            }
            *finished = true;
        }
    };
    Executor::Scope scope(queue);
    Slot result;
    std::exception_ptr failure;
    bool done = false;
    Start(Runner::Run(std::move(task), &result, &failure, &done), queue);
    queue.RunUntil([&] { return done; });
    if (failure)
        std::rethrow_exception(failure);
    if constexpr (!std::is_void_v<T>)
        return std::move(*result);
}

}  // namespace daduz
