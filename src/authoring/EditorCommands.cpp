/*
 * Holds the table of editing commands and answers what the screen asks about it: which entry has
 * an id, whether it can run now, and how its caption reads. The facts are a snapshot taken from
 * the engine, and each entry's test reads only that snapshot, while its action calls the engine
 * itself. A snapshot therefore has to be taken anew after the selection, document or history
 * changes, or the tests answer for the old state. Focus and nudge rules for bare keys stand beside
 * the table and do not use it.
 */
#include "authoring/EditorCommands.h"

#include <algorithm>

#include "core/culture/KeyHints.h"
#include "core/document/AuthoringValues.h"
#include "editor/EditorEngineBase.h"

namespace daduz {

namespace {

// A missing or non-text kind gives an empty string instead of an error.
std::string KindOf(const JsonValue& element) {
    const JsonValue* kind = element.Find("kind");
    return kind && kind->IsString() ? kind->AsString() : std::string();
}

bool HasStyle(const EditorFacts& facts, std::string_view style) {
    return std::find(facts.Styles.begin(), facts.Styles.end(), style) != facts.Styles.end();
}

// The id doubles as the text property's name: the action toggles it and the test looks for it
// among the collected styles. The lambdas keep their own copy, so they do not depend on the `id`
// pointer.
EditorCommand Style(const char* id, const char* title, Key key, bool shift) {
    const std::string name = id;
    return {id, title, key, shift,
            [name](EditorEngineBase& e) { e.ToggleText(name); },
            [name](const EditorFacts& f) { return HasStyle(f, name); }};
}

}  // namespace

EditorFacts EditorFacts::Of(const EditorEngineBase& engine, size_t undo, size_t redo,
                            bool printMode) {
    EditorFacts facts;
    const JsonValue* tree = engine.DocumentBase().View();
    facts.DocumentOpen = tree != nullptr;
    facts.PrintMode = printMode;
    facts.Undo = undo;
    facts.Redo = redo;
    // Without a document the history counts are already filled in, which is why the undo and redo
    // tests check DocumentOpen too.
    if (!tree)
        return facts;
    if (const JsonValue* items = tree->Find("elements"); items && items->IsArray())
        facts.HasElements = !items->Items().empty();
    // Two separate counts: Selected covers the whole selection, Editable only what the engine
    // calls eligible. One locked element is enough to set SelectedLocked.
    for (const JsonValue& e : engine.Selection()) {
        ++facts.Selected;
        if (AuthoringValues::Flag(e, "locked", false))
            facts.SelectedLocked = true;
    }
    for (const JsonValue& e : engine.Eligible()) {
        ++facts.Editable;
        if (const JsonValue* group = e.Find("groupID");
            group && group->IsString() && !group->AsString().empty())
            facts.EditableGrouped = true;
        // Collects a union, each style once: if one eligible element's kind lists "bold" and
        // another's does not, the bold command is still enabled.
        for (std::string_view field : AuthoringValues::Fields(KindOf(e)))
            for (std::string_view style : {"bold", "italic", "underline", "strikethrough"})
                if (field == style && !HasStyle(facts, style))
                    facts.Styles.emplace_back(style);
    }
    return facts;
}

const std::vector<EditorCommand>& EditorCommands::List() {
    using E = EditorEngineBase;
    using F = EditorFacts;
    // Built once on the first call and constant afterwards, so pointers and references to entries
    // stay valid. Each pair of key and Shift occurs once; a new entry needs a free pair to keep
    // shortcuts distinct. Grouping and stacking refuse a selection with a locked element, but lock
    // and unlock ask only for a selection, as unlocking has to work on locked elements.
    static const std::vector<EditorCommand> list = {
        {"all", "Выделить всё", Key::A, false, [](E& e) { e.SelectAll(); },
         [](const F& f) { return f.DocumentOpen && (f.PrintMode || f.HasElements); }},
        {"group", "Сгруппировать", Key::G, false, [](E& e) { e.Group(false); },
         [](const F& f) { return f.Structural() && f.Editable > 1; }},
        {"ungroup", "Разгруппировать", Key::G, true, [](E& e) { e.Group(true); },
         [](const F& f) { return f.Structural() && f.EditableGrouped; }},
        {"front", "На передний план", Key::K, false, [](E& e) { e.Stack(true); },
         [](const F& f) { return f.Structural() && f.Editable > 0; }},
        {"back", "На задний план", Key::K, true, [](E& e) { e.Stack(false); },
         [](const F& f) { return f.Structural() && f.Editable > 0; }},
        {"lock", "Заблокировать", Key::L, false, [](E& e) { e.Flag("locked", true); },
         [](const F& f) { return f.Any(); }},
        {"unlock", "Разблокировать", Key::L, true, [](E& e) { e.Flag("locked", false); },
         [](const F& f) { return f.Any(); }},
        {"visible", "Скрыть / показать", Key::Y, false,
         [](E& e) { e.Flag("hidden", std::nullopt); }, [](const F& f) { return f.Any(); }},
        Style("bold", "Полужирный", Key::B, false),
        Style("italic", "Курсив", Key::I, false),
        Style("underline", "Подчёркнутый", Key::U, false),
        Style("strikethrough", "Зачёркнутый", Key::X, true),
        {"left90", "Повернуть на −90°", Key::Left, true, [](E& e) { e.Rotate(true, -90); },
         [](const F& f) { return f.Editable > 0; }},
        {"right90", "Повернуть на +90°", Key::Right, true, [](E& e) { e.Rotate(true, 90); },
         [](const F& f) { return f.Editable > 0; }},
        {"duplicate", "Дублировать", Key::D, false, [](E& e) { e.Duplicate(); },
         [](const F& f) { return f.Any(); }},
        {"undo", "Отменить", Key::Z, false, [](E& e) { e.History(false); },
         [](const F& f) { return f.DocumentOpen && f.Undo > 0; }},
        {"redo", "Повторить", Key::Z, true, [](E& e) { e.History(true); },
         [](const F& f) { return f.DocumentOpen && f.Redo > 0; }},
    };
    return list;
}

const EditorCommand* EditorCommands::Find(std::string_view id) {
    for (const EditorCommand& command : List())
        if (command.Id == id)
            return &command;
    return nullptr;
}

// Without a bound key the caption stands alone, with no empty brackets. The arrows are written as
// signs here; other keys get their text from KeyName.
std::string EditorCommands::Title(const EditorCommand& command, bool mac) {
    if (command.Bound == Key::None)
        return command.Title;
    std::string text = command.Title + " (" + (mac ? "⌘" : KeyHints::kCommand);
    if (command.Shift)
        text += "Shift+";
    if (command.Bound == Key::Left)
        text += "←";
    else if (command.Bound == Key::Right)
        text += "→";
    else
        text += KeyName(command.Bound);
    return text + ")";
}

// Lack of focus outranks the other flags.
bool EditorCommands::ObjectContext(bool focused, bool canvas, bool layerList,
                                   const std::vector<std::string>& idsUpward) {
    if (!focused)
        return false;
    if (canvas || layerList)
        return true;
    return std::any_of(idsUpward.begin(), idsUpward.end(), [](const std::string& id) {
        // A match at position 0 is a prefix test. The closing dot counts: "editor.layers.row"
        // passes, "editor.layers" does not.
        return id.rfind("editor.layers.", 0) == 0;
    });
}

// Gives x and y offsets, with left and up negative: "nudge.left.large" gives {-1, 0} and
// "nudge.up" gives {0, -0.1}. An id without the prefix gives nothing, but one with the prefix and
// no direction gives a present {0, 0}, so callers cannot take a value as proof of movement.
std::optional<std::pair<double, double>> EditorCommands::NudgeStep(std::string_view id) {
    if (id.rfind("nudge.", 0) != 0)
        return std::nullopt;
    const bool large = id.size() >= 6 && id.substr(id.size() - 6) == ".large";
    const double step = large ? 1.0 : 0.1;
    const auto has = [&](std::string_view part) { return id.find(part) != std::string_view::npos; };
    // The axes are read independently, so an id naming both "left" and "up" moves diagonally. If
    // both directions of one axis appear, left and up win.
    const double dx = has("left") ? -step : has("right") ? step : 0;
    const double dy = has("up") ? -step : has("down") ? step : 0;
    return std::pair{dx, dy};
}

}  // namespace daduz
