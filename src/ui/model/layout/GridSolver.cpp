#include "ui/model/layout/GridSolver.h"

#include <algorithm>
#include <cmath>

namespace daduz {

namespace {

double Sane(double value) {
    return std::isfinite(value) && value > 0 ? value : 0;
}

struct Limits {
    double Desired;
    double Min;
    double Max;
};

Limits LimitsOf(const std::vector<GridTrackNeed>& needs, size_t i) {
    const GridTrackNeed need = i < needs.size() ? needs[i] : GridTrackNeed{};
    const double min = Sane(need.Min);
    // An unbounded maximum stays unbounded; anything else below the minimum yields to it.
    const double max =
        std::isnan(need.Max) ? std::numeric_limits<double>::infinity() : std::max(need.Max, min);
    return {Sane(need.Desired), min, max};
}

double Clamp(double value, const Limits& l) {
    return std::clamp(value, l.Min, l.Max);
}

}  // namespace

GridLayout GridSolver::Solve(const GridSpec& tracks, const std::vector<GridTrackNeed>& needs,
                             double available, double spacing) {
    const size_t n = tracks.Size();
    GridLayout out;
    out.Sizes.assign(n, 0);
    out.Offsets.assign(n, 0);
    if (n == 0)
        return out;
    spacing = Sane(spacing);
    const bool unbounded = std::isinf(available) && available > 0;
    available = unbounded ? 0 : Sane(available);

    std::vector<size_t> stars;
    double used = spacing * static_cast<double>(n - 1);
    for (size_t i = 0; i < n; ++i) {
        const GridTrack& t = tracks.Tracks()[i];
        const Limits l = LimitsOf(needs, i);
        if (t.Kind == GridTrack::Unit::Star && !unbounded) {
            stars.push_back(i);
            continue;
        }
        const double size = t.Kind == GridTrack::Unit::Pixel ? t.Value : l.Desired;
        out.Sizes[i] = Clamp(size, l);
        used += out.Sizes[i];
    }

    // Stars: share what is left by weight; a share outside a track's limits is pinned
    // there and the rest shared again among the others, until every share fits.
    double left = available - used;
    while (!stars.empty()) {
        double weight = 0;
        for (size_t i : stars)
            weight += tracks.Tracks()[i].Value;
        const double room = std::max(left, 0.0);
        const auto share = [&](size_t i) {
            return weight > 0 ? room * tracks.Tracks()[i].Value / weight : 0.0;
        };
        std::vector<size_t> under;
        std::vector<size_t> over;
        for (size_t i : stars) {
            const Limits l = LimitsOf(needs, i);
            if (share(i) < l.Min)
                under.push_back(i);
            else if (share(i) > l.Max)
                over.push_back(i);
        }
        // Minimums are settled first: they only take space from the others.
        const std::vector<size_t>& pinned = !under.empty() ? under : over;
        if (pinned.empty()) {
            for (size_t i : stars)
                out.Sizes[i] = share(i);
            break;
        }
        for (size_t i : pinned) {
            const Limits l = LimitsOf(needs, i);
            out.Sizes[i] = !under.empty() ? l.Min : l.Max;
            left -= out.Sizes[i];
            stars.erase(std::find(stars.begin(), stars.end(), i));
        }
    }

    double at = 0;
    for (size_t i = 0; i < n; ++i) {
        out.Offsets[i] = at;
        at += out.Sizes[i] + (i + 1 < n ? spacing : 0);
    }
    out.Extent = at;
    return out;
}

double GridSolver::Desired(const GridSpec& tracks, const std::vector<GridTrackNeed>& needs,
                           double spacing) {
    return Solve(tracks, needs, std::numeric_limits<double>::infinity(), spacing).Extent;
}

}  // namespace daduz
