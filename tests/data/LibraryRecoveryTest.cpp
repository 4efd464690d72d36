/*
 * Checks recovery of a damaged table list: when the start-up loop asks the user, what the warning
 * row says, and what a restore does to the files. The loop reaches its clock, waiting and prompt
 * through callbacks, so its tests run on fake time without real delays. The restore tests write
 * real files, break the index and open a second state on the same folder, because the damage is
 * met when the list is loaded.
 */
#include "data/LibraryRecovery.h"

#include <gtest/gtest.h>

#include "data/DataTestState.h"

namespace daduz::testing {
namespace {

// The texts as the user reads them, written out: a changed text fails here.
const std::string kDamagedNoCopyText =
    "Список таблиц повреждён. Резервной копии нет. Для восстановления обратитесь в поддержку.";
const std::string kDamagedWithCopyText =
    "Список таблиц повреждён. Нажмите «Восстановить», чтобы открыть резервную копию.";

// The start-up loop on a clock of its own: each wait moves it on, each prompt takes as long
// as the case says.
struct FakeLoop {
    std::chrono::steady_clock::time_point now{};
    bool damaged = true;
    bool busy = false;
    std::vector<std::pair<bool, std::chrono::milliseconds>> answers;  // answer, time taken
    std::vector<std::chrono::steady_clock::time_point> shownAt;

    // The callbacks hold a pointer to this object, so it must outlive the loop and stay where it
    // is. They read damaged, busy and now when called, so later changes are seen.
    LibraryRecovery::Loop Make() {
        LibraryRecovery::Loop loop;
        loop.canRecover = [this] { return damaged; };
        loop.mayPrompt = [this] { return !busy; };
        loop.now = [this] { return now; };
        loop.wait = [this](std::chrono::milliseconds ms) -> Task<void> {
            now += ms;
            co_return;
        };
        loop.prompt = [this]() -> Task<bool> {
            shownAt.push_back(now);
            // With no answers left the prompt gives a no after 10 ms, as if it had been closed at
            // once; that is how the case with an empty list never gets a real answer.
            const auto answer = answers.empty() ? std::make_pair(false, std::chrono::milliseconds(10))
                                                : answers.front();
            if (!answers.empty())
                answers.erase(answers.begin());
            now += answer.second;
            co_return answer.first;
        };
        return loop;
    }
};

using LibraryRecoveryTest = DataStateTest;

TEST_F(LibraryRecoveryTest, StartUpLoopDecisions) {
    using std::chrono::milliseconds;
    struct Case {
        const char* what;
        bool damaged;
        std::vector<std::pair<bool, milliseconds>> answers;
        int prompts;
    };
    // How long a no took decides whether it counts: one after 601 ms ends the asking, one after
    // 100 ms brings a second prompt. A yes counts however quick it is. Without a real answer the
    // loop gives up after 60 prompts.
    const Case cases[] = {
        {"healthy: never asked", false, {}, 0},
        {"answered yes", true, {{true, milliseconds(100)}}, 1},
        {"a considered no", true, {{false, milliseconds(601)}}, 1},
        {"a no at once is asked again", true, {{false, milliseconds(100)}, {false, milliseconds(2000)}}, 2},
        {"never a real answer: 60 attempts", true, {}, 60},
    };
    for (const Case& c : cases) {
        // A new clock for each case, so the first prompt can be measured from zero.
        FakeLoop fake;
        fake.damaged = c.damaged;
        fake.answers = c.answers;
        EXPECT_EQ(Run(LibraryRecovery::AskLibraryRecovery(fake.Make())), c.prompts) << c.what;
        // The first prompt comes after one second of waiting. The healthy case shows none, so
        // there is no front() to read.
        if (!fake.shownAt.empty())
            EXPECT_EQ(fake.shownAt.front() - std::chrono::steady_clock::time_point{}, milliseconds(1000))
                << c.what;
    }
    // While another action runs the prompt waits; it is shown once the window is free.
    FakeLoop fake;
    fake.busy = true;
    fake.answers = {{true, milliseconds(50)}};
    LibraryRecovery::Loop loop = fake.Make();
    int waits = 0;
    loop.wait = [&](milliseconds ms) -> Task<void> {
        fake.now += ms;
        // Still busy after waits 1 and 2, free after wait 3. The waits add up to the 3000 ms
        // expected below.
        fake.busy = ++waits < 3;
        co_return;
    };
    EXPECT_EQ(Run(LibraryRecovery::AskLibraryRecovery(loop)), 1);
    EXPECT_EQ(fake.shownAt.front() - std::chrono::steady_clock::time_point{}, milliseconds(3000));
}

TEST_F(LibraryRecoveryTest, RowAndRestore) {
    EXPECT_FALSE(LibraryRecovery::LibraryDamagedRow(*state_));
    EXPECT_FALSE(LibraryRecovery::LibraryCanRecover(*state_));
    const TableData table = TableData::Make({"a"}, {{"1"}}, {2});
    state_->Library().Put(table, "p", "Первая", std::nullopt);
    // The second Put is what leaves a previous generation behind, holding the first table alone.
    // That is why one record, not two, is expected after the restore.
    state_->Library().Put(table, "p", "Вторая", std::nullopt);
    const std::string folder = profile_ + "/data";
    Put(folder + "/index.json", "{\"version\":1,\"items\":[{]}");

    // state_ read the list while it was whole, so a new state is opened to meet the damage. It
    // shares the hooks, so its messages and rebuilds land in the same counters.
    DataWindowState damaged(profile_, state_->hooks);
    ASSERT_TRUE(LibraryRecovery::LibraryCanRecover(damaged));
    const auto row = LibraryRecovery::LibraryDamagedRow(damaged);
    ASSERT_TRUE(row);
    EXPECT_EQ(row->text, kDamagedWithCopyText);
    EXPECT_TRUE(row->restoreButton);

    const auto no = []() -> Task<bool> { co_return false; };
    const auto yes = []() -> Task<bool> { co_return true; };
    const int rebuilt = rebuilds_;
    // A declined restore still rebuilds the view once, but leaves the load error in place.
    EXPECT_FALSE(Run(LibraryRecovery::RecoverLibrary(damaged, no)));
    EXPECT_EQ(rebuilds_, rebuilt + 1);
    EXPECT_TRUE(damaged.Library().Store().LoadError());
    EXPECT_TRUE(Run(LibraryRecovery::RecoverLibrary(damaged, yes)));
    EXPECT_FALSE(LibraryRecovery::LibraryDamagedRow(damaged));
    EXPECT_EQ(messages_.back(), "Список таблиц восстановлен");
    ASSERT_EQ(damaged.Library().Records().size(), 1u);

    // Damaged with no previous generation: the row has no button, and nothing is asked.
    fs::remove(folder + "/previous.json");
    // The restore above repaired the index, so it has to be broken again.
    Put(folder + "/index.json", "{\"version\":1,\"items\":[{]}");
    DataWindowState alone(profile_, state_->hooks);
    EXPECT_FALSE(LibraryRecovery::LibraryCanRecover(alone));
    EXPECT_EQ(LibraryRecovery::LibraryDamagedRow(alone)->text, kDamagedNoCopyText);
    EXPECT_FALSE(LibraryRecovery::LibraryDamagedRow(alone)->restoreButton);
}

// Another process rewrote the index after this one read it: the restore is refused and sets
// nothing aside.
TEST_F(LibraryRecoveryTest, ARestoreAfterAnotherProcessChangedTheIndexIsRefused) {
    const TableData table = TableData::Make({"a"}, {{"1"}}, {2});
    state_->Library().Put(table, "p", "Первая", std::nullopt);
    state_->Library().Put(table, "p", "Вторая", std::nullopt);
    const std::string folder = profile_ + "/data";
    Put(folder + "/index.json", "{\"version\":1,\"items\":[{]}");
    DataWindowState damaged(profile_, state_->hooks);
    // This state has now read the broken index, and that reading is what goes stale when the other
    // process restores.
    ASSERT_TRUE(LibraryRecovery::LibraryCanRecover(damaged));
    {
        // The other process restores first.
        Helper other({"restore", profile_});
        ASSERT_EQ(other.Said(), "ready\n");
    }
    // Both snapshots are taken after the other process's restore, so any difference later comes
    // from the refused one.
    const std::string index = Get(folder + "/index.json");
    const auto before = Names(folder);
    // The user agrees here, so the refusal cannot come from the answer.
    const auto yes = []() -> Task<bool> { co_return true; };
    EXPECT_EQ(MessageOf([&] { Run(LibraryRecovery::RecoverLibrary(damaged, yes)); }), kAlreadyOpen);
    EXPECT_EQ(Get(folder + "/index.json"), index);
    // Comparing the folder's names shows that no copy was set aside before the refusal.
    EXPECT_EQ(Names(folder), before);
}

}  // namespace
}  // namespace daduz::testing
