#pragma once

#include <QPointer>
#include <QWidget>

#include <functional>
#include <optional>

#include "ui/model/appearance/BoundControl.h"

namespace daduz {

// A styled widget as the appearance system sees it, held weakly (a QPointer).
//
// Exists: the widget has not been destroyed and was not retired. Attached: it lies in one
// of our windows that the window registry knows and that has not closed. Visible in its
// window: the widget and every ancestor up to the window are not hidden.
class QtBoundControl final : public BoundControl {
  public:
    explicit QtBoundControl(QWidget& widget) : widget_(&widget) {}

    QWidget* Widget() const { return widget_.data(); }

    bool Exists() const override { return widget_ && !retired_; }
    bool Attached() const override;
    bool VisibleInWindow() const override;
    bool SameControl(const BoundControl& other) const override;
    void InvalidateMeasure() override;
    std::optional<ButtonState> Button() const override;
    void ForEachBoundAncestor(const std::function<bool(const UiBinding&)>& visit) const override;

    // From now on the widget counts as gone, although its deletion may still be pending.
    void Retire() { retired_ = true; }
    bool Retired() const { return retired_; }

  private:
    QPointer<QWidget> widget_;
    bool retired_ = false;
};

}  // namespace daduz
