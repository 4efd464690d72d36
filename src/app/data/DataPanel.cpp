#include "app/data/DataPanel.h"

#include <QDateTime>
#include <QEvent>
#include <QGuiApplication>
#include <QHBoxLayout>
#include <QCursor>
#include <QMenu>
#include <QPointer>
#include <QTimer>
#include <QVBoxLayout>

#include <algorithm>
#include <chrono>
#include <exception>
#include <set>
#include <string_view>
#include <unordered_set>

#include "app/data/ColumnFieldEdits.h"
#include "app/data/FieldRow.h"
#include "app/data/DataWindowsHost.h"
#include "app/data/LibraryRecoveryWindow.h"
#include "app/data/TableCells.h"
#include "app/data/TableConnectWindow.h"
#include "app/data/TableViewWindow.h"
#include "core/json/JsonWriter.h"
#include "data/ColumnFields.h"
#include "data/DataWindowState.h"
#include "data/GoogleSheets.h"
#include "data/TableRefresh.h"
#include "core/base/Guid.h"
#include "core/culture/CountWords.h"
#include "core/culture/PrintClock.h"
#include "core/document/DocumentFields.h"
#include "editor/EditableDocument.h"
#include "editor/EditorEngineBase.h"
#include "render/build/BarcodePolicy.h"
#include "barcode/BarcodeRules.h"
#include "ui/qt/windows/WindowKit.h"
#include "ui/qt/controls/QtSection.h"
#include "ui/qt/controls/UButton.h"
#include "ui/qt/controls/UDaduz.h"
#include "ui/qt/controls/UiBuilder.h"
#include "ui/qt/layouts/RowGroups.h"

namespace daduz {

namespace {

std::string TextOf(const JsonValue& node, std::string_view key) {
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

// Runs `moved` whenever a watched block moves: its order in the column may have changed.
class MoveWatch final : public QObject {
  public:
    MoveWatch(QObject* parent, std::function<void()> moved)
        : QObject(parent), moved_(std::move(moved)) {}

  protected:
    bool eventFilter(QObject*, QEvent* event) override {
        if (event->type() == QEvent::Move || event->type() == QEvent::ParentChange)
            moved_();
        return false;
    }

  private:
    std::function<void()> moved_;
};

}  // namespace

DataPanel::DataPanel(DataWindowsHost& host, DaduzSourcesFile& sources, Label label,
                     Connect connect)
    : host_(host), sources_(sources), label_(std::move(label)), connect_(std::move(connect)) {}

DataPanel::~DataPanel() { *alive_ = false; }

QWidget* DataPanel::Root() {
    if (!root_) {
        for (QWidget** block : {&root_, &variables_}) {
            *block = new QWidget;
            (*block)->setObjectName(block == &root_ ? kId : kVariablesId);
            auto* layout = new QVBoxLayout(*block);
            layout->setContentsMargins(12, 8, 12, 8);
            layout->setSpacing(6);
        }
        // Placed anew (a drop, a stored order, a reset): the gaps follow the new order.
        QPointer<QWidget> data = root_, variables = variables_;
        std::shared_ptr<bool> alive = alive_;
        auto* watch = new MoveWatch(root_, [this, data, variables, alive] {
            if (*alive && data && variables)
                ApplyGaps();
        });
        root_->installEventFilter(watch);
        variables_->installEventFilter(watch);
        RebuildNow();
    }
    return root_;
}

QWidget* DataPanel::Variables() {
    Root();
    return variables_;
}

QWidget* DataPanel::Title() {
    if (!title_)
        title_ = host_.builder.Button("editor.left.data.title", "Данные", [this] { ToggleAll(); },
                                      std::nullopt, "disclosure", "headerContent", 36);
    return title_;
}

void DataPanel::DragBy(QWidget* header, QWidget* block, BandDrag& drag) {
    // Owned by the header, so a rebuild takes it away with it.
    auto* mover = new QtBandDrag(host_.builder, *header, *block, drag, [this] {
        ApplyGaps();
        if (blocksMoved)
            blocksMoved();
    });
    mover->setParent(header);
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
    // What the rows show of the label: its fields and the slots that use them.
    const JsonValue* variables = tree->Find("variables");
    std::string key = TextOf(*tree, "id") + "\n" + (variables ? JsonWriter::Compact(*variables) : "");
    if (const JsonValue* elements = tree->Find("elements"); elements && elements->IsArray())
        for (const JsonValue& element : elements->Items())
            if (const std::optional<std::string_view> slot = DocumentFields::Slot(element))
                key += "\n" + TextOf(element, "id") + "=" + TextOf(element, *slot);
    return key;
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

namespace {

// The ids of the elements whose text or barcode value holds a token of the fields.
std::set<std::string> Users(const JsonValue& tree, const std::vector<std::string>& names) {
    std::set<std::string> ids;
    const JsonValue* elements = tree.Find("elements");
    if (!elements || !elements->IsArray() || names.empty())
        return ids;
    for (const JsonValue& element : elements->Items()) {
        const std::optional<std::string_view> slot = DocumentFields::Slot(element);
        if (!slot)
            continue;
        const std::string value = TextOf(element, *slot);
        for (const std::string& name : names)
            if (value.find(DocumentFields::Token(name)) != std::string::npos)
                ids.insert(TextOf(element, "id"));
    }
    return ids;
}

// The names of the label's fields a row stands for: the column fields of a column, or the
// variable of a variable row.
std::vector<std::string> FieldsFor(const JsonValue& tree, const std::string& name) {
    if (name.rfind(FieldDrop::kVariablePrefix, 0) == 0) {
        const std::string id = name.substr(FieldDrop::kVariablePrefix.size());
        for (const JsonValue* variable : DocumentFields::List(tree))
            if (TextOf(*variable, "id") == id)
                return {TextOf(*variable, "name")};
        return {};
    }
    return ColumnFields::FieldsOf(tree, name);
}

// The columns the label's column fields use, in field order, each once.
std::vector<std::string> UsedColumns(const JsonValue& tree) {
    std::vector<std::string> columns;
    for (const JsonValue* variable : DocumentFields::List(tree))
        if (DocumentFields::IsColumn(*variable)) {
            const std::string column = TextOf(*variable, "column");
            if (std::find(columns.begin(), columns.end(), column) == columns.end())
                columns.push_back(column);
        }
    return columns;
}

// What a variable shows now: a counter its first number, a date today's; "—" when it
// cannot be worked out.
std::string VariableValue(const JsonValue& variable) {
    try {
        if (DocumentFields::IsCounter(variable))
            return DocumentFields::CounterText(variable, DocumentFields::Start(variable));
        return DocumentFields::Value(variable, PrintClock::Now());
    } catch (const std::exception&) {
        return "—";
    }
}

QWidget* Line(QWidget* left, QWidget* right, QWidget* parent) {
    auto* row = new QWidget(parent);
    auto* line = new QHBoxLayout(row);
    line->setContentsMargins(0, 0, 0, 0);
    line->setSpacing(6);
    line->addWidget(left, 1);
    if (right)
        line->addWidget(right);
    return row;
}

}  // namespace

// A block right under an open data or variables block that shows rows keeps 10 units from
// it, so its header does not read as one of those rows.
void DataPanel::ApplyGaps() {
    for (QWidget* block : {root_, variables_}) {
        QWidget* body = block == root_ ? body_ : varBody_;
        QLayout* column = block->parentWidget() ? block->parentWidget()->layout() : nullptr;
        if (!column || !body)
            continue;
        const int at = column->indexOf(block);
        QLayoutItem* item = at > 0 ? column->itemAt(at - 1) : nullptr;
        QWidget* above = item ? item->widget() : nullptr;
        const bool gap = (above == root_ && dataOpen_ && body_->layout()->count() > 1) ||
                         (above == variables_ && variablesOpen_ && varBody_->layout()->count() > 1);
        body->layout()->setContentsMargins(0, gap ? 10 : 0, 0, 0);
    }
}

void DataPanel::ToggleBlock(bool variables) {
    (variables ? variablesOpen_ : dataOpen_) = !(variables ? variablesOpen_ : dataOpen_);
    Rebuild();
}

void DataPanel::ToggleAll() {
    const bool other = otherExpanded && otherExpanded();
    const bool open = !dataOpen_ && !variablesOpen_ && !other;
    dataOpen_ = variablesOpen_ = open;
    if (setOther)
        setOther(open);
    Rebuild();
}

void DataPanel::Click(const std::string& name) {
    highlighted_ = highlighted_ == name ? std::nullopt : std::optional<std::string>(name);
    Highlight();
    Rebuild();
}

void DataPanel::Highlight() {
    if (!label_.highlight)
        return;
    const JsonValue* tree = label_.tree ? label_.tree() : nullptr;
    label_.highlight(tree && highlighted_ ? Users(*tree, FieldsFor(*tree, *highlighted_))
                                          : std::set<std::string>{},
                     dropMarker_);
}

bool DataPanel::DropField(const std::string& name, const std::string& value, QPoint global) {
    if (label_.editedTextAt && label_.editedTextAt(global))
        return label_.dropIntoEditedText && label_.dropIntoEditedText(global, name, value);
    EditableDocumentBase* document = label_.document ? label_.document() : nullptr;
    const std::optional<FieldDrop::Target> target =
        document && label_.dropTarget ? label_.dropTarget(global) : std::nullopt;
    return target && DropOn(name, value, *target);
}

bool DataPanel::DropOn(const std::string& name, const std::string& value,
                       const FieldDrop::Target& target) {
    EditableDocumentBase* document = label_.document ? label_.document() : nullptr;
    if (!document || !document->View())
        return false;
    EditorEngineBase* engine = label_.engine ? label_.engine() : nullptr;
    FieldDrop::Request request;
    request.name = name;
    request.value = value;
    request.target = target;
    if (engine) {
        request.newText = engine->NewElement("text");
    } else {
        request.newText = JsonValue::MakeObject();
        request.newText.Set("id", JsonValue::String(Guid::New().Hyphenated()));
        request.newText.Set("kind", JsonValue::String("text"));
    }
    std::optional<TableData> table;
    if (const std::optional<std::string> main = MainSource())
        table = ReadTable(*main);
    request.table = table ? &*table : nullptr;
    request.barcodes.encode = [](const JsonValue& element) { BarcodeRules::Encode(element); };
    request.barcodes.title = [](std::string_view kind) { return BarcodePolicy::Title(kind); };

    // A trial on a copy: a refusal leaves the history as it was.
    JsonValue trial = *document->View();
    const FieldDrop::Outcome outcome = FieldDrop::Apply(trial, request);
    if (!outcome.changed) {
        if (!outcome.message.empty())
            host_.state.Message(outcome.message);
        return false;
    }
    auto edit = [&request](JsonValue& tree) { FieldDrop::Apply(tree, request); };
    if (engine) {
        engine->Edit(edit);
        engine->Select(outcome.select);
    } else {
        document->Edit(edit, std::nullopt);
    }
    host_.state.Message(outcome.message);
    Highlight();
    return true;
}

std::string DataPanel::RowValue(const std::string& column) {
    const std::optional<std::string> main = MainSource();
    const std::optional<TableData> table = main ? ReadTable(*main) : std::nullopt;
    if (!table || table->Rows().empty())
        return {};
    const auto& columns = table->Columns();
    const size_t at = static_cast<size_t>(std::find(columns.begin(), columns.end(), column) -
                                          columns.begin());
    return at < table->Rows()[0].size() ? table->Rows()[0][at] : std::string();
}

std::vector<FieldPicks::Group> DataPanel::PickGroups(const std::string& elementId,
                                                     const std::string& slot) {
    const JsonValue* tree = label_.tree ? label_.tree() : nullptr;
    if (!tree)
        return {};
    const JsonValue* element = nullptr;
    if (const JsonValue* elements = tree->Find("elements"); elements && elements->IsArray())
        for (const JsonValue& e : elements->Items())
            if (e.IsObject() && TextOf(e, "id") == elementId)
                element = &e;
    FieldPicks::Offer offer;
    if (const std::optional<std::string> main = MainSource()) {
        const std::optional<JsonValue> record = host_.state.Library().Find(*main);
        if (const std::optional<TableData> table = record ? ReadTable(*main) : std::nullopt)
            offer.main = FieldPicks::Table{TextOf(*record, "name"), table->Columns()};
    }
    return FieldPicks::Groups(*tree, element ? *element : JsonValue::MakeObject(), slot, offer);
}

void DataPanel::PickMenu(QWidget* anchor, const std::string& elementId, const std::string& slot) {
    const std::vector<FieldPicks::Group> groups = PickGroups(elementId, slot);
    if (groups.empty())
        return;
    std::shared_ptr<bool> alive = alive_;
    QMenu menu(anchor);
    menu.setObjectName("editor.property.data.menu");
    for (const FieldPicks::Group& group : groups) {
        if (!menu.actions().isEmpty())
            menu.addSeparator();
        QAction* title = menu.addAction(QString::fromStdString(group.title));
        title->setEnabled(false);
        QFont bold = title->font();
        bold.setWeight(QFont::DemiBold);
        title->setFont(bold);
        for (const FieldPicks::Item& item : group.items)
            menu.addAction(QString::fromStdString("    " + item.text))
                ->setData(QString::fromStdString(item.key));
    }
    // The menu runs its own loop, in which the panel may be rebuilt or go away.
    const QPoint at = anchor ? anchor->mapToGlobal(QPoint(0, anchor->height())) : QCursor::pos();
    QAction* chosen = menu.exec(at);
    if (!*alive)
        return;
    if (!chosen) {
        if (label_.refocusEditedText)
            label_.refocusEditedText();
        return;
    }
    Pick(elementId, chosen->data().toString().toStdString());
}

bool DataPanel::Pick(const std::string& elementId, const std::string& key) {
    EditableDocumentBase* document = label_.document ? label_.document() : nullptr;
    if (!document || !document->View())
        return false;
    bool taken = false;
    const std::function<void()> act = [this, &taken, &elementId, &key] {
        const std::string value = RowValue(key);
        if (label_.insertPicked && label_.insertPicked(elementId, key, value)) {
            taken = true;
            return;
        }
        taken = DropOn(key, value, FieldDrop::Target{elementId, 0, 0});
    };
    if (label_.run)
        label_.run(act);
    else
        act();
    return taken;
}

void DataPanel::RebuildNow() {
    rebuildPosted_ = false;
    if (!root_)
        return;
    // A drag whose release never came (the window lost the pointer) holds nothing up.
    if (dragging_ && (QGuiApplication::mouseButtons() & Qt::LeftButton)) {
        rebuildWaits_ = true;
        return;
    }
    // Nor does it pull a block's header from under the pointer: it runs once that ends.
    if ((dataDrag_.Pressed() || varDrag_.Pressed()) &&
        (QGuiApplication::mouseButtons() & Qt::LeftButton)) {
        std::shared_ptr<bool> alive = alive_;
        QTimer::singleShot(50, root_, [this, alive] {
            if (*alive)
                Rebuild();
        });
        return;
    }
    dataDrag_.Cancel();
    varDrag_.Cancel();
    dragging_ = false;
    // The old rows go first: their ids are taken again by the new ones.
    delete body_;
    delete varBody_;
    body_ = new QWidget(root_);
    static_cast<QVBoxLayout*>(root_->layout())->addWidget(body_);
    varBody_ = new QWidget(variables_);
    static_cast<QVBoxLayout*>(variables_->layout())->addWidget(varBody_);
    auto* rows = new QVBoxLayout(body_);
    auto* varRows = new QVBoxLayout(varBody_);
    for (QVBoxLayout* layout : {rows, varRows}) {
        layout->setContentsMargins(0, 0, 0, 0);
        layout->setSpacing(4);
    }
    UiBuilder& builder = host_.builder;
    UButton* header = builder.Button("editor.left.data.block.data", "Интеграции",
                                     [this] {
                                         if (!dataDrag_.JustDropped())
                                             ToggleBlock(false);
                                     },
                                     std::string(dataOpen_ ? "chevron-down" : "chevron-right"),
                                     "disclosure", "headerContent", 36, body_);
    DragBy(header, root_, dataDrag_);
    rows->addWidget(header);

    const JsonValue* tree = label_.tree ? label_.tree() : nullptr;
    key_ = LabelKey(tree);
    if (dataOpen_) {
        if (QWidget* damaged = LibraryRecoveryWindow::LibraryDamagedRow(host_))
            rows->addWidget(damaged);
    }
    if (!tree) {
        highlighted_.reset();
        if (dataOpen_) {
            rows->addWidget(Plain("editor.left.data.nolabel", kNoLabel));
            rows->addWidget(Plain("editor.left.data.nolabel.hint", "Откройте или создайте этикетку"));
        }
        AddVariables(varRows, JsonValue::MakeObject());
        ApplyGaps();
        Highlight();
        return;
    }
    if (dataOpen_) {
        std::optional<TableData> table;
        std::optional<std::string> mainId;
        std::optional<JsonValue> record;
        std::vector<JsonValue> extras;
        std::string problem;
        try {
            mainId = MainSource();
            if (mainId) {
                record = host_.state.Library().Find(*mainId);
                if (record)
                    table = ReadTable(*mainId);
                if (const std::optional<DaduzChoice> choice =
                        sources_.DaduzSources(TextOf(*tree, "id"));
                    choice && choice->Extra)
                    for (const std::string& extra : *choice->Extra)
                        if (std::optional<JsonValue> found = host_.state.Library().Find(extra))
                            extras.push_back(std::move(*found));
            }
        } catch (const std::exception& failure) {
            // A damaged library or sources file: the panel says so and stays usable.
            problem = failure.what();
        }
        if (record) {
            AddSourceRow(rows, *record, true, table.has_value());
            for (const JsonValue& extra : extras)
                AddSourceRow(rows, extra, false, true);
        } else {
            rows->addWidget(Plain("editor.left.data.empty", kNoTable));
            rows->addWidget(Plain("editor.left.data.empty.hint", "Подключите таблицу или магазин"));
        }
        if (!problem.empty())
            rows->addWidget(Plain("editor.left.data.problem", problem));

        Connect* connect = &connect_;
        rows->addWidget(builder.Async("editor.left.data.connect", "Подключить таблицу",
                                      [connect] { return (*connect)(false); }));
        rows->addWidget(builder.Async("editor.left.data.google", "Google Таблица",
                                      [connect] { return (*connect)(true); }));
        if (!message_.empty())
            rows->addWidget(Plain("editor.left.data.message", message_));

        rows->addWidget(Plain("editor.left.data.fields", "Поля"));
        if (record) {
            rows->addWidget(Plain("editor.left.data.fields.hint", "Перетащите поле на этикетку"));
            rows->addWidget(Plain("editor.left.data.group." + WindowKit::Short(*mainId),
                                  TextOf(*record, "name")));
        }
        // Each column once, in table order, read under its first place; a table of many
        // thousand columns is walked once, never once per column.
        auto columns = std::make_shared<std::vector<std::string>>();
        std::vector<QWidget*> fieldRows;
        std::unordered_set<std::string_view> shown;
        const ColumnFields::ByColumn fields = ColumnFields::FieldsByColumn(*tree);
        auto uses = [&](std::string_view column) {
            const auto named = fields.find(column);
            return named == fields.end() ? 0
                                         : static_cast<int>(Users(*tree, named->second).size());
        };
        if (table) {
            const auto& all = table->Columns();
            const TableData::Row* first = table->Rows().empty() ? nullptr : &table->Rows()[0];
            for (size_t at = 0; at < all.size(); ++at) {
                if (!shown.insert(all[at]).second)
                    continue;
                columns->push_back(all[at]);
                const std::string value = first && at < first->size() ? (*first)[at] : "";
                fieldRows.push_back(ColumnRow(all[at], &value, columns, uses(all[at]), mainId));
            }
        } else if (record) {
            rows->addWidget(Plain("editor.left.data.hint",
                                  "Не удалось прочитать источник. Нажмите «+» и подключите его заново."));
        }
        for (const std::string& used : UsedColumns(*tree))
            if (!shown.contains(used))
                fieldRows.push_back(ColumnRow(used, nullptr, columns, uses(used), mainId));
        RowGroups::Add(*rows, fieldRows, rows->spacing());
    }
    AddVariables(varRows, *tree);
    ApplyGaps();
    Highlight();
}

void DataPanel::AddSourceRow(QVBoxLayout* rows, const JsonValue& record, bool main,
                             bool readable) {
    const std::string id = TextOf(record, "id");
    const std::string key = "editor.left.data.source." + WindowKit::Short(id);
    auto* card = new QWidget(body_);
    card->setObjectName(QString::fromStdString(key));
    auto* stack = new QVBoxLayout(card);
    stack->setContentsMargins(0, 0, 0, 0);
    stack->setSpacing(1);
    std::string line;
    if (main && !readable) {
        line = kUnreadable;
    } else {
        try {
            const int64_t count = host_.state.Library().Describe(record).Rows;
            line = CountWords::Rows(count);
            const auto when = host_.state.Live().LiveTime(id).value_or(
                host_.state.Library().Describe(record).Saved);
            const auto ms = std::chrono::duration_cast<std::chrono::milliseconds>(
                                when.time_since_epoch())
                                .count();
            line += " · обновлено " + QDateTime::fromMSecsSinceEpoch(ms)
                                          .toString("dd.MM.yyyy, HH:mm")
                                          .toStdString();
        } catch (const std::exception& failure) {
            line = std::string("Не читается: ") + failure.what();
        }
    }
    std::optional<std::string> problem;
    try {
        problem = TableRefresh::TableFileProblem(host_.state, id);
    } catch (const std::exception& failure) {
        problem = failure.what();
    }

    DataWindowsHost* host = &host_;
    std::optional<std::string> link;
    std::optional<std::string> path;
    try {
        link = GoogleSheets::GoogleLink(host_.state, id);
        path = TableRefresh::TableFilePath(host_.state, id);
    } catch (const std::exception&) {
    }
    QWidget* refresh = nullptr;
    if (link || path) {
        const bool google = link.has_value();
        refresh = host_.builder.Async(
            "editor.left.data.source.refresh." + WindowKit::Short(id),
            google ? "Обновить из Google Таблицы" : "Обновить из файла",
            [host, id, google]() -> Task<void> {
                return google ? GoogleSheets::RefreshGoogle(host->state, id)
                              : TableRefresh::RefreshTableFile(host->state, id);
            },
            std::string("refresh-dual"), "", "icon", body_);
        refresh->setToolTip(google ? "Обновить из Google Таблицы" : "Обновить из файла");
    }
    auto* title = Plain(key + ".title", TextOf(record, "name"));
    if (path)
        title->setToolTip(QString::fromStdString(*path));
    stack->addWidget(Line(title, refresh, card));
    stack->addWidget(Plain(key + ".line", line));
    if (problem)
        stack->addWidget(Plain(key + ".problem", *problem));
    rows->addWidget(card);
    if (main) {
        // The main table's own actions, under its card.
        if (problem)
            rows->addWidget(Plain("editor.left.data.problem", *problem));
        if (readable)
            rows->addWidget(host_.builder.Async("editor.left.data.open",
                                                TableViewWindow::kOpenTitle,
                                                [host, id] { return OpenTable(*host, id); }));
        if (path)
            rows->addWidget(host_.builder.Async(
                "editor.left.data.relink", TableConnectWindow::kRelinkTitle,
                [host, id] { return TableConnectWindow::RelinkTable(*host, id); }));
    }
}

FieldRow* DataPanel::DraggableRow(const std::string& id, const std::string& name,
                                  const std::string& caption, const std::string& value,
                                  bool missing, int uses, std::function<void()> menu) {
    FieldRow::Actions actions;
    std::shared_ptr<bool> alive = alive_;
    if (!missing) {
        actions.over = [this, alive](QPoint global) {
            if (!*alive || !label_.dropTarget)
                return false;
            dragging_ = true;
            // Over a text being typed the field goes into the typing, not onto the element.
            const bool typing = label_.editedTextAt && label_.editedTextAt(global);
            const std::optional<FieldDrop::Target> target =
                typing ? std::nullopt : label_.dropTarget(global);
            const std::string marker = !target ? "" : target->element ? *target->element : "$paper";
            if (marker != dropMarker_) {
                dropMarker_ = marker;
                Highlight();
            }
            return typing || target.has_value();
        };
        actions.ended = [this, alive] {
            if (!*alive)
                return;
            dragging_ = false;
            if (!dropMarker_.empty()) {
                dropMarker_.clear();
                Highlight();
            }
            if (rebuildWaits_) {
                rebuildWaits_ = false;
                Rebuild();
            }
        };
        actions.drop = [this, alive, name, value](QPoint global) {
            if (!*alive)
                return;
            const std::string n = name;
            const std::string v = value;
            auto act = [this, n, v, global] { DropField(n, v, global); };
            if (label_.run)
                label_.run(act);
            else
                act();
        };
        actions.click = [this, alive, name] {
            if (*alive)
                Click(name);
        };
    }
    actions.menu = std::move(menu);
    // Made without a parent: its layout places it, and a crowded parent makes that costly.
    auto* row = new FieldRow(name, std::move(actions), missing);
    row->setObjectName(QString::fromStdString(id));
    row->setAccessibleName(QString::fromStdString(caption));
    row->setProperty("selected", highlighted_ == name);
    if (missing)
        row->setToolTip("Поля нет в источнике данных. Выберите другое поле.");
    auto* line = new QHBoxLayout(row);
    line->setContentsMargins(8, 2, 8, 2);
    line->setSpacing(9);
    PlainCell* title = Plain(id + ".name", caption + (uses > 0 ? " •" : ""));
    title->setAttribute(Qt::WA_TransparentForMouseEvents);
    line->addWidget(title, 1);
    std::string shown = missing ? std::string(kMissing) : value;
    std::replace(shown.begin(), shown.end(), '\n', ' ');
    auto* cell = Plain(id + ".value", shown);
    // Clicks and drags belong to the row.
    cell->setAttribute(Qt::WA_TransparentForMouseEvents);
    line->addWidget(cell, 1);
    return row;
}

FieldRow* DataPanel::ColumnRow(const std::string& column, const std::string* value,
                               const std::shared_ptr<const std::vector<std::string>>& columns,
                               int uses, const std::optional<std::string>& mainId) {
    const bool missing = value == nullptr;
    std::function<void()> menu;
    // Whether there is a menu does not hang on the candidates; its items, one for each
    // column of the table, are made when it opens, not kept with every row.
    if (!ColumnFields::MenuItems(missing, {}, uses).empty()) {
        DataWindowsHost* host = &host_;
        Label* label = &label_;
        menu = [host, label, column, missing, columns, uses, mainId] {
            // The menu runs its own loop, in which the panel may be rebuilt and this row
            // with it: everything it needs is copied first.
            DataWindowsHost* const h = host;
            Label* const l = label;
            const std::string c = column;
            const ColumnFields::Items its = ColumnFields::MenuItems(
                missing, missing ? *columns : std::vector<std::string>{}, uses);
            const std::optional<std::string> source = mainId;
            QMenu menu;
            menu.setObjectName("editor.left.data.field.menu");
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
        };
    }
    return DraggableRow("editor.left.data.field." + column, column, column,
                        missing ? std::string() : *value, missing, uses, std::move(menu));
}

void DataPanel::AddVariables(QVBoxLayout* rows, const JsonValue& tree) {
    UButton* header = host_.builder.Button(
        "editor.left.data.var.block", "Переменные",
        [this] {
            if (!varDrag_.JustDropped())
                ToggleBlock(true);
        },
        std::string(variablesOpen_ ? "chevron-down" : "chevron-right"), "disclosure",
        "headerContent", 36, varBody_);
    DragBy(header, variables_, varDrag_);
    rows->addWidget(header);
    if (!variablesOpen_ || !tree.Find("id"))
        return;
    const std::vector<const JsonValue*> variables = DocumentFields::List(tree);
    for (std::string_view kind : FieldDrop::FreeKinds()) {
        bool any = false;
        for (const JsonValue* variable : variables) {
            if (TextOf(*variable, "kind") != kind)
                continue;
            any = true;
            const std::string id = TextOf(*variable, "id");
            const std::string name = TextOf(*variable, "name");
            rows->addWidget(DraggableRow(
                "editor.left.data.var." + id, std::string(FieldDrop::kVariablePrefix) + id, name,
                VariableValue(*variable),
                false, static_cast<int>(Users(tree, {name}).size()), nullptr));
        }
        if (!any) {
            // A kind the label has none of: dropped, it makes one.
            const std::string rowId = "new:" + std::string(kind);
            const JsonValue fresh = FieldDrop::NewField(kind, FieldDrop::DefaultName(kind));
            rows->addWidget(DraggableRow("editor.left.data.var." + rowId,
                                         std::string(FieldDrop::kVariablePrefix) + rowId,
                                         FieldDrop::DefaultName(kind), VariableValue(fresh),
                                         false, 0, nullptr));
        }
    }
}

}  // namespace daduz
