// Running copies of the program share one code store: reservations from four workers and
// an import at the same time, one worker killed at random moments.
#include <signal.h>

#include <random>
#include <thread>

#include "codes/CodeVault.h"
#include "codes/CodesTestSupport.h"
#include "codes/HonestCodeStore.h"
#include "core/base/Errors.h"
#include "core/base/Sha256.h"
#include "core/storage/Paths.h"

namespace daduz {
namespace {

// The texts as the user reads them, written out: a changed text fails here.
const std::string kBusyText =
    "Daduz Dorvane уже открыта. Продолжите работу в открытом окне программы. Закройте её или "
    "подождите и повторите.";

const std::string G = "04600000000008";
const std::string G2 = "04601234567893";

std::string Code(int n, const std::string& gtin) {
    char serial[16];
    std::snprintf(serial, sizeof serial, "W%012d", n);
    return "01" + gtin + "21" + serial + "\x1D" + "93" + "dGVz";
}

class HonestCodeStoreProcessTest : public testing::TempHome {
  protected:
    void SetUp() override {
        TempHome::SetUp();
        Paths::ResetRootForTesting();
        CodeVault::ResetForTesting();
        HonestCodeStore::InvalidateSnapshot();
    }
    void TearDown() override {
        CrossProcessLock::SetDefaultTimingForTesting({});
        TempHome::TearDown();
    }
};

TEST_F(HonestCodeStoreProcessTest, KilledWorkersLoseNoCodeAndHandNoneOutTwice) {
    // Four busy workers and an importer hold the lock in turns of a second or more; on a
    // loaded machine the checker may wait well past a user's 15 s before its turn comes.
    CrossProcessLock::SetDefaultTimingForTesting(
        {std::chrono::milliseconds(180'000), std::chrono::milliseconds(20)});
    const HonestCodeStore store;
    std::vector<std::string> lines;
    for (int i = 0; i < 100'000; ++i) lines.push_back(Code(i, G));
    ASSERT_EQ(store.Import("start.txt", lines).AcceptedTotal(), 100'000);
    std::string more;
    for (int i = 0; i < 2'000; ++i) more += Code(i, G2) + "\n";
    WriteText(Root() / "more.txt", more);

    const auto marker = [](int w) { return "0000000" + std::to_string(w + 1); };
    // While this file exists the workers and the importer take no further turn of the lock:
    // the lock is polled and keeps no queue, so on a loaded machine the check could lose its
    // turn to them for minutes.
    const std::string holdOff = (Root() / "hold-off").string();
    const auto worker = [&](int w) {
        return std::make_unique<testing::Child>(std::vector<std::string>{"codes-reserve", marker(w), G, holdOff});
    };
    std::vector<std::unique_ptr<testing::Child>> workers;
    for (int w = 0; w < 4; ++w) {
        workers.push_back(worker(w));
    }
    testing::Child importer({"codes-import", (Root() / "more.txt").string(), holdOff});
    std::mt19937 random(51);
    for (int round = 0; round < 50; ++round) {
        SCOPED_TRACE("round " + std::to_string(round));
        std::this_thread::sleep_for(std::chrono::milliseconds(20 + random() % 300));
        const int w = static_cast<int>(random() % 4);
        workers[w]->Kill9();
        workers[w]->Wait();
        const std::string killed = "print-" + marker(w);
        WriteText(holdOff, "");
        store.WithLock([&] {
            HonestCodeStore::InvalidateSnapshot();
            const auto data = store.Read(false);
            size_t entries = 0, reserved = 0;
            for (const auto& p : data->Products) {
                for (const auto& e : p.Entries()) {
                    ++entries;
                    if (e.State == HonestCodeState::Reserved) {
                        ++reserved;
                        const std::string& job = data->Text(e.Job);
                        const bool pending =
                            std::any_of(data->PendingPrints.begin(), data->PendingPrints.end(),
                                        [&](const ReprintJob& j) { return j.Id == job; });
                        EXPECT_TRUE(pending) << job;
                    }
                }
            }
            EXPECT_TRUE(entries == 100'000 || entries == 102'000) << entries;
            // The killed worker's print vanished: settled by its attempt, or all printed.
            store.Orphans([&](const std::string& job) { return !job.starts_with(killed); });
            const auto after = store.Read(false);
            for (const auto& p : after->Products) {
                for (const auto& e : p.Entries()) {
                    EXPECT_FALSE(e.State == HonestCodeState::Reserved &&
                                 after->Text(e.Job).starts_with(killed));
                }
            }
            EXPECT_EQ(after->EntryCount(), entries);
        });
        std::filesystem::remove(holdOff);
        workers[w] = worker(w);
    }
}

TEST_F(HonestCodeStoreProcessTest, AStoppedHolderMakesAnotherCopyGiveUpAndNothingChanges) {
    const HonestCodeStore store;
    store.Import("a", {Code(1, G)});
    const std::string before = Sha256::Hex(ReadText(store.Path()));
    testing::Child holder({"hold", store.Path() + ".lock", "60000"});
    ASSERT_EQ(holder.ReadLine(), "held");
    holder.Signal(SIGSTOP);
    CrossProcessLock::SetDefaultTimingForTesting(
        {std::chrono::milliseconds(300), std::chrono::milliseconds(20)});
    try {
        store.Import("b", {Code(2, G)});
        FAIL();
    } catch (const InvalidDataError& e) {
        EXPECT_EQ(std::string(e.what()), kBusyText);
    }
    EXPECT_EQ(Sha256::Hex(ReadText(store.Path())), before);
    holder.Signal(SIGCONT);
}

}  // namespace
}  // namespace daduz
