#include "queue/ModeChrome.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace daduz {
namespace {

TEST(ModeChromeTest, SectionsASelectionOpens) {
    struct Case {
        std::vector<std::string> kinds;
        std::string joined;
        std::vector<std::string> open;
    } cases[] = {
        {{}, "", {"label"}},
        {{"text", "barcode", "text"}, "barcode,text", {"transform", "barcode"}},
        {{"text"}, "text", {"transform", "text"}},
        {{"rect", "text"}, "rect,text", {"transform", "text"}},
        {{"image"}, "image", {"transform", "graphics"}},
        // Barcodes are kinds of their own symbology.
        {{"ean13", "text"}, "ean13,text", {"transform", "barcode"}},
        {{"dataMatrix"}, "dataMatrix", {"transform", "barcode"}},
        // Whole kinds only: a kind that merely contains "text" is graphics.
        {{"textBox"}, "textBox", {"transform", "graphics"}},
    };
    for (const Case& c : cases) {
        const std::string joined = ModeChrome::KindsOf(c.kinds);
        EXPECT_EQ(joined, c.joined);
        EXPECT_EQ(ModeChrome::SectionsFor(joined), c.open) << joined;
    }
}

TEST(ModeChromeTest, ActsOnlyOnChanges) {
    ModeChrome chrome;
    // The first time sets the mode switch up, but an empty selection is no change.
    ModeChrome::Step first = chrome.Apply("", false);
    EXPECT_TRUE(first.rearrange);
    EXPECT_FALSE(first.kindsChanged);

    ModeChrome::Step again = chrome.Apply("", false);
    EXPECT_FALSE(again.rearrange);
    EXPECT_FALSE(again.kindsChanged);

    ModeChrome::Step selected = chrome.Apply("text", false);
    EXPECT_TRUE(selected.kindsChanged);
    EXPECT_TRUE(selected.releaseDataSelection);
    EXPECT_EQ(selected.open, (std::vector<std::string>{"transform", "text"}));
    EXPECT_FALSE(selected.rearrange);

    // The same selection after an edit opens nothing again (the user may have folded).
    EXPECT_FALSE(chrome.Apply("text", false).kindsChanged);

    ModeChrome::Step printing = chrome.Apply("text", true);
    EXPECT_TRUE(printing.rearrange);
    EXPECT_FALSE(printing.kindsChanged);

    ModeChrome::Step cleared = chrome.Apply("", true);
    EXPECT_TRUE(cleared.kindsChanged);
    EXPECT_FALSE(cleared.releaseDataSelection);
    EXPECT_EQ(cleared.open, std::vector<std::string>{"label"});
    EXPECT_TRUE(chrome.Apply("", false).rearrange);
}

}  // namespace
}  // namespace daduz
