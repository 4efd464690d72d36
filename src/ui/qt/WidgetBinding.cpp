/*
 * Ties a styled widget to the style host. Construction registers the descriptor and starts
 * filtering the widget's events; a show or a change of parent then leads through Check to Join,
 * which records the styled ancestors and attaches the binding. Repaint requests come in through
 * Apply, which does nothing while the widget is not attached. Once Retire has marked a binding, it
 * neither paints nor joins again.
 */
#include "ui/qt/WidgetBinding.h"

#include <QEvent>

#include "ui/qt/EventGuard.h"
#include "ui/qt/InterfaceOwner.h"
#include "ui/qt/QtWindow.h"
#include "ui/qt/StyleHost.h"

namespace daduz {

WidgetBinding::WidgetBinding(StyleHost& styles, QWidget& control, UiDescriptor descriptor,
                             Repaint repaint)
    : styles_(styles),
      control_(&control),
      descriptor_(std::move(descriptor)),
      repaint_(std::move(repaint)) {
    // Registering comes first: if it throws, no event filter has been installed yet.
    styles_.Register(*this);
    control.installEventFilter(this);
}

WidgetBinding::~WidgetBinding() {
    if (control_)
        control_->removeEventFilter(this);
    // Retire has already forgotten a retired binding, and by now another widget may hold the same
    // id.
    if (!retired_)
        styles_.Forget(*this);
}

QtWindow* WidgetBinding::Window() const {
    return QtWindow::Of(control_.data());
}

bool WidgetBinding::Attached() const {
    if (!control_ || retired_)
        return false;
    const QtWindow* window = Window();
    return window && window->Registered();
}

bool WidgetBinding::Live() const {
    if (!Attached())
        return false;
    QWidget* window = control_->window();
    // isVisibleTo leaves out whether the window itself is shown, so a child of a hidden window can
    // be live; a widget that is its own window must be visible.
    return control_ == window ? window->isVisible() : control_->isVisibleTo(window);
}

void WidgetBinding::Apply(bool remeasure) {
    if (!Attached())
        return;
    ++paints_;
    if (remeasure) {
        ++remeasures_;
        control_->updateGeometry();
    }
    if (repaint_)
        repaint_(remeasure);
}

void WidgetBinding::SetRole(std::optional<std::string> role) {
    if (descriptor_.Role() == role)
        return;
    // Register takes the descriptor from the binding, so the new one is set first and the old one
    // put back if registering throws.
    UiDescriptor previous = descriptor_;
    descriptor_ = descriptor_.WithRole(std::move(role));
    try {
        styles_.Register(*this);
    } catch (...) {
        descriptor_ = std::move(previous);
        throw;
    }
}

WidgetBinding* WidgetBinding::Of(const QWidget* widget) {
    auto* owner = dynamic_cast<InterfaceOwner*>(const_cast<QWidget*>(widget));
    return owner ? &owner->Binding() : nullptr;
}

void WidgetBinding::Retire(QWidget& widget) {
    auto retire = [](QWidget* each) {
        WidgetBinding* binding = Of(each);
        if (!binding || binding->retired_)
            return;
        binding->retired_ = true;
        binding->window_ = nullptr;
        binding->styles_.Forget(*binding);
    };
    retire(&widget);
    for (QWidget* child : widget.findChildren<QWidget*>())
        retire(child);
    widget.hide();
    widget.deleteLater();
}

bool WidgetBinding::eventFilter(QObject* watched, QEvent* event) {
    if (watched == control_ &&
        (event->type() == QEvent::Show || event->type() == QEvent::ParentChange))
        EventGuard::Run("attach", [&] { Check(); });
    return false;
}

void WidgetBinding::Check() {
    if (!Attached()) {
        // Clearing the window lets a later return to the same one join again.
        window_ = nullptr;
        return;
    }
    QtWindow* window = Window();
    if (window_ == window)
        return;
    window_ = window;
    Join();
}

void WidgetBinding::Join() {
    std::optional<std::string> parent;
    std::optional<std::string> background;
    // The two links may differ: inside a styled group without a backing, in a styled window with
    // one, the parent is the group and the background owner the window.
    for (QWidget* up = control_->parentWidget(); up; up = up->parentWidget()) {
        const WidgetBinding* binding = Of(up);
        if (binding && !binding->retired_) {
            if (!parent)
                parent = binding->Id();
            if (!background && binding->Descriptor().FindPart("backing"))
                background = binding->Id();
        }
        if (up->isWindow() || (parent && background))
            break;
    }
    descriptor_ = descriptor_.WithParent(parent).WithBackgroundOwner(background);
    styles_.Attach(*this);
    if (joined_)
        joined_();
}

}  // namespace daduz
