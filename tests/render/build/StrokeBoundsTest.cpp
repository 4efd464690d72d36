// The remembered bounds of a stroke are those of the stroke itself, whatever was asked before.
#include "render/build/StrokeBounds.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "render/geometry/PathStroker.h"

namespace daduz {
namespace {

RectF Direct(const VectorPath& path, float width) {
    StrokeStyle style;
    style.Width = width;
    return PathStroker::Stroke(path, style).TightBounds();
}

VectorPath Box(float w, float h) {
    VectorPath path;
    path.AddRect({0, 0, w, h});
    return path;
}

// The box's sides without the closing one: the same points, other verbs.
VectorPath OpenBox(float w, float h) {
    VectorPath path;
    path.MoveTo(0, 0);
    path.LineTo(w, 0);
    path.LineTo(w, h);
    path.LineTo(0, h);
    return path;
}

TEST(StrokeBounds, EachAskIsAnsweredAsTheStrokeWouldBe) {
    struct Case {
        const char* name;
        VectorPath path;
        float width;
    };
    VectorPath evenOdd = Box(10, 5);
    evenOdd.SetEvenOdd(true);
    VectorPath turned = Box(10, 5).Transformed(Affine::RotateDegrees(30, 5, 2.5f));
    VectorPath many;
    many.MoveTo(0, 0);
    for (int i = 1; i <= int(StrokeBounds::kMostPoints) + 1; ++i) {
        many.LineTo(float(i), float(i % 3));
    }
    // Each after one that differs from it in one thing only, the thing the memo must tell.
    const std::vector<Case> cases = {
        {"a box", Box(10, 5), 1},
        {"the box, wider stroke", Box(10, 5), 2},
        {"a taller box", Box(10, 6), 2},
        {"the box open", OpenBox(10, 6), 2},
        {"the box again", Box(10, 6), 2},
        {"under the other fill rule", evenOdd, 1},
        {"turned", turned, 1},
        {"a long polyline", many, 1},
        {"the first box again", Box(10, 5), 1},
    };
    StrokeBounds memo;
    for (int pass = 0; pass < 2; ++pass) {
        for (const Case& c : cases) {
            EXPECT_EQ(memo.Of(c.path, c.width), Direct(c.path, c.width)) << c.name << " pass " << pass;
        }
    }
    // The cases would show a memo that mixed them up.
    EXPECT_NE(Direct(Box(10, 5), 1), Direct(Box(10, 5), 2));
    EXPECT_NE(Direct(Box(10, 6), 2), Direct(OpenBox(10, 6), 2));
    EXPECT_LE(memo.Count(), cases.size() - 1) << "the long polyline is not kept";
}

TEST(StrokeBounds, StartsAgainWhenFullAndStaysRight) {
    StrokeBounds memo;
    for (size_t i = 0; i <= StrokeBounds::kLimit; ++i) {
        const VectorPath path = Box(1 + float(i) / 64, 2);
        ASSERT_EQ(memo.Of(path, 0.5f), Direct(path, 0.5f)) << i;
    }
    EXPECT_LE(memo.Count(), StrokeBounds::kLimit);
    EXPECT_EQ(memo.Of(Box(1, 2), 0.5f), Direct(Box(1, 2), 0.5f));
}

}  // namespace
}  // namespace daduz
