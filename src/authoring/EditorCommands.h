#pragma once

#include <cstddef>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "ui/model/commands/CommandKey.h"

namespace daduz {

class EditorEngineBase;

// What the editor commands' tests read of the open label.
struct EditorFacts {
    bool DocumentOpen = false;
    bool PrintMode = false;
    bool HasElements = false;
    int Selected = 0;
    bool SelectedLocked = false;
    int Editable = 0;
    bool EditableGrouped = false;  // an editable selected element carries a "groupID"
    // The style properties some editable selected element's kind lists.
    std::vector<std::string> Styles;
    size_t Undo = 0;
    size_t Redo = 0;

    static EditorFacts Of(const EditorEngineBase& engine, size_t undo, size_t redo,
                          bool printMode);
    bool Any() const { return Selected > 0; }
    bool Structural() const { return Selected > 0 && !SelectedLocked; }
};

// The editing commands on the selected label objects: an id and a key (Ctrl, or ⌘ on the Mac,
// with Shift when set) paired with an action on the editor engine and a test.
struct EditorCommand {
    std::string Id;
    std::string Title;
    Key Bound = Key::None;
    bool Shift = false;
    std::function<void(EditorEngineBase&)> Run;
    std::function<bool(const EditorFacts&)> Can;
};

class EditorCommands {
  public:
    // In table order; the first entry with an id counts.
    static const std::vector<EditorCommand>& List();
    static const EditorCommand* Find(std::string_view id);
    // The caption with its key hint: "Повернуть на −90° (⌘Shift+←)" on the Mac,
    // "Повернуть на −90° (Ctrl+Shift+←)" here.
    static std::string Title(const EditorCommand& command, bool mac);
    // Bare keys act on objects only on the canvas or the layers panel: the focused element
    // is the canvas or the layer list, or it or an ancestor carries an "editor.layers." id.
    static bool ObjectContext(bool focused, bool canvas, bool layerList,
                              const std::vector<std::string>& idsUpward);
    // The selection's nudge: 1 mm for ".large", else 0.1 mm, by the direction in the id.
    static std::optional<std::pair<double, double>> NudgeStep(std::string_view id);
};

}  // namespace daduz
