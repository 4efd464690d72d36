/*
 * Brings the data of an earlier folder to the data root beside it, so that the root appears
 * complete or not at all. Run takes a lock on the earlier folder, copies it to a sibling named
 * with ".moving", compares the copy with the original, lets the copyKey callback work on it and
 * then renames it into place. The earlier folder is only read, so a failed attempt can start again
 * from it. The tree walks go through folder descriptors, with the path strings mostly serving
 * messages, and failures travel as exceptions up to Run, which removes the partial copy.
 */
#include "app/shell/CustomerDataMove.h"

#include <fcntl.h>
#include <openssl/evp.h>
#include <stdio.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <memory>

#include "core/base/Errors.h"
#include "core/storage/Paths.h"
#include "core/storage/SafeFiles.h"

namespace daduz {

namespace {

constexpr size_t kChunk = 1 << 16;
// The top folder is depth 0, so folders 256 levels down are still walked and the 257th is refused.
// The cap bounds both the recursion and the descriptors held open, since each level keeps its own
// until its children are done.
constexpr int kMaxDepth = 256;
constexpr const char* kMismatch = "Копия данных программы не совпала с оригиналом: ";

using Digest = std::array<uint8_t, 32>;

// Reads from the descriptor's current position to the end, so the caller must pass one freshly
// opened for the digest to cover the whole file.
Digest HashFd(int fd, const std::string& shown) {
    std::unique_ptr<EVP_MD_CTX, void (*)(EVP_MD_CTX*)> ctx(EVP_MD_CTX_new(), EVP_MD_CTX_free);
    if (!ctx || EVP_DigestInit_ex(ctx.get(), EVP_sha256(), nullptr) != 1) {
        throw IoError("Не удалось вычислить контрольную сумму: " + shown);
    }
    std::string buffer(kChunk, '\0');
    for (;;) {
        const ssize_t n = ::read(fd, buffer.data(), buffer.size());
        if (n < 0 && errno == EINTR) {
            continue;
        }
        if (n < 0) {
            SafeFiles::Fail(errno, "Не удалось прочитать файл", shown);
        }
        if (n == 0) {
            break;
        }
        EVP_DigestUpdate(ctx.get(), buffer.data(), static_cast<size_t>(n));
    }
    Digest digest{};
    unsigned int length = 0;
    if (EVP_DigestFinal_ex(ctx.get(), digest.data(), &length) != 1 || length != digest.size()) {
        throw IoError("Не удалось вычислить контрольную сумму: " + shown);
    }
    return digest;
}

// A regular file opened without following a link and without waiting on a FIFO, checked
// to be the entry that was looked at.
UniqueFd OpenRegular(int dirFd, const std::string& name, const struct stat& seen,
                     const std::string& shown) {
    UniqueFd fd = SafeFiles::OpenAt(dirFd, name, O_RDONLY | O_NONBLOCK, 0, shown);
    const struct stat st = SafeFiles::Stat(fd.Get(), shown);
    // The check is made on the open descriptor, so an entry swapped between the caller's stat and
    // this open is caught here.
    if (!S_ISREG(st.st_mode) || !SafeFiles::SameFile(st, seen)) {
        throw IoError("Файл изменился во время копирования: " + shown);
    }
    return fd;
}

// Null offsets make copy_file_range advance both file positions. When it gives up partway, the
// read and write loop therefore goes on from the byte where it stopped, with nothing lost or
// doubled.
void CopyBytes(int in, int out, const std::string& shown) {
    bool ranged = true;
    std::string buffer;
    for (;;) {
        if (ranged) {
            const ssize_t n = ::copy_file_range(in, nullptr, out, nullptr, kChunk, 0);
            if (n > 0) {
                continue;
            }
            if (n == 0) {
                return;
            }
            if (errno == EINTR) {
                continue;
            }
            // These codes mean that the kernel or this pair of files does not support the call,
            // for example EXDEV across file systems. Others, such as ENOSPC, would hit a plain
            // write too and end the copy.
            if (errno != EXDEV && errno != ENOSYS && errno != EINVAL && errno != EOPNOTSUPP) {
                SafeFiles::Fail(errno, "Не удалось скопировать файл", shown);
            }
            ranged = false;
            buffer.resize(kChunk);
        }
        const ssize_t n = ::read(in, buffer.data(), buffer.size());
        if (n < 0 && errno == EINTR) {
            continue;
        }
        if (n < 0) {
            SafeFiles::Fail(errno, "Не удалось прочитать файл", shown);
        }
        if (n == 0) {
            return;
        }
        SafeFiles::WriteAll(out, std::string_view(buffer.data(), static_cast<size_t>(n)), shown);
    }
}

void CopyFile(int srcDir, int dstDir, const std::string& name, const struct stat& seen,
              const std::string& source, const std::string& target) {
    UniqueFd in = OpenRegular(srcDir, name, seen, source);
    // O_EXCL requires a name not yet taken, which holds because Run clears leftovers first. The
    // mode drops set-id and sticky bits and lets the owner read and write: a source of 0444 asks
    // for 0644.
    UniqueFd out = SafeFiles::OpenAt(dstDir, name, O_WRONLY | O_CREAT | O_EXCL,
                                     (seen.st_mode & 0777) | 0600, target);
    // The bytes go first and the times after them, because each write would set the modification
    // time to now again.
    CopyBytes(in.Get(), out.Get(), target);
    // The last-write times tell the clean-up and the autosave time what is old.
    const struct timespec times[2] = {seen.st_atim, seen.st_mtim};
    ::futimens(out.Get(), times);
    // Durable before the rename that makes the data root exist.
    SafeFiles::Sync(out.Get(), target);
    out.Close(target);
}

void CopyTree(int srcFd, int dstFd, const std::string& source, const std::string& target,
              int depth) {
    if (depth > kMaxDepth) {
        throw IoError("Слишком глубокая вложенность папок: " + source);
    }
    for (const std::string& name : SafeFiles::List(srcFd, source)) {
        const std::string from = SafeFiles::Join(source, name);
        const std::string to = SafeFiles::Join(target, name);
        struct stat st {};
        if (!SafeFiles::StatAt(srcFd, name, st)) {
            SafeFiles::Fail(errno, "Не удалось прочитать свойства файла", from);
        }
        if (S_ISDIR(st.st_mode)) {
            // A folder that already exists is reused. New ones are private to the owner, whatever
            // mode the source folder has.
            if (::mkdirat(dstFd, name.c_str(), 0700) != 0 && errno != EEXIST) {
                SafeFiles::Fail(errno, "Не удалось создать папку", to);
            }
            UniqueFd subSrc = SafeFiles::OpenAt(srcFd, name, O_RDONLY | O_DIRECTORY, 0, from);
            UniqueFd subDst = SafeFiles::OpenAt(dstFd, name, O_RDONLY | O_DIRECTORY, 0, to);
            CopyTree(subSrc.Get(), subDst.Get(), from, to, depth + 1);
            // Syncing a file does not make its name in the folder durable, so each folder is
            // synced once its entries are all there.
            SafeFiles::Sync(subDst.Get(), to);
        } else if (S_ISREG(st.st_mode)) {
            CopyFile(srcFd, dstFd, name, st, from, to);
        }
        // Links are not followed; FIFOs, sockets and devices hold no data of ours.
    }
}

[[noreturn]] void Mismatch(const std::string& relative) {
    throw IoError(kMismatch + relative);
}

// Walks the source, so extra entries in the copy go unnoticed. A copyFd of -1 means that the copy
// has no such folder: the walk still goes down, and the first regular file found there is reported
// by its relative path, such as "a/b.txt", while a missing folder that holds no regular files
// passes.
void VerifyTree(int srcFd, int copyFd, const std::string& sourceRoot, const std::string& source,
                const std::string& relative, int depth) {
    if (depth > kMaxDepth) {
        throw IoError("Слишком глубокая вложенность папок: " + source);
    }
    for (const std::string& name : SafeFiles::List(srcFd, source)) {
        const std::string from = SafeFiles::Join(source, name);
        const std::string rel = relative.empty() ? name : relative + "/" + name;
        struct stat st {};
        if (!SafeFiles::StatAt(srcFd, name, st)) {
            SafeFiles::Fail(errno, "Не удалось прочитать свойства файла", from);
        }
        if (S_ISDIR(st.st_mode)) {
            UniqueFd subSrc = SafeFiles::OpenAt(srcFd, name, O_RDONLY | O_DIRECTORY, 0, from);
            UniqueFd subCopy;
            struct stat cst {};
            if (copyFd >= 0 && SafeFiles::StatAt(copyFd, name, cst) && S_ISDIR(cst.st_mode)) {
                subCopy = SafeFiles::OpenAt(copyFd, name, O_RDONLY | O_DIRECTORY, 0, rel);
            }
            VerifyTree(subSrc.Get(), subCopy ? subCopy.Get() : -1, sourceRoot, from, rel,
                       depth + 1);
            continue;
        }
        // CopyTree leaves out everything but folders and regular files, so their absence from the
        // copy is no mismatch.
        if (!S_ISREG(st.st_mode) || CustomerDataMove::HasLink(from, sourceRoot)) {
            continue;
        }
        struct stat cst {};
        // The size comparison comes first and spares hashing both files when they plainly differ.
        if (copyFd < 0 || !SafeFiles::StatAt(copyFd, name, cst) || !S_ISREG(cst.st_mode) ||
            cst.st_size != st.st_size) {
            Mismatch(rel);
        }
        UniqueFd original = OpenRegular(srcFd, name, st, from);
        UniqueFd copied = OpenRegular(copyFd, name, cst, rel);
        if (HashFd(original.Get(), from) != HashFd(copied.Get(), rel)) {
            Mismatch(rel);
        }
    }
}

// Everything that is not a folder counts as a file, links and sockets included. A tree too deep to
// search also counts as holding one, so Run leaves it in place and does not try to clear it.
bool HoldsFile(int dirFd, const std::string& shown, int depth) {
    if (depth > kMaxDepth) {
        return true;
    }
    for (const std::string& name : SafeFiles::List(dirFd, shown)) {
        struct stat st {};
        if (!SafeFiles::StatAt(dirFd, name, st)) {
            SafeFiles::Fail(errno, "Не удалось прочитать свойства файла",
                            SafeFiles::Join(shown, name));
        }
        if (!S_ISDIR(st.st_mode)) {
            return true;
        }
        const std::string path = SafeFiles::Join(shown, name);
        UniqueFd sub = SafeFiles::OpenAt(dirFd, name, O_RDONLY | O_DIRECTORY, 0, path);
        if (HoldsFile(sub.Get(), path, depth + 1)) {
            return true;
        }
    }
    return false;
}

// Deepest first, each with a removal that only takes an empty folder.
void RemoveEmptyFolders(int parentFd, const std::string& name, const std::string& shown) {
    {
        UniqueFd dir = SafeFiles::OpenAt(parentFd, name, O_RDONLY | O_DIRECTORY, 0, shown);
        for (const std::string& child : SafeFiles::List(dir.Get(), shown)) {
            RemoveEmptyFolders(dir.Get(), child, SafeFiles::Join(shown, child));
        }
    }
    if (::unlinkat(parentFd, name.c_str(), AT_REMOVEDIR) != 0) {
        SafeFiles::Fail(errno, "Не удалось удалить папку", shown);
    }
}

// Blocks until the lock is free. It belongs to the open descriptor, so in Run it lasts until oldFd
// is closed on return or on an exception.
void LockExclusive(int fd, const std::string& shown) {
    int rc;
    do {
        rc = ::flock(fd, LOCK_EX);
    } while (rc != 0 && errno == EINTR);
    if (rc != 0) {
        SafeFiles::Fail(errno, "Не удалось заблокировать папку", shown);
    }
}

}  // namespace

void CustomerDataMove::Run(const std::string& root, const KeyCarrier& copyKey) {
    const std::string parent = SafeFiles::Parent(root);
    const std::string name = SafeFiles::Name(root);
    const std::string earlier = SafeFiles::Join(parent, kEarlierName);
    struct stat st {};
    // No earlier folder means nothing to move. stat follows links, so a link to a folder passes
    // the test below.
    if (::stat(earlier.c_str(), &st) != 0) {
        if (errno == ENOENT || errno == ENOTDIR) {
            return;
        }
        SafeFiles::Fail(errno, "Не удалось прочитать папку", earlier);
    }
    if (!S_ISDIR(st.st_mode)) {
        return;
    }
    const std::string old = Paths::RealPath(earlier);
    const std::string oldProfile = SafeFiles::Join(old, "runtime/profile");
    // Only the parent is resolved, as the data root itself may not exist yet.
    const std::string newProfile =
        SafeFiles::Join(SafeFiles::Join(Paths::RealPath(parent), name), "runtime/profile");

    // Every start that moves holds the earlier folder's lock, and decides only after
    // taking it: a second start waits for the first and then finds the data root in place.
    UniqueFd oldFd = SafeFiles::OpenFolder(old);
    LockExclusive(oldFd.Get(), old);
    UniqueFd parentFd = SafeFiles::OpenFolder(parent);
    struct stat rootSt {};
    if (SafeFiles::StatAt(parentFd.Get(), name, rootSt)) {
        if (S_ISDIR(rootSt.st_mode)) {
            UniqueFd rootFd =
                SafeFiles::OpenAt(parentFd.Get(), name, O_RDONLY | O_DIRECTORY, 0, root);
            // A root that holds a file is in use and is not overwritten; only the key step runs,
            // straight on the final profile.
            if (HoldsFile(rootFd.Get(), root, 0)) {
                copyKey(oldProfile, newProfile, newProfile);
                return;
            }
            rootFd.Reset();
            // RENAME_NOREPLACE refuses even an empty folder at the target name, so the empty root
            // has to go before the move.
            RemoveEmptyFolders(parentFd.Get(), name, root);
        } else {
            copyKey(oldProfile, newProfile, newProfile);
            return;
        }
    } else if (errno != ENOENT) {
        SafeFiles::Fail(errno, "Не удалось прочитать свойства папки", root);
    }

    const std::string movingName = name + ".moving";
    const std::string moving = root + ".moving";
    // An interrupted start may have left a partial copy, and its files would make the O_EXCL
    // creation in CopyFile fail.
    SafeFiles::RemoveTree(parentFd.Get(), movingName, moving);
    try {
        Copy(old, moving);
        Verify(old, moving);
        // For a root "/d/app" the second argument is "/d/app/runtime/profile", where the profile
        // will live, and the third "/d/app.moving/runtime/profile", where it is now. The call
        // comes after Verify, which would report files altered here as mismatches, and before the
        // rename, so the root does not appear without this step.
        copyKey(oldProfile, newProfile, SafeFiles::Join(moving, "runtime/profile"));
        if (::renameat2(parentFd.Get(), movingName.c_str(), parentFd.Get(), name.c_str(),
                        RENAME_NOREPLACE) != 0) {
            SafeFiles::Fail(errno, "Не удалось переместить папку данных", root);
        }
    } catch (...) {
        // A failure of the clean-up is swallowed so that the caller gets the error that stopped
        // the move.
        try {
            SafeFiles::RemoveTree(parentFd.Get(), movingName, moving);
        } catch (const std::exception&) {
        }
        throw;
    }
    // The data root is in place; the rename becomes durable with its folder.
    ::fsync(parentFd.Get());
}

void CustomerDataMove::Copy(const std::string& source, const std::string& target) {
    UniqueFd dst = SafeFiles::CreateFolders(target, 0700);
    UniqueFd src = SafeFiles::OpenFolder(source);
    CopyTree(src.Get(), dst.Get(), source, target, 0);
    // CopyTree syncs the subfolders it fills but not the folder it was given, so the top one is
    // synced here.
    SafeFiles::Sync(dst.Get(), target);
}

// A missing copy is handled as -1, so the error names the first file that is absent; other
// failures to open it pass through.
void CustomerDataMove::Verify(const std::string& source, const std::string& copy) {
    UniqueFd src = SafeFiles::OpenFolder(source);
    UniqueFd dst;
    try {
        dst = SafeFiles::OpenFolder(copy);
    } catch (const FileMissingError&) {
    }
    VerifyTree(src.Get(), dst ? dst.Get() : -1, source, source, "", 0);
}

// Climbs from the file to just below the source, comparing lengths only, so the file must be
// spelled with the source as its prefix. For source "/d/old" and file "/d/old/a/b" it checks
// "/d/old/a/b" and "/d/old/a", then stops. An entry that lstat cannot read counts as no link.
bool CustomerDataMove::HasLink(const std::string& file, const std::string& source) {
    std::string path = file;
    while (path.size() > source.size()) {
        struct stat st {};
        if (::lstat(path.c_str(), &st) == 0 && S_ISLNK(st.st_mode)) {
            return true;
        }
        path = SafeFiles::Parent(path);
    }
    return false;
}

// Goes through the same opening check as the copy, so a path that is not a regular file throws
// instead of giving a digest.
std::array<uint8_t, 32> CustomerDataMove::Hash(const std::string& path) {
    UniqueFd dir = SafeFiles::OpenFolder(SafeFiles::Parent(path));
    struct stat st {};
    if (!SafeFiles::StatAt(dir.Get(), SafeFiles::Name(path), st)) {
        SafeFiles::Fail(errno, "Не удалось открыть файл", path);
    }
    UniqueFd fd = OpenRegular(dir.Get(), SafeFiles::Name(path), st, path);
    return HashFd(fd.Get(), path);
}

}  // namespace daduz
