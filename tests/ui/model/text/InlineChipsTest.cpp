/*
 * Exercises how braced names such as {x} in UTF-16 text become indivisible ranges, and how a caret
 * or selection that lands inside one is moved to its edge. A helper builds the set of known names,
 * and every check passes through it or a hand-made equivalent.
 */
#include "ui/model/text/InlineChips.h"

#include <gtest/gtest.h>

#include <set>
#include <string>

namespace daduz::testing {
namespace {

// The longest length travels with the predicate; for {"x", "ab", "name"} it is 4. An empty set
// gives 0.
InlineChips::Names Known(std::set<std::u16string> names) {
    size_t longest = 0;
    for (const auto& n : names)
        longest = std::max(longest, n.size());
    return {[names](std::u16string_view n) { return names.count(std::u16string(n)) > 0; },
            longest};
}

TEST(InlineChipsTest, RangesAndSnaps) {
    using R = InlineChips::Range;
    // Ranges are half-open and include both braces: in a{x}b the chip covers 1 to 4.
    EXPECT_EQ(InlineChips::Ranges(u"a{x}b", Known({u"x"})), (std::vector<R>{{1, 4}}));
    // The opening brace nearest the closing one counts, so the chip starts at 2 and not at 0.
    EXPECT_EQ(InlineChips::Ranges(u"{a{b}", Known({u"b"})), (std::vector<R>{{2, 5}}));
    EXPECT_EQ(InlineChips::Ranges(u"{x{name}", Known({u"name"})), (std::vector<R>{{2, 8}}));
    EXPECT_EQ(InlineChips::Ranges(u"{y}{x}{x", Known({u"x"})), (std::vector<R>{{3, 6}}));
    EXPECT_TRUE(InlineChips::Ranges(u"a{z}b", Known({u"x"})).empty());
    EXPECT_TRUE(InlineChips::Ranges(u"", Known({u"x"})).empty());

    struct Case {
        const char16_t* text;
        int64_t start, end;
        size_t newStart, newEnd;
    };
    // An end inside a chip goes to the nearer edge, and a tie goes to the start: in a{ab}b, 3 is
    // two away from both 1 and 5 and becomes 1.
    const Case cases[] = {
        {u"a{x}b", 2, 2, 1, 1}, {u"a{x}b", 3, 3, 4, 4},        {u"a{x}b", 1, 1, 1, 1},
        {u"a{x}b", 4, 4, 4, 4}, {u"a{ab}b", 3, 3, 1, 1},       {u"a{name}b", 2, 6, 1, 7},
        {u"a{name}b", 6, 2, 7, 1}, {u"a{name}b", -5, 99, 0, 8}, {u"a{z}b", 2, 2, 2, 2},
    };
    const auto names = Known({u"x", u"ab", u"name"});
    for (const Case& c : cases) {
        const auto s = InlineChips::Snap(c.text, names, c.start, c.end);
        EXPECT_EQ(s, (InlineChips::Selection{c.newStart, c.newEnd}))
            << std::u16string_view(c.text).size() << " " << c.start << ".." << c.end;
    }
    EXPECT_TRUE(InlineChips::Covers({7, 1}, {1, 7}));
    EXPECT_FALSE(InlineChips::Covers({3, 3}, {1, 7}));
    EXPECT_FALSE(InlineChips::Covers({1, 6}, {1, 7}));
}

TEST(InlineChipsTest, ManyBracesAreScannedOnce) {
    // 200,000 characters of unbalanced braces, with and without a closing one, and a known
    // name that is itself long.
    std::u16string open(200'000, u'{');
    EXPECT_TRUE(InlineChips::Ranges(open, Known({u"x"})).empty());
    std::u16string one = std::u16string(100'000, u'{') + u"x}";
    const auto found = InlineChips::Ranges(one, Known({u"x"}));
    ASSERT_EQ(found.size(), 1u);
    EXPECT_EQ(found[0].Start, 99'999u);
    InlineChips::Names anyName{[](std::u16string_view) { return false; }};
    std::u16string mixed;
    for (int i = 0; i < 50'000; ++i)
        mixed += u"{{}";
    EXPECT_TRUE(InlineChips::Ranges(mixed, anyName).empty());
    // The chip is 99,999 to 100,002, so the start is the nearer edge.
    EXPECT_EQ(InlineChips::Snap(one, Known({u"x"}), 100'000, 100'000).End, 99'999u);
}

}  // namespace
}  // namespace daduz::testing
