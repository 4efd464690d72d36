#pragma once

#include <QImage>
#include <QPointer>

#include <atomic>
#include <chrono>
#include <cstdint>
#include <functional>
#include <list>
#include <map>
#include <memory>
#include <optional>
#include <set>
#include <stop_token>
#include <string>
#include <vector>

#include "core/base/Task.h"
#include "core/json/Json.h"
#include "editor/DocumentSession.h"
#include "sheetviews/SheetSummary.h"
#include "sheetviews/SheetWindowStates.h"
#include "sheetviews/WorkspaceSource.h"
#include "ui/model/layout/RecycledRowsLayout.h"
#include "ui/qt/base/QtWindow.h"

class QLabel;
class QResizeEvent;

namespace daduz {

class AdaptiveRegions;
class Composition;
class DialogWindow;
class ISheetWindowOwner;
class QtGridLayout;
class QtSection;
class RecycledRowsPanel;
class SheetPanelLayout;
class SheetGridView;
class TextShaperPool;
class UButton;
class UDaduz;
class UField;
class UiBuilder;

// One entry of a menu of the sheet layout window; a separator has no id.
struct SheetMenuRow {
    std::string Id;
    std::string Caption;
    std::function<Task<void>()> Action;
    bool Enabled = true;
    std::string Hint;  // the key shown beside the caption; display only
    std::optional<std::vector<SheetMenuRow>> Submenu;
};

// What the sheet layout window needs of the main window's sheets beyond the owner's two
// members: its builder, the open tabs, the owner's sheet operations and the label builder
// the thumbnails are drawn with off the interface thread.
class ISheetWindowHost {
  public:
    virtual ~ISheetWindowHost() = default;
    virtual UiBuilder& SheetBuilder() = 0;
    virtual bool SharedSheets() const = 0;
    virtual std::vector<WorkspaceSource> SheetTabs() const = 0;
    // A deep copy of the tab's document; "Исходная вкладка закрыта или заменена." when the
    // tab closed or shows another document.
    virtual JsonValue SheetTabDocument(const WorkspaceSource& tab) const = 0;
    virtual DocumentSession::OffThreadBuilder SheetLabelBuilder() const = 0;
    // Where "sheet-panel-layout.json" lives.
    virtual std::string SheetProfileFolder() const = 0;
    virtual Task<void> ChangeSheetFormat(QtWindow& over, Composition& composition) = 0;
    virtual Task<void> ImportComposition(QtWindow& over, Composition& composition) = 0;
    // Writes every sheet, or the marked ones (the current one when none is marked), to
    // files; the questions are asked over `over`.
    virtual Task<void> ExportSheets(QtWindow& over, Composition& composition, bool all) = 0;
    // Prints every sheet, or the marked ones, through the print window.
    virtual Task<void> PrintSheets(QtWindow& over, Composition& composition, bool all) = 0;
    // Cut, copy and paste of the selected cells through the system clipboard.
    virtual Task<void> SheetClipboard(Composition& composition, std::string operation) = 0;
    // Removes the sources and hides the tabs linked to them, so that following the tabs
    // does not bring them back.
    virtual void RemoveSheetSources(Composition& composition, const std::vector<std::string>& ids) = 0;
    // Opens a menu of the window at `anchor` (at the pointer, or below the anchor): element
    // ids `prefix` + "." + row id; a row chosen while `current` no longer holds does nothing,
    // and the failure of a row's action is shown over the window.
    virtual QWidget* OpenSheetMenu(QtWindow& over, QWidget* anchor, const std::string& prefix,
                                   std::vector<SheetMenuRow> rows, std::function<bool()> current,
                                   bool below) = 0;
    // The editable sheet parameter rows (margins, automatic centring, gaps) over
    // `composition`, element ids under `prefix`; `refresh` is set to what reads them again.
    virtual QWidget* SheetParameterRows(Composition& composition, const std::string& prefix,
                                        std::function<void()>& refresh) = 0;
    // Reads the tables of the sources a layout is to place on the pool, keyed by their
    // versions, so that the layout finds them at hand instead of reading them between its
    // slices; a read that fails is left for the layout to tell.
    virtual Task<void> ReadSheetTables(const Composition& composition) = 0;
};

// The sheet layout window ("Раскладка на листе"): the placed labels grouped by source, the
// sources with their quantities, the grid of the current sheet with its tool column and the
// sheet list with the sheet's facts and switches, over one composition the main window
// keeps. Every change of the composition ends in one Refresh that builds the visible rows
// anew; thumbnails are drawn on the worker pool and kept while their content is unchanged.
// Interface thread only.
class SheetWindow final : public QtWindow {
  public:
    static constexpr const char* kId = "sheets";
    static constexpr const char* kTitle = "Раскладка на листе";

    SheetWindow(ISheetWindowOwner& owner, ISheetWindowHost& host, Composition& composition);
    ~SheetWindow() override;

    Composition& Shown() const { return composition_; }
    bool Closed() const { return closed_; }

    void Refresh();
    void UpdateStates(bool allowAutomatic);
    void UpdateSummary();
    void FocusRow(const std::string& key);
    std::string FocusScope() const;
    // The cached copy of the active sheet, taken again after a change; valid until the next
    // change of the composition.
    const JsonValue& SheetSnapshot();

    bool CanRoute(const std::string& id);
    bool Suitable(const std::string& id);
    // Whether a marked source is among the present ones.
    bool AnyMarked();
    // The active sheet's cells, made once per version of it.
    const SheetWindowStates::Cells& CellFacts();
    // Whether each grid command can act, from the facts of this moment; asked at once.
    std::function<bool(std::string_view)> GridSuitable();
    Task<void> InvokeCommand(std::string id);
    bool CancelScoped();
    void ResetSelections();

    Task<void> Place();
    Task<void> Automatic(bool existingOnly);
    Task<void> SetLandscape(bool landscape);
    Task<void> AddFiles();
    // The files as if picked: for the picker's answer and for checks.
    Task<void> AddPaths(std::vector<std::string> paths);
    Task<void> AddFromTab(WorkspaceSource tab);
    Task<void> ClearCells(bool all);
    Task<void> SetAutomatic(bool automatic);
    // SetAutomatic for one cell, the selection kept: the grid's badge press.
    Task<void> SetAutomaticAt(int32_t cell, bool automatic);
    void OpenCellMenu();
    void OpenTabMenu(QWidget* target);
    Task<void> RemoveSources(std::vector<std::string> ids);
    Task<void> DeleteSheets();

    // The panels' order and widths: laid out by the window's width unless the narrow
    // window shows them as tabs, taken after a splitter drag and before a reorder, and kept
    // in the profile's layout file.
    void ArrangePanels(bool compact);
    void CapturePanelWidths(bool fromColumns);
    void SavePanelLayout();
    void CancelPanelDrag();
    const SheetPanelLayout& PanelLayout() const { return *panelLayout_; }
    bool PanelDragging() const { return dragPanel_.has_value(); }

    // For checks.
    UButton* ActionButton(const std::string& id) const;
    UDaduz* StatusLine() const { return status_; }
    bool LayoutRunning() const { return running_ != nullptr; }
    int64_t ThumbnailRenders() const { return *renders_; }
    // Thumbnails still being drawn on the pool.
    int ThumbnailsPending() const { return *pending_; }
    // Whether the placed groups of the present tree are being made on the pool.
    bool Summarising() const { return summarising_; }
    const std::set<std::string>& SelectedPlaced() const { return selectedPlaced_; }
    SheetGridView* Grid() const { return grid_; }
    QtSection* ParametersSection() const { return parameters_; }
    // Told after every Refresh.
    std::function<void()> Refreshed;

  protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

  private:
    struct Flows;
    friend struct Flows;

    // A thumbnail kept by what it shows: the digest of its copy and its size.
    struct Thumbnails;

    UButton* Action(const std::string& id, const std::string& caption,
                    std::function<Task<void>()> handler, std::optional<std::string> icon,
                    bool iconOnly);
    QWidget* Panel(const std::string& id, const std::string& title, QWidget* content);
    QWidget* Footer(const std::string& id, UDaduz* counter, int height);
    QWidget* Well(const std::string& id, RecycledRowsPanel* list);
    QWidget* BuildSources();
    QWidget* BuildPlaced();
    QWidget* BuildPreview();
    QWidget* BuildPrint();
    // `inTree`: the object is part of the composition's present tree.
    QWidget* Thumb(const JsonValue& object, bool isSheet, bool inTree);
    // The thumbnail's picture once its key is known: the kept one, else drawn on the pool.
    void ThumbKeyed(QPointer<QLabel> image, const std::string& key,
                    std::shared_ptr<const JsonValue> drawn, bool isSheet);
    QWidget* SourceRow(int32_t index, uint64_t generation);
    QWidget* SheetRow(int32_t index, uint64_t generation);
    QWidget* PlacedRow(int32_t index, uint64_t generation);
    bool Current(uint64_t generation) const { return !closed_ && generation == generation_; }
    void UpdateEmpty();
    // The placed list over summary_.
    void SetPlaced(uint64_t generation);
    // Refresh's parts, which a flow may run a turn apart: the keys (a new generation of
    // rows), the placed groups, the texts, buttons and grid, each list's rows (0 sources,
    // 1 sheets, 2 placed), and the focus put back.
    struct Focused {
        std::string Id;
        bool Here = false;
    };
    Focused FocusedNow() const;
    uint64_t RefreshKeys();
    void RefreshSummary();
    void RefreshFacts();
    void RefreshList(int list, uint64_t generation);
    void RefreshEnd(const Focused& focused);
    // Groups the placements of the present tree on the pool into summary_.
    void Summarise();
    void ReportPreviewFailure(std::optional<std::string> text);
    static constexpr std::string_view kCancelled = "Размещение отменено";
    void ShowCancelled();
    void ClearCancelled();
    void ShowStatus(const std::string& text, bool visible);
    void OnClosing();
    void OpenMenu(const std::string& prefix, std::vector<SheetMenuRow> rows, QWidget* target,
                  bool below);
    std::function<bool()> MenuCurrent();
    void WirePanelDrag(QWidget* handle, const std::string& id);
    void WireSplitter(QWidget* splitter, size_t index);
    bool PanelGesture(QWidget* handle, QEvent* event);
    bool SplitterGesture(QWidget* splitter, QEvent* event);
    SheetMenuRow TabRows();

    ISheetWindowOwner& owner_;
    ISheetWindowHost& host_;
    UiBuilder& builder_;
    Composition& composition_;
    std::shared_ptr<bool> alive_ = std::make_shared<bool>(true);
    int64_t changedToken_ = 0;
    bool closed_ = false;
    uint64_t generation_ = 0;
    int64_t filesRun_ = 0;
    std::stop_source lifetime_;
    std::shared_ptr<std::stop_source> running_;
    // Turns of the automatic layout being made on the pool.
    int switching_ = 0;
    DialogWindow* progress_ = nullptr;
    std::chrono::steady_clock::time_point progressShown_;  // the progress text's last change
    bool thumbnailFailed_ = false;
    std::optional<std::string> previewFailure_;
    int32_t sheetAnchor_ = 0;
    std::set<std::string> selectedPlaced_;
    std::vector<SheetSummary::Row> summary_;
    int64_t summaryRevision_ = -1;  // the revision summary_ is of
    bool summarising_ = false;
    std::vector<std::string> sources_;  // ids, in list order
    std::shared_ptr<const RecycledRowsLayout::KeySet> sourceKeys_, pageKeys_, placedKeys_;
    // Bumped whenever summary_ is replaced; the placed keys were made from this one.
    uint64_t summaryVersion_ = 0, placedKeysOf_ = 0;
    // `before` again when `keys` are its keys, else a new set of them.
    std::shared_ptr<const RecycledRowsLayout::KeySet> Reused(
        std::vector<std::string> keys, const std::shared_ptr<const RecycledRowsLayout::KeySet>& before);
    int64_t keysRevision_ = -1;  // the revision sources_ and the keys are of
    std::shared_ptr<const JsonValue> snapshotTree_;
    const JsonValue* snapshot_ = nullptr;  // within snapshotTree_
    // The grid commands' view of the snapshot's cells, made once per snapshot.
    std::optional<SheetWindowStates::Cells> cells_;
    int64_t snapshotRevision_ = -1;
    std::string snapshotPage_;
    std::shared_ptr<int64_t> renders_ = std::make_shared<int64_t>(0);
    std::shared_ptr<std::atomic<int>> pending_ = std::make_shared<std::atomic<int>>(0);
    std::shared_ptr<Thumbnails> thumbnails_;
    std::shared_ptr<TextShaperPool> shapers_;
    std::string cancelledText_;
    QPointer<QWidget> menu_;

    std::map<std::string, UButton*> actions_;
    QtGridLayout* panels_ = nullptr;
    QWidget* panelsHost_ = nullptr;
    AdaptiveRegions* regions_ = nullptr;
    std::unique_ptr<SheetPanelLayout> panelLayout_;
    std::map<std::string, QWidget*> panelRoots_;  // by canonical id
    std::vector<QWidget*> splitters_;
    std::map<QObject*, std::string> dragHandles_;
    std::map<QObject*, size_t> splitterIndex_;
    QPointer<QWidget> dragHandle_;
    std::optional<std::string> dragPanel_;
    // A splitter drag in progress: the splitter's index, where it began and the two
    // neighbours' widths then.
    struct SplitterDrag {
        size_t Index = 0;
        int StartX = 0;
        int Left = 0;
        int Right = 0;
    };
    std::optional<SplitterDrag> splitterDrag_;
    RecycledRowsPanel* sourcesList_ = nullptr;
    RecycledRowsPanel* sheetsList_ = nullptr;
    RecycledRowsPanel* placedList_ = nullptr;
    std::map<std::string, QWidget*> empties_;
    SheetGridView* grid_ = nullptr;
    UDaduz* status_ = nullptr;
    UDaduz* sourcesCount_ = nullptr;
    UDaduz* placedCount_ = nullptr;
    UDaduz* position_ = nullptr;
    UDaduz* formatDetail_ = nullptr;
    UDaduz* cellDetail_ = nullptr;
    UDaduz* gridDetail_ = nullptr;
    UDaduz* sheetCount_ = nullptr;
    UButton* portrait_ = nullptr;
    UButton* landscape_ = nullptr;
    UButton* cutLines_ = nullptr;
    UButton* shared_ = nullptr;
    // Re-reads the sheet parameter rows; the owner fills it.
    std::function<void()> parametersUpdater_;
    QtSection* parameters_ = nullptr;
};

}  // namespace daduz
