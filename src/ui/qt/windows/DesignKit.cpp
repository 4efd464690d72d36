/*
 * Holds small painted widgets and the builders that join them into rows, sections, banners, cards
 * and frames. The token widgets keep colour names and look the colours up while painting, so a
 * theme change needs only a repaint. Shadows are kept as an image and blurred again when the
 * geometry changes. The builders return widgets that the caller places in a layout of its own.
 * Tips for cut texts and the matching of button widths are posted to the event loop, so they run
 * after the painting or building that asked for them.
 */
#include "ui/qt/windows/DesignKit.h"

#include <QAccessible>
#include <QAccessibleWidget>
#include <QCoreApplication>
#include <QEvent>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QPainter>
#include <QPointer>
#include <QScreen>
#include <QVBoxLayout>

#include <algorithm>
#include <cmath>
#include <memory>
#include <tuple>

#include "ui/model/appearance/InterfaceStyles.h"
#include "ui/model/layout/KitRules.h"
#include "ui/model/text/UiLanguage.h"
#include "ui/qt/base/EventGuard.h"
#include "ui/qt/base/QtDefaults.h"
#include "ui/qt/controls/QtPaint.h"
#include "ui/qt/controls/UButton.h"
#include "ui/qt/controls/UScroll.h"
#include "ui/qt/controls/UiBuilder.h"
#include "ui/qt/layouts/QtDockLayout.h"
#include "ui/qt/layouts/QtGridLayout.h"
#include "ui/qt/layouts/QtStackLayout.h"

namespace daduz {

TokenWidget::TokenWidget(InterfaceStyles& styles, QWidget* parent)
    : QWidget(parent), styles_(styles), theme_(styles, [this] { Repaint(); }) {}

TokenWidget::~TokenWidget() = default;

std::string TokenWidget::Theme() const {
    return KitRules::Theme(styles_.Theme());
}

// A colour source, when set, is asked first on each call; if it answers nothing, the token decides
// under the current theme. A source can therefore apply to one theme and stay silent in the
// others.
QColor TokenWidget::Colour(const std::string& token) const {
    if (source_)
        if (const std::optional<QColor> colour = source_())
            return *colour;
    return QtPaint::Token(token, Theme());
}

void TokenWidget::showEvent(QShowEvent* event) {
    QWidget::showEvent(event);
    theme_.Attach();
    // A theme change while hidden is picked up now.
    update();
}

// While detached the widget gets no theme callbacks; the update in showEvent makes up for what it
// missed.
void TokenWidget::hideEvent(QHideEvent* event) {
    QWidget::hideEvent(event);
    theme_.Detach();
}

// A radius that is negative or not finite becomes 0. With a line, the layout keeps one pixel free
// on each side, so the child does not cover the border.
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

// The layout margins are the sum of shadow room, padding and border. A lined box with room 8, 4,
// 20, 24 and padding 3 gets margins of 12, 8, 24 and 28.
void TokenBox::SetPadding(int left, int top, int right, int bottom) {
    padding_ = QMargins(left, top, right, bottom);
    const int border = line_ ? 1 : 0;
    layout()->setContentsMargins(room_ + padding_ + QMargins(border, border, border, border));
}

void TokenBox::SetRadius(double radius) {
    radius_ = radius;
    update();
}

// Goes back through SetPadding with the stored padding, because the margins depend on both.
// SetRoom and SetPadding can thus be called in either order.
void TokenBox::SetRoom(QMargins room) {
    room_ = room;
    SetPadding(padding_.left(), padding_.top(), padding_.right(), padding_.bottom());
    update();
}

// The room is needed because a widget cannot paint outside its own rectangle: the box shrinks
// inside it and the shadow falls on the freed edge. Replacing the painter also drops the image
// cached for the old layers.
void TokenBox::SetShadow(const BoxShadow::Layers& layers, QMargins room) {
    shadow_.emplace(layers);
    SetRoom(room);
}

void TokenBox::paintEvent(QPaintEvent*) {
    EventGuard::Run("token box", [this] {
        QPainter painter(this);
        const QRectF inner(BoxRect());
        // The shadow goes first, so the filled box covers the part that lies under it.
        if (shadow_)
            shadow_->Paint(painter, inner, radius_, size());
        // Straight edges are drawn without antialiasing, which keeps the one-pixel dividers sharp.
        painter.setRenderHint(QPainter::Antialiasing, radius_ > 0);
        painter.setPen(line_ ? QPen(Colour(*line_), 1) : QPen(Qt::NoPen));
        painter.setBrush(Colour(background_));
        // A pen is centred on its path, so the path moves in by half the line's width. For a box
        // from 0 to 100 it runs from 0.5 to 99.5, and the line covers the first and the last pixel
        // whole.
        const QRectF box = line_ ? inner.adjusted(0.5, 0.5, -0.5, -0.5) : inner;
        painter.drawPath(QtPaint::Rounded(box, radius_));
    });
}

// Paints the shadow from a cached image as large as the widget. Building it means a mask, a blur
// and a blend for each layer, so that is done only when box, radius or area differ from the last
// call.
void ShadowPainter::Paint(QPainter& painter, const QRectF& box, double radius, QSize area) {
    // The mask is a float per pixel and its blur a second: past a few million pixels the
    // shadow is left out rather than held in hundreds of megabytes.
    if (area.isEmpty() || static_cast<int64_t>(area.width()) * area.height() > kMaxPixels) {
        // Frees the memory and leaves the image null, which makes the next call with an acceptable
        // size build it again.
        image_ = QImage();
        return;
    }
    if (image_.isNull() || box != box_ || radius != radius_ || area != area_) {
        box_ = box;
        radius_ = radius;
        area_ = area;
        image_ = QImage(area, QImage::Format_ARGB32_Premultiplied);
        image_.fill(Qt::transparent);
        for (const BoxShadow::Layer& layer : layers_) {
            // The mask reaches past the area by the blur, so the edges blur in what lies
            // outside as well.
            const int pad = static_cast<int>(std::ceil(layer.Blur)) + 1;
            // Room for the pad on both sides: a blur of 20 gives a pad of 21, so an area of 200 by
            // 100 gets a mask of 242 by 142.
            QImage mask(area + QSize(2 * pad, 2 * pad), QImage::Format_Alpha8);
            mask.fill(Qt::transparent);
            {
                // The inner block ends this painter before the mask's pixels are read below.
                QPainter m(&mask);
                m.setRenderHint(QPainter::Antialiasing);
                m.setPen(Qt::NoPen);
                m.setBrush(Qt::black);
                // Moves the box into mask coordinates and by the layer's offset, then grows it by
                // the spread on each side. The corners follow: a radius of 8 with a spread of -2
                // becomes 6, and the shape is 4 narrower. A shape shrunk to nothing is not drawn.
                const QRectF shape = box.translated(layer.X + pad, layer.Y + pad)
                                         .adjusted(-layer.Spread, -layer.Spread, layer.Spread,
                                                   layer.Spread);
                if (shape.width() > 0 && shape.height() > 0)
                    m.drawPath(QtPaint::Rounded(shape, std::max(radius + layer.Spread, 0.0)));
            }
            const int mw = mask.width();
            const int mh = mask.height();
            std::vector<float> alpha(static_cast<size_t>(mw) * mh);
            for (int y = 0; y < mh; ++y) {
                // Rows are read through their scan lines because QImage may pad them, while the
                // float buffer is packed with exactly mw values per row.
                const uchar* line = mask.constScanLine(y);
                for (int x = 0; x < mw; ++x)
                    alpha[static_cast<size_t>(y) * mw + x] = line[x] / 255.0f;
            }
            BoxShadow::Blur(alpha, mw, mh, layer.Blur);
            // The layer's colour holds alpha in the top byte, then red, green and blue. An alpha
            // byte of 0x40 gives 64 / 255, about 0.25, which scales the blurred mask.
            const double a0 = ((layer.Argb >> 24) & 0xFF) / 255.0;
            const double r = ((layer.Argb >> 16) & 0xFF) / 255.0;
            const double g = ((layer.Argb >> 8) & 0xFF) / 255.0;
            const double b = (layer.Argb & 0xFF) / 255.0;
            for (int y = 0; y < area.height(); ++y) {
                auto* out = reinterpret_cast<QRgb*>(image_.scanLine(y));
                for (int x = 0; x < area.width(); ++x) {
                    // Pixel (x, y) of the area lies at (x + pad, y + pad) in the mask.
                    const double a = a0 * alpha[static_cast<size_t>(y + pad) * mw + x + pad];
                    if (a <= 0)
                        continue;
                    // Source over, premultiplied.
                    const QRgb d = out[x];
                    // What is already there keeps the share the new layer leaves open, so later
                    // layers lie over earlier ones. With a = 0.25 over an alpha of 51, the result
                    // is 63.75 + 38.25 = 102.
                    const double keep = 1 - a;
                    out[x] = qRgba(static_cast<int>(std::lround(r * a * 255 + qRed(d) * keep)),
                                   static_cast<int>(std::lround(g * a * 255 + qGreen(d) * keep)),
                                   static_cast<int>(std::lround(b * a * 255 + qBlue(d) * keep)),
                                   static_cast<int>(std::lround(a * 255 + qAlpha(d) * keep)));
                }
            }
        }
    }
    // The image spans the whole widget, offset included, so it is drawn at the origin and not at
    // the box.
    painter.drawImage(QPoint(0, 0), image_);
}

namespace {

// The array is read in the order left, top, right, bottom, as QMargins takes it.
QMargins Margins(const std::array<int, 4>& sides) {
    return {sides[0], sides[1], sides[2], sides[3]};
}

}  // namespace

// Puts a control on a white box with the desk shadow around it. The margins are the reach that
// BoxShadow gives for that same shadow, so the layout keeps its room free. The white is fixed:
// this is a plain QWidget and does not follow the theme.
DeskBorder::DeskBorder(QWidget* control, double radius, QWidget* parent)
    : QWidget(parent),
      control_(control),
      radius_(std::isfinite(radius) ? std::max(radius, 0.0) : 0.0),
      room_(Margins(BoxShadow::Reach(BoxShadow::Desk()))),
      shadow_(BoxShadow::Desk()) {
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(room_);
    layout->setSpacing(0);
    if (control)
        layout->addWidget(control);
}

void DeskBorder::paintEvent(QPaintEvent*) {
    EventGuard::Run("desk border", [this] {
        QPainter painter(this);
        const QRectF box(BoxRect());
        shadow_.Paint(painter, box, radius_, size());
        painter.setRenderHint(QPainter::Antialiasing, radius_ > 0);
        painter.setPen(Qt::NoPen);
        painter.setBrush(QColor(0xFF, 0xFF, 0xFF));
        painter.drawPath(QtPaint::Rounded(box, radius_));
    });
}

// A frameless popup window without the system's shadow. Its translucent background lets what lies
// behind show wherever the content paints nothing, such as around rounded corners.
PlainFlyout::PlainFlyout(QWidget* content, QWidget* owner)
    : QWidget(owner, Qt::Popup | Qt::FramelessWindowHint | Qt::NoDropShadowWindowHint),
      content_(content) {
    setAttribute(Qt::WA_TranslucentBackground);
    setAttribute(Qt::WA_NoSystemBackground);
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    // Holds the window at the layout's size hint, so it follows its content when that grows or
    // shrinks.
    layout->setSizeConstraint(QLayout::SetFixedSize);
    if (content)
        layout->addWidget(content);
}

void PlainFlyout::ShowAt(QWidget& anchor) {
    // The size must be settled first, since the clamping below uses width() and height().
    adjustSize();
    QPoint at = anchor.mapToGlobal(QPoint(0, anchor.height()));
    if (QScreen* screen = anchor.screen()) {
        const QRect area = screen->availableGeometry();
        // QRect's right edge is the last pixel inside, hence the + 1: on a screen from 0 to 1919 a
        // flyout 300 wide starts at 1620 at most. The inner max keeps the upper bound from falling
        // below the lower one, which std::clamp does not allow; a flyout wider than the screen
        // then starts at its left edge.
        at.setX(std::clamp(at.x(), area.left(), std::max(area.left(), area.right() + 1 - width())));
        at.setY(std::clamp(at.y(), area.top(), std::max(area.top(), area.bottom() + 1 - height())));
    }
    move(at);
    show();
}

namespace {

// Painted text reads as a label to assistive technology: its whole text, as plain text,
// however much of it the width lets it draw.
class TokenTextAccessible final : public QAccessibleWidget {
  public:
    explicit TokenTextAccessible(TokenText* text)
        : QAccessibleWidget(text, QAccessible::StaticText) {}
    // A name set explicitly on the widget wins; the painted text stands in only when there is
    // none.
    QString text(QAccessible::Text t) const override {
        if (t == QAccessible::Name && widget()->accessibleName().isEmpty())
            return QtPaint::Q(static_cast<const TokenText*>(widget())->Text());
        return QAccessibleWidget::text(t);
    }
};

// Qt offers class names to the installed factories in turn. Null for another class lets it go on
// looking, and Qt takes over the interface returned.
QAccessibleInterface* TokenTextFactory(const QString& key, QObject* object) {
    if (key != QLatin1String("daduz::TokenText"))
        return nullptr;
    auto* text = qobject_cast<TokenText*>(object);
    return text ? new TokenTextAccessible(text) : nullptr;
}

}  // namespace

TokenText::TokenText(InterfaceStyles& styles, std::string token, std::string text, double size,
                     QWidget* parent)
    : TokenWidget(styles, parent), token_(std::move(token)), text_(std::move(text)) {
    // A static local runs its initialiser once, so the factory is installed with the first text
    // made and not again for later ones.
    static const bool installed = [] {
        QAccessible::installFactory(&TokenTextFactory);
        return true;
    }();
    (void)installed;
    QFont f = font();
    // Font pixel sizes are whole and must be above 0, so the size is held between 1 and 200 and
    // rounded: 12.5 becomes 13. A size that is not finite falls back to 13.
    f.setPixelSize(static_cast<int>(std::lround(std::isfinite(size) ? std::clamp(size, 1.0, 200.0)
                                                                     : 13.0)));
    setFont(f);
    // Presses and hovers go to what lies beneath, so a text on a button does not block it.
    setAttribute(Qt::WA_TransparentForMouseEvents);
}

void TokenText::SetText(std::string text) {
    if (text == text_)
        return;
    text_ = std::move(text);
    // The cached hint must go before updateGeometry, or the layout would be given the old text's
    // width.
    hint_.reset();
    updateGeometry();
    update();
    if (QAccessible::isActive()) {
        QAccessibleEvent event(this, QAccessible::NameChanged);
        QAccessible::updateAccessibility(&event);
    }
}

void TokenText::SetToken(std::string token) {
    token_ = std::move(token);
    update();
}

void TokenText::SetWrap(bool wrap) {
    wrap_ = wrap;
    QSizePolicy policy = sizePolicy();
    // Qt's layouts ask a widget for heightForWidth only when its size policy says so; without this
    // flag a wrapping text would get the height of a single line.
    policy.setHeightForWidth(wrap);
    setSizePolicy(policy);
    updateGeometry();
}

void TokenText::SetCentred(bool centred) {
    centred_ = centred;
    update();
}

void TokenText::SetBold(bool bold) {
    QFont f = font();
    f.setWeight(bold ? QFont::DemiBold : QFont::Normal);
    // A changed font reaches changeEvent, which drops the cached hint, so the layout measures the
    // new weight.
    setFont(f);
    updateGeometry();
}

// The hint is the whole text on one line, wrapping or not, with one pixel to spare. It is cached
// because layouts ask often; SetText and a font change clear it.
QSize TokenText::sizeHint() const {
    if (!hint_) {
        const QFontMetrics metrics(font());
        hint_ = QSize(metrics.horizontalAdvance(QtPaint::Q(text_)) + 1, metrics.height());
    }
    return *hint_;
}

void TokenText::changeEvent(QEvent* event) {
    if (event->type() == QEvent::FontChange)
        hint_.reset();
    TokenWidget::changeEvent(event);
}

// The tall rectangle only leaves the lines room to run on; the height returned is that of the
// wrapped text. A width of 0 or less is measured as 1.
int TokenText::heightForWidth(int width) const {
    const QFontMetrics metrics(font());
    return metrics.boundingRect(QRect(0, 0, std::max(width, 1), 100000), Qt::TextWordWrap,
                                QtPaint::Q(text_))
        .height();
}

// Paints in one of three ways: a single line cut to the width, wrapped text that fits, or as many
// whole lines as the height holds. Each way reports through NoteCut whether something was left
// out, which decides the tip.
void TokenText::paintEvent(QPaintEvent*) {
    EventGuard::Run("token text", [this] {
        QPainter painter(this);
        painter.setPen(Colour(token_));
        const QString text = QtPaint::Q(text_);
        const Qt::Alignment across = centred_ ? Qt::AlignHCenter : Qt::AlignLeft;
        const QFontMetrics metrics(font());
        if (!wrap_) {
            const QString shown = metrics.elidedText(text, Qt::ElideRight, width());
            painter.drawText(rect(), across | Qt::AlignVCenter, shown);
            NoteCut(shown != text);
            return;
        }
        if (heightForWidth(width()) <= height()) {
            painter.drawText(rect(), across | Qt::AlignVCenter | Qt::TextWordWrap, text);
            NoteCut(false);
            return;
        }
        // Given less height than its lines need: the lines that fit whole, the last of them
        // ending in "…", never a line cut through or drawn over another.
        QString flowing = text;
        // One character replaces one character, so the starts and lengths measured on the original
        // text still fit this copy.
        flowing.replace(QLatin1Char('\n'), QChar::LineSeparator);
        const std::vector<QtPaint::TextLine> lines = QtPaint::WrappedLines(text, font(), width());
        const int step = std::max(metrics.lineSpacing(), 1);
        // At least one line is drawn, however low the widget is. A height of 40 with lines of 16
        // holds 2.
        const size_t room = size_t(std::max(1, height() / step));
        // With 5 lines and room for 2, the first is drawn as measured and the second is given the
        // rest of the text, which the elision shortens to the width.
        const bool cut = lines.size() > room;
        for (size_t i = 0; i < std::min(room, lines.size()); ++i) {
            const int start = lines[i].Start;
            const int length = lines[i].Length;
            // The last line that fits takes the rest of the text, cut with "…".
            const QString piece =
                cut && i + 1 == room
                    ? metrics.elidedText(flowing.mid(start).simplified() + QChar(0x2026),
                                         Qt::ElideRight, width())
                    : flowing.mid(start, length).trimmed();
            painter.drawText(QRect(0, int(i) * step, width(), step),
                             across | Qt::AlignVCenter | Qt::TextSingleLine, piece);
        }
        NoteCut(cut);
    });
}

// Called from painting, so it posts only when the state changes; otherwise each repaint would
// queue another look at the tip.
void TokenText::NoteCut(bool cut) {
    if (cut == cut_)
        return;
    cut_ = cut;
    // Not while drawing: posted.
    QMetaObject::invokeMethod(this, EventGuard::Wrap("token text tip", [this] { SyncTip(); }),
                              Qt::QueuedConnection);
}

void TokenText::SyncTip() {
    // The tip goes where the pointer rests: a text that lets the pointer through gives it to
    // the first element under it that takes the pointer. A tip set by anything else stays.
    QWidget* host = this;
    while (host->testAttribute(Qt::WA_TransparentForMouseEvents) && host->parentWidget())
        host = host->parentWidget();
    // Takes back the tip given earlier when the text is no longer cut or another widget now
    // receives the pointer, but only if that widget still shows this very tip.
    if (tipHost_ && (tipHost_ != host || !cut_) && tipHost_->toolTip() == tip_)
        tipHost_->setToolTip(QString());
    tipHost_ = nullptr;
    if (!cut_ || (!host->toolTip().isEmpty() && host->toolTip() != tip_))
        return;
    // The tip is remembered so that the next run can tell its own from one set by others.
    tip_ = QtPaint::PlainTip(QtPaint::Q(text_));
    host->setToolTip(tip_);
    tipHost_ = host;
}

TokenIcon::TokenIcon(InterfaceStyles& styles, std::string icon, std::string token, int size,
                     QWidget* parent)
    : TokenWidget(styles, parent), icon_(std::move(icon)), token_(std::move(token)) {
    // Held between 1 and 512, so a size of 0 or below still gives a widget with an area.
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
        // Only the theme name "Dark" selects the dark icon set; any other name gets the light one.
        QtPaint::Icon(painter, Theme() == "Dark" ? "dark" : "light", icon_, Colour(token_), 1,
                      QRectF(rect()));
    });
}

Dot::Dot(InterfaceStyles& styles, std::string token, QWidget* parent)
    : TokenWidget(styles, parent), token_(std::move(token)) {
    setFixedSize(8, 8);
    setAttribute(Qt::WA_TransparentForMouseEvents);
}

void Dot::SetToken(std::string token) {
    if (token == token_)
        return;
    token_ = std::move(token);
    update();
}

void Dot::paintEvent(QPaintEvent*) {
    EventGuard::Run("dot", [this] {
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        painter.setPen(Qt::NoPen);
        // "Grey" is not looked up as a token: it is a fixed colour, the same in each theme, and a
        // colour source does not change it.
        painter.setBrush(token_ == "Grey" ? QColor(kGrey) : Colour(token_));
        painter.drawEllipse(QRectF(rect()));
    });
}

WarnMark::WarnMark(InterfaceStyles& styles, QWidget* parent) : TokenWidget(styles, parent) {
    setFixedSize(kSide, kSide);
    setAttribute(Qt::WA_TransparentForMouseEvents);
    // The mark is painted and not a label, so assistive technology needs the sign as a name.
    setAccessibleName(QStringLiteral("!"));
}

void WarnMark::paintEvent(QPaintEvent*) {
    EventGuard::Run("warn mark", [this] {
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        painter.setPen(Qt::NoPen);
        painter.setBrush(Colour("WarnIcon"));
        painter.drawEllipse(QRectF(rect()));
        QFont f = font();
        f.setPixelSize(12);
        f.setWeight(QFont::Bold);
        painter.setFont(f);
        painter.setPen(Colour("OnFill"));
        painter.drawText(rect(), Qt::AlignCenter, QStringLiteral("!"));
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
        // At 0 no fill is drawn at all. Otherwise its width is the fraction of the track: 0.25 of
        // 200 pixels gives 50.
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
    // The text column takes the spare width, so the icon stays beside it and the wrapping has a
    // width to work with.
    grid->setColumnStretch(1, 1);
    // Hidden until Show gets a message, so an unused note takes no room in the form.
    hide();
}

void FieldNote::Show(const std::string& message, const std::string& icon,
                     const std::string& iconToken, const std::string& textToken) {
    // An empty message hides the note, so the callers clear it by passing "" to Error, Warning or
    // Ok.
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

// Builds a button whose own caption is switched off and lays an icon, a title and a second line
// over it. The button still gets the title and the action, and it draws the backing. The colours
// for a selected row are chosen here once: calling SetSelected on the button later does not change
// the tokens of the icon and texts.
UButton* DesignKit::ListRow(UiBuilder& builder, std::string_view id, const std::string& icon,
                            const std::string& title, const std::string& secondary,
                            std::function<void()> action, bool selected,
                            std::optional<std::string> dot) {
    InterfaceStyles& styles = builder.Styles();
    UButton* button =
        builder.Button(id, title, std::move(action), std::nullopt, "row", "contentRow", 52);
    button->ChangeLook([](UButton::Look& look) {
        look.DrawsCaption = false;
        look.FillsWidth = true;
    });
    button->SetSelected(selected);
    button->setSizePolicy(QSizePolicy::Expanding, button->sizePolicy().verticalPolicy());

    auto* content = new QWidget;
    // Without this the content would take the presses and hovers meant for the button under it.
    content->setAttribute(Qt::WA_TransparentForMouseEvents);
    // A fixed track of 20 for the icon and a star track for the texts, which therefore get what
    // width is left.
    auto* grid = new QtGridLayout("20,*", "*", content);
    grid->SetTrackSpacing(10, 0);
    grid->setContentsMargins(14, 6, 4, 6);
    auto* glyph = new TokenIcon(styles, icon, selected ? "SoftText" : "Icon", 20);
    grid->Add(glyph, 0, 0, 1, 1, LayoutCell{{}, Qt::AlignVCenter});
    auto* texts = new QWidget;
    auto* stack = new QtStackLayout(Qt::Vertical, texts);
    stack->SetGap(2);
    stack->setContentsMargins(0, 0, 0, 0);
    auto* name = new TokenText(styles, selected ? "SoftText" : "Text", title, 13);
    stack->Add(name);
    auto* second = new QWidget;
    auto* line = new QHBoxLayout(second);
    line->setSpacing(6);
    line->setContentsMargins(0, 0, 0, 0);
    if (dot)
        line->addWidget(new Dot(styles, *dot), 0, Qt::AlignVCenter);
    auto* state = new TokenText(styles, selected ? "SoftText" : "TextMuted", secondary, 12);
    // It takes the room the row leaves it and is cut with "…" at the row's edge, not run
    // past it.
    state->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Preferred);
    line->addWidget(state, 1);
    if (selected) {
        // The Gray theme has no tokens: its selected row is painted full blue by the
        // appearance values, so what lies on it takes the row's own text colour.
        const QPointer<UButton> row = button;
        // Asked at each paint, so switching to or from the Gray theme takes effect without
        // rebuilding the row. Outside that theme, or once the button is gone, it answers nothing
        // and the tokens apply. It keeps a reference to the styles, which must outlive the row.
        const auto source = [&styles, row]() -> std::optional<QColor> {
            if (!row || styles.Theme() != "Gray")
                return std::nullopt;
            return QtDefaults::Color(styles.Resolve(row->Descriptor(), "text", "selected", "color").Value);
        };
        for (TokenWidget* part : std::initializer_list<TokenWidget*>{glyph, name, state})
            part->SetColourSource(source);
    }
    stack->Add(second);
    grid->Add(texts, 0, 1, 1, 1, LayoutCell{{}, Qt::AlignVCenter});

    // The row draws its backing; the content stands in for its caption.
    auto* holder = new QVBoxLayout(button);
    holder->setContentsMargins(0, 0, 0, 0);
    holder->addWidget(content);
    return button;
}

// Returns three parts: the caller puts Section into its form and adds its fields to Rows, which is
// the layout of Body. An empty title adds no heading, and the divider, unless left out, lies above
// the body.
FormSectionParts DesignKit::FormSection(InterfaceStyles& styles, const std::string& title,
                                        bool withoutDivider) {
    FormSectionParts parts;
    parts.Body = new QWidget;
    parts.Rows = new QtStackLayout(Qt::Vertical, parts.Body);
    parts.Rows->SetGap(8);
    parts.Rows->setContentsMargins(20, 14, 16, 14);
    if (!title.empty()) {
        auto* heading = new TokenText(styles, "Text", title, 13);
        heading->SetBold(true);
        parts.Rows->Add(heading, LayoutCell{{0, 0, 0, 2}, {}});
    }
    parts.Section = new QWidget;
    auto* section = new QtStackLayout(Qt::Vertical, parts.Section);
    section->SetGap(0);
    section->setContentsMargins(0, 0, 0, 0);
    if (!withoutDivider)
        section->Add(Divider(styles, false));
    section->Add(parts.Body);
    return parts;
}

DeskBorder* DesignKit::DaduzOnDesk(QWidget* control, double radius) {
    if (control) {
        if (QWidget* parent = control->parentWidget()) {
            // The control leaves its old layout before it changes parent, so that layout keeps no
            // place for it. A control without a parent goes straight into the border.
            if (QLayout* layout = parent->layout())
                layout->removeWidget(control);
            control->setParent(nullptr);
        }
    }
    return new DeskBorder(control, radius);
}

TokenBox* DesignKit::PopoverCard(InterfaceStyles& styles, QWidget* content) {
    auto* card = new TokenBox(styles, "Field", std::string("FieldLine"), 8, content);
    // The room is larger on the right and below, 20 and 24 against 8 and 4, so the card sits
    // towards the upper left of its widget.
    card->SetShadow(BoxShadow::Popover(), QMargins(8, 4, 20, 24));
    card->SetPadding(3, 3, 3, 3);
    return card;
}

TokenIcon* DesignKit::EmptyIcon(InterfaceStyles& styles, const std::string& icon) {
    return new TokenIcon(styles, icon, "TextMuted", 40);
}

QWidget* DesignKit::EmptyState(InterfaceStyles& styles, std::string_view title,
                               std::string_view explanation, const std::string& name,
                               const std::string& icon) {
    auto* state = new QWidget;
    if (!name.empty())
        state->setObjectName(QtPaint::Q(name));
    // The limit makes a long explanation wrap into a narrow block instead of running the width of
    // the window.
    state->setMaximumWidth(360);
    auto* stack = new QtStackLayout(Qt::Vertical, state);
    stack->SetGap(2);
    stack->setContentsMargins(16, 16, 16, 16);
    stack->Add(EmptyIcon(styles, icon), LayoutCell{EmptyIconMargin(), Qt::AlignHCenter});
    // Title and explanation are language keys, looked up as they are added. They differ only in
    // token and size; both wrap and are centred.
    for (const auto& [key, token, size] :
         {std::tuple{title, "Text", 13.0}, std::tuple{explanation, "TextMuted", 12.0}}) {
        auto* text = new TokenText(styles, token, UiLanguage::Text(key), size);
        text->SetWrap(true);
        text->SetCentred(true);
        stack->Add(text);
    }
    // Centred in whatever room the caller gives it.
    auto* room = new QWidget;
    auto* dock = new QtDockLayout(room);
    dock->setContentsMargins(0, 0, 0, 0);
    dock->Add(state, QtDockLayout::Side::Top, LayoutCell{{}, Qt::AlignCenter});
    return room;
}

QWidget* DesignKit::RowLine(InterfaceStyles& styles, int left, int right) {
    TokenBox* line = Divider(styles, false);
    // The line is inset through the box's room, so the widget still spans the row while the paint
    // starts further in: with left 44 in a row of 400, it runs from 44 to 400. Negative insets
    // count as 0.
    line->SetRoom(QMargins(std::max(left, 0), 0, std::max(right, 0), 0));
    return line;
}

TokenText* DesignKit::TableHeading(InterfaceStyles& styles, std::string_view text) {
    return new TokenText(styles, "TextMuted", UiLanguage::Text(text), 12);
}

QWidget* DesignKit::Footer(QWidget* leading, QWidget* first, QWidget* second) {
    std::vector<QWidget*> buttons;
    // Missing buttons are dropped before SameWidth, which uses each pointer it gets. With a single
    // button left it does nothing.
    for (QWidget* b : {first, second})
        if (b)
            buttons.push_back(b);
    SameWidth(buttons);
    auto* footer = new QWidget;
    footer->setFixedHeight(56);
    auto* dock = new QtDockLayout(footer);
    // The button pair is docked last; with the fill off it keeps its own width at the right edge
    // instead of taking the rest of the footer.
    dock->SetLastChildFill(false);
    dock->setContentsMargins(20, 0, 20, 0);
    if (leading)
        dock->Add(leading, QtDockLayout::Side::Left, LayoutCell{{}, Qt::AlignVCenter});
    auto* pair = new QWidget;
    auto* stack = new QtStackLayout(Qt::Horizontal, pair);
    stack->SetGap(8);
    stack->setContentsMargins(0, 0, 0, 0);
    for (QWidget* b : buttons)
        stack->Add(b);
    dock->Add(pair, QtDockLayout::Side::Right, LayoutCell{{}, Qt::AlignVCenter});
    return footer;
}

KitProgress* DesignKit::ProgressBar(InterfaceStyles& styles, QWidget* parent) {
    return new KitProgress(styles, parent);
}

void DesignKit::SetProgress(KitProgress& bar, double fraction) {
    bar.SetFraction(fraction);
}

TokenBox* DesignKit::Divider(InterfaceStyles& styles, bool vertical, QWidget* parent) {
    // A divider is a box without a border whose background is the line colour, fixed to one pixel
    // across its direction and free along it.
    auto* line = new TokenBox(styles, "Line", std::nullopt, 0, nullptr, parent);
    if (vertical)
        line->setFixedWidth(1);
    else
        line->setFixedHeight(1);
    return line;
}

// Lays out an icon at the top left, a wrapping text that takes the spare width, and an optional
// trailing widget centred beside it. The flag `error` picks icon, background and border together,
// so the three agree.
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

// Puts `top` above a framed area that holds the header, a divider and the scrolling content. Only
// the content scrolls; the header stays in place. A null top or header is left out, the divider
// going with the header.
QWidget* DesignKit::ShopFrame(UiBuilder& builder, const std::string& idPrefix, QWidget* top,
                              QWidget* header, QWidget* content, QScrollArea** scroll) {
    InterfaceStyles& styles = builder.Styles();
    auto* inside = new QWidget;
    auto* stack = new QVBoxLayout(inside);
    stack->setContentsMargins(0, 0, 0, 0);
    stack->setSpacing(0);
    if (header) {
        stack->addWidget(new TokenBox(styles, "Panel", std::nullopt, 0, header));
        stack->addWidget(Divider(styles, false));
    }
    auto* area = new UScroll(builder, idPrefix + "scroll");
    area->setWidgetResizable(true);
    // The resizable setting fits the content to the viewport's width, which goes with the
    // horizontal bar being off. The scroll area takes ownership of the content.
    area->setFrameShape(QFrame::NoFrame);
    area->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    area->setWidget(content);
    stack->addWidget(area, 1);
    TokenBox* frame = ListFrame(styles, inside);
    frame->SetRadius(7);
    auto* root = new QWidget;
    auto* dock = new QVBoxLayout(root);
    dock->setContentsMargins(0, 0, 0, 0);
    dock->setSpacing(0);
    if (top)
        dock->addWidget(top);
    dock->addWidget(frame, 1);
    // The scroll area is handed out only when asked for; it belongs to the frame, so the caller
    // must not delete it.
    if (scroll)
        *scroll = area;
    return root;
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
        // The group lives as long as the first control, so nobody has to hold it. This needs a
        // list that is not empty and has no null in it.
        setParent(controls.front());
        Later();
    }
    bool eventFilter(QObject*, QEvent* event) override {
        // These two events tell that a control itself was shown or hidden within its parent, which
        // changes who counts for the common width. The filter only watches and lets each event
        // through.
        if (event->type() == QEvent::ShowToParent || event->type() == QEvent::HideToParent)
            Later();
        return false;
    }

  private:
    // Posted, so the first run comes after the caller has finished building, and several controls
    // shown or hidden together lead to one run.
    void Later() {
        if (pending_)
            return;
        pending_ = true;
        QMetaObject::invokeMethod(this, [this] { EventGuard::Run("same width", [this] { Apply(); }); },
                                  Qt::QueuedConnection);
    }
    void Apply() {
        // Cleared before the work, so a change that comes up while the widths are being set can
        // post another run.
        pending_ = false;
        std::vector<std::optional<double>> measured;
        for (const QPointer<QWidget>& c : controls_) {
            // A hidden or deleted control still adds an empty entry, so it has no say in the width
            // but the list keeps one entry per control.
            if (!c || c->isHidden()) {
                measured.emplace_back();
                continue;
            }
            // The fixed width from the last run is lifted first, so the control is measured by its
            // present content and the group can become narrower again.
            c->setMinimumWidth(0);
            c->setMaximumWidth(QWIDGETSIZE_MAX);
            measured.emplace_back(std::max(c->sizeHint().width(), c->minimumSizeHint().width()));
        }
        const std::optional<double> width = KitRules::SameWidth(measured);
        // With no common width to set, the controls just measured keep the free widths given
        // above.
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
    // Not stored anywhere: the group makes itself a child of the first control, which deletes it.
    // Fewer than two controls have nothing to match.
    new SameWidthGroup(controls);
}

}  // namespace daduz
