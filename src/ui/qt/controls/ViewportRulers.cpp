/*
 * Paints the canvas's rulers into two overlay widgets that leave the drawing to the canvas and
 * decide when to repaint. Each widget registers as a listener when shown and withdraws when hidden
 * or destroyed. A frame change goes through a queued refresh and a frame move straight to the
 * immediate one; both end in update(), and paintEvent then hands a painter to the canvas. One
 * widget is given its canvas, while the other finds it in the scroll viewer at show time.
 */
#include "ui/qt/controls/ViewportRulers.h"

#include <QPainter>
#include <QTimer>

#include "ui/qt/controls/UScroll.h"

namespace daduz {

ViewportRulers::ViewportRulers(RulerCanvas& canvas, QWidget* parent)
    : QWidget(parent), canvas_(canvas) {
    setAttribute(Qt::WA_TransparentForMouseEvents);
    setAttribute(Qt::WA_NoSystemBackground);
}

ViewportRulers::~ViewportRulers() {
    // Destroying a visible widget does not reach this class's hideEvent, because the derived part
    // is gone by then, so the registration ends here.
    if (listening_)
        canvas_.RemoveRulerListener(this);
}

// Subscribed only while shown in a window, so a hidden control holds no place in the
// canvas's listeners.
void ViewportRulers::showEvent(QShowEvent* event) {
    QWidget::showEvent(event);
    if (!listening_) {
        canvas_.AddRulerListener(this);
        listening_ = true;
    }
}

void ViewportRulers::hideEvent(QHideEvent* event) {
    QWidget::hideEvent(event);
    if (listening_) {
        canvas_.RemoveRulerListener(this);
        listening_ = false;
    }
}

void ViewportRulers::Refresh() {
    if (pending_)
        return;
    pending_ = true;
    // Runs when control returns to the event loop, so five changes in a row give one redraw. The
    // flag is cleared before the visibility check; otherwise a refresh that finds the widget
    // hidden would block later ones. With `this` as context, Qt drops the call if the widget dies
    // first.
    QTimer::singleShot(0, this, [this] {
        pending_ = false;
        if (window() && isVisible())
            RefreshNow();
    });
}

void ViewportRulers::RefreshNow() {
    if (!window() || !isVisible())
        return;
    ++redraws_;
    update();
}

void ViewportRulers::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    painter.setClipRect(rect());
    canvas_.RenderViewportRulers(painter);
}

RulerExtension::RulerExtension(UScroll& viewer, bool vertical, QWidget* parent)
    : QWidget(parent), viewer_(&viewer), vertical_(vertical) {
    setAttribute(Qt::WA_TransparentForMouseEvents);
    setAttribute(Qt::WA_NoSystemBackground);
}

RulerExtension::~RulerExtension() { Detach(); }

void RulerExtension::showEvent(QShowEvent* event) {
    QWidget::showEvent(event);
    if (canvas_ || !viewer_)
        return;
    // Looked up again on the first show after a hide, so content exchanged meanwhile is picked up.
    // Other content gives null, and refreshes and paints then do nothing.
    canvas_ = dynamic_cast<RulerCanvas*>(viewer_->widget());
    if (canvas_)
        canvas_->AddRulerListener(this);
}

void RulerExtension::hideEvent(QHideEvent* event) {
    QWidget::hideEvent(event);
    Detach();
}

void RulerExtension::Detach() {
    if (canvas_)
        canvas_->RemoveRulerListener(this);
    canvas_ = nullptr;
}

void RulerExtension::Refresh() {
    if (pending_)
        return;
    pending_ = true;
    QTimer::singleShot(0, this, [this] {
        pending_ = false;
        if (canvas_)
            RefreshNow();
    });
}

void RulerExtension::RefreshNow() {
    if (!canvas_)
        return;
    ++redraws_;
    update();
}

void RulerExtension::paintEvent(QPaintEvent*) {
    if (!canvas_)
        return;
    QPainter painter(this);
    painter.setClipRect(rect());
    canvas_->RenderRulerExtension(painter, vertical_, width(), height());
}

}  // namespace daduz
