/*
 * Fixes how attribute text becomes numbers and matrices: Number reads a single value, Numbers an
 * argument list, and Transform a chain of functions whose arguments go through the same rules. The
 * exact messages matter, because they tell apart a bad value, stray text between values, broken
 * function syntax, and a function with an unknown name or the wrong number of arguments. Map and
 * ExpectNear check a matrix by where it sends a point, for results that involve sines or need the
 * order of functions shown.
 */
#include "ui/model/icons/SvgIconNumbers.h"

#include <gtest/gtest.h>

#include <cmath>
#include <string>

#include "core/base/Errors.h"
#include "ui/model/icons/IconTestSupport.h"

namespace daduz {
namespace {

using testing::MessageOf;

TEST(SvgIconNumbers, NumberReadsTheInvariantForm) {
    // The range is inclusive at a million on both sides. A value too small for a double, 1e-400,
    // becomes 0 and is accepted, while 1e999 in the list below is refused.
    const std::pair<const char*, double> good[] = {
        {"1", 1},           {" 2.5\t", 2.5}, {"-3e2", -300},   {"+.5", 0.5},
        {"5.", 5},          {"1E+2", 100},   {"1000000", 1e6}, {"-1000000", -1e6},
        {"0.000001", 1e-6}, {"1e-400", 0},   {"-0", 0},
    };
    for (const auto& [text, value] : good) {
        SCOPED_TRACE(text);
        EXPECT_EQ(SvgIconNumbers::Number(std::string_view(text)), value);
    }
    // The whole text must be one number with nothing but blanks around it, the point is the only
    // decimal mark, and digits outside ASCII do not count.
    const char* bad[] = {"1e7", "1000000.5", "NaN", "Infinity", "1,5",   "0x10", "",    " ", "1e",
                         "--1", "1 2",       "+",   ".",        "1e999", "١",    "1_0", "e5"};
    for (const char* text : bad) {
        SCOPED_TRACE(text);
        EXPECT_EQ(MessageOf([&] { SvgIconNumbers::Number(std::string_view(text)); }),
                  "Недопустимое число SVG.");
    }
    // An absent value is refused in the same words as a bad one.
    EXPECT_EQ(MessageOf([] { SvgIconNumbers::Number(std::nullopt); }), "Недопустимое число SVG.");
}

TEST(SvgIconNumbers, NumbersSplitsAnArgumentList) {
    using V = std::vector<double>;
    EXPECT_EQ(SvgIconNumbers::Numbers("1 2,3"), (V{1, 2, 3}));
    // No separator is needed where a new number is evident: a sign starts one, and so does a
    // second point, as in "1.5.5" on the next line.
    EXPECT_EQ(SvgIconNumbers::Numbers("1-2"), (V{1, -2}));
    EXPECT_EQ(SvgIconNumbers::Numbers("1.5.5"), (V{1.5, 0.5}));
    EXPECT_EQ(SvgIconNumbers::Numbers(" , ,"), V{});
    EXPECT_EQ(SvgIconNumbers::Numbers("2e1,\n.5"), (V{20, 0.5}));
    // What the pattern leaves must be blanks and commas; what it takes must be a number.
    for (const char* text : {"1e", "1 x", "1;2", "(1)"}) {
        SCOPED_TRACE(text);
        EXPECT_EQ(MessageOf([&] { SvgIconNumbers::Numbers(text); }), "Некорректное число SVG.");
    }
    // These are matched as numbers first and then fail as values: 1e7 is out of range, and the
    // other is a digit that is not ASCII.
    for (const char* text : {"1e7", "١"}) {
        SCOPED_TRACE(text);
        EXPECT_EQ(MessageOf([&] { SvgIconNumbers::Numbers(text); }), "Недопустимое число SVG.");
    }
}

// Follows the order of SVG's matrix(a b c d e f): with 1 2 3 4 5 6, the point 1, 0 goes to 1 + 5,
// 2 + 6, that is 6, 8.
PointF Map(const IconMatrix& m, double x, double y) {
    return {float(m.A * x + m.C * y + m.E), float(m.B * x + m.D * y + m.F)};
}

void ExpectNear(PointF a, PointF b) {
    EXPECT_NEAR(a.X, b.X, 1e-5);
    EXPECT_NEAR(a.Y, b.Y, 1e-5);
}

TEST(SvgIconNumbers, TransformCombinesAsSvgDoes) {
    for (const char* blank : {"", "   ", " \n\t"}) {
        EXPECT_EQ(SvgIconNumbers::Transform(std::string_view(blank)), IconMatrix{});
    }
    EXPECT_EQ(SvgIconNumbers::Transform(std::nullopt), IconMatrix{});
    EXPECT_EQ(SvgIconNumbers::Transform("matrix(1 2 3 4 5 6)"), (IconMatrix{1, 2, 3, 4, 5, 6}));
    EXPECT_EQ(SvgIconNumbers::Transform("translate(5)"), IconMatrix::Translate(5, 0));
    EXPECT_EQ(SvgIconNumbers::Transform("scale(2)"), IconMatrix::Scale(2, 2));
    EXPECT_EQ(SvgIconNumbers::Transform("scale(2,3)"), IconMatrix::Scale(2, 3));
    // The last function applies to the point first.
    ExpectNear(Map(SvgIconNumbers::Transform("translate(10 0) scale(2)"), 1, 0), {12, 0});
    // The move comes first here: (1 + 10) * 2 = 22, against 1 * 2 + 10 = 12 in the other order.
    ExpectNear(Map(SvgIconNumbers::Transform("scale(2),translate(10 0)"), 1, 0), {22, 0});
    ExpectNear(Map(SvgIconNumbers::Transform("rotate(90)"), 1, 0), {0, 1});
    ExpectNear(Map(SvgIconNumbers::Transform("rotate(90 5 5)"), 5, 0), {10, 5});
    ExpectNear(Map(SvgIconNumbers::Transform("translate(1,1) rotate(90 5 5)"), 5, 0), {11, 6});
    ExpectNear(Map(SvgIconNumbers::Transform("skewX(45)"), 0, 2), {2, 2});
    ExpectNear(Map(SvgIconNumbers::Transform("skewY(45)"), 2, 0), {2, 2});
    // A no-break space between the name and the bracket counts as a blank.
    ExpectNear(Map(SvgIconNumbers::Transform("rotate\u00A0(90)"), 1, 0), {0, 1});
    // A tiny angle is kept, not snapped away.
    EXPECT_NE(SvgIconNumbers::Transform("rotate(0.01)").B, 0);

    for (const char* text : {"translate(1);rotate(2)", "translate 5", "translate(1", "5",
                             "translate(1) x", "(1)", "rotate(1)rotate"}) {
        SCOPED_TRACE(text);
        EXPECT_EQ(MessageOf([&] { SvgIconNumbers::Transform(std::string_view(text)); }),
                  "Недопустимое преобразование SVG.");
    }
    // The syntax of these is right; the name, which is case-sensitive, or the number of arguments
    // is not.
    for (const char* text : {"foo(1)", "Rotate(1)", "rotate(1 2)", "rotate()", "matrix(1 2 3)",
                             "translate(1 2 3)", "skewX(1 2)", "scale()"}) {
        SCOPED_TRACE(text);
        EXPECT_EQ(MessageOf([&] { SvgIconNumbers::Transform(std::string_view(text)); }),
                  "Неподдерживаемое преобразование SVG.");
    }
    // The arguments run to the first closing bracket, so they are "1 (2", and the message is the
    // one for stray text in a list.
    EXPECT_EQ(MessageOf([] { SvgIconNumbers::Transform("translate(1 (2)"); }),
              "Некорректное число SVG.");
}

}  // namespace
}  // namespace daduz
