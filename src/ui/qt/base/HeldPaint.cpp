#include "ui/qt/base/HeldPaint.h"

#include <QTimer>

namespace daduz {

HeldPaint::HeldPaint(QWidget* widget) {
    if (!widget || !widget->updatesEnabled())
        return;
    widget_ = widget;
    widget->setUpdatesEnabled(false);
}

HeldPaint::~HeldPaint() {
    if (!widget_)
        return;
    // The first item runs in the pass that shows the new parts, the second in the pass of
    // their repaints, after them. An item of a widget gone is dropped with it.
    QPointer<QWidget> widget = widget_;
    QTimer::singleShot(0, widget, [widget] {
        QTimer::singleShot(0, widget, [widget] {
            if (widget)
                widget->setUpdatesEnabled(true);
        });
    });
}

}  // namespace daduz
