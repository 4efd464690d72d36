/*
 * Stores versions of the current label and brings a chosen one back. Saving and restoring both
 * reach the label's history through its id, which must pass the identifier rule first. Restoring
 * waits twice, for the choice and for the confirmation, and after each wait compares the workspace
 * and editing state with those noted before the list was shown. The document is replaced only
 * after the version has been read, validated, matched by id and proved drawable.
 */
#include "app/documents/VersionHistory.h"

#include "authoring/HistoryList.h"
#include "core/base/Errors.h"
#include "core/document/CompleteValues.h"
#include "core/storage/DocumentHistory.h"
#include "core/storage/ManagedStore.h"

namespace daduz {

namespace {

std::optional<std::string> IdOf(const JsonValue& document) {
    const JsonValue* id = document.IsObject() ? document.Find("id") : nullptr;
    if (!id || !id->IsString())
        return std::nullopt;
    return id->AsString();
}

}  // namespace

// The copy is complete before the target is overwritten, so both may be the same object.
void VersionHistory::ReplaceValue(JsonValue& target, const JsonValue& source) {
    JsonValue copy = JsonValue::MakeObject();
    for (const auto& member : source.Members())
        copy.Set(*member.first, member.second);
    target = std::move(copy);
}

// Does nothing without a current tab, but throws for an id that cannot have a history. The id is
// taken from the current tree even when another tree is passed to be stored.
void VersionHistory::Save(IHistoryHost& host, const std::optional<JsonValue>& tree) {
    const std::optional<JsonValue> current = host.CurrentTree();
    if (!current || !host.WorkspaceId())
        return;
    const std::optional<Place> place = PlaceOf(host, *current);
    // The id comes from the file: only an identifier names a folder under "history".
    if (!place)
        throw InvalidDataError("Неверная история документа");
    // A maintenance warning does not fail the save; it goes to the status text.
    if (const auto warning = Append(*place, tree ? *tree : *current))
        host.Status(*warning);
}

std::optional<VersionHistory::Place> VersionHistory::PlaceOf(const IHistoryHost& host,
                                                             const JsonValue& current) {
    const std::optional<std::string> workspace = host.WorkspaceId();
    const std::optional<std::string> id = IdOf(current);
    if (!workspace || !id || !HistoryList::HasHistory(*id))
        return std::nullopt;
    return Place{host.ProfileFolder(), *id, *workspace, host.DocumentPath()};
}

std::optional<std::string> VersionHistory::Append(const Place& place, const JsonValue& tree) {
    DocumentHistory history(place.Profile, place.Id, HistoryList::kLimit);
    history.Append(tree, place.Workspace, place.Source);
    return history.MaintenanceWarning();
}

Task<void> VersionHistory::Restore(IHistoryHost& host) {
    const std::optional<std::string> workspace = host.WorkspaceId();
    const std::optional<JsonValue> current = host.CurrentTree();
    if (!workspace || !current)
        co_return;
    const std::optional<std::string> id = IdOf(*current);
    if (!id || !HistoryList::HasHistory(*id))
        throw InvalidDataError("Неверная история документа");
    DocumentHistory history(host.ProfileFolder(), *id, HistoryList::kLimit);
    // An index that failed to load stops the command before anything is listed or added.
    if (history.Store().LoadError())
        throw InvalidDataError("История сохранена без изменений: " + *history.Store().LoadError());
    // These pointers lead into the index held by `history`, which therefore has to live until the
    // picked row is read.
    const std::vector<const JsonValue*> rows = ManagedStore::Rows(history.Store().Index());
    const std::vector<HistoryItem> items =
        HistoryList::Items(rows, HistoryList::LooseFiles(history.Folder()));
    std::vector<ChoiceOption> options;
    for (const HistoryItem& item : items)
        options.push_back({item.Key, item.Text});
    // Taken before the list opens, as the reference for both later comparisons.
    const std::string context = host.SaveContext();
    ChoiceEmpty empty{true, "Нет версий", "Версии появляются после сохранения."};
    Task<std::optional<std::string>> picking = host.Pick(std::move(options), std::move(empty));
    const std::optional<std::string> picked = co_await std::move(picking);
    if (!picked)
        co_return;
    if (host.WorkspaceId() != workspace || host.SaveContext() != context)
        throw InvalidDataError(HistoryList::kChanged);

    JsonValue version;
    // A key is either a managed id, looked up among the rows, or names a loose file that is read
    // directly.
    if (const std::optional<std::string> managed = HistoryList::ManagedId(*picked)) {
        const JsonValue* row = nullptr;
        for (const JsonValue* r : rows) {
            const JsonValue* rid = r->Find("id");
            if (rid && rid->IsString() && rid->AsString() == *managed)
                row = r;
        }
        if (!row)
            throw InvalidDataError("История изменилась. Повторите действие");
        version = history.Read(*row);
    } else {
        version = HistoryList::ReadLoose(*picked);
    }
    // A stored version is outside input like any opened file.
    CompleteValues::Validate(version);
    // The current id is known to be present here, so a version lacking one is refused too.
    if (IdOf(version) != id)
        throw InvalidDataError(HistoryList::kOtherDocument);
    host.ProveDrawable(version);

    Task<bool> confirming = host.ConfirmRestore();
    const bool confirmed = co_await std::move(confirming);
    if (!confirmed)
        co_return;
    // The label could also change while the confirmation was open.
    if (host.WorkspaceId() != workspace || host.SaveContext() != context)
        throw InvalidDataError(HistoryList::kChanged);
    // The draft is stored as a version before anything is replaced, so uncommitted edits stay in
    // the history. It is then applied as an edit of its own, and undoing the restored version
    // leads back to it.
    const JsonValue draft = host.SaveDraft();
    Save(host, draft);
    host.ReplaceDocument(draft);
    host.ReplaceDocument(version);
}

}  // namespace daduz
