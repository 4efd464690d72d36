/*
 * Finds the theme for the start-up windows from the saved setting, or from the system's colour
 * scheme when the setting does not decide. Current asks Saved first, which opens settings.json
 * through a link-refusing path walk and parses it. Only an exact "Dark" or "Light" ends the search
 * there; otherwise a coroutine asks the portal while a nested event loop waits, and Decide makes
 * the final choice. A failed read or parse gives an empty optional, not an exception, so a damaged
 * profile still leads to a theme.
 */
#include "app/window/StartupTheme.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <QEventLoop>

#include <memory>
#include <string_view>
#include <vector>

#include "core/base/Task.h"
#include "core/json/JsonReader.h"
#include "core/storage/Paths.h"
#include "ui/qt/base/ColorSchemePortal.h"
#include "ui/qt/base/QtExecutor.h"

namespace daduz {

namespace {

// Owns one descriptor and closes it once, so the early returns below leak nothing. A negative
// value from a failed open is kept, and callers must test Get() before use.
class Fd {
  public:
    explicit Fd(int fd) : fd_(fd) {}
    ~Fd() {
        if (fd_ >= 0)
            ::close(fd_);
    }
    Fd(const Fd&) = delete;
    Fd& operator=(const Fd&) = delete;
    int Get() const { return fd_; }

  private:
    int fd_;
};

// Walks `path` from "/" one component at a time, never following a link.
std::optional<std::string> ReadNoLinks(const std::string& path, size_t limit) {
    if (path.empty() || path.front() != '/')
        return std::nullopt;
    std::vector<std::string> parts;
    size_t start = 1;
    while (start <= path.size()) {
        // Without a further slash, find gives npos and the size takes its place. "/a//b" yields
        // "a" (1 to 2), skips the empty part at 3, then yields "b" (4 to 5).
        const size_t end = std::min(path.find('/', start), path.size());
        if (end > start)
            parts.push_back(path.substr(start, end - start));
        start = end + 1;
    }
    if (parts.empty())
        return std::nullopt;
    auto dir = std::make_unique<Fd>(::open("/", O_RDONLY | O_DIRECTORY | O_CLOEXEC));
    for (size_t i = 0; i + 1 < parts.size(); ++i) {
        // O_NOFOLLOW does not stop "..", so it is refused by name.
        if (dir->Get() < 0 || parts[i] == "..")
            return std::nullopt;
        // The new descriptor is opened relative to the old one before the assignment closes the
        // old one.
        dir = std::make_unique<Fd>(::openat(dir->Get(), parts[i].c_str(),
                                            O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC));
    }
    if (dir->Get() < 0)
        return std::nullopt;
    // O_NONBLOCK keeps the open from waiting for a writer on a FIFO; fstat on the open descriptor
    // then rejects what is not a regular file.
    const Fd file(
        ::openat(dir->Get(), parts.back().c_str(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC));
    struct stat st {};
    if (file.Get() < 0 || ::fstat(file.Get(), &st) != 0 || !S_ISREG(st.st_mode) || st.st_size < 0 ||
        static_cast<size_t>(st.st_size) > limit)
        return std::nullopt;
    // The spare byte reveals growth after fstat: with a limit of 16384, a read total of 16385 is
    // refused.
    std::string bytes(limit + 1, '\0');
    size_t have = 0;
    while (have < bytes.size()) {
        const ssize_t n = ::read(file.Get(), bytes.data() + have, bytes.size() - have);
        if (n < 0)
            return std::nullopt;
        if (n == 0)
            break;
        have += static_cast<size_t>(n);
    }
    // The file grew while read.
    if (have > limit)
        return std::nullopt;
    bytes.resize(have);
    return bytes;
}

}  // namespace

std::optional<std::string> StartupTheme::Saved(const std::string& customerRoot) {
    const auto bytes = ReadNoLinks(customerRoot + "/runtime/profile/settings.json", kSettingsLimit);
    if (!bytes)
        return std::nullopt;
    try {
        const JsonValue root = JsonReader::Parse(*bytes);
        if (!root.IsObject())
            return std::nullopt;
        const JsonValue* theme = root.Find("theme");
        if (!theme || !theme->IsString())
            return std::nullopt;
        return theme->AsString();
    } catch (const std::exception&) {
        return std::nullopt;
    }
}

std::string StartupTheme::Decide(const std::optional<std::string>& saved,
                                 const std::string& system) {
    // An empty optional never equals a text, so the dereference happens only with a value present.
    if (saved == "Dark" || saved == "Light")
        return *saved;
    return system == "Dark" ? "Dark" : "Light";
}

std::string StartupTheme::Current() {
    const std::optional<std::string> saved = Saved(Paths::CustomerRoot());
    if (saved == "Dark" || saved == "Light")
        return *saved;
    auto answer = std::make_shared<std::optional<std::string>>();
    QEventLoop wait;
    auto ask = [](std::shared_ptr<std::optional<std::string>> into,
                  QEventLoop* loop) -> Task<void> {
        *into = co_await ColorSchemePortal::Read();
        loop->quit();
    };
    Start(ask(answer, &wait), QtExecutor::Interface());
    // An answer that is already there skips the loop, because a quit() before exec() would not end
    // it.
    if (!*answer)
        wait.exec();
    return Decide(saved, answer->value_or("Light"));
}

}  // namespace daduz
