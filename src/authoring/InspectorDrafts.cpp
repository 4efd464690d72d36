/*
 * Tracks unsaved typing in the inspector's fields and decides when the user must be asked about
 * it. Filled sets a clean baseline, Typed updates the texts and the pending flag, and Drop returns
 * to the shown texts. The static gates take that flag as an argument and hold no state.
 */
#include "authoring/InspectorDrafts.h"

#include <algorithm>

#include "authoring/InspectorNumbers.h"

namespace daduz {

void InspectorDraft::Filled(std::vector<TypedField> fields) {
    fields_ = std::move(fields);
    pending_ = false;
    context_.clear();
}

void InspectorDraft::Typed(std::string_view key, std::string text, bool refreshing,
                           std::string_view context) {
    if (refreshing) {
        return;
    }
    auto it = std::find_if(fields_.begin(), fields_.end(),
                           [&](const TypedField& f) { return f.Key == key; });
    if (it == fields_.end()) {
        return;
    }
    it->Text = std::move(text);
    // Recomputed over all fields, so undoing one change leaves the draft pending while another
    // field still differs.
    pending_ = std::any_of(fields_.begin(), fields_.end(), [](const TypedField& f) { return f.Changed(); });
    if (!pending_) {
        // The first non-empty context stays for as long as the draft is pending; later typing does
        // not replace it.
        context_.clear();
    } else if (context_.empty()) {
        context_ = std::string(context);
    }
}

void InspectorDraft::Drop() {
    for (TypedField& f : fields_) {
        f.Text = f.Shown;
    }
    pending_ = false;
    context_.clear();
}

bool InspectorDraft::Valid() const {
    return std::all_of(fields_.begin(), fields_.end(), [](const TypedField& f) {
        // Unchanged fields are not checked, and keys ending in ".name" hold free text, so neither
        // can make the draft invalid.
        return !f.Changed() || f.Key.ends_with(".name") || InspectorNumbers::Reads(f.Text);
    });
}

const TypedField* InspectorDraft::Field(std::string_view key) const {
    for (const TypedField& f : fields_) {
        if (f.Key == key) {
            return &f;
        }
    }
    return nullptr;
}

const std::vector<std::string>& InspectorDraft::SaveActions() {
    static const std::vector<std::string> ids{"editor.toolbar.save", "editor.menu.file.save",
                                              "editor.menu.file.saveas"};
    return ids;
}

bool InspectorDraft::SaveAction(std::string_view id) {
    const auto& ids = SaveActions();
    return std::find(ids.begin(), ids.end(), id) != ids.end();
}

bool InspectorDraft::GateAsks(std::string_view id, bool pending, bool saveAction) {
    // The inspector's own controls are let through before the wider "editor." test, which would
    // otherwise match them too.
    if (saveAction || !pending || id.starts_with("editor.inspector.")) {
        return false;
    }
    return id.starts_with("editor.") || id.starts_with("home.");
}

bool InspectorDraft::FocusAsks(const std::vector<std::string>& ids, bool pending, bool questionOpen,
                               bool busy, bool saving, const std::vector<std::string>& saveActions) {
    if (!pending || questionOpen || busy || saving) {
        return false;
    }
    // One inspector or save id anywhere in the list is enough to stay silent; an empty list with
    // typing pending asks.
    for (const std::string& id : ids) {
        if (id.starts_with("editor.inspector.") ||
            std::find(saveActions.begin(), saveActions.end(), id) != saveActions.end()) {
            return false;
        }
    }
    return true;
}

std::vector<std::pair<std::string, std::string>> InspectorDraft::QuestionChoices(bool valid) {
    std::vector<std::pair<std::string, std::string>> choices;
    // Applying is offered only for a draft that reads; discarding and cancelling are offered
    // either way.
    if (valid) {
        choices.emplace_back("apply", "Применить");
    }
    choices.emplace_back("discard", "Отменить ввод");
    choices.emplace_back("cancel", "Отмена");
    return choices;
}

}  // namespace daduz
