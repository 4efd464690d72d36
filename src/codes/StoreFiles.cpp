/*
 * Reads, hashes and replaces files through POSIX calls, with size limits and refusal of symbolic
 * links. WriteAtomic carries the main protocol: it writes a randomly named staging file beside the
 * target, syncs it, renames it over the target and syncs the folder, so a reader finds either the
 * old content or the new. Failures before the rename leave the target untouched, while later ones
 * may surface as PublicationUncertain. Errno values become AccessError or IoError in one place,
 * and the only shared state is the test hook.
 */
#include "codes/StoreFiles.h"

#include <fcntl.h>
#include <openssl/evp.h>
#include <openssl/rand.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <memory>
#include <mutex>

namespace daduz {

namespace {

// Guards afterRenameHook. WriteAtomic copies the hook under this lock and calls the copy after
// releasing it, so a hook may itself call the setter without deadlock.
std::mutex hookMutex;
std::function<void(const std::filesystem::path&)> afterRenameHook;

// The error number is a parameter because building the text may overwrite errno; callers with work
// to do first save it in a local.
[[noreturn]] void ThrowErrno(const char* what, const std::filesystem::path& path, int err) {
    const std::string text = std::string(what) + path.string() + " (" + std::strerror(err) + ")";
    if (err == EACCES || err == EPERM) {
        throw AccessError(text);
    }
    throw IoError(text);
}

class Fd {
  public:
    explicit Fd(int fd) : fd_(fd) {}
    Fd(const Fd&) = delete;
    Fd& operator=(const Fd&) = delete;
    ~Fd() {
        if (fd_ >= 0) {
            ::close(fd_);
        }
    }
    int get() const { return fd_; }
    // Lets the caller see the result of close, which the destructor discards. fd_ becomes -1 even
    // on failure, so the number, perhaps reused by then, is not closed twice.
    int Close() {
        const int result = ::close(fd_);
        fd_ = -1;
        return result;
    }

  private:
    int fd_;
};

// Syncing a file does not cover its name; the folder entry made by a create or rename reaches the
// disk through a sync of the folder itself.
void SyncFolder(const std::filesystem::path& folder) {
    const int fd = ::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd < 0) {
        ThrowErrno("Не удалось открыть папку: ", folder, errno);
    }
    Fd guard(fd);
    if (::fsync(fd) != 0) {
        ThrowErrno("Не удалось записать папку на диск: ", folder, errno);
    }
}

bool IsHex(char c) {
    return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'f') || (c >= 'A' && c <= 'F');
}

}  // namespace

PublicationUncertain::PublicationUncertain(const std::filesystem::path& stage,
                                           std::exception_ptr cause)
    : IoError(
          "Результат замены служебного файла не подтверждён. Сохранены данные для "
          "восстановления: " +
              stage.string(),
          std::move(cause)),
      stage_(stage) {}

// Checks the path and each parent up to the root: for /a/b/c that is /a/b/c, /a/b, /a and /. A
// part that lstat cannot read is passed over, so a path that does not exist yet is accepted.
void StoreFiles::NoLinks(const std::filesystem::path& path) {
    std::filesystem::path current = std::filesystem::absolute(path).lexically_normal();
    while (true) {
        struct stat info {};
        if (::lstat(current.c_str(), &info) == 0 && S_ISLNK(info.st_mode)) {
            throw PraloError("SYMLINK_REFUSED", "");
        }
        const auto parent = current.parent_path();
        if (parent == current || parent.empty()) {
            return;
        }
        current = parent;
    }
}

// A missing file gives no value rather than an error. The three callables are run only when their
// case arises, and each must return a non-null exception pointer. A file of exactly `limit` bytes
// is accepted.
std::optional<std::string> StoreFiles::ReadBounded(const std::filesystem::path& path, size_t limit,
                                                   const Failure& tooLarge, const Failure& changed,
                                                   const Failure& folder) {
    NoLinks(path);
    const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NOFOLLOW);
    if (fd < 0) {
        const int err = errno;
        if (err == ENOENT) {
            return std::nullopt;
        }
        if (err == ELOOP) {
            throw PraloError("SYMLINK_REFUSED", "");
        }
        ThrowErrno("Не удалось открыть файл: ", path, err);
    }
    Fd guard(fd);
    struct stat info {};
    if (::fstat(fd, &info) != 0) {
        ThrowErrno("Не удалось прочитать файл: ", path, errno);
    }
    if (S_ISDIR(info.st_mode)) {
        std::rethrow_exception(folder());
    }
    if (static_cast<uint64_t>(info.st_size) > limit) {
        std::rethrow_exception(tooLarge());
    }
    const auto size = static_cast<size_t>(info.st_size);
    std::string bytes(size, '\0');
    size_t done = 0;
    // One byte past the length tells a file that grew while it was read.
    char extra = 0;
    while (true) {
        const bool tail = done == size;
        // For a 10-byte file, reads fill the buffer until done is 10, then one more byte is asked
        // for: end of file there is success, a byte means growth. End of file before 10 means the
        // file shrank. An empty file starts with the tail read.
        const ssize_t got =
            tail ? ::read(fd, &extra, 1) : ::read(fd, bytes.data() + done, size - done);
        if (got < 0) {
            if (errno == EINTR) {
                continue;
            }
            ThrowErrno("Не удалось прочитать файл: ", path, errno);
        }
        if (got == 0) {
            if (!tail) {
                throw IoError("Файл закончился раньше ожидаемого: " + path.string());
            }
            break;
        }
        if (tail) {
            std::rethrow_exception(changed());
        }
        done += static_cast<size_t>(got);
    }
    return bytes;
}

// The folder must exist and be part of the path, since the staging file is made there: rename
// replaces atomically only within one file system. The new file gets mode 0600, whatever the old
// one had.
void StoreFiles::WriteAtomic(const std::filesystem::path& path, std::string_view bytes,
                             size_t limit) {
    if (bytes.size() > limit) {
        throw PraloError("OUTPUT_LIMIT", "");
    }
    NoLinks(path);
    const auto folder = path.parent_path();
    const auto stage = folder / NewStagingName();
    const int fd =
        ::open(stage.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC | O_NOFOLLOW, 0600);
    if (fd < 0) {
        ThrowErrno("Не удалось создать файл: ", stage, errno);
    }
    bool staged = true;
    auto dropStage = [&] {
        if (staged) {
            ::unlink(stage.c_str());
        }
    };
    try {
        Fd guard(fd);
        size_t done = 0;
        while (done < bytes.size()) {
            const ssize_t put = ::write(fd, bytes.data() + done, bytes.size() - done);
            if (put < 0) {
                if (errno == EINTR) {
                    continue;
                }
                ThrowErrno("Не удалось записать файл: ", stage, errno);
            }
            done += static_cast<size_t>(put);
        }
        if (::fsync(fd) != 0) {
            ThrowErrno("Не удалось записать файл на диск: ", stage, errno);
        }
        // Closed by hand because close can report a write error that must stop the replacement.
        if (guard.Close() != 0) {
            ThrowErrno("Не удалось записать файл: ", stage, errno);
        }
        // Done before the rename, so a folder that cannot be synced is found while the old file is
        // still in place. The link check is repeated because the path may have changed during the
        // write.
        SyncFolder(folder);
        NoLinks(path);
    } catch (...) {
        dropStage();
        throw;
    }
    // Once the rename is under way its outcome is only known when it reports a plain
    // refusal; any other failure from here on leaves old or new content in place.
    bool entered = false;
    try {
        entered = true;
        if (::rename(stage.c_str(), path.c_str()) != 0) {
            const int err = errno;
            // EIO leaves open whether the rename took place, so the staging file is kept and the
            // error becomes PublicationUncertain. Other codes mean nothing was replaced: the
            // staging file is deleted and the original error goes out.
            if (err != EIO) {
                entered = false;
            }
            ThrowErrno("Не удалось заменить файл: ", path, err);
        }
        staged = false;
        std::function<void(const std::filesystem::path&)> hook;
        {
            std::lock_guard lock(hookMutex);
            hook = afterRenameHook;
        }
        if (hook) {
            hook(stage);
        }
        // Makes the rename itself durable. A failure here, or in the hook, is reported as
        // uncertain because the new content is already at the path.
        SyncFolder(folder);
    } catch (...) {
        if (!entered) {
            dropStage();
            throw;
        }
        throw PublicationUncertain(stage, std::current_exception());
    }
}

void StoreFiles::CreateFolders(const std::filesystem::path& folder) {
    if (folder.empty()) {
        return;
    }
    std::error_code error;
    std::filesystem::create_directories(folder, error);
    if (error) {
        throw IoError("Не удалось создать папку: " + folder.string() + " (" + error.message() +
                      ")");
    }
}

// Must stay in step with NewStagingName: 7 + 32 + 4 = 43 characters. Capital hex digits are
// accepted too, though new names use lower case.
bool StoreFiles::IsStagingName(std::string_view name) {
    constexpr std::string_view prefix = ".pralo-";
    constexpr std::string_view suffix = ".tmp";
    if (name.size() != prefix.size() + 32 + suffix.size() || !name.starts_with(prefix) ||
        !name.ends_with(suffix)) {
        return false;
    }
    for (const char c : name.substr(prefix.size(), 32)) {
        if (!IsHex(c)) {
            return false;
        }
    }
    return true;
}

// Each of the 16 random bytes gives two digits, high half first: 0xAF becomes "af".
std::string StoreFiles::NewStagingName() {
    unsigned char random[16];
    if (RAND_bytes(random, sizeof random) != 1) {
        throw IoError("Не удалось получить случайное имя временного файла");
    }
    static constexpr char kHex[] = "0123456789abcdef";
    std::string name = ".pralo-";
    for (const unsigned char b : random) {
        name += kHex[b >> 4];
        name += kHex[b & 15];
    }
    return name + ".tmp";
}

// Hashes in blocks, so the file is never held whole in memory. Unlike ReadBounded, a missing file
// throws; no value means more than `limit` bytes were read. The digits are capitals, so compare
// with lower-case hex accordingly.
std::optional<std::string> StoreFiles::Sha256(const std::filesystem::path& path, size_t limit) {
    const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NOFOLLOW);
    if (fd < 0) {
        ThrowErrno("Не удалось открыть файл: ", path, errno);
    }
    Fd guard(fd);
    std::unique_ptr<EVP_MD_CTX, decltype(&EVP_MD_CTX_free)> ctx(EVP_MD_CTX_new(), EVP_MD_CTX_free);
    if (!ctx || EVP_DigestInit_ex(ctx.get(), EVP_sha256(), nullptr) != 1) {
        throw IoError("Не удалось вычислить SHA-256: " + path.string());
    }
    size_t total = 0;
    char buf[65536];
    while (true) {
        const ssize_t got = ::read(fd, buf, sizeof buf);
        if (got < 0) {
            if (errno == EINTR) {
                continue;
            }
            ThrowErrno("Не удалось прочитать файл: ", path, errno);
        }
        if (got == 0) {
            break;
        }
        total += static_cast<size_t>(got);
        if (total > limit) {
            return std::nullopt;
        }
        EVP_DigestUpdate(ctx.get(), buf, static_cast<size_t>(got));
    }
    unsigned char digest[32];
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

// Replaces the earlier hook; an empty function removes it.
void StoreFiles::SetAfterRenameHookForTesting(
    std::function<void(const std::filesystem::path&)> hook) {
    std::lock_guard lock(hookMutex);
    afterRenameHook = std::move(hook);
}

}  // namespace daduz
