/*
 * Connects a table file as a new data set, or points a stored one at another file, both as
 * coroutines that end early when the user backs out. Connecting gets a path, reads the table in
 * the background, builds the dialog around that first read and stores the table once it is
 * confirmed. ConnectDialog holds the state the widgets share: FillTop rebuilds the file, watch and
 * sheet rows, while Fill redraws the table, summary, banners and confirm button. Choosing a sheet
 * goes through Reload and RunReload, whose outcome counts only if the session still accepts its
 * generation.
 */
#include "app/data/TableConnectWindow.h"

#include <QGraphicsOpacityEffect>
#include <QHBoxLayout>
#include <QMouseEvent>
#include <QPainter>
#include <QPointer>
#include <QVBoxLayout>

#include <algorithm>
#include <filesystem>
#include <memory>

#include "app/data/DataWindowsHost.h"
#include "app/data/TableCells.h"
#include "core/base/Errors.h"
#include "core/culture/R.h"
#include "data/TableConnect.h"
#include "data/TableRefresh.h"
#include "ui/model/windows/AdditionalWindows.h"
#include "ui/model/windows/Dialogs.h"
#include "ui/qt/base/EventGuard.h"
#include "ui/qt/controls/DataTableViewport.h"
#include "ui/qt/controls/UButton.h"
#include "ui/qt/controls/UDaduz.h"
#include "ui/qt/controls/UPanel.h"
#include "ui/qt/controls/UiBuilder.h"
#include "ui/qt/windows/DataWindowChrome.h"
#include "ui/qt/windows/DesignKit.h"
#include "ui/qt/windows/NativeDialog.h"
#include "ui/qt/windows/QtDialogWindow.h"
#include "ui/qt/windows/WindowKit.h"

namespace daduz {

namespace {

// The result the dialog closes with when confirmed; ConnectTable treats a missing or different
// result as a cancel.
constexpr const char* kOk = "ok";

// Lists direct children only: deleting a child takes its descendants with it, so a recursive list
// would hold pointers already freed. The host's layout is not a widget and stays.
void Clear(QWidget* host) {
    // Widgets go at once: their ids are free for the rebuilt ones.
    for (QWidget* child : host->findChildren<QWidget*>(QString(), Qt::FindDirectChildrenOnly))
        delete child;
}

// One dialog's state and widgets; lives as long as its window.
struct ConnectDialog {
    DataWindowsHost& host;
    // Turns null when the window is destroyed; code that resumes after a wait tests it before
    // touching widgets.
    QPointer<QtDialogWindow> window;
    // Set when the caller already has the file: no picker is shown, the watch switch is left out
    // and the data set is stored unwatched.
    std::optional<std::string> givenPath;
    std::optional<std::string> givenName;
    std::string path;
    bool watch = true;
    ConnectSession session;
    std::vector<double> widths;
    QWidget* top = nullptr;
    QVBoxLayout* topLayout = nullptr;
    DataTableViewport* view = nullptr;
    TokenText* summary = nullptr;
    QWidget* banners = nullptr;
    QVBoxLayout* bannerLayout = nullptr;
    UButton* ok = nullptr;

    // Weak, so the struct does not keep itself alive. It has to be set before the first Fill,
    // which copies it into the toggle handler, and Reload starts no read without it.
    std::weak_ptr<ConnectDialog> self;

    ConnectDialog(DataWindowsHost& h, TableConnect::Read first)
        : host(h), session(std::move(first)) {}

    void FillTop();
    void Fill();
    void Toggle(int32_t column) {
        session.Toggle(column);
        Fill();
    }
    void Reload(std::string sheet);
};

// The parameters that a closing dialog could take away come by value: the coroutine's frame owns
// the strings across the wait, and the shared pointer keeps the dialog's state alive even if the
// window closes meanwhile.
Task<void> RunReload(std::shared_ptr<ConnectDialog> self, int64_t generation, std::string path,
                     std::string sheet) {
    // After the try exactly one of these two is set: a failure of a type not caught below leaves
    // the coroutine, so *error can be read whenever `read` is empty.
    std::optional<TableConnect::Read> read;
    std::optional<std::string> error;
    try {
        // By reference: the frame keeps them, and a lambda that owns strings would be a
        // temporary of the co_await that GCC 12 destroys twice.
        read = co_await Background([&path, &sheet] { return TableConnect::ReadFile(path, sheet); });
    } catch (const PraloError& e) {
        error = R::Error(&e);
    } catch (const IoError& e) {
        error = R::Error(&e);
    } catch (const InvalidDataError& e) {
        error = R::Error(&e);
    } catch (const std::system_error& e) {
        error = R::Error(&e);
    }
    if (!self->window)
        co_return;
    const bool current = read ? self->session.Finish(generation, std::move(*read))
                              : self->session.Fail(generation, *error);
    // A false answer means the session did not take this outcome, as when a later sheet choice has
    // begun another generation; the redraw is then left to that one.
    if (!current)
        co_return;
    // Moving from *read leaves the optional engaged, so this still tells success from failure. The
    // reset matters when both sheets have, say, five columns: Fill compares only the counts and
    // would keep the old sheet's widths.
    if (read)
        self->widths = TableConnect::Widths(self->session.Current().table);
    self->FillTop();
    self->Fill();
}

// Begins the generation first, then redraws so that the window reflects the session's new state
// while the read runs. BeginReload still needs `sheet`, so it is moved only in the last step.
void ConnectDialog::Reload(std::string sheet) {
    const int64_t generation = session.BeginReload(sheet);
    Fill();
    if (std::shared_ptr<ConnectDialog> alive = self.lock())
        Start(RunReload(std::move(alive), generation, path, std::move(sheet)));
}

void ConnectDialog::FillTop() {
    Clear(top);
    UiBuilder& builder = host.builder;
    auto row = [&](const std::string& id, const std::string& caption, QWidget* value) {
        auto* line = new QWidget(top);
        auto* layout = new QHBoxLayout(line);
        layout->setContentsMargins(0, 0, 0, 0);
        layout->setSpacing(0);
        UDaduz* label = builder.Daduz(id + ".label", caption, "", std::nullopt, "caption", line);
        label->setFixedWidth(190);
        layout->addWidget(label);
        layout->addWidget(value, 1);
        line->setMinimumHeight(28);
        topLayout->addWidget(line);
        topLayout->addSpacing(14);
    };
    const std::string shown =
        givenName ? *givenName : std::filesystem::path(path).filename().string();
    auto* file = new TokenText(builder.Styles(), "Text", shown, 14);
    file->setObjectName("data-connect.file");
    row("data-connect.file", givenName ? "Источник" : "Файл", file);
    if (!givenPath) {
        UButton* check = WindowKit::Check(builder, "data-connect.watch",
                                          "Обновлять, когда файл изменится", watch, [this] {
                                              watch = !watch;
                                              FillTop();
                                          });
        check->setParent(top);
        topLayout->addWidget(check, 0, Qt::AlignLeft);
        topLayout->addSpacing(10);
    }
    const TableConnect::Read& read = session.Current();
    if (read.sheets.size() > 1) {
        auto* holder = new QWidget;
        auto* hl = new QHBoxLayout(holder);
        hl->setContentsMargins(0, 0, 0, 0);
        UButton* sheet = builder.Button("data-connect.sheet", session.Wanted(), nullptr,
                                        std::nullopt, "button", "", 28, holder);
        sheet->setFixedWidth(260);
        QPointer<UButton> anchor(sheet);
        sheet->setProperty("daduz.sheets", true);
        QObject::connect(sheet, &QAbstractButton::clicked, sheet, EventGuard::Wrap("sheet button", [this, anchor](bool) {
            if (!anchor || !window)
                return;
            PickEntry::Choices choices;
            for (const std::string& name : session.Current().sheets)
                choices.emplace_back(name, name);
            // This coroutine lambda has no captures: they would live in the lambda object, which
            // is gone once the handler returns, whereas parameters are copied into the coroutine's
            // frame.
            auto pick = [](ConnectDialog* self, QPointer<UButton> at,
                           PickEntry::Choices items) -> Task<void> {
                const std::optional<std::string> chosen = co_await DataWindowChrome::Pick(
                    *self->window, *at, self->host.builder, "data-connect.sheet.menu",
                    std::move(items), std::nullopt);
                if (chosen && self->window)
                    self->Reload(*chosen);
            };
            Start(pick(this, anchor, std::move(choices)));
        }));
        hl->addWidget(sheet);
        hl->addStretch(1);
        row("data-connect.sheetRow", "Лист", holder);
    }
    topLayout->addSpacing(4);
    TokenText* heading = DesignKit::TableHeading(builder.Styles(), "Таблица целиком");
    heading->setParent(top);
    topLayout->addWidget(heading);
    topLayout->addSpacing(6);
}

void ConnectDialog::Fill() {
    // The header and row callbacks below capture the table and the connected set by value, so they
    // do not depend on this function's locals if the view calls them later.
    const TableData table = session.Current().table;
    const size_t columns = table.Columns().size();
    if (widths.size() != columns)
        widths = TableConnect::Widths(table);
    UiBuilder& builder = host.builder;
    const std::set<int32_t> connected = session.Connected();
    TableCells::Heading heading{
        "data-connect", [connected](int32_t c) { return connected.contains(c); },
        [](bool on) {
            return std::string(on ? "Не подключать этот столбец" : "Подключить этот столбец");
        },
        [weak = self](int32_t index) {
            // A click can arrive when the dialog's state or window is gone; it is then ignored.
            if (auto alive = weak.lock(); alive && alive->window)
                alive->Toggle(index);
        }};
    DataTableViewport* shown = view;
    auto header = [&builder, shown, table, heading](const std::vector<DataTableColumn>& cols) {
        return TableCells::Header(builder, *shown, table, heading, cols);
    };
    auto row = [table, connected](int32_t r, const std::vector<DataTableColumn>& cols) {
        return TableCells::Row("data-connect.rows.r" + std::to_string(r), table, r, cols,
                               [&connected](int32_t c) { return connected.contains(c); });
    };
    try {
        view->Set(static_cast<int64_t>(table.Rows().size()), widths, header, row, nullptr);
    } catch (const std::exception&) {
        // The reader's limits keep a table within the viewport's; nothing to show otherwise.
    }
    summary->SetText(TableConnect::Summary(table, connected.size()));
    Clear(banners);
    auto banner = [this](bool error, const std::string& text) {
        TokenBox* b = DesignKit::Banner(host.builder.Styles(), error, text, nullptr, banners);
        bannerLayout->addSpacing(10);
        bannerLayout->addWidget(b);
    };
    // Three columns with none connected bring this note; a table without columns does not, as
    // there is nothing to pick.
    if (connected.empty() && columns > 0)
        banner(false, TableConnect::kNoColumn);
    if (session.Error())
        banner(true, *session.Error());
    if (session.Loaded())
        if (const std::optional<std::string> note = TableRefresh::FormulaNote(table))
            banner(false, *note);
    // The same test is repeated on the click and after the dialog closes, so a selection the
    // session refuses is not stored.
    ok->setEnabled(session.CanConnect());
}

}  // namespace

// The returned picker keeps references, not copies: the builder and the owner have to outlive it.
// An owner that is not a QWidget gives a null parent.
DataWindowsHost::PickFile DataWindowsHost::SystemPicker(UiBuilder& builder, UiWindow& owner) {
    return [&builder, &owner](std::string title) {
        return NativeDialog::OpenFile(builder, dynamic_cast<QWidget*>(&owner), std::move(title),
                                      TableConnect::kFilterName, TableConnect::kPatterns);
    };
}

Task<void> TableConnectWindow::RelinkTable(DataWindowsHost& host, std::string id) {
    const std::optional<JsonValue> record = host.state.Library().Find(id);
    if (!record || !TableRefresh::TableFilePath(host.state, id))
        co_return;
    const JsonValue* name = record->Find("name");
    std::string title = TableRefresh::RelinkTitle(name && name->IsString() ? name->AsString() : "");
    const std::optional<std::string> chosen = co_await host.pickFile(std::move(title));
    if (!chosen)
        co_return;
    // Only an absolute local path passes: /data/list.csv does, while an empty choice or a URI
    // beginning with a scheme throws to the caller.
    if (chosen->empty() || chosen->front() != '/')
        throw InvalidDataError(TableConnect::kNotLocal);
    if (TableConnect::OldTable(*chosen)) {
        co_await Dialogs::Message(FlowContext(), host.builder.Context(), host.owner,
                                  std::string(TableConnect::kOldFormat), std::string(kRelinkTitle),
                                  std::string(TableConnect::kOldFormatButton));
        co_return;
    }
    std::optional<std::string> to = *chosen;
    co_await TableRefresh::RefreshTableFile(host.state, std::move(id), std::move(to));
}

// The steps before the window can each end the flow: no file chosen or an old format returns none,
// a path that is not local or a failed read throws. `host` is a reference held across the waits,
// so it has to outlive the task.
Task<std::optional<std::string>> TableConnectWindow::ConnectTable(
    DataWindowsHost& host, bool main, std::optional<std::string> givenPath,
    std::optional<std::string> recordedPath, std::optional<std::string> givenName) {
    std::string path;
    if (givenPath) {
        path = *givenPath;
    } else {
        const std::optional<std::string> chosen =
            co_await host.pickFile(std::string(TableConnect::kPickerTitle));
        if (!chosen)
            co_return std::nullopt;
        if (chosen->empty() || chosen->front() != '/')
            throw InvalidDataError(TableConnect::kNotLocal);
        path = *chosen;
    }
    UiContext& context = host.builder.Context();
    if (TableConnect::OldTable(path)) {
        co_await Dialogs::Message(FlowContext(), context, host.owner,
                                  std::string(TableConnect::kOldFormat),
                                  std::string(TableConnect::kTitle),
                                  std::string(TableConnect::kOldFormatButton));
        co_return std::nullopt;
    }
    // `path` can be captured by reference because it lives in this coroutine's frame, which stays
    // while the read is awaited.
    TableConnect::Read first =
        co_await Background([&path] { return TableConnect::ReadFile(path, std::string()); });

    const double width = TableCells::WidthOver(host.owner);
    const double height = TableCells::HeightOver(host.owner);
    std::unique_ptr<DialogWindow> made =
        Dialogs::Create(context, kId, TableConnect::kTitle, false, width, height);
    auto* window = dynamic_cast<QtDialogWindow*>(made.get());
    if (!window)
        throw std::logic_error("the connect dialog needs the toolkit's windows");
    // Held by this coroutine's frame through the whole dialog, because the connected columns and
    // the watch flag are still read from it after the window has closed.
    auto dialog = std::make_shared<ConnectDialog>(host, std::move(first));
    dialog->window = window;
    dialog->givenPath = givenPath;
    dialog->givenName = givenName;
    dialog->path = path;
    dialog->self = dialog;
    window->SetMinimum(560, 440);

    UiBuilder& builder = host.builder;
    auto* body = new QWidget;
    auto* layout = new QVBoxLayout(body);
    layout->setContentsMargins(20, 20, 20, 14);
    layout->setSpacing(0);
    dialog->top = new QWidget;
    dialog->topLayout = new QVBoxLayout(dialog->top);
    dialog->topLayout->setContentsMargins(0, 0, 0, 0);
    dialog->topLayout->setSpacing(0);
    layout->addWidget(dialog->top);

    dialog->view = new DataTableViewport(builder, "data-connect.table", true, 0, 70, 32);
    dialog->view->FillLastColumn = true;
    {
        const std::shared_ptr<ConnectDialog> weak = dialog;
        ConnectDialog* raw = weak.get();
        // Looks the column up in the session at call time, so the keys follow a change of sheet.
        // With columns Name and Price, 1 gives "data-connect|Price", while 2 or -1 gives an empty
        // key.
        dialog->view->ColumnKey = [raw](int32_t c) {
            const TableData& t = raw->session.Current().table;
            return c >= 0 && static_cast<size_t>(c) < t.Columns().size()
                       ? "data-connect|" + t.Columns()[static_cast<size_t>(c)]
                       : std::string();
        };
    }
    TokenBox* frame = DesignKit::ListFrame(builder.Styles(), dialog->view);
    layout->addWidget(frame, 1);

    auto* summaryRow = new QWidget;
    auto* sl = new QHBoxLayout(summaryRow);
    sl->setContentsMargins(0, 8, 0, 0);
    sl->addStretch(1);
    dialog->summary = new TokenText(builder.Styles(), "TextMuted", "", 13);
    dialog->summary->setObjectName("data-connect.summary");
    sl->addWidget(dialog->summary);
    layout->addWidget(summaryRow);
    dialog->banners = new QWidget;
    dialog->bannerLayout = new QVBoxLayout(dialog->banners);
    dialog->bannerLayout->setContentsMargins(0, 0, 0, 0);
    dialog->bannerLayout->setSpacing(0);
    layout->addWidget(dialog->banners);

    QPointer<QtDialogWindow> guard(window);
    UButton* cancel = builder.Button("data-connect.cancel", "Отмена", [guard] {
        if (guard)
            guard->Close();
    }, std::nullopt, "button", "", 28);
    dialog->ok = builder.Button("data-connect.ok", "Подключить", [guard, raw = dialog.get()] {
        if (guard && raw->session.CanConnect())
            guard->Close(std::string(kOk));
    }, std::nullopt, "button", "primary", 28);
    dialog->ok->SetPrimaryAction(true);
    QtWindow::MarkDefault(*dialog->ok, true);
    for (UButton* b : {cancel, dialog->ok})
        b->setFixedSize(88, 28);
    TableCells::Frame(builder, *window, kId, TableConnect::kTitle, body,
                      DesignKit::Footer(nullptr, cancel, dialog->ok));
    // The first fill comes last: FillTop and Fill write through `top`, `view`, `summary`,
    // `banners` and `ok`, which are null until the widgets above exist.
    dialog->widths = TableConnect::Widths(dialog->session.Current().table);
    dialog->FillTop();
    dialog->Fill();
    window->resize(static_cast<int>(width), static_cast<int>(height));

    const std::optional<std::string> result =
        co_await AdditionalWindows::OpenAdditionalDialog<std::optional<std::string>>(*made,
                                                                                    host.owner);
    // Cancel closes without a result, and an empty optional compares unequal to a string, so it
    // ends here too.
    if (result != std::string(kOk) || !dialog->session.CanConnect())
        co_return std::nullopt;
    const TableConnect::Read& read = dialog->session.Current();
    const std::string name = TableConnect::Name(path, givenName, read);
    // A recorded path, when given, is stored in place of the one read, so a table read from one
    // place can be kept under another. The watch flag follows the user's switch only for a picked
    // file.
    co_return TableRefresh::StoreConnectedTable(host.state, read.table,
                                                recordedPath ? *recordedPath : path, name,
                                                dialog->session.Connected(),
                                                givenPath ? false : dialog->watch, main);
}

}  // namespace daduz
