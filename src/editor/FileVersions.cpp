/*
 * Keeps the copy of a label that is on disk before a save replaces it. RememberFileVersion reads
 * the file, compares its id with that of the open document and passes a match to the callback it
 * was given. IntoHistory builds such a callback, which appends the snapshot to a DocumentHistory.
 * Exceptions from the read or the callback end up as status text.
 */
#include "editor/FileVersions.h"

#include "core/base/Errors.h"
#include "core/culture/R.h"
#include "core/storage/DocumentHistory.h"
#include "core/storage/Paths.h"

namespace daduz {

const char FileVersions::kFailed[] = "Не удалось сохранить предыдущую версию файла в истории: ";

namespace {

std::string WithoutFinalStops(std::string text) {
    while (!text.empty() && text.back() == '.')
        text.pop_back();
    return text;
}

std::optional<std::string> IdOf(const JsonValue* document) {
    const JsonValue* id = document && document->IsObject() ? document->Find("id") : nullptr;
    return id && id->IsString() ? std::optional<std::string>(id->AsString()) : std::nullopt;
}

}  // namespace

void FileVersions::RememberFileVersion(const EditableDocumentBase& document,
                                       const std::string& path, const SaveHistory& saveHistory,
                                       const Status& status) {
    try {
        const Paths::Selection file = Paths::Selection::Make(path, false);
        // The bounded reader: a FIFO or a link in the file's place is refused at once.
        const EditableDocumentBase::ReadSnapshot snapshot = EditableDocumentBase::Capture(file);
        const JsonValue* open = document.View();
        if (!open)
            return;
        const std::optional<std::string> id = IdOf(open);
        // Without an id nothing is kept, so two documents that both lack one do not count as the
        // same label.
        if (id && IdOf(snapshot.Document.get()) == id && saveHistory)
            saveHistory(*snapshot.Document);
    } catch (const std::exception& e) {
        // The text adds its own full stop, so "Disk full." joins as "Disk full. " and not with two
        // stops.
        if (status)
            status(kFailed + WithoutFinalStops(R::Error(&e)) + ". Проверьте доступ к папке истории.");
    }
}

FileVersions::SaveHistory FileVersions::IntoHistory(std::string profileFolder,
                                                    std::string workspaceId,
                                                    std::string sourcePath, Status status) {
    // The callback owns its strings and status, so it may outlive this call.
    return [profileFolder = std::move(profileFolder), workspaceId = std::move(workspaceId),
            sourcePath = std::move(sourcePath), status = std::move(status)](const JsonValue& snapshot) {
        // The id is used unchecked: pass only snapshots with a string "id", as RememberFileVersion
        // does.
        DocumentHistory history(profileFolder, snapshot.Find("id")->AsString(), 128);
        history.Append(snapshot, workspaceId, sourcePath);
        if (history.MaintenanceWarning() && status)
            status(*history.MaintenanceWarning());
    };
}

}  // namespace daduz
