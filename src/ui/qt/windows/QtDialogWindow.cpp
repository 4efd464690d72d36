#include "ui/qt/windows/QtDialogWindow.h"

namespace daduz {

QtDialogWindow::QtDialogWindow() {
    SetEscapeCloses(true);
    // Dialogs are never minimised on their own; the registry sets the rest when presenting.
    SetCanMinimize(false);
}

void QtDialogWindow::SetMessageText(std::string text) {
    DialogWindow::SetMessageText(text);
    if (shown_)
        shown_(text);
}

}  // namespace daduz
