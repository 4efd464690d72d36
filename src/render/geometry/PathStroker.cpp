/*
 * Builds a stroke as many simple overlapping rings and settles the overlaps only at the end. The
 * path is flattened, contours are cut into dashes if the style has a usable pattern, and a builder
 * appends the rings of each resulting run to one growing list. The two public entry points share
 * all of this and differ in the last step: one has the union of the rings computed, the other just
 * turns them the same way. The dash counter spans all contours of a call, and running out of
 * memory surfaces as PraloError.
 */
#include "render/geometry/PathStroker.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <new>
#include <stdexcept>

#include "core/base/Errors.h"
#include "render/geometry/PathOps.h"

namespace daduz {

namespace {

using Ring = std::vector<PointF>;

struct Vec {
    double x = 0, y = 0;
};

Vec Sub(PointF a, PointF b) {
    return {double(a.X) - b.X, double(a.Y) - b.Y};
}
PointF At(PointF p, double dx, double dy) {
    return {static_cast<float>(p.X + dx), static_cast<float>(p.Y + dy)};
}

// `smooth[i]` belongs to `pts[i]` and marks a vertex inside a flattened curve, so both lists grow
// and shrink together. Neighbouring points must differ, because the builder divides by segment
// lengths; a closed run does not repeat its first point.
struct Run {
    std::vector<PointF> pts;
    std::vector<bool> smooth;
    bool closed = false;
    // Direction of travel, for the caps of a zero-length dash.
    Vec dir{1, 0};
};

class Builder {
  public:
    Builder(const StrokeStyle& s, float tolerance)
        : style_(s), hw_(s.Width / 2.0), tol_(tolerance) {
        // Enough sides that a circle stays within the tolerance (cairo's pen does the same).
        const double r = std::max(hw_, 1e-6);
        // A side spanning the angle 2 × step strays from the circle by r × (1 - cos(step)), set
        // here to the tolerance. For width 2 and tolerance 0.01, step = acos(0.99) ≈ 0.1415 and π
        // / step ≈ 22.2, so 23 sides. The clamp keeps acos defined when the tolerance exceeds the
        // pen's diameter.
        const double ratio = std::clamp(1.0 - tol_ / r, -1.0, 1.0);
        const double step = std::acos(ratio);
        sides_ = step > 0 ? std::clamp(static_cast<int>(std::ceil(M_PI / step)), 8, 720) : 720;
    }

    void Stroke(const Run& run) {
        const auto& p = run.pts;
        const size_t n = p.size();
        if (n == 1) {
            Dot(p[0], run.dir);
            return;
        }
        // A closed run has one more segment, from the last point back to the first, and a join at
        // every vertex. An open run joins only at its inner vertices.
        const size_t segs = run.closed ? n : n - 1;
        for (size_t i = 0; i < segs; ++i) {
            Segment(p[i], p[(i + 1) % n]);
        }
        const size_t firstJoin = run.closed ? 0 : 1;
        const size_t lastJoin = run.closed ? n : n - 1;
        for (size_t i = firstJoin; i < lastJoin; ++i) {
            const PointF prev = p[(i + n - 1) % n], v = p[i], next = p[(i + 1) % n];
            Join(prev, v, next, run.smooth[i]);
        }
        if (!run.closed) {
            // The neighbour goes second, so the direction from it points out of the stroke at both
            // ends.
            Cap(p[0], p[1]);
            Cap(p[n - 1], p[n - 2]);
        }
    }

    // Caps of a segment of no length: a disc, or a square turned along `dir`.
    void Dot(PointF c, Vec dir) {
        if (style_.Cap == StrokeCap::Round) {
            Circle(c);
        } else if (style_.Cap == StrokeCap::Square) {
            // `dir` may have any length but zero.
            const double len = std::hypot(dir.x, dir.y);
            const double ux = dir.x / len * hw_, uy = dir.y / len * hw_;
            rings_.push_back({At(c, -ux - uy, -uy + ux), At(c, ux - uy, uy + ux),
                              At(c, ux + uy, uy - ux), At(c, -ux + uy, -uy - ux)});
        }
    }

    std::vector<Ring>& Rings() { return rings_; }

  private:
    // The direction of travel turned by a quarter, half the width long. From (0, 0) to (10, 0) at
    // width 2 it is (0, 1), and Segment's rectangle spans y from 1 to -1. The points must differ.
    Vec Normal(PointF a, PointF b) const {
        Vec d = Sub(b, a);
        const double len = std::hypot(d.x, d.y);
        return {-d.y / len * hw_, d.x / len * hw_};
    }

    void Segment(PointF a, PointF b) {
        const Vec nn = Normal(a, b);
        rings_.push_back(
            {At(a, nn.x, nn.y), At(b, nn.x, nn.y), At(b, -nn.x, -nn.y), At(a, -nn.x, -nn.y)});
    }

    void Join(PointF prev, PointF v, PointF next, bool smooth) {
        const Vec n1 = Normal(prev, v), n2 = Normal(v, next);
        const Vec u1 = Sub(v, prev), u2 = Sub(next, v);
        const double l1 = std::hypot(u1.x, u1.y), l2 = std::hypot(u2.x, u2.y);
        const double cross = (u1.x * u2.y - u1.y * u2.x) / (l1 * l2);
        const double dot = (u1.x * u2.x + u1.y * u2.y) / (l1 * l2);
        // Going straight on, the two rectangles already meet edge to edge. The test of `dot`
        // excludes a full reversal, whose cross product is zero too but which still needs its
        // join.
        if (std::fabs(cross) < 1e-9 && dot > 0) {
            return;
        }
        StrokeJoin join = style_.Join;
        if (smooth) {
            // Inside a flattened curve the turns are tiny: a miter follows the curve's own
            // offset; a sharp turn there (a cusp) is rounded as the curve would be.
            join = dot > 0.9 ? StrokeJoin::Miter : StrokeJoin::Round;
        }
        // Picks the outer side of the turn, where the rectangles leave a wedge open; on the inner
        // side they overlap. Going (1, 0) then (0, 1) gives cross = 1, so s = -1 and the first
        // normal (0, h) becomes (0, -h).
        const double s = cross > 0 ? -1.0 : 1.0;
        const PointF a = At(v, s * n1.x, s * n1.y), b = At(v, s * n2.x, s * n2.y);
        switch (join) {
            case StrokeJoin::Round:
                Circle(v);
                return;
            case StrokeJoin::Miter: {
                // Miter length over stroke width. A right angle has dot = 0 and ratio √2 ≈ 1.41; a
                // limit of 4 is passed once dot drops below 2 / 16 - 1 = -0.875. The floor avoids
                // a division by zero on a reversal.
                const double ratio = std::sqrt(2.0 / std::max(1e-12, 1.0 + dot));
                if (smooth || ratio <= style_.MiterLimit) {
                    // The sum of the normals points along the miter, and k stretches it to where
                    // the outer edges cross. In the right-angle turn above k = 1, and the tip lies
                    // at (h, -h) from v.
                    const double k = 1.0 / (1.0 + dot);
                    const PointF tip = At(v, s * (n1.x + n2.x) * k, s * (n1.y + n2.y) * k);
                    rings_.push_back({v, a, tip, b});
                    return;
                }
                [[fallthrough]];
            }
            case StrokeJoin::Bevel:
                rings_.push_back({v, a, b});
                return;
        }
    }

    // The cap at `end`, whose segment comes from `from`.
    void Cap(PointF end, PointF from) {
        if (style_.Cap == StrokeCap::Butt) {
            return;
        }
        if (style_.Cap == StrokeCap::Round) {
            // A whole disc will do, since the half lying over the segment adds nothing to the
            // covered area.
            Circle(end);
            return;
        }
        Vec d = Sub(end, from);
        const double len = std::hypot(d.x, d.y);
        const double ux = d.x / len * hw_, uy = d.y / len * hw_;
        const double nx = -uy, ny = ux;
        rings_.push_back({At(end, nx, ny), At(end, nx + ux, ny + uy), At(end, -nx + ux, -ny + uy),
                          At(end, -nx, -ny)});
    }

    void Circle(PointF c) {
        Ring ring;
        ring.reserve(sides_);
        for (int i = 0; i < sides_; ++i) {
            const double t = 2 * M_PI * i / sides_;
            ring.push_back(At(c, hw_ * std::cos(t), hw_ * std::sin(t)));
        }
        rings_.push_back(std::move(ring));
    }

    // Held by reference, so the style must outlive the builder.
    const StrokeStyle& style_;
    double hw_;
    double tol_;
    int sides_ = 8;
    std::vector<Ring> rings_;
};

// On false the stroke is solid and `out` may hold part of the list, so it is read only on true.
// The negated comparison rejects NaN along with negative lengths.
bool DashPattern(const StrokeStyle& s, std::vector<double>& out) {
    if (s.Dashes.empty()) {
        return false;
    }
    double sum = 0;
    for (float d : s.Dashes) {
        if (!(d >= 0) || !std::isfinite(d)) {
            return false;
        }
        out.push_back(d);
        sum += d;
    }
    if (out.size() % 2 == 1) {
        out.insert(out.end(), out.begin(), out.end());
        sum *= 2;
    }
    return sum > 0;
}

// Splits one contour into its "on" runs.
std::vector<Run> Dash(const VectorPath::Polyline& line, const std::vector<double>& pattern,
                      double phase, int64_t& dashes) {
    double total = 0;
    for (double d : pattern) {
        total += d;
    }
    // Brings the phase into one period, then walks it forward. With lengths 3 and 2, phase 4 uses
    // up the 3 and lies 1 into the gap, so the contour starts off with 1 to go; phase -1 wraps to
    // 4 and starts alike.
    phase = std::fmod(phase, total);
    if (phase < 0) {
        phase += total;
    }
    size_t idx = 0;
    // At phase 0 the pattern starts with its first interval even when that has no
    // length (a dot with round or square caps), as cairo and SVG do.
    while (phase > 0 && phase >= pattern[idx]) {
        phase -= pattern[idx];
        idx = (idx + 1) % pattern.size();
    }
    double left = pattern[idx] - phase;  // what remains of the current interval
    bool on = idx % 2 == 0;
    const bool startsOn = on;

    std::vector<Run> runs;
    Vec dir{1, 0};
    auto open = [&](PointF p) {
        // Also ends a dash too short to move the position along the segment any more.
        if (++dashes > PathStroker::kMaxDashes) {
            throw PraloError("OPERATION_STAGING_CAP", "");
        }
        runs.push_back({});
        runs.back().pts.push_back(p);
        runs.back().smooth.push_back(false);
        runs.back().dir = dir;
    };
    auto extend = [&](PointF p, bool smooth) {
        Run& r = runs.back();
        // Dropping the repeat leaves a dash of no length with a single point, which Stroke hands
        // to Dot.
        if (r.pts.back() == p) {
            return;
        }
        r.pts.push_back(p);
        r.smooth.push_back(smooth);
    };
    const auto& pts = line.Points;
    const size_t n = pts.size();
    const size_t segs = line.Closed ? n : n - 1;
    if (on) {
        open(pts[0]);
    }
    for (size_t i = 0; i < segs; ++i) {
        const PointF a = pts[i], b = pts[(i + 1) % n];
        const double len = std::hypot(double(b.X) - a.X, double(b.Y) - a.Y);
        dir = Sub(b, a);
        // A run that has no length yet takes the direction of the segment ahead of it.
        if (on && runs.back().pts.size() == 1) {
            runs.back().dir = dir;
        }
        double pos = 0;
        // Strict, so an interval ending right on a vertex switches in the next segment, with that
        // segment's direction, and one ending with the contour opens no extra dash. With 3 on and
        // 2 off, a segment of length 10 yields 0 to 3 and 5 to 8, and leaves 0 of the gap.
        while (len - pos > left) {
            pos += left;
            const double t = pos / len;
            const PointF q{static_cast<float>(a.X + (b.X - a.X) * t),
                           static_cast<float>(a.Y + (b.Y - a.Y) * t)};
            if (on) {
                extend(q, false);
            } else {
                open(q);
            }
            on = !on;
            idx = (idx + 1) % pattern.size();
            left = pattern[idx];
        }
        left -= len - pos;
        if (on) {
            const size_t bi = (i + 1) % n;
            extend(b, bi != 0 && line.Smooth[bi]);
        }
    }
    // A closed contour that is "on" both where it starts and where it ends joins up.
    if (line.Closed && on && startsOn && runs.size() > 1) {
        Run last = std::move(runs.back());
        runs.pop_back();
        Run& first = runs.front();
        // `last` ends on the point where `first` begins, so that point is taken once. It then gets
        // a join instead of two caps.
        last.pts.insert(last.pts.end(), first.pts.begin() + 1, first.pts.end());
        last.smooth.insert(last.smooth.end(), first.smooth.begin() + 1, first.smooth.end());
        first = std::move(last);
    } else if (line.Closed && on && startsOn && runs.size() == 1 && left > 0) {
        // The whole contour is one dash: it strokes as closed.
        runs.front().pts.pop_back();
        // The closing segment came back to point 0, which a closed run must not hold twice.
        runs.front().smooth.pop_back();
        runs.front().closed = true;
    }
    return runs;
}

// The pieces of a stroke; bad_alloc and length_error pass through.
std::vector<Ring> Rings(const VectorPath& path, const StrokeStyle& style, float tolerance,
                        const DashCharge& charge) {
    // The negated test refuses NaN as well as zero and negative widths.
    if (!(style.Width > 0) || !std::isfinite(style.Width)) {
        return {};
    }
    Builder builder(style, tolerance);
    std::vector<double> pattern;
    const bool dashed = DashPattern(style, pattern);
    int64_t dashes = 0;
    for (const auto& line : path.Flatten(tolerance)) {
        if (line.Points.size() == 1) {
            // A contour reduced to one point still shows its caps if a segment or a close was
            // drawn there; a bare move leaves no mark.
            if (line.HasSegment) {
                builder.Dot(line.Points[0], {1, 0});
            }
            continue;
        }
        if (!dashed) {
            builder.Stroke({line.Points, line.Smooth, line.Closed});
            continue;
        }
        for (const Run& run : Dash(line, pattern, style.DashPhase, dashes)) {
            // Rings from this index on belong to the current dash. A straight dash with butt caps
            // is charged 4 points; with 23-sided round caps, 4 + 23 + 23 = 50. Solid strokes are
            // not charged.
            const size_t first = builder.Rings().size();
            builder.Stroke(run);
            if (charge) {
                size_t points = 0;
                for (size_t i = first; i < builder.Rings().size(); ++i) {
                    points += builder.Rings()[i].size();
                }
                charge(static_cast<int32_t>(std::min<size_t>(points, INT32_MAX)));
            }
        }
    }
    // Rings() returns a reference, so without the move the whole list would be copied.
    return std::move(builder.Rings());
}

// Every piece counts +1 under non-zero winding: each ring is written turned one way.
VectorPath OrientedPieces(const std::vector<Ring>& rings) {
    VectorPath out;
    for (const Ring& ring : rings) {
        double area = 0;  // twice the signed area
        for (size_t i = 0; i < ring.size(); ++i) {
            const PointF a = ring[i], b = ring[(i + 1) % ring.size()];
            area += double(a.X) * b.Y - double(b.X) * a.Y;
        }
        if (ring.size() < 3 || area == 0) {
            continue;
        }
        const size_t n = ring.size();
        for (size_t k = 0; k < n; ++k) {
            // A ring of negative area is read backwards. Otherwise it would cancel an overlapping
            // positive one, 1 - 1 = 0, and leave a hole.
            const PointF p = ring[area > 0 ? k : n - 1 - k];
            if (k == 0) {
                out.MoveTo(p.X, p.Y);
            } else {
                out.LineTo(p.X, p.Y);
            }
        }
        out.Close();
    }
    return out;
}

}  // namespace

VectorPath PathStroker::Stroke(const VectorPath& path, const StrokeStyle& style, float tolerance,
                               const DashCharge& charge) {
    // Exceptions from `charge` pass through unchanged unless they are of the two types caught
    // here.
    try {
        return PathOps::UnionRings(Rings(path, style, tolerance, charge));
    } catch (const std::bad_alloc&) {
        throw PraloError("OPERATION_STAGING_CAP", "");
    } catch (const std::length_error&) {
        throw PraloError("OPERATION_STAGING_CAP", "");
    }
}

VectorPath PathStroker::StrokePieces(const VectorPath& path, const StrokeStyle& style,
                                     float tolerance, const DashCharge& charge) {
    try {
        return OrientedPieces(Rings(path, style, tolerance, charge));
    } catch (const std::bad_alloc&) {
        throw PraloError("OPERATION_STAGING_CAP", "");
    } catch (const std::length_error&) {
        throw PraloError("OPERATION_STAGING_CAP", "");
    }
}

}  // namespace daduz
