/*
 * Paints the small drawn parts of the data panel with QPainter and builds the tile that holds a
 * source's icon. The marks, the dot and the empty icon fix their size in the constructor, while
 * the dashed frame is sized through its layout. Token colours are looked up at each paint instead
 * of being stored, so a repaint draws with whatever the lookup gives at that moment.
 */
#include "app/data/DataPanelControls.h"

#include <QPainter>
#include <QPainterPath>
#include <QVBoxLayout>
#include <QWindow>

#include <cmath>
#include <optional>

#include "datapanel/GripDots.h"
#include "datapanel/VariableSettings.h"
#include "render/geometry/VectorPath.h"
#include "ui/qt/base/EventGuard.h"
#include "ui/qt/controls/QtPaint.h"

namespace daduz {

GripDotsControl::GripDotsControl(InterfaceStyles& styles, QWidget* parent)
    : TokenWidget(styles, parent) {
    setFixedSize(10, 14);
    // Presses and drags go to the widget under the grip, as if the grip were not there.
    setAttribute(Qt::WA_TransparentForMouseEvents);
}

void GripDotsControl::paintEvent(QPaintEvent*) {
    EventGuard::Run("grip dots", [this] {
        const QWidget* top = window();
        // A window has no handle until its native window exists; the scale is 1.0 until then.
        const double scale = top && top->windowHandle() ? top->windowHandle()->devicePixelRatio() : 1.0;
        // The device pixel grid starts at the window's corner, not the grip's: at a scale of 1.25
        // a grip at x = 3 begins at device pixel 3.75, so the dots can't be snapped from the scale
        // alone.
        const QPoint at = top ? mapTo(top, QPoint(0, 0)) : QPoint(0, 0);
        const GripDots::Dots dots = GripDots::Place(scale, at.x(), at.y());
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        painter.setPen(Qt::NoPen);
        painter.setBrush(Colour("TextMuted"));
        for (const double left : dots.Left)
            for (const double top : dots.Top)
                painter.drawEllipse(QRectF(left, top, dots.Diameter, dots.Diameter));
    });
}

VarMark::VarMark(InterfaceStyles& styles, double size, QWidget* parent)
    : TokenWidget(styles, parent), size_(size) {
    // Rounded up so that a fractional size isn't cut off: 12.5 gives a widget 13 wide, with the
    // drawing still measured from 12.5.
    const int side = static_cast<int>(std::ceil(size));
    setFixedSize(side, side);
    setAttribute(Qt::WA_TransparentForMouseEvents);
}

double VarMark::Pen() const { return VariableSettings::VarMarkPen(size_); }

void VarMark::paintEvent(QPaintEvent*) {
    EventGuard::Run("variable mark", [this] {
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        QPen pen(Colour("WarnText"), Pen());
        pen.setCapStyle(Qt::RoundCap);
        pen.setJoinStyle(Qt::MiterJoin);
        pen.setMiterLimit(10);
        painter.setPen(pen);
        painter.setBrush(Qt::NoBrush);
        // For a size of 20 the circle has r = 7.2 and its centre at (10, 10.8), so it spans y from
        // 3.6 to 18. The centre sits below the middle to leave room for the short bar on top, at y
        // = 1.6.
        const double s = size_, c = 0.5 * s, r = 0.36 * s, cy = 0.54 * s, top = cy - r;
        painter.drawEllipse(QPointF(c, cy), r, r);
        painter.drawLine(QPointF(c, cy), QPointF(c, cy - 0.6 * r));
        painter.drawLine(QPointF(c, cy), QPointF(c + 0.45 * r, cy + 0.3 * r));
        painter.drawLine(QPointF(c - 0.4 * r, top - 0.1 * s), QPointF(c + 0.4 * r, top - 0.1 * s));
    });
}

DashedBox::DashedBox(InterfaceStyles& styles, QWidget* child, QMargins padding, QWidget* parent)
    : TokenWidget(styles, parent) {
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(padding);
    // The layout makes the child a child of this box, which then owns it; with no child only the
    // frame is drawn.
    if (child)
        layout->addWidget(child);
}

void DashedBox::paintEvent(QPaintEvent*) {
    EventGuard::Run("dashed box", [this] {
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        QPen pen = QtPaint::DashedPen(Colour("FieldLine"), 1, 4, 3);
        // Square or round caps would lengthen each dash at both ends and eat into the gaps.
        pen.setCapStyle(Qt::FlatCap);
        pen.setJoinStyle(Qt::MiterJoin);
        pen.setMiterLimit(10);
        painter.setPen(pen);
        painter.setBrush(Qt::NoBrush);
        // A line is centred on its path, so the half-pixel inset keeps a one-pixel line wholly
        // inside the widget; on the bare edge its outer half would be clipped.
        painter.drawPath(QtPaint::Rounded(QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5), 8));
    });
}

TextDot::TextDot(InterfaceStyles& styles, const QFont& font, std::string colour, double diameter,
                 QWidget* parent)
    : TokenWidget(styles, parent), colour_(std::move(colour)), diameter_(diameter) {
    setFont(font);
    setFixedSize(static_cast<int>(std::ceil(diameter)), QFontMetrics(font).height());
    setAttribute(Qt::WA_TransparentForMouseEvents);
}

void TextDot::paintEvent(QPaintEvent*) {
    EventGuard::Run("text dot", [this] {
        const QFontMetricsF metrics(font());
        // Half-way between the baseline and the top of "Н"; half the line without one.
        const QRectF glyph = metrics.tightBoundingRect(QStringLiteral("Н"));
        // The glyph's top is measured from the baseline and is negative above it: an ascent of 12
        // and a top of -9 give 12 - 4.5 = 7.5.
        const double middle =
            glyph.isEmpty() ? height() / 2.0 : metrics.ascent() + glyph.top() / 2.0;
        // Only a "#" in the first position makes the text a literal colour.
        const QColor colour = colour_.rfind('#', 0) == 0 ? QColor(QtPaint::Q(colour_)) : Colour(colour_);
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        painter.setPen(Qt::NoPen);
        painter.setBrush(colour);
        painter.drawEllipse(QRectF(0, middle - diameter_ / 2, diameter_, diameter_));
    });
}

EmptyDaduzIcon::EmptyDaduzIcon(InterfaceStyles& styles, QWidget* parent) : TokenWidget(styles, parent) {
    setFixedSize(40, 40);
    setContentsMargins(DesignKit::EmptyIconMargin());
}

void EmptyDaduzIcon::paintEvent(QPaintEvent*) {
    EventGuard::Run("empty label icon", [this] {
        // Parsed at the first paint and shared by every icon; a failed parse is kept as well, and
        // then nothing is drawn. The outline runs from 6 to 34 on both axes, so it is centred in
        // the 40 × 40 widget without scaling.
        static const std::optional<VectorPath> outline = VectorPath::FromSvg(
            "M9 6h22a3 3 0 0 1 3 3v22a3 3 0 0 1-3 3H9a3 3 0 0 1-3-3V9a3 3 0 0 1 3-3z M6 14h28 "
            "M14 14v20 M20 24h8");
        if (!outline)
            return;
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        painter.setOpacity(0.75);
        QPen pen(Colour("TextMuted"), 2.2);
        pen.setCapStyle(Qt::RoundCap);
        pen.setJoinStyle(Qt::RoundJoin);
        pen.setMiterLimit(10);
        painter.setPen(pen);
        painter.setBrush(Qt::NoBrush);
        painter.drawPath(QtPaint::Path(*outline));
    });
}

// The tile is returned without a parent, so the caller has to place it in a layout or give it one.
QWidget* DataPanelControls::SourceTile(InterfaceStyles& styles, const std::string& icon, int size,
                                       int glyph) {
    auto* mark = new TokenIcon(styles, icon, "Icon", glyph);
    auto* tile = new TokenBox(styles, "Field", std::string("FieldLine"), size >= 30 ? 8 : 6);
    tile->setFixedSize(size, size);
    // The cast is unchecked: it relies on TokenBox having installed a QVBoxLayout.
    auto* layout = static_cast<QVBoxLayout*>(tile->layout());
    layout->setAlignment(Qt::AlignCenter);
    layout->addWidget(mark, 0, Qt::AlignCenter);
    tile->setAttribute(Qt::WA_TransparentForMouseEvents);
    return tile;
}

}  // namespace daduz
