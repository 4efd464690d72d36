/*
 * Turns the ordered key and caption pairs of a menu into entries in one pass, reading the kind
 * from the key's first character and deriving the element id, enabled state and tip from it.
 */
#include "ui/model/windows/PickEntries.h"

#include <set>

namespace daduz {

std::string_view PickEntry::Bare(std::string_view key) {
    return key.starts_with('!') ? key.substr(1) : key;
}

std::vector<PickEntry> PickEntry::Build(std::string_view menuId, const Choices& choices,
                                        const Tips* tips) {
    std::vector<PickEntry> entries;
    entries.reserve(choices.size());
    std::set<std::string, std::less<>> used;
    for (size_t i = 0; i < choices.size(); ++i) {
        const auto& [key, caption] = choices[i];
        PickEntry entry;
        entry.Key = key;
        entry.Caption = caption;
        // Separators leave the loop here, so they get no id or tip, stay disabled and reserve no
        // suffix.
        if (key == "-") {
            entry.Type = Kind::Separator;
            entries.push_back(std::move(entry));
            continue;
        }
        std::string suffix;
        if (key.starts_with('#')) {
            entry.Type = Kind::Heading;
            // By index, not by the key's length: two headings of one length stay apart.
            suffix = "group." + std::to_string(i);
        } else {
            entry.Type = key.starts_with('!') ? Kind::Unavailable : Kind::Choice;
            suffix = std::string(Bare(key));
            // The bare key is compared, so "a" at index 0 and "!a" at index 1 become "a" and
            // "a.1".
            if (used.count(suffix))
                suffix += "." + std::to_string(i);
        }
        used.insert(suffix);
        entry.Id = std::string(menuId) + "." + suffix;
        entry.Enabled = entry.Type == Kind::Choice;
        // An unavailable choice shares the tip of its bare key: "!a" shows the tip stored for "a".
        if (tips && entry.Type != Kind::Heading) {
            if (const auto found = tips->find(Bare(key)); found != tips->end())
                entry.Tip = found->second;
        }
        entries.push_back(std::move(entry));
    }
    return entries;
}

}  // namespace daduz
