#include "app/home/HomePaperPreview.h"

#include <QPainter>
#include <QPainterPath>

#include <algorithm>
#include <cmath>

#include "ui/model/appearance/InterfaceStyles.h"
#include "ui/qt/base/EventGuard.h"

namespace daduz {

namespace {

constexpr double kRadius = 10;
constexpr double kShadowDown = 4;
constexpr double kShadowBlur = 14;

}  // namespace

HomePaperPreview::HomePaperPreview(QImage picture, InterfaceStyles& styles, QWidget* parent)
    : QWidget(parent), picture_(std::move(picture)), styles_(styles), theme_(styles.Theme()) {
    setAttribute(Qt::WA_TransparentForMouseEvents);
    setObjectName(QStringLiteral("home.preview.paper"));
}

HomePaperPreview::~HomePaperPreview() {
    if (listening_)
        styles_.ContextChanged.Unsubscribe(listening_);
}

std::optional<HomePaperPreview::Placement> HomePaperPreview::Place(QSizeF control, QSize picture) {
    const double w = control.width();
    const double h = control.height();
    // A picture without area has no aspect: nothing is drawn rather than dividing by zero.
    if (!(w > 0) || !(h > 0) || picture.width() <= 0 || picture.height() <= 0)
        return std::nullopt;
    const double aspect = double(picture.width()) / double(picture.height());
    QSizeF paper = w / h > aspect ? QSizeF(h * aspect, h) : QSizeF(w, w / aspect);
    const QRectF sheet((w - paper.width()) / 2, (h - paper.height()) / 2, paper.width(),
                       paper.height());
    const double inset = std::min(std::min(paper.width(), paper.height()) / 4, 8.0);
    return Placement{sheet, sheet.adjusted(inset, inset, -inset, -inset)};
}

QColor HomePaperPreview::ShadowColor(const std::string& theme) {
    return theme == "Dark" ? QColor(0, 0, 0, 0x29) : QColor(0x1F, 0x4F, 0x72, 0x1A);
}

void HomePaperPreview::Theme() {
    if (styles_.Theme() == theme_)
        return;
    theme_ = styles_.Theme();
    update();
}

void HomePaperPreview::showEvent(QShowEvent* event) {
    QWidget::showEvent(event);
    if (!listening_)
        listening_ = styles_.ContextChanged.Subscribe([this] {
            EventGuard::Run("home.preview.theme", [&] { Theme(); });
        });
    Theme();
}

void HomePaperPreview::hideEvent(QHideEvent* event) {
    if (listening_)
        styles_.ContextChanged.Unsubscribe(listening_);
    listening_ = 0;
    QWidget::hideEvent(event);
}

void HomePaperPreview::paintEvent(QPaintEvent*) {
    EventGuard::Run("home.preview.paint", [&] {
        const auto placed = Place(QSizeF(width(), height()), picture_.size());
        if (!placed)
            return;
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        painter.setRenderHint(QPainter::SmoothPixmapTransform);
        // The blur as rings fading outwards: enough for a 14-pixel soft edge without an
        // offscreen blur pass on every paint.
        const QColor shadow = ShadowColor(theme_);
        const QRectF under = placed->Paper.translated(0, kShadowDown);
        const int rings = static_cast<int>(kShadowBlur);
        for (int i = rings; i >= 1; --i) {
            QColor ring = shadow;
            const double falloff = 1.0 - double(i) / (rings + 1);
            ring.setAlphaF(shadow.alphaF() * falloff * falloff * 2.0 / rings);
            QPainterPath path;
            const double grow = i * 0.5;
            path.addRoundedRect(under.adjusted(-grow, -grow, grow, grow), kRadius + grow,
                                kRadius + grow);
            painter.fillPath(path, ring);
        }
        QPainterPath sheet;
        sheet.addRoundedRect(placed->Paper, kRadius, kRadius);
        painter.fillPath(sheet, Qt::white);
        painter.drawImage(placed->Picture, picture_);
    });
}

}  // namespace daduz
