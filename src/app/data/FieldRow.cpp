#include "app/data/FieldRow.h"

#include <QKeyEvent>
#include <QMouseEvent>
#include <QPainter>
#include <QPointer>

#include <cstdlib>

namespace daduz {

FieldRow::FieldRow(std::string name, Actions actions, bool menuOnAnyPress, QWidget* parent)
    : QWidget(parent),
      name_(std::move(name)),
      actions_(std::move(actions)),
      menuOnAnyPress_(menuOnAnyPress) {
    setMinimumHeight(30);
    setCursor(menuOnAnyPress ? Qt::ArrowCursor : Qt::PointingHandCursor);
    setFocusPolicy(Qt::ClickFocus);
    setAttribute(Qt::WA_Hover);
}

void FieldRow::mousePressEvent(QMouseEvent* event) {
    if (event->button() == Qt::RightButton || menuOnAnyPress_) {
        event->accept();
        if (actions_.menu) {
            // The menu runs its own loop, in which the panel may rebuild this row away.
            const std::function<void()> menu = actions_.menu;
            menu();
        }
        return;
    }
    if (event->button() != Qt::LeftButton)
        return;
    pressed_ = true;
    moved_ = false;
    start_ = event->globalPosition().toPoint();
    event->accept();
}

void FieldRow::mouseMoveEvent(QMouseEvent* event) {
    if (!pressed_)
        return;
    const QPoint at = event->globalPosition().toPoint();
    if (!moved_ && std::abs(at.x() - start_.x()) + std::abs(at.y() - start_.y()) < 5)
        return;
    moved_ = true;
    const bool takes = actions_.over && actions_.over(at);
    setCursor(takes ? Qt::DragCopyCursor : Qt::ForbiddenCursor);
}

void FieldRow::mouseReleaseEvent(QMouseEvent* event) {
    if (!pressed_ || event->button() != Qt::LeftButton)
        return;
    const bool moved = moved_;
    const QPoint at = event->globalPosition().toPoint();
    End();
    // Either action may rebuild the panel and delete this row: copies go first.
    if (moved) {
        const std::function<void(QPoint)> drop = actions_.drop;
        if (drop)
            drop(at);
    } else {
        const std::function<void()> click = actions_.click;
        if (click)
            click();
    }
}

void FieldRow::keyPressEvent(QKeyEvent* event) {
    if (event->key() == Qt::Key_Escape && pressed_) {
        End();
        event->accept();
        return;
    }
    QWidget::keyPressEvent(event);
}

void FieldRow::End() {
    const bool was = pressed_ && moved_;
    pressed_ = false;
    moved_ = false;
    setCursor(menuOnAnyPress_ ? Qt::ArrowCursor : Qt::PointingHandCursor);
    if (was && actions_.ended)
        actions_.ended();
}

void FieldRow::enterEvent(QEnterEvent*) {
    hover_ = true;
    update();
}

void FieldRow::leaveEvent(QEvent*) {
    hover_ = false;
    update();
}

void FieldRow::paintEvent(QPaintEvent*) {
    const bool selected = property("selected").toBool();
    if (!hover_ && !selected)
        return;
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setPen(Qt::NoPen);
    QColor fill = palette().color(QPalette::Highlight);
    fill.setAlphaF(selected ? 0.22 : 0.10);
    painter.setBrush(fill);
    painter.drawRoundedRect(rect().adjusted(0, 0, -1, -1), 6, 6);
}

}  // namespace daduz
