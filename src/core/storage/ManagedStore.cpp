#include "core/storage/ManagedStore.h"

#include <set>

#include "core/base/Errors.h"
#include "core/base/Guid.h"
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
            indexHash_ = ValueRules::Hash(*bytes);
            index_ = ParseIndex(*bytes);
        }
    } catch (const std::exception& e) {
        loadError_ = e.what();
    }
    try {
        if (auto bytes = ReadIndexFile(kPrevious)) {
            previousHash_ = ValueRules::Hash(*bytes);
            previous_ = ParseIndex(*bytes);
        }
    } catch (const std::exception& e) {
        loadError_ =
            (loadError_ ? *loadError_ + "; " : std::string()) + "Предыдущее поколение: " + e.what();
    }
}

std::string ManagedStore::File(const char* name) const {
    return SafeFiles::Join(folder_, name);
}

std::optional<std::string> ManagedStore::ReadIndexFile(const char* name) const {
    return PrivateStorage::Read(File(name), maxBytes_,
                                {kTooMuch, "Список таблиц изменился. Повторите действие",
                                 "Вместо файла библиотеки обнаружена папка"});
}

JsonValue ManagedStore::ParseIndex(std::string_view bytes) const {
    JsonValue index = PrivateStorage::ParseObject(bytes, maxBytes_, kTooMuch,
                                                  "Повторное поле индекса", "Повреждён индекс");
    CheckIndex(index);
    return index;
}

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
    retired_.clear();
    maintenanceWarning_.reset();
    if (loadError_) {
        throw InvalidDataError("Исходная библиотека сохранена; изменения заблокированы: " +
                               *loadError_);
    }
    if (checkRevision && revision_ != expectedRevision) {
        throw InvalidDataError("Библиотека изменилась; повторите действие");
    }
    const FileLock lock = TakeLock();
    const std::optional<std::string> indexBytes = ReadIndexFile(kIndex);
    const std::optional<std::string> previousBytes = ReadIndexFile(kPrevious);
    if (PrivateStorage::HashOf(indexBytes) != indexHash_ ||
        PrivateStorage::HashOf(previousBytes) != previousHash_) {
        throw InvalidDataError(PrivateStorage::kAlreadyOpen);
    }
    JsonValue working = index_;
    change(working.Find("items")->Items());
    CheckIndex(working);
    const JsonValue next = working;
    const std::string bytes = JsonWriter::Compact(next);
    if (bytes.size() > maxBytes_)
        throw InvalidDataError("Библиотека превышает предел");
    if (JsonValue::DeepEquals(next, index_))
        return;

    Paths::Atomic(File(kIndex), bytes, maxBytes_);
    const JsonValue replaced = index_;
    index_ = next;
    indexHash_ = ValueRules::Hash(bytes);
    ++revision_;
    if (!indexBytes)
        return;
    try {
        Paths::Atomic(File(kPrevious), *indexBytes, maxBytes_);
        retired_ = previous_ ? SnapshotRows(*previous_) : std::vector<JsonValue>{};
        previous_ = replaced;
        previousHash_ = ValueRules::Hash(*indexBytes);
    } catch (const std::exception&) {
        maintenanceWarning_ =
            "Изменения сохранены. Не удалось обновить резервную копию библиотеки. Проверьте "
            "доступ к папке и свободное место.";
    }
}

void ManagedStore::RecoverPrevious() {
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
    if (indexBytes) {
        Paths::Atomic(SafeFiles::Join(folder_, "unreadable-" + Guid::New().Hex() + ".json"),
                      *indexBytes, indexBytes->size());
    }
    Paths::Atomic(File(kIndex), *previousBytes, previousBytes->size());
    index_ = recovered;
    previous_ = recovered;
    loadError_.reset();
    indexHash_ = previousHash_ = ValueRules::Hash(*previousBytes);
    ++revision_;
    retired_.clear();
    maintenanceWarning_.reset();
}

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
