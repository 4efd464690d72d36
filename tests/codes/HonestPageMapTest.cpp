/*
 * Compares two maps of a PDF's codes, taken before and after a change, where each key lists the
 * pages it was read on. One function decides whether the new map can be explained by whole pages
 * having been removed, possibly with the rest reordered; the other names the first old page from
 * which a code is no longer read. Both are called on plain values without any file, and the tables
 * below share one six-page example.
 */
#include "codes/HonestPageMap.h"

#include <gtest/gtest.h>

namespace daduz {
namespace {

using Pages = HonestPageMap::Pages;

const std::string kCover = "page-image:" + std::string(64, 'A');
const std::string kBack = "page-image:" + std::string(64, 'B');

// Six pages: codes on 1, 2, 4 and 6 (two on page 4), the cover on 3 and 5.
const Pages kSix = {{"G/a", {1}}, {"G/b", {2}}, {"G/c", {4}}, {"G/d", {4}}, {"G/e", {6}},
                    {kCover, {3, 5}}};

TEST(HonestPageMapTest, RemovedWholePages) {
    // For a removal to be accepted, a remaining page must keep its full set of codes. In the first
    // case pages 1, 3, 4 and 6 become 1 to 4, so G/c and G/d move together from 4 to 3. When G/d
    // is missing there, page 4 was not kept whole and the answer is false.
    const struct {
        const char* Name;
        Pages Before;
        std::optional<int32_t> BeforeCount;
        Pages After;
        std::optional<int32_t> AfterCount;
        bool Removed;
    } cases[] = {
        {"pages 2 and 5 taken out", kSix, 6,
         {{"G/a", {1}}, {"G/c", {3}}, {"G/d", {3}}, {"G/e", {4}}, {kCover, {2}}}, 4, true},
        {"pages taken out and the rest reordered", kSix, 6,
         {{"G/e", {1}}, {"G/a", {2}}, {kCover, {3}}}, 3, true},
        {"a code of a remaining page missing", kSix, 6,
         {{"G/a", {1}}, {"G/c", {3}}, {"G/e", {4}}, {kCover, {2}}}, 4, false},
        {"no page fewer", kSix, 6, kSix, 6, false},
        {"more pages", kSix, 6, {{"G/a", {1}}}, 7, false},
        {"no pages at all", kSix, 6, {}, std::nullopt, false},
        {"the cover three times where it stood twice", kSix, 6,
         {{"G/a", {1}}, {kCover, {2, 3, 4}}}, 4, false},
        {"another page picture", kSix, 6, {{"G/a", {1}}, {kBack, {2}}}, 2, false},
        {"a new code counts for nothing: an empty page, old count known", kSix, 6,
         {{"G/a", {1}}, {"G/new", {2}}}, 2, false},
        {"an empty page tolerated when the old count is unknown", kSix, std::nullopt,
         {{"G/a", {1}}, {"G/new", {2}}, {"G/e", {3}}}, 3, true},
        {"page count unknown on both sides", kSix, std::nullopt, {{"G/b", {1}}}, std::nullopt,
         true},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(HonestPageMap::RemovedWholePages(c.Before, c.BeforeCount, c.After, c.AfterCount),
                  c.Removed)
            << c.Name;
    }
}

TEST(HonestPageMapTest, FirstUnreadPageNamesTheFirstMissingCode) {
    EXPECT_EQ(HonestPageMap::FirstUnreadPage(kSix, kSix), std::nullopt);
    // Page pictures never count as unread.
    Pages noCover = kSix;
    noCover.erase(kCover);
    EXPECT_EQ(HonestPageMap::FirstUnreadPage(kSix, noCover), std::nullopt);
    // The codes lost were on pages 4 and 6, and the lower number is reported, counted in the old
    // map.
    Pages lost = kSix;
    lost.erase("G/c");
    lost.erase("G/e");
    EXPECT_EQ(HonestPageMap::FirstUnreadPage(kSix, lost), 4);
    // A code read on fewer pages than before.
    const Pages twice = {{"G/a", {2, 5}}};
    EXPECT_EQ(HonestPageMap::FirstUnreadPage(twice, {{"G/a", {5}}}), 2);
    // Other page numbers alone are no loss: the code was on two pages and still is.
    EXPECT_EQ(HonestPageMap::FirstUnreadPage(twice, {{"G/a", {1, 4}}}), std::nullopt);
}

}  // namespace
}  // namespace daduz
