#include "app/shell/AppFaults.h"

#include <execinfo.h>

#include <atomic>
#include <filesystem>
#include <memory>
#include <mutex>

#include "core/base/Errors.h"
#include "core/base/FaultHook.h"
#include "core/storage/FaultLog.h"

namespace daduz {

namespace {

constexpr int kFrames = 64;

std::atomic<bool> installed{false};
std::mutex installLock;
bool terminateHooked = false;
std::terminate_handler previous = nullptr;
bool faultHooked = false;
FaultHook::Hook previousFaultHook;
int32_t count = 0;
bool saved = false;
std::function<bool()> saveWork;
std::function<void()> report;

// The calls that led here: in the terminate handler that is where the failure was thrown,
// since nothing unwound on the way.
std::string CallStack() {
    void* frames[kFrames];
    const int n = ::backtrace(frames, kFrames);
    std::unique_ptr<char*, void (*)(void*)> names(::backtrace_symbols(frames, n), std::free);
    std::string text;
    // The first two are this function and the handler.
    for (int i = 2; i < n && names; ++i) {
        text += "   at ";
        text += names.get()[i];
        text += "\n";
    }
    if (!text.empty()) {
        text.pop_back();
    }
    return text;
}

void OnTerminate() {
    static std::atomic<bool> once{false};
    if (installed && !once.exchange(true)) {
        if (std::exception_ptr failure = std::current_exception()) {
            try {
                FaultLog::Remember(failure, CallStack());
            } catch (...) {
            }
        }
    }
    if (previous) {
        previous();
    }
    std::abort();
}

// A failure no caller sees: into the fault log; where the log cannot take it, the line on
// standard error it would have had without the hook.
void OnUnseenFailure(const std::exception_ptr& failure, std::string_view where) {
    try {
        if (where == "task") {
            if (AppFaults::UnobservedTaskFailure(failure)) {
                return;
            }
        } else if (installed) {
            AppFaults::Remember(failure);
            return;
        }
    } catch (...) {
    }
    FaultHook::ToStandardError(failure, where);
}

bool Suppressed(const std::vector<std::string>& args) {
    for (const std::string& arg : args) {
        if (arg.size() >= 2 && arg[0] == '-' && arg[1] == '-') {
            return true;
        }
    }
    return false;
}

}  // namespace

void AppFaults::Install(const std::vector<std::string>& args) {
    if (Suppressed(args)) {
        return;
    }
    std::lock_guard<std::mutex> guard(installLock);
    if (!terminateHooked) {
        previous = std::set_terminate(&OnTerminate);
        terminateHooked = true;
    }
    // Failures no caller sees (a detached task's, a resource read at start-up) go to the
    // fault log instead of a line on standard error.
    if (!faultHooked) {
        previousFaultHook = FaultHook::Set(&OnUnseenFailure);
        faultHooked = true;
    }
    installed = true;
}

bool AppFaults::Installed() {
    return installed;
}

void AppFaults::Remember(const std::exception_ptr& failure) {
    FaultLog::Remember(failure);
}

std::optional<std::string> AppFaults::Last() {
    return FaultLog::Last();
}

int32_t AppFaults::Count() {
    return count;
}

bool AppFaults::Saved() {
    return saved;
}

void AppFaults::SetSaveWork(std::function<bool()> action) {
    saveWork = std::move(action);
}

void AppFaults::SetReport(std::function<void()> action) {
    report = std::move(action);
}

bool AppFaults::UiThreadFailure(const std::exception_ptr& failure) {
    if (!installed) {
        return false;
    }
    ++count;
    Remember(failure);
    saved = false;
    if (saveWork) {
        try {
            saved = saveWork();
        } catch (const IoError&) {
            Remember(std::current_exception());
        } catch (const PraloError&) {
            Remember(std::current_exception());
        } catch (const InvalidDataError&) {
            Remember(std::current_exception());
        } catch (const std::filesystem::filesystem_error&) {
            Remember(std::current_exception());
        }
    }
    if (report) {
        report();
    }
    return true;
}

bool AppFaults::UnobservedTaskFailure(const std::exception_ptr& failure) {
    if (!installed) {
        return false;
    }
    Remember(failure);
    return true;
}

void AppFaults::ResetForTesting() {
    installed = false;
    if (faultHooked) {
        FaultHook::Set(std::move(previousFaultHook));
        previousFaultHook = nullptr;
        faultHooked = false;
    }
    count = 0;
    saved = false;
    saveWork = nullptr;
    report = nullptr;
}

}  // namespace daduz
