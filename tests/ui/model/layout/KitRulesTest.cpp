/*
 * Checks the rules behind a set of controls: clamping progress, choosing a theme, sharing one
 * width, naming and rounding segments, picking a dropdown's shown option and tidying column texts.
 * Odd numbers and unknown values fall back to a usable result, while an empty option list and
 * repeated segment ids throw std::invalid_argument.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <stdexcept>

#include "ui/model/layout/KitRules.h"

namespace daduz {
namespace {

TEST(KitRulesTest, ProgressThemeAndSameWidth) {
    const double nan = std::numeric_limits<double>::quiet_NaN();
    struct {
        double in, out;
    } progress[] = {{nan, 0}, {-1, 0}, {2, 1}, {0.25, 0.25}, {1e308, 1}, {-1e-20, 0}};
    for (const auto& c : progress)
        EXPECT_EQ(KitRules::Progress(c.in), c.out) << c.in;
    EXPECT_STREQ(KitRules::Theme("Gray"), "Light");
    EXPECT_STREQ(KitRules::Theme("Dark"), "Dark");
    // The largest width is rounded up, 87.2 to 88. Absent and NaN widths are skipped, and when all
    // are absent there is no shared width.
    EXPECT_EQ(KitRules::SameWidth({71.3, 87.2}), 88);
    EXPECT_EQ(KitRules::SameWidth({71.3, std::nullopt}), 72) << "a hidden one is left out";
    EXPECT_EQ(KitRules::SameWidth({std::nullopt}), std::nullopt);
    EXPECT_EQ(KitRules::SameWidth({nan, 40}), 40);
}

TEST(KitRulesTest, SegmentsCornersAndChecks) {
    // An empty value gets the suffix all; another value gets one derived from it, unless a key is
    // given, which is then used as it stands.
    EXPECT_EQ(KitRules::SegmentIds("s", {{"", "Все"}, {"a", "А"}}, {}),
              (std::vector<std::string>{"s.all", "s.ca978112ca1b"}));
    EXPECT_EQ(KitRules::SegmentId("s", "a", std::string("key")), "s.key");
    EXPECT_EQ(KitRules::Corners(0, 3), (std::array<double, 4>{5, 0, 0, 5}));
    EXPECT_EQ(KitRules::Corners(1, 3), (std::array<double, 4>{0, 0, 0, 0}));
    EXPECT_EQ(KitRules::Corners(2, 3), (std::array<double, 4>{0, 5, 5, 0}));
    EXPECT_EQ(KitRules::Corners(0, 1), (std::array<double, 4>{5, 5, 5, 5}));
    EXPECT_GE(KitRules::CheckMinWidth("Печатать!!"), 119);
    EXPECT_EQ(KitRules::Shown("d", {{"a", "А"}, {"b", "Б"}}, "b"), 1u);
    // An unknown value falls back to option 0, so the list needs at least one option.
    EXPECT_EQ(KitRules::Shown("d", {{"a", "А"}, {"b", "Б"}}, "zzz"), 0u);
    EXPECT_EQ(KitRules::ColumnWidths(" 48 ,*,\u00a0Auto "), "48,*,Auto");
    EXPECT_EQ(KitRules::ColumnWidths("*"), "*");
}

TEST(KitRulesTest, RefusedBuilds) {
    struct Case {
        const char* name;
        std::function<void()> build;
        const char* message;
    } cases[] = {
        {"dropdown without options", [] { KitRules::Shown("print.copies", {}, ""); },
         "dropdown without options: print.copies"},
        {"two values of one key",
         [] {
             KitRules::SegmentIds("view", {{"a", "А"}, {"a", "Б"}}, {});
         },
         "two segments of one id: view.ca978112ca1b"},
        {"two keys alike",
         [] {
             // Different values do not help here: ids are compared after the keys are applied.
             KitRules::SegmentIds("view", {{"a", "А"}, {"b", "Б"}},
                                  {std::string("k"), std::string("k")});
         },
         "two segments of one id: view.k"},
    };
    for (const Case& c : cases) {
        try {
            c.build();
            ADD_FAILURE() << c.name;
        } catch (const std::invalid_argument& e) {
            EXPECT_STREQ(e.what(), c.message) << c.name;
        }
    }
}

}  // namespace
}  // namespace daduz
