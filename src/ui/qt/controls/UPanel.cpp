/*
 * Draws a panel from appearance values and keeps its single child inside the padding. Apply is the
 * centre: it resolves border, backing and, on request, paddings into fields, then has Lay turn
 * padding and border into layout margins and asks for a repaint. paintEvent only reads those
 * fields and resolves nothing itself. Window activation and the pointer entering or leaving a
 * disclosure panel lead back to Apply with metrics off, because BackingStateNow may then give
 * another state.
 */
#include "ui/qt/controls/UPanel.h"

#include <QEnterEvent>
#include <QEvent>
#include <QPainter>

#include <algorithm>
#include <cmath>

#include "ui/model/appearance/InterfaceStyles.h"
#include "ui/qt/base/EventGuard.h"
#include "ui/qt/base/QtDefaults.h"
#include "ui/qt/layouts/QtDockLayout.h"
#include "ui/qt/layouts/QtStackLayout.h"
#include "ui/qt/base/QtWindow.h"

namespace daduz {

namespace {

constexpr double kDefaultGap = 4;

// A padding that is missing, not finite, zero or negative counts as 0, so Lay never rounds a NaN
// or gets a negative margin from the appearance values.
double Sane(std::optional<double> value) {
    return value && std::isfinite(*value) && *value > 0 ? *value : 0;
}

}  // namespace

UPanel::UPanel(InterfaceStyles& styles, UiDescriptor descriptor, QWidget* child, QMarginsF padding,
               QWidget* parent)
    : QWidget(parent),
      styles_(styles),
      padding_(padding),
      binding_(styles, *this, std::move(descriptor), [this](bool metrics) { Apply(metrics); }) {
    // The layout must exist before SetChild and Apply, which use it unchecked. The child goes in
    // before the first Apply so that a stack layout inside it gets its gap at once.
    layout_ = new QtDockLayout(this);
    SetChild(child);
    Apply(true);
    binding_.OnJoined([this] { Apply(true); });
}

UPanel::~UPanel() = default;

void UPanel::SetChild(QWidget* child) {
    if (child_ == child)
        return;
    if (child_) {
        // A rebuilt child may carry the same element ids: the old one leaves at once.
        layout_->removeWidget(child_);
        WidgetBinding::Retire(*child_);
    }
    child_ = child;
    if (child)
        layout_->Add(child, QtDockLayout::Side::Left);
}

QWidget* UPanel::TakeChild() {
    QWidget* child = child_.data();
    if (child)
        layout_->removeWidget(child);
    // Forgetting the child here keeps a later SetChild from retiring a widget that now belongs to
    // the caller.
    child_ = nullptr;
    return child;
}

// Decides whether Apply resolves a border at all. A panel that has never matched keeps the initial
// thickness of 0, so it paints no border and Lay adds nothing to its padding.
bool UPanel::Bordered() const {
    const UiDescriptor& d = binding_.Descriptor();
    return d.RoleIs("sheetPlacedWell") || d.RoleIs("sheetListWell") ||
           d.RoleIs("dataConfigurationTrack") || d.RoleIs("dataConfigurationRow") ||
           d.Id() == "sheets.pages.orientation.enclosure" ||
           d.Id() == "editor.left.sheet.orientation.enclosure";
}

std::string UPanel::BackingStateNow() const {
    const UiDescriptor& d = binding_.Descriptor();
    // A panel outside any of our windows counts as in an active one.
    const QtWindow* owner = QtWindow::Of(this);
    // Only the two roles below look at the activation; changeEvent names the same two, so a role
    // added here needs adding there as well.
    const bool active = !owner || owner->isActiveWindow();
    if (d.RoleIs("titleBackdrop"))
        return active ? "normal" : "inactive";
    if (d.RoleIs("activeTab"))
        return active ? "selected" : "inactive";
    if (d.Family() == "disclosure" && hovered_)
        return "hover";
    return "normal";
}

void UPanel::Apply(bool metrics) {
    const UiDescriptor& d = binding_.Descriptor();
    if (Bordered()) {
        borderColor_ = QtDefaults::Color(styles_.Resolve(d, "border", "normal", "color").Value);
        const PaintValue visible = styles_.Resolve(d, "border", "normal", "visible").Value;
        // Only an explicit false hides the border; a missing flag leaves it visible. The backing
        // below follows the same rule. A hidden border gets thickness 0, which also takes its
        // share out of the margins.
        if (visible.Flag() && !*visible.Flag())
            borderThickness_ = 0;
        else
            borderThickness_ = d.RoleIs("dataConfigurationRow") ? 1 : 0.7;
    }
    // Stored before the backing is resolved, so that its visibility and its colour are read for
    // the same state and BackingState reports that state.
    backingState_ = BackingStateNow();
    const PaintValue backing = styles_.Resolve(d, "backing", backingState_, "visible").Value;
    if (backing.Flag() && !*backing.Flag())
        background_ = Qt::transparent;
    else
        background_ =
            QtDefaults::Color(styles_.Resolve(d, "backing", backingState_, "color").Value);
    // Without a "layout" part the padding given to the constructor stays. With one, all four sides
    // are replaced, and a side that has no value becomes 0.
    if (metrics && d.FindPart("layout")) {
        padding_ =
            QMarginsF(Sane(styles_.Resolve(d, "layout", "normal", "paddingLeft").Value.Number()),
                      Sane(styles_.Resolve(d, "layout", "normal", "paddingTop").Value.Number()),
                      Sane(styles_.Resolve(d, "layout", "normal", "paddingRight").Value.Number()),
                      Sane(styles_.Resolve(d, "layout", "normal", "paddingBottom").Value.Number()));
        if (child_) {
            if (auto* stack = dynamic_cast<QtStackLayout*>(child_->layout())) {
                const std::optional<double> gap =
                    styles_.Resolve(d, "layout", "normal", "gap").Value.Number();
                // Only a missing gap falls back to 4; a gap given as 0 stays 0.
                stack->SetGap(gap ? *gap : kDefaultGap);
            }
        }
    }
    // Needed even when only colours were asked for, since the border thickness above may have
    // changed and is part of the margins.
    Lay();
    update();
}

void UPanel::Lay() {
    // Qt lays out whole pixels: the border and padding round to the nearest.
    auto side = [&](double padding) {
        // Padding and border are added before rounding: a padding of 4 with a border of 0.7 gives
        // 4.7 and so a margin of 5, while a padding of 0 with that border still leaves 1 pixel for
        // the line.
        return static_cast<int>(std::lround(padding + borderThickness_));
    };
    layout_->setContentsMargins(side(padding_.left()), side(padding_.top()), side(padding_.right()),
                                side(padding_.bottom()));
}

void UPanel::paintEvent(QPaintEvent*) {
    EventGuard::Run("paint", [&] {
        QPainter painter(this);
        const QRectF whole = rect();
        if (background_.alpha() > 0)
            painter.fillRect(whole, background_);
        if (borderThickness_ > 0 && borderColor_.alpha() > 0) {
            painter.setRenderHint(QPainter::Antialiasing);
            QPen pen(borderColor_);
            pen.setWidthF(borderThickness_);
            pen.setJoinStyle(Qt::MiterJoin);
            painter.setPen(pen);
            painter.setBrush(Qt::NoBrush);
            // The pen is centred on the rectangle's edge, so the rectangle moves in by half the
            // thickness (0.35 for 0.7). Otherwise the outer half of the line would be clipped at
            // the widget's edge.
            const double half = borderThickness_ / 2;
            painter.drawRect(whole.adjusted(half, half, -half, -half));
        }
    });
}

void UPanel::changeEvent(QEvent* event) {
    QWidget::changeEvent(event);
    if (event->type() == QEvent::ActivationChange) {
        const UiDescriptor& d = binding_.Descriptor();
        if (d.RoleIs("titleBackdrop") || d.RoleIs("activeTab"))
            EventGuard::Run("activation", [&] { Apply(false); });
    }
}

void UPanel::enterEvent(QEnterEvent* event) {
    QWidget::enterEvent(event);
    if (binding_.Descriptor().Family() != "disclosure")
        return;
    // Set before Apply, which reads it through BackingStateNow to choose "hover".
    hovered_ = true;
    EventGuard::Run("pointer entered", [&] { Apply(false); });
}

void UPanel::leaveEvent(QEvent* event) {
    QWidget::leaveEvent(event);
    if (binding_.Descriptor().Family() != "disclosure")
        return;
    hovered_ = false;
    EventGuard::Run("pointer left", [&] { Apply(false); });
}

}  // namespace daduz
