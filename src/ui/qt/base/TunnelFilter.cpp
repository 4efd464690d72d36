/*
 * Sends a key or pointer event to the tunnelling handlers of the window its target lies in, and
 * keeps the outcome in the current EventDelivery so that later calls for the same delivery can
 * reuse it.
 */
#include "ui/qt/base/TunnelFilter.h"

#include <QEvent>
#include <QWidget>

#include "ui/qt/base/EventDelivery.h"
#include "ui/qt/base/QtWindow.h"

namespace daduz {

bool TunnelFilter::Routed(const QEvent& event) {
    switch (event.type()) {
        case QEvent::KeyPress:
        case QEvent::KeyRelease:
        case QEvent::MouseButtonPress:
        case QEvent::MouseButtonRelease:
        case QEvent::MouseButtonDblClick:
        case QEvent::MouseMove:
        case QEvent::Wheel:
            return true;
        default:
            return false;
    }
}

bool TunnelFilter::eventFilter(QObject* watched, QEvent* event) {
    if (!Routed(*event) || !watched->isWidgetType())
        return false;
    auto* target = static_cast<QWidget*>(watched);
    QtWindow* window = QtWindow::Of(target);
    if (!window)
        return false;
    EventDelivery* delivery = EventDelivery::Current();
    if (delivery) {
        // Qt calls the filter again for each parent it passes the event to; the handlers have run
        // by then, so their first answer is repeated.
        if (delivery->Tunnelled)
            return delivery->Consumed;
        delivery->Tunnelled = true;
    }
    const bool consumed = window->Tunnel(target, event);
    if (delivery)
        delivery->Consumed = consumed;
    return consumed;
}

}  // namespace daduz
