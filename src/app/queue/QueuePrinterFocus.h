#pragma once

#include <QWidget>

namespace daduz {

class PrintMode;

// A send that finds no printer for the label hands the keyboard to the queue's printer
// picker on the print screen, so the user chooses one there. Interface thread only.
class QueuePrinterFocus {
  public:
    static constexpr const char* kPickerId = "editor.print.queue.printer";

    // Posted: the screen's rebuild a send asked for runs first, and the picker it makes
    // gets the focus. Nothing while the print screen is closed.
    static void Move(PrintMode& mode);
    // The picker on the open print screen; null when there is none.
    static QWidget* Picker(PrintMode& mode);
};

}  // namespace daduz
