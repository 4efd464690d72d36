/*
 * Ties one main window's data parts together: the stored data state, the sources file, the watch
 * timer, the panel, the sources dialog and the canvas. The constructor fills the panel's callback
 * slots and those state hooks the main window left empty, so that the parts reach each other
 * through functions. From the open label and the table last read, the rest works out the notes,
 * the canvas badges and the label filled with its preview row. Slow note passes run on the pool
 * and come back through a rebuild of the panel, guarded by a key and by a flag that the destructor
 * clears.
 */
#include "app/data/DataPanelHooks.h"

#include <cstdlib>

#include "app/data/CopySourcesWindow.h"
#include "app/data/DataPanelMenus.h"
#include "app/data/GoogleSheetWindow.h"
#include "app/data/LibraryRecoveryWindow.h"
#include "app/data/ShopSources.h"
#include "app/data/TableConnectWindow.h"
#include "core/base/PoolFreed.h"
#include "core/base/Task.h"
#include "data/TableJoin.h"
#include "data/WatchedFiles.h"
#include "datapanel/DataNotes.h"
#include "datapanel/DataPanelState.h"
#include "datapanel/SourceCards.h"
#include "ui/model/windows/Dialogs.h"
#include "ui/model/windows/UiContext.h"
#include "ui/qt/base/QtWindow.h"
#include "ui/qt/controls/UiBuilder.h"

namespace daduz {

namespace {

// The data panel as the sources flow sees it.
class PanelSources final : public IDaduzSourcesOwner {
  public:
    // Passes the flow's calls on to the panel and keeps no state of its own; the panel must
    // outlive it.
    explicit PanelSources(DataPanel& panel) : panel_(panel) {}
    const JsonValue* LabelTree() override { return panel_.Open().tree ? panel_.Open().tree() : nullptr; }
    DataPanelState& PanelState() override { return panel_.State(); }
    MarketSources& PanelMarkets() override { return panel_.Markets(); }
    JoinedTables::Shared PanelTable() override { return panel_.ReadTable(); }
    Task<void> CodesNow() override { return panel_.CodesNow(); }
    Task<bool> RemovePanelSource(std::string id, UiWindow* owner) override {
        return panel_.RemoveSource(std::move(id), owner);
    }
    void RebuildPanel() override { panel_.Rebuild(); }
    void RefreshPanel() override { panel_.RefreshDataPanel(); }
    // The read cache is emptied before the rebuild, so the rebuild can't pick up a read made with
    // the former sources.
    void SourcesStored() override {
        panel_.ApplyDataPanelMode();
        panel_.ClearReadCache();
        panel_.Rebuild();
        panel_.RefreshPropertiesSoon();
    }
    void ShowPanelMessage(const std::string& text) override { panel_.ShowMessage(text); }

  private:
    DataPanel& panel_;
};

}  // namespace

// Copies only the hooks the data state uses. The canvas hooks and the document counters are called
// from this class through its own copy, hooks_. A hook left empty is copied empty, which is what
// the constructor tests before filling it in.
DataHooks DataPanelHooks::ForState() const {
    DataHooks hooks;
    hooks.rebuildPanel = rebuildPanel;
    hooks.clearReadCache = clearReadCache;
    hooks.showDataMessage = showDataMessage;
    return hooks;
}

// Members are built in the order the class declares them, not in the order of this list. The
// sources file therefore gets hooks that capture this before the state and the panel exist, so
// they must not be called while it is being constructed. The flow comes after panelSources_ and
// windows_, which it takes by reference.
ProgramDataWindows::ProgramDataWindows(UiBuilder& builder, QtWindow& main,
                                       std::string profileFolder, DataPanelHooks hooks,
                                       DataPanel::Label label)
    : builder_(builder),
      main_(main),
      label_(std::move(label)),
      sources_(profileFolder + "/daduz-data.json", SourcesHooks()),
      state_(profileFolder, hooks.ForState()),
      host_{builder, main, state_, DataWindowsHost::SystemPicker(builder, main)},
      watch_(state_, builder.Timers()),
      panel_(host_, sources_, label_,
             [this](bool google) { return ConnectCommand(true, google); }),
      hooks_(hooks),
      notes_(builder, main),
      panelSources_(std::make_unique<PanelSources>(panel_)),
      flow_(host_, main, *panelSources_, sources_, windows_),
      cards_(builder, panel_) {
    ConnectNotes();
    // The callbacks below hold plain pointers to members. These stay valid for the window's life
    // because the class can be neither copied nor moved.
    DataCardsView* cards = &cards_;
    panel_.later.RefreshDataCards = [cards] { cards->RefreshDataCards(); };
    panel_.SetMarkets(std::make_unique<ShopSources>(builder, main, panel_, windows_));
    // A test's own server stands in for Google's: its certificate authority and address,
    // as the stand-in host of the table windows takes them.
    if (const char* ca = std::getenv("DADUZ_TEST_GOOGLE_CA"))
        state_.network.caFile = ca;
    if (const char* to = std::getenv("DADUZ_TEST_GOOGLE_CONNECT_TO"))
        state_.network.connectTo = {to};
    // A reference to the state's own hooks: what is filled in below is seen by everything that
    // works through state_, while hooks_ stays as the main window gave it.
    DataHooks& own = state_.hooks;
    DataPanel* panel = &panel_;
    DataWatch* watch = &watch_;
    // The poll starts with the first watched data set: with none it would look at nothing.
    DataWindowState* state = &state_;
    // Does nothing once the timer runs. A caller that already has the library's records passes
    // them in; with null they are read from the state. The first record with a text id and its
    // watch flag set is enough to start.
    panel_.startWatching = [watch, state](const std::vector<JsonValue>* library) {
        if (watch->Running())
            return;
        try {
            for (const JsonValue& record : library ? *library : state->Library().Records())
                if (const JsonValue* id = record.Find("id"); id && id->IsString())
                    if (state->Live().WatchFlag(id->AsString())) {
                        watch->StartWatching();
                        return;
                    }
        } catch (const std::exception&) {
            // A library that cannot be read has nothing to watch.
        }
    };
    panel_.sourceMenu = [panel](QPointer<QWidget> anchor, std::string kind, std::string id) {
        return DataPanelMenus::SourceMenu(*panel, std::move(anchor), std::move(kind), std::move(id));
    };
    panel_.removeSource = [panel](std::string id, UiWindow* owner) {
        return DataPanelMenus::RemoveSource(*panel, std::move(id), owner);
    };
    panel_.fieldMenu = [panel](QPointer<QWidget> anchor, std::string column, bool missing,
                               int64_t uses) {
        return DataPanelMenus::FieldMenu(*panel, std::move(anchor), std::move(column), missing, uses);
    };
    // "+" and "Выбрать источник" open the sources dialog: the panel's only way to connect
    // a table or a Google sheet.
    DaduzSourcesFlow* flow = &flow_;
    CodeWindows* windows = &windows_;
    QtWindow* owner = &main_;
    // A source just connected starts the timer directly, without the search for a watched record
    // that startWatching makes.
    flow_.connected = [watch] { watch->StartWatching(); };
    panel_.later.ChooseDaduzSources = [flow](std::optional<std::string> preferred) {
        return flow->ChooseDaduzSources(std::move(preferred));
    };
    panel_.later.RefreshHonestFiles = [flow] { return flow->RefreshHonestFiles(); };
    panel_.later.RefreshHonestCard = [flow] { flow->RefreshHonestCard(); };
    panel_.later.SelectHonest = [flow] { flow->SelectHonest(); };
    // The slot wants a task, so a plain call is wrapped in a coroutine that awaits nothing.
    panel_.later.ShowHonestCodes = [windows, owner]() -> Task<void> {
        windows->ShowHonestCodes(*owner);
        co_return;
    };
    // A hook given by the main window replaces the panel's own action here, whereas
    // showDataMessage below does both.
    if (!own.rebuildPanel)
        own.rebuildPanel = [panel] { panel->Rebuild(); };
    if (!own.clearReadCache)
        own.clearReadCache = [panel] { panel->ClearReadCache(); };
    if (!own.keepRead)
        own.keepRead = [panel](const JsonValue& record, const TableData& table) {
            panel->State().KeepRead(record, table);
        };
    // Hidden columns change the joined read's key and the fields listed.
    if (!own.resetColumnCaches)
        own.resetColumnCaches = [panel] { panel->Rebuild(); };
    // Copied before the hook is overwritten: if the new function called own.showDataMessage
    // instead, it would call itself without end.
    std::function<void(const std::string&)> shown = own.showDataMessage;
    own.showDataMessage = [panel, shown](const std::string& text) {
        panel->ShowMessage(text);
        if (shown)
            shown(text);
    };
    DataPanel::Label* open = &label_;
    DaduzSourcesFile* sources = &sources_;
    // Without an open label there is nothing to attach the source to, and the call is dropped. A
    // write failure goes to the main window's own message hook, not to the panel.
    if (!own.setMainSource)
        own.setMainSource = [open, sources, shown](const std::string& id) {
            const JsonValue* tree = open->tree ? open->tree() : nullptr;
            if (!tree)
                return;
            // A sources file that could not be written says so; the data set stays stored.
            if (const std::optional<std::string> failed = sources->SetMainSource(*tree, id, {}))
                if (shown)
                    shown(*failed);
        };
    // No value means that there is no open label, that it has no text id or that no choice is
    // stored for it; an empty list means a stored choice that names no source.
    if (!own.currentLabelSources)
        own.currentLabelSources = [open, sources]() -> std::optional<std::vector<std::string>> {
            const JsonValue* tree = open->tree ? open->tree() : nullptr;
            const JsonValue* id = tree ? tree->Find("id") : nullptr;
            if (!id || !id->IsString())
                return std::nullopt;
            const std::optional<DaduzChoice> choice = sources->DaduzSources(id->AsString());
            if (!choice)
                return std::nullopt;
            // The main source comes first: main "a" with extras "b" and "c" gives a, b, c, and an
            // empty main gives b, c.
            std::vector<std::string> all;
            if (!choice->Main.empty())
                all.push_back(choice->Main);
            if (choice->Extra)
                all.insert(all.end(), choice->Extra->begin(), choice->Extra->end());
            return all;
        };
}

// Hands the panel the note, badge and row scene functions of this window.
void ProgramDataWindows::ConnectNotes() {
    DataPanel::Later& later = panel_.later;
    later.NoteGroups = [this](DataPanelState& state, const JsonValue* label, const TableData* table) {
        NoteGroups(state, label, table);
    };
    // Uses the groups and the table that the last NoteGroups call left, so it has to run after
    // that call. Any key other than "honest" gets the source notes.
    later.NoteBadge = [this](const std::string& key, const std::string& title) -> QWidget* {
        return notes_.Badge(key, title, key == "honest" ? honestGroups_ : sourceGroups_, notesTable_);
    };
    later.RefreshDataBadges = [this] { RefreshDataBadges(); };
    later.RefreshRowScene = [this] { RefreshRowScene(); };
    // "Показать": the row becomes the label's preview row.
    notes_.showRow = [this](int32_t row) {
        const JsonValue* tree = label_.tree ? label_.tree() : nullptr;
        if (!tree)
            return;
        // The row is stored before the refresh, which would otherwise still show the former one.
        panel_.State().SetCurrentRow(tree, row);
        panel_.RefreshDataPanel();
    };
}

namespace {

// Takes the label and the table by value: the caller goes on at the first suspension and may free
// its own, while these copies live in the coroutine until it ends. The pool's function can
// therefore refer to them safely by reference.
Task<void> NotesOnPool(std::shared_ptr<bool> alive, JsonValue label, TableData table, bool shop,
                       std::function<void(std::optional<DataNoteGroups>)> done) {
    std::optional<DataNoteGroups> groups;
    try {
        // The withheld cells are put back on the pool too: that copies every row.
        groups = co_await Background([&label, &table, shop] {
            return DataNotes::SourceNoteGroups(label, table.WithWithheldCells(), shop);
        });
    } catch (const std::exception&) {
        // No notes rather than a panel that fails: the table itself is shown as read.
    }
    // The panel may have let go of the read meanwhile.
    FreeOnPool(std::make_shared<TableData>(std::move(table)));
    // The callback points at the window, so the flag is read first. After an error the callback
    // still runs, with no groups, which lets the caller record the outcome.
    if (*alive)
        done(std::move(groups));
}

}  // namespace

// The flag is shared with the running note passes and outlives the window, so a pass that ends
// later sees false and leaves the destroyed object alone.
ProgramDataWindows::~ProgramDataWindows() { *alive_ = false; }

// Starts from empty groups each time, so a build without a label or with a pass still running
// shows no source notes. The table is only borrowed: notesTable_ is good for as long as the panel
// keeps that read.
void ProgramDataWindows::NoteGroups(DataPanelState& state, const JsonValue* label, const TableData* table) {
    sourceGroups_.clear();
    honestGroups_.clear();
    notesTable_ = table;
    if (!label)
        return;
    if (table) {
        const std::vector<JsonValue> library = state.Library();
        const std::optional<JsonValue> source = state.ChosenSource(label, library);
        const JsonValue* id = source ? source->Find("id") : nullptr;
        const bool shop = id && id->IsString() && state.Markets().MarketOf(id->AsString()).has_value();
        // For example, document key "d1", read key "k7" and 120 rows of a shop give
        // "d1#k7#120#shop". A change in any part makes the stored notes unusable.
        const std::string key =
            panel_.DocumentKey(label) + "#" +
            (source ? state.CacheKey(*source, state.ExtrasOf(label, *source, library)) : std::string()) +
            "#" + std::to_string(table->Rows().size()) + (shop ? "#shop" : "");
        // Three ways to the notes: the same key reuses the stored groups, up to 4096 rows are
        // worked out here, and from 4097 on the pass goes to the pool. A key already pending
        // starts no second pass.
        if (key == notesKey_) {
            sourceGroups_ = notesDone_;
        } else if (table->Rows().size() <= kNotesHere) {
            // A small table's pass is shorter than a trip to the pool and back.
            notesPending_.clear();
            notesKey_ = key;
            notesDone_ = sourceGroups_ = DataNotes::SourceNoteGroups(*label, table->WithWithheldCells(), shop);
        } else if (key != notesPending_) {
            // Set before the start, since the callback compares against it. If label A is being
            // worked out when label B takes over, A's result finds B's key here and is dropped.
            notesPending_ = key;
            Start(NotesOnPool(alive_, *label, *table, shop,
                              [this, key](std::optional<DataNoteGroups> groups) {
                                  if (key != notesPending_)
                                      return;  // a later label or table took its place
                                  notesPending_.clear();
                                  // A failed pass is stored too, as empty groups under its key, so
                                  // it isn't started again for the same state. When the rebuild
                                  // asks for the notes, it finds this key and takes the stored
                                  // groups.
                                  notesKey_ = key;
                                  notesDone_ = groups ? std::move(*groups) : DataNoteGroups{};
                                  panel_.Rebuild();
                              }));
        }
    }
    // Only a label that prints marking codes can run out of them; and while the store has
    // not been read, nothing is known of its free codes.
    const CodeStoreView& view = state.Codes;
    if (DaduzCodes::HasCodeField(*label) && view.Readable) {
        // Adds up the free codes of the products that match both the code and the remark flag: two
        // matches with 3 and 5 give 8, and no match gives 0.
        const FreeCodeCounts::Count count = [&view](const std::string& gtin, bool remark) {
            int64_t free = 0;
            for (const HonestProduct& product : view.Products)
                if (product.Gtin == gtin && product.Remark == remark)
                    free += product.Free;
            return free;
        };
        // Worked out anew at each call, with or without a table: the key above holds nothing of
        // the store's counts, so stored groups could go stale unnoticed.
        honestGroups_ = DataNotes::HonestNoteGroups(*label, table, [&](const std::string& gtin) {
            return FreeCodeCounts::RowFreeCodes(*label, gtin, count) > 0;
        });
    }
    // Both kinds of notes mark the same map, so a column named by both has a single entry.
    const auto mark = [&state](const DataNoteGroups& groups) {
        DataNotes::ColumnNotes(groups, [&state](const std::string& column) { state.ColumnNotes[column] = true; });
    };
    mark(sourceGroups_);
    mark(honestGroups_);
}

void ProgramDataWindows::RefreshDataBadges() {
    if (!hooks_.setCanvasBadges)
        return;
    DataPanelState& state = panel_.State();
    const JsonValue* label = label_.tree ? label_.tree() : nullptr;
    std::optional<std::string> icon;
    const TableData* table = nullptr;
    if (label) {
        if (const std::optional<JsonValue> source = state.ChosenSource(label, state.Library())) {
            const JsonValue* id = source->Find("id");
            icon = SourceCards::Icon(id && id->IsString() && state.Markets().MarketOf(id->AsString()).has_value());
            const JoinedTables::Shared& read = state.LastRead();
            // The last read may belong to another label or to other sources. It is used only when
            // its key equals the one the current choice gives; otherwise the badges are made
            // without a table.
            if (read && read->Key == state.CacheKey(*source, state.ExtrasOf(label, *source, state.Library())) &&
                read->Table)
                table = &*read->Table;
        }
    }
    // Also called without a label, so that the canvas gets a new set in place of the former
    // label's badges.
    hooks_.setCanvasBadges(CanvasBadges::For(label, icon, table, label ? state.CodeRows(label) : std::vector<DaduzCodes::Row>{}));
}

// Rebuilds the filled label only when something it depends on has changed, as this may be called
// often with the same state.
void ProgramDataWindows::RefreshRowScene() {
    if (!hooks_.setRowScene)
        return;
    DataPanelState& state = panel_.State();
    const JsonValue* label = label_.tree ? label_.tree() : nullptr;
    std::optional<JsonValue> source;
    const TableData* table = nullptr;
    std::string version;
    if (label) {
        const std::vector<JsonValue> library = state.Library();
        source = state.ChosenSource(label, library);
        if (source) {
            const JoinedTables::Shared& read = state.LastRead();
            // The same key test as for the badges: a read of other sources must not fill this
            // label.
            if (read && read->Key == state.CacheKey(*source, state.ExtrasOf(label, *source, library)) && read->Table)
                table = &*read->Table;
            version = state.JoinedVersion(*source, label);
        }
    }
    const int32_t row = label && table ? state.CurrentRow(label, table) : 0;
    const std::string counters = hooks_.documentCounters ? hooks_.documentCounters() : std::string();
    const std::optional<std::string> key = RowScenes::Key(label, source.has_value(), table, counters, version, row);
    // The key joins the label, table, counters, version and row. Keep leaves the canvas as it is,
    // Clear takes the filled label away, and Build goes on below the switch.
    switch (scenes_.Refresh(key)) {
        case RowScenes::Step::Keep:
            return;
        case RowScenes::Step::Clear:
            rowDocument_.reset();
            hooks_.setRowScene(nullptr);
            return;
        case RowScenes::Step::Build:
            break;
    }
    try {
        // Label and table are used here without a check, so Build has to mean that both are
        // present.
        auto filled = std::make_shared<const JsonValue>(TableJoin::WithRow(*label, *table, row));
        // Stored before the hook is called, so the document behind the plain pointer has an owner
        // and RowDocument() already returns it during the call.
        rowDocument_ = filled;
        if (hooks_.setRowScene(filled.get())) {
            scenes_.Built();
            return;
        }
    } catch (const std::exception&) {
        // Kept as a failure below: the same state is not tried again.
    }
    // Reached both when the hook returns false and when an exception was caught; the canvas goes
    // back to having no filled label.
    scenes_.Failed();
    rowDocument_.reset();
    hooks_.setRowScene(nullptr);
}

// Called while the sources file is being constructed, so the functions look up the state, the
// label and the panel only when they run.
DaduzSourcesFile::Hooks ProgramDataWindows::SourcesHooks() {
    DaduzSourcesFile::Hooks hooks;
    hooks.status = [this](const std::string& text) { state_.Message(text); };
    hooks.tabPath = [this](const std::string& labelId) -> std::optional<std::string> {
        return label_.tabPath ? label_.tabPath(labelId) : std::nullopt;
    };
    // The label id is ignored: a change to any label's sources clears the cache and rebuilds the
    // panel.
    hooks.changed = [this](const std::string&) {
        panel_.ClearReadCache();
        panel_.Rebuild();
    };
    return hooks;
}

// The document and the path are taken by value, since they have to last across the wait for the
// user's choice.
Task<SharedSourceId> ProgramDataWindows::ResolveSharedSource(JsonValue document,
                                                             std::string openedPath) {
    DaduzSourcesFile::Chooser chooser = CopySourcesWindow::Chooser(builder_.Context(), main_);
    SharedSourceId shared = co_await sources_.ResolveSharedSourceId(
        std::move(document), std::move(openedPath), std::move(chooser));
    co_return shared;
}

void ProgramDataWindows::LabelOpened() {
    // The panel is built from what is at hand, before the downloads start.
    panel_.Rebuild();
    Start(WatchedFiles::RefreshGoogleForDaduz(state_));
}

Task<void> ProgramDataWindows::ConnectCommand(bool main, bool google) {
    // C++ allows no co_await inside a catch block, so the exception is kept here and its dialog
    // awaited after the block.
    std::exception_ptr failure;
    try {
        std::optional<std::string> id;
        if (google) {
            id = co_await GoogleSheetWindow::ConnectGoogle(host_);
            // The Google dialog stores the data set on its own; from the panel it becomes
            // the label's main table.
            if (id && main && state_.hooks.setMainSource)
                state_.hooks.setMainSource(*id);
        } else {
            id = co_await TableConnectWindow::ConnectTable(host_, main, std::nullopt,
                                                           std::nullopt, std::nullopt);
        }
        // No id means that nothing was connected, and the timer is left alone. The panel is
        // rebuilt either way, but not after an exception.
        if (id)
            watch_.StartWatching();
        panel_.Rebuild();
    } catch (const std::exception&) {
        failure = std::current_exception();
    }
    if (failure) {
        std::optional<std::string> title = std::string("Подключить таблицу");
        co_await Dialogs::Error(FlowContext(), builder_.Context(), main_, failure,
                                std::move(title));
    }
}

// Passes null to startWatching at the end, so the records are read from the state, and the timer
// starts only if one of them is watched.
void ProgramDataWindows::AfterMainWindowShown() {
    UiContext* context = &builder_.Context();
    QtWindow* main = &main_;
    // Never over another window of the user's: a dialog, or an offer at start-up.
    LibraryRecoveryWindow::AskLibraryRecovery(host_, [context, main] {
        // The main window itself doesn't count; a single other visible window makes the answer
        // false.
        for (UiWindow* open : context->OpenWindows())
            if (open != main && open->Visible())
                return false;
        return true;
    });
    // Data sets connected earlier keep being watched.
    panel_.startWatching(nullptr);
}

}  // namespace daduz
