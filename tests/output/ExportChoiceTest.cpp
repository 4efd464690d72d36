/*
 * Checks ExportChoice, the model behind choosing an export format and resolution. Pick changes the
 * choice by key, Caption and Visible tell what is shown, and Continue gives the resulting format
 * and dpi. The tests cover the built-in format list, with and without SVG, and a list supplied by
 * the caller.
 */
#include "output/ExportChoice.h"

#include <gtest/gtest.h>

namespace daduz {
namespace {

// Drops the titles and keeps the list's order, so the comparisons check order too.
std::vector<std::string> Keys(const ExportChoice::Entries& entries) {
    std::vector<std::string> keys;
    for (const auto& [key, title] : entries)
        keys.push_back(key);
    return keys;
}

TEST(ExportChoiceTest, TheDefaultListOffersSvgOnlyWhenAllowed) {
    EXPECT_EQ(Keys(ExportChoice(false).Formats()),
              (std::vector<std::string>{"pdf", "png", "jpeg"}));
    const ExportChoice all(true);
    EXPECT_EQ(Keys(all.Formats()), (std::vector<std::string>{"pdf", "png", "jpeg", "svg"}));
    EXPECT_EQ(all.Caption("format"), "PDF (.pdf)");
    EXPECT_EQ(all.Caption("dpi"), "300 dpi");
    // With nothing picked the result is PDF at 300 dpi.
    EXPECT_EQ(all.Continue(), (ExportChoice::Result{"pdf", 300}));
    // Without a caller's list the resolution row always shows.
    for (const std::string format : {"pdf", "svg", "png"}) {
        ExportChoice choice(true);
        choice.Pick("format", format);
        EXPECT_TRUE(choice.Visible("dpi")) << format;
    }
}

TEST(ExportChoiceTest, PicksSetTheResultAndWhatTheButtonsShow) {
    ExportChoice choice(true);
    choice.Pick("format", "jpeg");
    // Resolution keys are text, while the result holds the number 600.
    choice.Pick("dpi", "600");
    EXPECT_EQ(choice.Caption("format"), "JPEG (.jpg)");
    EXPECT_EQ(choice.Caption("dpi"), "600 dpi");
    EXPECT_EQ(choice.Continue(), (ExportChoice::Result{"jpeg", 600}));
    // Keys a menu does not offer change nothing.
    choice.Pick("dpi", "72");
    choice.Pick("format", "tiff");
    // The earlier picks survive; an unknown key does not reset them to pdf and 300.
    EXPECT_EQ(choice.Continue(), (ExportChoice::Result{"jpeg", 600}));
    ExportChoice noSvg(false);
    // A format left out of the list cannot be picked by its key either.
    noSvg.Pick("format", "svg");
    EXPECT_EQ(noSvg.Format(), "pdf");
}

TEST(ExportChoiceTest, WithTheCallersListTheResolutionShowsForPicturesOnly) {
    const ExportChoice::Entries sheets = {{"pdf", "PDF (.pdf)"},
                                          {"png", "PNG (.png)"},
                                          {"jpeg", "JPEG (.jpg)"},
                                          {"qxsheet", "Компоновка листов (.qxsheet)"}};
    ExportChoice choice(false, sheets);
    EXPECT_EQ(choice.Formats(), sheets);
    // Holds before any pick.
    EXPECT_FALSE(choice.Visible("dpi"));
    // The expected value flips at each step on the same object, so a visibility that is not worked
    // out anew after a pick fails.
    const std::pair<const char*, bool> steps[] = {
        {"png", true}, {"pdf", false}, {"jpeg", true}, {"qxsheet", false}};
    for (const auto& [format, shown] : steps) {
        choice.Pick("format", format);
        EXPECT_EQ(choice.Visible("dpi"), shown) << format;
    }
    // The last step left qxsheet picked, and its caption comes from the caller's list.
    EXPECT_EQ(choice.Caption("format"), "Компоновка листов (.qxsheet)");
}

}  // namespace
}  // namespace daduz
