#include "codes/FileDigest.h"

#include <fcntl.h>
#include <openssl/evp.h>
#include <sys/stat.h>
#include <unistd.h>

#include <memory>

#include "core/base/Errors.h"
#include "core/storage/Paths.h"
#include "core/storage/SafeFiles.h"

namespace daduz {

std::optional<std::string> FileDigest::Sha256(const std::string& path, size_t limit) {
    Paths::NoLinks(path);
    const UniqueFd folder = SafeFiles::OpenFolder(SafeFiles::Parent(path));
    const UniqueFd file =
        SafeFiles::OpenAt(folder.Get(), SafeFiles::Name(path), O_RDONLY | O_NONBLOCK, 0, path);
    // A FIFO or device in the file's place is no export file (and would read as busy or
    // endless).
    if (!S_ISREG(SafeFiles::Stat(file.Get(), path).st_mode)) {
        SafeFiles::Fail(EINVAL, "Не удалось прочитать файл", path);
    }
    std::unique_ptr<EVP_MD_CTX, decltype(&EVP_MD_CTX_free)> ctx(EVP_MD_CTX_new(), EVP_MD_CTX_free);
    if (!ctx || EVP_DigestInit_ex(ctx.get(), EVP_sha256(), nullptr) != 1) {
        throw IoError("Не удалось вычислить SHA-256: " + path);
    }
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
        if (total > limit) {
            return std::nullopt;
        }
        EVP_DigestUpdate(ctx.get(), buffer, static_cast<size_t>(got));
    }
    unsigned char digest[EVP_MAX_MD_SIZE];
    unsigned int length = 0;
    EVP_DigestFinal_ex(ctx.get(), digest, &length);
    static constexpr char kHex[] = "0123456789ABCDEF";
    std::string out;
    for (unsigned int i = 0; i < length; ++i) {
        out += kHex[digest[i] >> 4];
        out += kHex[digest[i] & 15];
    }
    return out;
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
