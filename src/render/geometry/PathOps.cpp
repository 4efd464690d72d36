#include "render/geometry/PathOps.h"

#include <algorithm>
#include <clipper.hpp>
#include <cmath>
#include <optional>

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

// The rings `Flatten` makes of a path without curves (the same points, repeats dropped, a
// closing point equal to the first one dropped), made without its polylines: a barcode's
// hundreds of rectangles come here for every label.
std::optional<ClipperLib::Paths> RingsOfLines(const VectorPath& path) {
    size_t contours = 0;
    for (PathVerb verb : path.Verbs()) {
        if (verb == PathVerb::Quad || verb == PathVerb::Cubic) {
            return std::nullopt;
        }
        contours += verb == PathVerb::Move ? 1 : 0;
    }
    const auto& points = path.Points();
    ClipperLib::Paths rings;
    rings.reserve(contours);
    ClipperLib::Path ring;
    ring.reserve(4);
    bool open = false;
    PointF first{}, back{}, last{};
    size_t pi = 0;
    const auto flush = [&] {
        if (ring.size() >= 3) {
            rings.push_back(std::move(ring));
            ring = {};
            ring.reserve(4);  // a rectangle's
        }
        ring.clear();
        open = false;
    };
    const auto add = [&](PointF p) {
        if (!ring.empty() && back == p) {
            return;
        }
        if (ring.empty()) {
            first = p;
        }
        ring.push_back(ToInt(p));
        back = p;
    };
    for (PathVerb verb : path.Verbs()) {
        switch (verb) {
            case PathVerb::Move:
                flush();
                open = true;
                last = points[pi++];
                add(last);
                break;
            case PathVerb::Line:
                if (!open) {
                    open = true;
                    add(last);
                }
                last = points[pi++];
                add(last);
                break;
            case PathVerb::Close:
                if (open) {
                    last = first;
                    if (ring.size() > 1 && back == first) {
                        ring.pop_back();
                    }
                    flush();
                }
                break;
            default:
                break;
        }
    }
    flush();
    return rings;
}

ClipperLib::Paths ToRings(const VectorPath& path, float tolerance) {
    if (auto lines = RingsOfLines(path)) {
        return std::move(*lines);
    }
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

// A corner-inclusive box in Clipper units.
struct Box {
    ClipperLib::cInt left, top, right, bottom;
};

Box Join(const Box& a, const Box& b) {
    return {std::min(a.left, b.left), std::min(a.top, b.top), std::max(a.right, b.right),
            std::max(a.bottom, b.bottom)};
}

Box BoxOf(const ClipperLib::Path& ring) {
    Box box{ring[0].X, ring[0].Y, ring[0].X, ring[0].Y};
    for (const auto& p : ring) {
        box = Join(box, {p.X, p.Y, p.X, p.Y});
    }
    return box;
}

bool Inside(const Box& inner, const Box& outer) {
    return inner.left >= outer.left && inner.right <= outer.right && inner.top >= outer.top &&
           inner.bottom <= outer.bottom;
}

struct Item {
    ClipperLib::Path ring;
    Box box;
};

// Clipper's sweep costs about the product of the scan lines and the edges that cross them,
// which a long dashed stroke makes by the thousand. The plane is cut instead into tiles of
// at most this many rings; each tile is united alone.
constexpr size_t kTileRings = 128;

// The rings' union within `tile`, appended to `out`. Rings reaching past the tile are cut
// at its edges; the tiles abut, so the pieces of a cut ring meet without overlapping.
void UniteTile(const std::vector<Item>& items, const Box& tile, ClipperLib::Paths& out) {
    ClipperLib::Clipper c;
    bool cut = false;
    for (const Item& item : items) {
        c.AddPath(item.ring, ClipperLib::ptSubject, true);
        cut = cut || !Inside(item.box, tile);
    }
    ClipperLib::Paths result;
    if (cut) {
        c.AddPath({{tile.left, tile.top},
                   {tile.right, tile.top},
                   {tile.right, tile.bottom},
                   {tile.left, tile.bottom}},
                  ClipperLib::ptClip, true);
        c.Execute(ClipperLib::ctIntersection, result, ClipperLib::pftNonZero,
                  ClipperLib::pftNonZero);
    } else {
        c.Execute(ClipperLib::ctUnion, result, ClipperLib::pftNonZero, ClipperLib::pftNonZero);
    }
    for (auto& ring : result) {
        out.push_back(std::move(ring));
    }
}

void UniteTiles(std::vector<Item> items, const Box& tile, ClipperLib::Paths& out);

// Splits the rings across `alongX` (or along y) and unites each side; false, with the rings
// left to the caller, when every ring crosses the cut so no cut along that axis helps.
bool SplitAlong(std::vector<Item>& items, const Box& tile, bool alongX, ClipperLib::Paths& out) {
    const size_t n = items.size();
    auto low = [alongX](const Box& b) { return alongX ? b.left : b.top; };
    auto high = [alongX](const Box& b) { return alongX ? b.right : b.bottom; };
    std::sort(items.begin(), items.end(), [&](const Item& a, const Item& b) {
        return low(a.box) / 2 + high(a.box) / 2 < low(b.box) / 2 + high(b.box) / 2;
    });
    // Where a gap runs between the rings near the middle (the dots of a dotted line), the
    // halves meet nothing of each other and no ring is cut.
    std::vector<ClipperLib::cInt> reach(n);
    reach[0] = high(items[0].box);
    for (size_t i = 1; i < n; ++i) {
        reach[i] = std::max(reach[i - 1], high(items[i].box));
    }
    std::vector<ClipperLib::cInt> from(n);
    from[n - 1] = low(items[n - 1].box);
    for (size_t i = n - 1; i-- > 0;) {
        from[i] = std::min(from[i + 1], low(items[i].box));
    }
    auto halves = [&](ClipperLib::cInt at) {
        Box first = tile, second = tile;
        (alongX ? first.right : first.bottom) = std::min(high(tile), at);
        (alongX ? second.left : second.top) = std::max(low(tile), at);
        return std::pair{first, second};
    };
    for (size_t d = 0; d <= n / 4; ++d) {
        for (size_t k : {n / 2 - d, n / 2 + d}) {
            if (k > 0 && k < n && reach[k - 1] < from[k]) {
                const auto [first, second] = halves(reach[k - 1]);
                std::vector<Item> rest(std::make_move_iterator(items.begin() + ptrdiff_t(k)),
                                       std::make_move_iterator(items.end()));
                items.resize(k);
                UniteTiles(std::move(items), first, out);
                UniteTiles(std::move(rest), second, out);
                return true;
            }
        }
    }
    // No gap: cut at the middle ring's centre; the rings across the cut go to both sides.
    const Box& middle = items[n / 2].box;
    const ClipperLib::cInt at = low(middle) / 2 + high(middle) / 2;
    std::vector<Item> before, after;
    for (const Item& item : items) {
        if (low(item.box) < at) {
            before.push_back(item);
        }
        if (high(item.box) > at) {
            after.push_back(item);
        }
    }
    if (before.size() == n || after.size() == n) {
        return false;
    }
    items.clear();
    items.shrink_to_fit();
    const auto [first, second] = halves(at);
    UniteTiles(std::move(before), first, out);
    UniteTiles(std::move(after), second, out);
    return true;
}

void UniteTiles(std::vector<Item> items, const Box& tile, ClipperLib::Paths& out) {
    const size_t n = items.size();
    if (n <= kTileRings) {
        UniteTile(items, tile, out);
        return;
    }
    Box spread = items[0].box;
    for (const Item& item : items) {
        spread = Join(spread, item.box);
    }
    const bool alongX = spread.right - spread.left >= spread.bottom - spread.top;
    if (SplitAlong(items, tile, alongX, out) || SplitAlong(items, tile, !alongX, out)) {
        return;
    }
    // Every ring crosses every cut: a pile of rings over one place (a path that goes over
    // itself again and again). Piles unite into little, so halves are united first and their
    // outlines, far fewer edges than the rings, are united last.
    std::vector<Item> rest(std::make_move_iterator(items.begin() + ptrdiff_t(n / 2)),
                           std::make_move_iterator(items.end()));
    items.resize(n / 2);
    ClipperLib::Paths united;
    UniteTiles(std::move(items), tile, united);
    UniteTiles(std::move(rest), tile, united);
    for (auto& ring : UnionOf(united, ClipperLib::pftNonZero)) {
        out.push_back(std::move(ring));
    }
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
    std::vector<Item> items;
    items.reserve(rings.size());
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
        const Box box = BoxOf(p);
        items.push_back({std::move(p), box});
    }
    if (items.size() <= kTileRings) {
        ClipperLib::Paths all;
        all.reserve(items.size());
        for (Item& item : items) {
            all.push_back(std::move(item.ring));
        }
        return FromRings(UnionOf(all, ClipperLib::pftNonZero));
    }
    Box whole = items[0].box;
    for (const Item& item : items) {
        whole = Join(whole, item.box);
    }
    ClipperLib::Paths all;
    UniteTiles(std::move(items), whole, all);
    return FromRings(all);
}

}  // namespace daduz
