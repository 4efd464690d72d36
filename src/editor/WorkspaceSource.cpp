/*
 * Takes a snapshot of an open document's identity, which can later be compared field by field with
 * a fresh one.
 */
#include "editor/WorkspaceSource.h"

namespace daduz {

WorkspaceSource WorkspaceSource::Of(const IEditorWorkspace& workspace) {
    const EditableDocument<Scene>& doc = workspace.Document();
    return WorkspaceSource{workspace.Id(),
                           doc.File() ? std::optional<std::string>(doc.File()->Path) : std::nullopt,
                           doc.DocumentID(), doc.DocumentTitle(), doc.Generation()};
}

}  // namespace daduz
