#include "core/base/TextForms.h"

#include <gtest/gtest.h>

#include <string>
#include <string_view>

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

TEST(TextFormsTest, TrimmingTakesUnicodeSpaceOffBothEndsAndKeepsIllFormedBytes) {
    struct Case {
        std::string text;
        std::string trimmed;
    };
    const Case cases[] = {
        {"  a b  ", "a b"},
        {"\u00A0\u2003Кофе\u3000\t\n", "Кофе"},  // no-break, em and ideographic spaces
        {"   ", ""},
        {"", ""},
        {" \xE2\x80", "\xE2\x80"},       // a cut sequence at the end is text
        {"\x80 x \xFF", "\x80 x \xFF"},  // stray bytes on both ends too
        {"x\xE2\x80\xA8", "x"},           // a line separator after text
    };
    for (const Case& c : cases) {
        EXPECT_EQ(TextForms::TrimWhiteSpace(c.text), c.trimmed) << c.text;
        const std::string_view view = TextForms::TrimmedView(c.text);
        EXPECT_EQ(view, c.trimmed) << c.text;
        // A view into the text itself, never a copy.
        if (!view.empty())
            EXPECT_TRUE(view.data() >= c.text.data() && view.data() + view.size() <= c.text.data() + c.text.size());
    }
}

}  // namespace
}  // namespace daduz
