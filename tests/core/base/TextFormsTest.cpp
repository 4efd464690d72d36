#include "core/base/TextForms.h"

#include <gtest/gtest.h>

namespace daduz {
namespace {

TEST(TextFormsTest, ReplaceAllGoesLeftToRightWithoutRescanning) {
    struct Case {
        const char* text;
        const char* from;
        const char* to;
        const char* result;
    };
    const Case cases[] = {
        {"aaa", "aa", "b", "ba"},  // the first match wins, matches do not overlap
        {"ab", "a", "aa", "aab"},  // what is put in is not looked at again
        {"{x}{y}", "{", "\x01", "\x01x}\x01y}"},
        {"text", "", "z", "text"},  // an empty pattern changes nothing
        {"", "a", "b", ""},
        {"abcabc", "abc", "", ""},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(TextForms::ReplaceAll(c.text, c.from, c.to), c.result) << c.text;
    }
}

}  // namespace
}  // namespace daduz
