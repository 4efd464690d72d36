#pragma once

#include <cstdint>

namespace daduz {

// Where a window is: its client size and its position, in logical pixels.
struct WindowPlacement {
    double Width = 0;
    double Height = 0;
    int32_t X = 0;
    int32_t Y = 0;

    bool operator==(const WindowPlacement&) const = default;
};

}  // namespace daduz
