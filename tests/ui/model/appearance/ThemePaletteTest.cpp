/*
 * Tests the contrast arithmetic on known pairs, then uses that same arithmetic to judge the
 * palette. Each text and backdrop pair that the palette lists is looked up as hex in one theme and
 * must reach its minimum ratio there. A wrong ratio formula would therefore undermine the
 * readability test too, which is why the fixed figures matter. The last test pins exact colours
 * and the rule that Gray answers what Light answers.
 */
#include "ui/model/appearance/ThemePalette.h"

#include <gtest/gtest.h>

#include <set>
#include <stdexcept>
#include <string>

using namespace daduz;

namespace {

TEST(ColorContrast, MatchesTheWcagFigures) {
    struct Case {
        const char* a;
        const char* b;
        double ratio;
    } cases[] = {
        {"#000000", "#FFFFFF", 21.0},
        {"#FFFFFF", "#000000", 21.0},  // either order
        {"#777777", "#777777", 1.0},
        {"#767676", "#FFFFFF", 4.54},  // the lightest grey that passes 4.5 on white
        {"#949494", "#FFFFFF", 3.03},
        {"#E7E9EC", "#2B2F35", 11.06},
        {"#FFFFFF", "#F0F0F0", 1.14},  // white text on a light grey backdrop
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.a) + " on " + c.b);
        EXPECT_NEAR(ColorContrast::Ratio(c.a, c.b), c.ratio, 0.01);
    }
    // Shorthand with three digits and digits outside the hex range both throw, so neither is read
    // as some other colour.
    EXPECT_THROW(ColorContrast::Ratio("#FFF", "#000000"), std::invalid_argument);
    EXPECT_THROW(ColorContrast::Ratio("#GG0000", "#000000"), std::invalid_argument);
}

// Whatever the toolkit paints by itself stays readable in every theme: a text role over its
// backdrop reaches 4.5:1, the hint text of an empty field 3:1.
TEST(ThemePalette, EveryTextReadsOnItsBackdropInEveryTheme) {
    for (const char* theme : {"Light", "Dark", "Gray"}) {
        for (const auto& [text, backdrop] : ThemePalette::Readings()) {
            SCOPED_TRACE(std::string(theme) + " role " + std::to_string(int(text)));
            const double ratio =
                ColorContrast::Ratio(ThemePalette::Hex(text, theme), ThemePalette::Hex(backdrop, theme));
            EXPECT_GE(ratio, text == ThemePalette::Role::PlaceholderText ? 3.0 : 4.5);
        }
    }
}

TEST(ThemePalette, DarkHasItsOwnColoursAndGrayTakesLight) {
    // A set drops duplicates, so a repeated role leaves it smaller than the list of entries.
    std::set<int> roles;
    for (const ThemePalette::Entry& e : ThemePalette::Entries()) {
        roles.insert(int(e.role));
        EXPECT_EQ(ThemePalette::Hex(e.role, "Gray"), ThemePalette::Hex(e.role, "Light"));
        // The third argument picks a second set of colours: WindowText in Dark is #E7E9EC without
        // it and #5F6670 with it.
        EXPECT_EQ(ThemePalette::Hex(e.role, "Gray", true), ThemePalette::Hex(e.role, "Light", true));
    }
    EXPECT_EQ(roles.size(), ThemePalette::Entries().size()) << "a role given twice";
    using R = ThemePalette::Role;
    EXPECT_EQ(ThemePalette::Hex(R::Window, "Dark"), "#2B2F35");
    EXPECT_EQ(ThemePalette::Hex(R::WindowText, "Dark"), "#E7E9EC");
    EXPECT_EQ(ThemePalette::Hex(R::Window, "Light"), "#F9FDFF");
    EXPECT_EQ(ThemePalette::Hex(R::WindowText, "Light"), "#12202E");
    EXPECT_EQ(ThemePalette::Hex(R::WindowText, "Dark", true), "#5F6670");
}

}  // namespace
