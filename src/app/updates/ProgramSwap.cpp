/*
 * Replaces an installed program folder from a separate process. Main turns the command line into
 * Arguments for Run, which waits for the old process to end, swaps the folders by rename, puts the
 * old version away under a dated name and may start the new one. A failure up to and including the
 * swap goes through Fail, which leaves the marker file as its message. Trouble after the swap,
 * with the Trash or the relaunch, does not change the exit code.
 */
#include "app/updates/ProgramSwap.h"

#include <fcntl.h>
#include <linux/fs.h>
#include <stdio.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <charconv>
#include <cstdlib>
#include <thread>

#include <fmt/format.h>

#include "core/base/FileBytes.h"
#include "core/base/ProcessLaunch.h"
#include "core/storage/SafeFiles.h"

namespace daduz {

namespace {

// An existing marker is fine, since its presence alone is the message; O_NOFOLLOW refuses a link
// in its place.
void Touch(const std::string& path) {
    const int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_NOFOLLOW | O_CLOEXEC, 0600);
    if (fd >= 0)
        ::close(fd);
}

// Swallows every failure: a leftover folder must not change the outcome of the installation.
void RemoveTree(const std::string& path) {
    try {
        UniqueFd parent = SafeFiles::OpenFolder(SafeFiles::Parent(path));
        SafeFiles::RemoveTree(parent.Get(), SafeFiles::Name(path), path);
    } catch (...) {
    }
}

// Pass false for removeStaging when the staging folder holds the only copy of the installed
// program.
int Fail(const ProgramSwap::Arguments& a, bool removeStaging = true) {
    Touch(a.marker);
    if (removeStaging)
        RemoveTree(a.staging);
    return 1;
}

// lstat looks at the entry itself, so a link whose target is gone still counts as existing.
bool Exists(const std::string& path) {
    struct stat st;
    return ::lstat(path.c_str(), &st) == 0;
}

// Works on bytes: a space becomes %20 and a two-byte UTF-8 letter two escapes. Slashes stay, as
// the result is a whole path.
std::string PercentEncoded(std::string_view path) {
    std::string out;
    for (unsigned char c : path) {
        if ((c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') ||
            c == '/' || c == '-' || c == '_' || c == '.' || c == '~')
            out += static_cast<char>(c);
        else
            out += fmt::format("%{:02X}", c);
    }
    return out;
}

// A relative XDG_DATA_HOME is passed over for HOME; the result is empty when HOME is not absolute
// either.
std::string TrashFolder() {
    const char* data = std::getenv("XDG_DATA_HOME");
    if (data && *data == '/')
        return std::string(data) + "/Trash";
    const char* home = std::getenv("HOME");
    if (!home || *home != '/')
        return {};
    return std::string(home) + "/.local/share/Trash";
}

bool GioTrash(const std::string& path) {
    if (::access("/usr/bin/gio", X_OK) != 0)
        return false;
    try {
        // The -- keeps a path that begins with a dash from being read as an option.
        const pid_t child = ProcessLaunch::Start("/usr/bin/gio", {"trash", "--", path}, false);
        int status = 0;
        while (::waitpid(child, &status, 0) < 0 && errno == EINTR) {
        }
        // Exit code 0 alone is not enough: the entry must be gone as well.
        return WIFEXITED(status) && WEXITSTATUS(status) == 0 && !Exists(path);
    } catch (...) {
        return false;
    }
}

}  // namespace

std::optional<uint64_t> ProgramSwap::StartTime(pid_t pid) {
    std::string stat;
    try {
        stat = FileBytes::ReadAll(fmt::format("/proc/{}/stat", pid), 4096);
    } catch (...) {
        return std::nullopt;
    }
    // The command name in parentheses may hold spaces and parentheses: count from the last.
    const size_t close = stat.rfind(')');
    if (close == std::string::npos)
        return std::nullopt;
    std::string_view rest = std::string_view(stat).substr(close + 1);
    // Fields after the name start at the third (state); the start time is the 22nd.
    for (int field = 3; field < 22; ++field) {
        // `rest` begins with the space before the current field, so the search starts at 1 and
        // finds the space before the next one. Nineteen rounds lead from field 3 to field 22.
        const size_t space = rest.find(' ', 1);
        if (space == std::string_view::npos)
            return std::nullopt;
        rest.remove_prefix(space);
    }
    rest.remove_prefix(1);
    uint64_t value = 0;
    const auto [end, error] = std::from_chars(rest.data(), rest.data() + rest.size(), value);
    if (error != std::errc())
        return std::nullopt;
    return value;
}

std::string ProgramSwap::BackupName(const std::string& app, const std::tm& local) {
    return fmt::format("{} (прежняя версия {:04}-{:02}-{:02} {:02}-{:02}-{:02})",
                       SafeFiles::Name(app), local.tm_year + 1900, local.tm_mon + 1, local.tm_mday,
                       local.tm_hour, local.tm_min, local.tm_sec);
}

bool ProgramSwap::MoveToTrash(const std::string& path) {
    const std::string trash = TrashFolder();
    struct stat item, home;
    if (!trash.empty() && ::lstat(path.c_str(), &item) == 0) {
        try {
            SafeFiles::CreateFolders(trash + "/files", 0700);
            SafeFiles::CreateFolders(trash + "/info", 0700);
            // A rename cannot cross file systems, so this way is taken only when the Trash is on
            // the item's own.
            if (::stat((trash + "/files").c_str(), &home) == 0 && home.st_dev == item.st_dev) {
                const std::string base = SafeFiles::Name(path);
                const std::time_t now = std::time(nullptr);
                std::tm local{};
                localtime_r(&now, &local);
                const std::string info = fmt::format(
                    "[Trash Info]\nPath={}\nDeletionDate={:04}-{:02}-{:02}T{:02}:{:02}:{:02}\n",
                    PercentEncoded(path), local.tm_year + 1900, local.tm_mon + 1, local.tm_mday,
                    local.tm_hour, local.tm_min, local.tm_sec);
                // A taken name leads to the next: "App", then "App 2", up to "App 99".
                for (int n = 1; n < 100; ++n) {
                    const std::string name = n == 1 ? base : fmt::format("{} {}", base, n);
                    const std::string infoPath = trash + "/info/" + name + ".trashinfo";
                    // The info file reserves the name; only then does the item move.
                    const int fd = ::open(infoPath.c_str(),
                                          O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600);
                    if (fd < 0) {
                        if (errno == EEXIST)
                            continue;
                        break;
                    }
                    const bool written = ::write(fd, info.data(), info.size()) ==
                                         static_cast<ssize_t>(info.size());
                    ::close(fd);
                    const std::string target = trash + "/files/" + name;
                    // RENAME_NOREPLACE protects an item that lies in files without an info file of
                    // its own.
                    if (written && ::renameat2(AT_FDCWD, path.c_str(), AT_FDCWD, target.c_str(),
                                               RENAME_NOREPLACE) == 0)
                        return true;
                    ::unlink(infoPath.c_str());
                    if (errno != EEXIST)
                        break;
                }
            }
        } catch (...) {
        }
    }
    // Another volume: the desktop's own tool knows its Trash folders.
    return GioTrash(path);
}

int ProgramSwap::Run(const Arguments& a, int waitTries, std::chrono::milliseconds waitStep) {
    for (int n = 0;; ++n) {
        // The process is gone when its id is free or belongs to one with another start time. With
        // the defaults this looks 401 times with 400 pauses of 300 ms, about 120 s, and then gives
        // up with the program untouched.
        const auto started = StartTime(a.pid);
        if (!started || *started != a.startTime)
            break;
        if (n >= waitTries)
            return Fail(a);
        std::this_thread::sleep_for(waitStep);
    }
    if (!Exists(a.app) || !Exists(a.fresh))
        return Fail(a);
    const std::time_t now = std::time(nullptr);
    std::tm local{};
    localtime_r(&now, &local);
    const std::string backup = SafeFiles::Join(SafeFiles::Parent(a.app), BackupName(a.app, local));
    // One step: the new folder takes the program's name, the old one the new one's place.
    std::string old = a.fresh;
    // After the exchange a.fresh is the path of the old version, which is why `old` starts out as
    // a.fresh.
    if (::renameat2(AT_FDCWD, a.app.c_str(), AT_FDCWD, a.fresh.c_str(), RENAME_EXCHANGE) != 0) {
        if (errno != EINVAL)
            return Fail(a);
        // A file system without the exchange: two moves, the first undone when the second fails.
        old = SafeFiles::Join(a.staging, "previous");
        if (::renameat2(AT_FDCWD, a.app.c_str(), AT_FDCWD, old.c_str(), RENAME_NOREPLACE) != 0)
            return Fail(a);
        if (::renameat2(AT_FDCWD, a.fresh.c_str(), AT_FDCWD, a.app.c_str(), RENAME_NOREPLACE) != 0) {
            // If even the way back fails, the installed program exists only as "previous" in the
            // staging folder, so that folder must stay.
            if (::rename(old.c_str(), a.app.c_str()) != 0)
                return Fail(a, false);
            return Fail(a);
        }
    }
    // When the dated name cannot be taken the old version stays in the staging folder,
    // which is then kept rather than removed with it.
    if (::renameat2(AT_FDCWD, old.c_str(), AT_FDCWD, backup.c_str(), RENAME_NOREPLACE) == 0) {
        // The old version has left the staging folder by now, so removing that folder cannot take
        // it along. If the Trash refuses it, it stays beside the program under its dated name.
        MoveToTrash(backup);
        RemoveTree(a.staging);
    }
    if (a.relaunch) {
        try {
            ProcessLaunch::Start(SafeFiles::Join(a.app, "DaduzDorvane"), {}, true);
        } catch (...) {
        }
    }
    return 0;
}

int ProgramSwap::Main(int argc, char** argv) {
    // The program's own name and seven arguments. A wrong command line gives 2 and no marker, as
    // the marker's path is itself an argument.
    if (argc != 8)
        return 2;
    Arguments a;
    const auto number = [](const char* text, auto& out) {
        const std::string_view s(text);
        const auto [end, error] = std::from_chars(s.data(), s.data() + s.size(), out);
        // The whole text must be the number: "12x" stops at the x and is refused, and so is an
        // empty text.
        return error == std::errc() && end == s.data() + s.size();
    };
    long pid = 0;
    if (!number(argv[1], pid) || !number(argv[2], a.startTime) || pid <= 0)
        return 2;
    a.pid = static_cast<pid_t>(pid);
    a.app = argv[3];
    a.fresh = argv[4];
    a.relaunch = std::string_view(argv[5]) == "1";
    a.staging = argv[6];
    a.marker = argv[7];
    return Run(a);
}

}  // namespace daduz
