#include "render/geometry/PathStroker.h"

#include <cairo.h>
#include <gtest/gtest.h>

#include <cmath>
#include <string>

#include "core/base/Errors.h"
#include "render/raster/Bitmap.h"
#include "render/raster/Canvas.h"

namespace daduz {
namespace {

constexpr int kW = 240, kH = 160;
constexpr double kScale = 2;

// A sharp corner, an obtuse one, a curve and a closed ring: every join and cap shows.
constexpr const char* kShape = "M10 10L60 15L20 40C40 70 70 10 100 50M20 55H60V75H20ZM80 60L110 62";

cairo_line_cap_t CairoCap(StrokeCap c) {
    return c == StrokeCap::Butt    ? CAIRO_LINE_CAP_BUTT
           : c == StrokeCap::Round ? CAIRO_LINE_CAP_ROUND
                                   : CAIRO_LINE_CAP_SQUARE;
}
cairo_line_join_t CairoJoin(StrokeJoin j) {
    return j == StrokeJoin::Miter   ? CAIRO_LINE_JOIN_MITER
           : j == StrokeJoin::Round ? CAIRO_LINE_JOIN_ROUND
                                    : CAIRO_LINE_JOIN_BEVEL;
}

// The reference: cairo strokes the same path itself.
Bitmap CairoStroke(const VectorPath& path, const StrokeStyle& s) {
    Bitmap bmp(kW, kH, false);
    bmp.Clear(0);
    cairo_surface_t* surf = cairo_image_surface_create_for_data(bmp.Pixels(), CAIRO_FORMAT_ARGB32,
                                                                kW, kH, bmp.Stride());
    cairo_t* cr = cairo_create(surf);
    cairo_scale(cr, kScale, kScale);
    size_t pi = 0;
    const auto& pts = path.Points();
    for (PathVerb v : path.Verbs()) {
        switch (v) {
            case PathVerb::Move:
                cairo_move_to(cr, pts[pi].X, pts[pi].Y);
                ++pi;
                break;
            case PathVerb::Line:
                cairo_line_to(cr, pts[pi].X, pts[pi].Y);
                ++pi;
                break;
            case PathVerb::Cubic:
                cairo_curve_to(cr, pts[pi].X, pts[pi].Y, pts[pi + 1].X, pts[pi + 1].Y,
                               pts[pi + 2].X, pts[pi + 2].Y);
                pi += 3;
                break;
            case PathVerb::Close:
                cairo_close_path(cr);
                break;
            case PathVerb::Quad:
                ADD_FAILURE();
                break;
        }
    }
    cairo_set_line_width(cr, s.Width);
    cairo_set_line_cap(cr, CairoCap(s.Cap));
    cairo_set_line_join(cr, CairoJoin(s.Join));
    cairo_set_miter_limit(cr, s.MiterLimit);
    if (!s.Dashes.empty()) {
        std::vector<double> d(s.Dashes.begin(), s.Dashes.end());
        cairo_set_dash(cr, d.data(), static_cast<int>(d.size()), s.DashPhase);
    }
    cairo_set_source_rgb(cr, 0, 0, 0);
    cairo_stroke(cr);
    cairo_destroy(cr);
    cairo_surface_destroy(surf);
    return bmp;
}

Bitmap FillOutline(const VectorPath& outline) {
    Bitmap bmp(kW, kH, false);
    bmp.Clear(0);
    Canvas canvas(bmp);
    canvas.Scale(kScale, kScale);
    canvas.DrawPath(outline, Paint{});
    canvas.Flush();
    return bmp;
}

struct Diff {
    double coverage = 0;  // pixels the reference covers (alpha sum / 255)
    double error = 0;     // alpha difference (sum / 255)
};

Diff Compare(const Bitmap& a, const Bitmap& b) {
    Diff d;
    for (int y = 0; y < kH; ++y) {
        for (int x = 0; x < kW; ++x) {
            int aa = a.PixelAt(x, y) >> 24, bb = b.PixelAt(x, y) >> 24;
            d.coverage += bb / 255.0;
            d.error += std::abs(aa - bb) / 255.0;
        }
    }
    return d;
}

TEST(PathStroker, OutlineCoversWhatCairoStrokes) {
    const VectorPath path = *VectorPath::FromSvg(kShape);
    const std::vector<float> dashes[] = {{}, {12, 5}, {0, 6, 9}};
    for (StrokeCap cap : {StrokeCap::Butt, StrokeCap::Round, StrokeCap::Square}) {
        for (StrokeJoin join : {StrokeJoin::Miter, StrokeJoin::Round, StrokeJoin::Bevel}) {
            for (const auto& dash : dashes) {
                StrokeStyle s;
                s.Width = 5;
                s.Cap = cap;
                s.Join = join;
                s.Dashes = dash;
                s.DashPhase = dash.empty() ? 0 : 3;
                const std::string label = "cap " + std::to_string(int(cap)) + " join " +
                                          std::to_string(int(join)) + " dashes " +
                                          std::to_string(dash.size());
                const Diff d =
                    Compare(FillOutline(PathStroker::Stroke(path, s)), CairoStroke(path, s));
                ASSERT_GT(d.coverage, 100) << label;
                // Edge antialiasing differs a little; a missing cap, join or dash would
                // cost hundreds of pixels.
                EXPECT_LT(d.error, d.coverage * 0.02 + 20) << label << " coverage " << d.coverage;
            }
        }
    }
}

// The pieces, filled non-zero, cover what the merged outline covers, also where a stroke
// crosses itself again and again.
TEST(PathStroker, PiecesCoverWhatTheOutlineCovers) {
    std::string zigzag = "M4 4";
    for (int i = 1; i < 60; ++i) {
        zigzag += " L" + std::to_string(4 + i) + (i % 2 ? " 40" : " 4");
    }
    for (const std::string& text : {std::string(kShape), zigzag}) {
        const VectorPath path = *VectorPath::FromSvg(text);
        for (StrokeJoin join : {StrokeJoin::Miter, StrokeJoin::Round, StrokeJoin::Bevel}) {
            StrokeStyle s;
            s.Width = 5;
            s.Cap = StrokeCap::Round;
            s.Join = join;
            const VectorPath pieces = PathStroker::StrokePieces(path, s);
            EXPECT_FALSE(pieces.EvenOdd());
            const Diff d = Compare(FillOutline(pieces), FillOutline(PathStroker::Stroke(path, s)));
            ASSERT_GT(d.coverage, 100);
            EXPECT_LT(d.error, d.coverage * 0.01 + 10)
                << text.substr(0, 20) << " join " << int(join);
        }
    }
}

TEST(PathStroker, ADotPatternStartsWithADot) {
    // Dashes of no length at phase 0: every contour begins with a dot, as in cairo.
    const VectorPath path = *VectorPath::FromSvg(kShape);
    StrokeStyle s;
    s.Width = 5;
    s.Cap = StrokeCap::Round;
    s.Dashes = {0, 8};
    const Diff d = Compare(FillOutline(PathStroker::Stroke(path, s)), CairoStroke(path, s));
    ASSERT_GT(d.coverage, 100);
    EXPECT_LT(d.error, d.coverage * 0.02 + 20) << "coverage " << d.coverage;
}

TEST(PathStroker, MiterLimitTurnsSharpJoinsIntoBevels) {
    const VectorPath path = *VectorPath::FromSvg("M10 40L60 45L10 50");  // a very sharp turn
    StrokeStyle s;
    s.Width = 4;
    for (float limit : {10.0f, 40.0f}) {
        s.MiterLimit = limit;
        RectF b = PathStroker::Stroke(path, s).TightBounds();
        // Miter ratio 1 / sin(θ / 2) ≈ 10.05 here: the tip reaches about 20 beyond the vertex.
        if (limit == 10.0f) {
            EXPECT_LT(b.Right, 63);
        } else {
            EXPECT_GT(b.Right, 78);
        }
        const Diff d = Compare(FillOutline(PathStroker::Stroke(path, s)), CairoStroke(path, s));
        EXPECT_LT(d.error, d.coverage * 0.02 + 20) << limit;
    }
}

TEST(PathStroker, DegenerateInput) {
    StrokeStyle s;
    s.Width = 4;
    s.Cap = StrokeCap::Round;
    // A zero-length segment draws a dot with round caps, nothing with butt caps.
    auto dot = PathStroker::Stroke(*VectorPath::FromSvg("M10 10L10 10"), s);
    EXPECT_NEAR(dot.TightBounds().Width(), 4, 0.05);
    s.Cap = StrokeCap::Butt;
    EXPECT_TRUE(PathStroker::Stroke(*VectorPath::FromSvg("M10 10L10 10"), s).IsEmpty());
    EXPECT_TRUE(PathStroker::Stroke(*VectorPath::FromSvg("M10 10"), s).IsEmpty());
    s.Width = 0;
    EXPECT_TRUE(PathStroker::Stroke(*VectorPath::FromSvg("M0 0L10 10"), s).IsEmpty());
    // A dash list with a negative entry or nothing "on" strokes undashed.
    s.Width = 2;
    s.Dashes = {-1, 2};
    auto solid = PathStroker::Stroke(*VectorPath::FromSvg("M0 0H100"), s);
    EXPECT_NEAR(solid.TightBounds().Width(), 100, 1e-3);
    EXPECT_TRUE(solid.AsRect().has_value());
}

TEST(PathStroker, ManyDashesUniteAsCairoDrawsThem) {
    // Hundreds of dashes: a line walked back and forth five times (dashes over dashes and
    // their gaps), a dotted frame with round caps, and two wide dashed squares whose union
    // each has a hole.
    struct Case {
        const char* svg;
        float width;
        StrokeCap cap;
        std::vector<float> dashes;
    } cases[] = {
        {"M10 20H230H10H230H10H230", 2, StrokeCap::Butt, {3, 1}},
        {"M10 60L230 140L10 60L230 140", 3, StrokeCap::Butt, {2.5f, 1}},
        {"M5 5H235V155H5Z", 1, StrokeCap::Round, {1, 2}},
        {"M10 10H110V110H10ZM130 10H230V110H130Z", 8, StrokeCap::Butt, {2, 1}},
        // A band walked over and over beside a long slant reaching into it: no cut along
        // either axis splits the band's tile from the slant's.
        {"M10 20H230H10H230H10L230 150L10 140H230H10H230H10H230H10", 2, StrokeCap::Butt, {3, 1}},
    };
    for (const Case& c : cases) {
        const VectorPath path = *VectorPath::FromSvg(c.svg);
        StrokeStyle s;
        s.Width = c.width;
        s.Cap = c.cap;
        s.Dashes = c.dashes;
        const Diff d = Compare(FillOutline(PathStroker::Stroke(path, s)), CairoStroke(path, s));
        ASSERT_GT(d.coverage, 100) << c.svg;
        EXPECT_LT(d.error, d.coverage * 0.02 + 20) << c.svg << " coverage " << d.coverage;
    }
}

TEST(PathStroker, APileOfDashesOverOnePlaceUnites) {
    // Hundreds of dashes over the same few units: every ring crosses every cut of the plane.
    std::string svg = "M100 80";
    for (int i = 0; i < 300; ++i) {
        svg += "H103H100";
    }
    const VectorPath path = *VectorPath::FromSvg(svg);
    StrokeStyle s;
    s.Width = 4;
    s.Dashes = {3, 1};
    const Diff d = Compare(FillOutline(PathStroker::Stroke(path, s)), CairoStroke(path, s));
    ASSERT_GT(d.coverage, 20);
    EXPECT_LT(d.error, d.coverage * 0.02 + 20) << "coverage " << d.coverage;
}

TEST(PathStroker, EachDashIsChargedAsItIsMade) {
    StrokeStyle s;
    s.Width = 2;
    s.Dashes = {10, 10};
    std::vector<int32_t> charged;
    PathStroker::Stroke(*VectorPath::FromSvg("M0 0H100"), s, PathStroker::kTolerance,
                        [&](int32_t points) { charged.push_back(points); });
    EXPECT_EQ(charged, std::vector<int32_t>(5, 4));  // five dashes, each one box
    // A charge that refuses ends the stroke with its own error.
    int calls = 0;
    EXPECT_THROW(PathStroker::Stroke(*VectorPath::FromSvg("M0 0H100"), s, PathStroker::kTolerance,
                                     [&](int32_t) {
                                         if (++calls == 2) {
                                             throw PraloError("OPERATION_STAGING_CAP", "");
                                         }
                                     }),
                 PraloError);
    EXPECT_EQ(calls, 2);
}

TEST(PathStroker, PatternsFinerThanThePathAreRefused) {
    struct Case {
        const char* svg;
        float width;
    } cases[] = {
        {"M0 0H1000000", 1},         // a million dashes
        {"M0 0H100V100H0Z", 1e-4f},  // a dotted frame a hundred-thousandth as wide as itself
        {"M0 0H100", 1e-30f},        // dashes too short to move along the segment at all
    };
    for (const Case& c : cases) {
        StrokeStyle s;
        s.Width = c.width;
        s.Cap = StrokeCap::Round;
        s.Dashes = {c.width, 2 * c.width};
        try {
            PathStroker::Stroke(*VectorPath::FromSvg(c.svg), s);
            ADD_FAILURE() << c.svg;
        } catch (const PraloError& e) {
            EXPECT_EQ(e.Code(), "OPERATION_STAGING_CAP") << c.svg;
        }
    }
}

}  // namespace
}  // namespace daduz
