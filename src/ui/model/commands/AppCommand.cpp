/*
 * Turns a command's key bindings into text for the user and tests key presses against them. Both
 * jobs first pick the Mac or the Win list by the mac flag. Display writes out the first binding of
 * that list, through MacForm or OtherForm, so the order of bindings decides what is shown, while
 * Matches accepts a press that fits any of them.
 */
#include "ui/model/commands/AppCommand.h"

namespace daduz {

namespace {

// Back and Delete share one text, as do the main and keypad plus and minus, so two different
// bindings can read the same here. OtherKeyText keeps them apart.
std::string MacKeyText(Key key) {
    switch (key) {
    case Key::Back:
    case Key::Delete: return "Delete";
    case Key::Return: return "Return";
    case Key::Escape: return "Esc";
    case Key::Left: return "←";
    case Key::Up: return "↑";
    case Key::Right: return "→";
    case Key::Down: return "↓";
    case Key::D0: return "0";
    case Key::D1: return "1";
    case Key::D2: return "2";
    case Key::Add:
    case Key::OemPlus: return "+";
    case Key::Subtract:
    case Key::OemMinus: return "-";
    case Key::OemSemicolon: return ";";
    case Key::OemComma: return ",";
    case Key::OemOpenBrackets: return "[";
    case Key::OemCloseBrackets: return "]";
    case Key::OemQuotes: return "'";
    default: return std::string(KeyName(key));
    }
}

// Joins modifiers and key with " + " in the order Shift, Opt, Ctrl, ⌘, key: kShift | kMeta with S
// gives "Shift + ⌘ + S". Three chords have fixed texts and must be tested before the general form.
std::string MacForm(const AppCommand& command, const CommandKey& k) {
    // The general form would read "Shift + ⌘ + +"; this one leaves Shift out.
    if (command.ReferenceID == "zoomIn" && k.key == Key::OemPlus &&
        k.modifiers == (kShift | kMeta))
        return "⌘ + +";
    // Modifiers are compared whole, so ⌘ with Opt and 2 still goes the general way and gives "Opt
    // + ⌘ + 2".
    if (k.modifiers == kMeta && k.key == Key::D2)
        return "⌘2";
    if (k.modifiers == kMeta && k.key == Key::OemComma)
        return "⌘,";
    std::string text;
    const auto part = [&text](std::string_view piece) {
        if (!text.empty())
            text += " + ";
        text += piece;
    };
    if (k.modifiers & kShift)
        part("Shift");
    if (k.modifiers & kAlt)
        part("Opt");
    if (k.modifiers & kControl)
        part("Ctrl");
    if (k.modifiers & kMeta)
        part("⌘");
    part(MacKeyText(k.key));
    return text;
}

// Keys are shown as their keycaps read on a Linux keyboard: the internal names of punctuation
// and editing keys ("OemComma", "Back") mean nothing to the user.
std::string OtherKeyText(const CommandKey& k) {
    switch (k.key) {
    case Key::Left: return "←";
    case Key::Right: return "→";
    case Key::Up: return "↑";
    case Key::Down: return "↓";
    case Key::Back: return "Backspace";
    case Key::Delete: return "Del";
    case Key::Return: return "Enter";
    case Key::Escape: return "Esc";
    case Key::Space: return "Пробел";
    case Key::PageUp: return "PgUp";
    case Key::PageDown: return "PgDown";
    case Key::Insert: return "Ins";
    case Key::OemSemicolon: return ";";
    // With Shift the text is the unshifted keycap, so Ctrl+Shift with this key reads
    // "Ctrl+Shift+=" rather than naming Shift and its result together.
    case Key::OemPlus: return (k.modifiers & kShift) ? "=" : "+";
    case Key::OemMinus: return "\u2212";
    case Key::OemOpenBrackets: return "[";
    case Key::OemCloseBrackets: return "]";
    case Key::OemQuotes: return "'";
    case Key::OemComma: return ",";
    case Key::OemPeriod: return ".";
    case Key::OemQuestion: return "/";
    case Key::OemTilde: return "`";
    case Key::OemPipe:
    case Key::OemBackslash: return "\\";
    case Key::Add: return "Num +";
    case Key::Subtract: return "Num \u2212";
    case Key::Multiply: return "Num *";
    case Key::Divide: return "Num /";
    case Key::Decimal: return "Num .";
    default: break;
    }
    const std::string_view name = KeyName(k.key);
    // Digit names lose their prefix, "D5" becoming "5"; the length test leaves the letter "D"
    // alone.
    if (name.size() == 2 && name[0] == 'D' && name[1] >= '0' && name[1] <= '9')
        return std::string(name.substr(1));
    // "NumPad7" becomes "Num 7", so it differs from the digit 7 of the main row.
    if (name.size() == 7 && name.substr(0, 6) == "NumPad")
        return "Num " + std::string(name.substr(6));
    return std::string(name);
}

// Each modifier brings its own separator, except ⌘, which is followed directly by the next piece.
std::string OtherForm(const CommandKey& k) {
    std::string text;
    if (k.modifiers & kControl)
        text += "Ctrl+";
    if (k.modifiers & kMeta)
        text += "⌘";
    if (k.modifiers & kAlt)
        text += "Alt+";
    if (k.modifiers & kShift)
        text += "Shift+";
    return text + OtherKeyText(k);
}

}  // namespace

std::string AppCommand::Display(const AppCommand& command, bool mac) {
    const KeyList& keys = mac ? command.Mac : command.Win;
    if (keys.empty())
        return {};
    return mac ? MacForm(command, keys.front()) : OtherForm(keys.front());
}

bool AppCommand::Matches(const AppCommand& command, Key key, Key physical, int modifiers,
                         bool mac) {
    for (const CommandKey& k : mac ? command.Mac : command.Win) {
        // The whole mask must be equal: a binding of Ctrl+Z does not answer Ctrl+Shift+Z, which
        // lets two commands share a key.
        if (k.modifiers != modifiers)
            continue;
        // Letters and the listed punctuation are compared by position, so Ctrl+S still works when
        // the active layout puts another character on that key. Other keys, such as OemComma, go
        // by what the layout reports, unless the command is Plain.
        const bool byPosition = command.Plain || IsLetter(k.key) || PhysicalPunctuation(k.key);
        if (k.key == (byPosition ? physical : key))
            return true;
    }
    return false;
}

bool AppCommand::PhysicalPunctuation(Key key) {
    return key == Key::OemSemicolon || key == Key::OemOpenBrackets ||
           key == Key::OemCloseBrackets || key == Key::OemQuotes;
}

}  // namespace daduz
