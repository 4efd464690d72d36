/*
 * Holds two parallel tables of commands, the defaults as defined and the current rows with the
 * user's key lists, and decides which shortcut edits are allowed. An edit is first checked against
 * the rules and the other current rows, then stored in the profile; after that the current table
 * is rebuilt from defaults plus profile and the owner is told through the callback. Edited rows
 * are looked up among the defaults, while clashes are sought among the current rows, since those
 * carry the keys in force.
 */
#include "ui/model/commands/CommandSet.h"

#include <algorithm>
#include <bit>

#include "core/base/Errors.h"
#include "ui/model/text/UiLanguage.h"

namespace daduz {

namespace {

bool Contains(const KeyList& keys, const CommandKey& k) {
    return std::find(keys.begin(), keys.end(), k) != keys.end();
}

}  // namespace

// The member order in the class matters here: defaults_ is declared before current_, so it is
// already filled when current_ copies it. The copy gives current_ its full size, which
// ApplyShortcutProfile relies on when it writes by index.
CommandSet::CommandSet(std::vector<AppCommand> defaults, std::string profilePath)
    : defaults_(std::move(defaults)), current_(defaults_), profile_(std::move(profilePath)) {
    ApplyShortcutProfile();
}

const AppCommand* CommandSet::Find(std::string_view id) const {
    for (const AppCommand& command : current_)
        if (command.Id == id)
            return &command;
    return nullptr;
}

const AppCommand* CommandSet::FindDefault(std::string_view id) const {
    for (const AppCommand& command : defaults_)
        if (command.Id == id)
            return &command;
    return nullptr;
}

std::string CommandSet::Caption(std::string_view id) const {
    const AppCommand* command = Find(id);
    if (!command)
        return std::string(id);
    std::string caption = UiLanguage::Text(command->Title);
    const std::string shown = AppCommand::Display(*command, kMac);
    if (!shown.empty())
        caption += " (" + shown + ")";
    return caption;
}

// A row without a ReferenceID can't be edited, and neither can the ids listed below, even when
// they have one.
bool CommandSet::EditableShortcut(const AppCommand& command) {
    if (command.ReferenceID.empty())
        return false;
    for (const char* fixed : {"tab", "backtab", "accept", "cancel", "pan", "minimize", "fullscreen"})
        if (command.Id == fixed)
            return false;
    return true;
}

std::string CommandSet::FixedShortcutReason(const AppCommand& command) {
    if (command.Id == "minimize" || command.Id == "fullscreen" || command.Id == "quit")
        return "Системная команда окна";
    return "Системная навигация полей и жесты холста";
}

const std::vector<CommandSet::Gesture>& CommandSet::SystemGestures() {
    static const std::vector<Gesture> gestures = [] {
        std::vector<Gesture> list = {{"Alt+F4", {Key::F4, kAlt}},
                                     {"Alt+Tab", {Key::Tab, kAlt}},
                                     {"Ctrl+Alt+Delete", {Key::Delete, kControl | kAlt}}};
        // Adds Ctrl+Alt+F1 for i = 0 up to Ctrl+Alt+F12 for i = 11. The cast needs F1 to F12 to be
        // consecutive in the Key enum.
        for (int i = 0; i < 12; ++i)
            list.push_back({"Ctrl+Alt+F" + std::to_string(i + 1),
                            {static_cast<Key>(static_cast<int>(Key::F1) + i), kControl | kAlt}});
        return list;
    }();
    return gestures;
}

// Turns an unknown id into an exception, so ShortcutConflicts can use the row without a null
// check. The id is cut to 200 bytes to keep the message short.
const AppCommand& CommandSet::Edited(const std::string& id) const {
    const AppCommand* command = FindDefault(id);
    if (!command)
        throw InvalidDataError("Команда не найдена: " + id.substr(0, 200));
    return *command;
}

// A key that both commands have by default is a deliberate overlap, not a clash, so either may
// hold it again. Both sides are judged by default rows: callers pass `edited` from the defaults,
// and the holder is looked up there.
bool CommandSet::Shared(const AppCommand& edited, const AppCommand& holder,
                        const CommandKey& k) const {
    const AppCommand* holderDefault = FindDefault(holder.Id);
    return Contains(Keys(edited), k) && holderDefault && Contains(Keys(*holderDefault), k);
}

// Reports the first broken rule in `message` and leaves it empty on success. Holders named in
// `ignore` are not counted as clashes, which lets CanReplaceShortcut test the remaining rules. An
// empty list passes the loop untouched, so a shortcut may be cleared.
bool CommandSet::ValidateShortcut(const std::string& id, const std::optional<KeyList>& keys,
                                  std::string& message,
                                  const std::set<std::string>& ignore) const {
    message.clear();
    const AppCommand* found = FindDefault(id);
    if (!found) {
        message = "Команда не найдена: " + id.substr(0, 200);
        return false;
    }
    const AppCommand& edited = *found;
    if (!EditableShortcut(edited)) {
        message = FixedShortcutReason(edited) + ".";
        return false;
    }
    // A profile that failed to load blocks every edit, and its load error becomes the refusal.
    if (profile_.Failed()) {
        message = profile_.LoadError();
        return false;
    }
    // No list means a return to the defaults, which are checked too: another command may have
    // taken one of those keys meanwhile.
    const KeyList& list = keys ? *keys : Keys(edited);
    for (const CommandKey& k : list) {
        static constexpr Key kRefused[] = {Key::None,      Key::Tab,        Key::Return,
                                           Key::Escape,    Key::LWin,       Key::RWin,
                                           Key::LeftShift, Key::RightShift, Key::LeftCtrl,
                                           Key::RightCtrl, Key::LeftAlt,    Key::RightAlt};
        // Modifiers must fit the low four bits with at most two set, so Ctrl+Alt+K passes while
        // Ctrl+Alt+Shift+K is refused. Modifier keys themselves and the listed navigation keys
        // can't be the main key.
        if ((k.modifiers & ~15) != 0 || std::popcount(static_cast<unsigned>(k.modifiers)) > 2 ||
            std::find(std::begin(kRefused), std::end(kRefused), k.key) != std::end(kRefused)) {
            message = "Выберите сочетание из двух или трёх клавиш либо клавишу инструмента.";
            return false;
        }
        // Shift alone does not count here: Shift+K is refused unless the command is marked Plain.
        if ((k.modifiers & (kAlt | kControl | kMeta)) == 0 && !edited.Plain) {
            message = "Для этой команды добавьте Ctrl или Alt.";
            return false;
        }
        for (const Gesture& gesture : SystemGestures())
            if (gesture.Key == k) {
                message = "Системное сочетание: " + gesture.Title + ".";
                return false;
            }
        for (const AppCommand& holder : current_) {
            if (holder.Id == edited.Id || ignore.count(holder.Id) || !Contains(Keys(holder), k))
                continue;
            if (Shared(edited, holder, k))
                continue;
            message = "Сочетание уже назначено: " + UiLanguage::Text(holder.Title) +
                      ". Снимите назначение";
            return false;
        }
    }
    return true;
}

// Returns copies of the rows, so the result stays usable after the current table is rebuilt.
// Throws for an unknown id.
std::vector<AppCommand> CommandSet::ShortcutConflicts(const std::string& id,
                                                      const KeyList& keys) const {
    const AppCommand& edited = Edited(id);
    std::vector<AppCommand> conflicts;
    for (const AppCommand& holder : current_) {
        if (holder.Id == edited.Id)
            continue;
        const bool clash = std::any_of(keys.begin(), keys.end(), [&](const CommandKey& k) {
            return Contains(Keys(holder), k) && !Shared(edited, holder, k);
        });
        if (clash)
            conflicts.push_back(holder);
    }
    return conflicts;
}

bool CommandSet::CanReplaceShortcut(const std::string& id, const KeyList& keys,
                                    std::string& message) const {
    message.clear();
    // Lets ValidateShortcut report the unknown id as a message, because ShortcutConflicts would
    // throw.
    if (!FindDefault(id))
        return ValidateShortcut(id, keys, message);
    const std::vector<AppCommand> conflicts = ShortcutConflicts(id, keys);
    std::set<std::string> ignore;
    for (const AppCommand& conflict : conflicts) {
        // One holder with a fixed shortcut stops the whole replacement, since its key can't be
        // taken away.
        if (!EditableShortcut(conflict)) {
            message = "Уже занято командой «" + UiLanguage::Text(conflict.Title) + "». " +
                      FixedShortcutReason(conflict) + ".";
            return false;
        }
        ignore.insert(conflict.Id);
    }
    return ValidateShortcut(id, keys, message, ignore);
}

void CommandSet::ReplaceShortcut(const std::string& id, const KeyList& keys) {
    std::string message;
    if (!CanReplaceShortcut(id, keys, message))
        throw InvalidDataError(message);
    std::vector<ShortcutProfile::Change> changes;
    // Each holder keeps the keys that were not requested: with Ctrl+K and F6 held and Ctrl+K
    // requested, it is left with F6. A holder whose keys were all requested gets an empty list.
    for (const AppCommand& conflict : ShortcutConflicts(id, keys)) {
        KeyList left;
        for (const CommandKey& k : Keys(conflict))
            if (!Contains(keys, k))
                left.push_back(k);
        changes.emplace_back(conflict.Id, left);
    }
    changes.emplace_back(id, keys);
    // The holders' reduced lists and the new assignment go to the profile in one call, and the
    // current table is rebuilt once afterwards.
    profile_.SaveAll(changes);
    NotifyApplied();
}

void CommandSet::AssignShortcut(const std::string& id, const std::optional<KeyList>& keys) {
    std::string message;
    if (!ValidateShortcut(id, keys, message))
        throw InvalidDataError(message);
    profile_.Save(id, keys);
    NotifyApplied();
}

std::optional<JsonValue> CommandSet::ShortcutSnapshot() const {
    if (profile_.Failed())
        return std::nullopt;
    return profile_.Snapshot();
}

// An absent snapshot, as ShortcutSnapshot gives for a failed profile, counts as matching.
bool CommandSet::ShortcutSnapshotMatches(const std::optional<JsonValue>& snapshot) const {
    return !snapshot || profile_.Matches(*snapshot);
}

void CommandSet::RestoreShortcuts(const std::optional<JsonValue>& snapshot) {
    profile_.Restore(snapshot);
    NotifyApplied();
}

// Starts from the default row each time, so an override that has left the profile does not linger.
// Rows are overwritten in place, so pointers from Find still point to the same command, now with
// its new keys.
void CommandSet::ApplyShortcutProfile() {
    for (size_t i = 0; i < defaults_.size(); ++i) {
        AppCommand command = defaults_[i];
        command.Mac = profile_.Resolve(defaults_[i], true);
        command.Win = profile_.Resolve(defaults_[i], false);
        current_[i] = std::move(command);
    }
}

// The table is rebuilt before the callback runs, so listeners read the new keys.
void CommandSet::NotifyApplied() {
    ApplyShortcutProfile();
    if (Applied)
        Applied();
}

}  // namespace daduz
