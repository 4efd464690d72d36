/*
 * Replaces the toolkit's tooltips with one reused popup window and keeps popup menus in the
 * current theme, both through a filter on the whole application. A tooltip event goes through
 * eventFilter to Request, which reads the control's text, has the Tip size itself, places it and
 * records the control in over_. Later events are checked against over_ to decide whether to hide.
 * A theme change arrives through the ContextChanged subscription and ends in Restyle.
 */
#include "ui/qt/windows/WindowTooltips.h"

#include <QApplication>
#include <QFontMetrics>
#include <QMenu>
#include <QPainter>
#include <QScreen>
#include <QTextDocument>

#include <algorithm>

#include "ui/model/appearance/InterfaceStyles.h"
#include "ui/qt/base/EventGuard.h"
#include "ui/qt/base/QtWindow.h"
#include "ui/qt/controls/QtPaint.h"

namespace daduz {

namespace {

// The text of a widget's tooltip: ours are escaped for the toolkit's rich-text check, so
// the plain text is read back out of them; any other text stays as it is.
QString PlainOf(const QString& tip) {
    if (!Qt::mightBeRichText(tip))
        return tip;
    // Entities turn back into their characters and tags drop out, so the tip is measured and drawn
    // as the user reads it.
    QTextDocument document;
    document.setHtml(tip);
    return document.toPlainText();
}

}  // namespace

// The tooltip window: painted by us, transparent for input, never activated.
class WindowTooltips::Tip final : public QWidget {
  public:
    explicit Tip(InterfaceStyles& styles)
        : QWidget(nullptr, Qt::ToolTip | Qt::FramelessWindowHint | Qt::WindowTransparentForInput |
                               Qt::WindowDoesNotAcceptFocus),
          styles_(styles) {
        setAttribute(Qt::WA_TransparentForMouseEvents);
        setAttribute(Qt::WA_ShowWithoutActivating);
        setFocusPolicy(Qt::NoFocus);
        QFont f = font();
        f.setPixelSize(kFontPixels);
        setFont(f);
    }
    void SetText(const QString& text) {
        text_ = text;
        // Read out like the toolkit's own tooltip.
        setAccessibleName(text);
        const QFontMetrics metrics(font());
        const QRect bounds = metrics.boundingRect(QRect(0, 0, 480, 4000), Qt::TextWordWrap, text_);
        // The text wraps at 480 wide. The size adds the padding on both sides and 1 for each
        // border: text of 100 × 15 gives a window of 118 × 23.
        resize(bounds.width() + 2 * kPaddingX + 2, bounds.height() + 2 * kPaddingY + 2);
        // Without a compositor a translucent window shows black corners: the rounded shape
        // is cut out of the window instead.
        setMask(QRegion(QtPaint::Rounded(QRectF(rect()), kRadius).toFillPolygon().toPolygon()));
        update();
    }
    const QString& Text() const { return text_; }

  protected:
    void paintEvent(QPaintEvent*) override {
        EventGuard::Run("tooltip paint", [this] {
            QPainter painter(this);
            painter.setRenderHint(QPainter::Antialiasing);
            const std::string& theme = styles_.Theme();
            painter.setPen(QPen(QtPaint::Token("HeadLine", theme), 1));
            painter.setBrush(QtPaint::Token("MenuSurface", theme));
            painter.drawPath(QtPaint::Rounded(QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5), kRadius));
            painter.setPen(QtPaint::Token("Text", theme));
            // The padding and border that SetText added come off again, which leaves the measured
            // rectangle; a narrower one could wrap the text differently and cut it off.
            painter.drawText(rect().adjusted(kPaddingX + 1, kPaddingY + 1, -kPaddingX - 1,
                                             -kPaddingY - 1),
                             Qt::AlignCenter | Qt::TextWordWrap, text_);
        });
    }

  private:
    InterfaceStyles& styles_;
    QString text_;
};

WindowTooltips::WindowTooltips(InterfaceStyles& styles) : styles_(styles) {
    // Made before the filter goes in, since Request uses tip_ without checking it.
    tip_ = new Tip(styles_);
    qApp->installEventFilter(this);
    subscription_ = styles_.ContextChanged.Subscribe(
        [this] { EventGuard::Run("tooltip theme", [this] { Restyle(); }); });
}

// The subscription's callback holds this, so it has to go before the object does, and styles_ must
// still be alive here. The tip has no parent that would delete it.
WindowTooltips::~WindowTooltips() {
    styles_.ContextChanged.Unsubscribe(subscription_);
    if (qApp)
        qApp->removeEventFilter(this);
    delete tip_;
}

void WindowTooltips::Attach(QtWindow& window) {
    window.installEventFilter(this);
}

QWidget* WindowTooltips::Shown() const {
    return tip_ && tip_->isVisible() ? tip_ : nullptr;
}

void WindowTooltips::Hide() {
    if (tip_)
        tip_->hide();
    over_.clear();
}

QString WindowTooltips::MenuStyle() const {
    const std::string& theme = styles_.Theme();
    auto hex = [&](const char* token) { return QtPaint::Token(token, theme).name(); };
    return QString("QMenu { background: %1; border: 1px solid %2; border-radius: 8px;"
                   " padding: 5px 0px; color: %3; }"
                   " QMenu::item { min-height: 0px; height: %4px; margin: 0px 5px;"
                   " padding: 0px 10px; border-radius: 4px; }"
                   " QMenu::item:selected { background: %5; color: %6; }"
                   " QMenu::item:disabled { color: %7; }"
                   " QMenu::separator { height: 1px; background: %2; margin: 4px 5px; }")
        .arg(hex("MenuSurface"), hex("HeadLine"), hex("Text"), QString::number(kMenuRow),
             hex("Fill"), hex("OnFill"), hex("TextMuted"));
}

void WindowTooltips::StyleMenu(QMenu& menu) const {
    menu.setStyleSheet(MenuStyle());
}

// A menu's sheet has its colours written in as text, so each existing menu needs a new one. The
// tip looks up its colours at every paint and needs only a repaint.
void WindowTooltips::Restyle() {
    for (QWidget* top : QApplication::topLevelWidgets()) {
        if (auto* menu = qobject_cast<QMenu*>(top))
            StyleMenu(*menu);
    }
    if (tip_)
        tip_->update();
}

// Returns true on every path: the event is eaten even when nothing is shown, so the toolkit
// doesn't open its own tooltip instead.
bool WindowTooltips::Request(QWidget& control) {
    QWidget* window = control.window();
    // Only the active window shows tooltips.
    if (!window || !window->isActiveWindow())
        return true;
    const QString text = PlainOf(control.toolTip());
    if (text.trimmed().isEmpty()) {
        Hide();
        return true;
    }
    tip_->SetText(text);
    QPoint at = control.mapToGlobal(QPoint(control.width() / 2, control.height() + kOffset));
    at.rx() -= tip_->width() / 2;
    if (const QScreen* screen = control.screen()) {
        const QRect area = screen->availableGeometry();
        // Pushes the tip back inside the screen's usable area. std::clamp needs a lower bound that
        // is not above the upper one; the inner max keeps that for a tip larger than the area,
        // which then starts at the left or top edge.
        at.setX(std::clamp(at.x(), area.left(), std::max(area.left(), area.right() - tip_->width())));
        at.setY(std::clamp(at.y(), area.top(), std::max(area.top(), area.bottom() - tip_->height())));
    }
    tip_->move(at);
    tip_->show();
    over_ = &control;
    return true;
}

bool WindowTooltips::eventFilter(QObject* watched, QEvent* event) {
    bool eaten = false;
    EventGuard::Run("tooltips", [&] {
        switch (event->type()) {
            case QEvent::ToolTip:
                if (watched->isWidgetType())
                    eaten = Request(*static_cast<QWidget*>(watched));
                break;
            // Qt polishes a widget before it is first shown, so a menu made elsewhere in the
            // program gets its style without a call to StyleMenu.
            case QEvent::Polish:
                if (auto* menu = qobject_cast<QMenu*>(watched))
                    StyleMenu(*menu);
                break;
            case QEvent::WindowDeactivate:
                if (over_ && over_->window() == watched)
                    Hide();
                break;
            case QEvent::Leave:
            case QEvent::MouseButtonPress:
            case QEvent::Wheel:
            case QEvent::KeyPress:
                // A Leave counts only when it comes from the control the tip belongs to; a press,
                // wheel turn or key closes the tip whichever object receives it.
                if (over_ && (watched == over_ || event->type() != QEvent::Leave))
                    Hide();
                break;
            default:
                break;
        }
    });
    return eaten;
}

}  // namespace daduz
