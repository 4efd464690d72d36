/*
 * Stops a click on a menu's button from reopening the menu it just closed: Press detects the case,
 * Release arms a short refusal, and TryOpen consumes it.
 */
#include "ui/model/text/MenuToggle.h"

namespace daduz {

void MenuToggle::Press(bool leftButton, int64_t now) {
    // The recent-close test covers a menu whose Closed arrives before Press.
    togglePress_ = leftButton && (open_ || now - lastClosed_ < kClosedRecentlyMs);
}

void MenuToggle::Release(int64_t now) {
    if (togglePress_) {
        refuseUntil_ = now + kRefuseMs;
        hasRefusal_ = true;
    }
    togglePress_ = false;
}

bool MenuToggle::TryOpen(int64_t now) {
    if (hasRefusal_ && now < refuseUntil_) {
        // One attempt uses up the refusal, so a second one opens even within the period.
        hasRefusal_ = false;
        return false;
    }
    hasRefusal_ = false;
    open_ = true;
    return true;
}

void MenuToggle::Closed(int64_t now) {
    open_ = false;
    lastClosed_ = now;
}

}  // namespace daduz
