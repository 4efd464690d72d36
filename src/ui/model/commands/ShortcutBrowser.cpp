/*
 * Answers the shortcut window's questions from a CommandSet without changing it. Listed picks and
 * orders the rows, and Matches narrows that list by a query over each row's search text, which
 * includes the key caps. For a recorded key, Note and CanAccept ask the set first for a plain
 * assignment and then for a replacement. The listed pointers refer to rows inside the set, so it
 * must outlive them.
 */
#include "ui/model/commands/ShortcutBrowser.h"

#include <algorithm>

#include "core/base/TextForms.h"
#include "ui/model/commands/ShortcutMetadata136.h"
#include "ui/model/text/UiLanguage.h"

namespace daduz {

namespace {

std::string KeyCap(Key key) {
    switch (key) {
    case Key::Back: return "⌫";
    case Key::Tab: return "⇥";
    case Key::Return: return "↩";
    case Key::Escape: return "Esc";
    case Key::Space: return "Пробел";
    case Key::Left: return "←";
    case Key::Up: return "↑";
    case Key::Right: return "→";
    case Key::Down: return "↓";
    case Key::Delete: return "⌦";
    case Key::Add:
    case Key::OemPlus: return "+";
    case Key::Subtract:
    case Key::OemMinus: return "\u2212";
    case Key::OemSemicolon: return ";";
    case Key::OemComma: return ",";
    case Key::OemPeriod: return ".";
    case Key::OemQuotes: return "'";
    default: break;
    }
    // Digit names lose their prefix: "D5" becomes "5" and "NumPad7" becomes "7". The length test
    // leaves the letter "D" as it is.
    const std::string_view name = KeyName(key);
    if (name.size() == 2 && name[0] == 'D' && name[1] >= '0' && name[1] <= '9')
        return std::string(name.substr(1));
    if (name.size() == 7 && name.substr(0, 6) == "NumPad")
        return std::string(name.substr(6));
    return std::string(name);
}

}  // namespace

std::vector<const AppCommand*> ShortcutBrowser::Listed(const CommandSet& commands) {
    std::vector<const AppCommand*> listed;
    for (const AppCommand& command : commands.Current())
        if (!command.ReferenceID.empty())
            listed.push_back(&command);
    // The sort is stable, so rows with equal catalogue positions keep their table order.
    std::stable_sort(listed.begin(), listed.end(), [](const AppCommand* a, const AppCommand* b) {
        return ShortcutMetadata136::Position(a->ReferenceID) <
               ShortcutMetadata136::Position(b->ReferenceID);
    });
    return listed;
}

std::vector<const AppCommand*> ShortcutBrowser::Matches(
    const std::vector<const AppCommand*>& listed, std::string_view query) {
    // Both sides are upper-cased before comparing. Only the ends of the query are trimmed, so
    // spaces inside it must match too.
    const std::string wanted = TextForms::UpperInvariant(TextForms::TrimWhiteSpace(query));
    if (wanted.empty())
        return listed;
    std::vector<const AppCommand*> found;
    for (const AppCommand* command : listed)
        if (TextForms::UpperInvariant(SearchText(*command)).find(wanted) != std::string::npos)
            found.push_back(command);
    return found;
}

std::string ShortcutBrowser::SearchText(const AppCommand& command) {
    std::string caps;
    // Caps are joined without a separator, so Ctrl+S is also found by typing "ctrls".
    for (const std::string& cap : KeyCaps(command))
        caps += cap;
    return UiLanguage::Text(command.Title) + " " +
           AppCommand::Display(command, CommandSet::kMac) + " " + caps + " " +
           UiLanguage::Text(command.Context);
}

std::vector<std::string> ShortcutBrowser::KeyCaps(const std::optional<CommandKey>& key) {
    if (!key || key->key == Key::None)
        return {};
    std::vector<std::string> caps;
    // The order of the pairs fixes the order of the caps, whatever order the keys were pressed in.
    for (const auto& [bit, cap] : {std::pair{kControl, "Ctrl"}, std::pair{kAlt, "Alt"},
                                   std::pair{kShift, "Shift"}, std::pair{kMeta, "Super"}})
        if (key->modifiers & bit)
            caps.emplace_back(cap);
    caps.push_back(KeyCap(key->key));
    return caps;
}

// Only the first key of the list is drawn; an empty list gives no caps.
std::vector<std::string> ShortcutBrowser::KeyCaps(const AppCommand& command) {
    const KeyList& keys = CommandSet::Keys(command);
    return KeyCaps(keys.empty() ? std::nullopt : std::optional<CommandKey>(keys.front()));
}

// The section order decides, not the order in `expanded`: if a later section was opened first, the
// earlier one still wins.
std::string ShortcutBrowser::OpeningSection(const std::vector<std::string>& expanded) {
    for (std::string_view section : ShortcutMetadata136::Sections())
        if (std::find(expanded.begin(), expanded.end(), section) != expanded.end())
            return std::string(section);
    return kDefaultSection;
}

std::string ShortcutBrowser::Note(const CommandSet& commands, const std::string& id,
                                  const KeyList& recorded) {
    std::string refusal;
    if (recorded.empty() || commands.ValidateShortcut(id, recorded, refusal))
        return {};
    std::string replace;
    // A refusal that replacing can't cure, such as a system key or a holder with a fixed shortcut,
    // is shown instead of the offer to replace.
    if (!commands.CanReplaceShortcut(id, recorded, replace))
        return replace;
    const std::vector<AppCommand> holders = commands.ShortcutConflicts(id, recorded);
    if (holders.empty())
        return refusal;
    // Names just the first holder, though a replacement takes the keys from all of them.
    return "Занято командой «" + UiLanguage::Text(holders.front().Title) + "». ✓ — заменить";
}

// True when the key can be assigned directly or by replacing its holders. An empty recording is
// not accepted, although ValidateShortcut would let an empty list through.
bool ShortcutBrowser::CanAccept(const CommandSet& commands, const std::string& id,
                                const KeyList& recorded) {
    if (recorded.empty())
        return false;
    std::string message;
    return commands.ValidateShortcut(id, recorded, message) ||
           commands.CanReplaceShortcut(id, recorded, message);
}

std::optional<int> ShortcutBrowser::Navigate(Key key, int selected, int count) {
    if (count <= 0)
        return std::nullopt;
    int target;
    switch (key) {
    case Key::End: target = count - 1; break;
    case Key::Home: target = 0; break;
    case Key::Up: target = selected < 0 ? 0 : selected - 1; break;
    case Key::Down: target = selected < 0 ? 0 : selected + 1; break;
    case Key::Right: target = selected < 0 ? 0 : selected; break;
    default: return std::nullopt;
    }
    // Keeps the result inside the list: with 5 rows, Down from row 4 gives 5 and is clamped back
    // to 4, and Up from row 0 stays at 0. A selection left over from a longer list is pulled in
    // the same way.
    return std::clamp(target, 0, count - 1);
}

}  // namespace daduz
