/*
 * Puts a single-line or multi-line Qt editor inside a frame that the field paints itself, with
 * optional search buttons, number steppers, a unit label and a placeholder. The editor's text and
 * the field's text16_ are linked both ways: typing reaches the field through the link, and SetText
 * reaches the editor through the signal it emits. Build creates the extra children, Lay places
 * them and gives the editor the space left over, and Apply resolves colours, font and height.
 * Changes of look run these in the order Build, then Apply, while focus changes need Apply alone.
 * The editor subclass reports compositions and, while tracing is on, input steps back to the
 * field.
 */
#include "ui/qt/controls/UField.h"

#include <QEvent>
#include <QFocusEvent>
#include <QFontMetricsF>
#include <QInputMethodEvent>
#include <QKeyEvent>
#include <QMetaEnum>
#include <QPainter>
#include <QScrollBar>

#include <algorithm>
#include <cmath>
#include <limits>
#include <utility>

#include "core/storage/UiMeasurement.h"
#include "ui/model/density/FieldRules.h"
#include "ui/model/appearance/InterfaceStyles.h"
#include "ui/model/windows/UiContext.h"
#include "ui/qt/base/EventGuard.h"
#include "ui/qt/base/QtDefaults.h"
#include "ui/qt/controls/UDaduz.h"
#include "ui/qt/controls/UPanel.h"
#include "ui/qt/controls/PropertyLinks.h"
#include "ui/qt/controls/QtPaint.h"
#include "ui/qt/controls/UButton.h"
#include "ui/model/windows/UiContext.h"
#include "ui/qt/controls/ControlContext.h"

namespace daduz {

namespace {

// QLineEdit draws its text this far inside its own rectangle.
constexpr double kLineMargin = 2;

// The limit counts UTF-16 units and is applied before the conversion, so the UTF-8 result may hold
// more bytes than kTraceCut.
std::string Cut(const QString& text) {
    return text.left(UField::kTraceCut).toStdString();
}

// The editors tell their field about compositions and, when traced, each input step.
template <class Base>
class FieldEditor final : public Base {
  public:
    explicit FieldEditor(UField& field) : Base(&field), field_(field) {}

  protected:
    void inputMethodEvent(QInputMethodEvent* event) override {
        EventGuard::Run("field input method", [&] {
            // Traced before the editor handles the event, so the record pairs the incoming
            // composition with the text as it was before. The field's flag is set afterwards; an
            // empty preedit string means the composition is over.
            field_.Traced("preedit", event->preeditString());
            Base::inputMethodEvent(event);
            field_.Composing(!event->preeditString().isEmpty(), event->preeditString());
        });
    }
    void keyPressEvent(QKeyEvent* event) override {
        EventGuard::Run("field key", [&] {
            const QString name = QString::fromLatin1(
                QMetaEnum::fromType<Qt::Key>().valueToKey(event->key()));
            field_.Traced("key-down", name + "/" + QString::number(event->nativeScanCode()) + "/" +
                                          QString::number(int(event->modifiers())));
            if (field_.ImeActive() && event->key() == Qt::Key_Escape) {
                // Escape ends the composition in the field; it closes no dialog.
                field_.Composing(false, {});
                event->accept();
                // Returning here keeps the key from the editor, so no text-before or text-after
                // record follows.
                return;
            }
            // Traced also records the editor's current value, so this record and the one after the
            // base call show what the key did to the text.
            field_.Traced("text-before", event->text());
            Base::keyPressEvent(event);
            field_.Traced("text-after", event->text());
        });
    }
    void focusOutEvent(QFocusEvent* event) override {
        // The editor finishes its own focus handling first; then the flag is cleared, so a
        // composition broken off by leaving the field does not stay marked as active.
        Base::focusOutEvent(event);
        field_.Composing(false, {});
    }

  private:
    UField& field_;
};

}  // namespace

// Creates one of the two editors, so one of line_ and plain_ is set and the other stays null; the
// rest of the class branches on that. Apply and Lay use the editor without a null check, so it has
// to exist before Build and the first Apply run.
UField::UField(ControlContext& builder, UiDescriptor descriptor, std::string text, bool acceptsReturn,
               QWidget* parent)
    : QWidget(parent),
      builder_(builder),
      binding_(builder.Styles(), *this, std::move(descriptor),
               [this](bool remeasure) { Apply(remeasure); }) {
    setAccessibleName(QtPaint::Q(Descriptor().Name()));
    setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Fixed);
    if (acceptsReturn) {
        plain_ = new FieldEditor<QPlainTextEdit>(*this);
        plain_->setFrameShape(QFrame::NoFrame);
        plain_->setPlainText(QtPaint::Q(text));
        plain_->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
        plain_->viewport()->setAutoFillBackground(false);
        plain_->setProperty(kAcceptsReturnProperty, true);
        connect(plain_, &QPlainTextEdit::textChanged, this,
                EventGuard::Wrap("field text", [this] { TextChanged(); }));
    } else {
        line_ = new FieldEditor<QLineEdit>(*this);
        line_->setFrame(false);
        // The toolkit's default cap of 32,767 characters would cut a pasted table cell.
        line_->setMaxLength(std::numeric_limits<int>::max());
        line_->setText(QtPaint::Q(text));
        // setText leaves the caret at the end, which would scroll a long text so that its
        // beginning is out of view.
        line_->setCursorPosition(0);
        // Connected after the first text is in, so filling the editor does not count as a change;
        // Build calls TextChanged itself.
        connect(line_, &QLineEdit::textChanged, this,
                EventGuard::Wrap("field text", [this](const QString&) { TextChanged(); }));
        connect(line_, &QLineEdit::cursorPositionChanged, this,
                EventGuard::Wrap("field caret", [this](int, int) { Traced("property", "CaretIndex"); }));
        connect(line_, &QLineEdit::selectionChanged, this,
                EventGuard::Wrap("field selection", [this] { Traced("property", "SelectionStart"); }));
    }
    // Stored directly and before the link is made, so both ends start out with the same text and
    // no change signal is emitted for it.
    text16_ = QtPaint::Q(text);
    PropertyLinks::Link(*Editor(), line_ ? "text" : "plainText", *this, "text",
                        PropertyLinks::TwoWay);
    // The field paints the background, so the editor above it must let that show through.
    Editor()->setAttribute(Qt::WA_TranslucentBackground);
    Editor()->setAutoFillBackground(false);
    // Focus goes to the editor, not to the field, so the filter is how the field learns that its
    // frame must change.
    Editor()->installEventFilter(this);
    setFocusProxy(Editor());
    Build();
    binding_.OnJoined([this] {
        // The starting heights are taken at the first joining only. Later ones must not take them
        // again, because Apply has by then replaced minHeight_ and height_ with computed values.
        if (!initialCaptured_) {
            initialMinHeight_ = minHeight_;
            initialHeight_ = height_;
            initialCaptured_ = true;
        }
        Apply(true);
    });
    Apply(true);
}

// Each pointer is emptied before its editor is deleted, so during the deletion Editor() returns
// null and eventFilter no longer matches events from the dying editor.
UField::~UField() {
    // The editor calls back into this field as a focus leaves it: it goes while the field
    // is whole, not with the widget part after the field's own members are gone.
    delete std::exchange(line_, nullptr);
    delete std::exchange(plain_, nullptr);
}

QWidget* UField::Editor() const {
    return line_ ? static_cast<QWidget*>(line_) : static_cast<QWidget*>(plain_);
}

// A multi-line editor gets the focus but keeps its caret and selection.
void UField::FocusAndSelect() {
    Editor()->setFocus(Qt::OtherFocusReason);
    if (line_)
        line_->selectAll();
}

std::string UField::Text() const {
    return text16_.toStdString();
}

void UField::SetText(const std::string& text) {
    SetQText(QtPaint::Q(text));
}

// The signal carries the text to the editor through the property link. The comparison ends the
// round trip: when the editor hands the same text back, nothing more is emitted.
void UField::SetQText(const QString& text) {
    if (text == text16_)
        return;
    text16_ = text;
    emit TextPropertyChanged(text16_);
}

void UField::SetPlaceholder(std::string text) {
    placeholder_ = std::move(text);
    TextChanged();
}

// Brings the clear button and the placeholder into line with whether the editor is empty. It asks
// the editor and not text16_, so it does not depend on whether the link has already run. Either
// child may not exist yet.
void UField::TextChanged() {
    const bool empty = line_ ? line_->text().isEmpty() : plain_->document()->isEmpty();
    if (clear_)
        clear_->setVisible(!empty);
    if (placeholderLabel_) {
        placeholderLabel_->SetText(placeholder_);
        placeholderLabel_->setVisible(empty && !placeholder_.empty());
    }
    Traced("property", "Text");
}

void UField::ChangeLook(const std::function<void(Look&)>& edit) {
    edit(look_);
    // NaN means unset and is left alone; an infinite or negative override is turned into it. So -1
    // becomes unset, while 0 stays a real override.
    if (!std::isnan(look_.MinHeightOverride) &&
        (!std::isfinite(look_.MinHeightOverride) || look_.MinHeightOverride < 0))
        look_.MinHeightOverride = NAN;
    if (line_)
        line_->setEchoMode(look_.Password ? QLineEdit::Password : QLineEdit::Normal);
    if (plain_)
        plain_->setVerticalScrollBarPolicy(look_.NoVerticalScroll ? Qt::ScrollBarAlwaysOff
                                                                  : Qt::ScrollBarAsNeeded);
    // Build comes first because Apply's height rules depend on the children the field has.
    Build();
    Apply(true);
}

// Runs again at each change of look, so each child is made behind a check that it is not there
// yet. Without the checks a second widget would be made under an id that is still in use, which is
// refused.
void UField::Build() {
    const std::string& id = Descriptor().Id();
    if (!placeholderLabel_) {
        placeholderLabel_ = builder_.Daduz(id + ".placeholder", "", "secondary",
                                           std::string("Подсказка ввода"), "caption", this);
        // A click on the placeholder must reach the editor beneath it.
        placeholderLabel_->setAttribute(Qt::WA_TransparentForMouseEvents);
    }
    if (look_.Search && !clear_) {
        glyph_ = builder_.Button(id + ".searchGlyph", "Поиск", [this] { Editor()->setFocus(); },
                                 std::string("search"), "icon", "", 20, this);
        glyph_->SetWidthValue(20);
        glyph_->ChangeLook([](UButton::Look& l) {
            l.IconSize = 12;
            l.NoBacking = true;
        });
        glyph_->setAttribute(Qt::WA_TransparentForMouseEvents);
        glyph_->setFocusPolicy(Qt::NoFocus);
        clear_ = builder_.Button(id + ".clear", "Очистить поиск",
                                 [this] {
                                     SetText("");
                                     Editor()->setFocus();
                                 },
                                 std::string("close"), "icon", "", 20, this);
        clear_->SetWidthValue(20);
        clear_->ChangeLook([](UButton::Look& l) {
            l.IconSize = 8;
            l.NoBacking = true;
        });
        // Pressing the button takes no focus, so the editor is not left and entered again around
        // the click.
        clear_->setFocusPolicy(Qt::NoFocus);
    }
    if (look_.FieldLook) {
        // The halves exist only after Numeric has run; for other fields both pointers are null.
        for (UButton* half : {up_.data(), down_.data()})
            if (half)
                half->ChangeLook([](UButton::Look& l) { l.Flat = true; });
    }
    TextChanged();
    Lay();
}

// Turns the field into a number field. A further call replaces the step, commit and size settings
// but keeps the buttons made the first time.
void UField::Numeric(std::string prefix, std::optional<double> fixedStep,
                     std::function<double()> stepFunction, std::function<void()> commit,
                     bool large) {
    numeric_ = true;
    prefix_ = std::move(prefix);
    fixedStep_ = fixedStep;
    stepFunction_ = std::move(stepFunction);
    commit_ = std::move(commit);
    large_ = large;
    const FieldRules::NumericSize size = FieldRules::Numeric(large);
    minHeight_ = size.MinHeight;
    height_ = size.Height;
    // If the field has already joined, the starting heights were taken from its ordinary look.
    // Unless they are replaced here, Apply would work the height out from those old values.
    if (initialCaptured_) {
        initialMinHeight_ = minHeight_;
        initialHeight_ = height_;
    }
    // The fixed width is also what sizeHint reports for a number field, by way of maximumWidth().
    setFixedWidth(QtPaint::Px(size.Width));
    stepperWidth_ = size.StepperWidth;
    if (line_)
        line_->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
    if (!up_) {
        up_ = builder_.Button(prefix_ + ".up", "Увеличить", [this] { Step(+1); },
                              std::string("chevron-up"), "stepper", "numericHalf", 14, this);
        down_ = builder_.Button(prefix_ + ".down", "Уменьшить", [this] { Step(-1); },
                                std::string("chevron-down"), "stepper", "numericHalf", 14, this);
        divider_ = builder_.Panel(Descriptor().Id() + ".stepper.divider", "Разделитель регулятора",
                                  nullptr, "numericDivider", {}, false, this);
        for (UButton* half : {up_.data(), down_.data()})
            half->setFocusPolicy(Qt::NoFocus);
    }
    for (UButton* half : {up_.data(), down_.data()}) {
        half->SetWidthValue(stepperWidth_);
        half->ChangeLook([&](UButton::Look& l) {
            l.IconSize = size.StepperIcon;
            // Covers a FieldLook set before this call; Build covers one set after it.
            l.Flat = l.Flat || look_.FieldLook;
        });
    }
    Build();
    Apply(true);
}

// Returns true only when a new text was set. With the field disabled, or when the rules give no
// text for the current content, nothing changes and commit_ is not called.
bool UField::Step(int direction) {
    if (!isEnabled())
        return false;
    const double step = FieldRules::StepSize(prefix_, fixedStep_, stepFunction_);
    const std::optional<std::string> text = FieldRules::Step(Text(), step, direction);
    if (!text)
        return false;
    SetText(*text);
    // The new text is already in place, so the callback can read it with Text().
    if (commit_)
        commit_();
    return true;
}

void UField::SetUnit(UDaduz* unit) {
    unit_ = unit;
    if (unit) {
        unit->setParent(this);
        unit->setAttribute(Qt::WA_TransparentForMouseEvents);
        // Giving a widget a new parent hides it, so it has to be shown again.
        unit->show();
    }
    Lay();
}

void UField::SetInvalid(bool invalid) {
    if (invalid == invalid_)
        return;
    invalid_ = invalid;
    Apply(true);
}

// Disabled wins over focus. The focus asked for is the editor's, since the field itself hands its
// own on.
std::string UField::State() const {
    if (!isEnabled())
        return "disabled";
    return Editor()->hasFocus() ? "focus" : "normal";
}

// Corners run from top left clockwise. Borderless is tested first, so it decides when OpenRight is
// set too; both leave the right-hand corners square.
std::array<double, 4> UField::Radii() const {
    if (look_.Borderless)
        return {7.5, 0, 0, 7.5};
    if (look_.OpenRight)
        return {7, 0, 0, 7};
    return {7, 7, 7, 7};
}

// Works out the colours, font, height and outline. With remeasure false the font and height are
// left as they are, which is enough for a focus change. The look options are applied in a fixed
// order in which later ones override earlier ones, so moving a block changes the result.
void UField::Apply(bool remeasure) {
    InterfaceStyles& styles = builder_.Styles();
    const UiDescriptor& d = Descriptor();
    const std::string state = State();
    const std::string& theme = styles.Theme();
    auto color = [&](std::string_view part, std::string_view in) -> QColor {
        const PaintValue v = styles.Resolve(d, part, in, "color").Value;
        // A value that holds no colour becomes transparent instead of being converted.
        return v.Rgba() ? QtDefaults::Color(v) : QColor(Qt::transparent);
    };
    auto flag = [&](std::string_view part) {
        return styles.Resolve(d, part, state, "visible").Value.Flag();
    };
    const bool focused = state == "focus";
    text_ = look_.InlineForeground ? QColor::fromRgba(*look_.InlineForeground)
                                   : color("text", state);
    QPalette palette = Editor()->palette();
    palette.setColor(QPalette::Text, text_);
    // Resolved for "focus" whatever the current state, so the selection keeps one colour.
    palette.setColor(QPalette::Highlight, color("focus", "focus"));
    palette.setColor(QPalette::HighlightedText, Qt::white);
    palette.setColor(QPalette::Base, Qt::transparent);
    palette.setColor(QPalette::Window, Qt::transparent);
    // An equal palette or font set again would still relayout the editor's text.
    if (palette != Editor()->palette())
        Editor()->setPalette(palette);
    // A field with an inline foreground skips this whole block, so its font and height are not set
    // here.
    if (remeasure && !look_.InlineForeground) {
        QFont font = QtPaint::ElementFont(styles, d);
        double px = font.pixelSize();
        if (look_.Monospace) {
            font.setFamilies({QStringLiteral("Menlo"), QStringLiteral("Consolas"),
                              QStringLiteral("monospace")});
            font.setPixelSize(12);
            // The height rules below take px, so it must follow the font size just set.
            px = 12;
        }
        if (font != Editor()->font())
            Editor()->setFont(font);
        if (initialCaptured_) {
            FieldRules::HeightInputs in;
            in.Id = d.Id();
            in.Role = d.Role() ? std::string_view(*d.Role()) : std::string_view();
            in.Compact = styles.CompactWindow(d.Window());
            in.HasStepper = up_ != nullptr;
            in.MinHeightOverride = look_.MinHeightOverride;
            // The inputs are the captured starting heights, not the current ones. Feeding the
            // results back in would let repeated calls drift away from the starting point.
            in.InitialMinHeight = initialMinHeight_;
            in.InitialHeight = initialHeight_;
            in.FontSize = px;
            const FieldRules::Heights heights = FieldRules::HeightsFor(in);
            minHeight_ = heights.MinHeight;
            height_ = heights.Height;
        }
        setMinimumHeight(QtPaint::Px(minHeight_));
        // NaN means no fixed height, so the maximum is lifted in case an earlier pass had fixed
        // it. Otherwise the larger value wins: a height of 28 with a minimum of 32 gives 32.
        if (std::isnan(height_))
            setMaximumHeight(QWIDGETSIZE_MAX);
        else
            setFixedHeight(QtPaint::Px(std::max(height_, minHeight_)));
        updateGeometry();
    }
    // An unset backing flag counts as visible; only an explicit false hides it. The border flag
    // below works the other way round, so an unset one gives no outline unless the field has
    // focus.
    if (look_.InlineForeground || flag("backing") == false)
        background_ = Qt::transparent;
    else
        background_ = color("backing", state);
    border_ = color(focused ? "focus" : "border", state);
    thickness_ = focused || flag("border").value_or(false) ? 1 : 0;
    if (look_.FieldLook) {
        background_ = QtPaint::Token("Field", theme);
        // Focus keeps its own colour from above; only the resting outline is replaced.
        if (!focused)
            border_ = QtPaint::Token("FieldLine", theme);
        thickness_ = 1;
    }
    // The order of these three matters. An invalid inline field gets its outline back, because the
    // invalid test follows the inline one. An invalid borderless field shows none, because the
    // borderless test comes last.
    if (look_.InlineForeground)
        thickness_ = 0;
    if (invalid_) {
        border_ = QtPaint::Token("ErrorIcon", theme);
        thickness_ = 1;
    }
    if (look_.Borderless)
        thickness_ = 0;
    update();
}

void UField::paintEvent(QPaintEvent*) {
    EventGuard::Run("field paint", [&] {
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        const QRectF outer(0, 0, width(), height());
        painter.setPen(Qt::NoPen);
        painter.setBrush(background_);
        painter.drawPath(QtPaint::Rounded(outer, Radii()));
        if (thickness_ > 0) {
            QPen pen(border_, thickness_);
            painter.setPen(pen);
            painter.setBrush(Qt::NoBrush);
            const double h = thickness_ / 2;
            QRectF edge = outer.adjusted(h, h, -h, -h);
            if (look_.OpenRight) {
                // No right side: draw the left part of the outline only.
                painter.setClipRect(QRectF(0, 0, width() - thickness_, height()));
                edge.setRight(edge.right() + thickness_ * 2);
            }
            painter.drawPath(QtPaint::Rounded(edge, Radii()));
        }
    });
}

void UField::resizeEvent(QResizeEvent* event) {
    QWidget::resizeEvent(event);
    EventGuard::Run("field layout", [&] { Lay(); });
}

// Starts with 7 pixels free on each side and narrows left and right as the stepper, unit and
// search buttons take their share. The editor gets what remains, so it has to be placed after
// them.
void UField::Lay() {
    const double w = width();
    const double h = height();
    double left = 7;
    double right = w - 7;
    if (line_ && !numeric_ && std::isfinite(look_.TextInset) && look_.TextInset >= kLineMargin) {
        // The line editor keeps a margin of its own inside its rectangle.
        left = look_.TextInset - kLineMargin;
        right = w - look_.TextInset + kLineMargin;
    }
    if (numeric_ && up_) {
        left = 3;
        const double stepperX = w - stepperWidth_;
        // At width 100 with a stepper of 18, the stepper starts at 82, the divider sits at 81 and
        // the text ends at 73. A unit 20 wide then takes 53 to 73, and the text ends at 49.
        right = stepperX - 1 - (unit_ ? 0 : 8);
        divider_->setGeometry(QtPaint::Px(stepperX - 1), 0, 1, QtPaint::Px(h));
        divider_->show();
        if (unit_) {
            const QSize hint = unit_->sizeHint();
            const double unitRight = stepperX - 1 - 8;
            const double unitX = unitRight - hint.width();
            unit_->setGeometry(QtPaint::Px(unitX), QtPaint::Px((h - hint.height()) / 2), hint.width(), hint.height());
            right = unitX - 4;
        }
        // A pixel is left free above and below for the outline. At height 28 each half is 13 high,
        // at 1 and at 14, and they end at 27. In very low fields a half stays at 8.
        const double half = std::max((h - 2) / 2, 8.0);
        int y = 0;
        for (UButton* button : {up_.data(), down_.data()}) {
            // Layout runs on each resize; this skips setting a height the button already has.
            if (std::fabs(button->HeightValue() - half) > 0.01) {
                button->SetBaseHeight(half);
                button->SetHeightValue(half);
            }
            const double by = y == 0 ? 1 : 1 + half;
            button->setGeometry(QtPaint::Px(stepperX), QtPaint::Px(by), QtPaint::Px(stepperWidth_), QtPaint::Px(half));
            // The halves follow the field's rounded inner edge.
            const QRectF clip(1 - stepperX, 1 - by, std::max(w - 2, 0.0), std::max(h - 2, 0.0));
            // The clip is the field's inner rectangle in the button's own coordinates. For a
            // button at 82, 14 it starts at -81, -13. An unset clip differs from it, so the first
            // pass sets it and later ones act only after a change of size.
            if (button->Looks().Clip != clip)
                button->ChangeLook([&](UButton::Look& l) {
                    l.Clip = clip;
                    l.ClipRadius = 6;
                });
            button->show();
            ++y;
        }
    }
    if (look_.Search && clear_) {
        // With the default insets at width 200 the glyph covers 3 to 23 and the clear button 177
        // to 197, which leaves the editor 23 to 173.
        glyph_->setGeometry(QtPaint::Px(left - 4), QtPaint::Px((h - 20) / 2), 20, 20);
        glyph_->show();
        left += 16;
        clear_->setGeometry(QtPaint::Px(right - 16), QtPaint::Px((h - 20) / 2), 20, 20);
        right -= 20;
    }
    // In a field narrower than its buttons the difference turns negative, so the size is held at
    // zero.
    const QRect inner(QtPaint::Px(left), 1, std::max(QtPaint::Px(right - left), 0), std::max(QtPaint::Px(h - 2), 0));
    Editor()->setGeometry(inner);
    if (placeholderLabel_)
        placeholderLabel_->setGeometry(inner.adjusted(line_ ? 2 : 4, 0, 0, 0));
}

QSize UField::sizeHint() const {
    // The same choice as in Apply, so a layout is offered the height the field is fixed to.
    const double h = std::isnan(height_) ? minHeight_ : std::max(height_, minHeight_);
    return {numeric_ ? maximumWidth() : 160, QtPaint::Px(h)};
}

QSize UField::minimumSizeHint() const {
    return {40, QtPaint::Px(minHeight_)};
}

bool UField::eventFilter(QObject* watched, QEvent* event) {
    if (watched == Editor() &&
        (event->type() == QEvent::FocusIn || event->type() == QEvent::FocusOut ||
         event->type() == QEvent::EnabledChange))
        EventGuard::Run("field focus", [&] {
            // Colours alone are enough here, as focus changes neither font nor height. The filter
            // returns false below so that the editor still handles the event itself.
            Apply(false);
            Traced("property", "IsFocused");
        });
    return false;
}

void UField::changeEvent(QEvent* event) {
    QWidget::changeEvent(event);
    if (event->type() == QEvent::EnabledChange)
        EventGuard::Run("field enabled", [&] { Apply(true); });
}

void UField::Composing(bool composing, const QString& preedit) {
    (void)preedit;
    // Only the flag is kept, and it is repeated as a property on the editor so that code holding
    // just the editor can read it.
    imeActive_ = composing;
    Editor()->setProperty(kComposingProperty, composing);
}

void UField::TraceInputForCheck() {
    tracing_ = true;
}

void UField::Traced(std::string_view phase, const QString& input) {
    if (!tracing_)
        return;
    // Steps beyond the limit are still counted but not written, so traceCount_ can exceed
    // kTraceLimit.
    ++traceCount_;
    if (traceCount_ > kTraceLimit)
        return;
    UiTraceRecord record;
    record.Set("kind", "field-input-evidence").Set("target", Descriptor().Id()).Set("phase", phase);
    // A password never reaches the trace: neither its text nor what was typed.
    if (!look_.Password) {
        const QString value = line_ ? line_->text() : plain_->toPlainText();
        record.Set("input", Cut(input)).Set("value", Cut(value));
    }
    int caret = 0, start = 0, end = 0;
    if (line_) {
        caret = line_->cursorPosition();
        // Without a selection QLineEdit gives -1 as its start, so the caret stands in and both
        // ends meet there. A QTextCursor already behaves that way.
        start = line_->hasSelectedText() ? line_->selectionStart() : caret;
        end = line_->hasSelectedText() ? line_->selectionEnd() : caret;
    } else {
        const QTextCursor cursor = plain_->textCursor();
        caret = cursor.position();
        start = cursor.selectionStart();
        end = cursor.selectionEnd();
    }
    record.Set("CaretIndex", caret)
        .Set("SelectionStart", start)
        .Set("SelectionEnd", end)
        .Set("IsFocused", Editor()->hasFocus())
        .Set("ImeActive", imeActive_)
        .Set("method", "one-use explicit synthetic field request; finite input provenance only");
    UiMeasurement::Write(record);
}

}  // namespace daduz
