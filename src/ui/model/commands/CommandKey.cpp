/*
 * Converts between keys and their stable names by position: the name array and the enum are
 * expanded from the same macro list, so a key's value is its index in kNames.
 */
#include "ui/model/commands/CommandKey.h"

#include <array>

namespace daduz {

namespace {

constexpr std::array kNames = {
#define DADUZ_KEY_NAME(name) std::string_view(#name),
    DADUZ_COMMAND_KEYS(DADUZ_KEY_NAME)
#undef DADUZ_KEY_NAME
};

}  // namespace

std::string_view KeyName(Key key) {
    const auto index = static_cast<size_t>(key);
    return index < kNames.size() ? kNames[index] : std::string_view();
}

std::optional<Key> KeyFromName(std::string_view name) {
    for (size_t i = 0; i < kNames.size(); ++i)
        if (kNames[i] == name)
            return static_cast<Key>(i);
    return std::nullopt;
}

// Relies on A to Z standing together and in order in DADUZ_COMMAND_KEYS.
bool IsLetter(Key key) { return key >= Key::A && key <= Key::Z; }

}  // namespace daduz
