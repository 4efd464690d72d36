#pragma once

#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace daduz {

// The entries of a pick menu made from its choices (key, caption). A key of exactly "-"
// is a separator, one starting with "#" a heading, one starting with "!" an unavailable
// choice, anything else an ordinary choice. Every entry's element id is unique within the
// menu: headings take "group." and their index, and a key already used takes its index
// after it.
struct PickEntry {
    enum class Kind { Separator, Heading, Unavailable, Choice };
    Kind Type = Kind::Choice;
    std::string Key;  // as given: the pick yields it
    std::string Caption;
    std::string Id;  // none for a separator
    std::optional<std::string> Tip;
    bool Enabled = false;

    bool operator==(const PickEntry&) const = default;

    using Choices = std::vector<std::pair<std::string, std::string>>;
    using Tips = std::map<std::string, std::string, std::less<>>;
    static std::vector<PickEntry> Build(std::string_view menuId, const Choices& choices,
                                        const Tips* tips);
    // The key with any leading "!" taken off (what tips are looked up by).
    static std::string_view Bare(std::string_view key);
};

}  // namespace daduz
