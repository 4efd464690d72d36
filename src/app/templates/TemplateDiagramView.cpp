/*
 * Paints the drawing computed by a TemplateDiagram model onto the widget or another painter. The
 * setters change the model and ask for a repaint; paintEvent then has the model draw at the
 * current size and passes the result to the static Paint. Shapes go down in list order and texts
 * last, while large runs of equal outlined cells take a shorter route through a prepared image.
 * SizeFont serves both measuring and painting, so the two agree.
 */
#include "app/templates/TemplateDiagramView.h"

#include <QFontMetricsF>
#include <QPainter>
#include <QPainterPath>

#include <cmath>

#include "ui/qt/base/EventGuard.h"

namespace daduz {

namespace {

// fromRgba keeps the alpha byte; the QColor constructor that takes a QRgb would make the colour
// opaque.
QColor Argb(uint32_t argb) {
    return QColor::fromRgba(argb);
}

QPen PenOf(const TemplateDiagram::Pen& outline) {
    QPen pen(Argb(outline.Color), outline.Width);
    // Qt measures dashes in pen widths: a dash of 3 with a pen of width 2 is 6 units long. An
    // empty list keeps the line solid.
    if (!outline.Dashes.empty())
        pen.setDashPattern(QList<qreal>(outline.Dashes.begin(), outline.Dashes.end()));
    return pen;
}

// Only b is tested for fill and shadow here; GridRun has already tested a.
bool SameCell(const TemplateDiagram::Shape& a, const TemplateDiagram::Shape& b) {
    return !b.Fill && !b.Drop && b.Outline && a.Outline && *a.Outline == *b.Outline &&
           a.Width == b.Width && a.Height == b.Height && a.RadiusX == b.RadiusX &&
           a.RadiusY == b.RadiusY;
}

// The number of shapes from `first` that form a regular grid of equal outlined cells, row
// after row, each row at the x positions of the first; 0 when fewer than two rows do.
size_t GridRun(const std::vector<TemplateDiagram::Shape>& shapes, size_t first) {
    const TemplateDiagram::Shape& cell = shapes[first];
    if (cell.Fill || cell.Drop || !cell.Outline)
        return 0;
    size_t columns = 0;
    while (first + columns < shapes.size() && SameCell(cell, shapes[first + columns]) &&
           shapes[first + columns].Y == cell.Y)
        ++columns;
    size_t count = columns;
    // The first cell matches itself, so columns is at least 1 and the loop moves on. A row counts
    // only when it is complete.
    while (first + count + columns <= shapes.size()) {
        const double y = shapes[first + count].Y;
        bool row = true;
        for (size_t c = 0; c < columns && row; ++c) {
            const TemplateDiagram::Shape& s = shapes[first + count + c];
            row = SameCell(cell, s) && s.Y == y && s.X == shapes[first + c].X;
        }
        if (!row)
            break;
        count += columns;
    }
    // With 10 columns, 7 full rows give 70, while 6 rows give 60, which is under 64 and returns 0,
    // so Paint draws those cells one by one.
    return count >= 2 * columns && count >= 64 ? count : 0;
}

// A grid of equal cells: its first row drawn once into a strip at the row's own sub-pixel
// place, then the strip laid at every row. Thousands of small outlines cost one row's.
void PaintGrid(QPainter& painter, const std::vector<TemplateDiagram::Shape>& shapes, size_t first,
               size_t count) {
    const TemplateDiagram::Shape& cell = shapes[first];
    size_t columns = 0;
    while (columns < count && shapes[first + columns].Y == cell.Y)
        ++columns;
    const double left = cell.X;
    const double right = shapes[first + columns - 1].X + cell.Width;
    // Leaves room for the half of the stroke that lies outside the cells and for its soft edge: an
    // outline of width 1 gives a pad of 2 device pixels.
    const int pad = static_cast<int>(std::ceil(cell.Outline->Width)) + 1;
    const double ratio = painter.device() ? painter.device()->devicePixelRatioF() : 1.0;
    const double fx = left - std::floor(left), fy = cell.Y - std::floor(cell.Y);
    QImage strip(QSize(static_cast<int>(std::ceil((right - left + fx) * ratio)) + 2 * pad,
                       static_cast<int>(std::ceil((cell.Height + fy) * ratio)) + 2 * pad),
                 QImage::Format_ARGB32_Premultiplied);
    // Has to be set before a painter opens on the strip, so that the painter works in logical
    // units while the size above is in device pixels.
    strip.setDevicePixelRatio(ratio);
    strip.fill(Qt::transparent);
    {
        QPainter row(&strip);
        row.setRenderHint(QPainter::Antialiasing);
        QPainterPath path;
        // With left 10.5, ratio 2 and pad 2, dx is 1 + 0.5 - 10.5 = -9, so the first cell starts
        // at 1.5 in the strip. The strip is later laid at 10 - 1 = 9, which brings that cell back
        // to 10.5.
        const double dx = pad / ratio + fx - left, dy = pad / ratio + fy - cell.Y;
        for (size_t c = 0; c < columns; ++c) {
            const TemplateDiagram::Shape& s = shapes[first + c];
            path.addRoundedRect(QRectF(s.X + dx, s.Y + dy, s.Width, s.Height), s.RadiusX, s.RadiusY);
        }
        row.strokePath(path, PenOf(*cell.Outline));
    }
    for (size_t r = 0; r < count / columns; ++r) {
        const double y = shapes[first + r * columns].Y;
        painter.drawImage(QPointF(std::floor(left) - pad / ratio, std::floor(y) - pad / ratio), strip);
    }
}

}  // namespace

TemplateDiagramView::TemplateDiagramView(QWidget* parent) : QWidget(parent) {
    // Mouse events pass through to the widget behind the diagram.
    setAttribute(Qt::WA_TransparentForMouseEvents);
}

void TemplateDiagramView::SetTemplate(std::optional<JsonValue> record) {
    model_.Template = std::move(record);
    update();
}

void TemplateDiagramView::SetInvalid(bool invalid) {
    if (model_.Invalid == invalid)
        return;
    model_.Invalid = invalid;
    update();
}

void TemplateDiagramView::SetTheme(const std::string& theme) {
    if (model_.Theme == theme)
        return;
    model_.Theme = theme;
    update();
}

QFont TemplateDiagramView::SizeFont() {
    QFont font;
    font.setPixelSize(12);
    font.setWeight(QFont::Normal);
    return font;
}

// The model calls back for text sizes. The callback ignores its second argument, because all text
// is measured in SizeFont.
TemplateDiagram::Drawing TemplateDiagramView::Drawing() const {
    const QFontMetricsF metrics(SizeFont());
    return model_.Draw(width(), height(), [&metrics](const std::string& text, double) {
        const QRectF box = metrics.boundingRect(QString::fromStdString(text));
        return std::pair<double, double>{metrics.horizontalAdvance(QString::fromStdString(text)),
                                         box.height()};
    });
}

void TemplateDiagramView::Paint(QPainter& painter, const TemplateDiagram::Drawing& drawing,
                                std::optional<ShadowPainter>* shadows) {
    painter.setRenderHint(QPainter::Antialiasing);
    std::optional<ShadowPainter> local;
    // Without a cache from the caller, the shadow masks last only for this call.
    std::optional<ShadowPainter>& shadow = shadows ? *shadows : local;
    const QSize area = painter.device() ? QSize(painter.device()->width(), painter.device()->height())
                                        : QSize();
    size_t i = 0;
    const std::vector<TemplateDiagram::Shape>& shapes = drawing.Shapes;
    while (i < shapes.size()) {
        const TemplateDiagram::Shape& shape = shapes[i];
        const QRectF box(shape.X, shape.Y, shape.Width, shape.Height);
        // Tested before the shape itself is painted, since a run covers this shape and those after
        // it; i then jumps past them all.
        if (const size_t grid = GridRun(shapes, i); grid > 0) {
            PaintGrid(painter, shapes, i, grid);
            i += grid;
            continue;
        }
        if (shape.Drop) {
            const BoxShadow::Layers layers{
                {0, shape.Drop->OffsetY, shape.Drop->Blur, 0, shape.Drop->Color}};
            // The shadow painter is rebuilt only when offset, blur or colour differ from the last
            // ones used.
            if (!shadow || shadow->Layers() != layers)
                shadow.emplace(layers);
            shadow->Paint(painter, box, std::min(shape.RadiusX, shape.RadiusY), area);
        }
        QPainterPath path;
        path.addRoundedRect(box, shape.RadiusX, shape.RadiusY);
        if (shape.Fill)
            painter.fillPath(path, Argb(*shape.Fill));
        if (shape.Outline)
            painter.strokePath(path, PenOf(*shape.Outline));
        ++i;
    }
    if (drawing.Texts.empty())
        return;
    const QFont font = SizeFont();
    const QFontMetricsF metrics(font);
    painter.setFont(font);
    for (const TemplateDiagram::Text& text : drawing.Texts) {
        painter.setPen(Argb(text.Color));
        const QString shown = QString::fromStdString(text.Content);
        // drawText places the baseline, while text.Y is the top: with Y 20 and an ascent of 11 the
        // baseline is at 31.
        painter.drawText(QPointF(text.X, text.Y + metrics.ascent()), shown);
    }
}

void TemplateDiagramView::paintEvent(QPaintEvent*) {
    EventGuard::Run("template diagram paint", [&] {
        ++paints_;
        QPainter painter(this);
        Paint(painter, Drawing(), &shadow_);
    });
}

}  // namespace daduz
