#pragma once

#include <optional>

#include "ui/model/appearance/BoundControl.h"

namespace daduz {

class UiBinding;
class WidgetBinding;

// A widget of the program's own styled kinds (a bound element): it exposes its binding.
class InterfaceOwner {
  public:
    virtual ~InterfaceOwner() = default;
    virtual WidgetBinding& Bound() = 0;
    virtual const WidgetBinding& Bound() const = 0;
    UiBinding& Binding();
    // A button's selection and paint state; none for widgets that are no buttons.
    virtual std::optional<BoundControl::ButtonState> Button() const { return std::nullopt; }
};

}  // namespace daduz
