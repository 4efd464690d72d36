/*
 * Paints a barcode as vector bars on a fixed-size card centred in its widget, or an error card
 * when there is no barcode. SetRecord stores the record and schedules a repaint; paintEvent then
 * asks Card for the rectangle and Place for the scale and origin, and maps each bar through them.
 * Card and Place are static and depend only on their arguments, so the geometry can be worked out
 * without a widget.
 */
#include "app/authoring/BarcodeSample.h"

#include <QPainter>

#include <algorithm>

#include "ui/model/appearance/InterfaceStyles.h"
#include "ui/model/layout/BoxShadow.h"
#include "ui/model/text/UiLanguage.h"
#include "ui/qt/base/EventGuard.h"
#include "ui/qt/controls/QtPaint.h"

namespace daduz {

namespace {

const BoxShadow::Layers& CardShadow() {
    static const BoxShadow::Layers layers =
        BoxShadow::Parse("0 1 2 0 #24000000, 0 6 18 0 #24000000");
    return layers;
}

}  // namespace

BarcodeSample::BarcodeSample(InterfaceStyles& styles, QWidget* parent)
    : TokenWidget(styles, parent), shadow_(CardShadow()) {
    // Mouse input passes through to whatever lies beneath, since the card only displays.
    setAttribute(Qt::WA_TransparentForMouseEvents);
}

void BarcodeSample::SetRecord(std::optional<BarcodeRecord> record) {
    record_ = std::move(record);
    update();
}

std::string BarcodeSample::Mode() const {
    return styles_.Theme() == "Dark" ? "Dark" : "Light";
}

QRectF BarcodeSample::Card(double width, double height) {
    return {width / 2 - kCardWidth / 2, height / 2 - kCardHeight / 2, kCardWidth, kCardHeight};
}

BarcodeSample::Placement BarcodeSample::Place(const QRectF& card, double engineWidth,
                                              double engineHeight) {
    const QRectF inner = card.adjusted(kInset, kInset, -kInset, -kInset);
    // Sizes below 1 count as 1 here, so an empty symbol cannot divide by zero.
    const double w = std::max(engineWidth, 1.0), h = std::max(engineHeight, 1.0);
    // The smaller ratio keeps the proportions and fits both ways. The inner area is 180 - 24 = 156
    // by 90 - 24 = 66; a symbol of 100 by 20 units gives min(1.56, 3.3) = 1.56 and is drawn 156 by
    // 31.2, with 17.4 free above and below.
    const double scale = std::min(inner.width() / w, inner.height() / h);
    return {scale, QPointF(inner.x() + inner.width() / 2 - engineWidth * scale / 2,
                           inner.y() + inner.height() / 2 - engineHeight * scale / 2)};
}

void BarcodeSample::paintEvent(QPaintEvent*) {
    EventGuard::Run("barcode sample", [this] {
        QPainter painter(this);
        const QRectF card = Card(width(), height());
        const std::string mode = Mode();
        if (record_) {
            shadow_.Paint(painter, card, 4, size());
            painter.setRenderHint(QPainter::Antialiasing);
            painter.setPen(Qt::NoPen);
            painter.setBrush(Qt::white);
            painter.drawPath(QtPaint::Rounded(card, 4));
            const Placement at = Place(card, record_->EngineWidth(), record_->EngineHeight());
            for (const VectorRect& r : record_->Rects()) {
                painter.fillRect(
                    QRectF(r.X * at.Scale + at.Origin.x(), r.Y * at.Scale + at.Origin.y(),
                           r.W * at.Scale, r.H * at.Scale),
                    Qt::black);
            }
            // The error card below must not be drawn over a valid symbol.
            return;
        }
        painter.setRenderHint(QPainter::Antialiasing);
        painter.setPen(QtPaint::DashedPen(QtPaint::Token("ErrorIcon", mode), 1, 4, 3));
        painter.setBrush(QtPaint::Token("ErrorBack", mode));
        // Half a pixel in, so the one-pixel border lies on whole pixels.
        painter.drawRect(card.adjusted(0.5, 0.5, -0.5, -0.5));
        QFont font = painter.font();
        font.setPixelSize(12);
        font.setWeight(QFont::DemiBold);
        painter.setFont(font);
        painter.setPen(QtPaint::Token("ErrorText", mode));
        painter.drawText(card, Qt::AlignCenter | Qt::TextSingleLine,
                         QtPaint::Q(UiLanguage::Text(kInvalid)));
    });
}

}  // namespace daduz
