/*
 * Turns menu picks and dialog answers into edits of the open label. An insertion goes from the
 * menu through Choose, which may open a dialog, to one call of the owner's edit; editing a field
 * goes from its dialog to the same call, and EditBoundFields first lets the user pick which field
 * to edit. The coroutines give up control at each menu or dialog, so they note the label's id and
 * generation beforehand and compare them with Same before touching the label again. The caret kept
 * from the last inline edit is the state shared between calls, and an insertion that succeeds uses
 * it up.
 */
#include "app/data/FieldFlows.h"

#include <QPointer>
#include <QWidget>

#include "core/base/Errors.h"
#include "core/document/DocumentFields.h"
#include "core/document/FieldRecords.h"
#include "core/json/ValueRules.h"
#include "ui/qt/base/QtWindow.h"
#include "ui/qt/windows/DataWindowChrome.h"

namespace daduz {

FieldFlows::FieldFlows(FieldDialogHost& dialogs, Owner owner)
    : dialogs_(dialogs), owner_(std::move(owner)) {}

// Gives an empty id when no label is open, so callers can compare ids without a null check of
// their own.
std::string FieldFlows::DocumentId() const {
    const JsonValue* doc = owner_.document ? owner_.document() : nullptr;
    return doc ? ValueRules::S(*doc, "id") : std::string();
}

// Both parts are needed: a reload can bring back the same id with a new generation. Called after a
// wait, before the document is read or edited again, because the label may have been replaced or
// closed meanwhile.
bool FieldFlows::Same(const std::string& id, int64_t generation) const {
    return owner_.document && owner_.document() && owner_.generation() == generation && DocumentId() == id;
}

// Without an open label the kept caret is dropped, so an older one cannot outlive its document.
void FieldFlows::RememberInlineCaret(const std::string& elementId, int64_t position) {
    if (!owner_.document || !owner_.document()) {
        caret_.reset();
        return;
    }
    // Taken once the typed text is committed: any later edit, an undo among them, moves
    // the change count on and the kept place is no longer trusted.
    caret_ = FieldInsertion::Caret{DocumentId(), owner_.generation(), owner_.changes(), elementId, position};
}

// Looks up the selected element's kind and derives both buttons from it. A target id that no
// element carries leaves the kind empty, which keeps the barcode button off.
FieldFlows::Enabled FieldFlows::FieldControls() const {
    Enabled on;
    const JsonValue* doc = owner_.document ? owner_.document() : nullptr;
    if (!doc)
        return on;
    const std::optional<std::string> target = owner_.target ? owner_.target() : std::nullopt;
    std::string kind;
    if (target) {
        if (const JsonValue* elements = doc->Find("elements"); elements && elements->IsArray()) {
            for (const JsonValue& e : elements->Items())
                if (e.IsObject() && ValueRules::S(e, "id") == *target)
                    kind = ValueRules::S(e, "kind");
        }
    }
    // A running inline edit is enough for the text button, even when no target is reported. A
    // target of kind "text" gives Text only; a target of any other non-empty kind gives Barcode,
    // with Text added only during an inline edit.
    on.Text = (owner_.inlineActive && owner_.inlineActive()) || kind == "text";
    on.Barcode = target && !kind.empty() && kind != "text";
    return on;
}

// Splits the menu value by its four-character prefix: "use:f1" looks up field "f1" and returns its
// name with nothing to add, while "new:" leads to a new field of the kind that follows. A field
// that is not found or an unknown prefix inserts nothing.
Task<std::optional<FieldFlows::Chosen>> FieldFlows::Choose(std::string value) {
    const JsonValue* doc = owner_.document();
    if (value.rfind("use:", 0) == 0) {
        const JsonValue* field = FieldInsertion::FindField(*doc, value.substr(4));
        if (!field)
            co_return std::nullopt;
        co_return Chosen{std::nullopt, ValueRules::S(*field, "name")};
    }
    if (value.rfind("new:", 0) != 0)
        co_return std::nullopt;
    const std::string id = DocumentId();
    const int64_t generation = owner_.generation();
    // Checked before any dialog opens, so the user does not fill in a field that cannot be added.
    // InsertField catches the exception and hands it to the owner's failed callback.
    if (DocumentFields::List(*doc).size() >= DocumentFields::kMaxVariables)
        throw InvalidDataError(FieldRecords::LimitText());
    std::string kind = value.substr(4);
    JsonValue field = FieldInsertion::NewField(*doc, kind);
    // These two kinds are added with the values NewField gives them, without a dialog.
    if (kind == "printDate" || kind == "printTime")
        co_return Chosen{field, ValueRules::S(field, "name")};
    std::vector<std::string> names = FieldInsertion::Names(*doc);
    FieldAnswer answer = co_await FieldDialogs::FieldSettings(dialogs_, field, true, names);
    // Picking another kind tab closes the dialog with a switch answer, and each turn opens the
    // dialog of that kind with a fresh field. The document and its names are read again from the
    // owner, since the pointer taken at the start may no longer hold after the wait. The bound on
    // turns keeps the loop finite.
    for (int switches = 0; switches < FieldInsertion::kMaxSwitches; ++switches) {
        const std::optional<std::string> next = FieldInsertion::SwitchKind(answer);
        if (!next || !Same(id, generation))
            break;
        field = FieldInsertion::NewField(*owner_.document(), *next);
        answer = co_await FieldDialogs::FieldSettings(dialogs_, field, true,
                                                      FieldInsertion::Names(*owner_.document()));
    }
    // An answer that still asks for a switch once the turns are used up counts as a cancel, so it
    // is never inserted as if it were a field.
    if (!answer || !answer->IsObject() || answer->Find("switchKind") || !Same(id, generation))
        co_return std::nullopt;
    co_return Chosen{*answer, ValueRules::S(*answer, "name")};
}

// Settles the inline edit, shows the menu, resolves the pick through Choose and then edits the
// label. An exception from Choose or from the edit reaches the failed callback; the menu itself
// runs outside that try block.
Task<void> FieldFlows::InsertField(QWidget* anchor, bool barcode) {
    if (!owner_.document || !owner_.document())
        co_return;
    // Runs before the target and the menu are read, so both reflect the committed text. If ending
    // the edit is refused, nothing is inserted.
    if (owner_.inlineActive && owner_.inlineActive() && owner_.endInline && !owner_.endInline())
        co_return;
    const std::optional<std::string> target = owner_.target ? owner_.target() : std::nullopt;
    // The document is asked for again because endInline is the owner's code and ran in between.
    if (!target || !owner_.document())
        co_return;
    const std::string id = DocumentId();
    const int64_t generation = owner_.generation();
    PickEntry::Choices choices;
    for (const FieldInsertion::MenuItem& item : FieldInsertion::Menu(*owner_.document(), barcode))
        choices.emplace_back(item.Value, item.Text);
    QPointer<QWidget> at(anchor);
    if (!owner_.window || !at)
        co_return;
    const std::optional<std::string> picked = co_await DataWindowChrome::Pick(
        *owner_.window, *at, dialogs_.builder, FieldInsertion::kMenuId, std::move(choices), std::nullopt);
    if (!picked || !Same(id, generation))
        co_return;
    try {
        const std::optional<Chosen> chosen = co_await Choose(*picked);
        if (!chosen || !Same(id, generation))
            co_return;
        // Worked out only now, with the current change count, so that an edit made while the menu
        // or dialog was open counts against the kept caret.
        const std::optional<int64_t> caret =
            FieldInsertion::CaretFor(caret_, id, generation, owner_.changes(), *target);
        owner_.edit([&](JsonValue& tree) { FieldInsertion::Insert(tree, *target, chosen->Name, chosen->Add, caret); });
        // The insertion has changed the text, so the old position is spent. When the edit throws,
        // this line is not reached and the caret stays.
        caret_.reset();
    } catch (...) {
        if (owner_.failed)
            owner_.failed(std::current_exception());
    }
}

// Opens the dialog on a copy of the field and stores the answer as one edit. An id the label does
// not have ends the call quietly.
Task<void> FieldFlows::EditField(std::string fieldId) {
    if (!owner_.document || !owner_.document())
        co_return;
    const std::string id = DocumentId();
    const int64_t generation = owner_.generation();
    const JsonValue* found = FieldInsertion::FindField(*owner_.document(), fieldId);
    if (!found)
        co_return;
    // A copy, because the pointer leads into the document's tree, which may be changed or replaced
    // while the dialog is open. The copy is also what the answer is compared with below.
    const JsonValue stored = *found;
    FieldAnswer answer = co_await FieldDialogs::FieldSettings(
        dialogs_, stored, false, FieldInsertion::Names(*owner_.document(), fieldId));
    if (!answer || !answer->IsObject() || !Same(id, generation))
        co_return;
    // A reprint request is not a field, so it must leave before the edit below. The stored field
    // decides which hook runs, and a hook that is not set makes the request do nothing.
    if (answer->Find("reprint")) {
        if (DocumentFields::IsHonestSign(stored)) {
            if (later_.ShowReprint)
                co_await later_.ShowReprint();
        } else if (later_.ReprintNumbers) {
            co_await later_.ReprintNumbers(fieldId);
        }
        co_return;
    }
    // An answer that changes nothing makes no edit and so leaves no undo step. A delete answer
    // takes this same path and is passed to Apply like an edited field.
    if (answer->Find("switchKind") || !FieldInsertion::Changes(stored, *answer))
        co_return;
    try {
        owner_.edit([&](JsonValue& tree) { FieldInsertion::Apply(tree, fieldId, *answer); });
    } catch (...) {
        if (owner_.failed)
            owner_.failed(std::current_exception());
    }
}

// Needs at least one field id or a value editor. The menu is skipped only for exactly one id
// without a value editor.
Task<void> FieldFlows::EditBoundFields(QWidget* anchor, std::vector<std::string> fieldIds,
                                       std::function<Task<void>()> valueEditor) {
    if (!owner_.document || !owner_.document() || (fieldIds.empty() && !valueEditor))
        co_return;
    if (fieldIds.size() == 1 && !valueEditor) {
        co_await EditField(fieldIds.front());
        co_return;
    }
    const std::string id = DocumentId();
    const int64_t generation = owner_.generation();
    PickEntry::Choices choices;
    // Ids the label no longer has are left out, so the menu can be shorter than the list passed
    // in; if nothing remains, it is not opened.
    for (const std::string& f : fieldIds) {
        if (const JsonValue* field = FieldInsertion::FindField(*owner_.document(), f))
            choices.emplace_back(f, ValueRules::S(*field, "name"));
    }
    if (valueEditor)
        choices.emplace_back(FieldInsertion::kEditValue, FieldInsertion::kEditValueText);
    QPointer<QWidget> at(anchor);
    if (!owner_.window || !at || choices.empty())
        co_return;
    const std::optional<std::string> picked = co_await DataWindowChrome::Pick(
        *owner_.window, *at, dialogs_.builder, FieldInsertion::kEditMenuId, std::move(choices), std::nullopt);
    if (!picked || !Same(id, generation))
        co_return;
    // This value stands for the caller's value editor and must be tested before the pick is taken
    // as a field id.
    if (*picked == FieldInsertion::kEditValue) {
        if (valueEditor)
            co_await valueEditor();
        co_return;
    }
    co_await EditField(*picked);
}

}  // namespace daduz
