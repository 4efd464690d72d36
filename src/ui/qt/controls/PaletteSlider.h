#pragma once

#include <QSlider>

#include <string_view>

#include "ui/model/appearance/UiDescriptor.h"
#include "ui/qt/base/InterfaceOwner.h"
#include "ui/qt/base/WidgetBinding.h"

class QBrush;

namespace daduz {

class ControlContext;

// A horizontal slider from 0 to 1 (brightness, transparency) whose rail, knob and focus
// ring take their colours from the appearance values. Dragging, clicking and the keyboard
// steps (0.01, and 0.1 for a page) are the toolkit slider's; the knob it draws is the
// 18 × 18 square that takes the pointer.
class PaletteSlider final : public QSlider, public InterfaceOwner {
  public:
    static constexpr int kSteps = 1000;
    static constexpr int kHeight = 28;
    static constexpr int kMinimumHeight = 24;
    static constexpr int kKnob = 18;

    PaletteSlider(ControlContext& context, std::string_view id, QWidget* parent = nullptr);

    WidgetBinding& Bound() override { return binding_; }
    const WidgetBinding& Bound() const override { return binding_; }

    double Value() const { return static_cast<double>(value()) / kSteps; }
    // Kept within 0 to 1; a value that is not a number is refused (std::out_of_range).
    void SetValue(double value);
    // The part's colour in the state the slider is in: normal, or disabled.
    QBrush Ink(std::string_view part) const;
    // The knob's square in the slider.
    QRect Knob() const;
    // The band that takes the pointer: the knob's height, centred; the slider's margins
    // above and below it do not.
    QRect Track() const;
    QSize sizeHint() const override;

    static UiDescriptor Describe(std::string_view id);

  protected:
    void paintEvent(QPaintEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void changeEvent(QEvent* event) override;
    void focusInEvent(QFocusEvent* event) override;
    void focusOutEvent(QFocusEvent* event) override;

  private:
    WidgetBinding binding_;
};

}  // namespace daduz
