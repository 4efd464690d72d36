/*
 * Paints a check mark in two passes: a framed fill, then, only when checked, a white dot or tick
 * over it. The theme is read at paint time, so a theme change needs just a repaint; showing and
 * hiding attach and detach the helper that holds the repaint callback.
 */
#include "ui/qt/controls/ChoiceMark.h"

#include <QPainter>
#include <QPainterPath>

#include "ui/model/appearance/InterfaceStyles.h"
#include "ui/model/layout/KitRules.h"
#include "ui/qt/base/EventGuard.h"
#include "ui/qt/controls/ControlContext.h"
#include "ui/qt/controls/QtPaint.h"

namespace daduz {

ChoiceMark::ChoiceMark(ControlContext& context, bool round, bool checked, QWidget* parent)
    : QWidget(parent),
      styles_(context.Styles()),
      round_(round),
      checked_(checked),
      theme_(styles_, [this] { update(); }) {
    setFixedSize(15, 15);
}

void ChoiceMark::SetChecked(bool checked) {
    checked_ = checked;
    update();
}

void ChoiceMark::showEvent(QShowEvent* event) {
    QWidget::showEvent(event);
    theme_.Attach();
    // A theme change that came while the mark was detached is picked up by this repaint.
    update();
}

void ChoiceMark::hideEvent(QHideEvent* event) {
    QWidget::hideEvent(event);
    theme_.Detach();
}

void ChoiceMark::paintEvent(QPaintEvent*) {
    EventGuard::Run("choice mark", [this] {
        const std::string theme = KitRules::Theme(styles_.Theme());
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        painter.setPen(QPen(QtPaint::Token(checked_ ? "Fill" : "FieldLine", theme), 1));
        painter.setBrush(QtPaint::Token(checked_ ? "Fill" : "Field", theme));
        // The half-pixel inset keeps the one-pixel outline whole: it covers 0 to 1 and 14 to 15 of
        // the 15-pixel widget.
        const QRectF box(0.5, 0.5, 14, 14);
        if (round_)
            painter.drawEllipse(box);
        else
            painter.drawRoundedRect(box, 3, 3);
        if (!checked_)
            return;
        if (round_) {
            painter.setPen(Qt::NoPen);
            painter.setBrush(Qt::white);
            // Centred on the widget: 4.9 + 5.2 / 2 = 7.5, half of 15.
            painter.drawEllipse(QRectF(4.9, 4.9, 5.2, 5.2));
            return;
        }
        QPen tick(Qt::white, 1.8);
        tick.setCapStyle(Qt::RoundCap);
        tick.setJoinStyle(Qt::RoundJoin);
        painter.setPen(tick);
        painter.setBrush(Qt::NoBrush);
        QPainterPath path(QPointF(3.8, 7.6));
        path.lineTo(6.3, 10.1);
        path.lineTo(11.2, 4.9);
        painter.drawPath(path);
    });
}

}  // namespace daduz
