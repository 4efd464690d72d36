#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace daduz {

// Our own stable key names: what the shortcut file stores and the tables name. The toolkit's
// key codes and the physical keys of the keyboard are mapped onto them in the Qt layer.
#define DADUZ_COMMAND_KEYS(KEY_)                                                                  \
    KEY_(None) KEY_(Back) KEY_(Tab) KEY_(Return) KEY_(Escape) KEY_(Space) KEY_(PageUp) KEY_(PageDown) KEY_(End) KEY_(Home)   \
    KEY_(Left) KEY_(Up) KEY_(Right) KEY_(Down) KEY_(Insert) KEY_(Delete) KEY_(D0) KEY_(D1) KEY_(D2) KEY_(D3) KEY_(D4) KEY_(D5)     \
    KEY_(D6) KEY_(D7) KEY_(D8) KEY_(D9) KEY_(A) KEY_(B) KEY_(C) KEY_(D) KEY_(E) KEY_(F) KEY_(G) KEY_(H) KEY_(I) KEY_(J) KEY_(K) KEY_(L) KEY_(M)   \
    KEY_(N) KEY_(O) KEY_(P) KEY_(Q) KEY_(R) KEY_(S) KEY_(T) KEY_(U) KEY_(V) KEY_(W) KEY_(X) KEY_(Y) KEY_(Z) KEY_(LWin) KEY_(RWin)           \
    KEY_(NumPad0) KEY_(NumPad1) KEY_(NumPad2) KEY_(NumPad3) KEY_(NumPad4) KEY_(NumPad5) KEY_(NumPad6) KEY_(NumPad7)    \
    KEY_(NumPad8) KEY_(NumPad9) KEY_(Multiply) KEY_(Add) KEY_(Subtract) KEY_(Decimal) KEY_(Divide) KEY_(F1) KEY_(F2)      \
    KEY_(F3) KEY_(F4) KEY_(F5) KEY_(F6) KEY_(F7) KEY_(F8) KEY_(F9) KEY_(F10) KEY_(F11) KEY_(F12) KEY_(F13) KEY_(F14) KEY_(F15) KEY_(F16) \
    KEY_(F17) KEY_(F18) KEY_(F19) KEY_(F20) KEY_(F21) KEY_(F22) KEY_(F23) KEY_(F24) KEY_(LeftShift) KEY_(RightShift)        \
    KEY_(LeftCtrl) KEY_(RightCtrl) KEY_(LeftAlt) KEY_(RightAlt) KEY_(OemSemicolon) KEY_(OemPlus) KEY_(OemComma)     \
    KEY_(OemMinus) KEY_(OemPeriod) KEY_(OemQuestion) KEY_(OemTilde) KEY_(OemOpenBrackets) KEY_(OemPipe)          \
    KEY_(OemCloseBrackets) KEY_(OemQuotes) KEY_(OemBackslash)

enum class Key : uint16_t {
#define DADUZ_KEY_ENUM(name) name,
    DADUZ_COMMAND_KEYS(DADUZ_KEY_ENUM)
#undef DADUZ_KEY_ENUM
};

// Modifier bits as the shortcut file stores them.
enum KeyModifier : int { kAlt = 1, kControl = 2, kShift = 4, kMeta = 8 };

// The key's stable name ("S", "D1", "OemComma").
std::string_view KeyName(Key key);
// The key a name stands for, case-sensitively; none for any other text.
std::optional<Key> KeyFromName(std::string_view name);
bool IsLetter(Key key);

// One key binding, compared by value.
struct CommandKey {
    Key key = Key::None;
    int modifiers = 0;

    bool operator==(const CommandKey&) const = default;
};

using KeyList = std::vector<CommandKey>;

}  // namespace daduz
