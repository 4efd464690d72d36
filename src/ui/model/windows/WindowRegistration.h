#pragma once

#include <memory>
#include <string>

namespace daduz {

class WindowSet;
class UiWindow;
struct BatchPresentation;

// What the additional-windows registry keeps about one window made through a builder
// context. It lives inside its window, so it ends with it.
struct WindowRegistration {
    WindowSet* Context = nullptr;
    std::string Id;
    // The window this one is presented over; set only while it is presented.
    UiWindow* Owner = nullptr;
    // Set while the window is shown as the data window.
    BatchPresentation* Batch = nullptr;
    // Opened by the presenter and not closed since.
    bool Presented = false;
    // Grouped with its owner by the window system right now (kept in front of it).
    bool Grouped = false;
    // The caller positions the window itself; centring is skipped.
    bool Placed = false;
    // Centred once since it was last prepared.
    bool Centred = false;
};

}  // namespace daduz
