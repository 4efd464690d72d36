#pragma once

#include <functional>
#include <optional>
#include <string>

namespace daduz {

class UiBinding;

// What the appearance system needs of a styled control; the toolkit layer implements it
// over its widget. The binding holds this handle, never the widget itself: the handle
// answers Exists() false once the widget is gone.
//
// - exists: the widget has not been destroyed;
// - attached: the widget is in a window that is registered (its visual root);
// - live: attached, and visible in its window (itself and every ancestor shown).
class BoundControl {
  public:
    virtual ~BoundControl() = default;

    virtual bool Exists() const = 0;
    virtual bool Attached() const = 0;
    virtual bool VisibleInWindow() const = 0;
    bool Live() const { return Exists() && Attached() && VisibleInWindow(); }
    // Whether two handles stand for one control (a toolkit layer that makes more than one
    // handle for a widget compares the widgets).
    virtual bool SameControl(const BoundControl& other) const { return this == &other; }

    // Asks the toolkit to measure and lay the control out again.
    virtual void InvalidateMeasure() = 0;

    // A button's selection and its current paint state ("disabled", "inactive",
    // "selected", "selectedHover", "pressed", "hover" or "normal"); none for any other
    // control.
    struct ButtonState {
        bool Selected = false;
        std::string PaintState = "normal";
    };
    virtual std::optional<ButtonState> Button() const { return std::nullopt; }

    // The bindings of the styled controls among the visual ancestors, nearest first, the
    // control itself excluded; the walk stops when `visit` returns false.
    virtual void ForEachBoundAncestor(const std::function<bool(const UiBinding&)>& visit) const = 0;
};

}  // namespace daduz
