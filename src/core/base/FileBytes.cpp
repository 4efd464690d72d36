#include "core/base/FileBytes.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdint>
#include <cstring>

#include "core/base/Errors.h"
#include "core/base/SystemErrors.h"

namespace daduz {

namespace {

[[noreturn]] void Fail(int err, const char* action, const std::filesystem::path& path) {
    const std::string message =
        std::string(action) + ": " + path.string() + " (" + SystemErrors::Text(err) + ")";
    if (err == EACCES || err == EPERM) {
        throw AccessError("Нет доступа к файлу: " + path.string() + " (" + SystemErrors::Text(err) +
                          ")");
    }
    throw IoError(message, err);
}

class Fd {
  public:
    explicit Fd(int fd) : fd_(fd) {}
    Fd(const Fd&) = delete;
    Fd& operator=(const Fd&) = delete;
    ~Fd() { ::close(fd_); }
    int Get() const { return fd_; }

  private:
    int fd_;
};

// Opens a regular file; `limit` caps what is read, and a file the descriptor says is over
// `refuseOver` is not read at all.
std::optional<std::string> Read(const std::filesystem::path& path, size_t limit,
                                size_t refuseOver) {
    // Non-blocking, so that a FIFO or a device put where a file is expected cannot stall
    // the open; only a regular file is then read.
    const int opened = ::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK | O_NOCTTY);
    if (opened < 0) {
        Fail(errno, "Не удалось открыть файл", path);
    }
    const Fd fd(opened);
    struct stat st {};
    if (::fstat(fd.Get(), &st) != 0) {
        Fail(errno, "Не удалось прочитать файл", path);
    }
    if (S_ISDIR(st.st_mode)) {
        Fail(EISDIR, "Не удалось прочитать файл", path);
    }
    if (!S_ISREG(st.st_mode)) {
        throw IoError("Не удалось прочитать файл: " + path.string() + " (это не обычный файл)");
    }
    const auto size = static_cast<uint64_t>(st.st_size);
    if (size > refuseOver) {
        return std::nullopt;
    }
    std::string out;
    // Sized once for the file as it stands; one that grows meanwhile still stops at limit.
    out.reserve(static_cast<size_t>(std::min<uint64_t>(size, limit)));
    char buf[65536];
    while (out.size() < limit) {
        const size_t want = std::min(sizeof buf, limit - out.size());
        const ssize_t got = ::read(fd.Get(), buf, want);
        if (got < 0) {
            if (errno == EINTR) {
                continue;
            }
            Fail(errno, "Не удалось прочитать файл", path);
        }
        if (got == 0) {
            break;
        }
        out.append(buf, static_cast<size_t>(got));
    }
    return out;
}

}  // namespace

std::string FileBytes::ReadAll(const std::filesystem::path& path, size_t limit) {
    return *Read(path, limit, SIZE_MAX);
}

std::optional<std::string> FileBytes::ReadAtMost(const std::filesystem::path& path,
                                                 size_t limit) {
    const size_t over = limit == SIZE_MAX ? limit : limit + 1;
    std::optional<std::string> bytes = Read(path, over, limit);
    if (bytes && bytes->size() > limit) {
        return std::nullopt;
    }
    return bytes;
}

}  // namespace daduz
