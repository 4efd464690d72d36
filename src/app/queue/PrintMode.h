#pragma once

#include <cstdint>
#include <exception>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <unordered_map>
#include <vector>

#include <QPointer>

#include "core/base/Task.h"
#include "core/json/Json.h"
#include "output/OutputTables.h"
#include "print/runs/PrintTarget.h"
#include "queue/PrintChoices.h"
#include "queue/QueueModel.h"
#include "queue/QueuePages.h"
#include "queue/QueueTexts.h"
#include "ui/model/layout/RecycledRowsLayout.h"
#include "app/queue/QueuePrinterSettings.h"
#include "output/PrintGroups.h"

class QWidget;
class QVBoxLayout;

namespace daduz {

class DialogWindow;
class IDaduzPrinterTransport;
class IOutputData;
class QtWindow;
class RecycledRowsPanel;
class UiBuilder;
class UiWindow;

// What print mode asks of the main window. Each function may be left empty where the window
// has nothing of it (an offscreen test); then that step is skipped.
struct PrintModeHost {
    UiBuilder* Builder = nullptr;
    QtWindow* Main = nullptr;
    // The data library, the label sources and the tables; none: labels without tables.
    std::function<IOutputData*()> Data;
    std::function<bool()> LabelOpen;
    // Ends inline text editing; false when it refuses.
    std::function<bool()> EndInline;
    std::function<void()> ApplyFields;
    // The tabs holding a label, in tab order: (tab id, a copy of its label).
    std::function<std::vector<std::pair<std::string, std::shared_ptr<const JsonValue>>>()> Tabs;
    std::function<std::string()> CurrentTab;
    std::function<void(const std::string& tab)> SwitchTab;
    // Print mode came or went: the data panel, the mode chrome and the tabs follow.
    std::function<void()> Changed;
    std::function<void(const std::string& text)> Status;
    std::function<void(std::exception_ptr failure)> Error;
    // The table check of an output with `owner` owning its question.
    std::function<Task<bool>(UiWindow& owner, std::function<bool()> stillCurrent,
                             std::vector<JsonValue> documents, OutputTables::Accepted* accepted)>
        RefreshTables;
    // PNG bytes of a label with its counters advanced by `offset`; none when it cannot be
    // drawn.
    std::function<std::optional<std::vector<uint8_t>>(const JsonValue& label, int64_t offset)>
        Render;
    // The labels of a run prepared with their numbers and codes (nothing reserved); none:
    // the preview draws each label alone.
    std::function<std::shared_ptr<PreparedLabels>(const std::vector<const JsonValue*>& documents)> Prepare;
    // The print targets of the system's queues; read as each screen opens.
    std::function<std::vector<PrintTarget>()> Targets;
    // Why a target does not answer, none when it does; run on the worker pool.
    std::function<std::optional<std::string>(const PrintTarget& target)> Unreachable;
    // The printer of the print window's last job as the print presets keep it, across
    // starts; none without one.
    std::function<std::optional<std::string>()> PresetPrinter;
    // The printer of the last print since the program started; none before one.
    std::function<std::optional<std::string>()> LastPrinter;
    // The printer settings file and the print journal the test label writes; empty: the
    // profile's own files.
    std::string PrinterSettings;
    std::string Journal;
    // None: the system's raw transports.
    std::shared_ptr<IDaduzPrinterTransport> Transport;
};

// Print mode of the main window: the print screen "Печать" over it with the print queue of
// the open labels or of the current label's table rows. The panel is built once and moves
// into each new print screen; every change rebuilds the screen's content from the queue
// state and the print choices. Interface thread only.
class PrintMode {
  public:
    static constexpr const char* kWindowId = "print-screen";
    static constexpr const char* kTitle = "Печать";
    static constexpr const char* kPrefix = "editor.print.queue.";
    static constexpr const char* kLater = "Печать очереди появится в следующей версии";
    static constexpr int32_t kDaduzHeight = 54;
    static constexpr double kDaduzWidth = 280;
    static constexpr double kMinLabels = 160;
    static constexpr double kMaxLabels = 520;
    static constexpr int32_t kQuantityWidth = 120;

    explicit PrintMode(PrintModeHost host);
    ~PrintMode();
    PrintMode(const PrintMode&) = delete;
    PrintMode& operator=(const PrintMode&) = delete;

    // Enters print mode when it is off, closes the print screen when it is on.
    void Toggle();
    bool On() const { return on_; }
    // The open print screen; null in the editor.
    QtWindow* Screen() const;
    // Set from entering until the screen's table check finished, while the tabs' tables
    // are read or a large table's rows made, and while every row's switch is being set.
    bool SourcesLoading() const { return loading_ || !pendingReads_.empty() || building_ || allRunning_; }
    // The table versions the user accepted while the print screen is open; null otherwise.
    OutputTables::Accepted* Accepted() { return on_ ? &accepted_ : nullptr; }
    // Rebuilds the screen's content from the queue state; nothing in the editor.
    void BuildQueue();
    // A run or a reprint ended: the counters moved on, so the preview's labels are prepared
    // again, then the screen is rebuilt.
    void RunEnded();
    // Before a quit or a close to the background: closes the print screen. False when it
    // stays open, so the caller stops.
    Task<bool> Leave();

    QueueState& State() { return state_; }
    // The queue's printer (a queue name; empty for none) and its target among the current
    // ones, none when it is not among them.
    const std::string& QueuePrinter() const { return printer_; }
    std::optional<PrintTarget> QueueTarget() const;
    void ChoosePrinter(const std::string& queue);
    QueuePrinterSettings& Settings() { return *settings_; }
    // The queue's prepared labels, shared by the preview and the run.
    QueuePages& Pages() { return pages_; }
    const std::vector<QueueDaduz>& Entries() const { return entries_; }
    // The print choices of a tab, kept across print screens for the window's life.
    std::shared_ptr<PrintChoices>& ChoicesOf(const std::string& tab) { return choices_[tab]; }

    // Filled by the queue run and the shipments when they come; until then the start and
    // reprint buttons say so in the status line and no shop is offered.
    std::function<Task<void>(std::vector<QueueDaduz> entries)> QueueStart;
    std::function<Task<void>(QueueDaduz entry)> QueueReprint;
    std::function<QWidget*()> BuildShipments;
    // The source picker's shipment entries (key, title) after its "#ship" heading, and
    // what a "boxes:" entry opens.
    std::function<std::vector<std::pair<std::string, std::string>>()> ShipSources;
    std::function<void(const std::string& shop)> ShowBoxes;
    // The screen's parts that the shipment screen shows too: the source picker, and the
    // printer picker with its settings for a label size. A picker built for another size
    // than the queue printer was picked for takes the printer remembered for its size.
    QWidget* SourcePicker() { return Picker(); }
    QWidget* PrinterPicker(double widthMm, double heightMm);

  private:
    void Enter();
    void Closed(UiWindow* window);
    Task<void> RefreshSources(UiWindow* window);
    std::vector<QueueTab> ReadTabs();
    // The quantities by a column of the current tab's table, once that table is in.
    void ChooseQuantities();
    // Waits for the tables read on the pool, then builds the screen again.
    Task<void> AwaitTables();
    // A large table's rows made on the pool, then the screen built with them; true while
    // they are made (the screen shows a quiet spinner).
    bool RowsOnPool(int32_t current);
    // "Применить" of one quantity for every row of a table whose rows are made on the pool:
    // the rows' copies are set there, as the rows are made again. Kept until a build that
    // carries it is shown, so a build dropped for a later one loses nothing.
    struct SameAsked {
        std::weak_ptr<PrintChoices> choices;
        int32_t rows = 0;
        int32_t copies = 1;
        int64_t serial = 0;
    };
    std::vector<SameAsked> sameAsked_;  // one a table at most
    int64_t sameSerial_ = 0;
    // "Выделить все" over rows made on the pool: their ids, as the build took them, and
    // the switch the last press asked for, set on the pool and then shown.
    std::shared_ptr<const std::vector<std::string>> ids_;
    std::optional<bool> allTarget_;
    bool allRunning_ = false;
    Task<void> AllSwitched();
    // `fromColumn`: every row's copies are worked out from the quantity column; `same`: every
    // row's copies are set first.
    Task<void> RowsBuilt(int64_t key, QueueTab tab, std::shared_ptr<PrintChoices> choices, bool fromColumn,
                         std::optional<SameAsked> same);
    void Refresh() { BuildQueue(); }
    QWidget* Queue();
    QWidget* Bar();
    QWidget* Picker();
    // The screen's content goes at once, so its ids are free for the next one.
    void DropScreen();
    // Puts a queue screen aside, hidden, while its rows are made on the pool behind a
    // spinner; any other screen goes.
    void ParkScreen();
    // Brings the kept queue screen to the state: its bar, heads, preview and footer made
    // again, its lines only where they changed.
    void RefreshQueue();
    QWidget* DaduzColumn();
    QWidget* LabelsHead();
    QWidget* ProductHead();
    // The lists' keys handed to both line lists, keeping the lines that still show their
    // entry as it is.
    void SetLines();
    // What a line shows, to tell whether a made line still shows it: its label line, the
    // product line's shape, and the product line's quantity (which its stepper keeps up to
    // date as it is typed).
    std::string LabelShape(int32_t index) const;
    std::string ProductShape(int32_t index) const;
    std::string QuantityShown(int32_t index) const;
    QWidget* DaduzLine(int32_t index);
    // One entry's quantity and data beside its label line, at the same height.
    QWidget* ProductLine(int32_t index);
    void SelectOnPress(QWidget* box, int32_t index);
    // The labels column's width within its bounds; a width that is no number keeps 280.
    static double LabelsWidth(double width);
    QWidget* Side();
    QWidget* Footer();
    QWidget* Printer(const QueueDaduz& entry);
    QWidget* Printer(std::optional<DaduzSize> size);
    // `line`: the product line, whose quantity the stepper's commits keep.
    QWidget* Quantity(int32_t index, QWidget* line);
    // A data column's head in the header: sorting and filtering in a table's rows, and a
    // width grip unless it is the last column.
    QWidget* ColumnHeadCell(const QueueColumns::Column& column, bool last);
    // A data column's width: the one remembered for its data set's column, else 150.
    double ColumnWidth(const QueueColumns::Column& column);
    // `fresh`: a press on the check, which never takes the answer of a check under way.
    Task<void> CheckLink(PrintTarget target, bool fresh = false);
    void ShowLink(const std::string& queue);
    void Report(const std::exception_ptr& failure);
    // The printable entries as they stand, copied a part at a time; then handed to the run.
    Task<std::optional<std::vector<QueueDaduz>>> CopyPrintable();
    Task<void> Go(Task<std::optional<std::vector<QueueDaduz>>> copying);
    // The sent entry's "Повторить печать" beside its state.
    QWidget* ReprintButton(const QueueDaduz& entry, const std::string& shortId);

    PrintModeHost host_;
    QueueState state_;
    bool on_ = false;
    bool loading_ = false;
    // The tabs' tables still being read (source, label), and whether a flow waits for them;
    // the quantities are chosen by a column once the current tab's table is in.
    std::vector<std::pair<JsonValue, JsonValue>> pendingReads_;
    bool awaitingTables_ = false;
    bool building_ = false;
    // The switched-on entries, as the build's tally counted them.
    size_t OnCount() const { return tally_.OnCount(); }
    // The entries' switches and labels, brought up to date at each build with only what
    // changed; the bar, the preview and the footer read it instead of every entry.
    QueueTally tally_;
    int64_t rowBuild_ = 0;
    std::optional<TableData> buildingTable_;
    std::shared_ptr<PrintChoices> buildingChoices_;
    std::string buildingMode_;  // the quantity mode and column the rows are made for
    bool quantitiesChosen_ = true;
    // What the last wait gave, by label id, data set id and digest: more tabs than the
    // window's cache holds are not read again and again.
    std::map<std::string, std::optional<TableData>> awaited_;
    OutputTables::Accepted accepted_;
    std::map<std::string, std::shared_ptr<PrintChoices>> choices_;
    std::unique_ptr<DialogWindow> screen_;
    // A closed screen, dropped once its close has finished.
    std::unique_ptr<DialogWindow> retired_;
    QPointer<QWidget> panel_;
    QVBoxLayout* host_layout_ = nullptr;
    QPointer<QWidget> root_;
    // A queue screen put aside while root_ is the spinner of its rows' build: brought back
    // up to date in place when they come, which costs half of a new screen.
    QPointer<QWidget> parked_;
    // The parts of the queue screen that a rebuild makes again, and its line lists; all set
    // while root_ (or parked_) is a queue screen, none otherwise.
    struct QueueParts {
        QPointer<QWidget> bar, labelsHead, productHead, products, side, footer;
        QPointer<RecycledRowsPanel> labelLines, productLines;
        bool Whole() const;
    };
    QueueParts parts_;
    std::vector<QueueTab> tabs_;
    std::vector<PrintTarget> targets_;
    std::string printer_;
    bool printerInitialised_ = false;
    // The label size the queue printer was last picked for, by the program or by hand, and
    // the size of the picker built last.
    std::optional<DaduzSize> pickedFor_;
    std::optional<DaduzSize> pickerSize_;
    // The last link check of each printer: its problem, or none when it answered.
    std::map<std::string, std::optional<std::string>> links_;
    // The link check of each printer: how many were asked for, of which target, and whether
    // one runs.
    struct LinkCheck {
        int64_t wanted = 0;
        bool running = false;
        PrintTarget target;
    };
    std::map<std::string, LinkCheck> linkChecks_;
    QPointer<QWidget> linkText_;
    QPointer<QWidget> statusDot_;
    std::vector<QueueDaduz> entries_;
    // Moves whenever entries_ may have changed: a copy made a part at a time starts again.
    uint64_t entriesBuild_ = 0;
    std::vector<std::string> shorts_;
    QueueCopies copies_;
    // The line and product keys of the entries' rows, made with the short ids.
    std::shared_ptr<const RecycledRowsLayout::KeySet> lineKeys_;
    std::shared_ptr<const RecycledRowsLayout::KeySet> productKeys_;
    std::unordered_map<std::string, std::string> shortIds_;
    std::vector<QueueColumns::Column> columns_;
    std::map<std::string, double> widths_;  // the entries' short ids, in entry order
    int32_t current_ = -1;
    // The labels column's width: dragged by its grip, kept while the window lives.
    double labelsWidth_ = kDaduzWidth;
    std::unique_ptr<QueuePrinterSettings> settings_;
    QueuePages pages_{nullptr};
    std::shared_ptr<bool> alive_ = std::make_shared<bool>(true);
};

}  // namespace daduz
