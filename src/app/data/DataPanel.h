#pragma once

#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <set>
#include <stop_token>
#include <string>
#include <vector>

#include <QPoint>
#include <QPointer>

#include "app/data/FieldRow.h"
#include "core/base/Task.h"
#include "core/json/Json.h"
#include "data/DaduzSourcesFile.h"
#include "data/FieldDrop.h"
#include "datapanel/VariableSettings.h"
#include "data/FieldPicks.h"
#include "datapanel/DataPanelPlan.h"
#include "datapanel/DataPanelState.h"
#include "datapanel/MarketSources.h"
#include "ui/model/layout/BandDrag.h"

class QVBoxLayout;
class QWidget;

namespace daduz {

class DataStatus;
class EditableDocumentBase;
class EditorEngineBase;
class HonestCodeStore;
class QtBandDrag;
class UButton;
class UiBuilder;
class UiWindow;
class UScroll;
struct DataWindowsHost;

// The data panel of the main window's left column, for the label of the current tab: the
// title band "Данные" over three blocks that fold and are dragged by their headers
// ("Интеграции", "Переменные" and the layers). The data block shows each source of the
// label as a card (its rows and update time, or why it cannot be read) with its refresh
// button and "Ещё" menu, the "Честный знак" card of its code files, and every column of
// its table joined with its extras as a field row under its source's header, with the
// previewed row's value; the status line steps through the rows and shows the data
// messages. Rebuilt only when its state key changes.
class DataPanel {
  public:
    struct Label {
        // The open label's tree; null without one.
        std::function<const JsonValue*()> tree;
        // Its document, for the one-step field edits; null without one.
        std::function<EditableDocumentBase*()> document;
        // The file of the open tab whose label has this id; none when no tab has it.
        std::function<std::optional<std::string>(const std::string& labelId)> tabPath;
        // The editor of the label: edits keep its text frames fitted and select what a
        // drop made. Without one the document is edited alone.
        std::function<EditorEngineBase*()> engine;
        // Where a field let go at a point of the screen lands: an element or the paper;
        // none outside the label.
        std::function<std::optional<FieldDrop::Target>(QPoint global)> dropTarget;
        // The canvas marks the elements that use the highlighted field, and where a dragged
        // field would land (an element's id, "$paper", or empty for nowhere).
        std::function<void(std::set<std::string> ids, std::string dropMarker)> highlight;
        // Whether a text being edited on the canvas lies under a point of the screen, and
        // a field let go there put into its typing at that point (true when it was taken).
        std::function<bool(QPoint global)> editedTextAt;
        // Whether a text is being typed on the canvas at all: the field rows then take no keys.
        std::function<bool()> editingText;
        std::function<bool(QPoint global, const std::string& name, const std::string& sample)>
            dropIntoEditedText;
        // Runs a user action, its failure shown as the window shows failures.
        std::function<void(const std::function<void()>& action)> run;
        // A field picked for an element goes into its text at the caret when that element
        // is being typed on the canvas (true when it was taken there); and the focus goes
        // back to that typing after a pick menu closed without a choice.
        std::function<bool(const std::string& elementId, const std::string& key,
                           const std::string& sample)>
            insertPicked;
        std::function<void()> refocusEditedText;
        // The open document's id and change counters (DataPanelKey::Document); without it
        // the document's generation and its tree's identity stand for them.
        std::function<std::string()> documentKey;
    };

    // What later parts of the program fill in; each left empty does nothing.
    struct Later {
        // The label sources dialog, started by "+" and "Выбрать источник"; until it comes
        // they connect a table file.
        std::function<Task<void>(std::optional<std::string> preselected)> ChooseDaduzSources;
        // The marking-code card: selecting it, rebuilding it, reloading the label's code
        // files, the marking-codes window.
        std::function<void()> SelectHonest;
        std::function<void()> RefreshHonestCard;
        std::function<Task<void>()> RefreshHonestFiles;
        std::function<Task<void>()> ShowHonestCodes;
        // The field dialogs: a field of a label without sources, and the fields a row's
        // double click edits.
        std::function<Task<void>(std::string fieldId)> EditField;
        std::function<Task<void>(std::vector<std::string> fieldIds)> EditBoundFields;
        // The variables block's rows under its header; without it the panel's own rows.
        std::function<void(const JsonValue* label, QVBoxLayout& rows)> AddVariableBlock;
        // The data notes: they fill the column notes, make a card's badge and mark the
        // canvas; the row scene of the canvas.
        std::function<void(DataPanelState& state, const JsonValue* label, const TableData* table)>
            NoteGroups;
        std::function<QWidget*(const std::string& key, const std::string& title)> NoteBadge;
        std::function<void()> RefreshDataBadges;
        std::function<void()> RefreshRowScene;
        // The inspector's data cards.
        std::function<void()> RefreshDataCards;
        // Print mode rebuilds its queue when the label's table changes; automation polls.
        std::function<bool()> InPrintMode;
        std::function<void()> RebuildQueue;
        std::function<void()> StartAutomation;
        // The reprint history of the codes menu.
        std::function<Task<void>()> ShowReprint;
        // The moment field samples take as now, the same until the label changes; none:
        // the clock's.
        std::function<PrintMoment()> SampleNow;
    };

    static constexpr const char* kId = "editor.left.data";
    static constexpr const char* kVariablesId = "editor.left.data.variables";
    static constexpr const char* kTitleId = "editor.left.data.title";
    static constexpr const char* kScrollId = "editor.left.scroll";
    static constexpr const char* kFieldMenuId = "editor.left.data.field.menu";

    // `connect` runs the landed connect command: the file panel (false) or the Google
    // dialog (true).
    using Connect = std::function<Task<void>(bool google)>;

    DataPanel(DataWindowsHost& host, DaduzSourcesFile& sources, Label label, Connect connect);
    ~DataPanel();
    DataPanel(const DataPanel&) = delete;
    DataPanel& operator=(const DataPanel&) = delete;

    Later later;
    // The layout is saved after a block was dragged or the title band clicked.
    std::function<void()> blocksMoved;
    // The layers section the panel places and folds with the blocks.
    std::function<bool()> otherExpanded;
    std::function<void(bool open)> setOther;
    // The watched files' poll, started by a refresh once a data set is watched; the
    // library's records when the caller has them read already.
    std::function<void(const std::vector<JsonValue>* library)> startWatching;
    // The rows' menus and the removal of a data set (DataPanelMenus), set by the window
    // that owns the panel.
    std::function<Task<void>(QPointer<QWidget> anchor, std::string kind, std::string id)> sourceMenu;
    std::function<Task<bool>(std::string id, UiWindow* owner)> removeSource;
    std::function<Task<void>(QPointer<QWidget> anchor, std::string column, bool missing, int64_t uses)>
        fieldMenu;
    // Where the marking codes are read from; the profile's store unless a test sets one.
    std::function<CodeStoreView()> loadCodes;
    std::function<std::string()> codesStamp;

    // The title band, the blocks in their column and the column's scroll area, made once;
    // `layers` (the layers section's root) is placed last, when given.
    UScroll* BuildDataPanel(QWidget* layers);
    // A title band: a disclosure button over its themable backing.
    static QWidget* TitleBand(UiBuilder& builder, const std::string& id, const std::string& caption,
                              std::function<void()> click);
    QWidget* Title();
    QWidget* Root();
    QWidget* Variables();
    // The status line's data area (the row navigator and the data messages).
    QWidget* DataStatusArea();
    // Hands the scroll area to the left sidebar lane when both exist.
    std::function<void(UScroll* scroll)> followLane;
    void ApplyDataPanelMode();

    // Builds again when the state key changed.
    void RefreshDataPanel();
    // What field samples show as now.
    PrintMoment SampleNow() const;
    // After a change of the label.
    void Refresh() { RefreshDataPanel(); }
    // Forces a rebuild once the event that asked has ended (a row's own button may be what
    // asked); RebuildNow at once.
    void Rebuild();
    void RebuildNow();
    void ClearReadCache();
    // The inspector's data cards built again once the event that asked has ended.
    void RefreshPropertiesSoon();
    // The data message of the status line, 6 s.
    void ShowMessage(const std::string& text);
    const std::string& Message() const;

    // The keys of the blocks in column order, and a saved order taken back.
    std::vector<std::string> LeftBlockOrder() const;
    bool RestoreLeftBlocks(const JsonValue* saved);
    void ApplyDataBlocks();
    void ToggleBlock(bool variables);
    void ToggleAll();
    bool Expanded(bool variables) const;

    DataPanelState& State() { return *state_; }
    DataStatus& Status() { return *status_; }
    MarketSources& Markets() { return *markets_; }
    void SetMarkets(std::unique_ptr<MarketSources> markets);
    DataWindowsHost& Host() { return host_; }
    DaduzSourcesFile& Sources() { return sources_; }
    const Label& Open() const { return label_; }

    // The open label's main data set id; none without a label or a main table.
    std::optional<std::string> MainSource();
    // The joined read of the open label's main data set when it is cached; none while it
    // is read (a read is then under way, and its end refreshes the panel and the cards).
    JoinedTables::Shared ReadTable();
    // The codes store's view read again on the workers when the store changed since the
    // panel read it; at once when it did not.
    Task<void> CodesNow();
    // The same for a data set of a label (the open one when null).
    JoinedTables::Shared ReadTable(const JsonValue& record, const JsonValue* label);
    // The joined read of the data set for a label (the open one when null): the cached one,
    // else one read on the pool shared by every flow waiting for the same key. The wait ends
    // with OperationCancelled when `stop` is triggered or the panel goes first; what it gives
    // is keyed by the data sets' ids, digests and hidden columns, so a caller whose label
    // changed meanwhile compares before using it.
    Task<JoinedTables::Shared> AwaitRead(const JsonValue& record, const JsonValue* label,
                                         std::stop_token stop = {});
    // The label's id and change counters; empty without a label.
    std::string DocumentKey(const JsonValue* label) const;
    // Whether the code store's first view has not arrived yet, or a new one is read.
    bool CodesLoading() const;
    // Triggered when the panel goes: the flows waiting for its reads end.
    std::stop_token Lifetime() const { return lifetime_.get_token(); }
    // The field whose users the canvas marks; none for no highlight.
    const std::optional<std::string>& Highlighted() const;
    // Selects the source row's source and scrolls its group header into view.
    void SelectSource(const std::string& id);
    // Moves the preview row by `step`, wrapping.
    void StepRow(int step);
    // How many times the data block was built (a refresh with nothing changed builds none).
    int Builds() const { return builds_; }
    // Whether a joined read runs on the pool.
    bool Reading() const { return !reads_.empty(); }

    // A field row (a column's name, or FieldDrop's prefix and a variable row id) let go at
    // a point of the screen: placed on the label as one edit; false when nothing changed.
    bool DropField(const std::string& name, const std::string& value, QPoint global);
    // The fields a slot ("text", "barcodeValue") of the element can take; none without a
    // label.
    std::vector<FieldPicks::Group> PickGroups(const std::string& elementId, const std::string& slot);
    // The pick menu under `anchor` for the element's slot, then Pick with the choice.
    Task<void> PickMenu(QWidget* anchor, std::string elementId, std::string slot);
    // A picked field: into the element's text being typed, else onto the element as a
    // drop of its row, one edit; false when nothing took it.
    bool Pick(const std::string& elementId, const std::string& key);

    // The source's menu under its "Ещё" button; "codes" for the marking-code card.
    Task<void> SourceMenu(QPointer<QWidget> anchor, std::string kind, std::string id);
    // Asks and removes the data set from the library and from the labels' sources.
    Task<bool> RemoveSource(std::string id, UiWindow* owner);
    // The menu of a field row.
    Task<void> FieldMenu(QPointer<QWidget> anchor, std::string column, bool missing, int64_t uses);
    // The landed connect command, which "+" runs until the sources dialog comes.
    Task<void> ChooseSources();

    // The variables block: a kind chosen under the add button becomes a new variable with
    // its settings open; a variable deleted (asked first when the label shows it).
    Task<void> AddVariable(QPointer<QWidget> anchor);
    Task<void> DeleteVariable(std::string id);
    // A setting of a row changed: one edit, the record moved to the end; a placeholder's
    // first change makes its variable and keeps its settings open.
    void ChangeVariable(const JsonValue& changed);
    // "Начать с" of a counter: going back asks first; the store's next number is moved by
    // compare-and-swap against the number asked about.
    Task<void> ChangeStart(std::string rowId, JsonValue record, int64_t start);
    // The open settings row, none when closed.
    const std::optional<std::string>& OpenVariable() const;
    bool StartBusy() const { return startBusy_; }

  private:
    Task<void> RefreshSource(std::string id, bool market);
    Task<void> ConnectShopThen(std::string id);
    DataPanelPlan::Inputs Inputs(const JsonValue* label, const std::optional<JsonValue>& source,
                                 const std::vector<JsonValue>& extras,
                                 const JoinedTables::Shared& read, int32_t row,
                                 const std::vector<DaduzCodes::Row>& codes,
                                 const std::optional<DaduzChoice>& choice);
    void Build(const JsonValue* label, const DataPanelPlan::Inputs& in);
    // A step of the preview row alone: the values of the rows built before change in
    // place; false when the rows would differ (another GTIN, another list).
    bool UpdateValues(const DataPanelPlan::Inputs& in);
    void StartRead(JoinedTables::Request request);
    Task<JoinedTables::Shared> Await(JoinedTables::Request request, std::stop_token stop);
    void Landed(JoinedTables::Read read);
    void CheckCodes();
    void CodesLanded(CodeStoreView view);
    void RefreshDataStatus(const JsonValue* label, const TableData* table, int32_t row);
    QWidget* SectionHeader();
    QWidget* BlockHeader(const std::string& id, const std::string& title, bool expanded,
                         std::function<void()> toggle, QWidget* trailing, QWidget* band,
                         BandDrag& drag);
    QWidget* SourceRow(const DataPanelPlan::Entry& entry, QWidget* badge);
    QWidget* CodesRow(const DataPanelPlan::Entry& entry, QWidget* badge);
    FieldRow* MakeFieldRow(const DataPanelPlan::Entry& entry);
    void DefaultVariables(const JsonValue* label, QVBoxLayout& rows);
    FieldRow* VariableRow(const JsonValue& label, const VariableSettings::Row& row,
                          const VariableSettings::Numbers& shown, const PrintMoment& now);
    QWidget* VariableSettingsPanel(const JsonValue& label, const VariableSettings::Row& row);
    QWidget* VariableAddButton(bool enabled);
    // The open variable's row takes the keyboard focus once the rebuild is shown.
    void FocusOpenVariable();
    // A change of the label as one edit, tried on a copy first so a refusal leaves the
    // history alone; the element to select after it, when given.
    void EditLabel(const std::function<void(JsonValue&)>& edit, const std::string& select = "");
    // A user action, its failure shown as the window shows failures.
    void RunAction(const std::function<void()>& action);
    bool DropCodesOn(const std::string& gtin, const FieldDrop::Target& target);
    FieldRow::Actions DragActions(const std::string& name);
    void Click(const std::string& name);
    void Highlight();
    bool DropOn(const std::string& name, const std::string& value, const FieldDrop::Target& target);
    // The preview row's value of a column of the main table; empty for anything else.
    std::string RowValue(const std::string& column);

    DataWindowsHost& host_;
    DaduzSourcesFile& sources_;
    Label label_;
    Connect connect_;
    std::unique_ptr<MarketSources> markets_;
    std::unique_ptr<DataPanelState> state_;
    std::unique_ptr<DataStatus> status_;
    QWidget* title_ = nullptr;
    QWidget* dataBlock_ = nullptr;
    QWidget* varBlock_ = nullptr;
    QWidget* column_ = nullptr;
    UScroll* scroll_ = nullptr;
    QWidget* dataHeader_ = nullptr;
    QWidget* varHeader_ = nullptr;
    // The field rows of the last build, in order.
    std::vector<QPointer<FieldRow>> fieldRows_;
    // Group headers of the data block by id, for scrolling to them and for dividers.
    std::map<std::string, QPointer<QWidget>> blockStarts_;
    // Kept across rebuilds: the headers that drag the blocks are made anew each time.
    BandDrag dataDrag_;
    BandDrag varDrag_;
    // The headers' drags use the two above: they go with the panel, whoever keeps the widgets.
    std::vector<QPointer<QtBandDrag>> movers_;
    std::string dropMarker_;
    bool rebuildPosted_ = false;
    // A rebuild while a row is dragged would delete the row under the pointer: it waits
    // for the drag's end.
    bool dragging_ = false;
    bool rebuildWaits_ = false;
    int builds_ = 0;
    // The joined reads on the pool by key, each with the flows waiting for it and the count
    // of cache clears when it began: a read that a clear overtook is handed to its waiters
    // (it holds what its key names) but not kept, and the panel reads again.
    struct InFlight {
        uint64_t clears = 0;
        std::vector<CompletionSource<JoinedTables::Shared>> waiters;
    };
    std::map<std::string, InFlight> reads_;
    uint64_t clears_ = 0;
    // The key of the read the panel shows; other reads are kept beside it.
    std::string shownKey_;
    bool codesReading_ = false;
    static constexpr int kStaleCodeReads = 3;
    int staleCodes_ = 0;
    std::function<void(CodeStoreView)> landed_;
    // A counter's start change waits for its question: a second commit meanwhile is none.
    bool startBusy_ = false;
    std::shared_ptr<bool> alive_ = std::make_shared<bool>(true);
    std::stop_source lifetime_;
};

}  // namespace daduz
