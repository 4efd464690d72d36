#pragma once

#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "core/json/Json.h"
#include "core/storage/PrivateValueFile.h"
#include "ui/model/commands/AppCommand.h"

namespace daduz {

// The user's shortcut overrides, kept in shortcuts.json: "version" 1 and one map per
// platform from command id to key list. This build edits "win"; "mac" is read, kept and
// written back as it stands.
class ShortcutProfile {
  public:
    static constexpr int32_t kLimit = 65536;
    static constexpr const char* kPlatform = "win";
    static constexpr const char* kLoadError =
        "Не удалось загрузить сочетания клавиш. Действуют стандартные сочетания. Откройте "
        "«Сочетания клавиш», чтобы проверить настройки.";

    using Change = std::pair<std::string, std::optional<KeyList>>;

    explicit ShortcutProfile(std::string path);

    // Throws InvalidDataError without text when the root is not a valid profile.
    static void ValidateProfile(const JsonValue& root);
    // Throws InvalidDataError without text when the node is not a valid key list.
    static KeyList Decode(const JsonValue& node);

    // The load error text; empty when the file was read (or there was none).
    const std::string& LoadError() const { return loadError_; }
    bool Failed() const { return !loadError_.empty(); }
    bool Customized(const std::string& id) const;
    bool AnyCustomized() const;
    KeyList Resolve(const AppCommand& command, bool mac) const;
    void Save(const std::string& id, std::optional<KeyList> keys);
    // All changes in one write; the root changes only when the write succeeded.
    void SaveAll(const std::vector<Change>& changes);
    JsonValue Snapshot() const;
    bool Matches(const JsonValue& snapshot) const;
    void Restore(const std::optional<JsonValue>& snapshot);
    const JsonValue& Root() const { return root_; }

  private:
    void Commit(JsonValue copy);

    PrivateValueFile file_;
    JsonValue root_;
    std::string loadError_;
};

}  // namespace daduz
