#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "ui/model/commands/CommandSet.h"

namespace daduz {

// What the shortcuts window remembers between its openings within one run.
struct ShortcutSessionState {
    std::string Query;
    std::vector<std::string> Expanded;
    std::optional<std::string> Selected;
    double OffsetX = 0;
    double OffsetY = 0;
    int Width = 920;
    int Height = 640;

    bool operator==(const ShortcutSessionState&) const = default;
};

// The decisions of the shortcuts window without the toolkit: which commands are listed and
// found, the caps a key is drawn with, what a recorded key's note says and where the
// keyboard moves the selection.
class ShortcutBrowser {
  public:
    static constexpr const char* kDefaultSection = "Файл";

    // The rows of the current table with a catalogue entry, in catalogue order.
    static std::vector<const AppCommand*> Listed(const CommandSet& commands);
    // The listed rows whose search text holds the trimmed query, ignoring case; all when
    // the query is empty.
    static std::vector<const AppCommand*> Matches(const std::vector<const AppCommand*>& listed,
                                                  std::string_view query);
    // Title, shown key, caps of the first key and context, as the search sees them.
    static std::string SearchText(const AppCommand& command);
    // "Ctrl", "Shift", "S": one cap per modifier, then the key; none without a key.
    static std::vector<std::string> KeyCaps(const std::optional<CommandKey>& key);
    static std::vector<std::string> KeyCaps(const AppCommand& command);

    // The first of the nine sections that `expanded` names, else "Файл".
    static std::string OpeningSection(const std::vector<std::string>& expanded);

    // The row's note for a recorded key: empty when it may be assigned as it is; the
    // refusal otherwise, or the holder that "Заменить" would take it from.
    static std::string Note(const CommandSet& commands, const std::string& id,
                            const KeyList& recorded);
    static bool CanAccept(const CommandSet& commands, const std::string& id,
                          const KeyList& recorded);

    // The row the keyboard selects from `selected` (−1 when none) among `count` rows; none
    // when the key does not move the selection.
    static std::optional<int> Navigate(Key key, int selected, int count);
};

}  // namespace daduz
