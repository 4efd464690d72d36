/*
 * Shows a waiting ring whose turn follows the shared clock: the timer only asks for repaints, and
 * each paint hands the clock's current time to the drawing code. A late or dropped tick therefore
 * skips ahead instead of slowing the turn. Showing starts the timer and hiding stops it.
 */
#include "ui/qt/controls/BusySpinner.h"

#include <QHBoxLayout>
#include <QPainter>

#include "ui/model/appearance/InterfaceStyles.h"
#include "ui/model/text/BusySpin.h"
#include "ui/model/text/UiClock.h"
#include "ui/qt/base/EventGuard.h"
#include "ui/qt/controls/ControlContext.h"
#include "ui/qt/controls/QtPaint.h"
#include "ui/qt/controls/UDaduz.h"

namespace daduz {

BusySpinner::BusySpinner(ControlContext& context, QWidget* parent)
    : QWidget(parent), context_(context) {
    setFixedSize(static_cast<int>(BusySpin::kSpinnerSize), static_cast<int>(BusySpin::kSpinnerSize));
    timer_.setInterval(static_cast<int>(BusySpin::kFrameMilliseconds));
    connect(&timer_, &QTimer::timeout, this,
            EventGuard::Wrap("spinner timer", [this](auto&&...) { update(); }));
}

QWidget* BusySpinner::Line(ControlContext& context, std::string_view id, std::string_view text,
                           QWidget* parent) {
    auto* row = new QWidget(parent);
    auto* layout = new QHBoxLayout(row);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(8);
    // Stretch 0 here and 1 on the caption give spare width to the text, so the ring stays at the
    // left edge.
    layout->addWidget(new BusySpinner(context, row), 0, Qt::AlignVCenter);
    layout->addWidget(context.Daduz(id, text, "secondary", std::nullopt, "caption", row), 1,
                      Qt::AlignVCenter);
    return row;
}

void BusySpinner::paintEvent(QPaintEvent*) {
    EventGuard::Run("spinner paint", [&] {
        QPainter painter(this);
        const BusySpin::Ring ring = BusySpin::SpinnerRing(width(), height());
        QtPaint::Spin(painter, context_.Styles().Theme() == "Dark", false, ring.Centre.X,
                      ring.Centre.Y, ring.Radius, ring.Thickness, context_.Clock().Now());
    });
}

void BusySpinner::showEvent(QShowEvent* event) {
    QWidget::showEvent(event);
    // Starting a QTimer that already runs restarts it, so a repeated show adds no second tick.
    timer_.start();
}

void BusySpinner::hideEvent(QHideEvent* event) {
    QWidget::hideEvent(event);
    timer_.stop();
}

}  // namespace daduz
