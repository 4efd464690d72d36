#pragma once

namespace daduz {

// The keys that the program's hints name. This build runs where the command keys are held
// with Ctrl, so every hint says Ctrl; they all come from here.
struct KeyHints {
    static constexpr const char* kCommand = "Ctrl+";
    // The sentence after a change that one undo takes back.
    static constexpr const char* kUndo = "Отменить — Ctrl+Z.";
};

}  // namespace daduz
