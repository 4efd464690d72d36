#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "core/json/Json.h"

namespace daduz {

class TableData;

// When the canvas shows the label filled with its preview row, and when that picture must
// be built again: only when what it was built from changed, and never again for a state
// whose build failed.
class RowScenes {
  public:
    enum class Step { Keep, Build, Clear };

    // The key of the row scene: label id, the document's two change counters, the joined
    // data's version and the row; none when there is no picture to show (no label, no
    // source, a table unreadable or empty, or no column used).
    static std::optional<std::string> Key(const JsonValue* label, bool hasSource, const TableData* table,
                                          std::string_view counters, std::string_view joinedVersion,
                                          int32_t row);
    // What one refresh does for the key: an unchanged key keeps what is there (a scene or a
    // failure), a new one builds, none clears.
    Step Refresh(const std::optional<std::string>& key);
    // The build for the current key failed: no scene, and no new try for this key.
    void Failed() { built_ = false; }
    void Built() { built_ = true; }
    const std::string& CurrentKey() const { return key_; }
    bool Shown() const { return built_; }

    // The key the text problems of the canvas are kept under.
    static std::string ProblemKey(std::string_view labelId, std::string_view revision,
                                  std::string_view sceneKey, bool showsRow);

  private:
    std::string key_;
    bool built_ = false;
};

}  // namespace daduz
