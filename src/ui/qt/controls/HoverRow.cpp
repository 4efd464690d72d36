/*
 * Paints a list row and turns pointer events into hover, click, open and menu actions. A left
 * press arms the row, and the release settles whether it was a click, disarming the row before the
 * action runs. Enter and leave drive the hover colour, while showing and hiding attach and detach
 * the theme repaint. The derived row takes right presses and double clicks first and hands the
 * rest to the base handlers.
 */
#include "ui/qt/controls/HoverRow.h"

#include <QMouseEvent>
#include <QPainter>
#include <QVBoxLayout>

#include "ui/model/appearance/InterfaceStyles.h"
#include "ui/model/layout/KitRules.h"
#include "ui/qt/base/EventGuard.h"
#include "ui/qt/controls/ControlContext.h"
#include "ui/qt/controls/QtPaint.h"

namespace daduz {

HoverRow::HoverRow(ControlContext& context, std::function<void()> click, bool selected,
                   bool bordered, std::optional<double> radius, QWidget* parent)
    : QWidget(parent),
      styles_(context.Styles()),
      click_(std::move(click)),
      selected_(selected),
      bordered_(bordered),
      radius_(radius.value_or(bordered ? 8 : 6)),
      theme_(styles_, [this] { update(); }) {
    setAttribute(Qt::WA_Hover);
    if (click_)
        setCursor(Qt::PointingHandCursor);
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
}

void HoverRow::SetContent(QWidget* content, QMargins padding, QMargins room) {
    room_ = room;
    // Both margins add up on each side: with padding 8 and room 2 the content starts 10 pixels in,
    // while the painted box starts at 2.
    layout()->setContentsMargins(padding + room);
    layout()->addWidget(content);
}

void HoverRow::SetContentLayout(QLayout* layout, QMargins padding, QMargins room) {
    room_ = room;
    // Qt refuses a second layout on a widget, so the constructor's one has to go before setLayout.
    delete this->layout();
    layout->setContentsMargins(padding + room);
    setLayout(layout);
}

std::string HoverRow::Theme() const { return KitRules::Theme(styles_.Theme()); }

QColor HoverRow::Background() const {
    if (selected_)
        return QtPaint::Token("Soft", Theme());
    if (over_)
        return QtPaint::Token("Hover", Theme());
    return Qt::transparent;
}

QColor HoverRow::Border() const {
    if (selected_)
        return QtPaint::Token("FieldLine", Theme());
    return bordered_ ? QtPaint::Token("Line", Theme()) : QColor(Qt::transparent);
}

void HoverRow::showEvent(QShowEvent* event) {
    QWidget::showEvent(event);
    theme_.Attach();
    // A theme change while it was off the screen shows now.
    update();
}

void HoverRow::hideEvent(QHideEvent* event) {
    QWidget::hideEvent(event);
    theme_.Detach();
    // Cleared so that a row hidden under the pointer or in mid-press does not come back lit or
    // armed.
    over_ = false;
    pressed_ = false;
}

void HoverRow::enterEvent(QEnterEvent* event) {
    QWidget::enterEvent(event);
    over_ = true;
    update();
}

void HoverRow::leaveEvent(QEvent* event) {
    QWidget::leaveEvent(event);
    over_ = false;
    update();
}

void HoverRow::mousePressEvent(QMouseEvent* event) {
    EventGuard::Run("hover row press", [&] {
        // An ignored press goes on to the parent widget.
        if (!click_) {
            event->ignore();
            return;
        }
        // Other buttons are accepted too but do not arm the row.
        if (event->button() == Qt::LeftButton)
            pressed_ = true;
        event->accept();
    });
}

void HoverRow::mouseDoubleClickEvent(QMouseEvent* event) {
    // The second press of a double click starts no click of its own.
    if (!click_) {
        event->ignore();
        return;
    }
    // Qt sends press, release, double click, release. The first release cleared pressed_ and
    // nothing sets it here, so the last release runs no action.
    event->accept();
}

void HoverRow::mouseReleaseEvent(QMouseEvent* event) {
    EventGuard::Run("hover row release", [&] {
        if (!click_) {
            event->ignore();
            return;
        }
        const QPointF at = event->position();
        const QRect box = Box();
        // Both edges count as inside: a box at 2 with width 100 takes x from 2 to 102.
        const bool inside = at.x() >= box.left() && at.y() >= box.top() &&
                            at.x() <= box.left() + box.width() && at.y() <= box.top() + box.height();
        const bool click = pressed_ && inside && event->button() == Qt::LeftButton;
        // Cleared before the action, since no member may be touched once the action could have
        // deleted the row.
        pressed_ = false;
        event->accept();
        if (click) {
            // The action may rebuild the list and delete this row: it runs from a copy.
            const std::function<void()> action = click_;
            action();
        }
    });
}

void HoverRow::paintEvent(QPaintEvent*) {
    EventGuard::Run("hover row", [this] {
        const QColor fill = Background();
        const QColor line = Border();
        if (fill.alpha() == 0 && line.alpha() == 0)
            return;
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        painter.setPen(line.alpha() ? QPen(line, 1) : QPen(Qt::NoPen));
        painter.setBrush(fill);
        // The half-pixel inset keeps the 1-pixel outline within the box: for a width of 100 the
        // path runs from 0.5 to 99.5 and the stroke fills 0 to 100.
        painter.drawPath(QtPaint::Rounded(QRectF(Box()).adjusted(0.5, 0.5, -0.5, -0.5), radius_));
    });
}

void OpeningRow::mousePressEvent(QMouseEvent* event) {
    if (event->button() == Qt::RightButton && Menu) {
        event->accept();
        EventGuard::Run("row menu", [&] { Menu(); });
        return;
    }
    HoverRow::mousePressEvent(event);
}

void OpeningRow::mouseDoubleClickEvent(QMouseEvent* event) {
    // With openChosenOnly_ set, a double click on an unselected row falls through to the base,
    // which starts no action.
    if (event->button() == Qt::LeftButton && Opened && (!openChosenOnly_ || Selected())) {
        event->accept();
        EventGuard::Run("row open", [&] { Opened(); });
        return;
    }
    HoverRow::mouseDoubleClickEvent(event);
}

}  // namespace daduz
