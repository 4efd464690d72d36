#pragma once

#include <QColor>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPointer>
#include <QWidget>

#include <array>
#include <cmath>
#include <cstdint>
#include <functional>
#include <optional>
#include <string>

#include "ui/model/appearance/UiDescriptor.h"
#include "ui/qt/base/InterfaceOwner.h"
#include "ui/qt/base/WidgetBinding.h"
#include "ui/qt/controls/UButton.h"
#include "ui/qt/controls/UDaduz.h"
#include "ui/qt/controls/UPanel.h"

namespace daduz {

class ControlContext;

// The program's one text field: a frame painted from the appearance values of its element
// around the toolkit's editor (a line edit, or a plain-text edit when it accepts returns),
// with a placeholder, and as variants a search glyph and clear button, or a numeric stepper
// with an optional unit caption. It knows when an input-method composition is under way,
// so Enter then presses no default button. Interface thread only.
class UField : public QWidget, public InterfaceOwner {
    Q_OBJECT
    // The field's text, linked both ways with its editor's.
    Q_PROPERTY(QString text READ QText WRITE SetQText NOTIFY TextPropertyChanged)

  public:
    static constexpr const char* kComposingProperty = "daduzFieldComposing";
    // Set on a widget of our own that takes typed text as a field does (the text edited on
    // the canvas): the window's single-key commands leave its keys alone.
    static constexpr const char* kTextInputProperty = "daduzTextInput";
    static constexpr const char* kAcceptsReturnProperty = "daduzFieldAcceptsReturn";
    static constexpr int kTraceLimit = 1000;
    static constexpr int kTraceCut = 256;

    // A second live widget under the descriptor's id is refused ("Повторный ID: …").
    UField(ControlContext& builder, UiDescriptor descriptor, std::string text,
           bool acceptsReturn = false, QWidget* parent = nullptr);
    ~UField() override;

    WidgetBinding& Bound() override { return binding_; }
    const WidgetBinding& Bound() const override { return binding_; }
    const UiDescriptor& Descriptor() const { return binding_.Descriptor(); }

    std::string Text() const;
    void SetText(const std::string& text);
    const QString& QText() const { return text16_; }
    void SetQText(const QString& text);
    void SetPlaceholder(std::string text);
    const std::string& PlaceholderText() const { return placeholder_; }
    bool AcceptsReturn() const { return plain_ != nullptr; }
    // The editing widget inside the frame.
    QWidget* Editor() const;
    QLineEdit* LineEditor() const { return line_; }
    QPlainTextEdit* PlainEditor() const { return plain_; }
    // Focus in the editor with a one-line text selected whole, ready to be typed over.
    void FocusAndSelect();

    struct Look {
        bool Search = false;
        bool Monospace = false;
        bool FieldLook = false;
        bool OpenRight = false;
        bool Borderless = false;
        bool NoVerticalScroll = false;
        bool Password = false;
        double MinHeightOverride = NAN;
        // The room between the frame and a one-line text on either side; NAN keeps the
        // field's own (a narrow field sized to its digits asks for less).
        double TextInset = NAN;
        // The canvas label this field edits inline: its text colour (0xAARRGGBB).
        std::optional<uint32_t> InlineForeground;
    };
    const Look& Looks() const { return look_; }
    // Variants are switched on after creation; the template is built again.
    void ChangeLook(const std::function<void(Look&)>& edit);

    bool Invalid() const { return invalid_; }
    void SetInvalid(bool invalid);
    bool ImeActive() const { return imeActive_; }

    // A numeric field with an up/down stepper (ids prefix + ".up" / ".down"); the commit
    // action runs after each step that changed the text.
    void Numeric(std::string prefix, std::optional<double> fixedStep = std::nullopt,
                 std::function<double()> stepFunction = nullptr,
                 std::function<void()> commit = nullptr, bool large = false);
    // One step up (+1) or down (−1); true when the text changed.
    bool Step(int direction);
    UButton* StepUp() const { return up_; }
    UButton* StepDown() const { return down_; }
    // A unit caption shown between the text and a numeric field's stepper.
    void SetUnit(UDaduz* unit);
    UButton* ClearButton() const { return clear_; }
    UButton* SearchGlyph() const { return glyph_; }
    UDaduz* Placeholder() const { return placeholderLabel_; }

    // Paints from the appearance system; with `remeasure` also fonts and heights.
    void Apply(bool remeasure);
    QColor Background() const { return background_; }
    QColor BorderColor() const { return border_; }
    double BorderThickness() const { return thickness_; }
    // Top-left, top-right, bottom-right, bottom-left.
    std::array<double, 4> Radii() const;
    QColor TextColor() const { return text_; }
    std::string State() const;

    // Writes each input step to the interface trace (at most 1000 per field; a password
    // field writes only the phase and the counts).
    void TraceInputForCheck();
    int TraceCount() const { return traceCount_; }

    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;

    // Called by the editor.
    void Composing(bool composing, const QString& preedit);
    void Traced(std::string_view phase, const QString& input);

  signals:
    void TextPropertyChanged(const QString& text);

  protected:
    void paintEvent(QPaintEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;
    void changeEvent(QEvent* event) override;

  private:
    void Build();
    void Lay();
    void TextChanged();

    ControlContext& builder_;
    Look look_;
    QLineEdit* line_ = nullptr;
    QPlainTextEdit* plain_ = nullptr;
    QPointer<UDaduz> placeholderLabel_;
    QPointer<UButton> glyph_;
    QPointer<UButton> clear_;
    QPointer<UButton> up_;
    QPointer<UButton> down_;
    QPointer<UPanel> divider_;
    QPointer<UDaduz> unit_;
    QString text16_;
    std::string placeholder_;
    std::string prefix_;
    std::optional<double> fixedStep_;
    std::function<double()> stepFunction_;
    std::function<void()> commit_;
    bool numeric_ = false;
    bool large_ = false;
    double stepperWidth_ = 22;
    bool invalid_ = false;
    bool imeActive_ = false;
    bool tracing_ = false;
    int traceCount_ = 0;
    bool initialCaptured_ = false;
    double initialMinHeight_ = 32;
    double initialHeight_ = NAN;
    double minHeight_ = 32;
    double height_ = NAN;
    QColor background_ = Qt::transparent;
    QColor border_ = Qt::transparent;
    QColor text_ = Qt::black;
    double thickness_ = 0;
    WidgetBinding binding_;
};

}  // namespace daduz
