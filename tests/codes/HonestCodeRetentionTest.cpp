/*
 * Tests how long the store keeps the text of a printed code: after seven days the text is removed
 * and only the key remains, in HonestKeyArchive. The tests fix PrintClock, print codes, move the
 * clock on and read again, as retention takes effect when the store is read or imported into.
 * Reads go through Fresh, or follow InvalidateSnapshot, where the state of the file itself
 * matters. The cases cover the exact deadline, the device limit, a process killed in the middle of
 * the work, and a read with nothing to expire.
 */
#include <sys/stat.h>

#include <filesystem>
#include <map>
#include <random>
#include <thread>
#include <string>
#include <vector>

#include "NumberingFixtures.h"
#include "codes/HonestKeyArchive.h"
#include "core/base/Sha256.h"
#include "core/culture/PrintClock.h"

namespace daduz {
namespace {

namespace fs = std::filesystem;
using testing::NumberedCode;

class HonestCodeRetentionTest : public testing::NumberingTest {
  protected:
    // The fixed clock is static and would carry over into later tests, so it is released before
    // the base class cleans up.
    void TearDown() override {
        PrintClock::FixForTesting(std::nullopt);
        NumberingTest::TearDown();
    }
    static void At(int day, int second) {
        PrintClock::FixForTesting(PrintMoment::Of(2026, 3, day, 10, 0, second, 180));
    }
    // Without dropping the snapshot, Read could hand back data cached before the clock was moved,
    // and the retention under test would not show.
    static HonestCodeStore::DataPtr Fresh(const HonestCodeStore& store) {
        HonestCodeStore::InvalidateSnapshot();
        return store.WithLock([&] { return store.Read(false); });
    }
    // Looks only in the first product, which is enough because these tests use a single one. The
    // result points into data and is valid only while the caller holds it.
    static const HonestCodeEntry* Entry(const HonestCodeStore::DataPtr& data, int n) {
        const std::string key = HonestCodeStore::StoredKey(NumberedCode(n));
        return data->Products.empty() ? nullptr : data->Products[0].Find(key);
    }
    // Codes 1 and 2 printed now, remembered for reprint, named in the journal.
    static void PrintTwo(const HonestCodeStore& store) {
        // A failed assertion here returns from this helper only; the calling test carries on.
        ASSERT_TRUE(store.Move({NumberedCode(1), NumberedCode(2)}, "free", "printed", ""));
        ReprintDaduz label;
        label.Position = 1;
        label.Codes["v1"] = NumberedCode(1);
        label.At = DateTimeOffset::Now();
        const std::string job = "print-" + std::string(32, 'a');
        HonestCodeStore(store).Remember(job, "Этикетка", "", 1, {label}, std::nullopt);
        // The second text is code 1 with more after it: another, longer code.
        store.Note("Напечатан «" + NumberedCode(1) + "», чужой " + NumberedCode(1) + "Zz");
        // Reading, changing and writing happen under one lock, so no other writer can slip in
        // between and have its change overwritten.
        store.WithLock([&] {
            auto data = store.Read(true);
            ReprintJob pending;
            pending.Id = "print-" + std::string(32, 'b');
            pending.Labels = {label};
            data->PendingPrints.push_back(pending);
            store.Write(data, false);
        });
    }
};

TEST_F(HonestCodeRetentionTest, APrintedCodeKeepsItsTextForSevenDaysThenOnlyItsKeyRemains) {
    At(1, 0);
    const HonestCodeStore store = Loaded(3);
    PrintTwo(store);

    // The limit itself still counts as kept: printed on day 1 at 10:00:00, the text is there on
    // day 8 at 10:00:00 and gone one second later.
    At(8, 0);  // exactly seven days
    auto data = Fresh(store);
    ASSERT_NE(Entry(data, 1), nullptr);
    EXPECT_EQ(Entry(data, 1)->Code, NumberedCode(1));
    EXPECT_EQ(store.Reprints().size(), 1u);

    At(8, 1);
    data = Fresh(store);
    EXPECT_EQ(Entry(data, 1), nullptr);
    EXPECT_EQ(Entry(data, 2), nullptr);
    ASSERT_NE(Entry(data, 3), nullptr);  // the free code stays
    const std::string key = HonestCodeStore::StoredKey(NumberedCode(1));
    const auto archived = HonestKeyArchive::Beside(store.Path()).Read();
    EXPECT_TRUE(HonestKeyArchive::Contains(archived, key));
    EXPECT_TRUE(HonestKeyArchive::Contains(archived, HonestCodeStore::StoredKey(NumberedCode(2))));
    // The history whose labels all expired is gone; the pending job stays, empty.
    EXPECT_TRUE(store.Reprints().empty());
    ASSERT_EQ(data->PendingPrints.size(), 1u);
    EXPECT_TRUE(data->PendingPrints[0].Labels.empty());
    // Only the whole code became its key, not the start of the longer one.
    EXPECT_EQ(data->Journal.back().Text,
              "Напечатан «" + key + "», чужой " + NumberedCode(1) + "Zz");
    // No text survives in the previous generation either.
    EXPECT_EQ(ReadText(store.Previous()), ReadText(store.Path()));
    // The file is sealed, so it must be opened before its content can be searched. Code 2 is
    // looked for and not code 1, because the text of code 1 still stands in the journal as the
    // start of the longer code.
    const std::string plain = CodeVault::Open(ReadText(store.Path()), "store");
    EXPECT_EQ(plain.find(NumberedCode(2)), std::string::npos);

    // A printed code never comes back in.
    const HonestImport again = store.Import("again.txt", {NumberedCode(1), NumberedCode(4)});
    EXPECT_EQ(again.AcceptedTotal(), 1);
    EXPECT_EQ(again.Printed, 1);
}

// A store of `count` codes of the product, the first `printed` of them printed now.
void Stored(const HonestCodeStore& store, int count, int printed) {
    // Builds the data directly instead of importing it, with each key derived by StoredKey so that
    // later lookups and archive checks agree. The owner is an index into the Texts of this same
    // data object and would mean nothing in another one.
    auto data = std::make_shared<HonestCodeData>();
    data->Organisation = testing::kOrganisation;
    const uint32_t owner = data->Texts.Intern(testing::kOrganisation);
    HonestCodeProduct product;
    product.Gtin = testing::kGtin;
    product.Reserve(static_cast<size_t>(count), static_cast<size_t>(count));
    for (int i = 1; i <= count; ++i) {
        HonestCodeEntry e;
        e.Code = NumberedCode(i);
        e.Key = HonestCodeStore::StoredKey(e.Code);
        e.Owner = owner;
        product.Add(std::move(e));
    }
    data->Products.push_back(std::move(product));
    // The entries are reached through data because product has been moved from by now. The last
    // step to Printed goes through SetState and not a plain assignment, as retention later depends
    // on these codes being recorded as printed at the current clock.
    for (int i = 0; i < printed; ++i) {
        auto& e = data->Products[0].Entries()[static_cast<size_t>(i)];
        e.State = HonestCodeState::Reserved;
        HonestCodeStore::SetState(*data, e, HonestCodeState::Printed);
    }
    store.WithLock([&] { store.Write(data, false); });
    HonestCodeStore::InvalidateSnapshot();
}

// The store is filled to kMaxCodes, and 100,000 of those codes are eight days past printing when
// the import runs. They must be cleared before the limit is applied: minus 100,000 expired, plus
// 100,000 new, gives exactly kMaxCodes again. Code 5 has lost its text but is still refused as
// printed, by its key.
TEST_F(HonestCodeRetentionTest, ExpiredCodesMakeRoomAtTheDeviceLimit) {
    At(1, 0);
    const HonestCodeStore store;
    Stored(store, static_cast<int>(HonestCodeStore::kMaxCodes), 100'000);
    At(9, 0);
    std::vector<std::string> fresh;
    for (int i = 1; i <= 100'000; ++i) fresh.push_back(NumberedCode(1'000'000 + i));
    const HonestImport taken = store.Import("new.txt", fresh);
    EXPECT_EQ(taken.AcceptedTotal(), 100'000);
    EXPECT_EQ(store.Products().at(0).Loaded, static_cast<int32_t>(HonestCodeStore::kMaxCodes));
    const HonestImport again = store.Import("again.txt", {NumberedCode(5)});
    EXPECT_EQ(again.AcceptedTotal(), 0);
    EXPECT_EQ(again.Printed, 1);
}

TEST_F(HonestCodeRetentionTest, AKilledRetentionLosesNoKey) {
    At(1, 0);
    const HonestCodeStore store;
    // Retention of the checking reads aside: they must see the files as the kill left them.
    HonestCodeStore::SetMaintenance([](HonestCodeStore::Data&, bool) { return false; });
    // A failed assertion leaves the test early, so the hook is reset in a destructor; otherwise
    // the disabled retention would leak into later tests.
    struct Restore {
        ~Restore() { HonestCodeStore::SetMaintenance({}); }
    } restore;
    // The seed is fixed, so each run draws the same delays, between 0 and 399 ms, to hit the
    // worker at different stages.
    std::mt19937 random(20260301);
    for (int round = 0; round < 4; ++round) {
        Stored(store, 40'000, 20'000);
        // Keys archived in an earlier round belong to the same codes and would hide a loss in this
        // one.
        fs::remove(HonestKeyArchive::Beside(store.Path()).Path());
        testing::Child worker({"codes-maintain", "2026-03-09T10:00:00+03:00"});
        std::this_thread::sleep_for(std::chrono::milliseconds(random() % 400));
        worker.Kill9();
        worker.Wait();
        HonestCodeStore::InvalidateSnapshot();
        const auto data = store.WithLock([&] { return store.Read(false); });
        std::vector<HonestKeyArchive::Digest> archived;
        try {
            // An archive that cannot be read counts as empty. That is acceptable only if the store
            // still has all the codes, and the lost counter below checks exactly this.
            archived = HonestKeyArchive::Beside(store.Path()).Read();
        } catch (const std::exception&) {
        }
        int lost = 0;
        int free = 0;
        for (int i = 1; i <= 20'000; ++i) {
            const std::string key = HonestCodeStore::StoredKey(NumberedCode(i));
            const HonestCodeEntry* e = data->Products[0].Find(key);
            // A code is lost when neither the store nor the archive knows it, as it could then be
            // imported and printed a second time. For this to hold at any moment of the kill, the
            // key must be in the archive before the entry leaves the store.
            lost += e == nullptr && !HonestKeyArchive::Contains(archived, key) ? 1 : 0;
            free += e != nullptr && e->State != HonestCodeState::Printed ? 1 : 0;
        }
        EXPECT_EQ(lost, 0) << "round " << round;
        EXPECT_EQ(free, 0) << "round " << round;
        // Either the whole change or none of it reached the store.
        const size_t left = data->Products[0].Size();
        EXPECT_TRUE(left == 40'000u || left == 20'000u) << left;
    }
}

TEST_F(HonestCodeRetentionTest, NothingExpiredLeavesTheFileAsItWas) {
    At(1, 0);
    const HonestCodeStore store = Loaded(3);
    PrintTwo(store);
    At(3, 0);
    Fresh(store);  // the first read with retention recorded
    const std::string before = Sha256::Hex(ReadText(store.Path()));
    struct stat seen {};
    ASSERT_EQ(::stat(store.Path().c_str(), &seen), 0);
    At(4, 0);
    Fresh(store);
    struct stat now {};
    ASSERT_EQ(::stat(store.Path().c_str(), &now), 0);
    // The hash alone would miss a rewrite with identical bytes, so the modification time is
    // compared as well, down to the nanosecond.
    EXPECT_EQ(Sha256::Hex(ReadText(store.Path())), before);
    EXPECT_EQ(now.st_mtim.tv_sec, seen.st_mtim.tv_sec);
    EXPECT_EQ(now.st_mtim.tv_nsec, seen.st_mtim.tv_nsec);
}

TEST_F(HonestCodeRetentionTest, OnlyWholeCodesAreReplaced) {
    const std::string a = NumberedCode(1);
    const std::string b = NumberedCode(1) + "Zz";  // a longer code that begins with a
    const std::map<std::string, std::string> expired{{a, "KEY-A"}};
    // A code is replaced only where the characters on both sides cannot be part of a code. A space
    // or a quotation mark ends it, while a dot, a leading x or the trailing Zz make it part of a
    // longer text that must stay unchanged.
    struct {
        std::string Line;
        std::string Expected;
    } cases[] = {
        {a, "KEY-A"},
        {"код " + a + ".", "код " + a + "."},  // '.' belongs to the character set of codes
        {"«" + a + "»", "«KEY-A»"},
        {a + " " + b, "KEY-A " + b},
        {b, b},
        {"x" + a, "x" + a},
        {"нет кодов", "нет кодов"},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(HonestCodeStore::ReplaceWholeCodes(c.Line, expired), c.Expected) << c.Line;
    }
    // Both expired: each becomes its own key.
    EXPECT_EQ(HonestCodeStore::ReplaceWholeCodes(a + " " + b, {{a, "KEY-A"}, {b, "KEY-B"}}),
              "KEY-A KEY-B");
}

}  // namespace
}  // namespace daduz
