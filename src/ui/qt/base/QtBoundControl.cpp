/*
 * Answers the appearance system's questions about one widget through a weak pointer, so a
 * destroyed widget gives false, no value or no visits rather than a dangling access. Attachment,
 * visibility and measure requests also stop once the widget is retired.
 */
#include "ui/qt/base/QtBoundControl.h"

#include "ui/model/appearance/UiBinding.h"
#include "ui/qt/base/InterfaceOwner.h"
#include "ui/qt/base/QtWindow.h"

namespace daduz {

bool QtBoundControl::Attached() const {
    if (!Exists())
        return false;
    const QtWindow* window = QtWindow::Of(widget_);
    return window && window->Registered();
}

bool QtBoundControl::VisibleInWindow() const {
    if (!Exists())
        return false;
    QWidget* window = widget_->window();
    // A widget that is its own window has no ancestor to be tested against, so its own hidden flag
    // decides.
    return widget_ == window ? !window->isHidden() : widget_->isVisibleTo(window);
}

bool QtBoundControl::SameControl(const BoundControl& other) const {
    const auto* qt = dynamic_cast<const QtBoundControl*>(&other);
    // Two controls whose widgets are both destroyed hold null and do not count as the same.
    return qt && qt->widget_ && qt->widget_ == widget_;
}

void QtBoundControl::InvalidateMeasure() {
    if (Exists())
        widget_->updateGeometry();
}

std::optional<BoundControl::ButtonState> QtBoundControl::Button() const {
    const auto* owner = dynamic_cast<const InterfaceOwner*>(widget_.data());
    return owner ? owner->Button() : std::nullopt;
}

void QtBoundControl::ForEachBoundAncestor(
    const std::function<bool(const UiBinding&)>& visit) const {
    if (!widget_)
        return;
    for (QWidget* up = widget_->parentWidget(); up; up = up->parentWidget()) {
        auto* owner = dynamic_cast<InterfaceOwner*>(up);
        // A retired ancestor counts as gone.
        if (owner && owner->Binding().View() && !visit(owner->Binding()))
            return;
        if (up->isWindow())
            return;
    }
}

}  // namespace daduz
