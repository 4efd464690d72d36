#pragma once

#include <array>
#include <span>
#include <string_view>

namespace daduz {

// Every interface icon the program asks for by name, in one place: both theme folders of
// the icon resources must hold each of them, and start-up checks the six it cannot do
// without first.
class InterfaceIconNames {
  public:
    static constexpr std::array<std::string_view, 6> kStartup = {
        "sheet-add", "import", "rotate-left", "refresh-dual", "previous", "sheet-duplicate"};
    static constexpr std::array<std::string_view, 2> kThemes = {"light", "dark"};

    // In ordinal order, without repeats.
    static std::span<const std::string_view> All();

    // A name that can be an icon's: lower-case Latin letters, digits and hyphens, not
    // empty. Names may come from document data, so nothing else ever reaches a file path.
    static bool IsValid(std::string_view name);
};

}  // namespace daduz
