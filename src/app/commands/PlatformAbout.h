#pragma once

#include "core/base/Task.h"

namespace daduz {

class UiBuilder;
class UiWindow;

// The "О программе" window: the program's icon, name and version. There is at most one;
// asking again brings the open one to the front.
struct PlatformAbout {
    static constexpr const char* kId = "about";
    static constexpr const char* kTitle = "О программе";

    // Completes when the window closes, or at once when an open one was raised.
    static Task<void> Show(UiBuilder& builder, UiWindow& owner);
};

}  // namespace daduz
