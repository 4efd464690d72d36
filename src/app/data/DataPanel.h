#pragma once

#include <functional>
#include <memory>
#include <optional>
#include <string>

#include "core/base/Task.h"
#include "core/json/Json.h"
#include "data/DaduzSourcesFile.h"
#include "data/TableData.h"

class QVBoxLayout;
class QWidget;

namespace daduz {

struct DataWindowsHost;
class EditableDocumentBase;

// The data panel of the main window's left side: the open label's main table with the
// buttons that connect a file or a Google sheet and open the table, the label's column
// fields with the value each takes from the table's first row (and the field menu), and the
// damaged-library row. Rebuilt whenever the data state or the label changes.
class DataPanel {
  public:
    struct Label {
        // The open label's tree; null without one.
        std::function<const JsonValue*()> tree;
        // Its document, for the one-step field edits; null without one.
        std::function<EditableDocumentBase*()> document;
        // The file of the open tab whose label has this id; none when no tab has it.
        std::function<std::optional<std::string>(const std::string& labelId)> tabPath;
    };

    static constexpr const char* kId = "editor.left.data";
    static constexpr const char* kNoTable = "Таблица не подключена";
    static constexpr const char* kNoLabel = "Откройте этикетку, чтобы подключить к ней таблицу.";

    // `connect` runs the connect command: the file panel (false) or the Google dialog (true).
    using Connect = std::function<Task<void>(bool google)>;

    DataPanel(DataWindowsHost& host, DaduzSourcesFile& sources, Label label, Connect connect);
    ~DataPanel();
    DataPanel(const DataPanel&) = delete;
    DataPanel& operator=(const DataPanel&) = delete;

    // The panel's widget, made on first use; the caller's layout owns it.
    QWidget* Root();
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

  private:
    void AddFieldRow(QVBoxLayout* rows, const JsonValue& variable, const TableData* table);

    DataWindowsHost& host_;
    DaduzSourcesFile& sources_;
    Label label_;
    Connect connect_;
    bool rebuildPosted_ = false;
    QWidget* root_ = nullptr;
    QWidget* body_ = nullptr;
    std::string message_;
    std::string key_;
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
