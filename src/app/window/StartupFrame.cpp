/*
 * Builds the common start-up window from plain Qt widgets, with its icon, its turning ring and its
 * buttons. The constructor lays out a scrolling content grid above a line and a fixed footer;
 * callers then fill the texts and add buttons. Fit must follow that, as it fixes the size from the
 * content, and Place comes after Fit because it centres the current size. Once the window is
 * shown, moveEvent keeps it inside the work area, and Escape goes through close() to the one-time
 * closed callback.
 */
#include "app/window/StartupFrame.h"

#include <QCloseEvent>
#include <QFont>
#include <QGridLayout>
#include <QGuiApplication>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QPainter>
#include <QPainterPath>
#include <QScreen>
#include <QScrollArea>
#include <QVBoxLayout>

#include <algorithm>

#include "ui/qt/controls/QtPaint.h"

namespace daduz {

// The result has the form "#rrggbb", so a token's transparency is dropped.
QString StartupColor(const char* token, const std::string& theme) {
    return QtPaint::Token(token, theme).name(QColor::HexRgb);
}

namespace {

QFont SizedFont(int pixels, bool bold) {
    QFont font = QGuiApplication::font();
    font.setPixelSize(pixels);
    font.setWeight(bold ? QFont::DemiBold : QFont::Normal);
    return font;
}

QLabel* PlainLabel(QWidget* parent, int size, bool bold, const char* color,
                   const std::string& theme) {
    auto* label = new QLabel(parent);
    // Without this QLabel would guess the format and render text that looks like markup.
    label->setTextFormat(Qt::PlainText);
    label->setWordWrap(true);
    label->setFont(SizedFont(size, bold));
    label->setStyleSheet("color:" + StartupColor(color, theme) + ";background:transparent;");
    return label;
}

QWidget* Line(QWidget* parent, const std::string& theme) {
    auto* line = new QWidget(parent);
    line->setFixedHeight(1);
    line->setAttribute(Qt::WA_StyledBackground);
    line->setStyleSheet("background:" + StartupColor("Line", theme) + ";");
    return line;
}

}  // namespace

StartupGlyph::StartupGlyph(std::string icon, std::string token, std::string theme, QWidget* parent)
    : QWidget(parent), icon_(std::move(icon)), token_(std::move(token)), theme_(std::move(theme)) {
    setFixedSize(32, 32);
    // Clicks on the icon go to the widget beneath it.
    setAttribute(Qt::WA_TransparentForMouseEvents);
}

void StartupGlyph::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    // Only the exact name "Dark" selects the dark icon; other names get the light one.
    QtPaint::Icon(painter, theme_ == "Dark" ? "dark" : "light", icon_,
                  QtPaint::Token(token_, theme_), 1.0, QRectF(rect()));
}

ProgressRing::ProgressRing(QColor color, QWidget* parent) : QWidget(parent), color_(color) {
    setFixedSize(24, 24);
    timer_.setInterval(kIntervalMs);
    timer_.setTimerType(Qt::PreciseTimer);
    connect(&timer_, &QTimer::timeout, this, [this] {
        // The angle stays within 0 to 348: after 348 comes (348 + 12) % 360 = 0. A full turn takes
        // 30 ticks of 40 ms, or 1.2 s.
        angle_ = (angle_ + kStep) % 360;
        update();
    });
    timer_.start();
}

void ProgressRing::showEvent(QShowEvent*) {
    timer_.start();
}

// A hidden ring costs no timer wake-ups. The angle is kept, so it goes on from the same place when
// shown again.
void ProgressRing::hideEvent(QHideEvent*) {
    timer_.stop();
}

void ProgressRing::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    // For the 24-pixel widget r is 12 - 2 = 10. The pen reaches 1.25 beyond that radius, so the
    // stroke ends at 11.25 and is not cut off at the edge.
    const double r = std::min(width(), height()) / 2.0 - 2;
    const QRectF circle(width() / 2.0 - r, height() / 2.0 - r, 2 * r, 2 * r);
    QPen pen(color_, 2.5);
    pen.setCapStyle(Qt::RoundCap);
    pen.setJoinStyle(Qt::RoundJoin);
    painter.setPen(pen);
    // Qt counts angles anticlockwise in 1/16 degree: clockwise from the current angle.
    painter.drawArc(circle, -angle_ * 16, -270 * 16);
}

StartupFrame::StartupFrame(const std::string& title, const std::string& theme)
    : QWidget(nullptr, Qt::Dialog), theme_(theme) {
    setWindowTitle(QString::fromStdString(title));
    setAttribute(Qt::WA_StyledBackground);
    setObjectName("startup-frame");
    // The id selector keeps the panel colour from being applied to the child widgets too.
    setStyleSheet("QWidget#startup-frame{background:" + StartupColor("Panel", theme) + ";}");
    QPalette palette = this->palette();
    palette.setColor(QPalette::Window, QtPaint::Token("Panel", theme));
    palette.setColor(QPalette::WindowText, QtPaint::Token("Text", theme));
    setPalette(palette);
    setAutoFillBackground(true);

    auto* root = new QVBoxLayout(this);
    root->setContentsMargins(0, 0, 0, 0);
    root->setSpacing(0);
    // The layout must not impose its own minimum on the window; Fit alone decides the size.
    root->setSizeConstraint(QLayout::SetNoConstraint);

    scroll_ = new QScrollArea(this);
    scroll_->setFrameShape(QFrame::NoFrame);
    scroll_->setWidgetResizable(true);
    scroll_->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    scroll_->setStyleSheet("background:transparent;");
    content_ = new QWidget(scroll_);
    grid_ = new QGridLayout(content_);
    grid_->setContentsMargins(20, 20, 20, 16);
    grid_->setHorizontalSpacing(14);
    grid_->setColumnMinimumWidth(0, 32);
    grid_->setColumnStretch(1, 1);
    iconHost_ = new QWidget(content_);
    iconHost_->setFixedSize(32, 32);
    auto* iconLayout = new QHBoxLayout(iconHost_);
    iconLayout->setContentsMargins(0, 0, 0, 0);
    iconLayout->setAlignment(Qt::AlignLeft | Qt::AlignVCenter);
    grid_->addWidget(iconHost_, 0, 0, Qt::AlignTop);
    text_ = new QVBoxLayout;
    text_->setSpacing(4);
    text_->setContentsMargins(0, 0, 0, 0);
    heading_ = PlainLabel(content_, 13, true, "Text", theme);
    message_ = PlainLabel(content_, 13, false, "TextMuted", theme);
    text_->addWidget(heading_);
    text_->addWidget(message_);
    grid_->addLayout(text_, 0, 1, Qt::AlignTop);
    scroll_->setWidget(content_);
    root->addWidget(scroll_);

    root->addWidget(Line(this, theme));
    auto* footer = new QWidget(this);
    footer->setFixedHeight(56);
    buttons_ = new QHBoxLayout(footer);
    buttons_->setContentsMargins(20, 0, 20, 0);
    buttons_->setSpacing(8);
    // The stretch comes first, so buttons added later gather at the right, in the order of their
    // adding.
    buttons_->addStretch(1);
    root->addWidget(footer);
}

QPushButton* StartupFrame::AddButton(const std::string& text, bool primary) {
    auto* button = new QPushButton(QString::fromStdString(text), this);
    button->setFont(SizedFont(13, false));
    button->setFixedHeight(28);
    button->setMinimumWidth(kMinimumButton);
    button->setCursor(Qt::PointingHandCursor);
    // Both variants leave the rule's brace open; the shared part below closes it.
    const QString look = primary
                             ? "QPushButton{background:" + StartupColor("Fill", theme_) +
                                   ";color:" + StartupColor("OnFill", theme_) + ";border:none;"
                             : "QPushButton{background:" + StartupColor("Field", theme_) +
                                   ";color:" + StartupColor("Text", theme_) + ";border:1px solid " +
                                   StartupColor("FieldLine", theme_) + ";";
    button->setStyleSheet(look +
                          "border-radius:6px;padding:0 14px;}"
                          "QPushButton:disabled{color:" +
                          StartupColor("TextMuted", theme_) + ";}");
    button->setAutoDefault(primary);
    // keyPressEvent looks for this flag, as a plain QWidget has no default-button handling like
    // QDialog's.
    button->setDefault(primary);
    buttons_->addWidget(button);
    return button;
}

// The message wraps, so the height is asked for at the fixed width. The footer's 57 is its
// 56-pixel row plus the line. With a work height of 768, content of 300 gives a window 357 high;
// content of 900 is cut to 768 - 57 - 40 = 671 and scrolls. The size is fixed here and does not
// follow later text changes by itself.
void StartupFrame::Fit() {
    QScreen* screen = this->screen() ? this->screen() : QGuiApplication::primaryScreen();
    const int workHeight = screen ? screen->availableGeometry().height() : 768;
    const int inner = grid_->totalHeightForWidth(kWidth);
    const int footer = 57;
    // Taller content than the work area scrolls inside the window.
    const int body = std::max(40, std::min(inner, workHeight - footer - 40));
    scroll_->setMinimumHeight(body);
    setFixedSize(kWidth, body + footer);
}

// In a work area of 1920 × 1040 at the origin, a 480 × 357 window gets its top left at (720, 341).
// Without a screen the position is left alone.
void StartupFrame::Place() {
    QScreen* screen = this->screen() ? this->screen() : QGuiApplication::primaryScreen();
    if (!screen)
        return;
    const QRect area = screen->availableGeometry();
    QRect frame(QPoint(0, 0), size());
    frame.moveCenter(area.center());
    move(frame.topLeft());
}

void StartupFrame::moveEvent(QMoveEvent* event) {
    QWidget::moveEvent(event);
    QScreen* screen = this->screen();
    // The move below can bring another move event before it returns; `placing_` stops that
    // recursion.
    if (placing_ || !screen || !isVisible())
        return;
    const QRect area = screen->availableGeometry();
    const QRect frame = frameGeometry();
    // QRect::right() is the last pixel inside, hence the + 1: for an area of 0 to 1919 and a frame
    // 480 wide, x may reach 1440. The inner max keeps the bounds in order when the frame is larger
    // than the area, which then lines up with its left or top edge.
    const int x =
        std::clamp(frame.x(), area.left(), std::max(area.left(), area.right() - frame.width() + 1));
    const int y =
        std::clamp(frame.y(), area.top(), std::max(area.top(), area.bottom() - frame.height() + 1));
    if (x != frame.x() || y != frame.y()) {
        placing_ = true;
        move(pos() + QPoint(x - frame.x(), y - frame.y()));
        placing_ = false;
    }
}

void StartupFrame::closeEvent(QCloseEvent* event) {
    QWidget::closeEvent(event);
    if (closed_) {
        // The callback is taken out before it runs, so closing again from within it, or later,
        // does not run it twice.
        auto closed = std::move(closed_);
        closed_ = nullptr;
        closed();
    }
}

void StartupFrame::keyPressEvent(QKeyEvent* event) {
    if (event->key() == Qt::Key_Escape && event->modifiers() == Qt::NoModifier) {
        event->accept();
        close();
        return;
    }
    // Covers the main key and the keypad's. The first default button that is visible and enabled
    // is pressed; with none, the key goes on to the base class.
    if (event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter) {
        for (QPushButton* button : findChildren<QPushButton*>()) {
            if (button->isDefault() && button->isVisible() && button->isEnabled()) {
                event->accept();
                button->click();
                return;
            }
        }
    }
    QWidget::keyPressEvent(event);
}

}  // namespace daduz
