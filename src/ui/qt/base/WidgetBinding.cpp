/*
 * Ties a widget to its binding through a shared QtBoundControl handle and watches the widget's
 * Show and ParentChange events. Those events lead to Check, which compares the widget's window
 * with the remembered one and tells the binding only when it differs. The destructor and the
 * static Retire both mark the handle as gone, which a binding still held elsewhere can then see.
 */
#include "ui/qt/base/WidgetBinding.h"

#include <QEvent>

#include "ui/qt/base/EventGuard.h"
#include "ui/qt/base/InterfaceOwner.h"
#include "ui/qt/base/QtBoundControl.h"
#include "ui/qt/base/QtWindow.h"

namespace daduz {

UiBinding& InterfaceOwner::Binding() {
    return Bound().Binding();
}

WidgetBinding::WidgetBinding(InterfaceStyles& styles, QWidget& control, UiDescriptor descriptor,
                             UiBinding::Repaint repaint)
    : styles_(styles),
      control_(std::make_shared<QtBoundControl>(control)),
      binding_(UiBinding::Make(styles, control_, std::move(descriptor), std::move(repaint))) {
    control.installEventFilter(this);
}

WidgetBinding::~WidgetBinding() {
    // The binding may outlive this object inside a posted flush; the handle answers that
    // the widget is gone.
    control_->Retire();
    if (QWidget* widget = control_->Widget())
        widget->removeEventFilter(this);
}

WidgetBinding* WidgetBinding::Of(const QWidget* widget) {
    auto* owner = dynamic_cast<InterfaceOwner*>(const_cast<QWidget*>(widget));
    return owner ? &owner->Bound() : nullptr;
}

void WidgetBinding::Retire(QWidget& widget) {
    auto retire = [](QWidget* each) {
        if (WidgetBinding* bound = Of(each)) {
            bound->control_->Retire();
            bound->window_ = nullptr;
        }
    };
    retire(&widget);
    // findChildren searches the whole subtree but leaves out the widget itself, hence the separate
    // call above.
    for (QWidget* child : widget.findChildren<QWidget*>())
        retire(child);
    widget.hide();
    widget.deleteLater();
}

bool WidgetBinding::eventFilter(QObject* watched, QEvent* event) {
    if (watched == control_->Widget() &&
        (event->type() == QEvent::Show || event->type() == QEvent::ParentChange))
        EventGuard::Run("attach", [&] { Check(); });
    return false;
}

void WidgetBinding::Check() {
    if (!control_->Attached()) {
        // Forgetting the window makes a later return to the same one count as joining again.
        window_ = nullptr;
        return;
    }
    QtWindow* window = QtWindow::Of(control_->Widget());
    if (window_ == window)
        return;
    // Stored before the calls below, so a Show or ParentChange they cause ends at the comparison
    // above instead of joining twice.
    window_ = window;
    binding_->JoinedVisualTree();
    if (joined_)
        joined_();
}

}  // namespace daduz
