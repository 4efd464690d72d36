#include "render/geometry/PathOps.h"

#include <algorithm>
#include <clipper.hpp>
#include <cmath>

namespace daduz {

namespace {

// Clipper works on integers: 1/4096 of a point keeps sub-pixel accuracy at 2,400 dpi
// while page coordinates stay in Clipper's fast 30-bit range.
constexpr double kScale = 4096.0;

// Clipper refuses coordinates past about 1e18 and llround has no answer for NaN, so
// coordinates are held to ±1e12 points, far beyond any page.
ClipperLib::cInt ToInt(float v) {
    const double d = std::isnan(v) ? 0.0 : std::clamp(double(v), -1e12, 1e12);
    return static_cast<ClipperLib::cInt>(std::llround(d * kScale));
}

ClipperLib::IntPoint ToInt(PointF p) {
    return {ToInt(p.X), ToInt(p.Y)};
}

ClipperLib::Paths ToRings(const VectorPath& path, float tolerance) {
    ClipperLib::Paths rings;
    for (const auto& line : path.Flatten(tolerance)) {
        if (line.Points.size() < 3) {
            continue;
        }
        ClipperLib::Path ring;
        ring.reserve(line.Points.size());
        for (PointF p : line.Points) {
            ring.push_back(ToInt(p));
        }
        rings.push_back(std::move(ring));
    }
    return rings;
}

ClipperLib::PolyFillType Rule(const VectorPath& p) {
    return p.EvenOdd() ? ClipperLib::pftEvenOdd : ClipperLib::pftNonZero;
}

VectorPath FromRings(const ClipperLib::Paths& rings) {
    VectorPath out;
    for (const auto& ring : rings) {
        if (ring.size() < 3) {
            continue;
        }
        out.MoveTo(static_cast<float>(ring[0].X / kScale), static_cast<float>(ring[0].Y / kScale));
        for (size_t i = 1; i < ring.size(); ++i) {
            out.LineTo(static_cast<float>(ring[i].X / kScale),
                       static_cast<float>(ring[i].Y / kScale));
        }
        out.Close();
    }
    return out;
}

ClipperLib::Paths UnionOf(const ClipperLib::Paths& rings, ClipperLib::PolyFillType rule) {
    ClipperLib::Clipper c;
    c.AddPaths(rings, ClipperLib::ptSubject, true);
    ClipperLib::Paths result;
    c.Execute(ClipperLib::ctUnion, result, rule, rule);
    return result;
}

}  // namespace

VectorPath PathOps::Simplify(const VectorPath& path, float tolerance) {
    return FromRings(UnionOf(ToRings(path, tolerance), Rule(path)));
}

VectorPath PathOps::Union(const std::vector<VectorPath>& paths, float tolerance) {
    // Each path is resolved under its own rule first, so mixed rules combine correctly.
    ClipperLib::Paths all;
    for (const auto& p : paths) {
        for (auto& ring : UnionOf(ToRings(p, tolerance), Rule(p))) {
            all.push_back(std::move(ring));
        }
    }
    return FromRings(UnionOf(all, ClipperLib::pftNonZero));
}

VectorPath PathOps::Intersect(const VectorPath& a, const VectorPath& b, float tolerance) {
    ClipperLib::Clipper c;
    c.AddPaths(ToRings(a, tolerance), ClipperLib::ptSubject, true);
    c.AddPaths(ToRings(b, tolerance), ClipperLib::ptClip, true);
    ClipperLib::Paths result;
    c.Execute(ClipperLib::ctIntersection, result, Rule(a), Rule(b));
    return FromRings(result);
}

VectorPath PathOps::UnionRings(const std::vector<std::vector<PointF>>& rings) {
    ClipperLib::Paths all;
    all.reserve(rings.size());
    for (const auto& ring : rings) {
        if (ring.size() < 3) {
            continue;
        }
        ClipperLib::Path p;
        p.reserve(ring.size());
        for (PointF pt : ring) {
            p.push_back(ToInt(pt));
        }
        // Every piece counts +1 under non-zero winding, whatever way it was drawn.
        if (!ClipperLib::Orientation(p)) {
            ClipperLib::ReversePath(p);
        }
        all.push_back(std::move(p));
    }
    return FromRings(UnionOf(all, ClipperLib::pftNonZero));
}

}  // namespace daduz
