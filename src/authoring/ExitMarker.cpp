/*
 * Stores a short text that outlives the process and interprets it at the next start. Read and
 * Write turn standard exceptions into return values, an empty string or a status text, so a bad
 * marker does not interrupt the caller. RunningPid parses the form that Running produces, and
 * OtherCopy builds on it, consulting the probe only for a positive id other than the caller's own.
 */
#include "authoring/ExitMarker.h"

#include <charconv>
#include <climits>
#include <exception>
#include <vector>

#include "core/base/Errors.h"
#include "core/base/TextForms.h"
#include "core/storage/Paths.h"
#include "core/storage/SafeFiles.h"

namespace daduz {

namespace {

// One failure serves all three callbacks given to ReadBounded, because Read turns any of them into
// an empty string.
std::exception_ptr Unreadable() { return std::make_exception_ptr(IoError("unreadable marker")); }

std::string_view TrimAscii(std::string_view s) {
    const char* space = " \t\r\n\v\f";
    const size_t first = s.find_first_not_of(space);
    if (first == std::string_view::npos)
        return {};
    // A first non-space character was found, so the backward search succeeds too. For "  12 " the
    // positions are 2 and 3, giving a length of 2.
    return s.substr(first, s.find_last_not_of(space) - first + 1);
}

}  // namespace

std::string ExitMarker::PathIn(const std::string& profileFolder) {
    return SafeFiles::Join(SafeFiles::Join(profileFolder, "sessions"), "last-exit");
}

std::string ExitMarker::Running(pid_t pid) { return "running " + std::to_string(pid); }

std::string ExitMarker::Read(const std::string& path) {
    try {
        const std::optional<std::string> bytes =
            Paths::ReadBounded(path, kLimit, Unreadable, Unreadable, Unreadable, true);
        return bytes ? TextForms::TrimWhiteSpace(*bytes) : std::string();
    } catch (const std::exception&) {
        // A marker that cannot be read says nothing about the last run.
        return {};
    }
}

std::optional<std::string> ExitMarker::Write(const std::string& path, const std::string& text) {
    try {
        const size_t slash = path.rfind('/');
        // A bare file name has no folder to make, and a slash at position 0 means the root folder.
        // Mode 0700 restricts the folder to its owner.
        if (slash != std::string::npos && slash > 0)
            (void)SafeFiles::CreateFolders(path.substr(0, slash), 0700);
        Paths::Atomic(path, text, kLimit);
        return std::nullopt;
    } catch (const std::exception& e) {
        return std::string("Не удалось отметить завершение сеанса: ") + e.what();
    }
}

std::optional<pid_t> ExitMarker::RunningPid(std::string_view text) {
    std::vector<std::string_view> parts;
    size_t start = 0;
    while (true) {
        const size_t space = text.find(' ', start);
        // Neighbouring spaces produce an empty part, so "running  5" splits into three parts and
        // is rejected below, as is "running 5 " with its trailing space. A tab stays inside the
        // second part and is trimmed later.
        parts.push_back(text.substr(start, space == std::string_view::npos ? space : space - start));
        if (space == std::string_view::npos)
            break;
        start = space + 1;
    }
    if (parts.size() != 2 || parts[0] != "running")
        return std::nullopt;
    std::string_view number = TrimAscii(parts[1]);
    bool negative = false;
    // from_chars does not accept a leading '+', so the sign is taken off here and applied again in
    // the return.
    if (!number.empty() && (number[0] == '+' || number[0] == '-')) {
        negative = number[0] == '-';
        number.remove_prefix(1);
    }
    if (number.empty())
        return std::nullopt;
    long long value = 0;
    const auto [end, error] = std::from_chars(number.data(), number.data() + number.size(), value);
    // The end check rejects leftovers such as "12x". The range is tested before the sign is
    // applied, so 2147483648 is refused even with a minus in front.
    if (error != std::errc() || end != number.data() + number.size() || value > INT_MAX)
        return std::nullopt;
    return static_cast<pid_t>(negative ? -value : value);
}

bool ExitMarker::OtherCopy(std::string_view text, pid_t ownPid, const Probe& isOurProgram) {
    const std::optional<pid_t> pid = RunningPid(text);
    // RunningPid lets zero and negative ids through, so they are dropped here before the probe can
    // see them.
    if (!pid || *pid <= 0 || *pid == ownPid)
        return false;
    try {
        return isOurProgram(*pid);
    } catch (const std::exception&) {
        // A probe that throws, or an empty one, counts as no other copy.
        return false;
    }
}

}  // namespace daduz
