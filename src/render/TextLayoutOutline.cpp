/*
 * Converts glyph outlines to and from SVG path text, cuts them to a rectangle and measures their
 * exact extent. An outline is a list of verbs beside a flat list of points, and each walk over it
 * keeps a point index that advances by the verb's point count. Cutting goes through Clipper's
 * integer polygons, so curves are flattened on the way in and come back as straight lines.
 */
#include "render/TextLayoutOutline.h"

#include <clipper.hpp>

#include <algorithm>
#include <charconv>
#include <cmath>
#include <cstdlib>

namespace daduz {

namespace {

using Verb = GlyphOutline::Verb;
using Point = GlyphOutline::Point;

// Without a precision, to_chars gives the shortest text that reads back as the same float, with a
// point as decimal sign in any locale. 32 bytes hold any float in that form.
void AppendNumber(std::string& out, float v) {
    if (v == 0) {
        v = 0;  // no "-0"
    }
    char buf[32];
    auto r = std::to_chars(buf, buf + sizeof buf, v);
    out.append(buf, r.ptr);
}

void AppendPoints(std::string& out, const Point* p, int n) {
    for (int i = 0; i < n; ++i) {
        if (i > 0) {
            out += ' ';
        }
        AppendNumber(out, p[i].x);
        out += ' ';
        AppendNumber(out, p[i].y);
    }
}

// Has to match the number of points stored for each verb; a wrong count would shift the points of
// every later verb.
int PointCount(Verb v) {
    switch (v) {
        case Verb::Move:
        case Verb::Line:
            return 1;
        case Verb::Quad:
            return 2;
        case Verb::Cubic:
            return 3;
        case Verb::Close:
            return 0;
    }
    return 0;
}

// Curves become polylines fine enough (0.01 pt at label sizes) for cutting at the frame.
constexpr double kScale = 65536.0;
// Each curve becomes 16 chords, evenly spaced in t rather than in length.
constexpr int kCurveSteps = 16;

// Clipper works on integers, so coordinates are scaled and rounded: 1.5 becomes 98304. Intersect
// divides by the same factor on the way back.
ClipperLib::IntPoint ToInt(double x, double y) {
    return {static_cast<ClipperLib::cInt>(std::llround(x * kScale)),
            static_cast<ClipperLib::cInt>(std::llround(y * kScale))};
}

// Each Move starts a new polygon and the other verbs add to the last one, so an outline has to
// begin with a Move before any line or curve. Close adds nothing, because the polygons are handed
// to Clipper as closed.
ClipperLib::Paths Flatten(const GlyphOutline& outline) {
    ClipperLib::Paths paths;
    size_t pi = 0;
    Point last{0, 0};
    for (Verb v : outline.verbs) {
        const Point* p = outline.points.data() + pi;
        switch (v) {
            case Verb::Move:
                paths.emplace_back();
                paths.back().push_back(ToInt(p[0].x, p[0].y));
                last = p[0];
                break;
            case Verb::Line:
                paths.back().push_back(ToInt(p[0].x, p[0].y));
                last = p[0];
                break;
            case Verb::Quad:
                // Starts at step 1 because the curve's start point is already in the polygon; the
                // last step, t = 1, lands on its end point.
                for (int s = 1; s <= kCurveSteps; ++s) {
                    const double t = static_cast<double>(s) / kCurveSteps, u = 1 - t;
                    paths.back().push_back(
                        ToInt(u * u * last.x + 2 * u * t * p[0].x + t * t * p[1].x,
                              u * u * last.y + 2 * u * t * p[0].y + t * t * p[1].y));
                }
                last = p[1];
                break;
            case Verb::Cubic:
                for (int s = 1; s <= kCurveSteps; ++s) {
                    const double t = static_cast<double>(s) / kCurveSteps, u = 1 - t;
                    const double a = u * u * u, b = 3 * u * u * t, c = 3 * u * t * t, d = t * t * t;
                    paths.back().push_back(
                        ToInt(a * last.x + b * p[0].x + c * p[1].x + d * p[2].x,
                              a * last.y + b * p[0].y + c * p[1].y + d * p[2].y));
                }
                last = p[2];
                break;
            case Verb::Close:
                break;
        }
        pi += static_cast<size_t>(PointCount(v));
    }
    return paths;
}

void Extend(GlyphOutline::Bounds& b, bool& any, double x, double y) {
    const float fx = static_cast<float>(x), fy = static_cast<float>(y);
    // The first point sets the whole box; growing from a zero box would wrongly take in the
    // origin.
    if (!any) {
        b = {fx, fy, fx, fy};
        any = true;
        return;
    }
    b.left = std::min(b.left, fx);
    b.right = std::max(b.right, fx);
    b.top = std::min(b.top, fy);
    b.bottom = std::max(b.bottom, fy);
}

}  // namespace

std::string TextLayoutOutline::Svg(const GlyphOutline& outline) {
    std::string out;
    size_t pi = 0;
    for (Verb v : outline.verbs) {
        // Indexed by the verb's numeric value, so the letters have to stay in the order of the
        // Verb enum.
        static constexpr char kLetters[] = {'M', 'L', 'Q', 'C', 'Z'};
        out += kLetters[static_cast<int>(v)];
        AppendPoints(out, outline.points.data() + pi, PointCount(v));
        pi += static_cast<size_t>(PointCount(v));
    }
    return out;
}

// Reads the form that Svg writes: absolute, upper-case commands, each with its own letter. Spaces
// and commas may separate tokens; anything else, including a repeated coordinate pair as in "M0 0
// 10 0", gives no result. Empty text gives an empty outline.
std::optional<GlyphOutline> TextLayoutOutline::Parse(std::string_view svg) {
    GlyphOutline out;
    size_t i = 0;
    auto skip = [&] {
        while (i < svg.size() && (svg[i] == ' ' || svg[i] == ',')) {
            ++i;
        }
    };
    auto number = [&](float& v) {
        skip();
        const char* begin = svg.data() + i;
        auto r = std::from_chars(begin, svg.data() + svg.size(), v);
        if (r.ec != std::errc()) {
            return false;
        }
        i += static_cast<size_t>(r.ptr - begin);
        return true;
    };
    // True while a contour is under way. A line or curve needs a Move since the start or the last
    // Close, so "M0 0ZL5 5" is refused; this also gives Flatten the polygon it appends to.
    bool open = false;
    while (true) {
        skip();
        if (i == svg.size()) {
            break;
        }
        Verb v;
        switch (svg[i]) {
            case 'M':
                v = Verb::Move;
                break;
            case 'L':
                v = Verb::Line;
                break;
            case 'Q':
                v = Verb::Quad;
                break;
            case 'C':
                v = Verb::Cubic;
                break;
            case 'Z':
                v = Verb::Close;
                break;
            default:
                return std::nullopt;
        }
        ++i;
        if (v != Verb::Move && v != Verb::Close && !open) {
            return std::nullopt;
        }
        open = v != Verb::Close;
        out.verbs.push_back(v);
        for (int k = 0; k < PointCount(v); ++k) {
            Point p{};
            if (!number(p.x) || !number(p.y)) {
                return std::nullopt;
            }
            out.points.push_back(p);
        }
    }
    return out;
}

GlyphOutline TextLayoutOutline::Intersect(const GlyphOutline& outline, Rect frame) {
    const auto b = outline.ControlBounds();
    // A curve stays within the box of its control points, so when that box fits the frame the
    // outline is returned untouched and keeps its true curves. Touching the edge counts as inside.
    if (b.left >= frame.left && b.right <= frame.right && b.top >= frame.top &&
        b.bottom <= frame.bottom) {
        return outline;
    }
    ClipperLib::Clipper clipper;
    clipper.AddPaths(Flatten(outline), ClipperLib::ptSubject, true);
    ClipperLib::Path rect{ToInt(frame.left, frame.top), ToInt(frame.right, frame.top),
                          ToInt(frame.right, frame.bottom), ToInt(frame.left, frame.bottom)};
    clipper.AddPath(rect, ClipperLib::ptClip, true);
    ClipperLib::Paths solution;
    // With the non-zero rule, an inner contour running against its outer one stays a hole. An
    // outline wholly outside the frame gives an empty solution, and so an empty outline.
    clipper.Execute(ClipperLib::ctIntersection, solution, ClipperLib::pftNonZero,
                    ClipperLib::pftNonZero);
    GlyphOutline out;
    for (const auto& path : solution) {
        // Fewer than three points enclose no area.
        if (path.size() < 3) {
            continue;
        }
        for (size_t k = 0; k < path.size(); ++k) {
            out.verbs.push_back(k == 0 ? Verb::Move : Verb::Line);
            out.points.push_back({static_cast<float>(path[k].X / kScale),
                                  static_cast<float>(path[k].Y / kScale)});
        }
        // Clipper does not repeat the first vertex at the end, so the last side exists only
        // through this Close.
        out.verbs.push_back(Verb::Close);
    }
    return out;
}

// Takes each segment's end point and the places inside a curve where x or y turns back; the start
// point is already in from the verb before. An outline without points returns the bounds as
// default-constructed.
GlyphOutline::Bounds TextLayoutOutline::TightBounds(const GlyphOutline& outline) {
    GlyphOutline::Bounds b;
    bool any = false;
    size_t pi = 0;
    Point last{0, 0};
    for (Verb v : outline.verbs) {
        const Point* p = outline.points.data() + pi;
        switch (v) {
            case Verb::Move:
            case Verb::Line:
                Extend(b, any, p[0].x, p[0].y);
                last = p[0];
                break;
            case Verb::Quad: {
                Extend(b, any, p[1].x, p[1].y);
                // Extremes where the derivative of each coordinate is zero.
                for (int axis = 0; axis < 2; ++axis) {
                    const double a = axis ? last.y : last.x, c = axis ? p[0].y : p[0].x,
                                 e = axis ? p[1].y : p[1].x;
                    const double den = a - 2 * c + e;
                    // A zero denominator means the control value lies midway between the ends, so
                    // this coordinate runs evenly and the end points suffice.
                    if (den != 0) {
                        // For values 0, 10, 0 the denominator is -20 and t is 0.5, where the curve
                        // reaches 5, although its control point lies at 10.
                        const double t = (a - c) / den;
                        // t of 0 or 1 is an end point, already counted; outside that range the
                        // turn is not on the drawn part.
                        if (t > 0 && t < 1) {
                            const double u = 1 - t;
                            Extend(b, any, u * u * last.x + 2 * u * t * p[0].x + t * t * p[1].x,
                                   u * u * last.y + 2 * u * t * p[0].y + t * t * p[1].y);
                        }
                    }
                }
                last = p[1];
                break;
            }
            case Verb::Cubic: {
                Extend(b, any, p[2].x, p[2].y);
                for (int axis = 0; axis < 2; ++axis) {
                    const double p0 = axis ? last.y : last.x, p1 = axis ? p[0].y : p[0].x,
                                 p2 = axis ? p[1].y : p[1].x, p3 = axis ? p[2].y : p[2].x;
                    // Derivative coefficients: a t^2 + b t + c.
                    const double a = -p0 + 3 * p1 - 3 * p2 + p3, bb = 2 * (p0 - 2 * p1 + p2),
                                 c = p1 - p0;
                    // The common factor 3 of the derivative is left out, which does not move its
                    // roots. Values 0, 10, -10, 0 give a = 60, bb = -60, c = 10 and turns at t of
                    // about 0.79 and 0.21.
                    double roots[2];
                    int n = 0;
                    // Without a squared term the quadratic formula would divide by zero, so the
                    // linear equation is solved instead: values 0, 10, 10, 0 give bb = -20, c =
                    // 10, t = 0.5 and a peak of 7.5. If bb is zero too, the derivative is constant
                    // and there is no turn.
                    if (std::fabs(a) < 1e-12) {
                        if (bb != 0) {
                            roots[n++] = -c / bb;
                        }
                    } else {
                        const double disc = bb * bb - 4 * a * c;
                        // A negative discriminant means the coordinate never turns, so its end
                        // points are its extremes.
                        if (disc >= 0) {
                            const double s = std::sqrt(disc);
                            roots[n++] = (-bb + s) / (2 * a);
                            roots[n++] = (-bb - s) / (2 * a);
                        }
                    }
                    for (int r = 0; r < n; ++r) {
                        const double t = roots[r];
                        if (t > 0 && t < 1) {
                            const double u = 1 - t, k0 = u * u * u, k1 = 3 * u * u * t,
                                         k2 = 3 * u * t * t, k3 = t * t * t;
                            // Both coordinates are taken at this t although only one has its
                            // extreme there; the point lies on the curve, so it cannot make the
                            // box too large.
                            Extend(b, any, k0 * last.x + k1 * p[0].x + k2 * p[1].x + k3 * p[2].x,
                                   k0 * last.y + k1 * p[0].y + k2 * p[1].y + k3 * p[2].y);
                        }
                    }
                }
                last = p[2];
                break;
            }
            case Verb::Close:
                break;
        }
        pi += static_cast<size_t>(PointCount(v));
    }
    return b;
}

// Lists the corners from the top left by way of the top right; Close draws the left side, so four
// points are enough.
GlyphOutline TextLayoutOutline::Rectangle(float left, float top, float right, float bottom) {
    GlyphOutline r;
    r.verbs = {Verb::Move, Verb::Line, Verb::Line, Verb::Line, Verb::Close};
    r.points = {{left, top}, {right, top}, {right, bottom}, {left, bottom}};
    return r;
}

}  // namespace daduz
