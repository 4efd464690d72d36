/*
 * Keeps a document's versions as snapshot files next to an index that names them. Append writes
 * the snapshot first and its index row second, then deletes retired snapshots that neither index
 * generation names. Read goes the other way, from a row of the current index to its file, and
 * trusts the content only after its hash and document id match. Failures are mostly thrown as
 * InvalidDataError; trouble while deleting old copies becomes a warning, since the new version is
 * saved by then.
 */
#include "core/storage/DocumentHistory.h"

#include <sys/stat.h>
#include <unistd.h>

#include <chrono>
#include <set>

#include <fmt/format.h>

#include "core/base/Errors.h"
#include "core/base/Guid.h"
#include "core/json/JsonWriter.h"
#include "core/json/ValueRules.h"
#include "core/storage/DocumentCodec.h"
#include "core/storage/DocumentsHost.h"
#include "core/storage/Paths.h"
#include "core/storage/Publication.h"
#include "core/storage/SafeFiles.h"

namespace daduz {

namespace {

constexpr const char* kBadEntry = "Неверная запись истории";
// The full member set of an index row; CheckItem refuses any other name and any count but eight,
// so a new member has to be added in both places and in Append.
constexpr const char* kKeys[] = {"id",         "file",      "documentID", "sessionID",
                                 "sourcePath", "createdAt", "sha256",     "title"};

// False for empty text. Signs and spaces are refused too, so std::stoi on the short pieces checked
// here cannot throw.
bool IsDigits(std::string_view s) {
    for (char c : s) {
        if (c < '0' || c > '9')
            return false;
    }
    return !s.empty();
}

bool IsLowerHex64(std::string_view s) {
    if (s.size() != 64)
        return false;
    for (char c : s) {
        if (!((c >= '0' && c <= '9') || (c >= 'a' && c <= 'f')))
            return false;
    }
    return true;
}

// Only a missing file gives none; other failures stay exceptions. RemoveOwned relies on the
// difference: it takes InvalidDataError as a reason to keep the file and lets an IoError out.
std::optional<std::string> ReadSnapshot(const std::string& path, const char* failure) {
    Paths::NoLinks(path);
    try {
        return Paths::ReadBounded(
            path, DocumentHistory::kSnapshotLimit,
            [failure] { return std::make_exception_ptr(InvalidDataError(failure)); },
            [] { return std::make_exception_ptr(IoError("Файл изменился при чтении")); },
            [failure] { return std::make_exception_ptr(InvalidDataError(failure)); }, true);
    } catch (const FileMissingError&) {
        return std::nullopt;
    }
}

}  // namespace

bool DocumentHistory::IsTimestamp(std::string_view t) {
    // YYYY-MM-DDTHH:MM:SS[.fraction](Z|+HH:MM|-HH:MM)
    if (t.size() < 20 || t[4] != '-' || t[7] != '-' || (t[10] != 'T' && t[10] != ' ') ||
        t[13] != ':' || t[16] != ':') {
        return false;
    }
    if (!IsDigits(t.substr(0, 4)) || !IsDigits(t.substr(5, 2)) || !IsDigits(t.substr(8, 2)) ||
        !IsDigits(t.substr(11, 2)) || !IsDigits(t.substr(14, 2)) || !IsDigits(t.substr(17, 2))) {
        return false;
    }
    const int month = std::stoi(std::string(t.substr(5, 2)));
    const int day = std::stoi(std::string(t.substr(8, 2)));
    if (month < 1 || month > 12 || day < 1 || day > 31 ||
        std::stoi(std::string(t.substr(11, 2))) > 23 ||
        std::stoi(std::string(t.substr(14, 2))) > 59 ||
        std::stoi(std::string(t.substr(17, 2))) > 59) {
        return false;
    }
    std::string_view rest = t.substr(19);
    if (!rest.empty() && rest[0] == '.') {
        // n counts the dot as well: ".1234567" gives 8, the longest accepted and what Now writes.
        // A lone dot gives 1 and is refused, as are eight digits, which give 9.
        size_t n = 1;
        while (n < rest.size() && rest[n] >= '0' && rest[n] <= '9')
            ++n;
        if (n == 1 || n > 8)
            return false;
        rest.remove_prefix(n);
    }
    if (rest == "Z")
        return true;
    // The length is tested first, so the indexes after it are valid; "+00:00" has exactly 6
    // characters.
    return rest.size() == 6 && (rest[0] == '+' || rest[0] == '-') && IsDigits(rest.substr(1, 2)) &&
           rest[3] == ':' && IsDigits(rest.substr(4, 2)) &&
           std::stoi(std::string(rest.substr(1, 2))) <= 14;
}

std::string DocumentHistory::Now() {
    using namespace std::chrono;
    const auto now = system_clock::now();
    // Ticks of 100 ns, 10,000,000 to the second, which gives seven fraction digits. 12,500,000
    // ticks are second 1 and remainder 2,500,000, written ".2500000"; the zero padding keeps a
    // small remainder in its place.
    const auto ticks = duration_cast<nanoseconds>(now.time_since_epoch()).count() / 100;
    const time_t seconds = static_cast<time_t>(ticks / 10'000'000);
    struct tm utc {};
    gmtime_r(&seconds, &utc);
    return fmt::format("{:04}-{:02}-{:02}T{:02}:{:02}:{:02}.{:07}+00:00", utc.tm_year + 1900,
                       utc.tm_mon + 1, utc.tm_mday, utc.tm_hour, utc.tm_min, utc.tm_sec,
                       ticks % 10'000'000);
}

DocumentHistory::DocumentHistory(const std::string& baseFolder, const std::string& documentId,
                                 int32_t limit)
    : documentId_(documentId), limit_(limit) {
    // The id becomes a folder name below, so it has to be a GUID before any path is built from it.
    if (!Guid::IsGuid(documentId) || limit < 1 || limit > 128) {
        throw InvalidDataError("Неверная история документа");
    }
    folder_ = SafeFiles::Join(SafeFiles::Join(baseFolder, "history"), documentId);
    // Built here and not in the initializer list because it needs folder_. The callback holds
    // `this`, so the object must stay at its address while the store can call it.
    store_.emplace(
        folder_, limit, [this](const JsonValue& item) { CheckItem(item); }, kIndexLimit);
}

// Accepts a row only when its members are well formed and its snapshot is on disk. The content is
// not read here; Read compares it with the hash.
void DocumentHistory::CheckItem(const JsonValue& item) const {
    if (item.Size() != 8)
        throw InvalidDataError(kBadEntry);
    for (const auto& member : item.Members()) {
        bool known = false;
        for (const char* key : kKeys)
            known = known || *member.first == key;
        if (!known)
            throw InvalidDataError(kBadEntry);
    }
    const std::string& id = ValueRules::S(item, "id");
    const std::string& file = ValueRules::S(item, "file");
    if (ValueRules::S(item, "documentID") != documentId_ ||
        !Guid::IsGuid(ValueRules::S(item, "sessionID")) || file != id + ".qx" ||
        !IsLowerHex64(ValueRules::S(item, "sha256")) ||
        !IsTimestamp(ValueRules::S(item, "createdAt"))) {
        throw InvalidDataError(kBadEntry);
    }
    // Used without a null test: eight members with known names leave none missing, provided names
    // do not repeat.
    const JsonValue* source = item.Find("sourcePath");
    if (!source->IsNull() && !source->IsString())
        throw InvalidDataError(kBadEntry);
    ValueRules::S(item, "title");
    const char* missing = "Снимок истории отсутствует или превышает предел";
    // A name with a separator would lead out of the history folder.
    if (file.find('/') != std::string::npos)
        throw InvalidDataError(missing);
    const std::string path = SafeFiles::Join(folder_, file);
    Paths::NoLinks(path);
    struct stat st {};
    // lstat judges a link itself, not its target, so a link is not a regular file here. A snapshot
    // of exactly kSnapshotLimit bytes passes.
    if (::lstat(path.c_str(), &st) != 0 || !S_ISREG(st.st_mode) ||
        static_cast<size_t>(st.st_size) > kSnapshotLimit) {
        throw InvalidDataError(missing);
    }
}

void DocumentHistory::Append(const JsonValue& document, const std::string& workspaceId,
                             const std::optional<std::string>& sourcePath) {
    DocumentsHost::ValidateDocument(document);
    const JsonValue* id = document.Find("id");
    if (!id || !id->IsString() || id->AsString() != documentId_ || !Guid::IsGuid(workspaceId)) {
        throw InvalidDataError("Неверное происхождение снимка");
    }
    // An index that failed to load is left alone, and this comes before anything is written to
    // disk.
    if (store_->LoadError())
        throw InvalidDataError(*store_->LoadError());
    const std::string bytes = JsonWriter::Compact(document);
    if (bytes.size() > kSnapshotLimit)
        throw InvalidDataError("Слишком много данных");
    const std::string hash = ValueRules::Hash(bytes);
    // Only the newest row is compared: saving A, A, B, A keeps three snapshots, A, B, A.
    const auto rows = ManagedStore::Rows(store_->Index());
    if (!rows.empty()) {
        const JsonValue* last = rows.back()->Find("sha256");
        if (last && last->IsString() && last->AsString() == hash)
            return;
    }

    Paths::NoLinks(folder_);
    SafeFiles::CreateFolders(folder_, 0700);
    const std::string snapshotId = Guid::New().Hyphenated();
    const std::string file = snapshotId + ".qx";
    const std::string path = SafeFiles::Join(folder_, file);
    struct stat st {};
    // Paths::Atomic below could replace an existing file, so a taken name is refused first.
    if (::lstat(path.c_str(), &st) == 0)
        throw InvalidDataError("Конфликт снимка истории");
    // Must come before the index change: CheckItem refuses a row whose snapshot is not there.
    Paths::Atomic(path, bytes, kSnapshotLimit);

    JsonValue item = JsonValue::MakeObject();
    item.Set("id", JsonValue::String(snapshotId));
    item.Set("file", JsonValue::String(file));
    item.Set("documentID", JsonValue::String(documentId_));
    item.Set("sessionID", JsonValue::String(workspaceId));
    item.Set("sourcePath", sourcePath ? JsonValue::String(*sourcePath) : JsonValue::Null());
    item.Set("createdAt", JsonValue::String(Now()));
    item.Set("sha256", JsonValue::String(hash));
    item.Set("title", JsonValue::String(ValueRules::S(document, "title")));
    try {
        store_->Mutate(
            [&](JsonValue::Array& items) {
                items.push_back(item);
                // Oldest rows go first: with a limit of 3, adding d to a, b, c leaves b, c, d.
                // Their files stay for now; the cleanup below decides about them.
                while (items.size() > static_cast<size_t>(limit_))
                    items.erase(items.begin());
            },
            false, 0);
    } catch (const PublicationException& e) {
        if (e.State() == PublicationState::Uncertain)
            throw;  // the index may name it already
        // The index did not take the row, so its snapshot is removed again. A failure to do so is
        // swallowed, and the `throw` after it passes on the original error.
        try {
            RemoveOwned(item);
        } catch (...) {
        }
        throw;
    } catch (...) {
        try {
            RemoveOwned(item);
        } catch (...) {
        }
        throw;
    }
    maintenanceWarning_ = store_->MaintenanceWarning();

    // Files named by the current or the previous generation must survive, so that either index
    // still finds its snapshots. A row just pushed out by the limit may still be in the previous
    // one.
    std::set<std::string, std::less<>> named;
    for (const JsonValue* row : ManagedStore::Rows(store_->Index())) {
        if (const JsonValue* f = row->Find("file"); f && f->IsString())
            named.insert(f->AsString());
    }
    for (const JsonValue& row : store_->PreviousItems()) {
        if (const JsonValue* f = row.Find("file"); f && f->IsString())
            named.insert(f->AsString());
    }
    for (const JsonValue& retired : store_->RetiredItems()) {
        const JsonValue* f = retired.Find("file");
        if (!f || !f->IsString() || named.count(f->AsString()))
            continue;
        try {
            RemoveOwned(retired);
        } catch (...) {
            // The new version is already saved, so this must not look like a failed Append. It
            // replaces any warning taken from the store above.
            maintenanceWarning_ =
                "Версия сохранена. Не удалось удалить устаревшие копии из истории. Если сообщение "
                "повторится, обратитесь в поддержку.";
        }
    }
}

// The item must still equal a row of the current index, so one the caller kept from before a
// change is refused instead of opening a file the index no longer names.
JsonValue DocumentHistory::Read(const JsonValue& item) const {
    bool present = false;
    for (const JsonValue* row : ManagedStore::Rows(store_->Index())) {
        present = present || JsonValue::DeepEquals(*row, item);
    }
    if (!present)
        throw InvalidDataError("История изменилась. Повторите действие");
    const std::string path = SafeFiles::Join(folder_, ValueRules::S(item, "file"));
    const std::optional<std::string> bytes = ReadSnapshot(path, "Снимок недоступен");
    if (!bytes)
        throw InvalidDataError("Снимок недоступен");
    // Compared before parsing, over the stored bytes, so a damaged snapshot is reported as such
    // and not as a format error.
    if (ValueRules::Hash(*bytes) != ValueRules::S(item, "sha256")) {
        throw InvalidDataError("Снимок истории повреждён; исходные данные сохранены");
    }
    // Goes through the codec, so DocumentCodec::LastStripped on this thread then tells about this
    // snapshot.
    JsonValue document = DocumentCodec::Read(*bytes);
    const JsonValue* id = document.Find("id");
    if (!id || !id->IsString() || id->AsString() != documentId_) {
        throw InvalidDataError("Снимок относится к другому документу");
    }
    return document;
}

void DocumentHistory::RemoveOwned(const JsonValue& item) const {
    const JsonValue* id = item.Find("id");
    const JsonValue* file = item.Find("file");
    const JsonValue* sha = item.Find("sha256");
    // A row without a proper id, file and hash deletes nothing. The file name has to be the GUID
    // plus ".qx", which keeps the unlink below inside the folder.
    if (!id || !id->IsString() || !Guid::IsGuid(id->AsString()) || !file || !file->IsString() ||
        file->AsString() != id->AsString() + ".qx" || !sha || !sha->IsString()) {
        return;
    }
    const std::string path = SafeFiles::Join(folder_, file->AsString());
    Paths::NoLinks(path);
    UniqueFd dir;
    try {
        dir = SafeFiles::OpenFolder(folder_);
    } catch (const FileMissingError&) {
        return;
    }
    std::optional<std::string> bytes;
    try {
        bytes = ReadSnapshot(path, "Снимок недоступен");
    } catch (const InvalidDataError&) {
        return;  // over the limit: not ours to delete
    }
    // A file whose content differs from the row's hash is kept, since it is no longer the snapshot
    // the row names.
    if (!bytes || ValueRules::Hash(*bytes) != sha->AsString())
        return;
    // A file that has gone meanwhile counts as removed.
    if (::unlinkat(dir.Get(), file->AsString().c_str(), 0) != 0 && errno != ENOENT) {
        SafeFiles::Fail(errno, "Не удалось удалить файл", path);
    }
}

}  // namespace daduz
