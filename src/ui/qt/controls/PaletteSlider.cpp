/*
 * Draws a slider's rail, knob and focus ring itself while leaving value handling, dragging and
 * keys to QSlider. The fraction from 0 to 1 is stored as a whole number of steps. A transparent
 * style sheet gives the toolkit's handle the size of the painted knob, and painting asks the style
 * where that handle is, so the drawing and the area that drags stay together. Colours are resolved
 * at each paint, so changes of style, focus or enabled state need only a repaint.
 */
#include "ui/qt/controls/PaletteSlider.h"

#include <QBrush>
#include <QEvent>
#include <QMouseEvent>
#include <QPainter>
#include <QStyle>
#include <QStyleOptionSlider>

#include <algorithm>
#include <cmath>
#include <stdexcept>

#include "ui/model/appearance/InterfaceStyles.h"
#include "ui/model/appearance/UiContracts.h"
#include "ui/model/text/UiLanguage.h"
#include "ui/model/windows/UiContext.h"
#include "ui/qt/base/EventGuard.h"
#include "ui/qt/base/QtDefaults.h"
#include "ui/qt/controls/ControlContext.h"
#include "ui/qt/controls/QtPaint.h"

namespace daduz {

UiDescriptor PaletteSlider::Describe(std::string_view id) {
    const UiDescriptor full =
        UiContext::Describe(id, "Яркость", "field", "paletteSlider", nullptr, true, true, false);
    // Only the three parts that are painted here are kept; the other parts of the field's
    // description are dropped.
    PartContractArray kept;
    for (const PartContract& part : *full.Parts())
        if (part.Id() == "backing" || part.Id() == "icon" || part.Id() == "focus")
            kept.push_back(part);
    return full.WithParts(std::move(kept));
}

PaletteSlider::PaletteSlider(ControlContext& context, std::string_view id, QWidget* parent)
    : QSlider(Qt::Horizontal, parent),
      binding_(context.Styles(), *this, Describe(id), [this](bool) { update(); }) {
    setRange(0, kSteps);
    setSingleStep(kSteps / 100);
    setPageStep(kSteps / 10);
    setMinimumHeight(kMinimumHeight);
    setFocusPolicy(Qt::StrongFocus);
    setAccessibleName(QtPaint::Q(UiLanguage::Text("Яркость")));
    // The toolkit measures its handle from the style: the same square as the knob drawn.
    setStyleSheet(QString("QSlider::groove:horizontal{height:%1px;background:transparent;}"
                          "QSlider::handle:horizontal{width:%1px;height:%1px;margin:0;"
                          "background:transparent;}")
                      .arg(kKnob));
    binding_.OnJoined([this] { update(); });
}

void PaletteSlider::SetValue(double value) {
    // Checked before the clamp, which would let a NaN through to lround, whose result is then
    // unspecified.
    if (std::isnan(value))
        throw std::out_of_range("value");
    // Rounds to the nearest step: 0.4567 is stored as 457 and reads back as 0.457, and 1.7 is
    // clamped and stored as 1000.
    setValue(static_cast<int>(std::lround(std::clamp(value, 0.0, 1.0) * kSteps)));
}

QSize PaletteSlider::sizeHint() const {
    return {QSlider::sizeHint().width(), kHeight};
}

QBrush PaletteSlider::Ink(std::string_view part) const {
    const char* state = isEnabled() ? "normal" : "disabled";
    return QtDefaults::Brush(binding_.Styles().Resolve(binding_.Descriptor(), part, state, "color").Value);
}

QRect PaletteSlider::Knob() const {
    QStyleOptionSlider option;
    initStyleOption(&option);
    return style()->subControlRect(QStyle::CC_Slider, &option, QStyle::SC_SliderHandle, this);
}

QRect PaletteSlider::Track() const {
    // At the preferred height of 28 the band starts at 5 and is 18 high, so presses in the 5
    // pixels above or below it are passed on.
    return {0, (height() - kKnob) / 2, width(), kKnob};
}

void PaletteSlider::mousePressEvent(QMouseEvent* event) {
    if (!Track().contains(event->position().toPoint())) {
        event->ignore();
        return;
    }
    QSlider::mousePressEvent(event);
}

void PaletteSlider::paintEvent(QPaintEvent*) {
    EventGuard::Run("palette slider paint", [&] {
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        painter.setPen(Qt::NoPen);
        // The rail is inset by 8 on both sides, and at a height of 28 it runs from 12 to 16.
        const double railWidth = std::max(0, width() - 16);
        const double railTop = std::max(0.0, (height() - 4) / 2.0);
        painter.setBrush(Ink("backing"));
        painter.drawRoundedRect(QRectF(8, railTop, railWidth, 4), 2, 2);
        const QPointF centre = QRectF(Knob()).center();
        painter.setBrush(Ink("icon"));
        // Radius 8 leaves one pixel free inside the 18 wide handle square; the ring, at radius 8.5
        // with a pen of 1, fills exactly that pixel.
        painter.drawEllipse(centre, 8, 8);
        if (hasFocus()) {
            const PaintValue ring =
                binding_.Styles().Resolve(binding_.Descriptor(), "focus", "focus", "color").Value;
            painter.setBrush(Qt::NoBrush);
            painter.setPen(QPen(QtDefaults::Brush(ring), 1));
            painter.drawEllipse(centre, 8.5, 8.5);
        }
    });
}

void PaletteSlider::changeEvent(QEvent* event) {
    QSlider::changeEvent(event);
    if (event->type() == QEvent::EnabledChange)
        update();
}

void PaletteSlider::focusInEvent(QFocusEvent* event) {
    QSlider::focusInEvent(event);
    update();
}

void PaletteSlider::focusOutEvent(QFocusEvent* event) {
    QSlider::focusOutEvent(event);
    update();
}

}  // namespace daduz
