#pragma once

#include <string>

class QWidget;

namespace daduz {

class QtWindow;

// The window manager draws every window's frame and title here: dragging, resizing, the
// title double-click, minimising and maximising are its own. What the windows ask of a
// title bar comes down to the window object itself.

// The caption goes to the window title; the content starts at the top of the client area.
class WindowTitleBar {
  public:
    static constexpr char kTitleHeight[] = "daduzTitleHeight";
    // The title, and the title height the window's layout reserves (0: the frame holds it).
    static void Attach(QtWindow& window, const std::string& title, double titleHeight = 0);
    static double Height(const QtWindow& window);
};

class NativeSheetChrome {
  public:
    // This window gets its minimise button; no other window is looked up.
    static void EnableMinimize(QtWindow& window);
};

class WindowTitleZoom {
  public:
    // Whether the maximise button applies; it is set on the window accordingly.
    static bool Applies(QtWindow& window);
};

class WindowsTitleBar {
  public:
    // No title bar of our own adds to a window's height.
    static constexpr double Extra = 0;
    static void SetMinimumClientHeight(QtWindow& window, double height);
};

}  // namespace daduz
