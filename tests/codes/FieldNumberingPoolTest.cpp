#include <atomic>
#include <chrono>
#include <thread>

#include "NumberingFixtures.h"
#include "core/base/Executor.h"
#include "core/base/Task.h"

namespace daduz {
namespace {

using Clock = std::chrono::steady_clock;
using testing::kGtin;

class FieldNumberingPoolTest : public testing::NumberingTest {};

// A store at the device limit: 500,000 free codes of the label's product.
void FullStore(const HonestCodeStore& store) {
    auto data = std::make_shared<HonestCodeData>();
    data->Organisation = testing::kOrganisation;
    const uint32_t owner = data->Texts.Intern(testing::kOrganisation);
    HonestCodeProduct product;
    product.Gtin = kGtin;
    product.Reserve(HonestCodeStore::kMaxCodes, HonestCodeStore::kMaxCodes);
    for (int i = 1; i <= static_cast<int>(HonestCodeStore::kMaxCodes); ++i) {
        HonestCodeEntry e;
        e.Code = testing::NumberedCode(i);
        e.Key = HonestCodeStore::StoredKey(e.Code);
        e.Owner = owner;
        product.Add(std::move(e));
    }
    data->Products.push_back(std::move(product));
    store.WithLock([&] { store.Write(data, false); });
    HonestCodeStore::InvalidateSnapshot();
}

Task<void> PrintRun(FieldNumbering& run, const JsonValue& label, int labels) {
    co_await run.Prefetch(label);
    for (int i = 0; i < labels; ++i) (void)run.Apply(label, run.Take(label));
    co_await run.ReserveAsync();
    co_await run.AttemptAsync(labels);
    co_await run.ReleaseAsync([labels](const std::string&) { return int64_t{labels}; });
}

TEST_F(FieldNumberingPoolTest, AStoreAtTheLimitKeepsTheInterfaceLoopAnswering) {
    const HonestCodeStore store;
    FullStore(store);
    FieldNumbering run = Run();
    const JsonValue label = testing::NumberedLabel();
    WorkQueue loop;
    std::atomic<bool> stop = false;
    std::atomic<int64_t> worstMs = 0;
    std::atomic<int> answered = 0;
    std::atomic<int> late = 0;
    // A stand-in for the interface: something asks it every 10 ms.
    std::thread asker([&] {
        while (!stop) {
            const auto asked = Clock::now();
            loop.Post([&, asked] {
                const int64_t ms =
                    std::chrono::duration_cast<std::chrono::milliseconds>(Clock::now() - asked).count();
                worstMs = std::max<int64_t>(worstMs, ms);
                late += ms >= 50 ? 1 : 0;
                ++answered;
            });
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
        }
    });
    const auto started = Clock::now();
    RunToEnd(loop, PrintRun(run, label, 100));
    const auto took = Clock::now() - started;
    stop = true;
    asker.join();
    loop.RunPending();
    // Each store call here takes seconds; one on the loop would hold it that long and make
    // every answer asked meanwhile late. A loaded machine may still deschedule the loop now
    // and then, so a few late answers are allowed.
    EXPECT_LE(late.load() * 10, answered.load())
        << late.load() << " of " << answered.load() << " answers took 50 ms or more in "
        << std::chrono::duration_cast<std::chrono::seconds>(took).count() << " s";
    EXPECT_LT(worstMs.load(), 1500);
    EXPECT_GT(answered.load(), 100);
    const auto products = store.Products();
    ASSERT_EQ(products.size(), 1u);
    EXPECT_EQ(products[0].Printed, 100);
    EXPECT_EQ(run.LastAttempt(), 100);
}

}  // namespace
}  // namespace daduz
