/*
 * Keeps a validated JSON index in memory in step with its current and previous generations on
 * disk. A change passes through three stages: Prepare builds and checks the new index, WriteOut
 * compares the files with the remembered hashes and replaces them under the write lock, and Take
 * brings the result into memory. The revision number ties a prepared change to the state it was
 * made from. At most one prepared change is pending, and Settle must end it before another change
 * or a recovery starts.
 */
#include "core/storage/ManagedStore.h"

#include <set>

#include "core/base/Errors.h"
#include "core/base/Guid.h"
#include "core/culture/R.h"
#include "core/json/JsonWriter.h"
#include "core/json/ValueRules.h"
#include "core/storage/FileLock.h"
#include "core/storage/Paths.h"
#include "core/storage/PrivateStorage.h"
#include "core/storage/SafeFiles.h"

namespace daduz {

namespace {
constexpr const char* kTooMuch = "Слишком много данных";
constexpr const char* kIndex = "index.json";
constexpr const char* kPrevious = "previous.json";
}  // namespace

JsonValue ManagedStore::EmptyIndex() {
    JsonValue index = JsonValue::MakeObject();
    index.Set("version", JsonValue::Integer(1));
    index.Set("items", JsonValue::MakeArray());
    return index;
}

// Limits of zero or less become 0 rather than wrapping to a huge size_t. Failures while reading
// end up in loadError_, which makes Prepare refuse every change, so files that could not be
// understood are not overwritten by an ordinary edit.
ManagedStore::ManagedStore(std::string folder, int32_t maxItems, ItemValidator itemValidator,
                           int32_t maxBytes)
    : folder_(std::move(folder)),
      maxItems_(maxItems > 0 ? static_cast<size_t>(maxItems) : 0),
      itemValidator_(std::move(itemValidator)),
      maxBytes_(maxBytes > 0 ? static_cast<size_t>(maxBytes) : 0),
      index_(EmptyIndex()) {
    if (!PrivateStorage::InsideRuntime(folder_)) {
        // Nothing outside the private folder is read at all.
        loadError_ = "Библиотека вне частного хранилища";
        return;
    }
    try {
        Paths::NoLinks(folder_);
        if (auto bytes = ReadIndexFile(kIndex)) {
            // Hashed before parsing: a damaged index keeps its hash, and RecoverPrevious needs
            // that to see that the file is still the one found here.
            indexHash_ = ValueRules::Hash(*bytes);
            index_ = ParseIndex(*bytes);
        }
    } catch (const std::exception& e) {
        loadError_ = R::Reason(e);
    }
    // Read in a block of its own, so that a damaged current index does not keep the previous one
    // from being loaded. Both reasons are joined when both files fail.
    try {
        if (auto bytes = ReadIndexFile(kPrevious)) {
            previousHash_ = ValueRules::Hash(*bytes);
            previous_ = ParseIndex(*bytes);
        }
    } catch (const std::exception& e) {
        loadError_ =
            (loadError_ ? *loadError_ + "; " : std::string()) + "Предыдущее поколение: " + R::Reason(e);
    }
}

std::string ManagedStore::File(const char* name) const {
    return SafeFiles::Join(folder_, name);
}

std::optional<std::string> ManagedStore::ReadIndexFile(const char* name) const {
    return ReadIn(folder_, name, maxBytes_);
}

JsonValue ManagedStore::ParseIndex(std::string_view bytes) const {
    JsonValue index = PrivateStorage::ParseObject(bytes, maxBytes_, kTooMuch,
                                                  "Повторное поле индекса", "Повреждён индекс");
    CheckIndex(index);
    return index;
}

// Applied to what is read from disk and to what a change produces, so a change cannot write an
// index that the next load with the same limits and validator would refuse. Exactly two fields are
// accepted: an unknown third one is an error, not something dropped at the next write.
void ManagedStore::CheckIndex(const JsonValue& index) const {
    const JsonValue* version = index.Find("version");
    const JsonValue* items = index.Find("items");
    if (index.Size() != 2 || !version || !version->IsNumber() || version->ToDouble() != 1.0 ||
        !items || !items->IsArray() || items->Size() > maxItems_) {
        throw InvalidDataError("Неподдерживаемый индекс библиотеки");
    }
    std::set<std::string, std::less<>> ids;
    for (const JsonValue& item : items->Items()) {
        const JsonValue* id = item.IsObject() ? item.Find("id") : nullptr;
        // insert reports false for an id already in the set, so a duplicate is refused like a
        // malformed id.
        if (!id || !id->IsString() || !Guid::IsGuid(id->AsString()) ||
            !ids.insert(id->AsString()).second) {
            throw InvalidDataError("Неверная идентичность библиотеки");
        }
        if (itemValidator_)
            itemValidator_(item);
    }
}

FileLock ManagedStore::TakeLock() const {
    if (!PrivateStorage::InsideRuntime(folder_)) {
        throw InvalidDataError("Недопустимое частное хранилище");
    }
    return PrivateStorage::TakeWriteLock(folder_, ".write.lock");
}

void ManagedStore::Mutate(const Change& change, bool checkRevision, int64_t expectedRevision) {
    const std::shared_ptr<Prepared> prepared = Prepare(change, checkRevision, expectedRevision);
    prepared->write.Run();
    Apply(*prepared);
}

std::shared_ptr<ManagedStore::Prepared> ManagedStore::Prepare(const Change& change, bool checkRevision,
                                                              int64_t expectedRevision,
                                                              std::function<void()> underLock) {
    // Comes before the revision check, since taking in a finished write raises revision_; a caller
    // still expecting the older number is then refused.
    Settle();
    retired_.clear();
    maintenanceWarning_.reset();
    if (loadError_) {
        throw InvalidDataError("Исходная библиотека сохранена; изменения заблокированы: " +
                               *loadError_);
    }
    if (checkRevision && revision_ != expectedRevision) {
        throw InvalidDataError("Библиотека изменилась; повторите действие");
    }
    if (!PrivateStorage::InsideRuntime(folder_)) {
        throw InvalidDataError("Недопустимое частное хранилище");
    }
    // The change edits `working`, and index_ is assigned only later, in Take. A change that throws
    // or fails a check leaves the current index and its revision in place.
    JsonValue working = index_;
    change(working.Find("items")->Items());
    CheckIndex(working);
    auto prepared = std::make_shared<Prepared>();
    prepared->folder = folder_;
    prepared->maxBytes = maxBytes_;
    prepared->indexHash = indexHash_;
    prepared->previousHash = previousHash_;
    // A change made at revision 7 is taken in only while revision_ is still 7; Take then moves it
    // to 8.
    prepared->revision = revision_;
    prepared->next = working;
    prepared->bytes = JsonWriter::Compact(prepared->next);
    if (prepared->bytes.size() > maxBytes_)
        throw InvalidDataError("Библиотека превышает предел");
    // An unchanged index still goes through the write, which checks the files against their
    // hashes, but it replaces nothing and does not raise the revision.
    prepared->unchanged = JsonValue::DeepEquals(prepared->next, index_);
    prepared->underLock = std::move(underLock);
    // Shared with the caller, so Settle can still finish the change when the caller has let go of
    // it.
    pending_ = prepared;
    return prepared;
}

std::optional<std::string> ManagedStore::ReadIn(const std::string& folder, const char* name,
                                                size_t maxBytes) {
    return PrivateStorage::Read(SafeFiles::Join(folder, name), maxBytes,
                                {kTooMuch, "Список таблиц изменился. Повторите действие",
                                 "Вместо файла библиотеки обнаружена папка"});
}

// Touches nothing but `prepared`: it runs on any thread.
void ManagedStore::WriteOut(Prepared& prepared) {
    // Taken before the files are read: a writer that respects this lock cannot slip in between the
    // comparison and the replacement.
    const FileLock lock = PrivateStorage::TakeWriteLock(prepared.folder, ".write.lock");
    const std::optional<std::string> indexBytes = ReadIn(prepared.folder, kIndex, prepared.maxBytes);
    const std::optional<std::string> previousBytes = ReadIn(prepared.folder, kPrevious, prepared.maxBytes);
    if (PrivateStorage::HashOf(indexBytes) != prepared.indexHash ||
        PrivateStorage::HashOf(previousBytes) != prepared.previousHash) {
        throw InvalidDataError(PrivateStorage::kAlreadyOpen);
    }
    if (prepared.unchanged)
        return;
    if (prepared.underLock)
        prepared.underLock();
    // Renamed over the old index only once complete: cut short, the old index stands.
    Paths::Atomic(SafeFiles::Join(prepared.folder, kIndex), prepared.bytes, prepared.maxBytes);
    // Also tells Take that an older index existed. The very first write leaves it empty, and then
    // there is no previous generation to save or remember.
    prepared.replacedBytes = indexBytes;
    if (!indexBytes)
        return;
    // The new index is already in place here, so a failed backup is only flagged. Thrown, it would
    // make a saved change look like a failed one.
    try {
        Paths::Atomic(SafeFiles::Join(prepared.folder, kPrevious), *indexBytes, prepared.maxBytes);
    } catch (const std::exception&) {
        prepared.previousFailed = true;
    }
}

void ManagedStore::Settle() {
    // Moving the pointer out empties pending_, while the local one keeps the change alive until
    // both callbacks are done.
    if (const std::shared_ptr<Prepared> pending = std::move(pending_))
        pending->write.Settle([&] { return pending->revision == revision_; }, [&] { Take(*pending); });
}

bool ManagedStore::Apply(Prepared& prepared) {
    if (pending_.get() == &prepared)
        pending_.reset();
    return prepared.write.Apply([&] { return prepared.revision == revision_; }, [&] { Take(prepared); });
}

void ManagedStore::Take(Prepared& prepared) {
    retired_.clear();
    maintenanceWarning_.reset();
    if (prepared.unchanged)
        return;
    const JsonValue replaced = index_;
    index_ = prepared.next;
    indexHash_ = ValueRules::Hash(prepared.bytes);
    ++revision_;
    if (!prepared.replacedBytes)
        return;
    // previous_ and previousHash_ go on describing the older generation, and no rows are retired,
    // since that generation was not replaced.
    if (prepared.previousFailed) {
        maintenanceWarning_ = prepared.warning =
            "Изменения сохранены. Не удалось обновить резервную копию библиотеки. Проверьте "
            "доступ к папке и свободное место.";
        return;
    }
    // The rows of the generation that drops out. With A as previous and B as current, writing C
    // makes B the previous one and hands out the rows of A.
    retired_ = prepared.retired = previous_ ? SnapshotRows(*previous_) : std::vector<JsonValue>{};
    previous_ = replaced;
    previousHash_ = ValueRules::Hash(*prepared.replacedBytes);
}

// Works with loadError_ set, unlike Prepare, and clears it at the end. Both files must still match
// the remembered hashes, and the previous one must parse, before anything is written.
void ManagedStore::RecoverPrevious() {
    Settle();
    const FileLock lock = TakeLock();
    const std::optional<std::string> previousBytes = ReadIndexFile(kPrevious);
    if (PrivateStorage::HashOf(previousBytes) != previousHash_) {
        throw InvalidDataError(PrivateStorage::kAlreadyOpen);
    }
    if (!previousBytes)
        throw InvalidDataError("Предыдущая версия недоступна");
    const JsonValue recovered = ParseIndex(*previousBytes);
    const std::optional<std::string> indexBytes = ReadIndexFile(kIndex);
    if (PrivateStorage::HashOf(indexBytes) != indexHash_) {
        throw InvalidDataError(PrivateStorage::kAlreadyOpen);
    }
    // The index about to be replaced is first copied under a fresh name, readable or not, so
    // recovery does not destroy it.
    if (indexBytes) {
        Paths::Atomic(SafeFiles::Join(folder_, "unreadable-" + Guid::New().Hex() + ".json"),
                      *indexBytes, indexBytes->size());
    }
    Paths::Atomic(File(kIndex), *previousBytes, previousBytes->size());
    index_ = recovered;
    previous_ = recovered;
    loadError_.reset();
    // The previous bytes were written out unaltered, so both files now have the same content and
    // share one hash.
    indexHash_ = previousHash_ = ValueRules::Hash(*previousBytes);
    ++revision_;
    retired_.clear();
    maintenanceWarning_.reset();
}

// The pointers lead into `index` and hold only while it lives and its items are not changed;
// SnapshotRows gives copies for longer use. Entries that are not objects are left out.
std::vector<const JsonValue*> ManagedStore::Rows(const JsonValue& index) {
    std::vector<const JsonValue*> rows;
    const JsonValue* items = index.Find("items");
    if (!items || !items->IsArray())
        return rows;
    for (const JsonValue& item : items->Items()) {
        if (item.IsObject())
            rows.push_back(&item);
    }
    return rows;
}

std::vector<JsonValue> ManagedStore::SnapshotRows(const JsonValue& index) {
    std::vector<JsonValue> rows;
    for (const JsonValue* row : Rows(index))
        rows.push_back(*row);
    return rows;
}

std::vector<JsonValue> ManagedStore::PreviousItems() const {
    return previous_ ? SnapshotRows(*previous_) : std::vector<JsonValue>{};
}

}  // namespace daduz
