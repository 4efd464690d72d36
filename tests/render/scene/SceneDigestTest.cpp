// A scene's digest made when it is first read: the same text as made at once, shared with
// its retained handles, and a number the canonical text cannot hold found before.
#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <limits>
#include <stdexcept>
#include <thread>
#include <vector>

#include "render/scene/RenderingJson.h"
#include "render/scene/Scene.h"

namespace daduz {
namespace {

// A finite body with at least one row in every list, so that the number check has each kind of row
// to visit. The spoiling cases below rely on its shape: they edit the first glyph and the second
// path.
SceneBody Body() {
    SceneBody body;
    body.wp = 164.4;
    body.hp = 113.4;
    body.clipSvg = "M0 0H164.4V113.4H0Z";
    body.TextStyles = std::make_shared<const std::vector<TextStyleRow>>(
        std::vector<TextStyleRow>{{"t", 9, "Inter", "Inter-Regular"}});
    // This path is built from an outline and the paper path from plain text, so both ways of
    // holding SVG data reach the writer.
    VectorPath box;
    box.AddRect({1, 2, 30, 40});
    body.Paths = std::make_shared<const std::vector<ScenePath>>(
        std::vector<ScenePath>{{"$paper", "paper", "M0 0Z", 0, "#ffffffff", false},
                               {"r", "rectangle", SvgPathData(box), 0.85f, std::nullopt, false}});
    GlyphRecord g;
    g.FontHash = "f";
    g.Glyph = 5;
    g.X = 1.5f;
    body.Glyphs = std::make_shared<const std::vector<GlyphRecord>>(std::vector<GlyphRecord>{g});
    auto rects = std::make_shared<const std::vector<VectorRect>>(
        std::vector<VectorRect>{{0, 0, 2, 10.5f}, {4, 0, 2, 10.5f}});
    body.Codes =
        std::make_shared<const std::vector<BarcodeRecord>>(std::vector<BarcodeRecord>{BarcodeRecord(
            "code128", "1", 20, 0, 0, 0, 0, 0, 0, 1, 57, 134, 100.5f, 0.33, rects, "1", 50)});
    body.Images = std::make_shared<const std::vector<ImageRow>>(
        std::vector<ImageRow>{{"img", "h", 10, 20, 30, 40, 0, false}});
    body.Order = std::make_shared<const std::vector<std::string>>(
        std::vector<std::string>{"$paper", "r", "t", "img"});
    return body;
}

// Gives the message of the writer's error, or an empty string when the body can be written. Only
// std::invalid_argument is caught, so an error of another type still fails the test.
std::string WriteError(const SceneBody& body) {
    try {
        (void)RenderingJson::Text(body);
    } catch (const std::invalid_argument& e) {
        return e.what();
    }
    return "";
}

// The counterpart of WriteError for the check that runs without writing the text; the two results
// are compared directly.
std::string CheckError(const SceneBody& body) {
    try {
        RenderingJson::CheckNumbers(body);
    } catch (const std::invalid_argument& e) {
        return e.what();
    }
    return "";
}

TEST(SceneDigest, MadeOnFirstReadAsItWouldBeAtOnce) {
    const SceneBody body = Body();
    Scene::Members m;
    // No Digest is set here, only the body to make it from, which leaves the work to the first
    // read.
    m.DigestBody = std::make_shared<const SceneBody>(body);
    m.Paths = body.Paths;
    const Scene scene(std::move(m));
    // Sized before the threads start, so each writes its own element and the vector never moves
    // its storage under them.
    std::vector<std::string> seen(6);
    std::vector<std::thread> threads;
    for (size_t i = 0; i < seen.size(); ++i) {
        // The index is captured by value because the loop goes on changing it. Nothing has read
        // the digest yet, so the six threads compete to be the first.
        threads.emplace_back([&, i] { seen[i] = scene.Digest(); });
    }
    for (auto& t : threads) {
        t.join();
    }
    for (const std::string& d : seen) {
        EXPECT_EQ(d, body.Digest());
    }
    // The replacement list is empty, yet the digest must still be that of the original body and
    // not of the paths this handle shows.
    Scene retained = scene.Retain(std::make_shared<const std::vector<ScenePath>>());
    // Addresses are compared, since equal text alone would also hold if each handle made its own
    // digest.
    EXPECT_EQ(&retained.Digest(), &scene.Digest()) << "one digest for both handles";
    Scene moved = std::move(retained);
    EXPECT_EQ(moved.Digest(), body.Digest());

    Scene::Members given;
    // A digest given ready-made is returned as it stands, with no body to make one from.
    given.Digest = "d1";
    EXPECT_EQ(Scene(std::move(given)).Digest(), "d1");
}

// Every number of the canonical text, made not finite: the check refuses it with the
// writer's own error, and a finite body passes.
TEST(SceneDigest, NumberCheckRefusesWhatTheWriterRefuses) {
    const float nan = std::numeric_limits<float>::quiet_NaN();
    const double inf = INFINITY;
    // Turns an edit of one glyph into an edit of a body: the list is const and shared, so it is
    // copied, changed and put back as a new list. The returned lambda copies f because the
    // parameter refers to a temporary that is gone by the time the case runs.
    const auto glyph = [](const std::function<void(GlyphRecord&)>& f) {
        return [f](SceneBody& b) {
            std::vector<GlyphRecord> list = *b.Glyphs;
            f(list[0]);
            b.Glyphs = std::make_shared<const std::vector<GlyphRecord>>(list);
        };
    };
    // Rebuilds the barcode with four chosen numbers; each case spoils one and passes ordinary
    // values for the rest. The last is the X of the second bar, so a check that stopped after the
    // first bar would be caught.
    const auto code = [](double width, double module, double height, float rect) {
        return [=](SceneBody& b) {
            auto rects = std::make_shared<const std::vector<VectorRect>>(
                std::vector<VectorRect>{{0, 0, 2, 1}, {rect, 0, 2, 1}});
            b.Codes = std::make_shared<const std::vector<BarcodeRecord>>(std::vector<BarcodeRecord>{
                BarcodeRecord("code128", "1", 20, 0, 0, 0, 0, 0, 0, 1, 57, float(width), 100.5f,
                              module, rects, "1", height)});
        };
    };
    struct Case {
        const char* what;
        std::function<void(SceneBody&)> spoil;
    } cases[] = {
        {"page width", [&](SceneBody& b) { b.wp = inf; }},
        {"page height", [&](SceneBody& b) { b.hp = -inf; }},
        {"text size",
         [&](SceneBody& b) {
             b.TextStyles = std::make_shared<const std::vector<TextStyleRow>>(
                 std::vector<TextStyleRow>{{"t", double(nan), "", ""}});
         }},
        {"stroke width",
         [&](SceneBody& b) {
             std::vector<ScenePath> list = *b.Paths;
             // The second path is spoiled, so looking at the first row alone is not enough.
             list[1].StrokeWidth = nan;
             b.Paths = std::make_shared<const std::vector<ScenePath>>(list);
         }},
        {"glyph x", glyph([&](GlyphRecord& g) { g.X = nan; })},
        {"glyph y", glyph([&](GlyphRecord& g) { g.Y = float(inf); })},
        {"glyph advance", glyph([&](GlyphRecord& g) { g.AdvanceX = nan; })},
        {"glyph rise", glyph([&](GlyphRecord& g) { g.AdvanceY = nan; })},
        {"glyph offset x", glyph([&](GlyphRecord& g) { g.OffsetX = nan; })},
        {"glyph offset y", glyph([&](GlyphRecord& g) { g.OffsetY = nan; })},
        {"engine width", code(inf, 0.33, 50, 4)},
        {"module", code(134, double(nan), 50, 4)},
        {"symbol height", code(134, 0.33, inf, 4)},
        {"bar", code(134, 0.33, 50, nan)},
        {"picture angle",
         [&](SceneBody& b) {
             b.Images = std::make_shared<const std::vector<ImageRow>>(
                 std::vector<ImageRow>{{"img", "h", 10, 20, 30, 40, nan, false}});
         }},
        {"picture width",
         [&](SceneBody& b) {
             b.Images = std::make_shared<const std::vector<ImageRow>>(
                 std::vector<ImageRow>{{"img", "h", 10, 20, float(inf), 40, 0, false}});
         }},
    };
    // The unspoiled body must pass both ways; otherwise a check that refused everything with the
    // right message could go unnoticed.
    EXPECT_EQ(CheckError(Body()), "");
    EXPECT_EQ(WriteError(Body()), "");
    for (const auto& c : cases) {
        // A fresh body for each case keeps exactly one kind of bad number in play.
        SceneBody body = Body();
        c.spoil(body);
        const std::string written = WriteError(body);
        // Without this, two empty strings would compare equal below and a number that both sides
        // overlooked would pass.
        EXPECT_FALSE(written.empty()) << c.what;
        EXPECT_EQ(CheckError(body), written) << c.what;
    }
}

}  // namespace
}  // namespace daduz
