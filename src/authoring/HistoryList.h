#pragma once

#include <ctime>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "core/json/Json.h"

namespace daduz {

struct HistoryItem {
    std::string Key;  // "managed:" + version id, or the loose file's full path
    std::string Text;
    bool operator==(const HistoryItem&) const = default;
};

// The saved versions of one label as the history list shows them.
class HistoryList {
  public:
    static constexpr int32_t kLimit = 128;
    static constexpr size_t kFileLimit = 67'108'864;
    static constexpr const char* kManaged = "managed:";
    static constexpr const char* kChanged = "Этикетка изменилась. Повторите действие";
    static constexpr const char* kOtherDocument = "Снимок относится к другому документу";

    // Whether a document id may name a history folder: only an identifier does, so an id
    // from a file can never lead outside "history".
    static bool HasHistory(std::string_view documentId);

    // A stored date as dd.MM.yyyy HH:mm in the zone `zone` names (the local one when
    // empty); a text that does not parse, unchanged; none for none.
    static std::optional<std::string> Date(const std::optional<std::string>& stored,
                                           const char* zone = nullptr);

    // The store's rows (oldest first, as indexed) newest first, then the loose files.
    static std::vector<HistoryItem> Items(const std::vector<const JsonValue*>& rowsOldestFirst,
                                          const std::vector<std::string>& loosePaths,
                                          const char* zone = nullptr);

    // "*.qx" files lying directly in the folder whose names are not identifiers, by path
    // descending, at most 128; none for a missing folder.
    static std::vector<std::string> LooseFiles(const std::string& folder);

    // The version id of a "managed:" key; none for a loose file's path.
    static std::optional<std::string> ManagedId(std::string_view key);

    // A loose file as a label: links refused, "Слишком много данных" beyond 64 MiB, a FIFO
    // or folder refused without waiting, then the codec's full reading.
    static JsonValue ReadLoose(const std::string& path);
};

}  // namespace daduz
