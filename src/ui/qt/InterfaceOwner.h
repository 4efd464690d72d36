#pragma once

#include <optional>
#include <string>

namespace daduz {

class WidgetBinding;

// A widget of the program's own styled kinds (a bound element): it exposes its binding.
class InterfaceOwner {
  public:
    virtual ~InterfaceOwner() = default;
    virtual WidgetBinding& Binding() = 0;
    // The paint state of a button ("normal", "hover", "pressed", "selected" …); none for
    // widgets that are no buttons.
    virtual std::optional<std::string> PaintState() const { return std::nullopt; }
};

}  // namespace daduz
