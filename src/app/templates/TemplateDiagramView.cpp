#include "app/templates/TemplateDiagramView.h"

#include <QFontMetricsF>
#include <QPainter>
#include <QPainterPath>

#include "ui/qt/base/EventGuard.h"

namespace daduz {

namespace {

QColor Argb(uint32_t argb) {
    return QColor::fromRgba(argb);
}

}  // namespace

TemplateDiagramView::TemplateDiagramView(QWidget* parent) : QWidget(parent) {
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
    std::optional<ShadowPainter>& shadow = shadows ? *shadows : local;
    const QSize area = painter.device() ? QSize(painter.device()->width(), painter.device()->height())
                                        : QSize();
    for (const TemplateDiagram::Shape& shape : drawing.Shapes) {
        const QRectF box(shape.X, shape.Y, shape.Width, shape.Height);
        if (shape.Drop) {
            const BoxShadow::Layers layers{
                {0, shape.Drop->OffsetY, shape.Drop->Blur, 0, shape.Drop->Color}};
            if (!shadow || shadow->Layers() != layers)
                shadow.emplace(layers);
            shadow->Paint(painter, box, std::min(shape.RadiusX, shape.RadiusY), area);
        }
        QPainterPath path;
        path.addRoundedRect(box, shape.RadiusX, shape.RadiusY);
        if (shape.Fill)
            painter.fillPath(path, Argb(*shape.Fill));
        if (shape.Outline) {
            QPen pen(Argb(shape.Outline->Color), shape.Outline->Width);
            if (!shape.Outline->Dashes.empty())
                pen.setDashPattern(QList<qreal>(shape.Outline->Dashes.begin(), shape.Outline->Dashes.end()));
            painter.strokePath(path, pen);
        }
    }
    if (drawing.Texts.empty())
        return;
    const QFont font = SizeFont();
    const QFontMetricsF metrics(font);
    painter.setFont(font);
    for (const TemplateDiagram::Text& text : drawing.Texts) {
        painter.setPen(Argb(text.Color));
        const QString shown = QString::fromStdString(text.Content);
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
