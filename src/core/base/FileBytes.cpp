#include "core/base/FileBytes.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

#include "core/base/Errors.h"

namespace daduz {

namespace {

[[noreturn]] void Fail(int err, const char* action, const std::filesystem::path& path) {
    const std::string message =
        std::string(action) + ": " + path.string() + " (" + std::strerror(err) + ")";
    if (err == EACCES || err == EPERM) {
        throw AccessError("Нет доступа к файлу: " + path.string() + " (" + std::strerror(err) +
                          ")");
    }
    throw IoError(message);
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

}  // namespace

std::string FileBytes::ReadAll(const std::filesystem::path& path, size_t limit) {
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
    std::string out;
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

}  // namespace daduz
