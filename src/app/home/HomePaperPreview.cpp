/*
 * Paints a picture on a white rounded sheet with a shadow, centred in the widget. The geometry is
 * worked out afresh on each paint, while the shadow painter is kept and rebuilt only when the
 * theme differs. The widget listens for style changes only while shown and catches up with the
 * theme on the next show.
 */
#include "app/home/HomePaperPreview.h"

#include <QPainter>
#include <QPainterPath>

#include <algorithm>
#include <cmath>

#include "ui/model/appearance/InterfaceStyles.h"
#include "ui/model/layout/BoxShadow.h"
#include "ui/qt/base/EventGuard.h"
#include "ui/qt/windows/DesignKit.h"

namespace daduz {

namespace {

constexpr double kRadius = 10;
constexpr double kShadowDown = 4;
constexpr double kShadowBlur = 14;

std::unique_ptr<ShadowPainter> Shadow(const std::string& theme) {
    const QColor colour = HomePaperPreview::ShadowColor(theme);
    return std::make_unique<ShadowPainter>(
        BoxShadow::Layers{{0, kShadowDown, kShadowBlur, 0, static_cast<uint32_t>(colour.rgba())}});
}

}  // namespace

HomePaperPreview::HomePaperPreview(QImage picture, InterfaceStyles& styles, QWidget* parent)
    : QWidget(parent),
      picture_(std::move(picture)),
      styles_(styles),
      theme_(styles.Theme()),
      shadow_(Shadow(theme_)) {
    // Mouse events go to whatever lies beneath, as if the preview were not there.
    setAttribute(Qt::WA_TransparentForMouseEvents);
    setObjectName(QStringLiteral("home.preview.paper"));
}

// The subscription captures this object, so one still held must end here.
HomePaperPreview::~HomePaperPreview() {
    if (listening_)
        styles_.ContextChanged.Unsubscribe(listening_);
}

// Fits the largest sheet with the picture's aspect into the control. A 200 by 100 control and a
// square picture give a 100 by 100 sheet at x 50; the inset is the smaller of 25 and 8, so the
// picture gets 84 by 84 at (58, 8). A sheet 20 on its short side has an inset of 5, so the margins
// never use up the sheet.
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

// Any theme name other than "Dark" gets the blue tint.
QColor HomePaperPreview::ShadowColor(const std::string& theme) {
    return theme == "Dark" ? QColor(0, 0, 0, 0x29) : QColor(0x1F, 0x4F, 0x72, 0x1A);
}

void HomePaperPreview::Theme() {
    if (styles_.Theme() == theme_)
        return;
    theme_ = styles_.Theme();
    shadow_ = Shadow(theme_);
    update();
}

void HomePaperPreview::showEvent(QShowEvent* event) {
    QWidget::showEvent(event);
    // A repeated show event must not subscribe twice, as only one subscription is remembered.
    if (!listening_)
        listening_ = styles_.ContextChanged.Subscribe(
            [this] { EventGuard::Run("home.preview.theme", [&] { Theme(); }); });
    // Picks up a theme change that happened while the widget was hidden and not listening.
    Theme();
}

void HomePaperPreview::hideEvent(QHideEvent* event) {
    if (listening_)
        styles_.ContextChanged.Unsubscribe(listening_);
    // Zero marks no subscription, which lets the next show subscribe again and the destructor skip
    // it.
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
        // The order matters: the sheet covers the shadow's inner part, and the picture lies on the
        // sheet.
        shadow_->Paint(painter, placed->Paper, kRadius, size());
        QPainterPath sheet;
        sheet.addRoundedRect(placed->Paper, kRadius, kRadius);
        painter.fillPath(sheet, Qt::white);
        painter.drawImage(placed->Picture, picture_);
    });
}

}  // namespace daduz
