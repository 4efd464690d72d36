#pragma once

#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "app/data/FieldDialogs.h"
#include "core/base/Task.h"
#include "core/json/Json.h"
#include "datapanel/FieldInsertion.h"

class QWidget;

namespace daduz {

class QtWindow;

// Inserting a field into the selected text or barcode, editing, renaming, deleting or
// reprinting a field, and choosing among the fields bound to an object. Each change of
// the label is one edit (one undo step); a document replaced while a menu or dialog was
// open cancels silently.
class FieldFlows {
  public:
    // What the main window lends the flows.
    struct Owner {
        // The open label, or null.
        std::function<const JsonValue*()> document;
        // Its id, its generation (changes when another document is opened, reloaded or
        // closed) and its change count (every edit, undo and redo).
        std::function<int64_t()> generation;
        std::function<int64_t()> changes;
        // One engine edit of the open label; its failure passes on.
        std::function<void(const std::function<void(JsonValue&)>&)> edit;
        // The single selected editable text or barcode, or none.
        std::function<std::optional<std::string>()> target;
        // Ends inline text editing with its text kept: false when refused.
        std::function<bool()> endInline;
        std::function<bool()> inlineActive;
        // Shows a refusal (the field limit, a stale element) in the error line.
        std::function<void(std::exception_ptr)> failed;
        QtWindow* window = nullptr;
    };
    // Reprints come with their own windows later; until then the dialogs keep them off.
    struct Later {
        std::function<Task<void>(std::string fieldId)> ReprintNumbers;
        std::function<Task<void>()> ShowReprint;
    };

    FieldFlows(FieldDialogHost& dialogs, Owner owner);

    Later& Hooks() { return later_; }
    FieldDialogHost& Dialogs() { return dialogs_; }

    // The caret of the inline edit that just ended, kept for the next insertion into that
    // element while the document stays as committed.
    void RememberInlineCaret(const std::string& elementId, int64_t position);
    const std::optional<FieldInsertion::Caret>& Caret() const { return caret_; }

    // The insert buttons: the text one for a selected text or a running inline edit, the
    // barcode one for any other selected element with a value.
    struct Enabled {
        bool Text = false;
        bool Barcode = false;
    };
    Enabled FieldControls() const;

    // From the insert button (`barcode` for the barcode's), its menu under `anchor`.
    Task<void> InsertField(QWidget* anchor, bool barcode);
    // The dialogs of one insertion, from the chosen menu value on: the field to add (none
    // for one of the label's) and the name to insert, or none when nothing is inserted.
    struct Chosen {
        std::optional<JsonValue> Add;
        std::string Name;
    };
    Task<std::optional<Chosen>> Choose(std::string value);
    Task<void> EditField(std::string fieldId);
    // One field and no value editor edits it; otherwise a menu of the fields and
    // "Изменить значение".
    Task<void> EditBoundFields(QWidget* anchor, std::vector<std::string> fieldIds,
                               std::function<Task<void>()> valueEditor);

  private:
    bool Same(const std::string& id, int64_t generation) const;
    std::string DocumentId() const;

    FieldDialogHost& dialogs_;
    Owner owner_;
    Later later_;
    std::optional<FieldInsertion::Caret> caret_;
};

}  // namespace daduz
