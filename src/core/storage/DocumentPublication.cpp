#include "core/storage/DocumentPublication.h"

#include <cstdio>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <vector>

#include "core/base/Guid.h"
#include "core/base/TextForms.h"
#include "core/json/JsonReader.h"
#include "core/json/JsonWriter.h"
#include "core/json/ValueRules.h"
#include "core/storage/DocumentsHost.h"
#include "core/storage/Paths.h"
#include "core/storage/PersistenceProbe.h"
#include "core/storage/SafeFiles.h"

namespace daduz {

namespace {

constexpr const char* kLockFolder = ".labeldorvane-locks";
constexpr const char* kBusy =
    "Файл сейчас записывает другая копия программы. Повторите позже или выберите «Сохранить "
    "как».";
constexpr const char* kReadOnly =
    "Файл защищён от записи. Сохраните этикетку под другим именем: «Сохранить как».";
constexpr const char* kChanged =
    "Файл изменён или удалён другой программой. Сохраните этикетку командой «Сохранить как»";

// Whether the mode bits deny the current user writing, judged as owner, group member or
// other (the check the platform's read-only attribute makes; privileges are not counted).
bool ReadOnlyForUser(const struct stat& st) {
    if (st.st_uid == ::geteuid())
        return !(st.st_mode & S_IWUSR);
    bool member = st.st_gid == ::getegid();
    if (!member) {
        const int n = ::getgroups(0, nullptr);
        std::vector<gid_t> groups(n > 0 ? static_cast<size_t>(n) : 0);
        if (n > 0 && ::getgroups(n, groups.data()) == n) {
            for (gid_t g : groups)
                member = member || g == st.st_gid;
        }
    }
    return member ? !(st.st_mode & S_IWGRP) : !(st.st_mode & S_IWOTH);
}

int64_t Nanoseconds(const struct timespec& t) {
    return static_cast<int64_t>(t.tv_sec) * 1'000'000'000 + t.tv_nsec;
}

template <class F>
void IgnoreAccessRefusal(F&& f) {
    try {
        f();
    } catch (const AccessError&) {
    }
}

// Which staging file the save that holds a label's lease is writing, kept in the lock
// folder as H + ".staging". A save killed mid-way leaves it behind, and the next save of the
// label, holding the same lease (so that writer is gone), removes the staging file it names.
// The label's folder may hold other programs' staging-named files; only the named one goes.
// Best effort: a lock folder we may not write just keeps no record.
class StagingRecord {
  public:
    StagingRecord(int labelDir, const std::string& folder, const std::string& hash)
        : labelDir_(labelDir), name_(hash + ".staging") {
        try {
            locks_ = SafeFiles::OpenAt(labelDir, kLockFolder, O_RDONLY | O_DIRECTORY, 0,
                                       SafeFiles::Join(folder, kLockFolder));
        } catch (const std::exception&) {
        }
    }
    StagingRecord(const StagingRecord&) = delete;
    StagingRecord& operator=(const StagingRecord&) = delete;
    ~StagingRecord() {
        if (written_)
            ::unlinkat(locks_.Get(), name_.c_str(), 0);
    }

    void RemoveLeftover() {
        if (!locks_)
            return;
        const int fd =
            ::openat(locks_.Get(), name_.c_str(), O_RDONLY | O_NONBLOCK | O_NOFOLLOW | O_CLOEXEC);
        if (fd < 0) {
            // A link planted under the record's name goes (the link itself), so that this
            // save can keep a record of its own.
            if (errno == ELOOP)
                ::unlinkat(locks_.Get(), name_.c_str(), 0);
            return;
        }
        UniqueFd record(fd);
        struct stat st {};
        char text[64];
        ssize_t n = -1;
        // Only a record of our own: in a shared lock folder others could plant one.
        if (::fstat(fd, &st) == 0 && S_ISREG(st.st_mode) && st.st_uid == ::geteuid())
            n = ::read(fd, text, sizeof text);
        struct stat staged {};
        if (n > 0 && Paths::StagingName(std::string_view(text, static_cast<size_t>(n)))) {
            const std::string staging(text, static_cast<size_t>(n));
            if (SafeFiles::StatAt(labelDir_, staging, staged) && S_ISREG(staged.st_mode) &&
                staged.st_uid == ::geteuid())
                ::unlinkat(labelDir_, staging.c_str(), 0);
        }
        ::unlinkat(locks_.Get(), name_.c_str(), 0);
    }

    void Write(const std::string& stagingName) {
        if (!locks_)
            return;
        const int fd = ::openat(locks_.Get(), name_.c_str(),
                                O_WRONLY | O_CREAT | O_TRUNC | O_NOFOLLOW | O_CLOEXEC, 0600);
        if (fd < 0)
            return;
        UniqueFd record(fd);
        written_ = true;
        try {
            SafeFiles::WriteAll(fd, stagingName, name_);
        } catch (const std::exception&) {
        }
    }

  private:
    int labelDir_;
    UniqueFd locks_;
    std::string name_;
    bool written_ = false;
};

// The saves under way, one entry each in the data root ("runtime/label-saves/<hex>.json":
// the label's path and its staging file's name), written before the staging file is made
// and removed once the save has decided that file's fate. A save killed mid-way leaves its
// entry, and the next start removes the staging file it names (the label's own record only
// helps the next save of that same label). Best effort: without a data root none is kept.
constexpr const char* kJournal = "runtime/label-saves";
constexpr size_t kJournalEntryLimit = 65'536;

class SaveJournal {
  public:
    SaveJournal(const std::string& label, const std::string& stagingName) {
        try {
            const std::string folder = Paths::At(kJournal);
            Paths::NoLinks(folder);
            dir_ = SafeFiles::CreateFolders(folder, 0700);
            name_ = Guid::New().Hex() + ".json";
            JsonValue entry = JsonValue::MakeObject();
            entry.Set("label", JsonValue::String(label));
            entry.Set("staging", JsonValue::String(stagingName));
            UniqueFd fd = SafeFiles::OpenAt(dir_.Get(), name_, O_WRONLY | O_CREAT | O_EXCL, 0600,
                                            SafeFiles::Join(folder, name_));
            written_ = true;
            SafeFiles::WriteAll(fd.Get(), JsonWriter::Compact(entry), name_);
        } catch (const std::exception&) {
        }
    }
    SaveJournal(const SaveJournal&) = delete;
    SaveJournal& operator=(const SaveJournal&) = delete;
    ~SaveJournal() {
        if (written_)
            ::unlinkat(dir_.Get(), name_.c_str(), 0);
    }

  private:
    UniqueFd dir_;
    std::string name_;
    bool written_ = false;
};

struct JournalEntry {
    std::string label;
    std::string staging;
};

// None for an entry that is not one of ours: not a small regular file, or not the form
// written above.
std::optional<JournalEntry> ReadEntry(int dirFd, const std::string& name, const std::string& path) {
    const int fd = ::openat(dirFd, name.c_str(), O_RDONLY | O_NONBLOCK | O_NOFOLLOW | O_CLOEXEC);
    if (fd < 0)
        return std::nullopt;
    UniqueFd file(fd);
    const struct stat st = SafeFiles::Stat(fd, path);
    if (!S_ISREG(st.st_mode) || st.st_size > static_cast<off_t>(kJournalEntryLimit))
        return std::nullopt;
    std::string text(static_cast<size_t>(st.st_size), '\0');
    if (::read(fd, text.data(), text.size()) != static_cast<ssize_t>(text.size()))
        return std::nullopt;
    try {
        const JsonValue entry = JsonReader::Parse(text);
        const JsonValue* label = entry.IsObject() ? entry.Find("label") : nullptr;
        const JsonValue* staging = entry.IsObject() ? entry.Find("staging") : nullptr;
        if (label && label->IsString() && staging && staging->IsString() &&
            !label->AsString().empty() && label->AsString().front() == '/' &&
            Paths::StagingName(staging->AsString())) {
            return JournalEntry{label->AsString(), staging->AsString()};
        }
    } catch (const std::exception&) {
    }
    return std::nullopt;
}

// Under the label's lease, so a save still running elsewhere keeps its staging file.
// False when the entry has to stay (that save is live, or its folder cannot be judged).
bool TidyAfter(const JournalEntry& entry, int journalFd, const std::string& name,
               const std::string& entryPath) {
    DocumentPublication::Lease lease;
    try {
        lease = DocumentPublication::Acquire(Paths::Selection::Make(entry.label, true));
    } catch (const FileMissingError&) {
        return true;  // the label's folder is gone, and its staging file with it
    } catch (const PraloError& e) {
        return e.Code() == "DIRECTORY_MISSING";
    } catch (const std::exception&) {
        return false;
    }
    // The save that wrote it may have finished, removing it, before we took the lease.
    const auto again = ReadEntry(journalFd, name, entryPath);
    if (!again || again->label != entry.label || again->staging != entry.staging)
        return false;
    const std::string folder = SafeFiles::Parent(entry.label);
    const std::string staging = SafeFiles::Join(folder, entry.staging);
    UniqueFd dir = SafeFiles::OpenFolder(folder);
    StagingRecord(dir.Get(), folder, DocumentPublication::NameHash(SafeFiles::Name(entry.label)))
        .RemoveLeftover();
    struct stat st {};
    if (SafeFiles::StatAt(dir.Get(), entry.staging, st) && S_ISREG(st.st_mode) &&
        st.st_uid == ::geteuid() && ::unlinkat(dir.Get(), entry.staging.c_str(), 0) != 0 &&
        errno != ENOENT) {
        SafeFiles::Fail(errno, "Не удалось удалить временный файл", staging);
    }
    return true;
}

}  // namespace

void DocumentPublication::RemoveAbandonedStaging() noexcept {
    try {
        const std::string folder = Paths::At(kJournal);
        Paths::NoLinks(folder);
        UniqueFd dir;
        try {
            dir = SafeFiles::OpenFolder(folder);
        } catch (const FileMissingError&) {
            return;
        }
        for (const std::string& name : SafeFiles::List(dir.Get(), folder)) {
            const std::string path = SafeFiles::Join(folder, name);
            try {
                const auto entry = ReadEntry(dir.Get(), name, path);
                if (!entry || TidyAfter(*entry, dir.Get(), name, path))
                    ::unlinkat(dir.Get(), name.c_str(), 0);
            } catch (const std::exception& e) {
                DocumentsHost::Write({"private-temp-retained", path, e.what()});
            }
        }
    } catch (const std::exception&) {
        // Without a data root there is nothing to tidy.
    }
}

std::string DocumentPublication::NameHash(std::string_view fileName) {
    return ValueRules::Hash(TextForms::UpperInvariant(TextForms::Nfc(fileName)));
}

bool DocumentPublication::AllowSharedReplacement(mode_t fileMode, mode_t folderMode) {
    if (!(fileMode & 0200) || (folderMode & 01000))
        return false;
    if ((folderMode & 030) == 030)
        return true;
    return (folderMode & 003) == 003;
}

bool DocumentPublication::MissingOrInaccessibleMarker(const std::string& path) {
    struct stat st {};
    if (::lstat(path.c_str(), &st) == 0)
        return false;
    return errno == ENOENT || errno == EACCES || errno == EPERM;
}

FileLock DocumentPublication::OpenMarker(int dirFd, const std::string& name,
                                         const std::string& path, mode_t bits) {
    Paths::NoLinks(path);
    FileLock marker = FileLock::Take(dirFd, name, path, O_RDONLY, 0600 | bits, true);
    const struct stat st = SafeFiles::Stat(marker.Fd(), path);
    if ((st.st_mode & bits) != bits) {
        // Through the descriptor: a path could have been swapped for a link meanwhile.
        if (::fchmod(marker.Fd(), (st.st_mode & 07777) | bits) != 0 && errno != EACCES &&
            errno != EPERM) {
            SafeFiles::Fail(errno, "Не удалось изменить права файла", path);
        }
    }
    return marker;
}

DocumentPublication::Lease DocumentPublication::Acquire(const Paths::Selection& selection) {
    selection.Revalidate(true);
    const std::string folder = SafeFiles::Parent(selection.Path);
    Paths::NoLinks(folder);
    const std::string lockFolder = SafeFiles::Join(folder, kLockFolder);
    Paths::NoLinks(lockFolder);
    UniqueFd dir = SafeFiles::OpenFolder(folder);
    if (::mkdirat(dir.Get(), kLockFolder, 0700) != 0 && errno != EEXIST) {
        SafeFiles::Fail(errno, "Не удалось создать папку", lockFolder);
    }
    UniqueFd locks =
        SafeFiles::OpenAt(dir.Get(), kLockFolder, O_RDONLY | O_DIRECTORY, 0, lockFolder);
    const mode_t folderMode = SafeFiles::Stat(dir.Get(), folder).st_mode & 07777;
    mode_t bits = 0;
    if ((folderMode & 030) == 030)
        bits |= 040;
    if ((folderMode & 003) == 003)
        bits |= 004;
    const mode_t lockMode = SafeFiles::Stat(locks.Get(), lockFolder).st_mode & 07777;
    const mode_t widened = lockMode | (folderMode & 03033);
    if (widened != lockMode && ::fchmod(locks.Get(), widened) != 0 && errno != EACCES &&
        errno != EPERM) {
        SafeFiles::Fail(errno, "Не удалось изменить права папки", lockFolder);
    }

    const std::string hash = NameHash(SafeFiles::Name(selection.Path));
    const std::string markerName = hash + ".lock";
    const std::string markerPath = SafeFiles::Join(lockFolder, markerName);
    PersistenceProbe::At("document.lease", markerPath);
    Lease lease;
    try {
        if (bits != 0) {
            const std::string sharedName = ".labeldorvane-" + hash + ".lock";
            lease.shared =
                OpenMarker(dir.Get(), sharedName, SafeFiles::Join(folder, sharedName), bits);
            try {
                lease.lock = OpenMarker(locks.Get(), markerName, markerPath, bits);
            } catch (const AccessError&) {
                // Another user's lock marker we may not even see: the shared one excludes.
                if (!MissingOrInaccessibleMarker(markerPath))
                    throw;
            }
        } else {
            lease.lock = OpenMarker(locks.Get(), markerName, markerPath, 0);
        }
    } catch (const LockBusyError&) {
        lease.Release();
        throw IoError(kBusy, std::current_exception());
    } catch (...) {
        lease.Release();
        throw;
    }
    return lease;
}

PublicationResult DocumentPublication::Publish(const Paths::Selection& selection,
                                               const DocumentTarget& target, std::string_view bytes,
                                               const Check& check,
                                               const BeforeReplace& beforeReplace,
                                               const UncertainOutcome& uncertain) {
    if (bytes.size() > kLimit)
        throw PraloError("OUTPUT_LIMIT", "");
    if (!Paths::SameDocumentPath(selection.Path, target.Path)) {
        throw PraloError("FILE_CAPABILITY", "");
    }
    const std::string path = selection.Path;
    const std::string folder = SafeFiles::Parent(path);
    const std::string name = SafeFiles::Name(path);
    UniqueFd dir = SafeFiles::OpenFolder(folder);
    struct stat fileStat {};
    const bool existed = SafeFiles::StatAt(dir.Get(), name, fileStat);
    if (existed && ReadOnlyForUser(fileStat) &&
        !AllowSharedReplacement(fileStat.st_mode, SafeFiles::Stat(dir.Get(), folder).st_mode)) {
        throw InvalidDataError(kReadOnly);
    }

    Lease lease = Acquire(selection);
    PersistenceProbe::At("document.leased", path);
    // Declared after the lease: the record goes before the lease is released.
    StagingRecord record(dir.Get(), folder, NameHash(name));
    record.RemoveLeftover();

    const std::string stagingName = Paths::NewStagingName();
    const std::string staging = SafeFiles::Join(folder, stagingName);
    record.Write(stagingName);
    const SaveJournal journal(path, stagingName);
    bool staged = false;
    bool replaceEntered = false;
    bool replaced = false;
    std::optional<std::string> warning;
    PersistenceProbe::At("document.temp-create", staging);
    try {
        UniqueFd file =
            SafeFiles::OpenAt(dir.Get(), stagingName, O_WRONLY | O_CREAT | O_EXCL, 0600, staging);
        staged = true;
        // The staging file starts private; the label gets the mode of the file it replaces,
        // or, when new, the one any program would give it (so colleagues sharing the folder
        // can open it).
        struct stat now {};
        const mode_t mode = SafeFiles::StatAt(dir.Get(), name, now) && S_ISREG(now.st_mode)
                                ? (now.st_mode & 0666)
                                : Paths::NewFileMode();
        if (::fchmod(file.Get(), mode) != 0) {
            SafeFiles::Fail(errno, "Не удалось изменить права файла", staging);
        }
        PersistenceProbe::At("document.temp-write", staging);
        SafeFiles::WriteAll(file.Get(), bytes, staging);
        PersistenceProbe::At("document.temp-flush", staging);
        SafeFiles::Sync(file.Get(), staging);
        file.Close(staging);

        PersistenceProbe::At("document.final-read", path);
        selection.Revalidate(true);
        check();
        const std::optional<std::string> current = DocumentTarget::OptionalHash(path);
        if (current != target.Hash) {
            struct stat changed {};
            if (current && target.Hash && SafeFiles::StatAt(dir.Get(), name, changed)) {
                try {
                    throw ChangedElsewhereError(path, Nanoseconds(changed.st_mtim));
                } catch (...) {
                    std::throw_with_nested(InvalidDataError(kChanged));
                }
            }
            throw InvalidDataError(kChanged);
        }
        PersistenceProbe::At("document.pre-replace", path);
        if (beforeReplace)
            beforeReplace();
        replaceEntered = true;
        if (::renameat(dir.Get(), stagingName.c_str(), dir.Get(), name.c_str()) != 0) {
            SafeFiles::Fail(errno, "Не удалось заменить файл", path);
        }
        replaced = true;
        staged = false;
        try {
            SafeFiles::Sync(dir.Get(), folder);
            PersistenceProbe::At("document.published", path);
        } catch (const std::exception& e) {
            warning = std::string("Этикетка сохранена; дополнительная операция не завершена: ") +
                      e.what();
        }
    } catch (...) {
        if (staged && !replaceEntered)
            ::unlinkat(dir.Get(), stagingName.c_str(), 0);
        if (!replaceEntered || replaced)
            throw;
        const std::exception_ptr moveFailure = std::current_exception();
        if (uncertain) {
            std::optional<std::string> id;
            try {
                const JsonValue doc = JsonReader::Parse(DocumentTarget::Read(path));
                id = ValueRules::S(doc, "id");
            } catch (const FileMissingError&) {
                id.reset();
            } catch (const IoError&) {
                throw PublicationException("Не удалось проверить результат сохранения", moveFailure,
                                           PublicationState::Uncertain);
            } catch (const JsonFormatError&) {
                throw PublicationException("Не удалось проверить результат сохранения", moveFailure,
                                           PublicationState::Uncertain);
            } catch (const PraloError&) {
                throw PublicationException("Не удалось проверить результат сохранения", moveFailure,
                                           PublicationState::Uncertain);
            } catch (const std::logic_error&) {
                throw PublicationException("Не удалось проверить результат сохранения", moveFailure,
                                           PublicationState::Uncertain);
            }
            uncertain(id);
        }
        throw PublicationException("Не удалось сохранить этикетку. Повторите сохранение",
                                   moveFailure, PublicationState::Uncertain);
    }
    return PublicationResult{PublicationState::Published, warning};
}

}  // namespace daduz
