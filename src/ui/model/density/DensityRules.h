#pragma once

#include <cstdint>
#include <optional>
#include <string_view>

#include "ui/model/density/DensityPolicy.h"
#include "ui/model/windows/ScreenArea.h"

namespace daduz {

// When a window turns compact, how many side docks the editor shows, and how a window is
// fitted when it opens. Sizes are logical pixels (the toolkit's own units).
class DensityRules {
  public:
    struct Thresholds {
        double EnterWidth = 0;   // compact below this width ...
        double EnterHeight = 0;  // ... or below this height
        double LeaveWidth = 0;   // ordinary again only at this width ...
        double LeaveHeight = 0;  // ... and this height
        double MinWidth = 0;
        double MinHeight = 0;
        bool operator==(const Thresholds&) const = default;
    };

    // The room the window's title bar and frame take below its client area.
    static constexpr double kTitleRoom = 36;

    // All zero for a window without a compact mode.
    static Thresholds For(std::string_view windowId);
    // "home", "symbols", "sheets", "data", "data-columns", "imported-data": never compact,
    // their controls never touched.
    static bool WithoutDensity(std::string_view windowId);

    // `first` when the window has no decision yet; between the enter and leave sizes the
    // previous decision holds.
    static bool Resolve(std::string_view windowId, bool wasCompact, bool first,
                        DensityPolicy policy, double width, double height);

    // 0, 1 or 2 side docks for the editor's client size; `previous` is the last answer,
    // `fresh` the first arrangement.
    static int Docks(int previous, bool fresh, double width, double height);

    // What a window with a compact mode gets when it opens on `screen` (none: its own size
    // stands in): minimums within the screen, and, unless its size is kept between runs,
    // its size and position brought onto the working area.
    struct Opening {
        double MinWidth = 0;
        double MinHeight = 0;
        std::optional<double> Width;
        std::optional<double> Height;
        std::optional<int32_t> X;
        std::optional<int32_t> Y;
        bool operator==(const Opening&) const = default;
    };
    static Opening Opened(std::string_view windowId, const std::optional<ScreenArea>& screen,
                          double width, double height, int32_t x, int32_t y);
};

}  // namespace daduz
