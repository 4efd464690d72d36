/*
 * Checks two small sets of pure rules with tables of cases: converting lengths between millimetres
 * and the displayed unit, and settling which theme shows. Lengths are kept in millimetres and the
 * unit's factor is applied only on the way to and from the display. For themes, the requested name
 * and the system's setting together give the effective theme, and that result is what cycling
 * starts from.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <limits>

#include "authoring/DisplayUnits.h"
#include "authoring/ThemeRules.h"

namespace daduz {
namespace {

TEST(ThemeAndUnitsTest, UnitsConvertByTheirFactor) {
    // A shown value times the factor gives millimetres: 2.5 cm is 25 mm and 1 in is 25.4 mm. Each
    // row is checked in both directions.
    const struct {
        const char* units;
        double mm;
        double shown;
    } cases[] = {
        {"in", 25.4, 1}, {"cm", 25, 2.5},   {"mm", 7.5, 7.5},
        {"in", 0, 0},    {"cm", -12, -1.2}, {"furlong", 3, 3},  // any other unit is millimetres
        {"", 3, 3},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.units);
        EXPECT_DOUBLE_EQ(DisplayUnits::FromMM(c.mm, c.units), c.shown);
        EXPECT_DOUBLE_EQ(DisplayUnits::ToMM(c.shown, c.units), c.mm);
    }
    EXPECT_DOUBLE_EQ(DisplayUnits::ToMM(2.5, "cm"), 25);
    EXPECT_DOUBLE_EQ(DisplayUnits::Factor("in"), 25.4);
    EXPECT_TRUE(std::isnan(DisplayUnits::ToMM(std::nan(""), "in")));
    // 1e308 times 25.4 is beyond the range of a double, so the result is infinity: the conversion
    // neither clamps nor refuses.
    EXPECT_TRUE(std::isinf(DisplayUnits::ToMM(1e308, "in")));
    EXPECT_TRUE(DisplayUnits::Known("cm"));
    // Unit names are case sensitive.
    EXPECT_FALSE(DisplayUnits::Known("MM"));
}

TEST(ThemeAndUnitsTest, MillimeterFieldsEndWithCapitalMM) {
    // The match is on the exact two-letter ending. "MM" alone passes, while "M" and the empty name
    // are shorter than the ending and must be refused without reading out of range.
    const struct {
        const char* name;
        bool length;
    } cases[] = {
        {"widthMM", true},  {"xMM", true}, {"MM", true}, {"fontSizePt", false}, {"widthmm", false},
        {"widthMm", false}, {"M", false},  {"", false},  {"MMwidth", false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(DisplayUnits::MillimeterField(c.name), c.length);
    }
}

TEST(ThemeAndUnitsTest, UnitChoicesInOrder) {
    const std::vector<UnitChoice> expected = {
        {"mm", "Миллиметры (мм)"}, {"cm", "Сантиметры (см)"}, {"in", "Дюймы"}};
    EXPECT_EQ(DisplayUnits::Choices(), expected);
}

TEST(ThemeAndUnitsTest, EffectiveThemeFollowsTheSystemOnlyWhenAsked) {
    // The system value matters only for "System". "Gray" is no known theme and becomes Light even
    // on a dark system, and so does "System" with the value 7.
    const struct {
        const char* requested;
        int system;
        const char* effective;
    } cases[] = {
        {"System", ThemeRules::kSystemDark, "Dark"},
        {"System", ThemeRules::kSystemLight, "Light"},
        {"System", 7, "Light"},
        {"Dark", ThemeRules::kSystemLight, "Dark"},
        {"Light", ThemeRules::kSystemDark, "Light"},
        {"Gray", ThemeRules::kSystemDark, "Light"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.requested) + " " + std::to_string(c.system));
        EXPECT_EQ(ThemeRules::EffectiveTheme(c.requested, c.system), c.effective);
    }
    EXPECT_TRUE(ThemeRules::FollowsSystem("System"));
    EXPECT_FALSE(ThemeRules::FollowsSystem("Dark"));
    EXPECT_FALSE(ThemeRules::FollowsSystem("Light"));
    EXPECT_EQ(ThemeRules::Requested("Gray"), "Light");
    EXPECT_EQ(ThemeRules::Requested("System"), "System");
}

TEST(ThemeAndUnitsTest, CyclingFromSystemStoresTheOppositeOfWhatShows) {
    // The system is dark: "System" shows Dark, so cycling stores Light, then Dark.
    std::string requested = "System";
    std::string active = ThemeRules::EffectiveTheme(requested, ThemeRules::kSystemDark);
    // Cycling takes the theme that shows, not the stored name, so the first step from "System"
    // already changes what the user sees.
    requested = ThemeRules::Cycled(active);
    EXPECT_EQ(requested, "Light");
    // The system is still dark, but the stored "Light" no longer follows it, so the next step
    // gives Dark.
    active = ThemeRules::EffectiveTheme(requested, ThemeRules::kSystemDark);
    EXPECT_EQ(ThemeRules::Cycled(active), "Dark");
}

}  // namespace
}  // namespace daduz
