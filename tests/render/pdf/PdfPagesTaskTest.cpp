/*
 * Drives PdfPages operations through a PdfPageGate, mostly with executors the test controls. The
 * gate has one slot: an operation that gets it is posted to the executor, later ones wait in the
 * gate, and leaving the gate posts the next. Results, failures and cancellations come back through
 * the returned futures. ManualPool lets a test stop between these steps and look at Pending,
 * Waiting and Ready, while ThreadPerJob and the last two tests bring in real threads to look for
 * overlap and races.
 */
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <deque>
#include <fstream>
#include <iterator>
#include <mutex>
#include <thread>

#include "core/base/Errors.h"
#include "core/storage/Paths.h"
#include "render/pdf/PdfCancelled.h"
#include "render/pdf/PdfPages.h"

namespace daduz {
namespace {

using namespace std::chrono_literals;

const std::string kData = std::string(DADUZ_TEST_DATA) + "/pdf/";

// Work is run only when the test says so, on the test's thread.
class ManualPool final : public Executor {
  public:
    void Post(std::function<void()> work) override { queue_.push_back(std::move(work)); }
    size_t Pending() const { return queue_.size(); }
    void RunOne() {
        ASSERT_FALSE(queue_.empty());
        // The work is taken off the queue before it runs, because running it frees the slot and
        // may post the next operation to this same queue.
        std::function<void()> work = std::move(queue_.front());
        queue_.pop_front();
        work();
    }
    // Dropping work may post more (the slot passes on), which lands in the queue again.
    void DropAll() {
        // Clearing queue_ itself would let Post push into a deque that is in the middle of
        // destroying its elements; the swap gives such posts an empty queue to land in.
        std::deque<std::function<void()>> dropped;
        dropped.swap(queue_);
        dropped.clear();
    }

  private:
    std::deque<std::function<void()>> queue_;
};

Paths::Selection Fixture(const std::string& name) {
    return Paths::Selection::Make(kData + name, false);
}

// A file that is not there: an operation that ran would fail with the reader's message.
const Paths::Selection kMissing = Paths::Selection::Make(kData + "no-such-file.pdf", false);

template <typename T>
bool Ready(const std::future<T>& future) {
    return future.wait_for(0s) == std::future_status::ready;
}

TEST(PdfPagesTasks, SecondRenderWaitsAtTheGateAndRunsAfterTheFirst) {
    PdfPageGate gate;
    ManualPool pool;
    auto a = PdfPages::Render(Fixture("a4.pdf"), 1, 64, {}, gate, pool);
    auto b = PdfPages::Render(Fixture("rotations.pdf"), 2, 64, {}, gate, pool);
    EXPECT_EQ(pool.Pending(), 1u);
    EXPECT_EQ(gate.Waiting(), 1u);
    pool.RunOne();
    ASSERT_TRUE(Ready(a));
    EXPECT_EQ(a.get().Height, 64);
    EXPECT_FALSE(Ready(b));
    EXPECT_EQ(pool.Pending(), 1u);  // handed the slot when the first left it
    pool.RunOne();
    PdfPages::PageImage image = b.get();
    // Page 2 is 300 x 200 turned by 90, so 200 x 300 as seen: 200 * 64 / 300 = 42.67, rounded to
    // 43.
    EXPECT_EQ(image.Width, 43);
    EXPECT_EQ(image.Page.Rotation, 90);
    EXPECT_EQ(gate.Waiting(), 0u);
}

TEST(PdfPagesTasks, CancellingAWaitingRenderEndsItWithoutRunningIt) {
    PdfPageGate gate;
    ManualPool pool;
    std::stop_source stop;
    auto a = PdfPages::Render(Fixture("a4.pdf"), 1, 64, {}, gate, pool);
    auto b = PdfPages::Render(kMissing, 1, 64, stop.get_token(), gate, pool);
    EXPECT_FALSE(Ready(b));
    stop.request_stop();
    // request_stop runs stop callbacks on the calling thread, so the waiting future is already
    // settled when it returns, with no pool step in between.
    ASSERT_TRUE(Ready(b));
    EXPECT_THROW(b.get(), PdfCancelled);  // not the missing file's failure: it never ran
    EXPECT_EQ(gate.Waiting(), 0u);
    pool.RunOne();
    EXPECT_NO_THROW(a.get());
    EXPECT_EQ(pool.Pending(), 0u);

    // The gate is free again.
    auto c = PdfPages::Inspect(Fixture("a4.pdf"), 1, {}, gate, pool);
    pool.RunOne();
    EXPECT_EQ(c.get().Count, 1);
}

TEST(PdfPagesTasks, CancelledBeforeTheWorkStartsNothingRunsAndTheSlotIsFreed) {
    PdfPageGate gate;
    ManualPool pool;
    std::stop_source early;
    early.request_stop();
    // A stop requested beforehand settles the future at the call: no slot is taken and nothing is
    // posted.
    auto refused = PdfPages::Inspect(kMissing, 1, early.get_token(), gate, pool);
    ASSERT_TRUE(Ready(refused));
    EXPECT_THROW(refused.get(), PdfCancelled);
    EXPECT_EQ(pool.Pending(), 0u);

    // Granted and posted, then cancelled before the pool starts it.
    std::stop_source late;
    auto posted = PdfPages::Render(kMissing, 1, 64, late.get_token(), gate, pool);
    auto next = PdfPages::Inspect(Fixture("a4.pdf"), 1, {}, gate, pool);
    late.request_stop();
    // The cancelled operation already has the slot and keeps it until the pool gets to its work,
    // so the next one is still waiting here. Running that work ends in PdfCancelled rather than a
    // missing file error, and passes the slot on.
    EXPECT_EQ(gate.Waiting(), 1u);
    pool.RunOne();
    EXPECT_THROW(posted.get(), PdfCancelled);
    pool.RunOne();
    EXPECT_EQ(next.get().Page, 1);
}

TEST(PdfPagesTasks, FailuresPassThroughAndTheGateIsLeft) {
    PdfPageGate gate;
    ManualPool pool;
    // Bad input is reported through the future when the work runs, not thrown by the call. The
    // four run one after another, and a later RunOne finds work only if the failure before it gave
    // up the slot.
    auto failing = PdfPages::Render(Fixture("encrypted-open.pdf"), 1, 64, {}, gate, pool);
    auto badArgument = PdfPages::Render(Fixture("a4.pdf"), 1, 0, {}, gate, pool);
    // Built directly instead of through Make, so the relative path gets as far as the operation,
    // which refuses it.
    auto moved = PdfPages::Inspect(Paths::Selection{"relative.pdf", false}, 1, {}, gate, pool);
    auto after = PdfPages::Inspect(Fixture("pages-257.pdf"), 1, {}, gate, pool);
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
    EXPECT_THROW(moved.get(), PraloError);
    pool.RunOne();
    EXPECT_THROW(after.get(), InvalidDataError);
    EXPECT_EQ(gate.Waiting(), 0u);
}

PdfPages::Bytes Read(const std::string& name) {
    std::ifstream in(kData + name, std::ios::binary);
    return std::make_shared<const std::vector<uint8_t>>(std::istreambuf_iterator<char>(in),
                                                        std::istreambuf_iterator<char>());
}

// Pages from bytes in memory pass the same gate and limits as pages from a file.
TEST(PdfPagesTasks, BytesInMemoryAreInspectedAndRenderedBehindTheGate) {
    PdfPageGate gate;
    ManualPool pool;
    const PdfPages::Bytes two = Read("two-pages.pdf");
    auto info = PdfPages::InspectBytes(two, 1, {}, gate, pool);
    auto page = PdfPages::RenderBytes(two, 2, 64, {}, gate, pool);
    auto refused = PdfPages::InspectBytes(Read("pages-257.pdf"), 1, {}, gate, pool);
    auto empty = PdfPages::InspectBytes(std::make_shared<const std::vector<uint8_t>>(), 1, {},
                                        gate, pool);
    pool.RunOne();
    EXPECT_EQ(info.get().Count, 2);
    EXPECT_FALSE(Ready(page));
    pool.RunOne();
    const PdfPages::PageImage image = page.get();
    EXPECT_EQ(image.Page.Page, 2);
    EXPECT_EQ(std::max(image.Width, image.Height), 64);
    pool.RunOne();
    try {
        refused.get();
        ADD_FAILURE() << "no failure";
    } catch (const InvalidDataError& error) {
        EXPECT_STREQ(error.what(), "PDF должен содержать от 1 до 256 страниц.");
    }
    pool.RunOne();
    EXPECT_THROW(empty.get(), InvalidDataError);
    EXPECT_EQ(gate.Waiting(), 0u);
}

TEST(PdfPagesTasks, WorkDroppedUnrunStillLeavesTheGate) {
    PdfPageGate gate;
    ManualPool pool;
    auto dropped = PdfPages::Inspect(Fixture("a4.pdf"), 1, {}, gate, pool);
    auto waiting = PdfPages::Inspect(Fixture("a4.pdf"), 1, {}, gate, pool);
    pool.DropAll();
    // Destroying the work unrun destroys its promise too, which the future reports as a broken
    // promise. The slot is given up at the same time, so the waiting operation is already in the
    // queue for RunOne.
    EXPECT_THROW(dropped.get(), std::future_error);
    pool.RunOne();
    EXPECT_EQ(waiting.get().Count, 1);
}

// Every job on a thread of its own, so only the gate can keep them from overlapping.
class ThreadPerJob final : public Executor {
  public:
    ~ThreadPerJob() override {
        for (std::thread& t : threads_) {
            t.join();
        }
    }
    void Post(std::function<void()> work) override {
        // Post is called by the test's thread and also by a job's thread when its work hands the
        // slot on, so the list needs the lock.
        std::lock_guard lock(mutex_);
        threads_.emplace_back([this, work = std::move(work)] {
            if (std::this_thread::get_id() == caller) {
                onCaller = true;
            }
            // Counts the jobs inside the sleep: two granted at once would meet there and raise
            // most to 2. The count falls before work() runs, because the work itself passes the
            // slot on, and the next thread could start counting while this one has yet to return.
            int now = ++inside;
            int seen = most;
            // Raises most to at least now. A failed exchange reloads seen, so the loop ends once
            // another thread has stored a value as high.
            while (now > seen && !most.compare_exchange_weak(seen, now)) {
            }
            std::this_thread::sleep_for(1ms);
            --inside;
            work();
        });
    }
    std::atomic<int> inside{0};
    std::atomic<int> most{0};
    std::atomic<bool> onCaller{false};
    const std::thread::id caller = std::this_thread::get_id();

  private:
    std::mutex mutex_;
    std::vector<std::thread> threads_;
};

TEST(PdfPagesTasks, ManyRendersAtOnceNeverOverlap) {
    PdfPageGate gate;
    ThreadPerJob pool;
    std::vector<std::future<PdfPages::PageImage>> renders;
    for (int i = 0; i < 12; ++i) {
        renders.push_back(
            PdfPages::Render(Fixture("offset-boxes.pdf"), 1 + i % 4, 120, {}, gate, pool));
    }
    for (auto& render : renders) {
        PdfPages::PageImage image = render.get();
        EXPECT_EQ(std::max(image.Width, image.Height), 120);
    }
    EXPECT_EQ(pool.most.load(), 1);
    EXPECT_FALSE(pool.onCaller.load());
}

TEST(PdfPagesTasks, ProcessGateAndSharedPoolServeConcurrentCallers) {
    std::vector<std::future<PdfPages::PageInfo>> infos;
    std::vector<std::thread> callers;
    std::mutex mutex;
    for (int i = 0; i < 4; ++i) {
        callers.emplace_back([&, i] {
            auto info = PdfPages::Inspect(Fixture("rotations.pdf"), 1 + i);
            std::lock_guard lock(mutex);
            infos.push_back(std::move(info));
        });
    }
    for (std::thread& t : callers) {
        t.join();
    }
    // The futures are stored in whatever order the threads get the lock, so the sum is checked
    // instead of single values: pages 1 to 4 give 540.
    int rotations = 0;
    for (auto& info : infos) {
        rotations += info.get().Rotation;
    }
    EXPECT_EQ(rotations, 0 + 90 + 180 + 270);
}

TEST(PdfPagesTasks, StopsRacingWithGrantsSettleEachTaskOnce) {
    PdfPageGate gate;
    for (int round = 0; round < 200; ++round) {
        std::atomic<int> granted{0};
        std::atomic<int> cancelled{0};
        std::vector<std::stop_source> stops(8);
        // This entry has no stop token and finds the gate empty, so it takes the slot and the
        // eight that follow have to wait.
        gate.Enter(
            {}, [&] { ++granted; }, [&] { ++cancelled; });
        for (auto& stop : stops) {
            gate.Enter(
                stop.get_token(), [&] { ++granted; }, [&] { ++cancelled; });
        }
        std::thread canceller([&] {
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
        // With the canceller joined no more stops can come; leaving for the remaining grants
        // empties the gate, which the next round reuses.
        while (left < granted.load()) {
            gate.Leave();
            ++left;
        }
        // One entry without a token plus eight with one. A task both granted and cancelled would
        // push the sum over 9, and a lost one would leave it short.
        EXPECT_EQ(granted + cancelled, 9);
        EXPECT_GE(cancelled.load(), 0);
        EXPECT_EQ(gate.Waiting(), 0u);
    }
}

}  // namespace
}  // namespace daduz
