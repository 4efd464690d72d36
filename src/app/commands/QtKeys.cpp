/*
 * Turns Qt key events into the program's own keys in two ways: by the key Qt reports, and by the
 * place of the key on a US keyboard. The first is a plain lookup that folds shifted characters
 * onto their base key, with the modifiers translated separately into bits. The second reads the
 * native key code through a US keymap that is built once and shared by later calls. Physical joins
 * the two: it tries the position first and falls back to the reported key.
 */
#include "app/commands/QtKeys.h"

#include <QKeyEvent>
#include <xkbcommon/xkbcommon.h>

#include <memory>

namespace daduz {

namespace {

// Both helpers count on Key listing its letters and digits consecutively: offset 2 from A must be
// C, and offset 7 from D0 must be D7.
Key Letter(int offset) { return static_cast<Key>(static_cast<int>(Key::A) + offset); }
Key Digit(Key zero, int offset) { return static_cast<Key>(static_cast<int>(zero) + offset); }

// The keysyms of level 1 of the US layout.
std::optional<Key> FromKeysym(xkb_keysym_t sym) {
    // Lower case is enough, since the lookup asks for the unshifted level, where a US letter key
    // gives a to z.
    if (sym >= XKB_KEY_a && sym <= XKB_KEY_z)
        return Letter(static_cast<int>(sym - XKB_KEY_a));
    if (sym >= XKB_KEY_0 && sym <= XKB_KEY_9)
        return Digit(Key::D0, static_cast<int>(sym - XKB_KEY_0));
    if (sym >= XKB_KEY_F1 && sym <= XKB_KEY_F24)
        return static_cast<Key>(static_cast<int>(Key::F1) + static_cast<int>(sym - XKB_KEY_F1));
    if (sym >= XKB_KEY_KP_0 && sym <= XKB_KEY_KP_9)
        return Digit(Key::NumPad0, static_cast<int>(sym - XKB_KEY_KP_0));
    switch (sym) {
        case XKB_KEY_space: return Key::Space;
        case XKB_KEY_semicolon: return Key::OemSemicolon;
        case XKB_KEY_equal: return Key::OemPlus;
        case XKB_KEY_comma: return Key::OemComma;
        case XKB_KEY_minus: return Key::OemMinus;
        case XKB_KEY_period: return Key::OemPeriod;
        case XKB_KEY_slash: return Key::OemQuestion;
        case XKB_KEY_grave: return Key::OemTilde;
        case XKB_KEY_bracketleft: return Key::OemOpenBrackets;
        case XKB_KEY_backslash: return Key::OemPipe;
        case XKB_KEY_bracketright: return Key::OemCloseBrackets;
        case XKB_KEY_apostrophe: return Key::OemQuotes;
        default: return std::nullopt;
    }
}

// The keymap is declared after the context, so it is released first. If either step of the build
// fails, keymap stays null and AtKeyCode answers none for every code.
struct UsKeymap {
    std::unique_ptr<xkb_context, decltype(&xkb_context_unref)> context{nullptr, xkb_context_unref};
    std::unique_ptr<xkb_keymap, decltype(&xkb_keymap_unref)> keymap{nullptr, xkb_keymap_unref};

    UsKeymap() {
        // The flag keeps XKB environment variables from supplying layout names, so the map stays
        // US whatever the session sets.
        context.reset(xkb_context_new(XKB_CONTEXT_NO_ENVIRONMENT_NAMES));
        if (!context)
            return;
        const xkb_rule_names names{"evdev", "pc105", "us", "", ""};
        keymap.reset(xkb_keymap_new_from_names(context.get(), &names, XKB_KEYMAP_COMPILE_NO_FLAGS));
    }
};

}  // namespace

Key QtKeys::FromQt(int k, Qt::KeyboardModifiers modifiers) {
    const bool keypad = modifiers.testFlag(Qt::KeypadModifier);
    if (k >= Qt::Key_A && k <= Qt::Key_Z)
        return Letter(k - Qt::Key_A);
    // Qt reports the same digit for the top row and the keypad; only the keypad modifier tells D5
    // from NumPad5.
    if (k >= Qt::Key_0 && k <= Qt::Key_9)
        return Digit(keypad ? Key::NumPad0 : Key::D0, k - Qt::Key_0);
    if (k >= Qt::Key_F1 && k <= Qt::Key_F24)
        return static_cast<Key>(static_cast<int>(Key::F1) + (k - Qt::Key_F1));
    switch (k) {
        case Qt::Key_Backspace: return Key::Back;
        // Qt reports Shift+Tab as Backtab; both become Tab, and Shift stays visible in the
        // modifiers.
        case Qt::Key_Tab:
        case Qt::Key_Backtab: return Key::Tab;
        case Qt::Key_Return:
        case Qt::Key_Enter: return Key::Return;
        case Qt::Key_Escape: return Key::Escape;
        case Qt::Key_Space: return Key::Space;
        case Qt::Key_PageUp: return Key::PageUp;
        case Qt::Key_PageDown: return Key::PageDown;
        case Qt::Key_End: return Key::End;
        case Qt::Key_Home: return Key::Home;
        case Qt::Key_Left: return Key::Left;
        case Qt::Key_Up: return Key::Up;
        case Qt::Key_Right: return Key::Right;
        case Qt::Key_Down: return Key::Down;
        case Qt::Key_Insert: return Key::Insert;
        case Qt::Key_Delete: return Key::Delete;
        // Without the keypad modifier an asterisk is taken as Shift+8 of the US layout, hence D8.
        // The other shifted characters below fold onto their US base key in the same way.
        case Qt::Key_Asterisk: return keypad ? Key::Multiply : Key::D8;
        case Qt::Key_Plus: return keypad ? Key::Add : Key::OemPlus;
        case Qt::Key_Equal: return Key::OemPlus;
        case Qt::Key_Minus: return keypad ? Key::Subtract : Key::OemMinus;
        case Qt::Key_Underscore: return Key::OemMinus;
        case Qt::Key_Period: return keypad ? Key::Decimal : Key::OemPeriod;
        case Qt::Key_Greater: return Key::OemPeriod;
        case Qt::Key_Slash: return keypad ? Key::Divide : Key::OemQuestion;
        case Qt::Key_Question: return Key::OemQuestion;
        case Qt::Key_Comma:
        case Qt::Key_Less: return Key::OemComma;
        case Qt::Key_Semicolon:
        case Qt::Key_Colon: return Key::OemSemicolon;
        case Qt::Key_QuoteLeft:
        case Qt::Key_AsciiTilde: return Key::OemTilde;
        case Qt::Key_BracketLeft:
        case Qt::Key_BraceLeft: return Key::OemOpenBrackets;
        case Qt::Key_BracketRight:
        case Qt::Key_BraceRight: return Key::OemCloseBrackets;
        case Qt::Key_Backslash:
        case Qt::Key_Bar: return Key::OemPipe;
        case Qt::Key_Apostrophe:
        case Qt::Key_QuoteDbl: return Key::OemQuotes;
        // Qt's Shift, Control and Alt codes do not tell the sides apart, so both sides come out as
        // the left key.
        case Qt::Key_Shift: return Key::LeftShift;
        case Qt::Key_Control: return Key::LeftCtrl;
        case Qt::Key_Alt: return Key::LeftAlt;
        case Qt::Key_Meta:
        case Qt::Key_Super_L: return Key::LWin;
        case Qt::Key_Super_R: return Key::RWin;
        default: return Key::None;
    }
}

int QtKeys::Modifiers(Qt::KeyboardModifiers m) {
    int bits = 0;
    if (m.testFlag(Qt::AltModifier))
        bits |= kAlt;
    if (m.testFlag(Qt::ControlModifier))
        bits |= kControl;
    if (m.testFlag(Qt::ShiftModifier))
        bits |= kShift;
    if (m.testFlag(Qt::MetaModifier))
        bits |= kMeta;
    return bits;
}

std::optional<Key> QtKeys::AtKeyCode(uint32_t keyCode) {
    // Built on the first call and kept until the program ends; a failed build is not tried again.
    static const UsKeymap us;
    if (!us.keymap || keyCode < xkb_keymap_min_keycode(us.keymap.get()) ||
        keyCode > xkb_keymap_max_keycode(us.keymap.get()))
        return std::nullopt;
    // Layout 0 and level 0 are the first layout without Shift. Key code 38 gives XKB_KEY_a and so
    // Key::A, even while a Russian layout types ф with that key.
    const xkb_keysym_t* syms = nullptr;
    if (xkb_keymap_key_get_syms_by_level(us.keymap.get(), keyCode, 0, 0, &syms) < 1)
        return std::nullopt;
    return FromKeysym(syms[0]);
}

Key QtKeys::Pressed(const QKeyEvent& event) { return FromQt(event.key(), event.modifiers()); }

// A scan code of 0 carries no position. Keys that FromKeysym does not know, such as the arrows,
// also end in Pressed.
Key QtKeys::Physical(const QKeyEvent& event) {
    // The keypad keeps its own keys; the code of a keypad digit is not a position to match.
    if (!event.modifiers().testFlag(Qt::KeypadModifier) && event.nativeScanCode() != 0)
        if (const std::optional<Key> key = AtKeyCode(event.nativeScanCode()))
            return *key;
    return Pressed(event);
}

}  // namespace daduz
