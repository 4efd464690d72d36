/*
 * Feeds VectorPath with SVG path text, hand-built segments and random floats, and compares the
 * result with canonical text, exact points or geometric bounds. Text goes through FromSvg into
 * absolute segments and back out through ToSvg, so most tests check one of these directions or the
 * round trip. The other tests take a path on to transforms, flattening, budget charging and the
 * clipping operations in PathOps. Random cases use fixed generator seeds, so a failure repeats on
 * the next run.
 */
#include "render/geometry/VectorPath.h"

#include <gtest/gtest.h>

#include <charconv>
#include <cmath>
#include <cstring>
#include <functional>
#include <limits>
#include <random>

#include "core/base/Errors.h"
#include "render/budget/OperationBudget.h"
#include "render/geometry/PathOps.h"

namespace daduz {
namespace {

// Parsing is checked through the text ToSvg writes, so the writer takes part in every case.
// Relative commands add up from the current point: "m1,2 l3,4 h5 v-6 z" goes to 1+3, 2+4 = 4 6,
// then to 9 6 and 9 0. H and V come out as plain lines and smooth curves as full ones.
TEST(VectorPath, ParsesEveryCommandIntoAbsoluteSegments) {
    struct Case {
        const char* svg;
        const char* written;
    } cases[] = {
        {"M1 2 L3 4 Z", "M1 2L3 4Z"},
        {"m1,2 l3,4 h5 v-6 z", "M1 2L4 6L9 6L9 0Z"},
        {"M0 0 H10 V10 H0 Z", "M0 0L10 0L10 10L0 10Z"},
        {"M0 0 10 0 10 10", "M0 0L10 0L10 10"},  // implicit lines after a move
        {"m1 1 2 2", "M1 1L3 3"},
        {"M0 0Q5 5 10 0T20 0", "M0 0Q5 5 10 0Q15 -5 20 0"},  // reflected control
        {"M0 0C1 2 3 4 5 6S9 10 11 12", "M0 0C1 2 3 4 5 6C7 8 9 10 11 12"},
        {"M0 0S1 1 2 2", "M0 0C0 0 1 1 2 2"},    // S without a previous cubic
        {"M0 0L1 1ZL2 2", "M0 0L1 1ZM0 0L2 2"},  // after a close, from the start
        {"M.5-.5l1e1 2E-1", "M0.5 -0.5L10.5 -0.3"},
        {"M+1 +2", "M1 2"},
        {"M0 0 A0 5 0 0 1 10 0", "M0 0L10 0"},  // a flat arc is a line
        {"  ", ""},
    };
    for (const auto& c : cases) {
        auto p = VectorPath::FromSvg(c.svg);
        ASSERT_TRUE(p.has_value()) << c.svg;
        EXPECT_EQ(p->ToSvg(), c.written) << c.svg;
    }
}

// Bad text gives an empty optional, never a partial path. The list covers a missing opening move,
// missing or surplus numbers, an unknown command, a bare exponent, an arc flag of 2, nan and inf,
// and 1e39, which exceeds the largest float of about 3.4e38.
TEST(VectorPath, RefusesTextThatIsNotPathData) {
    for (const char* bad : {"L1 1", "M1", "M1 2 L3", "M1 2 X3 4", "M1 2 L3 4 5", "M1e 2",
                            "M1 2 A1 1 0 2 0 3 3", "Mnan 1", "Minf 0", "M1e39 0", "hello"}) {
        EXPECT_FALSE(VectorPath::FromSvg(bad).has_value()) << bad;
    }
    // Values below single precision read as zero rather than failing.
    auto tiny = VectorPath::FromSvg("M1e-50 -1e-50");
    ASSERT_TRUE(tiny.has_value());
    EXPECT_EQ(tiny->Point(0).X, 0.0f);
    // ... and are followed by separators like any other number.
    auto commas = VectorPath::FromSvg("M1e-50,2L3,-1e-60,4,5A1,1e-50,0,0,1,6,7");
    ASSERT_TRUE(commas.has_value());
    // The minus sign survives underflow, so -1e-60 is written as -0. The arc's second radius of
    // 1e-50 also reads as zero, which flattens the arc to a line to 6 7.
    EXPECT_EQ(commas->ToSvg(), "M0 2L3 -0L4 5L6 7");
}

TEST(VectorPath, DecimalsReadAsTheNearestFloat) {
    // Short decimals take a quicker road than from_chars; both must agree bit for bit.
    std::mt19937 rng(11);
    for (int i = 0; i < 200000; ++i) {
        const int digits = 1 + int(rng() % 9);
        std::string text = (rng() % 2) ? "-" : "";
        for (int d = 0; d < digits; ++d) {
            text += char('0' + rng() % 10);
        }
        const int point = int(rng() % (digits + 1));
        // The point is placed by counting digits from the end: "-1234" with point 2 becomes
        // "-12.34", and point 0 leaves a trailing point. When point equals the digit count nothing
        // is inserted, so whole numbers are tried too.
        if (point < digits) {
            text.insert(text.end() - point, '.');
        }
        float want = 0;
        std::from_chars(text.data(), text.data() + text.size(), want);
        auto p = VectorPath::FromSvg("M" + text + " 0");
        ASSERT_TRUE(p.has_value()) << text;
        uint32_t a, b;
        float got = p->Point(0).X;
        // Bits are compared because == takes -0 and 0 for equal, and texts such as "-0.00" do turn
        // up.
        std::memcpy(&a, &got, 4);
        std::memcpy(&b, &want, 4);
        ASSERT_EQ(a, b) << text;
    }
}

// Two half circles of radius 10 around 10 10 make a box from 0 to 20. The left and right extremes
// are end points given in the text, while top and bottom arise from the conversion to cubics and
// get the looser tolerance. The last point must equal 0 10 exactly, so the arc has to finish on
// its stated end point and not on a computed one.
TEST(VectorPath, ArcsBecomeCubicsThroughTheEndPoints) {
    auto p = VectorPath::FromSvg("M0 10 A10 10 0 1 1 20 10 A10 10 0 1 1 0 10Z");
    ASSERT_TRUE(p.has_value());
    RectF b = p->TightBounds();
    EXPECT_NEAR(b.Left, 0, 1e-4);
    EXPECT_NEAR(b.Right, 20, 1e-4);
    EXPECT_NEAR(b.Top, 0, 0.01);
    EXPECT_NEAR(b.Bottom, 20, 0.01);
    EXPECT_EQ(p->Points().back(), (PointF{0, 10}));
}

TEST(VectorPath, WrittenTextReadsBackBitForBit) {
    std::mt19937 rng(7);
    std::uniform_int_distribution<uint32_t> bits;
    VectorPath p;
    // Draws any bit pattern and rejects infinities and NaN, since FromSvg refuses those as text.
    // Denormals and negative zero stay in.
    auto f = [&] {
        for (;;) {
            uint32_t u = bits(rng);
            float v;
            std::memcpy(&v, &u, 4);
            if (std::isfinite(v))
                return v;
        }
    };
    p.MoveTo(-0.0f, 0.1f);
    // The smallest denormal and the largest finite float, the two ends of what the text must
    // carry.
    p.LineTo(1e-45f, 3.4028235e38f);
    for (int i = 0; i < 200; ++i) {
        p.CubicTo(f(), f(), f(), f(), f(), f());
        p.QuadTo(f(), f(), f(), f());
        // Drawing on after a close re-opens the contour at its start with a move of its own. That
        // move has to be written and read back as well, or the verb lists below would differ.
        if (i % 7 == 0)
            p.Close();
    }
    auto back = VectorPath::FromSvg(p.ToSvg());
    ASSERT_TRUE(back.has_value());
    ASSERT_EQ(back->Verbs(), p.Verbs());
    for (int32_t i = 0; i < p.PointCount(); ++i) {
        uint32_t a, b;
        float x = p.Point(i).X, y = back->Point(i).X;
        std::memcpy(&a, &x, 4);
        std::memcpy(&b, &y, 4);
        ASSERT_EQ(a, b) << i;
        // This comparison by value cannot tell -0 from 0 in Y; the comparison of the written texts
        // below does.
        EXPECT_EQ(p.Point(i).Y, back->Point(i).Y);
    }
    EXPECT_EQ(back->ToSvg(), p.ToSvg());
    EXPECT_THROW(p.Point(p.PointCount()), std::out_of_range);
}

TEST(VectorPath, NumbersAreWrittenAsToCharsWritesThem) {
    // The text is hashed into scene digests, so the writer's own road for page coordinates
    // must give to_chars' shortest form character for character.
    std::vector<float> values = {0x1p-10f,     std::nextafter(0x1p-10f, 0.0f),
                                 0x1p24f,      std::nextafter(0x1p24f, 0.0f),
                                 16777215.0f,  8388608.0f,
                                 8388609.0f,   1e7f,
                                 1.2e7f,       12345678.0f,
                                 1e6f,         100000.0f,
                                 10000.0f,     0.001f,
                                 0.0015f,      0.3f,
                                 0.1f,         2.5f,
                                 9.999999f,    99.99999f,
                                 1.0f,         0.5f,
                                 34.84375f,    4.327273f,
                                 1e-5f,        3e38f,
                                 1e-45f,       1.17549435e-38f,
                                 3.4028235e38f};
    for (int e = -12; e <= 25; ++e) {
        const float p = std::ldexp(1.0f, e);  // powers of two and their neighbours
        // Spacing between floats changes at a power of two, so the shortest form is worked out
        // differently on either side of it. Both neighbours are therefore tried along with the
        // power itself.
        values.insert(values.end(), {p, std::nextafter(p, 0.0f), std::nextafter(p, 1e30f)});
    }
    std::mt19937 rng(3);
    for (int i = 0; i < 300000; ++i) {
        // Uniform over the bit patterns from 2^-11 to 2^25, so every exponent is visited.
        const uint32_t bits = 0x3A000000u + rng() % (0x4C000000u - 0x3A000000u);
        float v;
        std::memcpy(&v, &bits, 4);
        values.push_back(v);
    }
    VectorPath p;
    std::string want;
    char buf[32];
    // Values are used up in pairs, one point for each pair; the bound leaves out a last value that
    // has no partner.
    for (size_t i = 0; i + 1 < values.size(); i += 2) {
        // Every second pair gets a negative x, so signs are covered without doubling the list.
        const float x = i % 4 == 0 ? values[i] : -values[i], y = values[i + 1];
        p.LineTo(x, y);
        // A line on an empty path begins with an implied move to 0 0, which the expected text has
        // to show once.
        want += i == 0 ? "M0 0L" : "L";
        want.append(buf, std::to_chars(buf, buf + sizeof buf, x).ptr);
        want += ' ';
        want.append(buf, std::to_chars(buf, buf + sizeof buf, y).ptr);
    }
    EXPECT_EQ(p.ToSvg(), want);
}

TEST(VectorPath, BudgetsChargeEveryPoint) {
    auto p = *VectorPath::FromSvg("M0 0L1 2Q3 4 5 6ZL7 8");  // the close re-opens at 0 0
    OperationBudget budget;
    budget.Path(p.BudgetPoints());
    // Six points are charged: the move, the line, two for the quadratic, the re-opening move and
    // the last line. That makes 128 * 6 + 256 = 1024.
    EXPECT_EQ(budget.Accounting().Total(), 128 * 6 + 256);
    VectorPath far;
    far.MoveTo(3e38f, 0);
    // 3e38 * 10 overflows to infinity, and charging such a path throws instead of counting it.
    far = far.Transformed(Affine::Scale(10, 1));  // past single precision
    EXPECT_THROW(budget.Path(far.BudgetPoints()), PraloError);
}

// Bounds follow the curve and not its control points. At t = 0.5 the cubic reaches 0.75 * -10 =
// -7.5 although its controls lie at -10, and the quadratic reaches 0.5 * 20 = 10. An empty path
// gives the default rectangle.
TEST(VectorPath, TightBoundsFollowCurveExtremes) {
    auto p = VectorPath::FromSvg("M0 0C0 -10 10 -10 10 0Q5 20 0 0");
    RectF b = p->TightBounds();
    EXPECT_FLOAT_EQ(b.Top, -7.5f);  // cubic peak at t = 0.5
    EXPECT_FLOAT_EQ(b.Bottom, 10);  // quadratic peak
    EXPECT_FLOAT_EQ(b.Left, 0);
    EXPECT_FLOAT_EQ(b.Right, 10);
    EXPECT_EQ(VectorPath().TightBounds(), RectF{});
}

TEST(VectorPath, RectangleTest) {
    struct Case {
        const char* svg;
        bool rect;
    } cases[] = {
        {"M1 2H11V7H1Z", true},
        {"M1 2V7H11V2Z", true},
        {"M1 2H11V7H1V2", true},    // closed by returning home
        {"M1 2H11V7H1", false},     // open
        {"M1 2H11V7H2Z", false},    // not a rectangle
        {"M1 2H11V2H1Z", false},    // no area
        {"M1 2L11 3V7H1Z", false},  // slanted edge
        {"M1 2H11V7H1ZM20 20H30V30Z", false},
        {"M1 2H11Q11 7 11 7H1Z", false},
    };
    for (const auto& c : cases) {
        auto r = VectorPath::FromSvg(c.svg)->AsRect();
        EXPECT_EQ(r.has_value(), c.rect) << c.svg;
    }
    // Starting at the lower right corner still yields the sides in the order left, top, right,
    // bottom, with left and top the smaller ones.
    EXPECT_EQ(*VectorPath::FromSvg("M11 7H1V2H11Z")->AsRect(), (RectF{1, 2, 11, 7}));
}

TEST(VectorPath, TransformsInSinglePrecision) {
    auto p = *VectorPath::FromSvg("M10 0L20 0");
    auto r = p.Transformed(Affine::RotateDegrees(90, 0, 0));
    // Exact equality holds only because of the snapping: a cosine of 90 degrees computed in
    // floating point is about 6e-17, which would leave a tiny x instead of 0.
    EXPECT_EQ(r.Point(0), (PointF{0, 10}));  // clockwise on a y-down page, snapped exactly
    auto about = p.Transformed(Affine::RotateDegrees(180, 15, 0));
    EXPECT_EQ(about.Point(0), (PointF{20, 0}));
    auto m = Affine::Translate(5, 6) * Affine::Scale(2, 3);
    // The right factor applies first: 20 * 2 + 5 = 45 and 0 * 3 + 6 = 6. The other order would
    // give 50 and 18.
    EXPECT_EQ(p.Transformed(m).Point(1), (PointF{45, 6}));
}

TEST(VectorPath, FlatteningStaysWithinTolerance) {
    auto circle = *VectorPath::FromSvg("M0 50A50 50 0 1 1 100 50A50 50 0 1 1 0 50Z");
    for (float tol : {1.0f, 0.1f, 0.01f}) {
        auto lines = circle.Flatten(tol);
        ASSERT_EQ(lines.size(), 1u);
        EXPECT_TRUE(lines[0].Closed);
        const auto& pts = lines[0].Points;
        for (size_t i = 0; i < pts.size(); ++i) {
            // The modulo brings in the closing edge from the last point back to the first.
            PointF a = pts[i], b = pts[(i + 1) % pts.size()];
            double mx = (a.X + b.X) / 2 - 50, my = (a.Y + b.Y) / 2 - 50;
            // A chord of a circle lies farthest inside at its midpoint, so 50 minus the midpoint's
            // distance from the centre is the flattening error. For a tolerance of 0.1 the limit
            // is 0.152.
            EXPECT_LT(50 - std::hypot(mx, my), tol * 1.5 + 0.002);
        }
    }
}

TEST(VectorPath, FarControlPointsFlattenIntoAtMostAThousandPieces) {
    // Wang's bound for these exceeds what an int holds; infinite spans give inf or NaN.
    constexpr float kInf = std::numeric_limits<float>::infinity();
    const struct {
        const char* name;
        float x1, y1, x2, y2;
    } cases[] = {
        {"far", 3e38f, -3e38f, -3e38f, 3e38f},
        {"infinite", kInf, 0, 0, kInf},
        {"opposite infinities", kInf, -kInf, -kInf, kInf},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        VectorPath quad;
        quad.MoveTo(0, 0);
        quad.QuadTo(c.x1, c.y1, 10, 10);
        VectorPath cubic;
        cubic.MoveTo(0, 0);
        cubic.CubicTo(c.x1, c.y1, c.x2, c.y2, 10, 10);
        for (const VectorPath* p : {&quad, &cubic}) {
            // The tiny tolerance pushes the wanted number of pieces to its cap. A thousand pieces
            // have 1001 points, and the last must be the exact end point even where the points
            // between are not finite.
            const auto lines = p->Flatten(1e-20f);
            ASSERT_EQ(lines.size(), 1u);
            EXPECT_GE(lines[0].Points.size(), 2u);
            EXPECT_LE(lines[0].Points.size(), 1001u);
            EXPECT_EQ(lines[0].Points.back(), (PointF{10, 10}));
        }
    }
}

TEST(PathOps, UnionIntersectionAndSimplify) {
    auto a = *VectorPath::FromSvg("M0 0H10V10H0Z");
    auto b = *VectorPath::FromSvg("M5 5H15V15H5Z");
    // Shoelace sum over all rings before the sign is dropped, so a hole is subtracted only when
    // its ring runs opposite to the outer one.
    auto area = [](const VectorPath& p) {
        double s = 0;
        for (const auto& l : p.Flatten(0.01f)) {
            for (size_t i = 0; i < l.Points.size(); ++i) {
                PointF u = l.Points[i], v = l.Points[(i + 1) % l.Points.size()];
                s += double(u.X) * v.Y - double(v.X) * u.Y;
            }
        }
        return std::fabs(s) / 2;
    };
    // 100 + 100 less the shared 5 by 5 square gives 175.
    EXPECT_NEAR(area(PathOps::Union({a, b})), 175, 1e-3);
    auto common = PathOps::Intersect(a, b);
    EXPECT_NEAR(area(common), 25, 1e-3);
    EXPECT_EQ(*common.AsRect(), (RectF{5, 5, 10, 10}));
    // A ring inside a ring: even-odd leaves a hole, winding fills it.
    auto rings = *VectorPath::FromSvg("M0 0H10V10H0ZM2 2H8V8H2Z", true);
    EXPECT_NEAR(area(PathOps::Simplify(rings)), 64, 1e-3);  // the hole ring runs the other way
    rings.SetEvenOdd(false);
    // Both source rings run the same way, so the inner square has winding number 2 and stays
    // filled: 100 instead of 100 - 36 = 64.
    EXPECT_NEAR(area(PathOps::Simplify(rings)), 100, 1e-3);
}

// Paths of straight lines go to the clipper without being flattened first; their rings
// must be those flattening makes. A contour with a curve that flattens to a single point
// (dropped) sends the same path the flattening way, so both must simplify alike.
TEST(PathOps, SimplifyOfStraightLinesIsThatOfFlattenedRings) {
    const auto rects = [](VectorPath& p, std::initializer_list<RectF> list) {
        for (const RectF& r : list) {
            p.AddRect(r);
        }
    };
    const auto lines = [](VectorPath& p, std::initializer_list<PointF> to) {
        for (const PointF& q : to) {
            p.LineTo(q.X, q.Y);
        }
    };
    struct Case {
        const char* what;
        std::function<void(VectorPath&)> make;
    } const cases[] = {
        {"touching and overlapping modules",
         [&](VectorPath& p) {
             rects(p, {{0, 0, 1, 1}, {1, 0, 2, 1}, {0, 1, 1, 2}, {1.5f, 1.5f, 3, 3}, {2, 0, 3, 1}});
         }},
        {"zero-wide and repeated rectangles",
         [&](VectorPath& p) { rects(p, {{0, 0, 0, 5}, {0, 0, 4, 4}, {0, 0, 4, 4}, {1, 1, 1, 1}}); }},
        {"repeated points, closing point on the first",
         [&](VectorPath& p) {
             // A zero-length first line, a doubled corner and a last line back to the start, so
             // that the close adds no length.
             p.MoveTo(0, 0);
             lines(p, {{0, 0}, {6, 0}, {6, 0}, {6, 6}, {0, 0}});
             p.Close();
         }},
        {"lines after a close, open contours, closes of nothing",
         [&](VectorPath& p) {
             // No move comes first, so these lines start from 0 0, as do the ones after the close.
             lines(p, {{5, 0}, {5, 5}});
             p.Close();
             lines(p, {{9, 0}, {9, 9}});
             p.MoveTo(20, 20);
             lines(p, {{25, 20}, {25, 26}});
             p.MoveTo(30, 30);
             p.Close();
             p.Close();
         }},
        {"even-odd rings", [&](VectorPath& p) {
             rects(p, {{0, 0, 10, 10}, {2, 2, 8, 8}, {4, 4, 6, 6}});
             p.SetEvenOdd(true);
         }}};
    for (const Case& c : cases) {
        VectorPath straight;
        c.make(straight);
        // The copy takes the fill rule along, so the even-odd case is compared under the same rule
        // both ways.
        VectorPath curved = straight;
        curved.MoveTo(1000, 1000);
        curved.QuadTo(1000, 1000, 1000, 1000);
        EXPECT_EQ(PathOps::Simplify(straight), PathOps::Simplify(curved)) << c.what;
        // Without this, two results that were both empty would pass as equal.
        EXPECT_FALSE(PathOps::Simplify(straight).IsEmpty()) << c.what;
    }
}

}  // namespace
}  // namespace daduz
