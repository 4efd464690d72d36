#include "authoring/MenuRowCheck.h"

#include <gtest/gtest.h>

#include <vector>

namespace daduz {
namespace {

// A row of a menu opened on tab "a" at version 4 runs only while nothing moved.
TEST(MenuRowCheckTest, ARowRunsOnlyForTheTabAndVersionItWasBuiltFor) {
    struct Case {
        const char* name;
        MenuStamp now;
        bool runs;
    };
    const std::vector<Case> cases = {
        {"nothing changed", {"a", 4}, true},
        {"the label was edited", {"a", 5}, false},
        {"another tab at the same version", {"b", 4}, false},
        {"the tab was closed", {"", 4}, false},
        {"closed and another label opened at version 0", {"c", 0}, false},
    };
    for (const Case& c : cases) {
        MenuStamp stamp{"a", 4};
        const auto valid = MenuRowCheck::WhileUnchanged([&] { return stamp; });
        stamp = c.now;
        EXPECT_EQ(valid(), c.runs) << c.name;
        // Coming back to the stamp it was built for makes it valid again: the check compares,
        // it does not latch.
        stamp = {"a", 4};
        EXPECT_TRUE(valid()) << c.name;
    }
    MenuStamp none{"", 0};
    const auto empty = MenuRowCheck::WhileUnchanged([&] { return none; });
    EXPECT_TRUE(empty());
    none = {"a", 0};
    EXPECT_FALSE(empty()) << "a menu without a tab is not one for the tab opened since";
}

}  // namespace
}  // namespace daduz
