/*
 * Moves an archive of declared length from a reader to a writer, and separately loads a stored
 * archive into memory for its signature check. Copying counts each block against the declared
 * length before handing it on, and Finish must follow the last block to catch a short body. The
 * loader works on one open descriptor and returns the same buffer it verified.
 */
#include "app/updates/UpdateArchive.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <vector>

#include "core/base/Errors.h"
#include "core/base/Task.h"
#include "core/storage/SafeFiles.h"

namespace daduz {

namespace {

void RefuseLength(int64_t expected) {
    if (expected < 1 || expected > UpdateArchive::kMaxLength)
        throw InvalidDataError("Размер обновления вне допустимого: " + std::to_string(expected));
}

}  // namespace

UpdateArchive::Copy::Copy(int64_t expected, Writer target, Progress progress)
    : expected_(expected), target_(std::move(target)), progress_(std::move(progress)) {
    RefuseLength(expected);
}

void UpdateArchive::Copy::Take(const char* data, size_t size) {
    // Without this return, an empty block after the last byte would report the full length a
    // second time.
    if (size == 0)
        return;
    // Comparing with the remaining length refuses the whole block before the counter or the target
    // changes.
    if (static_cast<int64_t>(size) > expected_ - written_)
        throw InvalidDataError("Обновление длиннее, чем объявлено");
    written_ += static_cast<int64_t>(size);
    target_(data, size);
    // Reports fall on block ends: with full 81920-byte blocks the first comes after the 13th, at
    // 1064960 bytes.
    if (written_ - reported_ >= kProgressStep || written_ == expected_) {
        reported_ = written_;
        if (progress_)
            progress_(written_);
    }
}

void UpdateArchive::Copy::Finish() const {
    if (written_ != expected_)
        throw InvalidDataError("Обновление короче, чем объявлено");
}

void UpdateArchive::CopyArchive(const Reader& source, const Writer& target, int64_t expected,
                                const Progress& progress, std::stop_token stop) {
    Copy copy(expected, target, progress);
    std::vector<char> buffer(kCopyStep);
    while (true) {
        // Checked between reads, so a stop request takes effect only once the current read and
        // write have returned.
        if (stop.stop_requested())
            throw OperationCancelled();
        const size_t n = source(buffer.data(), buffer.size());
        if (n == 0)
            break;
        copy.Take(buffer.data(), n);
    }
    copy.Finish();
}

std::optional<std::string> UpdateArchive::SignedSnapshot(const std::string& path, int64_t expected,
                                                         const std::string& signature,
                                                         const Ed25519Verifier& checker) {
    // O_NONBLOCK keeps the open from waiting on a FIFO before the file type is known; O_NOFOLLOW
    // makes it fail if the last path component is a symbolic link.
    const int raw = ::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NOFOLLOW | O_NONBLOCK);
    if (raw < 0)
        SafeFiles::Fail(errno, "Открытие обновления", path);
    UniqueFd fd(raw);
    const struct stat st = SafeFiles::Stat(fd.Get(), path);
    // The range is checked before expected sizes the buffer below.
    if (!S_ISREG(st.st_mode) || expected < 1 || expected > kMaxLength || st.st_size != expected)
        return std::nullopt;
    std::string bytes(static_cast<size_t>(expected), '\0');
    size_t have = 0;
    while (have < bytes.size()) {
        const ssize_t n = ::read(fd.Get(), bytes.data() + have, bytes.size() - have);
        if (n < 0 && errno == EINTR)
            continue;
        if (n < 0)
            SafeFiles::Fail(errno, "Чтение обновления", path);
        if (n == 0)
            throw IoError("Обновление кончилось раньше своей длины: " + path);
        have += static_cast<size_t>(n);
    }
    // One more read must find the end of the file, since it may have grown after its size was
    // taken.
    char extra = 0;
    ssize_t more;
    do {
        more = ::read(fd.Get(), &extra, 1);
    } while (more < 0 && errno == EINTR);
    if (more != 0)
        return std::nullopt;
    if (!checker.Verify(bytes, signature))
        return std::nullopt;
    return bytes;
}

}  // namespace daduz
