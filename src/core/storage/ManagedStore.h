#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "core/json/Json.h"
#include "core/storage/DeferredWrite.h"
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

    // A change in two steps, for an owner that keeps its thread free of disk syncs: Prepare
    // checks and writes out the new index here; its `write` is done on any thread (Run on the
    // pool); Apply takes the result in here again. `underLock` runs with the write, under the
    // lock, after the index files were found unchanged and before the index is replaced.
    // The change is keyed by the revision it was made from: a change made here before the
    // write began drops it (stale), and one made after it ended takes it in first.
    struct Prepared {
        std::string folder;
        size_t maxBytes = 0;
        std::optional<std::string> indexHash;
        std::optional<std::string> previousHash;
        int64_t revision = 0;
        JsonValue next;
        bool unchanged = false;
        std::string bytes;
        std::function<void()> underLock;
        // Filled by the write, read once it ended.
        std::optional<std::string> replacedBytes;
        bool previousFailed = false;
        DeferredWrite write{[this] { WriteOut(*this); }};
        // Set by Apply: as RetiredItems and MaintenanceWarning, for this change.
        std::vector<JsonValue> retired;
        std::optional<std::string> warning;
    };
    std::shared_ptr<Prepared> Prepare(const Change& change, bool checkRevision = false,
                                      int64_t expectedRevision = 0,
                                      std::function<void()> underLock = {});
    // False when the change went stale and was dropped; rethrows the write's failure. Waits
    // for a write still running.
    bool Apply(Prepared& prepared);
    // Ends the pending change before another is made: drops it when its write has not
    // begun, else waits for the write and takes it in. Every change here settles first.
    void Settle();
    // The prepared change not yet applied; null when none.
    const std::shared_ptr<Prepared>& Pending() const { return pending_; }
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
    void Take(Prepared& prepared);
    static void WriteOut(Prepared& prepared);
    static std::optional<std::string> ReadIn(const std::string& folder, const char* name, size_t maxBytes);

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
    std::shared_ptr<Prepared> pending_;
};

}  // namespace daduz
