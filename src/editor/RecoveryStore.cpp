/*
 * Turns open workspaces into recovery entries and hands them to RecoveryFiles::Write. Snapshot
 * reads the id, path, dirty flag and file hash at once but leaves the tree to a callback, so the
 * tree reflects the moment of the callback, not of the snapshot.
 */
#include "editor/RecoveryStore.h"

namespace daduz {

RecoveryWorkspace RecoveryStore::Snapshot(const IEditorWorkspace& workspace) {
    const EditableDocument<Scene>& doc = workspace.Document();
    // The callback keeps this bare pointer and does not extend the document's life.
    const EditableDocument<Scene>* held = &doc;
    return RecoveryWorkspace{
        workspace.Id(),
        RecoveryDocument(
            doc.View() != nullptr,
            [held] {
                // The document may have been closed since the snapshot, so its presence is checked
                // again.
                std::optional<JsonValue> current = held->Current();
                if (!current) {
                    EditableDocumentBase::NoDocument();
                }
                return std::move(*current);
            },
            doc.File() ? std::optional<std::string>(doc.File()->Path) : std::nullopt, doc.Dirty(),
            doc.FileHash())};
}

std::string RecoveryStore::Write(const std::string& sessionsFolder,
                                 const std::vector<const IEditorWorkspace*>& workspaces,
                                 const std::optional<std::string>& active,
                                 const std::optional<std::string>& previousHash, bool checkIndex,
                                 const RecoveryFiles::Warning& warning) {
    std::vector<RecoveryWorkspace> entries;
    entries.reserve(workspaces.size());
    // The pointers must not be null, as each is dereferenced here.
    for (const IEditorWorkspace* w : workspaces) {
        entries.push_back(Snapshot(*w));
    }
    return RecoveryFiles::Write(sessionsFolder, entries, active, previousHash, checkIndex, warning);
}

}  // namespace daduz
