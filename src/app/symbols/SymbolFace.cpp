/*
 * Turns the state of a button into colour token names and draws them as a rounded box behind the
 * content. Paint reads the button, stores its choice in fields and requests a repaint; paintEvent
 * later resolves the stored names against the theme of that moment. Listen ties the face to
 * appearance changes from show to hide.
 */
#include "app/symbols/SymbolFace.h"

#include <QEvent>
#include <QPainter>
#include <QPainterPath>
#include <QVBoxLayout>

#include "ui/model/appearance/DesignTokens.h"
#include "ui/model/appearance/InterfaceStyles.h"
#include "ui/qt/base/EventGuard.h"
#include "ui/qt/controls/UButton.h"
#include "ui/qt/windows/DesignKit.h"

namespace daduz {

namespace {

QColor TokenColour(const std::string& token, const std::string& theme) {
    return QColor(QString::fromUtf8(DesignTokens::Hex(token, theme).data()));
}

}  // namespace

SymbolFace::SymbolFace(InterfaceStyles& styles, UButton& owner, bool tile, QWidget* content,
                       QWidget* parent)
    : QWidget(parent), styles_(styles), owner_(&owner), ownerObject_(&owner), tile_(tile), radius_(tile ? 8 : 6) {
    // The pointer passes through the face and its content to the widget beneath.
    setAttribute(Qt::WA_TransparentForMouseEvents);
    auto* layout = new QVBoxLayout(this);
    // Border and padding together stay 2 on a tile, so the content keeps its place.
    const int inset = tile ? 2 : 0;
    layout->setContentsMargins(inset, inset, inset, inset);
    layout->setSpacing(0);
    if (content)
        layout->addWidget(content);
    owner.ChangeLook([](UButton::Look& look) { look.NoBacking = true; });
    owner.installEventFilter(this);
    Paint();
}

SymbolFace::~SymbolFace() {
    // The subscribed callback captures this face, so it must be gone before the face is.
    Listen(false);
}

std::string SymbolFace::Theme() const {
    return styles_.Theme() == "Dark" ? "Dark" : "Light";
}

void SymbolFace::Paint() {
    // Once the button is destroyed the QPointer is null and the plain look results. Selection wins
    // over hover, and a disabled button shows no hover.
    const bool selected = owner_ && owner_->Selected();
    const bool hover = owner_ && owner_->underMouse() && owner_->isEnabled();
    background_ = selected ? "Soft" : hover ? "Hover" : tile_ ? "Field" : "Panel";
    if (tile_) {
        // Selected gives 2 + 0 and plain 1 + 1, both equal to the fixed layout inset of a tile.
        border_ = selected ? "Accent" : "Line";
        borderWidth_ = selected ? 2 : 1;
        padding_ = selected ? 0 : 1;
    }
    for (Text& text : texts_) {
        if (!text.Block)
            continue;
        text.Block->SetToken(selected ? "SoftText" : text.Token);
        if (text.NormalWeight)
            text.Block->SetBold(false);
    }
    update();
}

void SymbolFace::paintEvent(QPaintEvent* event) {
    EventGuard::Run("symbol face paint", [&] {
        (void)event;
        const std::string theme = Theme();
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        // The pen is centred on the path, so half its width is taken off each side: a border of 2
        // insets by 1 and stays inside the widget.
        const double inset = tile_ ? borderWidth_ / 2.0 : 0;
        const QRectF box = QRectF(rect()).adjusted(inset, inset, -inset, -inset);
        QPainterPath path;
        path.addRoundedRect(box, radius_, radius_);
        painter.fillPath(path, TokenColour(background_, theme));
        if (tile_) {
            QPen pen(TokenColour(border_, theme));
            pen.setWidthF(borderWidth_);
            painter.setPen(pen);
            painter.drawPath(path);
        }
    });
}

void SymbolFace::showEvent(QShowEvent* event) {
    QWidget::showEvent(event);
    EventGuard::Run("symbol face shown", [&] {
        // Changes made while hidden went unheard, so showing subscribes and then chooses the look
        // afresh.
        Listen(true);
        Paint();
    });
}

void SymbolFace::hideEvent(QHideEvent* event) {
    QWidget::hideEvent(event);
    EventGuard::Run("symbol face hidden", [&] { Listen(false); });
}

bool SymbolFace::eventFilter(QObject* watched, QEvent* event) {
    // The button sends events (its pointer leaving) while it is taken down, when it is a
    // button no more: then the face paints nothing.
    if (!owner_.isNull() && watched == ownerObject_ && dynamic_cast<UButton*>(watched) != nullptr) {
        const QEvent::Type type = event->type();
        if (type == QEvent::Enter || type == QEvent::Leave || type == QEvent::EnabledChange)
            EventGuard::Run("symbol face state", [&] { Paint(); });
    }
    return QWidget::eventFilter(watched, event);
}

void SymbolFace::Listen(bool on) {
    // A subscription_ of 0 means none, which makes repeated calls harmless, such as the
    // destructor's after a hide.
    if (on && !subscription_) {
        subscription_ = styles_.ContextChanged.Subscribe([this] { Paint(); });
    } else if (!on && subscription_) {
        styles_.ContextChanged.Unsubscribe(subscription_);
        subscription_ = 0;
    }
}

}  // namespace daduz
