/*
 * Paints a block of text in the colour and font that its element's appearance values give. The
 * text is held twice, as UTF-8 for callers and as UTF-16 for measuring, cutting and drawing. Apply
 * resolves the state, colour and font; sizeHint measures with that font and keeps the answer, so a
 * change of text, font, margins or wrapping must drop the kept size before asking for a new
 * layout. Cutting and wrapping happen afresh from the current width at paint time, so a resize
 * needs no stored result to be refreshed.
 */
#include "ui/qt/controls/UDaduz.h"

#include <QAccessible>
#include <QAccessibleWidget>
#include <QEvent>
#include <QFontMetricsF>
#include <QMenu>
#include <QPainter>

#include <algorithm>
#include <cmath>

#include "ui/model/appearance/DesignTokens.h"
#include "ui/model/appearance/InterfaceStyles.h"
#include "ui/model/appearance/UiBinding.h"
#include "ui/qt/base/EventGuard.h"
#include "ui/qt/base/QtDefaults.h"
#include "ui/qt/controls/QtPaint.h"

namespace daduz {

namespace {

// The characters are copied out because utf16() points into the local string, which is gone on
// return.
std::u16string Utf16(const std::string& text) {
    const QString q = QString::fromStdString(text);
    return std::u16string(reinterpret_cast<const char16_t*>(q.utf16()),
                          static_cast<size_t>(q.size()));
}

QString Qt16(std::u16string_view text) {
    return QString(reinterpret_cast<const QChar*>(text.data()),
                   static_cast<qsizetype>(text.size()));
}

// Any theme name other than "Dark" takes the light value.
QColor TokenColor(std::string_view token, const std::string& theme) {
    return QColor(
        QString::fromLatin1(DesignTokens::Hex(token, theme == "Dark" ? "Dark" : "Light").data()));
}

// The label reads as a label to assistive technology (and to the checks that read the
// screen): its whole text, however much of it the width lets it draw.
class DaduzAccessible final : public QAccessibleWidget {
  public:
    explicit DaduzAccessible(UDaduz* label) : QAccessibleWidget(label, QAccessible::StaticText) {}
    QString text(QAccessible::Text t) const override {
        // A name set on the widget itself wins; the label's text stands in while that name is
        // empty.
        if (t == QAccessible::Name && widget()->accessibleName().isEmpty())
            return QString::fromStdString(static_cast<const UDaduz*>(widget())->Text());
        return QAccessibleWidget::text(t);
    }
};

// The label has no meta-object of its own: it is asked for under its base's name.
QAccessibleInterface* DaduzFactory(const QString& key, QObject* object) {
    // Plain widgets arrive under this key too, so the cast below picks out the labels, and a null
    // answer leaves the others to Qt's usual handling.
    if (key != QLatin1String("QWidget"))
        return nullptr;
    auto* label = dynamic_cast<UDaduz*>(object);
    return label ? new DaduzAccessible(label) : nullptr;
}

}  // namespace

// text16_ is made from text_, not from the parameter, which has already been moved from. That
// works because text_ is declared before text16_; keep the two in that order.
UDaduz::UDaduz(InterfaceStyles& styles, UiDescriptor descriptor, std::string text, QWidget* parent)
    : QWidget(parent),
      styles_(styles),
      text_(std::move(text)),
      text16_(Utf16(text_)),
      binding_(styles, *this, std::move(descriptor), [this](bool metrics) { Apply(metrics); }) {
    // A static initialiser runs once, so the factory is registered with the first label and not
    // again for later ones.
    static const bool installed = [] {
        QAccessible::installFactory(&DaduzFactory);
        return true;
    }();
    (void)installed;
    textFont_ = font();
    textFont_.setPixelSize(13);
    setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Fixed);
    Apply(true);
    binding_.OnJoined([this] { Apply(true); });
}

UDaduz::~UDaduz() = default;

// Setting the same text again costs no layout pass and sends no accessibility event.
void UDaduz::SetText(std::string text) {
    if (text == text_)
        return;
    text_ = std::move(text);
    text16_ = Utf16(text_);
    // The kept size belongs to the old text; left in place, the layout would go on using it.
    hint_.reset();
    updateGeometry();
    update();
    if (QAccessible::isActive()) {
        QAccessibleEvent event(this, QAccessible::NameChanged);
        QAccessible::updateAccessibility(&event);
    }
}

void UDaduz::SetWrapping(bool centred, double lineHeight) {
    wrap_ = true;
    centred_ = centred;
    // Zero stands for "use the font's own spacing", so a negative, infinite or NaN height ends up
    // there as well.
    lineHeight_ = std::isfinite(lineHeight) && lineHeight > 0 ? lineHeight : 0;
    QSizePolicy policy(QSizePolicy::Preferred, QSizePolicy::Preferred);
    policy.setHeightForWidth(true);
    setSizePolicy(policy);
    hint_.reset();
    updateGeometry();
    update();
}

// Measuring and painting both take the line distance from here, so the height a layout grants
// matches the lines drawn in it.
double UDaduz::Pitch() const {
    return lineHeight_ > 0 ? lineHeight_ : QFontMetricsF(textFont_).lineSpacing();
}

// Counts the lines the text breaks into at this width less the side margins. With a pitch of 17.5,
// three lines and margins of 2 above and below, the result is ceil(52.5) + 4 = 57. Empty text
// still counts as one line, so the label does not collapse.
int UDaduz::heightForWidth(int width) const {
    if (!wrap_)
        return QWidget::heightForWidth(width);
    const QMargins inset = contentsMargins();
    const size_t lines = std::max<size_t>(
        QtPaint::WrappedLines(Qt16(text16_), textFont_, width - inset.left() - inset.right()).size(), 1);
    return static_cast<int>(std::ceil(Pitch() * static_cast<double>(lines))) + inset.top() +
           inset.bottom();
}

// A wrapping label reports its whole text as uncut. Otherwise the pieces are measured with the
// same font that paintEvent draws with, so the cut fits what appears.
TruncatingText::Shown UDaduz::Shown() const {
    if (wrap_)
        return {text16_, false};
    const QFontMetricsF metrics(textFont_);
    return TruncatingText::Cut(text16_, contentsRect().width(), [&](std::u16string_view piece) {
        return metrics.horizontalAdvance(Qt16(piece));
    });
}

std::string UDaduz::StateNow() const {
    const UiDescriptor& descriptor = binding_.Descriptor();
    if (descriptor.Id().starts_with("sheets.menu.") && !isEnabled())
        return "disabled";
    if (descriptor.Family() != "rowCaption")
        return "normal";
    // A row caption paints in the state of the row or tab button it lies in.
    for (QWidget* up = parentWidget(); up; up = up->parentWidget()) {
        // Ancestors that are not interface elements, and elements of other families, are stepped
        // over. The nearest row or tab decides: a caption in a tab that itself lies in a row takes
        // the tab's state.
        auto* owner = dynamic_cast<InterfaceOwner*>(up);
        if (!owner)
            continue;
        const std::string& family = owner->Binding().Descriptor().Family();
        if (family == "row" || family == "tab") {
            const std::optional<BoundControl::ButtonState> button = owner->Button();
            return button ? button->PaintState : "normal";
        }
    }
    return "normal";
}

// Picks the colour in steps where the later one wins: the menu's or the element's own, then the
// disabled one. A call without metrics leaves the font and the kept size alone, so a change of
// state costs a repaint and no new layout.
void UDaduz::Apply(bool metrics) {
    const UiDescriptor& descriptor = binding_.Descriptor();
    state_ = StateNow();
    inherits_ = false;
    const QMenu* menu = nullptr;
    for (QWidget* up = parentWidget(); up && !menu; up = up->parentWidget())
        menu = qobject_cast<QMenu*>(up);
    if (menu) {
        inherits_ = true;
        foreground_ = menu->palette().color(QPalette::WindowText);
    } else {
        foreground_ = QtDefaults::Color(styles_.Resolve(descriptor, "text", state_, "color").Value);
    }
    // This comes last so that it also replaces a menu's colour, and the label then no longer
    // counts as inheriting.
    if (!isEnabled()) {
        inherits_ = false;
        foreground_ = TokenColor("Disabled", styles_.Theme());
    }
    if (metrics) {
        // Font values are resolved for "normal" whatever state_ holds, so hovering or selecting a
        // row cannot change the size of its caption.
        const PaintValue size = styles_.Resolve(descriptor, "font", "normal", "size").Value;
        const PaintValue weight = styles_.Resolve(descriptor, "font", "normal", "weight").Value;
        const PaintValue italic = styles_.Resolve(descriptor, "font", "normal", "italic").Value;
        const PaintValue family = styles_.Resolve(descriptor, "font", "normal", "family").Value;
        const double w = weight.Number().value_or(400);
        const bool slanted = italic.Flag().value_or(false);
        textFont_ = QtDefaults::Font(family.Text().value_or("System"), size.Number().value_or(13),
                                     w, slanted);
        hint_.reset();
        updateGeometry();
    }
    update();
}

// Splits at line feeds and takes the widest line. A trailing line feed counts as a further, empty
// line: "ab\ncd\n" is three lines high.
QSize UDaduz::sizeHint() const {
    if (hint_)
        return *hint_;
    const QFontMetricsF metrics(textFont_);
    double width = 0;
    int lines = 1;
    size_t start = 0;
    for (;;) {
        const size_t end = text16_.find(u'\n', start);
        const std::u16string_view line = std::u16string_view(text16_).substr(
            start, end == std::u16string::npos ? std::u16string::npos : end - start);
        width = std::max(width, QtPaint::LineAdvance(metrics, Qt16(line)));
        if (end == std::u16string::npos)
            break;
        ++lines;
        start = end + 1;
    }
    // The contents margins are the label's own inset: its text starts inside them.
    const QMargins inset = contentsMargins();
    if (wrap_) {
        // As wide as its longest line up to the widest it may be, as high as its lines there.
        const int widest = std::min(static_cast<int>(std::ceil(width)) + inset.left() + inset.right(),
                                    maximumWidth());
        hint_ = QSize(widest, heightForWidth(widest));
        return *hint_;
    }
    // Rounding up keeps a fraction of a pixel from making the label too narrow for its own text,
    // which would cut it.
    hint_ = QSize(static_cast<int>(std::ceil(width)) + inset.left() + inset.right(),
                  static_cast<int>(std::ceil(metrics.height() * lines)) + inset.top() + inset.bottom());
    return *hint_;
}

QSize UDaduz::minimumSizeHint() const {
    // The label may be narrower than its text: then it is cut, or wraps onto more lines.
    if (wrap_)
        return {0, static_cast<int>(std::ceil(Pitch())) + contentsMargins().top() + contentsMargins().bottom()};
    return {0, sizeHint().height()};
}

void UDaduz::paintEvent(QPaintEvent*) {
    EventGuard::Run("paint", [&] {
        QPainter painter(this);
        painter.setFont(textFont_);
        painter.setPen(foreground_);
        if (wrap_) {
            const QRect inner = contentsRect();
            const QString all = Qt16(text16_);
            const std::vector<QtPaint::TextLine> lines = QtPaint::WrappedLines(all, textFont_, inner.width());
            const double pitch = Pitch();
            // The lines are centred as one block: two lines of pitch 18 in a height of 60 start 12
            // below the top. Lines taller than the space start above it by half the excess.
            double y = inner.top() + (inner.height() - pitch * static_cast<double>(lines.size())) / 2;
            for (const QtPaint::TextLine& line : lines) {
                const double x = centred_ ? inner.left() + (inner.width() - line.Width) / 2 : inner.left();
                // Trimming drops the blank left where a line was broken. The extra pixel and
                // TextDontClip keep rounding from shaving the last glyph.
                painter.drawText(QRectF(x, y, line.Width + 1, pitch),
                                 Qt::AlignLeft | Qt::AlignVCenter | Qt::TextDontClip,
                                 all.mid(line.Start, line.Length).trimmed());
                y += pitch;
            }
            return;
        }
        const QString shown = Qt16(Shown().Text);
        // One block of lines, centred as a whole on the label's height.
        const QFontMetricsF metrics(textFont_);
        const qsizetype lines = shown.count(QChar('\n')) + 1;
        const QRect inner = contentsRect();
        const double top =
            inner.top() + (inner.height() - metrics.height() * static_cast<double>(lines)) / 2;
        const QRectF block(inner.left(), top, inner.width(), metrics.height() * static_cast<double>(lines));
        painter.drawText(block, Qt::AlignLeft | Qt::AlignTop | Qt::TextDontClip, shown);
    });
}

void UDaduz::changeEvent(QEvent* event) {
    QWidget::changeEvent(event);
    // The size includes the margins, so a change of margins makes the kept one wrong.
    if (event->type() == QEvent::ContentsRectChange) {
        hint_.reset();
        updateGeometry();
        update();
    }
    if (event->type() == QEvent::EnabledChange)
        EventGuard::Run("enabled change", [&] { Apply(false); });
}

}  // namespace daduz
