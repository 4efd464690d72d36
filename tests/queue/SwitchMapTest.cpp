#include "queue/SwitchMap.h"

#include <gtest/gtest.h>

#include <string>
#include <utility>
#include <vector>

namespace daduz {
namespace {

// Switching many ids at once: those named on (gone, as unset is on) or off, every other id
// as it was, whatever lay before, between or after them.
TEST(SwitchMapTest, SettingManyIdsKeepsTheOthers) {
    const SwitchMap::Map held = {{"a", false}, {"c", true}, {"e", false}, {"z", false}};
    struct Case {
        std::vector<std::string> ids;
        bool on;
        SwitchMap::Map expected;
    };
    const std::vector<Case> cases = {
        {{}, false, held},
        {{"b", "c", "d"}, false, {{"a", false}, {"b", false}, {"c", false}, {"d", false}, {"e", false}, {"z", false}}},
        {{"a", "c", "e", "z"}, true, {}},
        {{"0", "e", "zz"}, true, {{"a", false}, {"c", true}, {"z", false}}},
        {{"0", "zz"}, false, {{"0", false}, {"a", false}, {"c", true}, {"e", false}, {"z", false}, {"zz", false}}},
        {{"d", "b", "d", "c"}, false, {{"a", false}, {"b", false}, {"c", false}, {"d", false}, {"e", false}, {"z", false}}},
    };
    for (const Case& c : cases) {
        SwitchMap switches(held);
        const SwitchMap copy = switches;
        switches.SetAll(c.ids, c.on);
        EXPECT_EQ(switches, c.expected) << c.ids.size() << c.on;
        EXPECT_EQ(copy, held);
    }
}

// A reader who saw a version learns the ids written since, through copies too; writes it
// cannot follow back (too many, a wholesale change, a copy written apart) say so.
TEST(SwitchMapTest, TheIdsWrittenSinceAVersionAreKnownOrSaidToBeUnknown) {
    SwitchMap switches;
    EXPECT_EQ(switches.Version(), 0u);
    switches["a"] = false;
    const uint64_t seen = switches.Version();
    EXPECT_NE(seen, 0u);
    std::vector<std::string> ids;
    EXPECT_TRUE(switches.WrittenSince(seen, ids));
    EXPECT_TRUE(ids.empty());

    SwitchMap copy = switches;
    EXPECT_EQ(copy.Version(), seen);
    copy["b"] = false;
    copy.erase("a");
    copy.erase("nothing");  // no write
    switches = copy;
    ASSERT_TRUE(switches.WrittenSince(seen, ids));
    EXPECT_EQ(ids, (std::vector<std::string>{"a", "b"}));

    // Two copies written apart never share a version.
    SwitchMap left = switches, right = switches;
    left["x"] = true;
    right["y"] = true;
    EXPECT_NE(left.Version(), right.Version());
    ids.clear();
    EXPECT_FALSE(left.WrittenSince(right.Version(), ids));
    EXPECT_TRUE(ids.empty());

    const std::vector<std::pair<const char*, void (*)(SwitchMap&)>> unknown = {
        {"more writes than kept", [](SwitchMap& m) {
             for (int i = 0; i < 17; ++i)
                 m.insert_or_assign("k" + std::to_string(i), i % 2 == 0);
         }},
        {"every id at once", [](SwitchMap& m) { m.SetAll({"a", "b"}, false); }},
        {"cleared", [](SwitchMap& m) { m.clear(); }},
    };
    for (const auto& [what, change] : unknown) {
        SwitchMap changed = switches;
        const uint64_t before = changed.Version();
        change(changed);
        ids = {"kept"};
        EXPECT_FALSE(changed.WrittenSince(before, ids)) << what;
        EXPECT_EQ(ids, std::vector<std::string>{"kept"}) << what;
    }
    // Sixteen writes are followed back.
    SwitchMap many = switches;
    const uint64_t before = many.Version();
    for (int i = 0; i < 16; ++i)
        many["k" + std::to_string(i)] = false;
    ids.clear();
    EXPECT_TRUE(many.WrittenSince(before, ids));
    EXPECT_EQ(ids.size(), 16u);
}

// What turned one value into another, laid over a third: followed from the writes kept,
// or found by comparing the two when they do not reach back.
TEST(SwitchMapTest, TheWritesBetweenTwoValuesAreLaidOverAnother) {
    const SwitchMap from({{"a", false}, {"b", false}, {"c", true}});
    const std::vector<std::pair<const char*, int>> ways = {{"a few writes", 1}, {"more than are kept", 39}};
    for (const auto& [what, turns] : ways) {
        SwitchMap now = from;
        now.erase("a");
        now["c"] = false;
        now["d"] = false;
        for (int i = 0; i < turns; ++i)
            now["b"] = i % 2 == 0;  // ends on
        SwitchMap over({{"a", false}, {"b", false}, {"x", false}});
        over.LayOver(from, now);
        EXPECT_EQ(over, (SwitchMap::Map{{"b", true}, {"c", false}, {"d", false}, {"x", false}})) << what;
    }
    SwitchMap same({{"q", false}});
    same.LayOver(from, from);
    EXPECT_EQ(same, (SwitchMap::Map{{"q", false}}));
}

}  // namespace
}  // namespace daduz
