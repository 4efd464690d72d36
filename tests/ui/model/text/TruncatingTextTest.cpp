#include "ui/model/text/TruncatingText.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

#include "core/base/Utf8.h"

using namespace daduz;

namespace {

// Ten units per UTF-16 code unit: a cut inside a surrogate pair would measure narrower
// than the whole pair, so a rule that splits pairs would take it.
double Width(std::u16string_view text) {
    return 10.0 * static_cast<double>(text.size());
}

std::u16string U(const char* utf8) {
    return Utf8::ToUtf16(utf8);
}

TEST(TruncatingText, CutsWholeGraphemesAndMarksTheCut) {
    const double nan = std::numeric_limits<double>::quiet_NaN();
    const double inf = std::numeric_limits<double>::infinity();
    struct Case {
        const char* text;
        double width;
        const char* shown;
        bool cut;
    } cases[] = {
        {"Принтер", 70, "Принтер", false},
        {"Принтер", 69, "Принт…", true},
        {"Принтер", 60, "Принт…", true},
        {"Принтер", 9, "…", true},
        {"Принтер", 0, "…", true},
        {"Принтер", -5, "…", true},
        {"Принтер", nan, "Принтер", false},
        {"Принтер", inf, "Принтер", false},
        {"", 0, "", false},
        // A surrogate pair: "ab\xD83D…" would measure 40.
        {"ab😀cd", 45, "ab…", true},
        {"ab😀cd", 50, "ab😀…", true},
        // A flag is two regional indicators, a stressed letter a letter and a mark.
        {"🇷🇺xy", 45, "…", true},
        {"🇷🇺xy", 50, "🇷🇺…", true},
        {"уже\xCC\x81x", 45, "уж…", true},
        {"👩‍👩‍👧x", 85, "…", true},
        // Each line on its own.
        {"abc\nabcdef", 40, "abc\nabc…", true},
        {"abc\n\nab", 30, "abc\n\nab", false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(::testing::Message() << c.text << " at " << c.width);
        const TruncatingText::Shown shown = TruncatingText::Cut(U(c.text), c.width, Width);
        EXPECT_EQ(Utf8::FromUtf16(shown.Text), c.shown);
        EXPECT_EQ(shown.Cut, c.cut);
    }
}

TEST(TruncatingText, TheTipShowsTheWholeTextOrTheTipTextOnlyWhenCut) {
    EXPECT_EQ(TruncatingText::Tip(false, u"Текст", std::nullopt), std::nullopt);
    EXPECT_EQ(TruncatingText::Tip(false, u"Текст", u"Подсказка"), std::nullopt);
    EXPECT_EQ(TruncatingText::Tip(true, u"Текст", std::nullopt), u"Текст");
    EXPECT_EQ(TruncatingText::Tip(true, u"Текст", u"Подсказка"), u"Подсказка");
}

}  // namespace
