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

// A line of millions of characters is cut from its start: what is measured grows with what
// fits, not with the line. Near each probe's end the cut is the one of a short line.
TEST(TruncatingText, AVeryLongLineIsCutWithoutMeasuringItWhole) {
    const std::u16string line(4'000'000, u'W');
    size_t measured = 0;
    const auto counting = [&measured](std::u16string_view text) {
        measured += text.size();
        return Width(text);
    };
    for (const double width : {0.0, 50.0, 2555.0, 2570.0, 10'000.0, 100'000.0}) {
        SCOPED_TRACE(width);
        measured = 0;
        const TruncatingText::Shown shown = TruncatingText::Cut(line, width, counting);
        EXPECT_TRUE(shown.Cut);
        const size_t fits = width >= 10 ? size_t(width / 10) - 1 : 0;
        EXPECT_EQ(shown.Text, std::u16string(fits, u'W') + TruncatingText::kEllipsis);
        EXPECT_LT(measured, 64 * (fits + 256));
    }
    // A mark right after a probe's end stays with its letter.
    const std::u16string marked = std::u16string(255, u'a') + u"е́" + std::u16string(2000, u'b');
    EXPECT_EQ(TruncatingText::Cut(marked, 2575, Width).Text, std::u16string(255, u'a') + TruncatingText::kEllipsis);
    EXPECT_EQ(TruncatingText::Cut(marked, 2580, Width).Text,
              std::u16string(255, u'a') + u"е́" + TruncatingText::kEllipsis);
}

TEST(TruncatingText, TheTipShowsTheWholeTextOrTheTipTextOnlyWhenCut) {
    EXPECT_EQ(TruncatingText::Tip(false, u"Текст", std::nullopt), std::nullopt);
    EXPECT_EQ(TruncatingText::Tip(false, u"Текст", u"Подсказка"), std::nullopt);
    EXPECT_EQ(TruncatingText::Tip(true, u"Текст", std::nullopt), u"Текст");
    EXPECT_EQ(TruncatingText::Tip(true, u"Текст", u"Подсказка"), u"Подсказка");
}

}  // namespace
