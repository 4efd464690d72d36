#pragma once

#include <cstdint>

namespace labelpexton {

// Modal children and window groups on X11. A handle is the X window id of a top-level
// client window. The group is what the window manager is told: the child is transient for
// its owner (WM_TRANSIENT_FOR) and in the modal state (_NET_WM_STATE_MODAL), so it stays
// above the owner; raising asks the window manager to activate it. Our own connection to
// the display of $DISPLAY is opened on first use; without one every handle is refused.
// The owner's input is held back by the toolkit side, which sees its own events.
class WindowGroups {
  public:
    // 1 attached; 0 refused (off the main thread, no display, a handle that is no window,
    // or the child and parent the same).
    static int32_t Attach(uint64_t child, uint64_t parent);
    // As Attach, refused as well for a child already attached.
    static int32_t Begin(uint64_t child, uint64_t owner);
    // Ends what Attach set up; nothing for a handle never attached.
    static void Detach(uint64_t child);
    static int32_t IsModalChild(uint64_t child, uint64_t parent);
    // Activates the last child attached to the parent.
    static void Raise(uint64_t parent);
    // Marks a window as an auxiliary (dialog-type) window.
    static void MarkAuxiliary(uint64_t window);
};

}  // namespace labelpexton
