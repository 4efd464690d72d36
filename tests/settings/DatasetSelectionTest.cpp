/*
 * Drives DatasetSelection through clicks on a short list of ids and checks three things: the
 * selected set, the anchor that ranges start from, and the id that Select or Set returns as
 * current. The list is passed anew with each Select call, so the tests can shrink it between
 * clicks and see what survives. A failed click must leave the earlier state whole, and Set
 * discards what clicks built up.
 */
#include "settings/DatasetSelection.h"

#include <gtest/gtest.h>

#include <set>
#include <string>
#include <vector>

#include "core/base/Errors.h"

using namespace daduz;

namespace {

using Ids = std::vector<std::string>;
using Set = std::set<std::string>;
const Ids kAbcd{"a", "b", "c", "d"};

// The field order matters to the case table: {"d", false, true} is a range click and {"c", true} a
// toggle.
struct Click {
    std::string id;
    bool toggle = false;
    bool range = false;
};

// Clicks applied in turn on a b c d; the selection, anchor and answer after the last one.
TEST(DatasetSelection, ClicksFollowTheListRules) {
    struct Case {
        const char* name;
        std::vector<Click> clicks;
        Set selected;
        std::optional<std::string> anchor;
        // The clicked id if it is still selected, otherwise the first one left: with a, c and d
        // on, toggling d off answers a. Empty once nothing is selected.
        std::optional<std::string> current;
    } cases[] = {
        {"plain", {{"c"}}, {"c"}, "c", "c"},
        {"plain replaces", {{"a"}, {"c"}}, {"c"}, "c", "c"},
        {"range from anchor", {{"b"}, {"d", false, true}}, {"b", "c", "d"}, "b", "d"},
        {"range backwards", {{"c"}, {"a", false, true}}, {"a", "b", "c"}, "c", "a"},
        {"range without anchor", {{"c", false, true}}, {"c"}, std::nullopt, "c"},
        {"range replaces",
         {{"a"}, {"b", false, true}, {"d", false, true}},
         {"a", "b", "c", "d"},
         "a",
         "d"},
        {"toggle adds", {{"a"}, {"c", true}}, {"a", "c"}, "c", "c"},
        {"toggle removes the only one", {{"b"}, {"b", true}}, {}, "b", std::nullopt},
        {"toggle removes, first left is current",
         {{"a"}, {"c", true}, {"d", true}, {"d", true}},
         {"a", "c"},
         "d",
         "a"},
        {"range with toggle adds the run",
         {{"a"}, {"c", true}, {"d", true, true}},
         {"a", "c", "d"},
         "c",
         "d"},
        {"range with toggle after toggles",
         {{"a", true}, {"a", true}, {"b", true}, {"d", true, true}},
         {"b", "c", "d"},
         "b",
         "d"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        DatasetSelection selection;
        std::optional<std::string> current;
        for (const auto& click : c.clicks) {
            current = selection.Select(kAbcd, click.id, click.toggle, click.range);
        }
        EXPECT_EQ(selection.Selected(), c.selected);
        EXPECT_EQ(selection.Anchor(), c.anchor);
        EXPECT_EQ(current, c.current);
    }
}

TEST(DatasetSelection, ItemsThatLeftTheListAreDropped) {
    DatasetSelection selection;
    selection.Select(kAbcd, "b", false, false);
    selection.Select(kAbcd, "d", true, false);
    // b is gone: the anchor (d) is still there, so the range runs from d.
    EXPECT_EQ(selection.Select({"a", "c", "d"}, "a", true, true), "a");
    // The parentheses keep the commas inside the braces from splitting the macro's arguments.
    EXPECT_EQ(selection.Selected(), (Set{"a", "c", "d"}));

    DatasetSelection lost;
    lost.Select(kAbcd, "b", false, false);
    // The anchor left the list: the range starts at the clicked item.
    EXPECT_EQ(lost.Select({"a", "c", "d"}, "c", false, true), "c");
    EXPECT_EQ(lost.Selected(), (Set{"c"}));
    // A range click leaves the anchor alone, even one that is no longer in the list.
    EXPECT_EQ(lost.Anchor(), "b");
}

TEST(DatasetSelection, AClickOnAMissingItemChangesNothing) {
    DatasetSelection selection;
    selection.Select(kAbcd, "b", false, false);
    try {
        selection.Select({"a", "c"}, "b", false, false);
        FAIL();
    } catch (const InvalidDataError& e) {
        EXPECT_STREQ(e.what(), "Набор уже недоступен");
    }
    // b stays selected although the list just passed lacks it: a refused click must not drop
    // departed items either.
    EXPECT_EQ(selection.Selected(), (Set{"b"}));
    EXPECT_EQ(selection.Anchor(), "b");
    // Ids are compared exactly.
    EXPECT_THROW(selection.Select(kAbcd, "B", false, false), InvalidDataError);
}

TEST(DatasetSelection, SetReplacesSelectionAndAnchor) {
    DatasetSelection selection;
    selection.Select(kAbcd, "a", false, false);
    // The answer is the first id in the order given, not in sorted order, which would be b.
    EXPECT_EQ(selection.Set({"c", "b"}), "c");
    EXPECT_EQ(selection.Selected(), (Set{"b", "c"}));
    EXPECT_EQ(selection.Set({}), std::nullopt);
    EXPECT_TRUE(selection.Selected().empty());
    EXPECT_EQ(selection.Anchor(), std::nullopt);
}

}  // namespace
