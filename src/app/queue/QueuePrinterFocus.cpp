#include "app/queue/QueuePrinterFocus.h"

#include <QPointer>
#include <QTimer>

#include "app/queue/PrintMode.h"
#include "ui/qt/base/EventGuard.h"
#include "ui/qt/base/QtWindow.h"
#include "ui/qt/base/WidgetBinding.h"

namespace daduz {

QWidget* QueuePrinterFocus::Picker(PrintMode& mode) {
    QtWindow* screen = mode.Screen();
    if (screen == nullptr)
        return nullptr;
    for (QWidget* widget : screen->findChildren<QWidget*>()) {
        const WidgetBinding* binding = WidgetBinding::Of(widget);
        if (binding && binding->Descriptor().Id() == kPickerId)
            return widget;
    }
    return nullptr;
}

namespace {

// A rebuilt screen shows its new widgets only once the loop has run again: the picker takes
// the keyboard when it is on screen, a few turns at most.
void FocusWhenShown(QPointer<QtWindow> screen, PrintMode* mode, int turns) {
    QTimer::singleShot(0, screen, EventGuard::Wrap("printer focus", [screen, mode, turns] {
        if (!screen || mode->Screen() != screen.data())
            return;
        QWidget* picker = QueuePrinterFocus::Picker(*mode);
        if (picker == nullptr || !picker->isVisible()) {
            if (turns > 1)
                FocusWhenShown(screen, mode, turns - 1);
            return;
        }
        screen->activateWindow();
        picker->setFocus(Qt::OtherFocusReason);
    }));
}

}  // namespace

void QueuePrinterFocus::Move(PrintMode& mode) {
    if (QtWindow* screen = mode.Screen())
        FocusWhenShown(QPointer<QtWindow>(screen), &mode, 8);
}

}  // namespace daduz
