#include "app/shell/ProgramState.h"

#include <cstdlib>
#include <mutex>

#include "core/base/Errors.h"
#include "core/base/FailureText.h"
#include "core/storage/Paths.h"
#include "core/storage/SafeFiles.h"

namespace daduz {

namespace {

constexpr size_t kStartErrorLimit = 16 * 1024 * 1024;

std::mutex& FailureLock() {
    static std::mutex lock;
    return lock;
}

std::exception_ptr& Failure() {
    static std::exception_ptr failure;
    return failure;
}

}  // namespace

std::exception_ptr ProgramState::StartupFailure() {
    std::lock_guard<std::mutex> guard(FailureLock());
    return Failure();
}

void ProgramState::SetStartupFailure(std::exception_ptr failure) {
    std::lock_guard<std::mutex> guard(FailureLock());
    Failure() = std::move(failure);
}

std::string ProgramState::CodeOf(const std::exception_ptr& failure) {
    if (!failure) {
        return "UNKNOWN";
    }
    try {
        std::rethrow_exception(failure);
    } catch (const PraloError& e) {
        return e.Code();
    } catch (...) {
    }
    return FailureText::ShortName(FailureText::TypeName(failure));
}

std::string ProgramState::StartErrorLogPath() {
    const char* temp = std::getenv("TMPDIR");
    const std::string folder = temp && temp[0] == '/' ? temp : "/tmp";
    return SafeFiles::Join(folder, kStartErrorLog);
}

std::string ProgramState::StartupCode() {
    const std::exception_ptr failure = StartupFailure();
    const std::string code = CodeOf(failure);
    // A copy already open is no start error: the log keeps what the open copy wrote there.
    if (code == "ALREADY_RUNNING" || code == "COPY_UNREACHABLE") {
        return code;
    }
    std::string text;
    try {
        text = failure ? FailureText::Full(failure) : "";
    } catch (const std::exception&) {
    }
    WriteStartLog(text);
    return code;
}

void ProgramState::WriteStartLog(const std::string& text) {
    try {
        // Written whole in place of the old log; a link at the name is refused, not followed.
        Paths::Atomic(StartErrorLogPath(), text + "\n", kStartErrorLimit);
    } catch (const std::exception&) {
    }
}

}  // namespace daduz
