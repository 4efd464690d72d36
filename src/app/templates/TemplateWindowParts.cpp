/*
 * Draws and handles input for pieces of a list row: an event filter that shows a widget's events
 * to callbacks first, a hollow rounded border, and a clickable star. Painting and the callbacks
 * run inside EventGuard::Run. The star keeps the state it was built with: a press only calls its
 * callback, so showing the other state takes a new star.
 */
#include "app/templates/TemplateWindowParts.h"

#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>

#include "ui/qt/base/EventGuard.h"

namespace daduz::templates_window {

PressWatch::PressWatch(QObject* target, Press press, Any any)
    : QObject(target), press_(std::move(press)), any_(std::move(any)) {
    // The target is also the QObject parent, so it deletes this filter with itself; it must not be
    // null.
    target->installEventFilter(this);
}

bool PressWatch::eventFilter(QObject*, QEvent* event) {
    bool handled = false;
    EventGuard::Run("template window press", [&] {
        if (any_)
            handled = any_(*event);
        // Runs even when any_ has answered true, and press_ stands left of || so that it is not
        // skipped. Qt sends a double click in place of the second press, hence both types.
        if (press_ && (event->type() == QEvent::MouseButtonPress ||
                       event->type() == QEvent::MouseButtonDblClick))
            handled = press_(*static_cast<QMouseEvent*>(event)) || handled;
    });
    return handled;
}

RowBorder::RowBorder(InterfaceStyles& styles, double radius)
    : TokenWidget(styles, nullptr), radius_(radius) {
    setAttribute(Qt::WA_TransparentForMouseEvents);
}

void RowBorder::paintEvent(QPaintEvent*) {
    EventGuard::Run("template row border", [&] {
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        painter.setPen(QPen(Colour("FieldLine"), 1));
        painter.setBrush(Qt::NoBrush);
        // The half-pixel inset keeps the 1-pixel pen inside the widget: at width 100 the outline
        // runs from 0.5 to 99.5.
        painter.drawRoundedRect(QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5), radius_, radius_);
    });
}

FavoriteStar::FavoriteStar(InterfaceStyles& styles, bool favorite, std::function<void()> toggle)
    : TokenWidget(styles, nullptr), favorite_(favorite), toggle_(std::move(toggle)) {
    setFixedSize(26, 26);
    setCursor(Qt::PointingHandCursor);
    setToolTip(favorite ? "Убрать из «Избранного»" : "В «Избранное»");
    setAccessibleName(favorite ? "★" : "☆");
}

void FavoriteStar::paintEvent(QPaintEvent*) {
    EventGuard::Run("template star", [&] {
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        QPainterPath box;
        box.addRoundedRect(QRectF(rect()), 6, 6);
        painter.fillPath(box, hover_ ? Colour("Hover") : QColor(Qt::white));
        QFont font = painter.font();
        font.setPixelSize(17);
        painter.setFont(font);
        painter.setPen(favorite_ ? QColor("#F2B705") : Colour("TextMuted"));
        painter.drawText(rect(), Qt::AlignCenter, favorite_ ? QString::fromUtf8("★")
                                                            : QString::fromUtf8("☆"));
    });
}

void FavoriteStar::mousePressEvent(QMouseEvent* event) {
    // An ignored press goes on to the parent widget, while a left press stops here.
    if (event->button() != Qt::LeftButton) {
        event->ignore();
        return;
    }
    event->accept();
    EventGuard::Run("template star press", [&] {
        if (toggle_)
            toggle_();
    });
}

void FavoriteStar::mouseReleaseEvent(QMouseEvent* event) {
    event->accept();
}

void FavoriteStar::enterEvent(QEnterEvent*) {
    hover_ = true;
    update();
}

void FavoriteStar::leaveEvent(QEvent*) {
    hover_ = false;
    update();
}

}  // namespace daduz::templates_window
