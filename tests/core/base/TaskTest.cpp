/*
 * Runs coroutines on a queue that the test itself drives, and checks the order of their steps
 * through a log of strings. A started flow runs in the caller up to its first wait. What ends the
 * wait, be it a result, a failure, a stop or a dropped source, posts the resumption, so the flow
 * goes on when RunPending, RunUntil or RunToEnd works the queue. Failures go to the awaiting flow,
 * or to the fault hook when nobody awaits. Background work runs on other threads and comes back to
 * the same queue.
 */
#include "core/base/Task.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "core/base/Errors.h"

using namespace daduz;

namespace {

using Log = std::vector<std::string>;

// Counts what reaches the fault hook while a test runs.
class TaskTest : public ::testing::Test {
  protected:
    void SetUp() override {
        previous_ =
            FaultHook::Set([this](const std::exception_ptr& failure, std::string_view where) {
                // The lock lets the hook be called from another thread while Faults() reads the
                // list.
                std::lock_guard<std::mutex> guard(lock_);
                try {
                    std::rethrow_exception(failure);
                } catch (const std::exception& e) {
                    faults_.push_back(std::string(where) + ": " + e.what());
                }
            });
    }
    // The hook set above holds a pointer to this fixture, so it has to go before the fixture is
    // destroyed.
    void TearDown() override { FaultHook::Set(std::move(previous_)); }
    std::vector<std::string> Faults() {
        std::lock_guard<std::mutex> guard(lock_);
        return faults_;
    }

    WorkQueue queue_;
    // Declared after queue_, which it refers to, so it is built after the queue and destroyed
    // before it.
    Executor::Scope scope_{queue_};

  private:
    FaultHook::Hook previous_;
    std::mutex lock_;
    std::vector<std::string> faults_;
};

Task<int> Number(Log* log, int n) {
    log->push_back("child " + std::to_string(n));
    co_return n;
}

Task<void> AwaitsNumber(Log* log) {
    log->push_back("start");
    const int n = co_await Number(log, 5);
    log->push_back("after child " + std::to_string(n));
}

TEST_F(TaskTest, NothingRunsUntilStartedAndResumptionGoesThroughTheQueue) {
    Log log;
    { Task<void> never = AwaitsNumber(&log); }
    EXPECT_TRUE(log.empty());  // lazy; the frame is freed unstarted

    queue_.Post([&] { log.push_back("queued earlier"); });
    Start(AwaitsNumber(&log));
    // The child ran at once, but its end resumes the parent only through the queue.
    EXPECT_EQ(log, (Log{"start", "child 5"}));
    queue_.RunPending();
    EXPECT_EQ(log, (Log{"start", "child 5", "queued earlier", "after child 5"}));
}

// The awaiter is a by-value parameter, so it lives in the coroutine's frame across the wait.
Task<int> WaitsForClose(Log* log, CompletionSource<int>::Awaiter closed) {
    log->push_back("waiting");
    const int result = co_await std::move(closed);
    log->push_back("closed with " + std::to_string(result));
    co_return result;
}

TEST_F(TaskTest, ACompletedSourceResumesTheFlowAfterTheCompletingCodeHasRun) {
    Log log;
    CompletionSource<int> source;
    Start(WaitsForClose(&log, source.Wait()));
    EXPECT_EQ(log, (Log{"waiting"}));

    // The window's close handling completes the source and goes on with its own work.
    EXPECT_TRUE(source.SetResult(7));
    log.push_back("close handling ended");
    EXPECT_FALSE(source.SetResult(8));  // the first result wins
    EXPECT_TRUE(source.Done());
    queue_.RunPending();
    EXPECT_EQ(log, (Log{"waiting", "close handling ended", "closed with 7"}));

    // A result that is already there is also delivered through the queue.
    log.clear();
    Start(WaitsForClose(&log, source.Wait()));
    EXPECT_EQ(log, (Log{"waiting"}));
    queue_.RunPending();
    EXPECT_EQ(log, (Log{"waiting", "closed with 7"}));
}

Task<int> Fails() {
    // The co_return below is not reached but makes this a coroutine; without it the call itself
    // would throw, before there is a Task to await.
    throw InvalidDataError("Файл повреждён");
    co_return 0;
}

Task<std::string> Catches() {
    try {
        co_await Fails();
    } catch (const InvalidDataError& e) {
        co_return std::string("caught: ") + e.what();
    }
    co_return "not caught";
}

Task<std::unique_ptr<int>> MoveOnly() {
    co_return std::make_unique<int>(42);
}

TEST_F(TaskTest, ResultsAndFailuresReachTheAwaitingFlow) {
    EXPECT_EQ(RunToEnd(queue_, Catches()), "caught: Файл повреждён");
    EXPECT_EQ(*RunToEnd(queue_, MoveOnly()), 42);
    EXPECT_THROW(RunToEnd(queue_, Fails()), InvalidDataError);

    CompletionSource<int> source;
    auto wait = source.Wait();
    source.SetException(std::make_exception_ptr(IoError("Нет доступа")));
    Log log;
    EXPECT_THROW(RunToEnd(queue_, WaitsForClose(&log, std::move(wait))), IoError);
    EXPECT_TRUE(Faults().empty());
}

TEST_F(TaskTest, AFailureNobodyAwaitsGoesToTheFaultHook) {
    Start(Fails());
    EXPECT_EQ(Faults(), (std::vector<std::string>{"task: Файл повреждён"}));

    // The same once the flow has waited.
    CompletionSource<> source;
    auto wait = source.Wait();
    // The awaiter is passed as an argument and not captured: the lambda object is gone at the end
    // of this statement, while the flow still waits and its frame keeps the parameter.
    Start([](CompletionSource<>::Awaiter w) -> Task<void> {
        co_await std::move(w);
        throw IoError("Диск заполнен");
    }(std::move(wait)));
    source.SetResult();
    // SetResult has only queued the flow, so its throw has not happened yet.
    EXPECT_EQ(Faults().size(), 1u);
    queue_.RunPending();
    EXPECT_EQ(Faults(), (std::vector<std::string>{"task: Файл повреждён", "task: Диск заполнен"}));
}

Task<void> WaitsUntilStopped(Log* log, CompletionSource<int>::Awaiter wait) {
    try {
        co_await std::move(wait);
        log->push_back("completed");
    } catch (const OperationCancelled& e) {
        log->push_back(std::string("cancelled: ") + e.what());
        // Rethrown so that the cancellation leaves the task itself; the hook must still see
        // nothing.
        throw;
    }
}

TEST_F(TaskTest, AStoppedFlowEndsWithoutAFault) {
    // Either the token is already stopped when the wait begins, or the stop comes while the flow
    // waits. In the first case the later request_stop changes nothing.
    struct Case {
        bool stopBeforeWaiting;
    } cases[] = {{false}, {true}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.stopBeforeWaiting);
        Log log;
        std::stop_source stop;
        CompletionSource<int> source;
        if (c.stopBeforeWaiting)
            stop.request_stop();
        const FlowContext context(true, stop.get_token());
        Start(WaitsUntilStopped(&log, source.Wait(context.Stop())));
        stop.request_stop();
        EXPECT_TRUE(log.empty());  // never inline, also for a stop
        queue_.RunPending();
        EXPECT_EQ(log, (Log{"cancelled: Операция отменена"}));
        // A late result finds nobody waiting.
        EXPECT_TRUE(source.SetResult(1));
        EXPECT_EQ(queue_.RunPending(), 0u);
        EXPECT_EQ(log.size(), 1u);
    }
    EXPECT_TRUE(Faults().empty());
}

TEST_F(TaskTest, AResultBeforeTheStopWins) {
    Log log;
    std::stop_source stop;
    CompletionSource<int> source;
    Start(WaitsUntilStopped(&log, source.Wait(stop.get_token())));
    // The result settles the wait although the flow has not resumed yet, so the stop that follows
    // finds nothing to cancel.
    source.SetResult(3);
    stop.request_stop();
    queue_.RunPending();
    EXPECT_EQ(log, (Log{"completed"}));
}

TEST_F(TaskTest, ADroppedSourceEndsTheWaitingFlow) {
    Log log;
    // std::optional lets the source be destroyed at a chosen point. Copies share one state, and
    // the waiting flow fails when the last of them goes.
    std::optional<CompletionSource<int>> source(std::in_place);
    Start(WaitsUntilStopped(&log, source->Wait()));
    CompletionSource<int> copy = *source;
    source.reset();
    EXPECT_EQ(queue_.RunPending(), 0u);  // a copy still lives
    { CompletionSource<int> last = std::move(copy); }
    queue_.RunPending();
    // The failure is not an OperationCancelled, so the flow's handler lets it pass on to the hook.
    EXPECT_TRUE(log.empty());
    EXPECT_EQ(Faults(),
              (std::vector<std::string>{"task: completion source dropped without a result"}));
}

TEST_F(TaskTest, TwoFlowsCannotWaitOnOneSource) {
    CompletionSource<int> source;
    Log log;
    Start(WaitsForClose(&log, source.Wait()));
    // The second flow still logs "waiting" before its co_await throws; the first keeps its wait
    // and gets the 1.
    Start(WaitsForClose(&log, source.Wait()));
    EXPECT_EQ(Faults(), (std::vector<std::string>{"task: completion source awaited by two flows"}));
    source.SetResult(1);
    queue_.RunPending();
    EXPECT_EQ(log, (Log{"waiting", "waiting", "closed with 1"}));
}

Task<bool> ChildSeesContext(FlowContext context) {
    co_await Yield();
    co_return context.Quiet();
}

Task<std::string> QuietFlow(FlowContext context, Log* log) {
    log->push_back("before yield");
    co_await Yield();
    log->push_back("after yield");
    const bool quiet = co_await ChildSeesContext(context);
    // Yield is given no context, so this call is where a requested stop ends the flow with
    // OperationCancelled.
    context.ThrowIfCancelled();
    co_return quiet ? "quiet" : "attended";
}

TEST_F(TaskTest, YieldLetsQueuedWorkRunFirstAndTheContextTravelsDown) {
    Log log;
    queue_.Post([&] { log.push_back("queued"); });
    EXPECT_EQ(RunToEnd(queue_, QuietFlow(FlowContext(true), &log)), "quiet");
    EXPECT_EQ(log, (Log{"before yield", "queued", "after yield"}));
    EXPECT_EQ(RunToEnd(queue_, QuietFlow(FlowContext(), &log)), "attended");

    std::stop_source stop;
    stop.request_stop();
    EXPECT_THROW(RunToEnd(queue_, QuietFlow(FlowContext(false, stop.get_token()), &log)),
                 OperationCancelled);
    EXPECT_EQ(FlowContext(true).WithStop(stop.get_token()), FlowContext(true, stop.get_token()));
    EXPECT_FALSE(FlowContext(true).WithQuiet(false).Quiet());
}

Task<std::thread::id> ThreadsOfBackground(std::thread::id* worker) {
    *worker = co_await Background([] { return std::this_thread::get_id(); });
    co_await Background([] {});
    co_return std::this_thread::get_id();
}

TEST_F(TaskTest, BackgroundWorkComesBackToTheFlowsQueue) {
    std::thread::id worker;
    EXPECT_EQ(RunToEnd(queue_, ThreadsOfBackground(&worker)), std::this_thread::get_id());
    EXPECT_NE(worker, std::this_thread::get_id());
    EXPECT_THROW(RunToEnd(queue_, Background([]() -> int { throw IoError("Нет места"); })),
                 IoError);
}

// Counts its copies: a worker's result (a run's 100,000 labels) is moved to the flow.
struct Counted {
    // Shared by all instances, so a test resets it first; atomic because a copy could be made on a
    // worker.
    static inline std::atomic<int> copies{0};
    std::vector<int> items;
    explicit Counted(size_t n) : items(n, 7) {}
    Counted(const Counted& other) : items(other.items) { copies.fetch_add(1); }
    Counted(Counted&&) noexcept = default;
    // Deleted so that no copy can be made by assignment and go uncounted.
    Counted& operator=(const Counted&) = delete;
    Counted& operator=(Counted&&) noexcept = default;
};

TEST_F(TaskTest, AWorkersResultReachesTheFlowUncopiedAndASourceStillGivesItToEachWait) {
    Counted::copies = 0;
    const Counted got = RunToEnd(queue_, Background([] { return Counted(1000); }));
    EXPECT_EQ(got.items.size(), 1000u);
    const Counted now = RunToEnd(queue_, [&]() -> Task<Counted> {
        co_return co_await BackgroundNow([] { return Counted(3); });
    }());
    EXPECT_EQ(now.items.size(), 3u);
    EXPECT_EQ(Counted::copies.load(), 0);
    // A source's own waits keep its result: each reads it.
    CompletionSource<std::vector<int>> source;
    source.SetResult(std::vector<int>{1, 2});
    const auto read = [&]() -> Task<std::vector<int>> { co_return co_await source.Wait(); };
    EXPECT_EQ(RunToEnd(queue_, read()), (std::vector<int>{1, 2}));
    EXPECT_EQ(RunToEnd(queue_, read()), (std::vector<int>{1, 2}));
    // Taken once, it is gone.
    EXPECT_EQ(RunToEnd(queue_, [&]() -> Task<std::vector<int>> { co_return co_await source.Take(); }()),
              (std::vector<int>{1, 2}));
    // Take has emptied the source, so a later wait fails rather than deliver an empty vector.
    EXPECT_THROW(RunToEnd(queue_, read()), std::logic_error);
}

Task<int> BothAtOnce(std::atomic<int>* started) {
    // Each waits for the other to begin: side by side, both see it.
    const auto both = [started] {
        started->fetch_add(1);
        // The time limit turns a failure into a number instead of a hang. Were the second work
        // started only at its await, the first would give up after 5 seconds with 0, the second
        // would find started at 2 and give 1, and the sum would be 1 instead of 2.
        const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(5);
        while (started->load() < 2 && std::chrono::steady_clock::now() < until)
            std::this_thread::yield();
        return started->load() < 2 ? 0 : 1;
    };
    auto first = BackgroundNow(both);
    auto second = BackgroundNow(both);
    const int a = co_await std::move(first);
    co_return a + co_await std::move(second);
}

TEST_F(TaskTest, BackgroundNowStartsBeforeItsAwait) {
    std::atomic<int> started{0};
    EXPECT_EQ(RunToEnd(queue_, BothAtOnce(&started)), 2);
    EXPECT_THROW(RunToEnd(queue_, [&]() -> Task<void> {
                     co_await BackgroundNow([] { throw IoError("Нет места"); });
                 }()),
                 IoError);
}

// Swallows a cancellation, so that a result and a stop both end in one increment. The Yield adds a
// further trip through the queue before the count.
Task<void> Counts(std::atomic<int>* ended, CompletionSource<int>::Awaiter wait) {
    try {
        co_await std::move(wait);
    } catch (const OperationCancelled&) {
    }
    co_await Yield();
    ended->fetch_add(1);
}

TEST_F(TaskTest, SourcesCompletedAndStoppedFromOtherThreadsResumeEachFlowOnce) {
    constexpr int kFlows = 400;
    std::atomic<int> ended{0};
    std::vector<CompletionSource<int>> sources(kFlows);
    std::vector<std::stop_source> stops(kFlows);
    for (int i = 0; i < kFlows; ++i)
        Start(Counts(&ended, sources[i].Wait(stops[i].get_token())));
    // One thread sets results upwards while the other stops downwards, so each source gets both,
    // in either order, and some may get them at nearly the same moment.
    std::thread a([&] {
        for (int i = 0; i < kFlows; ++i)
            sources[i].SetResult(i);
    });
    std::thread b([&] {
        for (int i = kFlows - 1; i >= 0; --i)
            stops[i].request_stop();
    });
    // The flows resume on this thread, inside RunUntil. The two threads are joined before the
    // vectors they use are destroyed.
    queue_.RunUntil([&] { return ended.load() == kFlows; });
    a.join();
    b.join();
    // Whichever of result and stop came second must not have queued another resumption.
    EXPECT_EQ(queue_.RunPending(), 0u);
    EXPECT_EQ(ended.load(), kFlows);
    EXPECT_TRUE(Faults().empty());
}

TEST(TaskShape, MoveOnly) {
    // A Task that could be copied would give one running flow two owners; a source may be copied
    // because its copies share one state.
    static_assert(!std::is_copy_constructible_v<Task<int>>);
    static_assert(std::is_nothrow_move_constructible_v<Task<int>>);
    static_assert(std::is_copy_constructible_v<CompletionSource<int>>);
}

}  // namespace
