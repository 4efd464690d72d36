/*
 * Keeps nested deliveries as a linked stack: the constructor pushes, the destructor restores the
 * outer one, innermost first.
 */
#include "ui/qt/base/EventDelivery.h"

namespace daduz {

namespace {
EventDelivery* innermost = nullptr;
}

EventDelivery::EventDelivery(const QEvent* event) : event_(event), outer_(innermost) {
    innermost = this;
}

EventDelivery::~EventDelivery() {
    innermost = outer_;
}

EventDelivery* EventDelivery::Current() {
    return innermost;
}

}  // namespace daduz
