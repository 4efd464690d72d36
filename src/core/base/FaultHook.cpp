#include "core/base/FaultHook.h"

#include <cstdio>
#include <mutex>
#include <string>

#include "core/base/FailureText.h"

namespace daduz {

namespace {

std::mutex& Lock() {
    static std::mutex lock;
    return lock;
}

FaultHook::Hook& Installed() {
    static FaultHook::Hook hook;
    return hook;
}

}  // namespace

void FaultHook::ToStandardError(const std::exception_ptr& failure, std::string_view where) noexcept {
    try {
        const std::string line =
            "Daduz Dorvane: " + std::string(where) + ": " + FailureText::TypeName(failure) + "\n";
        std::fputs(line.c_str(), stderr);
    } catch (...) {
    }
}

FaultHook::Hook FaultHook::Set(Hook hook) {
    std::lock_guard<std::mutex> guard(Lock());
    Hook previous = std::move(Installed());
    Installed() = std::move(hook);
    return previous;
}

void FaultHook::Report(const std::exception_ptr& failure, std::string_view where) noexcept {
    try {
        Hook hook;
        {
            std::lock_guard<std::mutex> guard(Lock());
            hook = Installed();
        }
        if (hook)
            hook(failure, where);
        else
            ToStandardError(failure, where);
    } catch (...) {
        // A failing fault capture must not take the failing flow's thread with it.
    }
}

}  // namespace daduz
