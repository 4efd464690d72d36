#pragma once

#include "ui/model/windows/ScreenArea.h"

namespace daduz {

// A screen as the window rules see it: its working area in logical pixels and its scaling
// (recorded only; the toolkit's units already include it).
struct UiScreen {
    ScreenArea WorkingArea;
    double Scaling = 1;

    bool operator==(const UiScreen&) const = default;
};

}  // namespace daduz
