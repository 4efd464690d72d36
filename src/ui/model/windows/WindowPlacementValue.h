#pragma once

#include <array>
#include <cstdint>
#include <string_view>

#include "core/json/Json.h"
#include "ui/model/windows/ScreenArea.h"
#include "ui/model/windows/WindowPlacement.h"

namespace daduz {

// The pure rules of window placement: which windows keep their geometry between runs, the
// check of window-geometry.json, fitting a placement into a screen's working area and
// centring a window over another. Everything is in logical pixels, the toolkit's units;
// the scaling is recorded, never divided by.
class WindowPlacementValue {
  public:
    static constexpr std::array<std::string_view, 12> kKeptWindows{
        "home",      "editor",    "appearance",   "symbols",
        "templates", "data",      "data-columns", "imported-data",
        "sheets",    "shortcuts", "notices",      "data-shop-fields"};

    static bool Kept(std::string_view windowId);

    // The whole content of window-geometry.json; an invalid-data error with the message of
    // the first rule it breaks.
    static void Validate(const JsonValue& root);

    // The placement brought into the working area: at least the minimums (but never more
    // than there is room for), and a frame (client plus the extras, the title bar and
    // borders) that stays on the area, pinned to its top-left corner when larger.
    // "Экран недоступен" for an empty area or sizes that are not finite.
    static WindowPlacement Fit(const WindowPlacement& placement, const ScreenArea& area,
                               double scaling, double minWidth, double minHeight, double extraWidth,
                               double extraHeight);

    struct Position {
        int32_t X = 0;
        int32_t Y = 0;
        bool operator==(const Position&) const = default;
    };
    // The window centred over its owner, then kept on the working area.
    static Position Centre(int32_t width, int32_t height, int32_t ownerX, int32_t ownerY,
                           int32_t ownerWidth, int32_t ownerHeight, const ScreenArea& area);

    // The window is captured only in its normal state and at least 128 × 96.
    static bool Capturable(bool normalState, double width, double height);
};

}  // namespace daduz
