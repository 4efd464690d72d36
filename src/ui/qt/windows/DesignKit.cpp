#include "ui/qt/windows/DesignKit.h"

#include <QCoreApplication>
#include <QEvent>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QPainter>
#include <QPointer>
#include <QVBoxLayout>

#include <algorithm>
#include <cmath>
#include <memory>

#include "ui/model/appearance/InterfaceStyles.h"
#include "ui/model/layout/KitRules.h"
#include "ui/qt/base/EventGuard.h"
#include "ui/qt/controls/QtPaint.h"

namespace daduz {

TokenWidget::TokenWidget(InterfaceStyles& styles, QWidget* parent)
    : QWidget(parent), styles_(styles) {}

TokenWidget::~TokenWidget() {
    Subscribe(false);
}

std::string TokenWidget::Theme() const {
    return KitRules::Theme(styles_.Theme());
}

QColor TokenWidget::Colour(const std::string& token) const {
    return QtPaint::Token(token, Theme());
}

void TokenWidget::Subscribe(bool on) {
    if (on && !subscription_) {
        subscription_ = styles_.ContextChanged.Subscribe([this] {
            EventGuard::Run("token repaint", [this] {
                ++repaints_;
                Repaint();
            });
        });
    } else if (!on && subscription_) {
        styles_.ContextChanged.Unsubscribe(subscription_);
        subscription_ = 0;
    }
}

void TokenWidget::showEvent(QShowEvent* event) {
    QWidget::showEvent(event);
    Subscribe(true);
    // A theme change while hidden is picked up now.
    update();
}

void TokenWidget::hideEvent(QHideEvent* event) {
    QWidget::hideEvent(event);
    Subscribe(false);
}

TokenBox::TokenBox(InterfaceStyles& styles, std::string background,
                   std::optional<std::string> line, double radius, QWidget* child, QWidget* parent)
    : TokenWidget(styles, parent),
      background_(std::move(background)),
      line_(std::move(line)),
      radius_(std::isfinite(radius) ? std::max(radius, 0.0) : 0.0) {
    auto* layout = new QVBoxLayout(this);
    const int border = line_ ? 1 : 0;
    layout->setContentsMargins(border, border, border, border);
    layout->setSpacing(0);
    if (child)
        layout->addWidget(child);
}

void TokenBox::SetTokens(std::string background, std::optional<std::string> line) {
    background_ = std::move(background);
    line_ = std::move(line);
    update();
}

void TokenBox::SetPadding(int left, int top, int right, int bottom) {
    const int border = line_ ? 1 : 0;
    layout()->setContentsMargins(left + border, top + border, right + border, bottom + border);
}

void TokenBox::paintEvent(QPaintEvent*) {
    EventGuard::Run("token box", [this] {
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing, radius_ > 0);
        painter.setPen(line_ ? QPen(Colour(*line_), 1) : QPen(Qt::NoPen));
        painter.setBrush(Colour(background_));
        const QRectF box = line_ ? QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5) : QRectF(rect());
        painter.drawPath(QtPaint::Rounded(box, radius_));
    });
}

TokenText::TokenText(InterfaceStyles& styles, std::string token, std::string text, double size,
                     QWidget* parent)
    : TokenWidget(styles, parent), token_(std::move(token)), text_(std::move(text)) {
    QFont f = font();
    f.setPixelSize(static_cast<int>(std::lround(std::isfinite(size) ? std::clamp(size, 1.0, 200.0)
                                                                     : 13.0)));
    setFont(f);
    setAttribute(Qt::WA_TransparentForMouseEvents);
}

void TokenText::SetText(std::string text) {
    text_ = std::move(text);
    updateGeometry();
    update();
}

void TokenText::SetToken(std::string token) {
    token_ = std::move(token);
    update();
}

void TokenText::SetWrap(bool wrap) {
    wrap_ = wrap;
    QSizePolicy policy = sizePolicy();
    policy.setHeightForWidth(wrap);
    setSizePolicy(policy);
    updateGeometry();
}

void TokenText::SetBold(bool bold) {
    QFont f = font();
    f.setWeight(bold ? QFont::DemiBold : QFont::Normal);
    setFont(f);
    updateGeometry();
}

QSize TokenText::sizeHint() const {
    const QFontMetrics metrics(font());
    return {metrics.horizontalAdvance(QtPaint::Q(text_)) + 1, metrics.height()};
}

int TokenText::heightForWidth(int width) const {
    const QFontMetrics metrics(font());
    return metrics.boundingRect(QRect(0, 0, std::max(width, 1), 100000), Qt::TextWordWrap,
                                QtPaint::Q(text_))
        .height();
}

void TokenText::paintEvent(QPaintEvent*) {
    EventGuard::Run("token text", [this] {
        QPainter painter(this);
        painter.setPen(Colour(token_));
        const QString text = QtPaint::Q(text_);
        if (wrap_) {
            painter.drawText(rect(), Qt::AlignLeft | Qt::AlignVCenter | Qt::TextWordWrap, text);
        } else {
            const QString shown = QFontMetrics(font()).elidedText(text, Qt::ElideRight, width());
            painter.drawText(rect(), Qt::AlignLeft | Qt::AlignVCenter, shown);
        }
    });
}

TokenIcon::TokenIcon(InterfaceStyles& styles, std::string icon, std::string token, int size,
                     QWidget* parent)
    : TokenWidget(styles, parent), icon_(std::move(icon)), token_(std::move(token)) {
    const int side = std::clamp(size, 1, 512);
    setFixedSize(side, side);
    setAttribute(Qt::WA_TransparentForMouseEvents);
}

void TokenIcon::Set(std::string icon, std::string token) {
    icon_ = std::move(icon);
    token_ = std::move(token);
    update();
}

void TokenIcon::paintEvent(QPaintEvent*) {
    EventGuard::Run("token icon", [this] {
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        QtPaint::Icon(painter, Theme() == "Dark" ? "dark" : "light", icon_, Colour(token_), 1,
                      QRectF(rect()));
    });
}

Dot::Dot(InterfaceStyles& styles, std::string token, QWidget* parent)
    : TokenWidget(styles, parent), token_(std::move(token)) {
    setFixedSize(8, 8);
    setAttribute(Qt::WA_TransparentForMouseEvents);
}

void Dot::paintEvent(QPaintEvent*) {
    EventGuard::Run("dot", [this] {
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        painter.setPen(Qt::NoPen);
        painter.setBrush(token_ == "Grey" ? QColor(kGrey) : Colour(token_));
        painter.drawEllipse(QRectF(rect()));
    });
}

KitProgress::KitProgress(InterfaceStyles& styles, QWidget* parent) : TokenWidget(styles, parent) {
    setFixedHeight(6);
    setAttribute(Qt::WA_TransparentForMouseEvents);
}

void KitProgress::SetFraction(double fraction) {
    fraction_ = KitRules::Progress(fraction);
    update();
}

void KitProgress::paintEvent(QPaintEvent*) {
    EventGuard::Run("kit progress", [this] {
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        painter.setPen(Qt::NoPen);
        painter.setBrush(Colour("Line"));
        painter.drawPath(QtPaint::Rounded(QRectF(rect()), 3));
        if (fraction_ > 0) {
            painter.setBrush(Colour("Fill"));
            painter.drawPath(QtPaint::Rounded(QRectF(0, 0, width() * fraction_, height()), 3));
        }
    });
}

FieldNote::FieldNote(InterfaceStyles& styles, QWidget* parent) : QWidget(parent) {
    auto* grid = new QGridLayout(this);
    grid->setContentsMargins(0, 0, 0, 0);
    grid->setHorizontalSpacing(4);
    icon_ = new TokenIcon(styles, "validation-error", "ErrorIcon", 14, this);
    text_ = new TokenText(styles, "ErrorText", "", 12, this);
    text_->SetWrap(true);
    grid->addWidget(icon_, 0, 0, Qt::AlignTop);
    grid->addWidget(text_, 0, 1);
    grid->setColumnStretch(1, 1);
    hide();
}

void FieldNote::Show(const std::string& message, const std::string& icon,
                     const std::string& iconToken, const std::string& textToken) {
    setVisible(!message.empty());
    text_->SetText(message);
    text_->SetToken(textToken);
    icon_->Set(icon, iconToken);
}

void FieldNote::Error(const std::string& message) {
    Show(message, "validation-error", "ErrorIcon", "ErrorText");
}

void FieldNote::Warning(const std::string& message) {
    Show(message, "validation-warning", "WarnIcon", "WarnText");
}

void FieldNote::Ok(const std::string& message) {
    Show(message, "check", "OkIcon", "OkText");
}

KitProgress* DesignKit::ProgressBar(InterfaceStyles& styles, QWidget* parent) {
    return new KitProgress(styles, parent);
}

void DesignKit::SetProgress(KitProgress& bar, double fraction) {
    bar.SetFraction(fraction);
}

TokenBox* DesignKit::Divider(InterfaceStyles& styles, bool vertical, QWidget* parent) {
    auto* line = new TokenBox(styles, "Line", std::nullopt, 0, nullptr, parent);
    if (vertical)
        line->setFixedWidth(1);
    else
        line->setFixedHeight(1);
    return line;
}

TokenBox* DesignKit::Banner(InterfaceStyles& styles, bool error, const std::string& text,
                            QWidget* trailing, QWidget* parent) {
    auto* content = new QWidget;
    auto* grid = new QGridLayout(content);
    grid->setContentsMargins(0, 0, 0, 0);
    grid->setHorizontalSpacing(10);
    auto* icon = new TokenIcon(styles, error ? "validation-error" : "validation-warning",
                               error ? "ErrorIcon" : "WarnIcon", 18, content);
    auto* words = new TokenText(styles, "Text", text, 13, content);
    words->SetWrap(true);
    grid->addWidget(icon, 0, 0, Qt::AlignTop);
    grid->addWidget(words, 0, 1);
    grid->setColumnStretch(1, 1);
    if (trailing)
        grid->addWidget(trailing, 0, 2, Qt::AlignVCenter);
    auto* banner = new TokenBox(styles, error ? "ErrorBack" : "WarnBack",
                                std::string(error ? "ErrorLine" : "WarnLine"), 8, content, parent);
    banner->SetPadding(12, 10, 12, 10);
    // Decided once: an empty banner stays hidden.
    if (text.empty())
        banner->setVisible(false);
    return banner;
}

TokenBox* DesignKit::ListFrame(InterfaceStyles& styles, QWidget* content, QWidget* parent) {
    return new TokenBox(styles, "Panel", std::string("FieldLine"), 8, content, parent);
}

namespace {

// Re-runs the group's width rule, at most one posting pending.
class SameWidthGroup final : public QObject {
  public:
    explicit SameWidthGroup(std::vector<QWidget*> controls) {
        for (QWidget* c : controls) {
            controls_.emplace_back(c);
            c->installEventFilter(this);
        }
        setParent(controls.front());
        Later();
    }
    bool eventFilter(QObject*, QEvent* event) override {
        if (event->type() == QEvent::ShowToParent || event->type() == QEvent::HideToParent)
            Later();
        return false;
    }

  private:
    void Later() {
        if (pending_)
            return;
        pending_ = true;
        QMetaObject::invokeMethod(this, [this] { EventGuard::Run("same width", [this] { Apply(); }); },
                                  Qt::QueuedConnection);
    }
    void Apply() {
        pending_ = false;
        std::vector<std::optional<double>> measured;
        for (const QPointer<QWidget>& c : controls_) {
            if (!c || c->isHidden()) {
                measured.emplace_back();
                continue;
            }
            c->setMinimumWidth(0);
            c->setMaximumWidth(QWIDGETSIZE_MAX);
            measured.emplace_back(std::max(c->sizeHint().width(), c->minimumSizeHint().width()));
        }
        const std::optional<double> width = KitRules::SameWidth(measured);
        if (!width)
            return;
        for (const QPointer<QWidget>& c : controls_) {
            if (c && !c->isHidden())
                c->setFixedWidth(static_cast<int>(*width));
        }
    }
    std::vector<QPointer<QWidget>> controls_;
    bool pending_ = false;
};

}  // namespace

void DesignKit::SameWidth(const std::vector<QWidget*>& controls) {
    if (controls.size() < 2)
        return;
    new SameWidthGroup(controls);
}

}  // namespace daduz
