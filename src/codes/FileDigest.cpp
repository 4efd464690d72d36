/*
 * Computes the SHA-256 of a regular file in 64 KiB pieces and compares it with an expected digest.
 * Matches turns the read errors into false, so a caller that must tell a failure from a difference
 * calls Sha256 itself.
 */
#include "codes/FileDigest.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <stdexcept>

#include "core/base/Errors.h"
#include "core/base/Sha256.h"
#include "core/storage/Paths.h"
#include "core/storage/SafeFiles.h"

namespace daduz {

namespace {

// Turns a failure to set up the hash into an IoError naming the file, one of the types Matches
// catches.
Sha256 Start(const std::string& path) {
    try {
        return Sha256();
    } catch (const std::runtime_error&) {
        throw IoError("Не удалось вычислить SHA-256: " + path);
    }
}

}  // namespace

std::optional<std::string> FileDigest::Sha256(const std::string& path, size_t limit) {
    Paths::NoLinks(path);
    const UniqueFd folder = SafeFiles::OpenFolder(SafeFiles::Parent(path));
    // O_NONBLOCK keeps the open from waiting for a writer on a FIFO. The type is then checked on
    // the open descriptor, the same one that is read.
    const UniqueFd file =
        SafeFiles::OpenAt(folder.Get(), SafeFiles::Name(path), O_RDONLY | O_NONBLOCK, 0, path);
    // A FIFO or device in the file's place is no export file (and would read as busy or
    // endless).
    if (!S_ISREG(SafeFiles::Stat(file.Get(), path).st_mode)) {
        SafeFiles::NotRegular("Не удалось прочитать файл", path);
    }
    daduz::Sha256 hash = Start(path);
    size_t total = 0;
    char buffer[65536];
    while (true) {
        const ssize_t got = ::read(file.Get(), buffer, sizeof buffer);
        if (got < 0) {
            if (errno == EINTR) {
                continue;
            }
            SafeFiles::Fail(errno, "Не удалось прочитать файл", path);
        }
        if (got == 0) {
            break;
        }
        total += static_cast<size_t>(got);
        // Counts the bytes really read, so a file that grows meanwhile is caught too. Exactly
        // `limit` bytes still pass.
        if (total > limit) {
            return std::nullopt;
        }
        hash.Update({buffer, static_cast<size_t>(got)});
    }
    return hash.HexDigest(HexText::Case::Upper);
}

bool FileDigest::Matches(const std::string& path, const std::string& digest) {
    try {
        const auto actual = Sha256(path, kExportLimit);
        return actual && *actual == digest;
    } catch (const IoError&) {
    } catch (const InvalidDataError&) {
    } catch (const PraloError&) {
    }
    return false;
}

}  // namespace daduz
