/*
 * Stores open documents as generations: a folder of snapshot files plus an index that names them
 * with their hashes. current.json names the generation in use and previous.json an earlier one to
 * fall back on. A save fills a new folder first and replaces the current index afterwards, so a
 * failure before that leaves the old set readable. Capture records the folder stamp, the raw
 * indexes and a hash over what they refer to; Verify compares a fresh capture with it before the
 * current index is replaced. Save, reset and restore hold the folder's write lock, and the last
 * two first copy the raw indexes aside.
 */
#include "core/storage/RecoveryFiles.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <map>
#include <set>
#include <stdexcept>

#include "core/base/Guid.h"
#include "core/json/JsonReader.h"
#include "core/json/JsonWriter.h"
#include "core/json/ValueRules.h"
#include "core/storage/DocumentCodec.h"
#include "core/storage/FileLock.h"
#include "core/storage/Paths.h"
#include "core/storage/PersistenceProbe.h"
#include "core/storage/PrivateStorage.h"
#include "core/storage/Publication.h"
#include "core/storage/SafeFiles.h"

namespace daduz {

namespace {

constexpr const char* kCurrent = "current.json";
constexpr const char* kPrevious = "previous.json";

// The title of a copy that parses but fails a later check, so the user can tell which it was.
std::optional<std::string> TitleIn(std::string_view bytes) {
    // Damaged bytes may not parse at all; the copy is then reported without a title.
    try {
        const JsonValue tree = JsonReader::Parse(bytes);
        const JsonValue* title = tree.IsObject() ? tree.Find("title") : nullptr;
        if (title && title->IsString() && !title->AsString().empty())
            return title->AsString();
    } catch (const std::exception&) {
    }
    return std::nullopt;
}
constexpr const char* kTooMuch = "Слишком много данных";
constexpr const char* kMissingCurrent =
    "Текущее поколение восстановления отсутствует; прежние записи сохранены";
constexpr const char* kStaleCapture =
    "Список копий изменился. Откройте восстановление заново, чтобы увидеть текущий список.";
// Also sent when the previous index was updated but the generation it used to name could not be
// removed.
constexpr const char* kPreviousNotUpdated =
    "Документы сохранены для восстановления. Не удалось обновить предыдущую копию. Проверьте "
    "доступ к папке и свободное место";
// In seconds, to match the modification times that Tidy compares.
constexpr int64_t kDay = 86'400;

// Upper case is refused, so a hash or generation name has one spelling and can be compared as a
// plain string.
bool IsLowerHex(std::string_view s, size_t length) {
    if (s.size() != length)
        return false;
    return std::all_of(s.begin(), s.end(),
                       [](char c) { return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'f'); });
}

void ValidateFolder(const std::string& folder) {
    const char* outside = "Восстановление вне частного хранилища";
    if (folder.empty() || folder.front() != '/' || !PrivateStorage::InsideRuntime(folder)) {
        throw InvalidDataError(outside);
    }
    // A link on the way gives the same error as a folder outside the storage, so callers meet one
    // type for a bad folder.
    try {
        Paths::NoLinks(folder);
    } catch (const PraloError&) {
        throw InvalidDataError(outside);
    }
}

// None for a missing file; a file that grows while read is an I/O failure here.
std::optional<std::string> ReadRecovery(const std::string& path, size_t limit) {
    try {
        return Paths::ReadBounded(
            path, limit,
            [] {
                return std::make_exception_ptr(
                    InvalidDataError("Файл восстановления превышает предел"));
            },
            [] {
                return std::make_exception_ptr(IoError("Файл восстановления изменился при чтении"));
            },
            {}, false);
    } catch (const FileMissingError&) {
        // A missing file alone becomes nullopt; other errors pass on, so an unreadable index is
        // not taken for an absent one.
        return std::nullopt;
    }
}

std::optional<std::string> ReadIndexFile(const std::string& path) {
    Paths::NoLinks(path);
    struct stat st {};
    // A failed lstat is not an error here: for a missing index the read below returns nullopt.
    if (::lstat(path.c_str(), &st) == 0 && S_ISDIR(st.st_mode)) {
        throw InvalidDataError("Вместо индекса восстановления обнаружена папка");
    }
    return ReadRecovery(path, RecoveryFiles::kIndexLimit);
}

JsonValue ParseIndex(std::string_view bytes) {
    return PrivateStorage::ParseObject(bytes, RecoveryFiles::kIndexLimit, kTooMuch,
                                       "Повторное поле восстановления",
                                       "Некорректный индекс восстановления");
}

// Creation time as 100-ns ticks when the file system records it; else the folder's identity.
std::string StampOf(const std::string& path) {
    struct statx sx {};
    // Any failure gives "missing", not just an absent path. A link is examined itself, not
    // followed.
    if (::statx(AT_FDCWD, path.c_str(), AT_SYMLINK_NOFOLLOW, STATX_BTIME | STATX_INO, &sx) != 0) {
        return "missing";
    }
    // The returned mask tells whether the file system supplied a birth time; asking for it is no
    // guarantee.
    if (sx.stx_mask & STATX_BTIME) {
        // For example 1000 s and 250 ns give 10,000,000,000 + 2 = 10,000,000,002 ticks.
        const int64_t ticks =
            static_cast<int64_t>(sx.stx_btime.tv_sec) * 10'000'000 + sx.stx_btime.tv_nsec / 100;
        return std::to_string(ticks);
    }
    return "inode-" + std::to_string(sx.stx_dev_major) + "-" + std::to_string(sx.stx_dev_minor) +
           "-" + std::to_string(sx.stx_ino);
}

// Hashes what the indexes refer to, which their own bytes cannot show: the generation name with
// its folder's stamp, then the name and content hash of each file in it. An index that does not
// parse or has no valid generation name adds nothing, so a damaged index can still be captured.
std::string ReferenceIdentity(const std::string& folder, const std::optional<std::string>& current,
                              const std::optional<std::string>& previous) {
    std::vector<std::string> parts;
    for (const auto* bytes : {&current, &previous}) {
        if (!*bytes)
            continue;
        JsonValue index;
        try {
            index = ParseIndex(**bytes);
        } catch (const InvalidDataError&) {
            continue;
        }
        const JsonValue* generation = index.Find("generation");
        if (!generation || !generation->IsString() ||
            !RecoveryFiles::IsGenerationName(generation->AsString())) {
            continue;
        }
        const std::string genFolder = SafeFiles::Join(folder, generation->AsString());
        Paths::NoLinks(genFolder);
        // Added before the folder is opened, so an absent generation still leaves "<name>:missing"
        // and its later appearance changes the hash.
        parts.push_back(generation->AsString() + ":" + StampOf(genFolder));
        UniqueFd dir;
        try {
            dir = SafeFiles::OpenFolder(genFolder);
        } catch (const FileMissingError&) {
            continue;
        }
        std::vector<std::string> names = SafeFiles::List(dir.Get(), genFolder);
        if (names.size() > RecoveryFiles::kMaxSessions)
            throw InvalidDataError(kTooMuch);
        // Directory listings have no fixed order; without sorting, equal content could give
        // different hashes.
        std::sort(names.begin(), names.end());
        size_t total = 0;
        for (const std::string& name : names) {
            struct stat st {};
            if (SafeFiles::StatAt(dir.Get(), name, st) && S_ISDIR(st.st_mode)) {
                parts.push_back(name + ":directory");
                continue;
            }
            const auto file =
                ReadRecovery(SafeFiles::Join(genFolder, name), RecoveryFiles::kSnapshotLimit);
            total += file ? file->size() : 0;
            if (total > RecoveryFiles::kGenerationLimit)
                throw InvalidDataError(kTooMuch);
            // A file that vanishes between listing and reading is recorded as missing instead of
            // failing the capture.
            parts.push_back(name + ":" + (file ? ValueRules::Hash(*file) : "missing"));
        }
    }
    std::string joined;
    for (size_t i = 0; i < parts.size(); ++i)
        joined += (i ? "|" : "") + parts[i];
    return ValueRules::Hash(joined);
}

// Validates the folder before locking in it. Callers keep the returned lock in a local for the
// rest of their work.
FileLock TakeLock(const std::string& folder) {
    ValidateFolder(folder);
    return PrivateStorage::TakeWriteLock(folder, ".write.lock");
}

std::string NewGeneration() {
    return "g-" + Guid::New().Hex();
}

void WriteIndex(const std::string& folder, const char* name, std::string_view bytes) {
    Paths::Atomic(SafeFiles::Join(folder, name), bytes, RecoveryFiles::kIndexLimit);
}

std::string Joined(const std::vector<std::string>& paths) {
    std::string out;
    for (size_t i = 0; i < paths.size(); ++i)
        out += (i ? ", " : "") + paths[i];
    return out;
}

void CallWarning(const RecoveryFiles::Warning& warning, const std::string& text) {
    if (!warning)
        return;
    // Warnings are sent once the new index is in place, so a throwing callback must not turn a
    // finished save into a failure.
    try {
        warning(text);
    } catch (...) {
    }
}

// Deletes an old generation only when it holds exactly the files its index names, each
// still with its recorded content.
bool DropGeneration(const std::string& folder, const RecoveryRecord& record) {
    const std::string genFolder = SafeFiles::Join(folder, record.Generation);
    Paths::NoLinks(genFolder);
    UniqueFd dir;
    try {
        dir = SafeFiles::OpenFolder(genFolder);
    } catch (const FileMissingError&) {
        // Already gone counts as dropped, so the caller sends no warning.
        return true;
    }
    std::map<std::string, std::string> named;
    // Relies on Decode having built the record: it has checked that sessions is an array and that
    // every entry has these keys, so the Find results are used without a test.
    for (const JsonValue& entry : record.Index.Find("sessions")->Items()) {
        named[entry.Find("file")->AsString()] =
            entry.Find("sha256")->IsString() ? entry.Find("sha256")->AsString() : std::string();
    }
    const std::vector<std::string> names = SafeFiles::List(dir.Get(), genFolder);
    // Equal counts, together with the check below that every listed name is in the map, mean that
    // the two sets are the same.
    if (names.size() != named.size())
        return false;  // a named snapshot has gone
    for (const std::string& name : names) {
        struct stat st {};
        auto it = named.find(name);
        if (it == named.end() || !SafeFiles::StatAt(dir.Get(), name, st) || !S_ISREG(st.st_mode)) {
            return false;
        }
        const auto bytes =
            ReadRecovery(SafeFiles::Join(genFolder, name), RecoveryFiles::kSnapshotLimit);
        if (!bytes || ValueRules::Hash(*bytes) != it->second)
            return false;
    }
    // Deleting starts after every file has passed, so a mismatch leaves the whole generation in
    // place.
    for (const std::string& name : names) {
        if (::unlinkat(dir.Get(), name.c_str(), 0) != 0 && errno != ENOENT)
            return false;
    }
    // AT_REMOVEDIR fails on a folder that is not empty, so a file added since the listing keeps
    // the folder and the result is false.
    UniqueFd parent = SafeFiles::OpenFolder(folder);
    return ::unlinkat(parent.Get(), record.Generation.c_str(), AT_REMOVEDIR) == 0;
}

}  // namespace

RecoveryDocument::RecoveryDocument(bool present, Producer current, std::optional<std::string> path,
                                   bool dirty, std::optional<std::string> boundHash)
    : present_(present),
      current_(std::move(current)),
      path_(std::move(path)),
      dirty_(dirty),
      boundHash_(std::move(boundHash)) {
    // Tests the member, because the parameter has already been moved from.
    if (!current_)
        throw std::invalid_argument("current");
}

RecoveryChangedElsewhere::RecoveryChangedElsewhere()
    : InvalidDataError(PrivateStorage::kAlreadyOpen) {}

// Goes by type, since the message text is PrivateStorage's own and does not identify this case.
bool RecoveryChangedElsewhere::Is(const std::exception& error) {
    return dynamic_cast<const RecoveryChangedElsewhere*>(&error) != nullptr;
}

bool RecoveryFiles::IsGenerationName(std::string_view name) {
    // "g-" and 32 hex digits make the 34 characters. The name is joined into paths, so this also
    // keeps slashes and dots out of them.
    return name.size() == 34 && name.substr(0, 2) == "g-" && IsLowerHex(name.substr(2), 32);
}

// The hash of the raw file bytes wins, so even a change of spacing counts as a different index.
// The digest of the tree serves records that did not come from Decode.
std::optional<std::string> RecoveryFiles::IndexHash(const std::optional<RecoveryRecord>& record) {
    if (!record)
        return std::nullopt;
    if (record->RawHash)
        return record->RawHash;
    return ValueRules::Digest(record->Index);
}

// Checks the index and, with withDocuments, loads and checks the snapshots. tolerateDamagedCopies
// moves a tab whose snapshot fails into Damaged; faults in the index itself still throw.
RecoveryRecord RecoveryFiles::Decode(const std::string& folder, std::string_view bytes,
                                     bool withDocuments, bool tolerateDamagedCopies) {
    const JsonValue index = ParseIndex(bytes);
    const char* unsupported = "Неподдерживаемая запись восстановления";
    const JsonValue* version = index.Find("version");
    const JsonValue* sessions = index.Find("sessions");
    const JsonValue* active = index.Find("active");
    // Exactly four fields, with the four known ones present, leaves no room for an unknown field.
    if (index.Size() != 4 || !version || !version->IsNumber() || version->ToDouble() != 1.0 ||
        !sessions || !sessions->IsArray() || sessions->Size() > kMaxSessions ||
        !index.Find("generation") || !active) {
        throw InvalidDataError(unsupported);
    }
    const std::string generation = ValueRules::S(index, "generation");
    if (!IsGenerationName(generation)) {
        throw InvalidDataError("Некорректное поколение восстановления");
    }
    if (!active->IsNull() && !active->IsString())
        throw InvalidDataError(unsupported);

    RecoveryRecord record;
    record.Generation = generation;
    if (active->IsString())
        record.Active = active->AsString();
    record.Index = index;
    record.RawHash = ValueRules::Hash(bytes);
    std::set<std::string, std::less<>> seen;
    size_t total = 0;
    const std::string genFolder = SafeFiles::Join(folder, generation);
    for (const JsonValue& entry : sessions->Items()) {
        static const char* const kKeys[] = {"sessionID", "file",      "path",
                                            "dirty",     "boundHash", "sha256"};
        // Six fields and six known keys rule out extras. Code below and in DropGeneration
        // dereferences Find results on the strength of this.
        bool shaped = entry.IsObject() && entry.Size() == 6;
        for (const char* key : kKeys)
            shaped = shaped && entry.Contains(key);
        if (!shaped)
            throw InvalidDataError("Неподдерживаемая вкладка восстановления");
        const JsonValue& id = *entry.Find("sessionID");
        const JsonValue& file = *entry.Find("file");
        // The file name must be the id plus ".qx". Since the id is a parsed GUID, the name cannot
        // lead out of the generation folder, and unique ids mean unique files.
        if (!id.IsString() || !Guid::ParseHyphenated(id.AsString()) ||
            !seen.insert(id.AsString()).second || !file.IsString() ||
            file.AsString() != id.AsString() + ".qx") {
            throw InvalidDataError("Некорректная идентичность вкладки");
        }
        // Without documents, shape and identities are enough; path, dirty, boundHash and the
        // snapshots stay unchecked.
        if (!withDocuments)
            continue;
        RecoveredTab tab;
        tab.Id = id.AsString();
        // Null stands for no link. A relative or empty path, or a hash that is not 64 lower-case
        // hex digits, fails the whole record even when damaged copies are tolerated.
        const JsonValue& path = *entry.Find("path");
        const JsonValue& bound = *entry.Find("boundHash");
        const char* badLink = "Некорректная связь с исходным файлом";
        if (path.IsString() && !path.AsString().empty() && path.AsString().front() == '/') {
            tab.Path = path.AsString();
        } else if (!path.IsNull()) {
            throw InvalidDataError(badLink);
        }
        if (bound.IsString() && IsLowerHex(bound.AsString(), 64)) {
            tab.BoundHash = bound.AsString();
        } else if (!bound.IsNull()) {
            throw InvalidDataError(badLink);
        }
        const JsonValue& dirty = *entry.Find("dirty");
        if (!dirty.IsBool())
            throw InvalidDataError(unsupported);
        tab.Dirty = dirty.AsBool();
        std::optional<std::string> snapshot;
        try {
            snapshot = ReadRecovery(SafeFiles::Join(genFolder, file.AsString()), kSnapshotLimit);
            if (!snapshot) {
                // Raised as an error so that a missing snapshot takes the same route as a damaged
                // one.
                SafeFiles::Fail(ENOENT, "Не удалось открыть файл",
                                SafeFiles::Join(genFolder, file.AsString()));
            }
            total += snapshot->size();
            if (total > kGenerationLimit)
                throw InvalidDataError(kTooMuch);
            const JsonValue* sha = entry.Find("sha256");
            // Compared before decoding, so DocumentCodec gets just the bytes the index vouches
            // for.
            if (!sha->IsString() || ValueRules::Hash(*snapshot) != sha->AsString()) {
                throw InvalidDataError("Снимок восстановления изменён");
            }
            tab.Document = DocumentCodec::Read(*snapshot);
        } catch (const std::bad_alloc&) {
            // Running out of memory says nothing about the copy, so it is not recorded as damage.
            throw;
        } catch (const std::exception& e) {
            // Past the size limit the load ends even in tolerant mode; otherwise the remaining
            // snapshots would still be read one by one.
            if (!tolerateDamagedCopies || total > kGenerationLimit)
                throw;
            // The bytes are there when the hash or the decoding failed, and absent when the read
            // did, in which case no title can be given.
            DamagedTab damaged{tab.Id, snapshot ? TitleIn(*snapshot) : std::nullopt, tab.Path,
                               e.what()};
            record.Damaged.push_back(std::move(damaged));
            continue;
        }
        record.Tabs.push_back(std::move(tab));
    }
    // Looks among the index entries, not the loaded tabs, so Active may name a tab that ended up
    // in Damaged.
    if (record.Active) {
        bool found = false;
        for (const JsonValue& entry : sessions->Items()) {
            found = found || entry.Find("sessionID")->AsString() == *record.Active;
        }
        if (!found)
            throw InvalidDataError("Активная вкладка отсутствует");
    }
    return record;
}

std::optional<RecoveryRecord> RecoveryFiles::Load(const std::string& folder,
                                                  const std::string& name, bool withDocuments) {
    ValidateFolder(folder);
    const auto bytes = ReadIndexFile(SafeFiles::Join(folder, name));
    if (bytes)
        return Decode(folder, *bytes, withDocuments);
    // With a previous index present, a missing current one is an error, not an empty start:
    // returning nullopt would let Write carry on and replace the remaining records. With neither
    // file the result is nullopt.
    if (name == kCurrent && ReadIndexFile(SafeFiles::Join(folder, kPrevious))) {
        throw InvalidDataError(kMissingCurrent);
    }
    return std::nullopt;
}

// Takes no lock itself, so a capture made earlier has to be confirmed with Verify once the lock is
// held.
RecoveryFiles RecoveryFiles::Capture(const std::string& folder) {
    ValidateFolder(folder);
    RecoveryFiles captured;
    captured.folder_ = folder;
    captured.stamp_ = StampOf(folder);
    captured.current_ = ReadIndexFile(SafeFiles::Join(folder, kCurrent));
    captured.previous_ = ReadIndexFile(SafeFiles::Join(folder, kPrevious));
    captured.identity_ = ReferenceIdentity(folder, captured.current_, captured.previous_);
    return captured;
}

// Captures everything again, which reads the files of both referenced generations, so its cost
// grows with their size.
void RecoveryFiles::Verify(const RecoveryFiles& captured) {
    if (!captured.Matches(Capture(captured.folder_)))
        throw InvalidDataError(kStaleCapture);
}

// A folder that was missing at capture may exist by now, so its stamp cannot be compared. It is
// enough that there is still no index and the identity is the same.
void RecoveryFiles::VerifyForNewRoot(const RecoveryFiles& captured) {
    if (captured.stamp_ != "missing") {
        Verify(captured);
        return;
    }
    const RecoveryFiles fresh = Capture(captured.folder_);
    if (fresh.current_ || fresh.previous_ || fresh.identity_ != captured.identity_) {
        throw InvalidDataError("Записи восстановления изменились");
    }
}

// Decodes the captured index bytes, not the file as it is now; the snapshots come from disk and
// are checked against the captured hashes. Damage is tolerated so that one bad copy does not hide
// the other tabs.
std::optional<RecoveryRecord> RecoveryFiles::LoadCaptured(const RecoveryFiles& captured) {
    if (captured.current_)
        return Decode(captured.folder_, *captured.current_, true, true);
    if (captured.previous_)
        throw InvalidDataError(kMissingCurrent);
    return std::nullopt;
}

// Picks the documents that fit the count and size limits by priority, yet returns them in their
// original order. The bytes measured here are the ones Write stores, so the counted size is the
// written size.
std::vector<RecoveryFiles::Chosen> RecoveryFiles::Within(
    const std::vector<const RecoveryWorkspace*>& workspaces,
    const std::optional<std::string>& active) {
    std::vector<std::string> bytes;
    for (const RecoveryWorkspace* w : workspaces) {
        bytes.push_back(JsonWriter::Compact(w->Document.Current()));
    }
    std::vector<size_t> order(workspaces.size());
    for (size_t i = 0; i < order.size(); ++i)
        order[i] = i;
    // Lower goes first: the active document, then unsaved ones, then the rest. The stable sort
    // keeps the given order within a rank.
    auto rank = [&](size_t i) {
        if (active && workspaces[i]->Id == *active)
            return 0;
        return workspaces[i]->Document.Dirty() ? 1 : 2;
    };
    std::stable_sort(order.begin(), order.end(),
                     [&](size_t a, size_t b) { return rank(a) < rank(b); });
    std::vector<bool> selected(workspaces.size(), false);
    size_t count = 0;
    size_t total = 0;
    for (size_t i : order) {
        if (count >= kMaxSessions)
            break;
        // A document too large for the space left is skipped, not the end of the search. If the
        // limit were 100 and the sizes 60, 50 and 30, the first and third would be chosen, 90 in
        // total.
        if (total + bytes[i].size() > kGenerationLimit)
            continue;
        selected[i] = true;
        ++count;
        total += bytes[i].size();
    }
    std::vector<Chosen> chosen;
    for (size_t i = 0; i < workspaces.size(); ++i) {
        if (selected[i])
            chosen.push_back({i, std::move(bytes[i])});
    }
    return chosen;
}

std::string RecoveryFiles::Write(const std::string& folder,
                                 const std::vector<RecoveryWorkspace>& workspaces,
                                 const std::optional<std::string>& active,
                                 const std::optional<std::string>& expectedHash, bool checkIndex,
                                 const Warning& warning) {
    const FileLock lock = TakeLock(folder);
    PersistenceProbe::At("recovery.write-leased", folder);
    // Compared again just before publication, so a change made while the snapshots are being
    // written stops the save.
    const RecoveryFiles captured = Capture(folder);
    // Loaded without documents: a snapshot with altered content does not block a new save, but an
    // index that fails to decode does.
    const std::optional<RecoveryRecord> current = Load(folder, kCurrent, false);
    const std::optional<RecoveryRecord> previous = Load(folder, kPrevious, false);
    // An empty expectedHash means the caller knew of no index, so one that has appeared since also
    // differs. With checkIndex false the save replaces whatever valid index is there.
    if (checkIndex && IndexHash(current) != expectedHash)
        throw RecoveryChangedElsewhere();

    std::vector<const RecoveryWorkspace*> present;
    std::set<std::string, std::less<>> ids;
    for (const RecoveryWorkspace& w : workspaces) {
        // One id twice would share a snapshot file and make an index no one can read back.
        if (!Guid::ParseHyphenated(w.Id) || !ids.insert(w.Id).second)
            throw std::invalid_argument("workspaces");
        // Workspaces without a present document have their ids checked too, but get no snapshot
        // and no index entry.
        if (w.Document.Present())
            present.push_back(&w);
    }
    const std::vector<Chosen> chosen = Within(present, active);

    const std::string generation = NewGeneration();
    const std::string genFolder = SafeFiles::Join(folder, generation);
    struct Written {
        std::string name;
        std::string hash;
    };
    std::vector<Written> written;
    // True once the new index is or may be in place; from then on cleanUp must not touch the
    // snapshots it names.
    bool published = false;
    // Stays false when mkdirat fails, so cleanUp leaves alone a folder this call did not make.
    bool createdFolder = false;
    // Removes just the files that still hold what this call wrote; a foreign or altered file stays
    // and keeps the folder with it. Errors are swallowed so that the exception that stopped the
    // save is the one rethrown.
    auto cleanUp = [&] {
        if (published || !createdFolder)
            return;
        try {
            UniqueFd dir = SafeFiles::OpenFolder(genFolder);
            for (const Written& w : written) {
                const auto bytes = ReadRecovery(SafeFiles::Join(genFolder, w.name), kSnapshotLimit);
                if (bytes && ValueRules::Hash(*bytes) == w.hash) {
                    ::unlinkat(dir.Get(), w.name.c_str(), 0);
                }
            }
            UniqueFd parent = SafeFiles::OpenFolder(folder);
            ::unlinkat(parent.Get(), generation.c_str(), AT_REMOVEDIR);  // only when empty
        } catch (...) {
        }
    };
    std::string indexBytes;
    try {
        {
            UniqueFd parent = SafeFiles::OpenFolder(folder);
            // Fails if the name exists, so a new generation is not mixed with the files of
            // another.
            if (::mkdirat(parent.Get(), generation.c_str(), 0700) != 0) {
                SafeFiles::Fail(errno, "Не удалось создать папку", genFolder);
            }
            createdFolder = true;
        }
        JsonValue sessions = JsonValue::MakeArray();
        // Set only if the active document was among those chosen; Decode rejects an index whose
        // active id has no entry.
        std::optional<std::string> recordedActive;
        for (const Chosen& c : chosen) {
            const RecoveryWorkspace& w = *present[c.index];
            const std::string name = w.Id + ".qx";
            Paths::Atomic(SafeFiles::Join(genFolder, name), c.bytes, kSnapshotLimit);
            const std::string hash = ValueRules::Hash(c.bytes);
            written.push_back({name, hash});
            JsonValue entry = JsonValue::MakeObject();
            entry.Set("sessionID", JsonValue::String(w.Id));
            entry.Set("file", JsonValue::String(name));
            entry.Set("path", w.Document.Path() ? JsonValue::String(*w.Document.Path())
                                                : JsonValue::Null());
            entry.Set("dirty", JsonValue::Bool(w.Document.Dirty()));
            entry.Set("boundHash", w.Document.BoundHash()
                                       ? JsonValue::String(*w.Document.BoundHash())
                                       : JsonValue::Null());
            entry.Set("sha256", JsonValue::String(hash));
            sessions.Push(std::move(entry));
            if (active && w.Id == *active)
                recordedActive = w.Id;
        }
        JsonValue index = JsonValue::MakeObject();
        index.Set("version", JsonValue::Integer(1));
        index.Set("generation", JsonValue::String(generation));
        index.Set("active",
                  recordedActive ? JsonValue::String(*recordedActive) : JsonValue::Null());
        index.Set("sessions", std::move(sessions));
        indexBytes = JsonWriter::Compact(index);
        // ReadIndexFile applies the same limit, so a larger index could be published but not read
        // back.
        if (indexBytes.size() > kIndexLimit)
            throw InvalidDataError(kTooMuch);
        // The new folder does not disturb this check: the captured indexes do not name it, and the
        // stamp rests on creation time or inode, not on modification time.
        Verify(captured);
        try {
            WriteIndex(folder, kCurrent, indexBytes);
        } catch (const PublicationException& e) {
            // The index may already name the new snapshots, so they must survive although the
            // caller still gets the exception.
            if (e.State() == PublicationState::Uncertain)
                published = true;
            throw;
        }
        published = true;
    } catch (...) {
        cleanUp();
        throw;
    }

    // The save has succeeded from here on; trouble with the previous index or with old generations
    // leads to a warning at most.
    bool previousUpdated = true;
    // The old current index moves to previous after the new one is in place, so a failure before
    // that leaves both old indexes as they were.
    if (current) {
        try {
            WriteIndex(folder, kPrevious, JsonWriter::Compact(current->Index));
        } catch (const std::exception&) {
            CallWarning(warning, kPreviousNotUpdated);
            previousUpdated = false;
        }
    }
    // If the update failed, previous.json may still name the older generation, which dropping or
    // tidying would delete.
    if (previousUpdated) {
        // Drops the generation that no index names any more: with current B, previous A and new C,
        // the indexes now name C and B, and A goes. After a restore both old indexes can name the
        // same generation, which must then stay.
        if (previous && (!current || previous->Generation != current->Generation) &&
            previous->Generation != generation) {
            bool dropped = false;
            try {
                dropped = DropGeneration(folder, *previous);
            } catch (const std::exception&) {
                dropped = false;
            }
            if (!dropped)
                CallWarning(warning, kPreviousNotUpdated);
        }
        Tidy(folder, generation, current ? current->Generation : std::string());
    }
    // Equals the RawHash that Decode computes for this index, so it can serve as expectedHash for
    // the next save.
    return ValueRules::Hash(indexBytes);
}

// Copies the captured bytes of both indexes, readable or not, to new files and returns their
// paths. Snapshots are not copied, and the index copies stay if a later step fails.
std::vector<std::string> RecoveryFiles::Preserve(const RecoveryFiles& captured) {
    std::vector<std::string> paths;
    const std::pair<const char*, const std::optional<std::string>*> indexes[] = {
        {kCurrent, &captured.current_}, {kPrevious, &captured.previous_}};
    for (const auto& [name, bytes] : indexes) {
        if (!*bytes)
            continue;
        PersistenceProbe::At(std::string("recovery.copy.") + name, captured.folder_);
        const std::string copyName = "preserved-" + Guid::New().Hex() + "-" + name;
        const std::string path = SafeFiles::Join(captured.folder_, copyName);
        {
            UniqueFd dir = SafeFiles::OpenFolder(captured.folder_);
            // O_EXCL refuses an existing name, so no earlier copy is overwritten.
            UniqueFd file =
                SafeFiles::OpenAt(dir.Get(), copyName, O_WRONLY | O_CREAT | O_EXCL, 0600, path);
            SafeFiles::WriteAll(file.Get(), **bytes, path);
            SafeFiles::Sync(file.Get(), path);
            file.Close(path);
        }
        PersistenceProbe::At(std::string("recovery.verify-copy.") + name, captured.folder_);
        // Read back before returning, so callers replace an index only after its copy has proved
        // identical.
        if (ReadRecovery(path, kIndexLimit) != **bytes) {
            throw IoError("Не удалось проверить сохранённую копию индекса");
        }
        paths.push_back(path);
    }
    return paths;
}

// Removes old generations other than the two given names, and surplus index copies. Works by best
// effort: an IoError or PraloError ends the pass quietly, since the save it follows is already
// complete.
void RecoveryFiles::Tidy(const std::string& folder, const std::string& keepA,
                         const std::string& keepB) {
    try {
        UniqueFd dir = SafeFiles::OpenFolder(folder);
        struct Entry {
            std::string name;
            int64_t written;  // seconds since 1970, UTC
        };
        std::vector<Entry> generations;
        std::vector<Entry> copies;
        for (const std::string& name : SafeFiles::List(dir.Get(), folder)) {
            struct stat st {};
            if (!SafeFiles::StatAt(dir.Get(), name, st))
                continue;
            const Entry e{name, static_cast<int64_t>(st.st_mtim.tv_sec)};
            // Entries that fit neither pattern, such as the indexes themselves, are left alone.
            if (IsGenerationName(name) && S_ISDIR(st.st_mode)) {
                generations.push_back(e);
            } else if (name.rfind("preserved-", 0) == 0 && name.size() > 5 &&
                       name.substr(name.size() - 5) == ".json" && S_ISREG(st.st_mode)) {
                copies.push_back(e);
            }
        }
        auto newestFirst = [](const Entry& a, const Entry& b) { return a.written > b.written; };
        // Newest first, so that the position in each list serves as its age rank below.
        std::stable_sort(generations.begin(), generations.end(), newestFirst);
        std::stable_sort(copies.begin(), copies.end(), newestFirst);
        const int64_t now = std::chrono::duration_cast<std::chrono::seconds>(
                                std::chrono::system_clock::now().time_since_epoch())
                                .count();
        for (size_t i = 0; i < generations.size(); ++i) {
            const Entry& g = generations[i];
            if (g.name == keepA || g.name == keepB)
                continue;
            const std::string path = SafeFiles::Join(folder, g.name);
            Paths::NoLinks(path);
            UniqueFd sub = SafeFiles::OpenAt(dir.Get(), g.name, O_RDONLY | O_DIRECTORY, 0, path);
            const std::vector<std::string> inside = SafeFiles::List(sub.Get(), path);
            // A modification time in the future gives a negative age, which counts as young.
            const int64_t age = now - g.written;
            // The rank also counts the two kept generations when they are among the newest.
            const bool recent = i < 30;
            // A folder with content stays for seven days among the 30 newest and for one day
            // beyond them; an empty one goes at once. At three days old, rank 5 stays and rank 40
            // goes.
            if (!inside.empty() && age < 7 * kDay && (recent || age < kDay))
                continue;
            for (const std::string& name : inside) {
                struct stat st {};
                if (SafeFiles::StatAt(sub.Get(), name, st) && !S_ISDIR(st.st_mode)) {
                    ::unlinkat(sub.Get(), name.c_str(), 0);  // a link goes, its target stays
                }
            }
            SafeFiles::RemoveTree(dir.Get(), g.name, path);
        }
        // The 20 newest copies stay at any age; from the 21st on, a copy goes once it is more than
        // a day old.
        for (size_t i = 20; i < copies.size(); ++i) {
            if (now - copies[i].written > kDay) {
                ::unlinkat(dir.Get(), copies[i].name.c_str(), 0);
            }
        }
    } catch (const IoError&) {
    } catch (const PraloError&) {
    }
}

// Makes an empty generation current while keeping the old records: both raw indexes are copied
// aside, and a readable old one becomes previous. A capture passed in ties the reset to the state
// the caller saw; otherwise the state is captured now.
RecoveryFiles::ResetResult RecoveryFiles::StartFreshPreserving(
    const std::string& folder, const std::optional<RecoveryFiles>& given) {
    const RecoveryFiles captured = given ? *given : Capture(folder);
    if (captured.folder_ != folder)
        throw InvalidDataError("Изменился путь восстановления");
    const FileLock lock = TakeLock(folder);
    VerifyForNewRoot(captured);
    PersistenceProbe::At("recovery.leased", folder);
    // A strict decode with documents, so one damaged snapshot makes the generation unreadable.
    // RestorePreviousPreserving demands the same of the index it restores.
    auto decodes = [&](const std::optional<std::string>& bytes) {
        if (!bytes)
            return false;
        try {
            Decode(folder, *bytes, true);
            return true;
        } catch (const std::exception&) {
            return false;
        }
    };
    const bool currentReadable = decodes(captured.current_);
    // Tried only when the current index fails, because just one of them can become the fallback.
    const bool previousReadable = !currentReadable && decodes(captured.previous_);
    const std::vector<std::string> preserved = Preserve(captured);
    // Checked again because the copying took time. The copies themselves do not count as a change,
    // as they lie outside the captured generations.
    VerifyForNewRoot(captured);

    const std::string generation = NewGeneration();
    {
        UniqueFd parent = SafeFiles::OpenFolder(folder);
        if (::mkdirat(parent.Get(), generation.c_str(), 0700) != 0) {
            SafeFiles::Fail(errno, "Не удалось создать папку", SafeFiles::Join(folder, generation));
        }
    }
    // The same four fields as in Write; Decode rejects an index with any other set.
    JsonValue index = JsonValue::MakeObject();
    index.Set("version", JsonValue::Integer(1));
    index.Set("generation", JsonValue::String(generation));
    index.Set("active", JsonValue::Null());
    index.Set("sessions", JsonValue::MakeArray());
    const std::string bytes = JsonWriter::Compact(index);
    bool priorWritten = false;
    try {
        // The fallback is written before the empty index. In the reverse order, a failure in
        // between could leave a readable old current generation named by neither index. With
        // nothing readable, previous.json stays as it is.
        if (currentReadable || previousReadable) {
            PersistenceProbe::At("recovery.prior", folder);
            WriteIndex(folder, kPrevious,
                       currentReadable ? *captured.current_ : *captured.previous_);
            priorWritten = true;
        }
        PersistenceProbe::At("recovery.current", folder);
        WriteIndex(folder, kCurrent, bytes);
    } catch (...) {
        // The text depends on whether the fallback was written, and lists the copies in both
        // cases; the original exception goes along as the cause.
        const std::string prefix =
            priorWritten ? "Новый сеанс не подтверждён; резервное поколение доступно. Сохранённые "
                           "копии: "
                         : "Сброс не завершён; исходный текущий индекс сохранён. Копии: ";
        throw MaintenanceException(prefix + Joined(preserved), std::current_exception());
    }
    ResetResult result;
    result.Published = true;
    // Lets the caller's next Write check against the new index, as after an ordinary save.
    result.IndexHash = ValueRules::Hash(bytes);
    result.Message = std::string(priorWritten ? "Прежнее поколение доступно. "
                                              : "Читаемого резервного поколения нет. ") +
                     "Исходные записи сохранены: " + Joined(preserved);
    result.Preserved = preserved;
    return result;
}

void RecoveryFiles::RestorePreviousPreserving(const std::string& folder,
                                              const std::optional<RecoveryFiles>& given) {
    const RecoveryFiles captured = given ? *given : Capture(folder);
    if (captured.folder_ != folder)
        throw InvalidDataError("Изменился путь восстановления");
    const FileLock lock = TakeLock(folder);
    Verify(captured);
    if (!captured.previous_)
        throw InvalidDataError("Предыдущее поколение недоступно");
    // Run for its checks alone, the result being dropped: a missing or altered snapshot throws
    // here, before anything is written.
    Decode(folder, *captured.previous_, true);
    Preserve(captured);
    Verify(captured);
    PersistenceProbe::At("recovery.restore-current", folder);
    // Writes the captured bytes, not a new serialisation, so the restored index keeps its hash.
    WriteIndex(folder, kCurrent, *captured.previous_);
}

}  // namespace daduz
