#pragma once

#include <functional>
#include <memory>
#include <optional>
#include <set>
#include <string>

#include <QPoint>

#include "core/base/Task.h"
#include "core/json/Json.h"
#include "data/DaduzSourcesFile.h"
#include "data/FieldDrop.h"
#include "data/FieldPicks.h"
#include "data/TableData.h"
#include "ui/model/layout/BandDrag.h"

class QVBoxLayout;
class QWidget;

namespace daduz {

struct DataWindowsHost;
class EditableDocumentBase;
class EditorEngineBase;
class FieldRow;

// The data panel of the main window's left side, in two blocks that fold: "Интеграции"
// with a row for each table the open label uses (its state, refresh and menu), the buttons
// that connect a file or a Google sheet, and the fields of the main table with the value
// each takes from its first row; "Переменные" with the label's dates and counters. Each
// field row is dragged onto the label: onto the paper it makes a text, onto a text or a
// barcode it puts the field there, in one undo step. Rebuilt whenever the data state or
// the label changes.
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
        // a field let go there put into its typing at that point (true when it was taken):
        // the edit in progress keeps the field, and the label changes when it ends.
        std::function<bool(QPoint global)> editedTextAt;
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
    };

    static constexpr const char* kId = "editor.left.data";
    static constexpr const char* kVariablesId = "editor.left.data.variables";
    static constexpr const char* kNoTable = "Данные не подключены";
    static constexpr const char* kNoLabel = "Нет открытой этикетки";
    static constexpr const char* kMissing = "нет в источнике";
    static constexpr const char* kUnreadable = "Не читается — подключите заново";

    // `connect` runs the connect command: the file panel (false) or the Google dialog (true).
    using Connect = std::function<Task<void>(bool google)>;

    DataPanel(DataWindowsHost& host, DaduzSourcesFile& sources, Label label, Connect connect);
    ~DataPanel();
    DataPanel(const DataPanel&) = delete;
    DataPanel& operator=(const DataPanel&) = delete;

    // The data block, made on first use with the variables block; the caller's layout owns
    // both. They are placed in one vertical stack, where their headers drag them about.
    QWidget* Root();
    QWidget* Variables();
    // The title band above them, which folds or opens both.
    QWidget* Title();
    // A block was dragged to another place in its stack.
    std::function<void()> blocksMoved;
    // The block placed with them (the layers), which the title band folds or opens too.
    std::function<bool()> otherExpanded;
    std::function<void(bool open)> setOther;
    // Builds the rows again from the library, the sources file and the open label, once the
    // event that asked has ended (a row's own button may be what asked).
    void Rebuild();
    void RebuildNow();
    // After a change of the label: rebuilt only when another label is open or its fields
    // changed.
    void Refresh();
    // The open label's main data set id; none without a label or a main table.
    std::optional<std::string> MainSource();
    // Reads the data set's table once per stored version; the cache is cleared on demand.
    std::optional<TableData> ReadTable(const std::string& id);
    void ClearReadCache();
    // The message line under the buttons.
    void ShowMessage(const std::string& text);
    // A field row (a column's name, or FieldDrop's prefix and a variable row id) let go at
    // a point of the screen: placed on the label as one edit; false when nothing changed.
    bool DropField(const std::string& name, const std::string& value, QPoint global);
    // The fields a slot ("text", "barcodeValue") of the element can take; none without a
    // label.
    std::vector<FieldPicks::Group> PickGroups(const std::string& elementId, const std::string& slot);
    // The pick menu under `anchor` for the element's slot, then Pick with the choice.
    void PickMenu(QWidget* anchor, const std::string& elementId, const std::string& slot);
    // A picked field: into the element's text being typed, else onto the element as a
    // drop of its row, one edit; false when nothing took it.
    bool Pick(const std::string& elementId, const std::string& key);
    // Folding: the data block, the variables block; the title band folds or opens both.
    void ToggleBlock(bool variables);
    void ToggleAll();
    bool Expanded(bool variables) const { return variables ? variablesOpen_ : dataOpen_; }
    // The field whose users the canvas marks; none for no highlight.
    const std::optional<std::string>& Highlighted() const { return highlighted_; }

  private:
    void AddSourceRow(QVBoxLayout* rows, const JsonValue& record, bool main, bool readable);
    // A column's field row; `columns` are the table's, which a missing column's menu offers
    // in its place.
    FieldRow* ColumnRow(const std::string& column, const std::string* value,
                        const std::shared_ptr<const std::vector<std::string>>& columns, int uses,
                        const std::optional<std::string>& mainId);
    void AddVariables(QVBoxLayout* rows, const JsonValue& tree);
    FieldRow* DraggableRow(const std::string& id, const std::string& name,
                           const std::string& caption, const std::string& value, bool missing,
                           int uses, std::function<void()> menu);
    void Click(const std::string& name);
    void DragBy(QWidget* header, QWidget* block, BandDrag& drag);
    void ApplyGaps();
    void Highlight();
    bool DropOn(const std::string& name, const std::string& value, const FieldDrop::Target& target);
    // The preview row's value of a column of the main table; empty for anything else.
    std::string RowValue(const std::string& column);

    DataWindowsHost& host_;
    DaduzSourcesFile& sources_;
    Label label_;
    Connect connect_;
    bool rebuildPosted_ = false;
    QWidget* root_ = nullptr;
    QWidget* body_ = nullptr;
    QWidget* variables_ = nullptr;
    QWidget* varBody_ = nullptr;
    QWidget* title_ = nullptr;
    // Kept across rebuilds: the headers that drag the blocks are made anew each time.
    BandDrag dataDrag_;
    BandDrag varDrag_;
    std::string message_;
    std::string key_;
    bool dataOpen_ = true;
    bool variablesOpen_ = true;
    std::optional<std::string> highlighted_;
    std::string dropMarker_;
    // A rebuild while a row is dragged would delete the row under the pointer: it waits
    // for the drag's end.
    bool dragging_ = false;
    bool rebuildWaits_ = false;
    // The last read: data set id and its stored version (sha256), with the table.
    struct Cached {
        std::string id;
        std::string version;
        TableData table;
    };
    std::optional<Cached> cache_;
    std::shared_ptr<bool> alive_ = std::make_shared<bool>(true);
};

}  // namespace daduz
