#pragma once

#include <cstdint>
#include <optional>
#include <string>

#include "core/json/Json.h"
#include "core/storage/ManagedStore.h"

namespace daduz {

// The saved versions of one label document: snapshot files in a folder of their own, named
// by a folder store whose two generations decide when a snapshot may be deleted.
class DocumentHistory {
  public:
    static constexpr size_t kSnapshotLimit = 67'108'864;
    static constexpr int32_t kIndexLimit = 16'777'216;

    // `baseFolder` is the profile folder; the history lives in baseFolder/history/<id>.
    DocumentHistory(const std::string& baseFolder, const std::string& documentId, int32_t limit);

    // Adds a snapshot unless the newest one has the same content.
    void Append(const JsonValue& document, const std::string& workspaceId,
                const std::optional<std::string>& sourcePath);
    JsonValue Read(const JsonValue& item) const;
    // Deletes the item's snapshot only while it still is exactly the file the item names.
    void RemoveOwned(const JsonValue& item) const;

    const std::optional<std::string>& MaintenanceWarning() const { return maintenanceWarning_; }
    const ManagedStore& Store() const { return *store_; }
    const std::string& Folder() const { return folder_; }

    // UTC now as "2026-01-02T03:04:05.1234567+00:00".
    static std::string Now();
    // ISO 8601 date and time with an offset (or "Z").
    static bool IsTimestamp(std::string_view text);

  private:
    void CheckItem(const JsonValue& item) const;

    std::string documentId_;
    std::string folder_;
    int32_t limit_;
    std::optional<ManagedStore> store_;
    std::optional<std::string> maintenanceWarning_;
};

}  // namespace daduz
