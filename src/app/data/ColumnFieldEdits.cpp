/*
 * Removes or replaces a column's fields in the open label, with the same steps for both: check
 * that the column has fields, make one document edit, then refresh the data panel and show a
 * message.
 */
#include "app/data/ColumnFieldEdits.h"

#include "data/ColumnFields.h"
#include "data/DataWindowState.h"
#include "editor/EditableDocument.h"

namespace daduz {

bool ColumnFieldEdits::RemoveColumnField(EditableDocumentBase& document, DataWindowState& state,
                                         const std::string& column) {
    const JsonValue* view = document.View();
    // Checked before Edit, so a column without fields leaves no empty undo step, no rebuild and no
    // message.
    if (!view || ColumnFields::FieldsOf(*view, column).empty())
        return false;
    document.Edit([&column](JsonValue& tree) { ColumnFields::Remove(tree, column); },
                  std::nullopt);
    state.RebuildPanel();
    state.Message(ColumnFields::RemovedMessage(column));
    return true;
}

bool ColumnFieldEdits::ReplaceColumn(EditableDocumentBase& document, DataWindowState& state,
                                     const std::string& from, const std::string& to) {
    const JsonValue* view = document.View();
    if (!view || ColumnFields::FieldsOf(*view, from).empty())
        return false;
    document.Edit([&from, &to](JsonValue& tree) { ColumnFields::Replace(tree, from, to); },
                  std::nullopt);
    // Only a replacement drops the read cache, and it does so before the rebuild, so the panel is
    // not rebuilt over what was cached for the old column.
    state.ClearReadCache();
    state.RebuildPanel();
    state.Message(ColumnFields::ReplacedMessage(from, to));
    return true;
}

}  // namespace daduz
