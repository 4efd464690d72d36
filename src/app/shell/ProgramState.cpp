/*
 * Holds the one start-up failure of the process behind a mutex and derives from it the code, the
 * detail and the log that the start-up windows need. Failures are kept as exception pointers and
 * rethrown locally to learn their type. Logging is best effort: each step swallows its own
 * exceptions, so reporting a failure does not raise another.
 */
#include "app/shell/ProgramState.h"

#include <cstdlib>
#include <mutex>
#include <vector>

#include "core/base/Errors.h"
#include "core/base/FailureText.h"
#include "core/storage/Paths.h"
#include "core/storage/SafeFiles.h"

namespace daduz {

namespace {

constexpr size_t kStartErrorLimit = 16 * 1024 * 1024;

// A local static is built on first use, so the lock and the pointer below work regardless of the
// initialisation order of other files.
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
    // The pointer is copied under the lock; the caller's copy keeps the exception alive even if
    // another failure is stored later.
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
    // An unset, empty or relative TMPDIR falls back to "/tmp", so the result does not depend on
    // the working directory.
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
        // If building the text throws, it stays empty and the log is still written, as a bare
        // newline.
        text = failure ? FailureText::Full(failure) : "";
    } catch (const std::exception&) {
    }
    WriteStartLog(text);
    return code;
}

std::string ProgramState::StartupDetail() {
    const std::exception_ptr failure = StartupFailure();
    if (!failure) {
        return "";
    }
    try {
        std::rethrow_exception(failure);
    } catch (const PraloError& e) {
        return e.Field();
    } catch (...) {
    }
    return "";
}

void ProgramState::WriteStartLog(const std::string& text) {
    const std::string line = text + "\n";
    try {
        SafeFiles::WriteAll(2, line, "stderr");
    } catch (const std::exception&) {
    }
    std::vector<std::string> places;
    try {
        // Throws for a refused data root: then the text stays on standard error alone.
        const std::string root = Paths::Root();
        const std::string usual = StartErrorLogPath();
        // Tests for a prefix; the added slash keeps a root "/a/b" from matching "/a/bc/tmp".
        if (usual.rfind(root + "/", 0) == 0) {
            places.push_back(usual);
        }
        // Ordered from the deepest folder up to the root, so a missing or unwritable subfolder
        // only moves the log one level higher.
        for (const std::string& folder :
             {SafeFiles::Join(root, "runtime/temp"), SafeFiles::Join(root, "runtime"), root}) {
            places.push_back(SafeFiles::Join(folder, kStartErrorLog));
        }
    } catch (const std::exception&) {
    }
    for (const std::string& place : places) {
        try {
            // Written whole in place of the old log; a link on the path is refused.
            Paths::Atomic(place, line, kStartErrorLimit);
            // The first place that accepts the text ends the search, so one call leaves at most
            // one log.
            return;
        } catch (const std::exception&) {
        }
    }
}

}  // namespace daduz
