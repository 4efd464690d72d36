/*
 * Shows a stored table in a window where a click on a column heading hides that column from the
 * label's fields or brings it back. OpenTableView reads the table, builds the widgets around one
 * shared TableView state and waits until the window closes. A click runs Toggle, which updates the
 * hidden names, stores them and calls Fill to redraw heading, rows and status. Accepted changes
 * are stored at the click, so closing the window confirms nothing and its result is dropped.
 */
#include "app/data/TableViewWindow.h"

#include <QHBoxLayout>
#include <QPointer>
#include <QVBoxLayout>

#include <algorithm>
#include <memory>
#include <set>
#include <string_view>

#include "app/data/DataWindowsHost.h"
#include "app/data/TableCells.h"
#include "core/base/Errors.h"
#include "core/culture/R.h"
#include "data/HiddenColumns.h"
#include "ui/model/windows/AdditionalWindows.h"
#include "ui/model/windows/Dialogs.h"
#include "ui/qt/controls/DataTableViewport.h"
#include "ui/qt/controls/UButton.h"
#include "ui/qt/controls/UPanel.h"
#include "ui/qt/controls/UiBuilder.h"
#include "ui/qt/windows/DataWindowChrome.h"
#include "ui/qt/windows/DesignKit.h"
#include "ui/qt/windows/QtDialogWindow.h"

namespace daduz {

namespace {

struct TableView {
    DataWindowsHost& host;
    std::string id;
    TableData table;
    // Hidden columns are kept by name, not index, so columns sharing a name are hidden and shown
    // together.
    std::set<std::string> hidden;
    QPointer<QtDialogWindow> window;
    DataTableViewport* view = nullptr;
    TokenText* status = nullptr;
    std::vector<double> widths;
    // Set before the first Fill, which copies it into the toggle handler; a copy of a still empty
    // pointer would make clicks do nothing.
    std::weak_ptr<TableView> self;

    TableView(DataWindowsHost& h, std::string i, TableData t)
        : host(h), id(std::move(i)), table(std::move(t)) {}

    void Fill();
    void Toggle(const std::string& column) {
        // An empty result leaves the hidden set, the stored names and the window as they are; a
        // message, if there is one, goes out through the callback.
        std::optional<std::set<std::string>> next = HiddenColumns::Toggle(
            table, hidden, column, [this](const std::string& m) { host.state.Message(m); });
        if (!next)
            return;
        hidden = std::move(*next);
        std::vector<std::string> names;
        std::set<std::string_view> named;
        // Builds the stored list in table order, with each name once and names the table lacks
        // left out: columns A, B, A, C with C, A and X hidden give A, C. The views in `named`
        // point into the table's own strings, which do not change here.
        for (const std::string& c : table.Columns())
            if (hidden.contains(c) && named.insert(c).second)
                names.push_back(c);
        host.state.Hidden().SetHidden(id, names);
        Fill();
        // Comes after SetHidden, so that the panel is rebuilt with the new choice already stored.
        host.state.RebuildPanel();
    }
};

void TableView::Fill() {
    // Takes the widths back from the view before Set is called again, so columns the user has
    // resized keep their size. Until the view has a width for each column, the computed ones are
    // used.
    if (view->Widths().size() == table.Columns().size() && !table.Columns().empty())
        widths = view->Widths();
    UiBuilder& builder = host.builder;
    // Copies for the callbacks, which then neither depend on this function's locals nor see a
    // later change of `hidden`; the next Fill hands over new ones.
    const TableData shown = table;
    const std::set<std::string> off = hidden;
    TableCells::Heading heading{
        "table-view",
        [shown, off](int32_t c) { return !off.contains(shown.Columns()[static_cast<size_t>(c)]); },
        [](bool on) {
            return std::string(on ? "Скрыть столбец из полей этикетки"
                                  : "Показать столбец в полях этикетки");
        },
        [weak = self, shown](int32_t index) {
            if (auto alive = weak.lock(); alive && alive->window)
                alive->Toggle(shown.Columns()[static_cast<size_t>(index)]);
        }};
    DataTableViewport* viewport = view;
    auto header = [&builder, viewport, shown, heading](const std::vector<DataTableColumn>& cols) {
        return TableCells::Header(builder, *viewport, shown, heading, cols);
    };
    auto row = [shown, off](int32_t r, const std::vector<DataTableColumn>& cols) {
        return TableCells::Row("table-view.rows.r" + std::to_string(r), shown, r, cols,
                               [&shown, &off](int32_t c) {
                                   return !off.contains(shown.Columns()[static_cast<size_t>(c)]);
                               });
    };
    view->Set(static_cast<int64_t>(table.Rows().size()), widths, header, row, nullptr);
    status->SetText(HiddenColumns::StatusText(table, hidden));
}

}  // namespace

// `record` comes by value, so the coroutine's frame keeps it across the waits.
Task<void> TableViewWindow::OpenTableView(DataWindowsHost& host, JsonValue record) {
    const JsonValue* idValue = record.Find("id");
    const JsonValue* nameValue = record.Find("name");
    const std::string id = idValue && idValue->IsString() ? idValue->AsString() : std::string();
    const std::string name =
        nameValue && nameValue->IsString() ? nameValue->AsString() : std::string();
    UiContext& context = host.builder.Context();
    std::optional<TableData> table;
    std::string error;
    try {
        table = host.state.Library().Read(record);
    } catch (const PraloError& e) {
        error = R::Error(&e);
    } catch (const IoError& e) {
        error = R::Error(&e);
    } catch (const InvalidDataError& e) {
        error = R::Error(&e);
    }
    if (!table) {
        // The message adds its own full stop after the error, hence the stripped ending: otherwise
        // a text ending in one would show two.
        co_await Dialogs::Message(FlowContext(), context, host.owner,
                                  "Не удалось прочитать таблицу «" + name + "».\n" +
                                      WithoutFinalStops(error) +
                                      ". Проверьте, что файл на месте, и откройте таблицу снова.",
                                  std::string(kOpenTitle), "Понятно");
        co_return;
    }
    const double width = TableCells::WidthOver(host.owner);
    const double height = TableCells::HeightOver(host.owner);
    std::unique_ptr<DialogWindow> made = Dialogs::Create(context, kId, name, false, width, height);
    auto* window = dynamic_cast<QtDialogWindow*>(made.get());
    if (!window)
        throw std::logic_error("the table view needs the toolkit's windows");
    window->SetMinimum(560, 400);
    auto state = std::make_shared<TableView>(host, id, *table);
    state->self = state;
    state->window = window;
    const std::vector<std::string> stored = host.state.Hidden().Hidden(id);
    state->hidden = std::set<std::string>(stored.begin(), stored.end());
    state->widths = HiddenColumns::Widths(*table);

    UiBuilder& builder = host.builder;
    auto* body = new QWidget;
    auto* layout = new QVBoxLayout(body);
    layout->setContentsMargins(20, 20, 20, 14);
    layout->setSpacing(0);
    state->view = new DataTableViewport(builder, "table-view.table", true, 0, 70, 32);
    state->view->FillLastColumn = true;
    {
        TableView* raw = state.get();
        state->view->ColumnKey = [raw](int32_t c) {
            return c >= 0 && static_cast<size_t>(c) < raw->table.Columns().size()
                       ? "table-view|" + raw->table.Columns()[static_cast<size_t>(c)]
                       : std::string();
        };
    }
    layout->addWidget(DesignKit::ListFrame(builder.Styles(), state->view), 1);
    auto* statusRow = new QWidget;
    auto* sl = new QHBoxLayout(statusRow);
    sl->setContentsMargins(0, 8, 0, 0);
    sl->addStretch(1);
    state->status = new TokenText(builder.Styles(), "TextMuted", "", 13);
    state->status->setObjectName("table-view.status");
    sl->addWidget(state->status);
    layout->addWidget(statusRow);

    QPointer<QtDialogWindow> guard(window);
    UButton* close = builder.Button("table-view.close", "Закрыть", [guard] {
        if (guard)
            guard->Close();
    }, std::nullopt, "button", "primary", 28);
    close->SetPrimaryAction(true);
    close->setMinimumWidth(88);
    QtWindow::MarkDefault(*close, true);
    auto* bar = new QWidget;
    bar->setFixedHeight(56);
    auto* bl = new QHBoxLayout(bar);
    bl->setContentsMargins(20, 0, 20, 0);
    bl->addStretch(1);
    bl->addWidget(close, 0, Qt::AlignVCenter);
    TableCells::Frame(builder, *window, kId, name, body, bar);
    // Needs `view`, `status`, `self` and the widths in place, so it runs after the widgets are
    // built.
    state->Fill();
    window->resize(static_cast<int>(width), static_cast<int>(height));
    // The frame of this coroutine holds `state` and `made`, so both last until the window has
    // closed.
    co_await AdditionalWindows::OpenAdditionalDialog<std::optional<std::string>>(*made,
                                                                                host.owner);
}

}  // namespace daduz
