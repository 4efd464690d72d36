#include "core/document/EditorGeometry.h"

#include <gtest/gtest.h>

#include "core/DocumentTestSupport.h"
#include "core/document/EditorResizeGeometry.h"
#include "core/json/JsonReader.h"

using namespace daduz;
using namespace daduz::testing;

namespace {

JsonValue V(std::string_view json) {
    return JsonReader::Parse(json);
}

JsonValue Element(const char* kind, double x, double y, double w, double h, double rotation = 0,
                  bool keepAspect = false) {
    JsonValue e = JsonValue::MakeObject();
    e.Set("kind", JsonValue::String(kind));
    e.Set("xMM", JsonValue::Number(x));
    e.Set("yMM", JsonValue::Number(y));
    e.Set("widthMM", JsonValue::Number(w));
    e.Set("heightMM", JsonValue::Number(h));
    e.Set("rotation", JsonValue::Number(rotation));
    e.Set("keepAspect", JsonValue::Bool(keepAspect));
    return e;
}

MmRect Frame(const JsonValue& e) {
    return EditorGeometry::Frame(e);
}

TEST(EditorGeometry, OutsideTheLabel) {
    const JsonValue label = V(R"({"widthMM":58,"heightMM":40})");
    const JsonValue inside = Element("text", 10, 10, 5, 5);
    const JsonValue left = Element("text", -20, 10, 10, 10);
    // The circle around a 6 × 8 frame has radius 5; centred 5 left of the edge it touches.
    const JsonValue touching = Element("text", -8, 10, 6, 8);
    const JsonValue reaching = Element("text", -7.9, 10, 6, 8);
    const JsonValue below = Element("line", 0, 45, 10, 0);
    EXPECT_FALSE(EditorGeometry::OutsideDaduz(label, {}));
    EXPECT_TRUE(EditorGeometry::OutsideDaduz(label, {&left, &touching, &below}));
    EXPECT_FALSE(EditorGeometry::OutsideDaduz(label, {&left, &reaching}));
    EXPECT_FALSE(EditorGeometry::OutsideDaduz(label, {&inside}));
    EXPECT_EQ(Frame(inside), (MmRect{10, 10, 5, 5}));
    // The canvas reads frames of whatever it holds: a member that is not there reads as 0,
    // one that is not a number is still refused.
    EXPECT_EQ(Frame(V(R"({"xMM":3,"heightMM":null})")), (MmRect{3, 0, 0, 0}));
    EXPECT_EQ(ErrorOf([] { Frame(V(R"({"xMM":"3"})")); }), "INVALID_NUMBER: xMM");
}

struct InspectorCase {
    const char* what;
    JsonValue source;
    int count;
    const char* edits;
    MmRect box;
    const char* expected;  // "EMPTY_GEOMETRY" or the frame written into the target
};

std::string FrameText(const JsonValue& e) {
    auto n = [&](const char* key) { return std::string(e.Find(key)->NumberText()); };
    return n("xMM") + " " + n("yMM") + " " + n("widthMM") + " " + n("heightMM");
}

TEST(InspectorTransform, TypedGeometry) {
    const InspectorCase cases[] = {
        {"line accepts width 0",
         Element("line", 1, 2, 10, 5),
         1,
         R"({"object.widthMM":0})",
         {1, 2, 10, 5},
         "1 2 0 5"},
        {"line accepts height 0",
         Element("line", 1, 2, 10, 5),
         1,
         R"({"object.heightMM":0})",
         {1, 2, 10, 5},
         "1 2 10 0"},
        // Frames the document rules refuse are refused as typed geometry.
        {"line cannot lose both sides",
         Element("line", 1, 2, 10, 0),
         1,
         R"({"object.widthMM":0})",
         {1, 2, 10, 0},
         "EMPTY_GEOMETRY"},
        {"keep aspect cannot derive a side that rounds to nothing",
         Element("rectangle", 0, 0, 20, 0.1, 0, true),
         1,
         R"({"object.widthMM":0.1})",
         {0, 0, 20, 0.1},
         "EMPTY_GEOMETRY"},
        {"scaling a selection cannot shrink a member to nothing",
         Element("rectangle", 10, 5, 0.1, 10),
         2,
         R"({"object.widthMM":0.1})",
         {10, 5, 40, 10},
         "EMPTY_GEOMETRY"},
        {"a line of a selection may keep one side 0",
         Element("line", 10, 5, 0.1, 0),
         2,
         R"({"object.heightMM":20})",
         {10, 5, 40, 10},
         "10 5 0.1 0"},
        {"rectangle refuses width 0",
         Element("rectangle", 1, 2, 10, 5),
         1,
         R"({"object.widthMM":0})",
         {1, 2, 10, 5},
         "EMPTY_GEOMETRY"},
        {"0.05 refused for a line",
         Element("line", 1, 2, 10, 0),
         1,
         R"({"object.widthMM":0.05})",
         {1, 2, 10, 0},
         "EMPTY_GEOMETRY"},
        {"keep aspect derives the height",
         Element("rectangle", 0, 0, 20, 10, 0, true),
         1,
         R"({"object.widthMM":40})",
         {0, 0, 20, 10},
         "0 0 40 20"},
        {"keep aspect derives the width",
         Element("image", 0, 0, 20, 10, 0, true),
         1,
         R"({"object.heightMM":5})",
         {0, 0, 20, 10},
         "0 0 10 5"},
        {"text keeps only the width",
         Element("text", 0, 0, 20, 10, 0, true),
         1,
         R"({"object.widthMM":40})",
         {0, 0, 20, 10},
         "0 0 40 10"},
        {"both sides typed",
         Element("oval", 0, 0, 20, 10, 0, true),
         1,
         R"({"object.widthMM":30,"object.heightMM":30})",
         {0, 0, 20, 10},
         "0 0 30 30"},
        {"halves round away from zero",
         Element("text", 0, 0, 20, 10),
         1,
         R"({"object.xMM":0.125,"object.yMM":-0.125})",
         {0, 0, 20, 10},
         "0.13 -0.13 20 10"},
        {"two places",
         Element("text", 0, 0, 20, 10),
         1,
         R"({"object.xMM":12.3456})",
         {0, 0, 20, 10},
         "12.35 0 20 10"},
        {"selection scales about the box",
         Element("text", 30, 5, 20, 10),
         2,
         R"({"object.widthMM":80})",
         {10, 5, 40, 10},
         "50 5 40 10"},
        {"selection moves",
         Element("text", 30, 5, 20, 10),
         2,
         R"({"object.yMM":7})",
         {10, 5, 40, 10},
         "30 7 20 10"},
        {"selection of lines refuses width 0",
         Element("line", 30, 5, 20, 0),
         2,
         R"({"object.widthMM":0})",
         {10, 5, 40, 10},
         "EMPTY_GEOMETRY"},
        {"selection without height cannot take one",
         Element("line", 30, 5, 20, 0),
         2,
         R"({"object.heightMM":4})",
         {10, 5, 40, 0},
         "EMPTY_GEOMETRY"},
        {"keep aspect from a degenerate box",
         Element("rectangle", 0, 0, 1e-320, 10, 0, true),
         1,
         R"({"object.widthMM":10})",
         {0, 0, 1e-320, 10},
         "EMPTY_GEOMETRY"},
    };
    for (const auto& c : cases) {
        JsonValue target = c.source;
        const std::string before = FrameText(target);
        const std::string result = ErrorOf([&] {
            InspectorTransform::Apply(target, c.source, c.count, V(c.edits), c.box.X, c.box.Y,
                                      c.box.Width, c.box.Height);
        });
        if (std::string(c.expected) == "EMPTY_GEOMETRY") {
            EXPECT_EQ(result, "EMPTY_GEOMETRY: ") << c.what;
            EXPECT_EQ(FrameText(target), before) << c.what;
        } else {
            EXPECT_EQ(result, "ok") << c.what;
            EXPECT_EQ(FrameText(target), c.expected) << c.what;
        }
    }
    // No geometry edit: nothing is written, not even the untouched members.
    JsonValue target = JsonValue::MakeObject();
    InspectorTransform::Apply(target, Element("text", 0, 0, 1, 1), 1, V(R"({"object.name":1})"), 0,
                              0, 1, 1);
    EXPECT_EQ(target.Size(), 0u);
    InspectorTransform::Apply(target, Element("text", 0, 0, 1, 1), 1, V(R"({"object.xMM":3})"), 0,
                              0, 1, 1);
    EXPECT_EQ(target.Size(), 1u);
}

void ExpectFrame(const JsonValue& e, MmRect expected) {
    const MmRect f = Frame(e);
    EXPECT_NEAR(f.X, expected.X, 1e-9);
    EXPECT_NEAR(f.Y, expected.Y, 1e-9);
    EXPECT_NEAR(f.Width, expected.Width, 1e-9);
    EXPECT_NEAR(f.Height, expected.Height, 1e-9);
}

void Resize(JsonValue& e, int handle, bool keep, bool fine, double dx, double dy) {
    EditorResizeGeometry::Apply(e, handle, keep, nullptr, fine, Frame(e), dx, dy);
}

TEST(EditorResizeGeometry, HandlesAndEdges) {
    const MmRect frame{10, 20, 30, 40};
    EXPECT_EQ(EditorResizeGeometry::EdgeX(0, frame), 10);
    EXPECT_EQ(EditorResizeGeometry::EdgeX(5, frame), 40);
    EXPECT_EQ(EditorResizeGeometry::EdgeX(4, frame), std::nullopt);
    EXPECT_EQ(EditorResizeGeometry::EdgeY(1, frame), 20);
    EXPECT_EQ(EditorResizeGeometry::EdgeY(3, frame), 60);
    EXPECT_EQ(EditorResizeGeometry::EdgeY(7, frame), std::nullopt);
    int west = 0, east = 0, north = 0, south = 0;
    for (int h = 0; h < 8; ++h) {
        west += EditorResizeGeometry::West(h);
        east += EditorResizeGeometry::East(h);
        north += EditorResizeGeometry::North(h);
        south += EditorResizeGeometry::South(h);
    }
    EXPECT_EQ(west + east + north + south, 12);
}

TEST(EditorResizeGeometry, FreeResize) {
    JsonValue e = Element("rectangle", 0, 0, 20, 10);
    int calls = 0;
    EditorResizeGeometry::Apply(
        e, 5, false, [&](JsonValue& el) { calls += &el == &e; }, false, Frame(e), 5, 3);
    ExpectFrame(e, {0, 0, 25, 10});
    EXPECT_EQ(calls, 1);

    // Turned by 90°, the element's width runs along the page's y.
    JsonValue turned = Element("rectangle", 0, 0, 20, 10, 90);
    Resize(turned, 5, false, false, 5, 0);
    EXPECT_NEAR(Frame(turned).Width, 20, 1e-9);
    Resize(turned, 5, false, false, 0, 5);
    EXPECT_NEAR(Frame(turned).Width, 25, 1e-9);
    // The west edge stayed put on the page: the centre moved half the growth along y.
    EXPECT_NEAR(Frame(turned).Center().Y, 5 + 2.5, 1e-9);
    EXPECT_NEAR(Frame(turned).Center().X, 10, 1e-9);

    JsonValue past = Element("rectangle", 0, 0, 20, 10);
    Resize(past, 7, false, false, 50, 0);
    ExpectFrame(past, {19.5, 0, 0.5, 10});
    JsonValue pastFine = Element("rectangle", 0, 0, 20, 10);
    Resize(pastFine, 7, false, true, 50, 0);
    ExpectFrame(pastFine, {19.9, 0, 0.1, 10});

    JsonValue corner = Element("rectangle", 0, 0, 20, 10);
    Resize(corner, 0, false, false, -2, -3);
    ExpectFrame(corner, {-2, -3, 22, 13});
}

TEST(EditorResizeGeometry, ProportionalResize) {
    // Corner: the opposite corner stays and the ratio holds.
    JsonValue corner = Element("rectangle", 0, 0, 20, 10);
    Resize(corner, 2, true, false, 20, 0);
    // k = ((20 + 20)·20 + 10·10) / (400 + 100) = 1.8
    ExpectFrame(corner, {0, 0, 36, 18});
    JsonValue shrink = Element("rectangle", 0, 0, 20, 10);
    Resize(shrink, 0, true, false, 100, 100);
    // Never smaller than half a millimetre on the short side: k = max(0.025, 0.05).
    ExpectFrame(shrink, {19, 9.5, 1, 0.5});

    // Edge: the other side follows, centred on the frame's centre line.
    JsonValue edge = Element("rectangle", 0, 0, 20, 10);
    Resize(edge, 5, true, false, 10, 0);
    ExpectFrame(edge, {0, -2.5, 30, 15});
    JsonValue south = Element("rectangle", 0, 0, 20, 10);
    Resize(south, 6, true, false, 0, 10);
    ExpectFrame(south, {-10, 0, 40, 20});
}

}  // namespace
