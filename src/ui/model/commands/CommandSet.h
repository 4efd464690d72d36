#pragma once

#include <functional>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include "ui/model/commands/AppCommand.h"
#include "ui/model/commands/ShortcutProfile.h"

namespace daduz {

// The command table as the router holds it: the rows as defined, the same rows with the
// user's key lists, the shortcut profile and the rules for editing a shortcut. Linux edits
// and matches the "Win" lists.
class CommandSet {
  public:
    static constexpr bool kMac = false;

    // A key the desktop keeps for itself, with the title the refusal names.
    struct Gesture {
        std::string Title;
        CommandKey Key;
    };

    CommandSet(std::vector<AppCommand> defaults, std::string profilePath);

    const std::vector<AppCommand>& Defaults() const { return defaults_; }
    const std::vector<AppCommand>& Current() const { return current_; }
    ShortcutProfile& Profile() { return profile_; }
    const AppCommand* Find(std::string_view id) const;
    const AppCommand* FindDefault(std::string_view id) const;
    // The edited key list of a command (its "Win" list here).
    static const KeyList& Keys(const AppCommand& command) { return command.Win; }

    // The title with its shortcut: "Сохранить (Ctrl+S)"; the id itself when unknown.
    std::string Caption(std::string_view id) const;

    static bool EditableShortcut(const AppCommand& command);
    static std::string FixedShortcutReason(const AppCommand& command);
    // The desktop's reserved keys.
    static const std::vector<Gesture>& SystemGestures();

    bool ValidateShortcut(const std::string& id, const std::optional<KeyList>& keys,
                          std::string& message, const std::set<std::string>& ignore = {}) const;
    std::vector<AppCommand> ShortcutConflicts(const std::string& id, const KeyList& keys) const;
    bool CanReplaceShortcut(const std::string& id, const KeyList& keys, std::string& message) const;
    // Both throw InvalidDataError with the rule's message when the change is not allowed.
    void ReplaceShortcut(const std::string& id, const KeyList& keys);
    void AssignShortcut(const std::string& id, const std::optional<KeyList>& keys);
    std::optional<JsonValue> ShortcutSnapshot() const;
    bool ShortcutSnapshotMatches(const std::optional<JsonValue>& snapshot) const;
    void RestoreShortcuts(const std::optional<JsonValue>& snapshot);

    void ApplyShortcutProfile();
    // Called after every applied change: the router refreshes keys, buttons and menus.
    std::function<void()> Applied;

  private:
    const AppCommand& Edited(const std::string& id) const;
    bool Shared(const AppCommand& edited, const AppCommand& holder, const CommandKey& k) const;
    void NotifyApplied();

    std::vector<AppCommand> defaults_;
    std::vector<AppCommand> current_;
    ShortcutProfile profile_;
};

}  // namespace daduz
