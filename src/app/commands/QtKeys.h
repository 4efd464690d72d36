#pragma once

#include <Qt>

#include <cstdint>
#include <optional>

#include "ui/model/commands/CommandKey.h"

class QKeyEvent;

namespace daduz {

// Our key names to and from Qt's keys, and the physical key of an X key code read through
// a fixed US keymap, so letters and punctuation match by position under any layout.
struct QtKeys {
    static Key FromQt(int qtKey, Qt::KeyboardModifiers modifiers = {});
    static int Modifiers(Qt::KeyboardModifiers modifiers);
    // The key at this X key code on a US keyboard; none for codes the map lacks.
    static std::optional<Key> AtKeyCode(uint32_t keyCode);
    // The event's key, and its physical key (the event's key where the code says nothing).
    static Key Pressed(const QKeyEvent& event);
    static Key Physical(const QKeyEvent& event);
};

}  // namespace daduz
