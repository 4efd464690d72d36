#include "core/base/FileBytes.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

#include "core/base/Errors.h"

namespace daduz {

std::string FileBytes::ReadAll(const std::filesystem::path& path, size_t limit) {
    const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0) {
        const int err = errno;
        const std::string reason = std::strerror(err);
        if (err == EACCES || err == EPERM) {
            throw AccessError("Нет доступа к файлу: " + path.string() + " (" + reason + ")");
        }
        throw IoError("Не удалось открыть файл: " + path.string() + " (" + reason + ")");
    }
    std::string out;
    char buf[65536];
    while (out.size() < limit) {
        const size_t want = std::min(sizeof buf, limit - out.size());
        const ssize_t got = ::read(fd, buf, want);
        if (got < 0) {
            if (errno == EINTR) {
                continue;
            }
            const std::string reason = std::strerror(errno);
            ::close(fd);
            throw IoError("Не удалось прочитать файл: " + path.string() + " (" + reason + ")");
        }
        if (got == 0) {
            break;
        }
        out.append(buf, static_cast<size_t>(got));
    }
    ::close(fd);
    return out;
}

}  // namespace daduz
