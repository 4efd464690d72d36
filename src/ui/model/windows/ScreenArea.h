#pragma once

#include <cstdint>

namespace daduz {

// A screen's working area (without panels and docks) in the toolkit's logical pixels, the
// units window sizes and positions are given in; the scaling only tells how many device
// pixels one of them covers.
struct ScreenArea {
    int32_t X = 0;
    int32_t Y = 0;
    int32_t Width = 0;
    int32_t Height = 0;

    bool operator==(const ScreenArea&) const = default;
};

}  // namespace daduz
