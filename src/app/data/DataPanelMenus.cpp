/*
 * Opens the pick menus of the data panel's source and field rows and carries out the item picked.
 * Both menus are coroutines that take the same path: check that there is something to open over,
 * gather what decides the items, await the pick, then act on its key. The label can change during
 * that wait, so the source menu reads it again and the field menu asks for the document only
 * afterwards. Changes to sources are saved through the panel's Sources, and the panel is then
 * rebuilt from what was saved. RemoveSource is both a menu item and a call of its own, with its
 * own question.
 */
#include "app/data/DataPanelMenus.h"

#include <algorithm>

#include "app/data/ColumnFieldEdits.h"
#include "app/data/DataPanel.h"
#include "app/data/DataWindowsHost.h"
#include "app/data/TableConnectWindow.h"
#include "app/data/TableViewWindow.h"
#include "core/json/Json.h"
#include "data/ColumnFields.h"
#include "data/DaduzSourcesFile.h"
#include "data/DataWindowState.h"
#include "data/GoogleSheets.h"
#include "data/TableRefresh.h"
#include "datapanel/DaduzCodes.h"
#include "datapanel/SourceMenus.h"
#include "editor/EditableDocument.h"
#include "ui/model/windows/Dialogs.h"
#include "ui/qt/base/QtWindow.h"
#include "ui/qt/controls/UiBuilder.h"
#include "ui/qt/windows/DataWindowChrome.h"

namespace daduz {

namespace {

// A node that is no object, a missing key and a value that is not a string all read as empty text,
// so callers can compare ids without checking first.
std::string TextOf(const JsonValue& node, std::string_view key) {
    const JsonValue* value = node.IsObject() ? node.Find(key) : nullptr;
    return value && value->IsString() ? value->AsString() : std::string();
}

// The window the menus open over: the panel's owner.
QtWindow* Owner(DataPanel& panel) { return dynamic_cast<QtWindow*>(&panel.Host().owner); }

}  // namespace

Task<void> DataPanelMenus::SourceMenu(DataPanel& panel, QPointer<QWidget> anchor, std::string kindGiven,
                                      std::string id) {
    const JsonValue* open = panel.Open().tree ? panel.Open().tree() : nullptr;
    QtWindow* owner = Owner(panel);
    if (!open || !anchor || !owner)
        co_return;
    // Copied as text before the wait, because the tree behind the pointer may be replaced while
    // the menu is open.
    const std::string labelId = TextOf(*open, "id");
    const std::string kind = SourceMenus::Kind(kindGiven);
    DataPanelState& state = panel.State();
    DataWindowState& data = panel.Host().state;

    // Just tables and codes have facts to look up; for another kind the menu is built from the
    // defaults.
    SourceMenus::Facts facts;
    if (kind == "table") {
        // The facts are set one by one, so a throw keeps those already found: if FileMissing
        // fails, GoogleLink and FilePath stand, while FileMissing and Watched stay at their
        // defaults.
        try {
            facts.GoogleLink = GoogleSheets::GoogleLink(data, id).has_value();
            facts.FilePath = TableRefresh::TableFilePath(data, id).has_value();
            facts.FileMissing = TableRefresh::TableFileMissing(data, id).has_value();
            facts.Watched = data.Live().WatchFlag(id);
        } catch (const std::exception&) {
            // What cannot be told is not offered.
        }
    } else if (kind == "codes") {
        facts.CodesRefreshable = DaduzCodes::HonestRefreshable(state.LabelFiles(*open));
    }
    const std::optional<std::string> picked = co_await DataWindowChrome::Pick(
        *owner, *anchor, panel.Host().builder, SourceMenus::kMenuId,
        SourceMenus::MenuItems(kind, facts), SourceMenus::MenuHints());
    if (!picked)
        co_return;
    // The label that was open when the menu opened: another one now gets nothing.
    const JsonValue* now = panel.Open().tree ? panel.Open().tree() : nullptr;
    if (!now || TextOf(*now, "id") != labelId)
        co_return;

    // Built after the pick from the label as it is now, so that a detach starts from the current
    // sources and not from those at the time the menu opened.
    SourceMenus::Choice choice;
    if (const std::optional<JsonValue> chosen = state.ChosenSource(now, state.Library()))
        choice.Main = TextOf(*chosen, "id");
    if (const std::optional<DaduzChoice> recorded = panel.Sources().DaduzSources(labelId);
        recorded && recorded->Extra)
        choice.Extra = *recorded->Extra;
    for (const HonestFile& file : state.LabelFiles(*now))
        choice.Files.push_back(file.Id);

    const std::string& key = *picked;
    UiContext& context = panel.Host().builder.Context();
    if (key == "open") {
        // Looked up only now: a data set that left the library while the menu was open gives no
        // record, and no window opens.
        if (std::optional<JsonValue> record = data.Library().Find(id))
            co_await TableViewWindow::OpenTableView(panel.Host(), std::move(*record));
    } else if (key == "codes") {
        // The callbacks in panel.later may be unset; the item then does nothing.
        if (panel.later.ShowHonestCodes)
            co_await panel.later.ShowHonestCodes();
    } else if (key == "fields") {
        const std::optional<std::string> connected = co_await panel.Markets().ConnectShop(id, "ozon", false);
        if (connected)
            panel.RebuildNow();
    } else if (key == "rename") {
        // Only a source with a market can be renamed here. A cancelled question reaches Renamed as
        // an empty optional, and without a result nothing is saved or rebuilt.
        if (panel.Markets().MarketOf(id)) {
            const std::optional<std::string> answer =
                co_await Dialogs::Input(FlowContext(), context, *owner, SourceMenus::kRenameId,
                                        SourceMenus::kRenameTitle, panel.Markets().ShopName(id));
            if (std::optional<JsonValue> renamed =
                    SourceMenus::Renamed(panel.Sources().DaduzData(), id, answer)) {
                // A failed save is shown, but the rebuild follows either way, so the panel goes
                // back to the name that is really held.
                if (const std::optional<std::string> failed = panel.Sources().SaveDaduzData(*renamed))
                    panel.ShowMessage(*failed);
                panel.RebuildNow();
            }
        }
    } else if (key == "refresh") {
        co_await panel.Markets().RefreshMarket(id);
    } else if (key == "reprint") {
        if (panel.later.ShowReprint)
            co_await panel.later.ShowReprint();
    } else if (key == "watch-on" || key == "watch-off") {
        // One comparison serves both items: "watch-on" passes true and "watch-off" passes false.
        data.Live().SetLive(id, key == "watch-on", false);
        // The file's last problem and watch snapshot are looked at afresh.
        data.Problem(id, std::nullopt);
        data.snapshots.erase(id);
        // Switching off needs no start; startWatching is called only for a source that has just
        // been switched on, and only if it is set.
        if (key == "watch-on" && panel.startWatching)
            panel.startWatching(nullptr);
        panel.RebuildNow();
    } else if (key == "file-relink") {
        co_await TableConnectWindow::RelinkTable(panel.Host(), id);
    } else if (key == "file-refresh") {
        co_await TableRefresh::RefreshTableFile(data, id);
    } else if (key == "honest-refresh") {
        if (panel.later.RefreshHonestFiles)
            co_await panel.later.RefreshHonestFiles();
    } else if (key == "remove") {
        co_await RemoveSource(panel, id, nullptr);
    } else if (key == "detach") {
        // Detach hands back a new choice and leaves this one alone, so a refusal ends with a
        // message and with nothing saved.
        const std::optional<SourceMenus::Choice> detached =
            SourceMenus::Detach(kind, id, choice, SourceMenus::CodesUsed(*now));
        if (!detached) {
            co_await Dialogs::Message(FlowContext(), context, *owner, SourceMenus::kDetachRefused,
                                      std::string(SourceMenus::kDetachTitle), SourceMenus::kUnderstood);
            co_return;
        }
        // On failure the method leaves before the rebuild, so the message about the detached
        // source is shown only after a save that worked.
        if (const std::optional<std::string> failed = panel.Sources().SetDaduzSources(
                labelId, detached->Main, detached->Extra, detached->Files)) {
            panel.ShowMessage(*failed);
            co_return;
        }
        panel.RebuildNow();
        panel.ShowMessage(SourceMenus::kDetached);
    }
}

// Returns false when the id is not in the library or the user says no. True means that the removal
// was carried out, even if saving the Daduz data reported a failure, which is shown as a message.
Task<bool> DataPanelMenus::RemoveSource(DataPanel& panel, std::string id, UiWindow* over) {
    DataWindowState& data = panel.Host().state;
    const std::optional<JsonValue> record = data.Library().Find(id);
    if (!record)
        co_return false;
    // Taken before the removal, since the question and the closing message both need the name and
    // the record is gone from the library by then.
    const std::string name = panel.State().SourceName(*record);
    UiWindow& owner = over ? *over : panel.Host().owner;
    const bool yes =
        co_await Dialogs::Confirm(FlowContext(), panel.Host().builder.Context(), owner,
                                  SourceMenus::kRemoveId, SourceMenus::RemoveQuestion(name),
                                  "Удалить", true, std::nullopt);
    if (!yes)
        co_return false;
    // The library entry goes first, then the references to it in the Daduz data. The read cache is
    // emptied before the rebuild, so that the rebuild cannot use tables read while the source was
    // still there.
    data.Library().RemoveMany({id});
    if (const std::optional<std::string> failed = panel.Sources().SaveDaduzData(
            SourceMenus::WithoutSource(panel.Sources().DaduzData(), id)))
        panel.ShowMessage(*failed);
    panel.ClearReadCache();
    panel.RebuildNow();
    panel.ShowMessage(SourceMenus::Removed(name));
    co_return true;
}

Task<void> DataPanelMenus::FieldMenu(DataPanel& panel, QPointer<QWidget> anchor, std::string column,
                                     bool missing, int64_t uses) {
    QtWindow* owner = Owner(panel);
    if (!anchor || !owner)
        co_return;
    // The label's chosen columns are passed only for a missing field, where they can stand in for
    // it; a field that is present gets an empty list.
    const ColumnFields::Items items = ColumnFields::MenuItems(
        missing, missing ? panel.State().ChosenColumns : std::vector<std::string>{},
        static_cast<int>(uses));
    if (items.empty())
        co_return;
    const std::optional<std::string> picked = co_await DataWindowChrome::Pick(
        *owner, *anchor, panel.Host().builder, DataPanel::kFieldMenuId, items, std::nullopt);
    if (!picked)
        co_return;
    EditableDocumentBase* document = panel.Open().document ? panel.Open().document() : nullptr;
    const std::string& key = *picked;
    // Edits go through the host's runner when there is one. Without it the action runs directly,
    // and what it throws leaves through this coroutine.
    auto run = [&panel](const std::function<void()>& action) {
        if (panel.Open().run)
            panel.Open().run(action);
        else
            action();
    };
    if (key == "remove" && document) {
        run([&] {
            // The highlight is dropped only if a field was really removed.
            if (ColumnFieldEdits::RemoveColumnField(*document, panel.Host().state, column))
                panel.State().HighlightedField.reset();
        });
    } else if (key.rfind("replace:", 0) == 0 && document) {
        // The prefix "replace:" is 8 characters long, so "replace:Price" gives the column "Price";
        // a colon inside the column name is kept.
        run([&] { ColumnFieldEdits::ReplaceColumn(*document, panel.Host().state, column, key.substr(8)); });
    } else if (key == "open" && document) {
        const JsonValue* label = panel.Open().tree ? panel.Open().tree() : nullptr;
        // One copy of the library serves both the choice of the main source and the record built
        // after the read, so the two agree even if the library changes meanwhile.
        const std::vector<JsonValue> library = panel.State().Library();
        const std::optional<JsonValue> main = panel.State().ChosenSource(label, library);
        if (!main)
            co_return;
        // Read on the pool while the loop goes on; a panel that goes meanwhile ends the wait.
        Task<JoinedTables::Shared> reading = panel.AwaitRead(*main, label);
        const JoinedTables::Shared read = co_await std::move(reading);
        if (!read || !read->Table)
            co_return;
        const auto& columns = read->Table->Columns();
        // The name must match exactly. A column that the table read does not have opens nothing.
        if (std::find(columns.begin(), columns.end(), column) == columns.end())
            co_return;
        // The window gets a record made here from the column, the main source and the join map,
        // not a library entry as in the source menu.
        JsonValue record = ColumnFields::ColumnSource(
            column, *main, library,
            std::map<std::string, std::string, std::less<>>(read->JoinMap.begin(), read->JoinMap.end()));
        co_await TableViewWindow::OpenTableView(panel.Host(), std::move(record));
    }
}

}  // namespace daduz
