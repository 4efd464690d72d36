#pragma once

#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <set>
#include <stop_token>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "core/base/MmRect.h"
#include "core/base/Task.h"
#include "core/json/Json.h"
#include "editor/BoundedHistory.h"
#include "sheets/CompositionSchema.h"
#include "sheets/SourceRows.h"

namespace daduz {

// The editable sheet composition: one tree in the composition format, one identifier per
// sheet kept beside it, and the editing state the sheet views and printing share (active
// sheet, selected sheets and cells, focused and marked sources, wanted quantities). Every
// change of the tree is one Edit: validated whole, one undo step, one Changed. A failing
// operation leaves the tree, the identifiers, the selections, the histories and the
// revision as they were. It belongs to one thread (the interface thread); only Changed's
// subscriptions may be changed from others.
class Composition {
  public:
    // Changes the tree and the page identifiers in place; may add, remove and reorder
    // sheets, keeping the identifiers parallel.
    using EditFunction = std::function<void(JsonValue& tree, std::vector<std::string>& pageIds)>;
    // The table rows of a data-bound source; none (or no rows) for any other source.
    using RowSource = std::function<std::shared_ptr<const SourceRows>(const JsonValue& source)>;
    // (placed, total) of an automatic layout.
    using Progress = std::function<void(int32_t placed, int32_t total)>;
    // A document of a print run placed onto sheets.
    struct Published {
        JsonValue Document;
        std::string Name;
        int32_t Quantity = 0;
    };

    // One empty sheet of the default template, no sources, empty histories.
    explicit Composition(LabelValidator validator);
    // Over a tree that Decode gave, not checked again; fresh page identifiers, one per sheet.
    // INVALID_ARRAY (field "sheets") when the tree has no "sheets" array.
    static Composition FromTree(JsonValue tree, LabelValidator validator);
    Composition(Composition&&) noexcept;
    Composition& operator=(Composition&&) noexcept;
    Composition(const Composition&) = delete;
    Composition& operator=(const Composition&) = delete;
    ~Composition();

    // The file: compact UTF-8 JSON of the validated tree; the listed sheets only, in the
    // listed order, without "panelOrder" (std::out_of_range for an index that is no sheet);
    // decoding refuses over 64 MiB before parsing and upgrades a version 1 file (one sheet
    // at the root).
    static std::string Encode(const JsonValue& tree, const LabelValidator& validator);
    static std::string EncodeScope(const JsonValue& tree, const std::vector<int32_t>& sheets,
                                   const LabelValidator& validator);
    static JsonValue Decode(std::string_view bytes, const LabelValidator& validator);
    // A label's picture as Base64 PNG; none when it cannot be drawn.
    using LabelPicture = std::function<std::optional<std::string>(const JsonValue& document)>;
    // The exported file of the listed sheets: EncodeScope, where each label without a
    // picture gets one, drawn and stored once: on its source, or on the first placement of
    // a source the file does not hold; the other placements of that label keep theirs
    // empty, as the format allows, so thousands of copies (or rows) of one label do not
    // carry thousands of pictures. Pictures that would take the file past `limit` are left
    // out; a file past `limit` without them fails with kTooLargeToExport.
    static constexpr const char* kTooLargeToExport =
        "Не удалось экспортировать компоновку: файл получился бы больше 64 МБ. Экспортируйте "
        "отмеченные листы по частям или уменьшите число этикеток.";
    static std::string ExportScope(const JsonValue& tree, const std::vector<int32_t>& sheets,
                                   const LabelValidator& validator, const LabelPicture& picture,
                                   size_t limit);
    // The sheet format alone: a copy of the sheet (index clamped) with no placements or
    // blocks, no sources.
    static JsonValue FormatOnly(const JsonValue& tree, int32_t sheet);
    // The cost of one undo entry: 4 × the tree's compact JSON bytes + 128 per identifier.
    static int64_t HistoryBytes(const JsonValue& tree, const std::vector<std::string>& pageIds);

    // Copies, free to change.
    JsonValue Value() const { return *tree_; }
    JsonValue Sheet() const { return CurrentSheet(); }
    std::vector<JsonValue> Sources() const;
    // The live objects, read only.
    const JsonValue& Tree() const { return *tree_; }
    // The present tree itself: never changed in place, so it may be read on any thread
    // for as long as it is held, whatever the composition does meanwhile.
    const std::shared_ptr<const JsonValue>& SharedTree() const { return tree_; }
    const JsonValue& CurrentSheet() const;
    std::vector<const JsonValue*> CurrentSources() const;
    const std::string& Active() const;
    // Revision, active page, selected cells, selected pages, focused source, marked sources
    // and quantities, joined by "|": taken before a wait and compared after it.
    std::string OperationContext() const;
    const LabelValidator& Validator() const { return validator_; }

    const std::vector<std::string>& PageIds() const { return pageIds_; }
    int32_t ActiveIndex() const { return active_; }
    int64_t Revision() const { return revision_; }
    int32_t Anchor() const { return anchor_; }
    const std::set<int32_t>& SelectedCells() const { return selectedCells_; }
    const std::set<std::string>& SelectedPages() const { return selectedPages_; }
    // The state the windows change directly; the marked sheets change through SelectPages,
    // which tells the subscribers.
    std::set<std::string>& SelectedPages() { return selectedPages_; }
    std::optional<std::string>& SelectedSource() { return selectedSource_; }
    const std::optional<std::string>& SelectedSource() const { return selectedSource_; }
    std::map<std::string, int32_t>& Quantities() { return quantities_; }
    const std::map<std::string, int32_t>& Quantities() const { return quantities_; }
    std::set<std::string>& MarkedSources() { return marked_; }
    const std::set<std::string>& MarkedSources() const { return marked_; }
    std::map<std::string, std::string>& WorkspaceLinks() { return links_; }
    const std::map<std::string, std::string>& WorkspaceLinks() const { return links_; }
    std::set<std::string>& HiddenWorkspaceKeys() { return hiddenKeys_; }
    const std::set<std::string>& HiddenWorkspaceKeys() const { return hiddenKeys_; }
    // Set by the owner; a composition without one has no data-bound sources.
    RowSource& Rows() { return rows_; }
    // The rows as far as they are at hand now, for what is only shown: fails with the
    // loading text while the table is read elsewhere. Without one, Rows.
    RowSource& RowsAtHand() { return rowsAtHand_; }
    size_t UndoCount() const { return undo_.Count(); }
    size_t RedoCount() const { return redo_.Count(); }

    // Subscriptions may be made and dropped from any thread; the handlers run on the
    // composition's thread, after the change.
    int64_t AddChanged(std::function<void()> handler);
    void RemoveChanged(int64_t token);

    void Edit(const EditFunction& edit);
    // Steps back (or forward, with `redo`) one state; nothing when that history is empty.
    void Undo(bool redo);
    void ForgetHistory();
    // Ignored for an index that is no sheet.
    void Activate(int32_t index);
    // Only identifiers of this composition's sheets are kept. Raises a change when the
    // marked sheets differ: what acts on them (print, export) follows.
    void SelectPages(const std::set<std::string>& pageIds);
    // Cells outside the active sheet are dropped.
    void Selection(const std::vector<int32_t>& cells);
    void ToggleCell(int32_t cell, bool additive, bool range);
    // The keyboard anchor of the grids; a cell outside the active sheet is ignored. Raises
    // nothing: the grids repaint themselves.
    void SetAnchor(int32_t cell);
    // The selected sheets' indices in sheet order; with none selected, the active sheet
    // when `activeFallback`, else every sheet.
    std::vector<int32_t> Scope(bool activeFallback) const;

    // Placing labels. A label document or PDF page that would have to shrink is refused
    // with REDUCTION_REQUIRED (the field describes it) unless `allowReduction`.
    static JsonValue Placement(const JsonValue& source, const JsonValue& sheet, int32_t cell,
                               bool allowReduction);
    static bool AutoTurns(double width, double height, double cellWidth, double cellHeight);
    static std::pair<double, double> PhysicalSize(const JsonValue& placementOrSource);
    static double Fit(const JsonValue& placement, int32_t quarterTurns, const MmRect& cell);
    static std::string Reduction(const JsonValue& placement, int32_t quarterTurns,
                                 const MmRect& cell, double scale);
    static std::set<int32_t> Blocked(const JsonValue& sheet);
    void Rotate(int32_t quarterTurns, bool automatic, bool allowReduction);
    // Rotate as a task: the turned tree is made and checked on the pool from the present
    // one and applied here as one undo step, only while the composition still holds the
    // tree it was made from; else "Лист изменился. Повторите действие" and nothing
    // changes. OperationCancelled when `stop` was requested before it is applied. The
    // composition must outlive the task.
    Task<void> RotateInBackground(int32_t quarterTurns, bool automatic, bool allowReduction,
                                  std::stop_token stop);
    void ChangeGeometry(const JsonValue* templ, std::optional<bool> landscape, bool allowReduction);
    void MoveCell(int32_t from, int32_t to, int64_t revision);
    void PlaceSelected(bool allowReduction);
    void Block(bool block);
    void Clear(bool all);

    // Sources and sheets. AddSource gives the new source's id.
    std::string AddSource(const JsonValue& document, const std::string& name,
                          const std::optional<std::string>& path, const std::string& category,
                          const std::optional<std::string>& workspaceKey,
                          const std::optional<std::string>& id);
    void DropUnplacedSources(const std::vector<std::string>& ids);
    void RemoveSources(const std::vector<std::string>& ids,
                       const std::optional<std::vector<std::string>>& extraHidden);
    void PublishSources(const std::vector<Published>& items);
    void AddPage();
    void DuplicatePages();
    void DeletePages();
    void Import(const std::vector<JsonValue>& trees);

    // Fills the sheets from the active one with the wanted quantities, adding sheets of the
    // active sheet's format unless `existingOnly`, as one Edit at the end. Gives the thread
    // back after every 64th placement; fails with "Лист изменился. Повторите действие" when
    // the composition changed meanwhile, and ends with OperationCancelled when `stop` was
    // requested; either way nothing is changed. The composition must outlive the task.
    Task<void> Automatic(bool existingOnly, std::stop_token stop, Progress progress,
                         bool allowReduction);

  private:
    struct Snapshot {
        std::shared_ptr<const JsonValue> tree;
        std::vector<std::string> pageIds;
        size_t bytes = 0;  // the tree's compact JSON length
    };
    struct Handlers;
    // A turned tree made on the pool; none when the turn changed nothing. Held by a
    // unique pointer: a copyable result is copied out of its task on the waiting thread.
    struct Turned {
        std::unique_ptr<JsonValue> tree;
        size_t bytes = 0;
    };
    // Rotate's change of the tree: the selected, unblocked labels of sheet `active`.
    static void Turn(JsonValue& tree, int32_t active, const std::set<int32_t>& selected,
                     int32_t quarterTurns, bool automatic, bool allow);

    Composition(JsonValue tree, std::vector<std::string> pageIds, LabelValidator validator);
    static BoundedHistory<Snapshot> NewHistory();
    // The tree as the composition keeps it; `bytes` is its compact JSON length.
    static std::shared_ptr<const JsonValue> Held(JsonValue tree, size_t bytes);
    void Install(std::shared_ptr<const JsonValue> tree, std::vector<std::string> pageIds,
                 size_t bytes);
    // The whole tree's checks of every edit; its compact JSON length. Any thread.
    static size_t Check(const JsonValue& tree, const std::vector<std::string>& ids,
                        const LabelValidator& validator);
    // Makes a changed tree that passed Check the present one, as one undo step.
    void Commit(JsonValue tree, std::vector<std::string> ids, size_t bytes);
    void Prune();
    void RaiseChanged() const;
    int32_t CellCount() const;

    LabelValidator validator_;
    std::shared_ptr<const JsonValue> tree_;
    size_t treeBytes_ = 0;  // the tree's compact JSON length
    std::vector<std::string> pageIds_;
    std::set<std::string> selectedPages_;
    std::set<int32_t> selectedCells_;
    std::optional<std::string> selectedSource_;
    std::map<std::string, int32_t> quantities_;
    std::set<std::string> marked_;
    std::map<std::string, std::string> links_;
    std::set<std::string> hiddenKeys_;
    RowSource rows_;
    RowSource rowsAtHand_;
    BoundedHistory<Snapshot> undo_;
    BoundedHistory<Snapshot> redo_;
    int64_t revision_ = 0;
    int32_t active_ = 0;
    int32_t anchor_ = 0;
    std::shared_ptr<Handlers> changed_;
};

}  // namespace daduz
