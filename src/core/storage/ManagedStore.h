#pragma once

#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "core/json/Json.h"
#include "core/storage/FileLock.h"

namespace daduz {

// An index of items in a private folder: "index.json" ({"version": 1, "items": [...]}),
// "previous.json" (the index before the last change) and the lock ".write.lock". Every
// change is conditional on both files being what the instance last saw.
class ManagedStore {
  public:
    using ItemValidator = std::function<void(const JsonValue&)>;
    using Change = std::function<void(JsonValue::Array& items)>;

    // Reads both index files; never fails (see LoadError).
    ManagedStore(std::string folder, int32_t maxItems, ItemValidator itemValidator,
                 int32_t maxBytes);

    void Mutate(const Change& change, bool checkRevision = false, int64_t expectedRevision = 0);
    // Makes "previous.json" current again; serves precisely when loading failed.
    void RecoverPrevious();

    static std::vector<const JsonValue*> Rows(const JsonValue& index);
    static std::vector<JsonValue> SnapshotRows(const JsonValue& index);
    std::vector<JsonValue> PreviousItems() const;
    std::vector<JsonValue> RetiredItems() const { return retired_; }

    const JsonValue& Index() const { return index_; }
    int64_t Revision() const { return revision_; }
    const std::string& Folder() const { return folder_; }
    const std::optional<std::string>& LoadError() const { return loadError_; }
    const std::optional<std::string>& MaintenanceWarning() const { return maintenanceWarning_; }

    static JsonValue EmptyIndex();

  private:
    std::string File(const char* name) const;
    std::optional<std::string> ReadIndexFile(const char* name) const;
    JsonValue ParseIndex(std::string_view bytes) const;
    void CheckIndex(const JsonValue& index) const;
    FileLock TakeLock() const;

    std::string folder_;
    size_t maxItems_;
    ItemValidator itemValidator_;
    size_t maxBytes_;
    JsonValue index_;
    std::optional<std::string> indexHash_;
    std::optional<std::string> previousHash_;
    std::optional<JsonValue> previous_;
    int64_t revision_ = 0;
    std::optional<std::string> loadError_;
    std::optional<std::string> maintenanceWarning_;
    std::vector<JsonValue> retired_;
};

}  // namespace daduz
