#include "app/data/DataPanel.h"

#include <QHBoxLayout>
#include <QMenu>
#include <QPointer>
#include <QTimer>
#include <QVBoxLayout>

#include <exception>

#include "app/data/ColumnFieldEdits.h"
#include "app/data/DataWindowsHost.h"
#include "app/data/LibraryRecoveryWindow.h"
#include "app/data/TableCells.h"
#include "app/data/TableConnectWindow.h"
#include "app/data/TableViewWindow.h"
#include "core/json/JsonWriter.h"
#include "data/ColumnFields.h"
#include "data/DataWindowState.h"
#include "data/TableRefresh.h"
#include "ui/qt/controls/UButton.h"
#include "ui/qt/controls/UDaduz.h"
#include "ui/qt/controls/UiBuilder.h"

namespace daduz {

namespace {

std::string TextOf(const JsonValue& node, const char* key) {
    const JsonValue* value = node.Find(key);
    return value && value->IsString() ? value->AsString() : std::string();
}

// A user's text on one line, never markup; AT-SPI reads it by its accessible name.
PlainCell* Plain(const std::string& id, const std::string& text) {
    auto* cell = new PlainCell(text, 0, 0);
    cell->setObjectName(QString::fromStdString(id));
    cell->setMinimumHeight(22);
    return cell;
}

// The table view of a data set, by id: the row that asked may be gone when it opens.
Task<void> OpenTable(DataWindowsHost& host, std::string id) {
    std::optional<JsonValue> record = host.state.Library().Find(id);
    if (record)
        co_await TableViewWindow::OpenTableView(host, std::move(*record));
}

}  // namespace

DataPanel::DataPanel(DataWindowsHost& host, DaduzSourcesFile& sources, Label label,
                     Connect connect)
    : host_(host), sources_(sources), label_(std::move(label)), connect_(std::move(connect)) {}

DataPanel::~DataPanel() { *alive_ = false; }

QWidget* DataPanel::Root() {
    if (!root_) {
        root_ = new QWidget;
        root_->setObjectName(kId);
        auto* layout = new QVBoxLayout(root_);
        layout->setContentsMargins(12, 8, 12, 8);
        layout->setSpacing(6);
        RebuildNow();
    }
    return root_;
}

void DataPanel::Rebuild() {
    if (!root_ || rebuildPosted_)
        return;
    rebuildPosted_ = true;
    std::shared_ptr<bool> alive = alive_;
    QTimer::singleShot(0, root_, [this, alive] {
        if (*alive)
            RebuildNow();
    });
}

std::optional<std::string> DataPanel::MainSource() {
    const JsonValue* tree = label_.tree ? label_.tree() : nullptr;
    if (!tree)
        return std::nullopt;
    const std::string labelId = TextOf(*tree, "id");
    if (labelId.empty())
        return std::nullopt;
    const std::optional<DaduzChoice> choice = sources_.DaduzSources(labelId);
    if (!choice || choice->Main.empty())
        return std::nullopt;
    return choice->Main;
}

std::optional<TableData> DataPanel::ReadTable(const std::string& id) {
    const std::optional<JsonValue> record = host_.state.Library().Find(id);
    if (!record)
        return std::nullopt;
    // A re-read file gets a new digest: the stored version names what was read.
    const std::string version = TextOf(*record, "sha256");
    if (cache_ && cache_->id == id && cache_->version == version)
        return cache_->table;
    TableData table = host_.state.Library().Read(*record);
    cache_ = Cached{id, version, table};
    return table;
}

namespace {

std::string LabelKey(const JsonValue* tree) {
    if (!tree)
        return {};
    const JsonValue* variables = tree->Find("variables");
    return TextOf(*tree, "id") + "\n" + (variables ? JsonWriter::Compact(*variables) : "");
}

}  // namespace

void DataPanel::Refresh() {
    if (LabelKey(label_.tree ? label_.tree() : nullptr) != key_)
        Rebuild();
}

void DataPanel::ClearReadCache() { cache_.reset(); }

void DataPanel::ShowMessage(const std::string& text) {
    message_ = text;
    Rebuild();
}

void DataPanel::RebuildNow() {
    rebuildPosted_ = false;
    if (!root_)
        return;
    // The old rows go first: their ids are taken again by the new ones.
    delete body_;
    body_ = new QWidget(root_);
    static_cast<QVBoxLayout*>(root_->layout())->addWidget(body_);
    auto* rows = new QVBoxLayout(body_);
    rows->setContentsMargins(0, 0, 0, 0);
    rows->setSpacing(4);
    UiBuilder& builder = host_.builder;
    rows->addWidget(builder.Daduz("editor.left.data.title", "Данные", "title", std::nullopt,
                                  "caption", body_));
    if (QWidget* damaged = LibraryRecoveryWindow::LibraryDamagedRow(host_))
        rows->addWidget(damaged);

    const JsonValue* tree = label_.tree ? label_.tree() : nullptr;
    key_ = LabelKey(tree);
    if (!tree) {
        rows->addWidget(Plain("editor.left.data.nolabel", kNoLabel));
        return;
    }
    std::optional<TableData> table;
    std::optional<std::string> mainId;
    std::string problem;
    try {
        mainId = MainSource();
        if (mainId) {
            const std::optional<JsonValue> record = host_.state.Library().Find(*mainId);
            rows->addWidget(Plain("editor.left.data.source",
                                  record ? TextOf(*record, "name") : std::string(kNoTable)));
            if (record)
                table = ReadTable(*mainId);
            if (const std::optional<std::string> text =
                    TableRefresh::TableFileProblem(host_.state, *mainId))
                problem = *text;
        } else {
            rows->addWidget(Plain("editor.left.data.source", kNoTable));
        }
    } catch (const std::exception& failure) {
        // A damaged library or sources file: the panel says so and stays usable.
        problem = failure.what();
    }
    if (!problem.empty())
        rows->addWidget(Plain("editor.left.data.problem", problem));

    DataWindowsHost* host = &host_;
    Connect* connect = &connect_;
    rows->addWidget(builder.Async("editor.left.data.connect", "Подключить таблицу",
                                  [connect] { return (*connect)(false); }));
    rows->addWidget(builder.Async("editor.left.data.google", "Google Таблица",
                                  [connect] { return (*connect)(true); }));
    if (mainId && table) {
        const std::string id = *mainId;
        rows->addWidget(builder.Async(
            "editor.left.data.open", TableViewWindow::kOpenTitle,
            [host, id] { return OpenTable(*host, id); }));
    }
    if (mainId && TableRefresh::TableFilePath(host_.state, *mainId)) {
        const std::string id = *mainId;
        rows->addWidget(builder.Async("editor.left.data.relink",
                                      TableConnectWindow::kRelinkTitle, [host, id] {
                                          return TableConnectWindow::RelinkTable(*host, id);
                                      }));
    }
    if (!message_.empty())
        rows->addWidget(Plain("editor.left.data.message", message_));

    const JsonValue* variables = tree->Find("variables");
    if (variables && variables->IsArray())
        for (const JsonValue& variable : variables->Items())
            if (TextOf(variable, "kind") == "column")
                AddFieldRow(rows, variable, table ? &*table : nullptr);
}

void DataPanel::AddFieldRow(QVBoxLayout* rows, const JsonValue& variable, const TableData* table) {
    const std::string name = TextOf(variable, "name");
    const std::string column = TextOf(variable, "column");
    std::string value = TextOf(variable, "sample");
    bool missing = false;
    std::vector<std::string> candidates;
    if (table) {
        const auto& columns = table->Columns();
        int index = -1;
        for (size_t i = 0; i < columns.size(); ++i)
            if (columns[i] == column)
                index = static_cast<int>(i);
        missing = index < 0;
        if (missing)
            candidates.assign(columns.begin(), columns.end());
        else if (!table->Rows().empty() && index < static_cast<int>(table->Rows()[0].size()))
            value = table->Rows()[0][index];
    }
    auto* row = new QWidget(body_);
    auto* line = new QHBoxLayout(row);
    line->setContentsMargins(0, 0, 0, 0);
    const std::string key = "editor.left.data.field." + column;
    line->addWidget(Plain(key + ".name", name), 1);
    line->addWidget(Plain(key + ".value", missing ? "нет столбца «" + column + "»" : value), 1);
    const ColumnFields::Items items = ColumnFields::MenuItems(missing, candidates, 1);
    if (!items.empty()) {
        DataWindowsHost* host = &host_;
        Label* label = &label_;
        std::optional<std::string> mainId = MainSource();
        UButton* more = host_.builder.Button(
            key + ".menu", "…",
            [host, label, column, items, mainId] {
                // The menu runs its own loop, in which the panel may be rebuilt and this
                // button with it: everything it needs is copied first.
                DataWindowsHost* const h = host;
                Label* const l = label;
                const std::string c = column;
                const ColumnFields::Items its = items;
                const std::optional<std::string> source = mainId;
                QMenu menu;
                for (const auto& item : its)
                    menu.addAction(QString::fromStdString(item.second))
                        ->setData(QString::fromStdString(item.first));
                QAction* chosen = menu.exec(QCursor::pos());
                if (!chosen)
                    return;
                const std::string pick = chosen->data().toString().toStdString();
                EditableDocumentBase* document = l->document ? l->document() : nullptr;
                if (pick == "remove" && document)
                    ColumnFieldEdits::RemoveColumnField(*document, h->state, c);
                else if (pick.rfind("replace:", 0) == 0 && document)
                    ColumnFieldEdits::ReplaceColumn(*document, h->state, c, pick.substr(8));
                else if (pick == "open" && source)
                    Start(OpenTable(*h, *source));
            },
            std::nullopt, "button", "", 24);
        line->addWidget(more);
    }
    rows->addWidget(row);
}

}  // namespace daduz
