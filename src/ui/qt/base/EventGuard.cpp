#include "ui/qt/base/EventGuard.h"

#include <atomic>

#include "core/base/FaultHook.h"

namespace daduz {

namespace {

EventGuard::Handler& Installed() {
    static EventGuard::Handler handler;
    return handler;
}

std::atomic<int64_t> caught{0};

}  // namespace

EventGuard::Handler EventGuard::SetHandler(Handler handler) {
    return std::exchange(Installed(), std::move(handler));
}

void EventGuard::Caught(const std::exception_ptr& failure, std::string_view where) noexcept {
    ++caught;
    try {
        // A copy: the handler may install another one while it runs.
        const Handler handler = Installed();
        if (handler && handler(failure))
            return;
        FaultHook::Report(failure, where);
    } catch (...) {
        // The fault capture itself failed (its save or its report window): the failure it
        // met is the one that is kept.
        FaultHook::Report(std::current_exception(), where);
    }
}

int64_t EventGuard::Count() {
    return caught.load();
}

}  // namespace daduz
