/*
 * Pins down how BoundedHistory keeps snapshots within two limits, 128 entries and kMaxBytes, by
 * dropping the oldest. One function given to it tells a snapshot's own size, another the shared
 * strings it holds. A string costs 2 bytes per UTF-16 unit and is charged once for as long as some
 * snapshot holds it. Snapshots lost to the memory limit are counted as shortenings, those lost to
 * the limit on entries are not. The snapshots here have invented sizes, so the totals can be
 * followed by hand.
 */
#include "editor/BoundedHistory.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

namespace daduz {
namespace {

// A snapshot: its own size and the shared strings it holds.
struct Snap {
    std::string name;
    int64_t own = 0;
    std::vector<JsonString> pictures;
};

using History = BoundedHistory<Snap>;

History Make() {
    return History([](const Snap& s) { return s.own; }, [](const Snap& s) { return s.pictures; });
}

// Each call makes a new string, and the history tells strings apart by pointer: two calls with the
// same arguments are two payloads. The fill is ASCII, so the cost is twice the length.
JsonString Picture(size_t chars, char fill = 'A') {
    return std::make_shared<const std::string>(chars, fill);
}

std::vector<std::string> Names(const History& h) {
    std::vector<std::string> out;
    h.ForEach([&](const Snap& s) { out.push_back(s.name); });
    return out;
}

TEST(BoundedHistoryTest, KeepsNewestFirstAndPopsInThatOrder) {
    History h = Make();
    h.Push({"A", 10, {}});
    h.Push({"B", 10, {}});
    h.Push({"C", 10, {}});
    EXPECT_EQ(Names(h), (std::vector<std::string>{"C", "B", "A"}));
    EXPECT_EQ(h.Peek().name, "C");
    EXPECT_EQ(h.Pop().name, "C");
    EXPECT_EQ(h.Pop().name, "B");
    EXPECT_EQ(h.Total(), 10);
    EXPECT_EQ(h.Pop().name, "A");
    EXPECT_EQ(h.Total(), 0);
    EXPECT_TRUE(h.Empty());
}

TEST(BoundedHistoryTest, EmptyHistoryRefusesPopAndPeek) {
    History h = Make();
    try {
        h.Pop();
        FAIL();
    } catch (const std::logic_error& e) {
        EXPECT_STREQ(e.what(), "Empty history");
    }
    EXPECT_THROW(h.Peek(), std::logic_error);
    EXPECT_EQ(h.Count(), 0u);
}

TEST(BoundedHistoryTest, RequiresACostFunction) {
    // The function for shared strings may be left out, as FailingCostFunctionChangesNothing does;
    // the one for a snapshot's size may not.
    EXPECT_THROW(History(nullptr), std::invalid_argument);
}

TEST(BoundedHistoryTest, The129thSnapshotEvictsTheOldestWithoutAShortening) {
    History h = Make();
    for (int i = 0; i < 129; ++i) {
        h.Push({std::to_string(i), 100, {}});
    }
    EXPECT_EQ(h.Count(), 128u);
    // The push of "128" drops "0" through the limit on entries, which leaves this count alone.
    EXPECT_EQ(h.Shortenings(), 0);
    EXPECT_EQ(Names(h).back(), "1");
    EXPECT_EQ(h.Total(), 128 * 100);
}

TEST(BoundedHistoryTest, MemoryEvictionCountsEveryLostSnapshot) {
    History h = Make();
    const int64_t quarter = History::kMaxBytes / 4;
    for (int i = 0; i < 4; ++i) {
        h.Push({std::to_string(i), quarter, {}});  // exactly full
    }
    EXPECT_EQ(h.Shortenings(), 0);
    h.Push({"big", 3 * quarter, {}});  // needs three of them gone
    EXPECT_EQ(h.Shortenings(), 3);
    EXPECT_EQ(Names(h), (std::vector<std::string>{"big", "3"}));
    // Dropping 0, 1 and 2 frees three quarters; the quarter of "3" and the three of "big" fill the
    // cap exactly, and a total equal to the cap is allowed.
    EXPECT_EQ(h.Total(), History::kMaxBytes);
}

TEST(BoundedHistoryTest, ASnapshotOverTheCapEmptiesTheHistory) {
    History h = Make();
    h.Push({"A", 10, {}});
    // 2 bytes per character: the picture alone is one byte over.
    h.Push({"huge", 1, {Picture(History::kMaxBytes / 2)}});
    EXPECT_TRUE(h.Empty());
    EXPECT_EQ(h.Total(), 0);
    EXPECT_EQ(h.PayloadCount(), 0u);
    // Both "A" and "huge" are gone, yet the count rises by one.
    EXPECT_EQ(h.Shortenings(), 1);
    EXPECT_THROW(h.Pop(), std::logic_error);

    // Clear keeps the shortenings; the history works as new.
    h.Clear();
    h.Push({"B", 5, {}});
    EXPECT_EQ(h.Count(), 1u);
    EXPECT_EQ(h.Shortenings(), 1);
}

TEST(BoundedHistoryTest, ASnapshotOfExactlyTheCapIsKeptAlone) {
    History h = Make();
    h.Push({"A", 10, {}});
    h.Push({"B", 10, {}});
    // Twice (cap / 2 - 1) plus the own size of 2 is the cap to the byte, so there is no room even
    // for the 10 bytes of "A" or "B".
    h.Push({"full", 2, {Picture(History::kMaxBytes / 2 - 1)}});
    EXPECT_EQ(Names(h), (std::vector<std::string>{"full"}));
    EXPECT_EQ(h.Total(), History::kMaxBytes);
    EXPECT_EQ(h.Shortenings(), 2);
}

TEST(BoundedHistoryTest, ASharedPictureIsChargedOnceAndReleasedWithItsLastHolder) {
    History h = Make();
    const JsonString picture = Picture(1000);
    h.Push({"A", 10, {picture}});
    h.Push({"B", 10, {picture}});
    EXPECT_EQ(h.Total(), 20 + 2000);
    EXPECT_EQ(h.Holders(picture), 2);
    // Popping "B" frees its own 10 bytes and no more, because "A" still holds the picture; the
    // 2000 bytes go with "A".
    h.Pop();
    EXPECT_EQ(h.Total(), 10 + 2000);
    h.Pop();
    EXPECT_EQ(h.Total(), 0);
    EXPECT_EQ(h.Holders(picture), 0);
}

TEST(BoundedHistoryTest, EqualButSeparatePicturesArePaidForTwice) {
    History h = Make();
    h.Push({"A", 0, {Picture(1000)}});
    h.Push({"B", 0, {Picture(1000)}});
    EXPECT_EQ(h.Total(), 4000);
    EXPECT_EQ(h.PayloadCount(), 2u);
}

TEST(BoundedHistoryTest, AStringNamedTwiceBySnapshotCountsOnce) {
    History h = Make();
    const JsonString picture = Picture(10);
    h.Push({"A", 0, {picture, picture, nullptr}});
    // The null entry is ignored and the repeated pointer is charged once: 10 characters, 20 bytes.
    EXPECT_EQ(h.Total(), 20);
    EXPECT_EQ(h.Holders(picture), 1);
}

TEST(BoundedHistoryTest, CostsCountUtf16Units) {
    EXPECT_EQ(History::Cost("abc"), 6);
    // Doubling the UTF-8 length would not do: it would give 4 for this letter and 8 for the emoji.
    EXPECT_EQ(History::Cost("\xD0\xAF"), 2);          // Я: one unit
    EXPECT_EQ(History::Cost("\xF0\x9F\x98\x80"), 4);  // an emoji: a surrogate pair
}

TEST(BoundedHistoryTest, SharingIsCountedWhenEvictionDecidesRoom) {
    // The new snapshot's picture is already held: only its own size needs room.
    History h = Make();
    const JsonString picture = Picture(History::kMaxBytes / 4);  // half the cap
    h.Push({"A", History::kMaxBytes / 4, {picture}});
    // "A" costs a quarter plus half the cap, and "B" adds its own quarter. Were the picture
    // charged again, "B" would need three quarters and push "A" out.
    h.Push({"B", History::kMaxBytes / 4, {picture}});
    EXPECT_EQ(h.Count(), 2u);
    EXPECT_EQ(h.Shortenings(), 0);
    EXPECT_EQ(h.Total(), History::kMaxBytes);
}

TEST(BoundedHistoryTest, FailingCostFunctionChangesNothing) {
    bool fail = false;
    History h([&](const Snap& s) -> int64_t {
        if (fail) {
            throw std::runtime_error("boom");
        }
        return s.own;
    });
    h.Push({"A", 10, {}});
    fail = true;
    // The cost function fails before the history has changed, so the old snapshot and its charge
    // stay.
    EXPECT_THROW(h.Push({"B", 10, {}}), std::runtime_error);
    EXPECT_EQ(Names(h), (std::vector<std::string>{"A"}));
    EXPECT_EQ(h.Total(), 10);
}

TEST(BoundedHistoryTest, RewriteReplacesValuesAndTheirCharges) {
    History h = Make();
    const JsonString picture = Picture(100);
    h.Push({"A", 10, {picture}});
    h.Push({"B", 10, {picture}});
    h.Rewrite([](const Snap& s) { return Snap{s.name + "'", 30, {}}; });
    EXPECT_EQ(Names(h), (std::vector<std::string>{"B'", "A'"}));
    // Charges are taken anew from the rewritten values: 2 × 30, with the picture's 200 bytes
    // released because no snapshot holds it now.
    EXPECT_EQ(h.Total(), 60);
    EXPECT_EQ(h.PayloadCount(), 0u);
}

}  // namespace
}  // namespace daduz
