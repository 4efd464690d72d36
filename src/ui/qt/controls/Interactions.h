#pragma once

#include <functional>

class QMenu;
class QWidget;

namespace daduz {

class DoubleClick;
class UiClock;

// Interaction helpers the windows share: a double click recognised across widgets rebuilt
// between the two presses, and a menu that a second click on its anchor closes instead of
// opening again. Interface thread only.
class Interactions {
  public:
    // One memory of the last unpaired press for the whole process.
    static DoubleClick& Memory();

    // On a double click of the left button on `widget` (no modifier held) for which
    // `condition` holds, the press is taken and `action` is posted to run after the
    // current input.
    static void AttachDoubleClick(QWidget& widget, UiClock& clock, std::function<bool()> condition,
                                  std::function<void()> action);

    // Opens `menu` under `anchor` unless the press that just closed it came from the anchor;
    // true when it opened.
    static bool OpenMenu(QMenu& menu, QWidget& anchor, UiClock& clock);
};

}  // namespace daduz
