/*
 * Paints one picture, and asks for it through a callback when there is none and the widget is in
 * view, so that loading follows painting.
 */
#include "app/symbols/SymbolPreview.h"

#include <QPainter>

#include <algorithm>

#include "ui/qt/base/EventGuard.h"

namespace daduz {

SymbolPreview::SymbolPreview(QWidget* parent) : QWidget(parent) {
    setAttribute(Qt::WA_TransparentForMouseEvents);
}

void SymbolPreview::SetPicture(Picture picture) {
    picture_ = std::move(picture);
    update();
}

void SymbolPreview::paintEvent(QPaintEvent* event) {
    EventGuard::Run("symbol preview paint", [&] {
        (void)event;
        // The callback may set a picture before it returns, so the test for one comes after it.
        if (inView_ && !picture_ && LoadRequest)
            LoadRequest();
        if (!picture_ || picture_->isNull())
            return;
        // The smaller ratio keeps the proportions: 192 by 96 in a 52 by 52 widget is drawn 52 by
        // 26, 13 down.
        const double scale = std::min(double(width()) / picture_->width(),
                                      double(height()) / picture_->height());
        const double w = picture_->width() * scale;
        const double h = picture_->height() * scale;
        QPainter painter(this);
        painter.setRenderHint(QPainter::SmoothPixmapTransform);
        painter.drawImage(QRectF((width() - w) / 2, (height() - h) / 2, w, h), *picture_);
    });
}

}  // namespace daduz
