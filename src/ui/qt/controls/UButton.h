#pragma once

#include <QAbstractButton>
#include <QColor>
#include <QFont>
#include <QPointer>
#include <QRectF>
#include <QStaticText>
#include <QTimer>

#include <array>
#include <cmath>
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

#include "ui/model/appearance/PaintValue.h"
#include "ui/model/text/TruncatingText.h"
#include "ui/model/appearance/UiDescriptor.h"
#include "ui/qt/base/InterfaceOwner.h"
#include "ui/qt/base/WidgetBinding.h"

namespace daduz {

class ControlContext;

// The program's one button: command buttons, list rows, tabs, icon buttons and toggles,
// checkboxes, stepper halves, disclosure headers, dropdowns and links. It keeps no colours,
// fonts or sizes of its own: every one comes from the appearance values of its element,
// and it paints itself entirely (no platform look). Keyboard focus shows a ring, pointer
// focus does not. Interface thread only.
class UButton : public QAbstractButton, public InterfaceOwner {
    Q_OBJECT

  public:
    // How the button is drawn and measured; sizes in logical pixels, NaN = unset.
    struct Look {
        bool FillsWidth = false;
        bool DrawsCaption = true;
        bool CenterCaption = false;
        bool CenterGroup = false;
        bool IconAfter = false;
        bool InsetRow = false;
        bool Flat = false;
        bool Checkbox = false;
        bool Dropdown = false;
        bool NoBacking = false;
        bool MultiLine = false;
        bool FieldLook = false;
        bool ManualPointerCapture = false;
        // The icon drawn turned left to right (a "back" made of a "forward").
        bool MirrorIcon = false;
        double ClipRadius = 7.5;
        double Radius = NAN;
        double IconSize = 14;
        double LeadInset = 12;
        double IconGap = 10;
        double IconSlot = NAN;
        double IconX = NAN;
        double EndInset = 12;
        double BackingHeight = NAN;
        double BoxSize = 14;
        double BoxX = 2;
        double BoxTextX = 24;
        std::optional<QRectF> Clip;
        // Top-left, top-right, bottom-right, bottom-left.
        std::optional<std::array<double, 4>> CornerRadii;
        std::optional<QColor> Swatch;
        std::optional<std::string> IconCaption;
        // Present: the icon dims to 0.5 while pressed or while this holds.
        std::function<bool()> DimIcon;
        QPointer<QWidget> Accessory;
    };

    // A second live widget under the descriptor's id is refused ("Повторный ID: …").
    UButton(ControlContext& builder, UiDescriptor descriptor, std::string label,
            std::optional<std::string> icon, QWidget* parent = nullptr);
    ~UButton() override;

    WidgetBinding& Bound() override { return binding_; }
    const WidgetBinding& Bound() const override { return binding_; }
    std::optional<BoundControl::ButtonState> Button() const override;
    const UiDescriptor& Descriptor() const { return binding_.Descriptor(); }
    ControlContext& Builder() const { return builder_; }

    const std::string& Daduz() const { return label_; }
    void SetDaduz(std::string label);
    const std::optional<std::string>& Icon() const { return icon_; }
    void SetIcon(std::optional<std::string> icon);
    bool Selected() const { return selected_; }
    void SetSelected(bool selected);
    bool Mixed() const { return mixed_; }
    void SetMixed(bool mixed);
    bool Working() const { return working_; }
    void SetWorking(bool working);
    // The 40 ms repaint timer is running (only while working and shown).
    bool WorkingTimerActive() const { return workingTimer_ && workingTimer_->isActive(); }
    int WorkingTimerStarts() const { return workingStarts_; }
    bool PrimaryAction() const { return primary_; }
    void SetPrimaryAction(bool primary);

    const Look& Looks() const { return look_; }
    // Changes the look; the button is measured and painted again.
    void ChangeLook(const std::function<void(Look&)>& edit);

    // The explicit Width and Height (NaN: unset). Setting Height also fixes it.
    double WidthValue() const { return width_; }
    void SetWidthValue(double width);
    double HeightValue() const { return height_; }
    void SetHeightValue(double height);
    double BaseHeight() const { return baseHeight_; }
    void SetBaseHeight(double height);
    double MinWidthValue() const { return minWidth_; }
    void SetMinWidthValue(double width);

    bool IsIconOnly() const;
    std::string PaintState() const;
    // The appearance value of this element for a part and property in a state (the
    // current paint state when none is given).
    PaintValue Value(std::string_view part, std::string_view property,
                     std::optional<std::string_view> state = std::nullopt) const;
    // The colour of a part's "color" value; transparent when the value holds no colour.
    QColor Color(std::string_view part, std::optional<std::string_view> state = std::nullopt) const;
    QFont CaptionFont() const;
    bool ShowsKeyboardFocus() const { return hasFocus() && !pointerFocus_; }
    bool CaptionWorking() const;
    double WorkingRadius() const;
    double WorkingWidth() const;
    // The tooltip text (the label when it is cut or the button is icon-only), shown as
    // plain text; none without one.
    const std::optional<std::string>& Tip() const { return tip_; }
    bool CaptionCut() const { return captionCut_; }
    // Height for the window's density and the caption.
    void SizeText();
    // Selection, pointer and enablement change the look of nested row captions too.
    void SyncRowCaptions();

    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;
    bool hasHeightForWidth() const override;
    int heightForWidth(int width) const override;

    // Layer-pointer tracing on this button (written only while the context allows it).
    void TraceLayerPointer();

  protected:
    void keyPressEvent(QKeyEvent* event) override;
    void paintEvent(QPaintEvent* event) override;
    void focusInEvent(QFocusEvent* event) override;
    void focusOutEvent(QFocusEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void enterEvent(QEnterEvent* event) override;
    void leaveEvent(QEvent* event) override;
    void changeEvent(QEvent* event) override;
    void showEvent(QShowEvent* event) override;
    void hideEvent(QHideEvent* event) override;
    bool event(QEvent* event) override;
    bool hitButton(const QPoint& pos) const override;

  private:
    void Paint(QPainter& painter);
    void Restyle(bool remeasure);
    void Joined();
    // A height fixed on the widget itself (setFixedHeight, setFixedSize) taken as the
    // button's own, so that measuring again keeps it instead of the default 32.
    void AdoptFixedHeight();
    void SyncTip();
    void NoteCaptionCut(bool cut);
    void SyncWorkingTimer();
    double CaptionWidth() const;
    double CaptionHeight() const;
    void Trace(std::string_view phase, QMouseEvent* event);
    // The caption's font and unconstrained size, measured once per label and appearance.
    struct Caption {
        bool Valid = false;
        QString Label;
        QFont Font;
        double Width = 0;
        double Height = 0;
        double LineHeight = 0;
    };
    const Caption& Measured() const;
    void Remeasure() { caption_.Valid = false; }

    ControlContext& builder_;
    std::weak_ptr<const bool> builderLifetime_;
    std::string label_;
    QString label16_;
    std::optional<std::string> icon_;
    bool selected_ = false;
    bool mixed_ = false;
    bool working_ = false;
    bool primary_ = false;
    bool hover_ = false;
    bool pointerFocus_ = true;
    bool baseCaptured_ = false;
    bool captionCut_ = false;
    bool tracing_ = false;
    Look look_;
    double width_ = NAN;
    double height_ = NAN;
    double baseHeight_ = 32;
    double minWidth_ = 0;
    std::optional<double> savedWidth_;
    bool hasSavedWidth_ = false;
    int workingStarts_ = 0;
    QTimer* workingTimer_ = nullptr;
    std::optional<std::string> tip_;
    mutable Caption caption_;
    struct CutCaption {
        double Width;
        QString Line;
        QFont Font;
        TruncatingText::Shown Shown;
    };
    std::optional<CutCaption> cut_;
    std::optional<QStaticText> staticCaption_;
    QFont staticFont_;
    mutable std::map<std::string, PaintValue, std::less<>> values_;
    mutable std::array<uint64_t, 3> valuesEpoch_{};
    mutable std::string valuesTheme_;
    WidgetBinding binding_;
};

}  // namespace daduz
