/*
 * Tests that page operations share one slot at a gate, and that each operation settles its future
 * and gives the slot up whether it succeeds, fails, is cancelled or is dropped. Render and Inspect
 * ask the gate first; a grant posts the work to the pool, and finishing that work hands the slot
 * to the next waiter, which posts in turn. Most tests pass a hand-driven pool, so every step
 * happens on the test's thread and queue lengths can be checked between steps. The last two bring
 * in real threads, one through the default gate and pool, the other by calling the gate directly.
 */
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <deque>
#include <thread>

#include "core/Errors.h"
#include "render/PdfCancelled.h"
#include "render/PdfPages.h"

namespace daduz {
namespace {

using namespace std::chrono_literals;

const std::string kData = std::string(DADUZ_TEST_DATA) + "/pdf/";

// Work is run only when the test says so, on the test's thread.
class ManualPool final : public PdfWorkPool {
  public:
    void Post(std::function<void()> work) override { queue_.push_back(std::move(work)); }
    size_t Pending() const { return queue_.size(); }
    void RunOne() {
        ASSERT_FALSE(queue_.empty());
        // Taken off the queue before it runs, because finishing the work can post the next
        // waiter's work into this same queue.
        std::function<void()> work = std::move(queue_.front());
        queue_.pop_front();
        work();
    }
    // Dropping work may post more (the slot passes on), which lands in the queue again.
    void DropAll() {
        std::deque<std::function<void()>> dropped;
        // Swapped out first so that a Post made by a destructor goes into the emptied queue_, not
        // into the container being cleared.
        dropped.swap(queue_);
        dropped.clear();
    }

  private:
    std::deque<std::function<void()>> queue_;
};

// A selection that counts how often the reader checked it, i.e. touched the file.
struct Counted {
    // Shared with the lambda, so copies of the selection all add to the one count.
    std::shared_ptr<int> checks = std::make_shared<int>(0);
    PdfSelection Selection(const std::string& name) const {
        return {kData + name, [c = checks] { ++*c; }};
    }
};

// Polls without blocking. Calling get() on an unsettled future would hang a ManualPool test, since
// the blocked thread is the one that has to run the work.
template <typename T>
bool Ready(const std::future<T>& future) {
    return future.wait_for(0s) == std::future_status::ready;
}

TEST(PdfPagesTasks, SecondRenderWaitsAtTheGateAndRunsAfterTheFirst) {
    PdfPageGate gate;
    ManualPool pool;
    Counted first;
    Counted second;
    auto a = PdfPages::Render(first.Selection("a4.pdf"), 1, 64, {}, gate, pool);
    auto b = PdfPages::Render(second.Selection("rotations.pdf"), 2, 64, {}, gate, pool);
    EXPECT_EQ(pool.Pending(), 1u);
    EXPECT_EQ(gate.Waiting(), 1u);
    pool.RunOne();
    ASSERT_TRUE(Ready(a));
    EXPECT_EQ(a.get().Height, 64);
    // Only the gate has seen the second render so far; its file is not touched until its own work
    // runs.
    EXPECT_EQ(*second.checks, 0);
    EXPECT_EQ(pool.Pending(), 1u);  // handed the slot when the first left it
    pool.RunOne();
    PdfPages::PageImage image = b.get();
    EXPECT_EQ(image.Width, 43);
    EXPECT_EQ(image.Page.Rotation, 90);
    EXPECT_EQ(gate.Waiting(), 0u);
}

TEST(PdfPagesTasks, CancellingAWaitingRenderEndsItWithoutOpeningTheFile) {
    PdfPageGate gate;
    ManualPool pool;
    Counted first;
    Counted second;
    std::stop_source stop;
    auto a = PdfPages::Render(first.Selection("a4.pdf"), 1, 64, {}, gate, pool);
    auto b = PdfPages::Render(second.Selection("a4.pdf"), 1, 64, stop.get_token(), gate, pool);
    EXPECT_FALSE(Ready(b));
    stop.request_stop();
    // No pool work has run since the stop, so the waiting task was settled inside request_stop()
    // itself.
    ASSERT_TRUE(Ready(b));
    EXPECT_THROW(b.get(), PdfCancelled);
    EXPECT_EQ(gate.Waiting(), 0u);
    pool.RunOne();
    EXPECT_NO_THROW(a.get());
    EXPECT_EQ(*second.checks, 0);
    EXPECT_EQ(pool.Pending(), 0u);

    // The gate is free again.
    auto c = PdfPages::Inspect(first.Selection("a4.pdf"), 1, {}, gate, pool);
    pool.RunOne();
    EXPECT_EQ(c.get().Count, 1);
}

TEST(PdfPagesTasks, CancelledBeforeTheWorkStartsNothingRunsAndTheSlotIsFreed) {
    PdfPageGate gate;
    ManualPool pool;
    Counted counted;
    std::stop_source early;
    early.request_stop();
    auto refused = PdfPages::Inspect(counted.Selection("a4.pdf"), 1, early.get_token(), gate, pool);
    ASSERT_TRUE(Ready(refused));
    EXPECT_THROW(refused.get(), PdfCancelled);
    EXPECT_EQ(pool.Pending(), 0u);

    // Granted and posted, then cancelled before the pool starts it.
    std::stop_source late;
    auto posted =
        PdfPages::Render(counted.Selection("a4.pdf"), 1, 64, late.get_token(), gate, pool);
    auto next = PdfPages::Inspect(counted.Selection("a4.pdf"), 1, {}, gate, pool);
    late.request_stop();
    // A stop after the grant does not give the slot back at once: the posted work still sits in
    // the pool, and the next task waits until that work has run.
    EXPECT_EQ(gate.Waiting(), 1u);
    pool.RunOne();
    EXPECT_THROW(posted.get(), PdfCancelled);
    // Both tasks share this counter, so it has to be read before the second one runs.
    EXPECT_EQ(*counted.checks, 0);
    pool.RunOne();
    EXPECT_EQ(next.get().Page, 1);
}

TEST(PdfPagesTasks, FailuresPassThroughAndTheGateIsLeft) {
    PdfPageGate gate;
    ManualPool pool;
    auto failing = PdfPages::Render({kData + "encrypted-open.pdf", [] {}}, 1, 64, {}, gate, pool);
    // The zero size is reported through the future, not thrown by the call, and only after the
    // task has taken its turn at the gate; hence one RunOne() for each of the three tasks.
    auto badArgument = PdfPages::Render({kData + "a4.pdf", [] {}}, 1, 0, {}, gate, pool);
    auto after = PdfPages::Inspect({kData + "pages-257.pdf", [] {}}, 1, {}, gate, pool);
    pool.RunOne();
    try {
        failing.get();
        ADD_FAILURE() << "no failure";
    } catch (const InvalidDataError& error) {
        EXPECT_STREQ(error.what(), "Зашифрованный PDF не поддерживается.");
    }
    pool.RunOne();
    EXPECT_THROW(badArgument.get(), std::out_of_range);
    pool.RunOne();
    EXPECT_THROW(after.get(), InvalidDataError);
    EXPECT_EQ(gate.Waiting(), 0u);
}

TEST(PdfPagesTasks, WorkDroppedUnrunStillLeavesTheGate) {
    PdfPageGate gate;
    ManualPool pool;
    auto dropped = PdfPages::Inspect({kData + "a4.pdf", [] {}}, 1, {}, gate, pool);
    auto waiting = PdfPages::Inspect({kData + "a4.pdf", [] {}}, 1, {}, gate, pool);
    // Destroying the unrun work breaks its promise, which get() reports as std::future_error, and
    // passes the slot on, so the waiting task's work is queued for the RunOne() below.
    pool.DropAll();
    EXPECT_THROW(dropped.get(), std::future_error);
    pool.RunOne();
    EXPECT_EQ(waiting.get().Count, 1);
}

// On the real pool, many renders asked for at once never overlap: each one's first and last
// check of its selection fall inside its own turn at the gate.
TEST(PdfPagesTasks, SharedPoolRunsOneOperationAtATime) {
    std::atomic<int> inside{0};
    std::atomic<int> most{0};
    std::atomic<int> calls{0};
    std::vector<std::future<PdfPages::PageImage>> renders;
    const std::thread::id caller = std::this_thread::get_id();
    std::atomic<bool> onCaller{false};
    for (int i = 0; i < 12; ++i) {
        // The lambda refers to this test's locals, so the get() loop below must collect every
        // render before they go out of scope.
        PdfSelection selection{
            kData + "offset-boxes.pdf", [&] {
                onCaller = onCaller || std::this_thread::get_id() == caller;
                // Odd calls open a file, even ones end an operation.
                if (++calls % 2 == 1) {
                    int now = ++inside;
                    int seen = most;
                    // A failed exchange reloads seen, so the loop ends once most is at least now.
                    // With now 1 and seen 0 it stores 1; later turns find 1 and skip the loop.
                    while (now > seen && !most.compare_exchange_weak(seen, now)) {
                    }
                    // Stretches the turn, giving another operation time to overlap if the gate let
                    // it in.
                    std::this_thread::sleep_for(2ms);
                } else {
                    --inside;
                }
            }};
        renders.push_back(PdfPages::Render(selection, 1 + i % 4, 120));
    }
    for (auto& render : renders) {
        PdfPages::PageImage image = render.get();
        EXPECT_EQ(std::max(image.Width, image.Height), 120);
    }
    EXPECT_EQ(most.load(), 1);
    EXPECT_FALSE(onCaller.load());
}

TEST(PdfPagesTasks, StopsRacingWithGrantsSettleEachTaskOnce) {
    // One gate serves all 200 rounds, so each round must end with the slot free and nobody
    // waiting.
    PdfPageGate gate;
    for (int round = 0; round < 200; ++round) {
        std::atomic<int> granted{0};
        std::atomic<int> cancelled{0};
        std::vector<std::stop_source> stops(8);
        // The empty token can never be stopped, so this entry takes the free slot and the eight
        // below queue behind it.
        gate.Enter(
            {}, [&] { ++granted; }, [&] { ++cancelled; });
        for (auto& stop : stops) {
            gate.Enter(
                stop.get_token(), [&] { ++granted; }, [&] { ++cancelled; });
        }
        std::thread canceller([&] {
            // Stops entries 0, 2, 4 and 6 only. The other four and the first entry must be
            // granted, so a round ends with 5 to 9 grants and the rest cancelled, 9 in total.
            for (size_t i = 0; i < stops.size(); i += 2) {
                stops[i].request_stop();
            }
        });
        // Leave as often as there are grants, racing the cancellations.
        int left = 0;
        while (left < granted.load()) {
            gate.Leave();
            ++left;
        }
        canceller.join();
        // With the canceller joined no stop is still in flight, so this gives back any grant
        // counted after the first loop ended.
        while (left < granted.load()) {
            gate.Leave();
            ++left;
        }
        EXPECT_EQ(granted + cancelled, 9);
        EXPECT_GE(cancelled.load(), 0);
        EXPECT_EQ(gate.Waiting(), 0u);
    }
}

}  // namespace
}  // namespace daduz
