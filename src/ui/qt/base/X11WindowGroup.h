#pragma once

class QWidget;

namespace daduz {

// Tells the X11 window manager, through the platform bridge, that a window presented over
// its owner is modal for it (its owner and _NET_WM_STATE_MODAL), once the window is mapped
// and managed; and takes that back when the group ends. Nothing on other platforms, and a
// bridge that cannot be loaded only costs the hint.
class X11WindowGroup {
  public:
    static void Join(QWidget& child, QWidget& owner);
    static void Leave(QWidget& child);
};

}  // namespace daduz
