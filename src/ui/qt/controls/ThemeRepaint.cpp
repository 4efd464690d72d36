/*
 * Runs a repaint callback on each context change of the styles between Attach and Detach, with 0
 * in subscription_ meaning not subscribed.
 */
#include "ui/qt/controls/ThemeRepaint.h"

#include "ui/model/appearance/InterfaceStyles.h"
#include "ui/qt/base/EventGuard.h"

namespace daduz {

ThemeRepaint::ThemeRepaint(InterfaceStyles& styles, std::function<void()> repaint)
    : styles_(styles), repaint_(std::move(repaint)) {}

// The subscribed callback captures `this`, so it has to be gone before the object is.
ThemeRepaint::~ThemeRepaint() { Detach(); }

void ThemeRepaint::Attach() {
    if (subscription_)
        return;
    subscription_ = styles_.ContextChanged.Subscribe([this] {
        EventGuard::Run("token repaint", [this] {
            ++repaints_;
            repaint_();
        });
    });
}

void ThemeRepaint::Detach() {
    if (!subscription_)
        return;
    styles_.ContextChanged.Unsubscribe(subscription_);
    subscription_ = 0;
}

}  // namespace daduz
