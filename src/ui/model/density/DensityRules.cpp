/*
 * Decides from plain numbers whether a window is compact, how many side docks fit and where a
 * window opens. No state is kept: the caller passes the previous answer back in, and it shifts the
 * limits so that small size changes do not flip the result. A constant table keyed by window id
 * feeds both the compact decision and the opening minimums.
 */
#include "ui/model/density/DensityRules.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <limits>

#include "ui/model/windows/WindowPlacementValue.h"

namespace daduz {

namespace {

struct Row {
    std::string_view Id;
    DensityRules::Thresholds Values;
};

// The title bar lies outside the client area here (native decorations), so the manual
// window's minimum height needs no allowance for one drawn inside it.
constexpr std::array<Row, 4> kThresholds{{
    {"editor", {1180, 700, 1240, 740, 560, 420}},
    {"manual", {1000, 620, 1080, 660, 900, 560}},
    {"chooser", {1000, 620, 1080, 660, 560, 440}},
    {"appearance", {1040, 700, 1120, 760, 600, 480}},
}};

constexpr std::array<std::string_view, 6> kWithout{"home", "symbols",      "sheets",
                                                   "data", "data-columns", "imported-data"};

int32_t ClampPosition(int32_t at, int32_t start, int32_t extent, double frame) {
    // In 64 bits: a working area near the end of the 32-bit range must not wrap.
    const double size = std::isfinite(frame) ? std::clamp(frame, 0.0, 1e9) : 0.0;
    const int64_t far =
        static_cast<int64_t>(start) + extent - static_cast<int64_t>(std::ceil(size));
    // Raising the upper bound to start keeps the clamp valid when the frame is larger than the
    // area; the window then sits at start. With start 0, extent 1920 and frame 800.5, far is 1119,
    // so 1500 becomes 1119.
    return static_cast<int32_t>(std::clamp<int64_t>(at, start, std::max<int64_t>(start, far)));
}

}  // namespace

DensityRules::Thresholds DensityRules::For(std::string_view windowId) {
    for (const Row& row : kThresholds) {
        if (row.Id == windowId)
            return row.Values;
    }
    return {};
}

bool DensityRules::WithoutDensity(std::string_view windowId) {
    return std::find(kWithout.begin(), kWithout.end(), windowId) != kWithout.end();
}

bool DensityRules::Resolve(std::string_view windowId, bool wasCompact, bool first,
                           DensityPolicy policy, double width, double height) {
    if (WithoutDensity(windowId))
        return false;
    if (policy == DensityPolicy::Compact)
        return true;
    if (policy == DensityPolicy::Ordinary)
        return false;
    const Thresholds t = For(windowId);
    // An id missing from the table has zero thresholds, so automatic mode leaves it ordinary; a
    // fixed Compact policy has already returned true.
    if (t.EnterWidth == 0)
        return false;
    // At 1200 by 800 the editor stays as it was: not under 1180 to enter, yet under the 1240
    // needed to leave.
    if (first || !wasCompact)
        return width < t.EnterWidth || height < t.EnterHeight;
    return width < t.LeaveWidth || height < t.LeaveHeight;
}

int DensityRules::Docks(int previous, bool fresh, double width, double height) {
    if (height < 520 || (previous == 0 && height < 560))
        return 0;
    if (fresh)
        return width >= 1024 ? 2 : width >= 740 ? 1 : 0;
    // Gaining a dock takes 40 more than keeping it: at width 1040 two docks stay two and one stays
    // one, while a fresh layout gets two.
    if (previous == 2)
        return width < 740 ? 0 : width < 1024 ? 1 : 2;
    if (previous == 1)
        return width >= 1064 ? 2 : width >= 740 ? 1 : 0;
    return width >= 1064 ? 2 : width >= 780 ? 1 : 0;
}

DensityRules::Opening DensityRules::Opened(std::string_view windowId,
                                           const std::optional<ScreenArea>& screen, double width,
                                           double height, int32_t x, int32_t y) {
    const Thresholds t = For(windowId);
    // The working area is already in the window's own units: nothing is divided by the
    // scaling here.
    const double available = screen ? screen->Width : width;
    const double usable = (screen ? screen->Height : height) - kTitleRoom;
    Opening out;
    out.MinWidth = std::max(std::min(t.MinWidth, available), 0.0);
    // The outer maximum handles a tiny screen: a height of 30 leaves usable at -6, and the minimum
    // becomes 0.
    out.MinHeight = std::max(std::min(t.MinHeight, usable), 0.0);
    if (WindowPlacementValue::Kept(windowId))
        return out;
    out.Width = std::min(width, available);
    out.Height = std::min(height, usable);
    if (screen) {
        out.X = ClampPosition(x, screen->X, screen->Width, *out.Width);
        // The title room is added back because the whole frame has to fit: a height of 1044 on a
        // 1080 area starts at the area's top.
        out.Y = ClampPosition(y, screen->Y, screen->Height, *out.Height + kTitleRoom);
    }
    return out;
}

}  // namespace daduz
