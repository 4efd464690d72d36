#pragma once

#include <chrono>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_map>
#include <unordered_set>
#include <vector>

#include "core/json/Json.h"
#include "core/storage/ManagedStore.h"
#include "data/TableData.h"

namespace daduz {

// Every imported table of the program, kept as data sets in the private folder "data" of the
// profile: one JSON file per data set and an index of records ("id", "name", "file",
// "sourcePath", "sha256") with its previous generation beside it. The only writer of stored
// tables; every read is checked against the recorded digest.
class DataLibrary {
  public:
    static constexpr int32_t kMaxRecords = 512;
    static constexpr int32_t kMaxIndexBytes = 16 * 1024 * 1024;
    static constexpr size_t kMaxFileBytes = 64 * 1024 * 1024;
    static constexpr size_t kMaxCallBytes = 128 * 1024 * 1024;
    static constexpr size_t kCacheEntries = 512;

    static const char kBadName[];
    static const char kMissing[];
    static const char kTooLargeToDescribe[];
    static const char kDamaged[];
    static const char kUnknownFields[];
    static const char kBadRecord[];
    static const char kTooManyInCall[];
    static const char kBlankName[];
    static const char kRepeated[];
    static const char kRecordChanged[];
    static const char kTooMuchData[];
    static const char kNothingChosen[];
    static const char kLibraryFull[];
    static const char kAlreadyRemoved[];

    struct Metadata {
        std::string Sheet;
        int64_t Rows = 0;
        int64_t Columns = 0;
        std::chrono::system_clock::time_point Saved;  // the file's last write, UTC
        bool operator==(const Metadata&) const = default;
    };

    // A table checked and written as the bytes of its file, with their digest: what a store
    // needs of the table alone, made on any thread. With a folder, the file is written there
    // too, under a name owned by `id`; until the index names it, a later store's sweep may
    // take it, and the store then writes it again.
    struct Staged {
        std::string bytes;
        std::string sha256;
        std::string id;    // empty: the store chooses
        std::string file;  // written in the folder; empty: not written
        // The written file as it stood then (device, inode, size, times): found so later,
        // it is taken as written without reading it for its digest again.
        std::string stamp;
        // The table's sheet, rows and columns (Saved unset): what the store remembers of
        // it, so the table itself may go once its file is made.
        Metadata shape;
    };

    struct Entry {
        // None when `staged` carries the table's file.
        std::optional<TableData> table;
        std::string sourcePath;
        std::string name;
        std::optional<JsonValue> existing;  // the record read by the caller, to replace
        // The table's file made before (Stage); null: made by the store.
        std::shared_ptr<const Staged> staged;
    };

    // InvalidDataError for a table that fails its check or past the file limit. `id` empty:
    // a new one. `folder` empty: no file written.
    static Staged Stage(const TableData& table, const std::string& folder = {}, std::string id = {});
    // A store whose retired files are checked and removed later (RemoveRetired), off the
    // caller's thread: reading a large file for its digest takes a while.
    std::vector<JsonValue> PutMany(const std::vector<Entry>& entries, std::vector<JsonValue>* retired);
    static void RemoveRetired(const std::string& folder, const std::vector<JsonValue>& records) noexcept;

    // A store in two steps, for a caller that keeps its thread free of disk syncs: checked
    // and made ready here; `Write()` (any thread) writes the data-set files and the index;
    // ApplyPut takes the result in here again. Another change of the library made here
    // before the write began makes it stale: ApplyPut then gives none, nothing was stored,
    // and the store may be prepared again.
    struct PreparedPut {
        std::shared_ptr<ManagedStore::Prepared> store;
        std::vector<JsonValue> records;
        std::vector<Metadata> shapes;
        std::chrono::system_clock::time_point started;
        struct Files;
        std::shared_ptr<Files> files;
        void Write() const noexcept { store->write.Run(); }
    };
    std::shared_ptr<PreparedPut> PreparePut(const std::vector<Entry>& entries);
    // Rethrows the write's failure, after removing the files it may have left.
    std::optional<std::vector<JsonValue>> ApplyPut(PreparedPut& prepared,
                                                   std::vector<JsonValue>* retired);

    // The library in `profileFolder`/data; a damaged index shows as Store().LoadError().
    explicit DataLibrary(const std::string& profileFolder);
    // That folder, without reading the library's index.
    static std::string FolderIn(const std::string& profileFolder);

    TableData Read(const JsonValue& record);
    // Read without the metadata cache: touches nothing of a library, so any thread may read
    // a record copied from the index.
    static TableData ReadIn(const std::string& folder, const JsonValue& record);
    // The size of the record's own file in `folder`; none when the name is not the record's
    // own or no regular file stands there (a link is not followed).
    static std::optional<uint64_t> FileSizeIn(const std::string& folder, const JsonValue& record) noexcept;
    Metadata Describe(const JsonValue& record);
    JsonValue Put(const TableData& table, const std::string& sourcePath, const std::string& name,
                  const std::optional<JsonValue>& existing);
    std::vector<JsonValue> PutMany(const std::vector<Entry>& entries);
    void RemoveMany(const std::vector<std::string>& ids);

    // Copies of the index rows.
    std::vector<JsonValue> Records() const;
    std::optional<JsonValue> Find(std::string_view id) const;

    // The name has no folder part, begins with the id and "-", then 32 of 0-9a-f and ".json".
    static bool OwnedFile(std::string_view file, std::string_view id);
    // Deletes a record's file only when it is the record's own, at most 64 MiB and of the
    // recorded digest; anything else is left as it is. Never fails.
    void RemoveOwned(const JsonValue& record) noexcept;
    static void RemoveOwnedIn(const std::string& folder, const JsonValue& record) noexcept;

    // The recovery of a damaged index reaches the store itself.
    ManagedStore& Store() { return store_; }
    const ManagedStore& Store() const { return store_; }
    // Drops the metadata cache (after the index was replaced by its previous generation).
    void ResetCache() { cache_.clear(); }
    const std::string& Folder() const { return folder_; }

    // The index's record check: the structure of one record, never the file it names.
    static void CheckRecord(const JsonValue& record);

  private:
    void Retire(std::chrono::system_clock::time_point callStarted,
                const std::vector<JsonValue>& retiredRows,
                std::vector<JsonValue>* later = nullptr) noexcept;
    void SweepUnnamed(std::chrono::system_clock::time_point callStarted,
                      const std::unordered_set<std::string>& skip);
    std::string PathOf(const JsonValue& record) const;
    void Remember(const std::string& digest, const Metadata& shape, const std::string& stamp = {});

    std::string folder_;
    ManagedStore store_;
    std::unordered_map<std::string, Metadata> cache_;
    // Per digest, the stamp of the file this library wrote or checked with that digest.
    std::unordered_map<std::string, std::string> verified_;
};

}  // namespace daduz
