// Outlines kept beside their SVG text: the text is the one ToSvg writes, and everything that
// reads a scene path gets what it got when the path held only text.
#include "render/scene/SvgPathData.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <set>
#include <stdexcept>
#include <thread>
#include <vector>

#include "render/scene/ScenePath.h"

namespace daduz {
namespace {

// An outline with every kind of segment. Only the first x varies, so two outlines can differ in a
// single number; 1e-7f is there for a value too small to write comfortably in plain form.
VectorPath Outline(float x) {
    VectorPath p;
    p.MoveTo(x, 0);
    p.LineTo(10, 0.1f);
    p.QuadTo(12, 3, 10, 6);
    p.CubicTo(8, 9, 2, 9, 1e-7f, 6);
    p.Close();
    p.LineTo(-3, -4);  // after a close: a move is put in first
    p.MoveTo(5, 5);    // a trailing move
    return p;
}

TEST(SvgPathData, TextIsWrittenFromTheOutlineAndReadsAsAString) {
    const VectorPath outline = Outline(-0.0f);
    const SvgPathData data(outline);
    // An assertion that stops the test, since the next line dereferences the pointer.
    ASSERT_NE(data.Outline(), nullptr);
    EXPECT_EQ(*data.Outline(), outline);
    EXPECT_EQ(data.Text(), outline.ToSvg());
    // Binds through the implicit conversion, which lets code that expects a string take the data
    // unchanged.
    const std::string& asString = data;
    EXPECT_EQ(asString, outline.ToSvg());
    EXPECT_EQ(data.size(), outline.ToSvg().size());
    EXPECT_FALSE(data.empty());
    EXPECT_TRUE(SvgPathData(VectorPath()).empty());
    EXPECT_EQ(SvgPathData(VectorPath()).Text(), "");

    // Data made from text keeps no outline, and comparison with a string works from either side.
    const SvgPathData text("M0 0L1 1");
    EXPECT_EQ(text.Outline(), nullptr);
    EXPECT_EQ(text, "M0 0L1 1");
    EXPECT_EQ(std::string("M0 0L1 1"), text);
}

// Equality follows the text, whichever way each side was built. An outline equals its own SVG
// string, while 0 and -0 differ because they are written differently, although the floats compare
// equal.
TEST(SvgPathData, EqualWhenTheTextsAre) {
    struct Case {
        const char* what;
        SvgPathData a, b;
        bool equal;
    } cases[] = {
        {"same outline bits", SvgPathData(Outline(1)), SvgPathData(Outline(1)), true},
        {"zero and minus zero write differently", SvgPathData(Outline(0.0f)),
         SvgPathData(Outline(-0.0f)), false},
        {"outline and its text", SvgPathData(Outline(1)), SvgPathData(Outline(1).ToSvg()), true},
        {"text and another outline", SvgPathData(Outline(2).ToSvg()), SvgPathData(Outline(1)),
         false},
        {"texts", SvgPathData("M0 0"), SvgPathData(std::string("M0 0")), true},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(c.a == c.b, c.equal) << c.what;
        EXPECT_EQ(c.a.Text() == c.b.Text(), c.equal) << c.what;
    }
    const SvgPathData one(Outline(1));
    const SvgPathData copy = one;
    // The pointers are equal, so copying does not duplicate the points.
    EXPECT_EQ(copy.Outline(), one.Outline()) << "copies share the outline";
}

TEST(SvgPathData, PointsThatAreNotFiniteFailAtOnceAsTheTextWould) {
    for (float bad : {std::numeric_limits<float>::quiet_NaN(), INFINITY, -INFINITY}) {
        VectorPath p;
        p.MoveTo(0, 0);
        p.LineTo(bad, 1);
        std::string written, kept;
        try {
            (void)p.ToSvg();
        } catch (const std::invalid_argument& e) {
            written = e.what();
        }
        try {
            // The constructor itself has to throw: waiting for the first read of the text would
            // move the error far from the code that made the bad point.
            SvgPathData data(p);
        } catch (const std::invalid_argument& e) {
            kept = e.what();
        }
        // Makes sure ToSvg did throw, as two empty messages would match as well.
        EXPECT_FALSE(written.empty());
        EXPECT_EQ(kept, written);
    }
}

// The text of a fresh object is asked for by eight threads at once. Each notes the address it was
// given, and a set with one address shows they all got the same string, not equal copies.
TEST(SvgPathData, ThreadsReadingFirstGetOneText) {
    const SvgPathData data(Outline(3));
    std::vector<const std::string*> seen(8);
    std::vector<std::thread> threads;
    for (size_t i = 0; i < seen.size(); ++i) {
        threads.emplace_back([&, i] { seen[i] = &data.Text(); });
    }
    for (auto& t : threads) {
        t.join();
    }
    EXPECT_EQ(std::set<const std::string*>(seen.begin(), seen.end()).size(), 1u);
    EXPECT_EQ(*seen[0], Outline(3).ToSvg());
}

// Parse of a path that keeps its outline is FromSvg of its text, under the path's own rule.
TEST(SvgPathData, ScenePathParseGivesWhatItsTextParsesTo) {
    // The four pairs of rules cover a path that agrees with its kept outline and one that
    // overrides it. The expected result is always the text parsed under the path's own rule.
    for (bool evenOdd : {false, true}) {
        for (bool outlineRule : {false, true}) {
            VectorPath outline = Outline(0.5f);
            outline.SetEvenOdd(outlineRule);
            const ScenePath path{"e", "glyph", SvgPathData(outline), 0, std::nullopt, evenOdd};
            const auto fromText = VectorPath::FromSvg(outline.ToSvg(), evenOdd);
            ASSERT_TRUE(fromText.has_value());
            EXPECT_EQ(path.Parse(), *fromText);
            EXPECT_EQ(path.Parse().EvenOdd(), evenOdd);
            // Drawing takes the kept outline only when its rule is the path's.
            EXPECT_EQ(path.Outline() != nullptr, evenOdd == outlineRule);
            // Outline is null when the rules differ, so it is compared only in the two pairs where
            // they agree.
            if (path.Outline() != nullptr) {
                EXPECT_EQ(*path.Outline(), *fromText);
            }
        }
    }
}

}  // namespace
}  // namespace daduz
