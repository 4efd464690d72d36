/*
 * Pins down SvgIconCompiler::Compile from the outside: which bytes it refuses and in what words,
 * and what artwork it makes of the rest. Small builders put together documents that sit exactly on
 * a limit or just past it, and Svg wraps a fragment into a whole icon. Refusals of the icon subset
 * are expected as InvalidDataError with the full text, malformed XML as SvgXmlError. The other
 * tests look at the result: the parts in order, their colours, fill rules and points, and the ink
 * box around them. No test leaves anything behind for another, so they can run in any order.
 */
#include "ui/model/icons/SvgIconCompiler.h"

#include <gtest/gtest.h>

#include <string>

#include "core/base/Errors.h"
#include "core/base/Sha256.h"
#include "ui/model/icons/IconTestSupport.h"
#include "ui/model/icons/SvgXmlError.h"

namespace daduz {
namespace {

// The texts as the user reads them, written out: a changed text fails here.
const std::string kInvalidDataText = "Недопустимые данные SVG.";

using testing::MessageOf;
using testing::Svg;

// A count of zero or less gives an empty string.
std::string Repeat(const std::string& s, int n) {
    std::string out;
    for (int i = 0; i < n; ++i) {
        out += s;
    }
    return out;
}

// A valid icon padded with a comment to exactly `size` bytes.
std::string Padded(size_t size) {
    // The filler goes inside an XML comment, where it changes the size in bytes but adds no
    // element. It is made of 'x' because a double hyphen may not occur in a comment.
    const std::string head =
        "<svg xmlns=\"http://www.w3.org/2000/svg\"><rect width=\"2\" height=\"2\"/><!--";
    const std::string tail = "--></svg>";
    // The subtraction is unsigned: size must be at least the length of head and tail together, or
    // the filler length wraps round to a huge number.
    return head + std::string(size - head.size() - tail.size(), 'x') + tail;
}

std::string PathWithPoints(int points) {
    // "M0 0" is itself the first point, so points - 1 segments follow: 3 gives "M0 0L1 1L1 1".
    return Svg("<path d=\"M0 0" + Repeat("L1 1", points - 1) + "\"/>");
}

// Stacks the same transform depth times around one leaf, so the factors multiply. Seven groups of
// scale(1000000) make 1e42, above the largest float of about 3.4e38, although each number alone is
// within the accepted range.
std::string Nested(const std::string& transform, int depth, const std::string& leaf) {
    return Svg(Repeat("<g transform=\"" + transform + "\">", depth) + leaf + Repeat("</g>", depth));
}

// One row of the refusal table. Case only labels a failure, while Message is compared as a whole,
// including any attribute or element name at its end.
struct Refusal {
    const char* Case;
    std::string Bytes;
    std::string Message;
};

// Each refusal of the subset with its exact message.
TEST(SvgIconCompiler, RefusesWithTheSubsetsMessages) {
    const std::string general = kInvalidDataText;
    // Each row breaks one rule while the rest of the icon stays acceptable, so that the expected
    // message is the one that comes up. The row on stroke outlines shows this best: 1 + 3333 * 3 =
    // 10,000 points keep the path itself at its limit, so only the outline of the stroke can be
    // too large. The rows that expect the general text are values with a known attribute but a
    // wrong sign, range or keyword.
    const Refusal cases[] = {
        {"131,073 bytes", Padded(131'073), "SVG превышает лимит."},
        {"root is not svg", "<html><rect width=\"1\" height=\"1\"/></html>",
         "Недопустимая структура SVG."},
        {"513 elements", Svg(Repeat("<g/>", 512) + "<rect width=\"1\" height=\"1\"/>"),
         "Недопустимая структура SVG."},
        {"only a title", Svg("<title>Значок</title>"), "Пустой значок SVG."},
        {"no paint", Svg("<rect width=\"5\" height=\"5\" fill=\"none\"/>"), "Пустой значок SVG."},
        {"ink of no width", Svg("<rect x=\"3\" width=\"0\" height=\"5\"/>"), "Пустой значок SVG."},
        {"unknown attribute", Svg("<rect width=\"5\" height=\"5\" onclick=\"x\"/>"),
         "Неподдерживаемое свойство SVG: onclick"},
        {"namespaced attribute",
         "<svg xmlns=\"http://www.w3.org/2000/svg\" xmlns:xlink=\"http://www.w3.org/1999/xlink\">"
         "<path d=\"M0 0H5V5z\" xlink:href=\"#a\"/></svg>",
         "Неподдерживаемое свойство SVG: {http://www.w3.org/1999/xlink}href"},
        {"opacity in style", Svg("<rect width=\"5\" height=\"5\" style=\"opacity:0.5\"/>"),
         "Неподдерживаемый стиль SVG."},
        {"style entry of blanks", Svg("<rect width=\"5\" height=\"5\" style=\"fill:#000; \"/>"),
         "Неподдерживаемый стиль SVG."},
        {"style without colon", Svg("<rect width=\"5\" height=\"5\" style=\"fill\"/>"),
         "Неподдерживаемый стиль SVG."},
        {"opacity above 1", Svg("<rect width=\"5\" height=\"5\" opacity=\"1.5\"/>"),
         "Недопустимая прозрачность SVG."},
        {"opacity below 0", Svg("<g opacity=\"-0.5\"><rect width=\"5\" height=\"5\"/></g>"),
         "Недопустимая прозрачность SVG."},
        {"path without d", Svg("<path/>"), "Нет пути SVG."},
        {"bad path data", Svg("<path d=\"M0 0 X5\"/>"), "Некорректный путь SVG."},
        {"line", Svg("<line/>"), "Неподдерживаемый узел SVG: line"},
        {"defs", Svg("<defs/>"), "Неподдерживаемый узел SVG: defs"},
        {"text", Svg("<text>a</text>"), "Неподдерживаемый узел SVG: text"},
        {"10,001 points", PathWithPoints(10'001), "Слишком сложный путь SVG."},
        // Every join of a stroke is a ring of its own: a file's stroke outlines are capped.
        {"stroke outlines past their cap",
         Svg("<path fill=\"none\" stroke=\"#000\" stroke-width=\"2\" stroke-linejoin=\"round\" "
             "d=\"M0 0" +
             Repeat("C0 24 24 24 24 0", 3333) + "\"/>"),
         "Слишком сложный путь SVG."},
        {"colour name", Svg("<rect width=\"5\" height=\"5\" fill=\"red\"/>"),
         "Недопустимый цвет SVG."},
        {"functional colour", Svg("<rect width=\"5\" height=\"5\" fill=\"rgb(0,0,0)\"/>"),
         "Недопустимый цвет SVG."},
        {"five digits", Svg("<rect width=\"5\" height=\"5\" stroke=\"#12345\"/>"),
         "Недопустимый цвет SVG."},
        {"outline past single precision",
         Nested("scale(1000000)", 7, "<rect width=\"5\" height=\"5\"/>"),
         "Не удалось сохранить контур SVG."},
        {"1e7", Svg("<rect x=\"1e7\" width=\"5\" height=\"5\"/>"), "Недопустимое число SVG."},
        {"not a number", Svg("<rect width=\"NaN\" height=\"5\"/>"), "Недопустимое число SVG."},
        {"stray text in arguments",
         Svg("<rect width=\"5\" height=\"5\" transform=\"scale(2 x)\"/>"),
         "Некорректное число SVG."},
        {"semicolon between functions",
         Svg("<rect width=\"5\" height=\"5\" transform=\"scale(2);rotate(4)\"/>"),
         "Недопустимое преобразование SVG."},
        {"rotate with two arguments",
         Svg("<rect width=\"5\" height=\"5\" transform=\"rotate(45 2)\"/>"),
         "Неподдерживаемое преобразование SVG."},
        {"negative width", Svg("<rect width=\"-1\" height=\"5\"/>"), general},
        {"negative radius", Svg("<circle r=\"-1\"/>"), general},
        {"negative ellipse radius", Svg("<ellipse rx=\"2\" ry=\"-1\"/>"), general},
        {"fill-opacity above 1", Svg("<rect width=\"5\" height=\"5\" fill-opacity=\"2\"/>"),
         general},
        {"unknown line cap", Svg("<path d=\"M0 0H5\" stroke=\"#000\" stroke-linecap=\"flat\"/>"),
         general},
        {"unknown line join", Svg("<path d=\"M0 0H5\" stroke=\"#000\" stroke-linejoin=\"x\"/>"),
         general},
        {"negative stroke width", Svg("<path d=\"M0 0H5\" stroke=\"#000\" stroke-width=\"-1\"/>"),
         general},
    };
    for (const Refusal& c : cases) {
        SCOPED_TRACE(c.Case);
        try {
            // Only InvalidDataError is caught below; an exception of an unrelated type leaves the
            // loop and fails the test with the remaining rows unchecked.
            SvgIconCompiler::Compile(c.Bytes);
            // ADD_FAILURE, unlike FAIL, does not return, so one row that compiles does not hide
            // the rows after it.
            ADD_FAILURE() << "compiled";
        } catch (const InvalidDataError& e) {
            EXPECT_EQ(e.what(), c.Message);
        }
    }
}

// The accepting side of limits that the refusal table crosses by one: 131,072 bytes, 512 elements
// inside the root, and 10,000 points.
TEST(SvgIconCompiler, LimitsAreInclusive) {
    EXPECT_NO_THROW(SvgIconCompiler::Compile(Padded(131'072)));
    EXPECT_NO_THROW(
        SvgIconCompiler::Compile(Svg(Repeat("<g/>", 511) + "<rect width=\"1\" height=\"1\"/>")));
    // A fill without area still makes a part.
    EXPECT_EQ(SvgIconCompiler::Compile(PathWithPoints(10'000)).Parts.size(), 1u);
}

// Broken XML and any document type are the reader's failures, not refused icons.
TEST(SvgIconCompiler, XmlFailuresAreTheirOwnKind) {
    // Besides unclosed and mismatched tags this covers a document type with and without an entity,
    // the prefix "a" that is bound to no namespace, and an attribute given twice.
    const std::string cases[] = {
        "",
        "<svg>",
        "<svg xmlns=\"http://www.w3.org/2000/svg\"><rect width=\"1\" height=\"1\"></svg>",
        "<!DOCTYPE svg><svg><rect width=\"1\" height=\"1\"/></svg>",
        "<?xml version=\"1.0\"?><!DOCTYPE svg [<!ENTITY a \"b\">]><svg>&a;</svg>",
        "<svg><a:rect/></svg>",
        "<svg width=\"1\" width=\"2\"/>",
    };
    for (const std::string& c : cases) {
        SCOPED_TRACE(c);
        EXPECT_THROW(SvgIconCompiler::Compile(c), SvgXmlError);
    }
    // The message also carries the line at which the reader stopped, here the first.
    EXPECT_EQ(MessageOf([] { SvgIconCompiler::Compile("<!DOCTYPE svg><svg/>"); }),
              "Объявление типа документа (DOCTYPE) запрещено (строка 1).");
}

TEST(SvgIconCompiler, CountsPartsAndInk) {
    const std::string bytes =
        "<svg xmlns=\"http://www.w3.org/2000/svg\" viewBox=\" 0 0 24 24\" width=\"24\">"
        "<title>x</title><rect x=\"2\" y=\"3\" width=\"10\" height=\"5\" fill=\"#123456\"/>"
        "<circle cx=\"12\" cy=\"12\" r=\"4\" fill=\"none\" stroke=\"#000\" stroke-width=\"2\"/>"
        "</svg>";
    const auto art = SvgIconCompiler::Compile(bytes);
    // The title makes no part, and the circle with fill "none" gives only its stroke, which leaves
    // one part for each shape.
    ASSERT_EQ(art.Parts.size(), 2u);
    // The hash covers the input bytes exactly as given, so even a change of blanks in the file
    // changes it.
    EXPECT_EQ(art.Hash, Sha256::Hex(bytes));
    // The attribute is kept word for word, with its leading blank.
    EXPECT_EQ(art.ViewBox, " 0 0 24 24");
    EXPECT_EQ(art.Parts[0].Color(), 0xFF123456u);
    EXPECT_EQ(art.Parts[1].Color(), 0xFF000000u);
    EXPECT_FALSE(art.Parts[1].EvenOdd());
    // The rectangle's left and top; the stroked circle reaches 12 + 4 + 1 = 17.
    EXPECT_NEAR(art.Ink.X, 2, 1e-6);
    // The circle does not widen this side: its stroke begins at 12 - 4 - 1 = 7, right of and below
    // the rectangle's corner at 2, 3.
    EXPECT_NEAR(art.Ink.Y, 3, 1e-6);
    EXPECT_NEAR(art.Ink.X + art.Ink.Width, 17, 0.02);
    EXPECT_NEAR(art.Ink.Y + art.Ink.Height, 17, 0.02);
    // The stored geometry is what the text says.
    for (const auto& part : art.Parts) {
        // Parsing the stored path text again must give exactly the same points, with no tolerance,
        // so writing the text may not round anything away.
        EXPECT_EQ(VectorPath::FromSvg(part.PathData())->Points(), part.Geometry().Points());
    }
    EXPECT_TRUE(SvgIconCompiler::Compile(Svg("<rect width=\"5\" height=\"5\"/>")).ViewBox ==
                "0 0 24 24");
}

TEST(SvgIconCompiler, FillAndStrokeOfOneShapeComeInOrder) {
    const auto art = SvgIconCompiler::Compile(
        Svg("<path d=\"M0 0H10V10H0z M2 2H8V8H2z\" fill-rule=\"evenodd\" fill=\"#F00\" "
            "stroke=\"#00F\"/><rect x=\"20\" width=\"2\" height=\"2\" stroke=\"#0F0\" "
            "stroke-width=\"0\"/>"));
    // The path gives a fill and then a stroke, the order in which SVG paints them; the rectangle
    // gives a fill only.
    ASSERT_EQ(art.Parts.size(), 3u);
    EXPECT_EQ(art.Parts[0].Color(), 0xFFFF0000u);
    EXPECT_TRUE(art.Parts[0].EvenOdd());
    EXPECT_EQ(art.Parts[1].Color(), 0xFF0000FFu);
    // fill-rule belongs to the fill. The outline made from the stroke is a shape of its own and
    // does not take the rule over.
    EXPECT_FALSE(art.Parts[1].EvenOdd());
    EXPECT_EQ(art.Parts[2].Color(), 0xFF000000u) << "a stroke of width 0 makes no part";
}

TEST(SvgIconCompiler, CornerRadiiDefaultToEachOtherAndAreClamped) {
    // A single radius serves for both axes, then each is cut to half of its side. For width 10,
    // height 4 and rx 8, ry becomes 8 too, and the cut leaves 5 and 2: the outline starts at 5, 0
    // and the first corner ends at 10, 2.
    struct Case {
        std::string Attributes;
        PointF Start, Corner;
    } cases[] = {
        {"width=\"10\" height=\"10\" rx=\"3\"", {3, 0}, {10, 3}},
        {"width=\"10\" height=\"10\" ry=\"3\"", {3, 0}, {10, 3}},
        {"width=\"10\" height=\"4\" rx=\"8\"", {5, 0}, {10, 2}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.Attributes);
        const auto art = SvgIconCompiler::Compile(Svg("<rect " + c.Attributes + "/>"));
        ASSERT_EQ(art.Parts.size(), 1u);
        const auto& points = art.Parts[0].Geometry().Points();
        // The indexes rely on how the outline is built: point 0 is the start, 1 the end of the top
        // edge, 2 and 3 the control points of the first corner, and 4 its end.
        ASSERT_GE(points.size(), 5u);
        EXPECT_EQ(points[0], c.Start);
        EXPECT_EQ(points[4], c.Corner) << "the end of the first corner's curve";
    }
}

TEST(SvgIconCompiler, OpacitiesMultiplyIntoAlpha) {
    // Alpha is the product of all opacities times the colour's own alpha, rounded once at the end.
    // 0.004 * 255 = 1.02 gives 1, and 0.5 * 0.5 * 255 = 63.75 gives 64. Colours of eight or four
    // digits begin with alpha, so #8F00 has 0x88 = 136, and half of that is 68.
    struct Case {
        std::string Body;
        uint32_t Alpha;
    } cases[] = {
        {"<rect width=\"5\" height=\"5\" fill-opacity=\"0.004\"/>", 1},
        {"<g opacity=\"0.5\"><path d=\"M0 0H5V5z\" opacity=\"0.5\"/></g>", 64},
        {"<rect width=\"5\" height=\"5\" fill=\"#80FF0000\"/>", 128},
        {"<rect width=\"5\" height=\"5\" fill=\"#8F00\" fill-opacity=\"0.5\"/>", 68},
        // 0.5 × 255 = 127.5: ties go to the even neighbour.
        {"<rect width=\"5\" height=\"5\" fill-opacity=\"0.5\"/>", 128},
        // Opacity multiplies down the tree but is not a style the children inherit.
        {"<g opacity=\"0.5\" style=\"fill:#00F\"><rect width=\"5\" height=\"5\"/></g>", 128},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.Body);
        const auto art = SvgIconCompiler::Compile(Svg(c.Body));
        ASSERT_EQ(art.Parts.size(), 1u);
        EXPECT_EQ(art.Parts[0].Color() >> 24, c.Alpha);
    }
    // 0.001 * 255 rounds to 0. A part that cannot be seen is left out, which here leaves the icon
    // with no parts.
    EXPECT_EQ(MessageOf([] {
                  SvgIconCompiler::Compile(
                      Svg("<rect width=\"5\" height=\"5\" fill-opacity=\"0.001\"/>"));
              }),
              "Пустой значок SVG.");
    // A parent within range cannot lift a child above 1, but the product is what counts.
    EXPECT_NO_THROW(SvgIconCompiler::Compile(
        Svg("<g opacity=\"0.4\"><rect width=\"5\" height=\"5\" opacity=\"2\"/></g>")));
}

TEST(SvgIconCompiler, StylesCascadeAndStyleAttributeWins) {
    // The rows go from weak to strong: a value inherited from the group, then the style attribute
    // over the fill attribute of the same element. currentColor takes the inherited color, or
    // black when none is set. The last row shows that the number sign may be missing and blanks
    // around the value are ignored.
    struct Case {
        std::string Body;
        uint32_t Color;
    } cases[] = {
        {"<g fill=\"#00FF00\"><rect width=\"5\" height=\"5\"/></g>", 0xFF00FF00},
        {"<rect width=\"5\" height=\"5\" fill=\"#000\" style=\"fill: #F00 ;\"/>", 0xFFFF0000},
        {"<g style=\"color:#0000FF\"><rect width=\"5\" height=\"5\" fill=\"currentColor\"/></g>",
         0xFF0000FF},
        {"<rect width=\"5\" height=\"5\" fill=\"currentColor\"/>", 0xFF000000},
        {"<rect width=\"5\" height=\"5\" fill=\" 0a0b0c \"/>", 0xFF0A0B0C},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.Body);
        const auto art = SvgIconCompiler::Compile(Svg(c.Body));
        ASSERT_EQ(art.Parts.size(), 1u);
        EXPECT_EQ(art.Parts[0].Color(), c.Color);
    }
}

TEST(SvgIconCompiler, TransformsPlaceOutlinesAndScaleStrokes) {
    // rotate about (5, 5) first, then move right by 10.
    auto art = SvgIconCompiler::Compile(
        Svg("<rect width=\"10\" height=\"2\" transform=\"translate(10,0) rotate(90 5 5)\"/>"));
    // Turning by 90 degrees about 5, 5 sends x, y to 10 - y, x. The rectangle 0 to 10 by 0 to 2
    // becomes 8 to 10 by 0 to 10, and the move makes its left side 18.
    EXPECT_NEAR(art.Ink.X, 18, 1e-4);
    EXPECT_NEAR(art.Ink.Y, 0, 1e-4);
    EXPECT_NEAR(art.Ink.Width, 2, 1e-4);
    EXPECT_NEAR(art.Ink.Height, 10, 1e-4);
    // The stroke is outlined before the transform, so its width doubles too.
    art = SvgIconCompiler::Compile(
        Svg("<path d=\"M0 0H10\" stroke=\"#000\" stroke-width=\"2\" transform=\"scale(2)\"/>"));
    // The line of length 10 doubles to 20 and gains nothing at its ends, since the default cap is
    // flat. The height is the stroke width 2 times 2.
    EXPECT_NEAR(art.Ink.Width, 20, 1e-4);
    EXPECT_NEAR(art.Ink.Height, 4, 1e-4);
    // A nested svg is a plain group; its placement attributes do nothing.
    art = SvgIconCompiler::Compile(
        Svg("<svg x=\"5\" y=\"5\" width=\"2\" height=\"2\" viewBox=\"0 0 1 1\">"
            "<rect width=\"3\" height=\"4\"/></svg>"));
    EXPECT_EQ(art.Ink, (VectorIconArtwork::Rect{0, 0, 3, 4}));
}

TEST(SvgIconCompiler, NamespacesAreNotLookedAtExceptInAttributeNames) {
    // Elements are known by their local name, so the prefix "s" does not matter. The line inside
    // the title would be refused if it were read, so this also shows that a title's content is
    // skipped, along with comments, loose text and processing instructions.
    const auto art = SvgIconCompiler::Compile(
        "<s:svg xmlns:s=\"http://www.w3.org/2000/svg\"><s:rect width=\"3\" height=\"4\"/>"
        "<s:title><s:line/></s:title><!-- a comment -->text<?pi x?></s:svg>");
    EXPECT_EQ(art.Parts.size(), 1u);
    // The prefix "xml" is bound without a declaration, so the reader accepts the document and it
    // is the compiler that refuses the attribute, naming it with its namespace in braces.
    EXPECT_EQ(MessageOf([] {
                  SvgIconCompiler::Compile(
                      "<svg xml:space=\"preserve\"><rect width=\"1\" height=\"1\"/></svg>");
              }),
              "Неподдерживаемое свойство SVG: {http://www.w3.org/XML/1998/namespace}space");
}

TEST(SvgIconCompiler, EveryShapeKindMakesInk) {
    // The first shape has no fill, so its ink comes from the stroke alone. The last is an arc that
    // ends 0.01 from its start with the large-arc flag set, and so runs nearly all the way round.
    const std::string shapes[] = {
        "<path d=\"M1 1L5 5\" fill=\"none\" stroke=\"#000\"/>",
        "<rect x=\"1\" y=\"1\" width=\"4\" height=\"4\"/>",
        "<circle cx=\"3\" cy=\"3\" r=\"2\"/>",
        "<ellipse cx=\"3\" cy=\"3\" rx=\"2\" ry=\"1\"/>",
        "<path d=\"M1 1A2 2 0 1 1 1 1.01z\"/>",
    };
    for (const std::string& s : shapes) {
        SCOPED_TRACE(s);
        const auto art = SvgIconCompiler::Compile(Svg(s));
        EXPECT_EQ(art.Parts.size(), 1u);
        EXPECT_GT(art.Ink.Width, 0);
        EXPECT_GT(art.Ink.Height, 0);
    }
    // A circle of radius 0 has no outline; an empty path neither.
    EXPECT_EQ(MessageOf([] {
                  // An empty d is accepted and simply draws nothing, while a path with no d at all
                  // is refused with a message of its own.
                  SvgIconCompiler::Compile(Svg("<circle r=\"0\" stroke=\"#000\"/><path d=\"\"/>"));
              }),
              "Пустой значок SVG.");
}

}  // namespace
}  // namespace daduz
