/*
 * Runs the marking-codes window: a table of products with free and printed code counts, read from
 * a code store, plus actions to load a code file, take codes from an order, remove a file and open
 * reprinting. Store reads and imports run on workers; the coroutines then check that the window is
 * still open before they touch widgets. All of them share one State, and changes to the store
 * reach the table through RefreshNow. Open shows the dialog, starts the timers and the first read,
 * and ends when the dialog closes.
 */
#include "app/marking/HonestCodesWindow.h"

#include <sys/stat.h>

#include <QHBoxLayout>
#include <QPointer>
#include <QScrollArea>
#include <QTimer>
#include <QVBoxLayout>
#include <QWidget>

#include <algorithm>
#include <atomic>
#include <stdexcept>

#include "app/marking/HonestOrderWindows.h"
#include "app/templates/ValueForms.h"
#include "codes/HonestFiles.h"
#include "codes/HonestPdfCodes.h"
#include "codes/WorkspaceFailure.h"
#include "core/base/Errors.h"
#include "core/base/Executor.h"
#include "core/base/TextForms.h"
#include "integrations/base/IntegrationProblem.h"
#include "core/storage/Paths.h"
#include "integrations/base/IntegrationSecrets.h"
#include "integrations/base/IntegrationStatusStore.h"
#include "marking/HonestCodesView.h"
#include "marking/HonestPool.h"
#include "marking/HonestSignConnector.h"
#include "ui/model/windows/AdditionalWindows.h"
#include "ui/model/windows/Dialogs.h"
#include "ui/qt/base/EventGuard.h"
#include "ui/qt/controls/BusySpinner.h"
#include "ui/qt/controls/ListColumnRows.h"
#include "ui/qt/controls/UButton.h"
#include "ui/qt/controls/UDaduz.h"
#include "ui/qt/controls/UPanel.h"
#include "ui/qt/controls/UiBuilder.h"
#include "ui/qt/layouts/QtGridLayout.h"
#include "ui/qt/windows/DesignKit.h"
#include "ui/qt/windows/NativeDialog.h"
#include "ui/qt/windows/QtDialogWindow.h"
#include "ui/qt/windows/WindowKit.h"

namespace daduz {

// Shared by the window object and its running coroutines, so it can outlive HonestCodesWindow
// while one of them is suspended. Made owns the dialog; the QPointer members only observe widgets
// that Qt parents own, and turn null when Qt deletes them.
struct HonestCodesWindow::State {
    UiBuilder* Builder = nullptr;
    HonestCodeStore Store;
    Reprint ShowReprint;
    Note ReportNote;
    std::unique_ptr<DialogWindow> Made;
    QPointer<QtDialogWindow> Window;
    std::string Organisation;
    // Files of the selected organisation as of the last successful refresh, with their code keys.
    // A failed refresh leaves the list as it was. RefreshNow replaces it whole, so a pointer into
    // it must not be kept across an await.
    std::vector<HonestFile> Files;
    // True from the start of LoadFile until Load has caught its outcome. Meanwhile a second load,
    // a removal, a rename and the store watch all stand back.
    bool Waiting = false;
    // Number of the newest refresh. With two overlapping refreshes numbered 4 and 5, number 4
    // finds 5 here when its read ends and drops its result, so an older read cannot overwrite a
    // newer one.
    uint64_t Generation = 0;
    // Stopped when the dialog closes, when Open ends and when the window object is destroyed. A
    // stop cannot be taken back, so a State serves one showing of the window.
    std::stop_source Closing;
    // Write time of the store file as last seen by the watch. -1 stands for an absent file, so a
    // store that does not exist yet does not count as changed on each tick.
    int64_t StoreTime = -1;
    // Atomic because the workers increment it while StoreReads may read it on the interface
    // thread.
    std::atomic<int64_t> Reads{0};
    QPointer<QVBoxLayout> Frame;
    QPointer<QWidget> OrgRow;
    QPointer<QHBoxLayout> OrgLine;
    QPointer<UButton> Remove;
    QPointer<UButton> Journal;
    // Created by the first wait and then only shown or hidden, so a window that never loads a file
    // has no spinner.
    QPointer<QWidget> Busy;
    QPointer<QVBoxLayout> Header;
    QPointer<UDaduz> Summary;
    QPointer<UDaduz> FileNote;
    QPointer<QTimer> Watch;
    QPointer<QTimer> PoolTimer;

    explicit State(HonestCodeStore store) : Store(std::move(store)) {}
    // An await can outlast the dialog, so the coroutines ask this again after resuming and before
    // they use the widgets.
    bool Open() const { return Window && !Window->HasClosed(); }
};

namespace {

using State = HonestCodesWindow::State;

// Empties a layout for refilling. takeAt hands over ownership of the item, and deleting the item
// does not delete its widget, so the two are disposed of separately.
void ClearLayout(QLayout* layout) {
    while (QLayoutItem* item = layout->takeAt(0)) {
        if (QWidget* w = item->widget()) {
            w->hide();
            w->setParent(nullptr);
            // Deletion waits for the event loop because the clearing may have been set off by a
            // signal of the very widget being removed. Hiding and unparenting it first takes it
            // off the window at once.
            w->deleteLater();
        }
        delete item;
    }
}

// The store file's last write in nanoseconds; -1 while there is none.
int64_t StoreTime(const std::string& path) {
    // lstat looks at the path itself, so for a symbolic link this is the time of the link and not
    // of its target.
    struct stat info {};
    if (::lstat(path.c_str(), &info) != 0)
        return -1;
    // Seconds and nanoseconds are joined so that two writes within one second still differ: 5 s
    // and 7 ns give 5,000,000,007. The cast comes first to keep the product in 64 bits.
    return int64_t(info.st_mtim.tv_sec) * 1'000'000'000 + info.st_mtim.tv_nsec;
}

// Switches the window between idle and loading. It can be called at any point of the window's
// life, since each widget is tested before use.
void SetWaiting(State& state, bool waiting) {
    state.Waiting = waiting;
    // The layout's parent is the widget inside the list frame, so disabling it blocks all product
    // rows in one step.
    if (state.Frame && state.Frame->parentWidget())
        state.Frame->parentWidget()->setEnabled(!waiting);
    if (state.OrgRow)
        state.OrgRow->setEnabled(!waiting);
    if (state.Journal)
        state.Journal->setEnabled(!waiting);
    // Needs both conditions: when a load ends with no files in the list, the button has to stay
    // disabled.
    if (state.Remove)
        state.Remove->setEnabled(!waiting && !state.Files.empty());
    if (waiting && !state.Busy && state.Header) {
        // Index 1 puts the spinner between the organisation row at 0 and the row of buttons.
        state.Busy = BusySpinner::Line(*state.Builder, "honest-codes.wait", "Загрузка кодов");
        state.Header->insertWidget(1, state.Busy);
    }
    if (state.Busy)
        state.Busy->setVisible(waiting);
}

// What one background read brings back. It is filled on the worker and moved to the interface side
// whole, so the widgets never see a half-read store.
struct Snapshot {
    std::vector<HonestProduct> Products;
    std::vector<HonestFile> Files;
};

Task<void> RefreshNow(std::shared_ptr<State> state);

// Wraps a step as a button action that does nothing once the state is gone or the window has
// closed. The weak pointer matters: State owns the dialog, the dialog owns its buttons and a
// button keeps its action, so a strong pointer would form a cycle and nothing would be freed.
UiBuilder::AsyncAction Later(std::weak_ptr<State> weak, std::function<Task<void>(std::shared_ptr<State>)> step) {
    return [weak, step]() -> Task<void> {
        if (auto state = weak.lock(); state && state->Open())
            return step(std::move(state));
        // The action must return a task even when there is nothing to do. This lambda captures
        // nothing, so its coroutine does not depend on the temporary closure that is destroyed
        // right after the call.
        return []() -> Task<void> { co_return; }();
    };
}

// The user's own failures are told on the window; programming faults go on.
Task<void> Safely(std::shared_ptr<State> state, std::function<Task<void>()> action) {
    // Carries the failure out of the handlers, because the dialog that shows it has to be awaited.
    // Cancellation leaves it empty and ends quietly.
    std::exception_ptr failure;
    try {
        Task<void> running = action();
        co_await std::move(running);
    } catch (const OperationCancelled&) {
    } catch (const InvalidDataError&) {
        failure = std::current_exception();
    } catch (const IoError&) {
        failure = std::current_exception();
    } catch (const PraloError&) {
        failure = std::current_exception();
    }
    // With the window closed there is nothing to show the error on, so it is dropped.
    if (failure && state->Open()) {
        Task<void> shown = Dialogs::Error(FlowContext{}, state->Builder->Context(), *state->Window, failure, std::nullopt);
        co_await std::move(shown);
    }
}

// Asks for a new product name and stores it under the GTIN. The table is refreshed even when the
// form is cancelled, and RefreshNow itself checks that the window is still open.
Task<void> Rename(std::shared_ptr<State> state, HonestProduct product) {
    const std::optional<std::string> stored = state->Store.NameOf(product.Gtin);
    JsonValue values = JsonValue::MakeObject();
    // A product without a stored name starts the form with its GTIN, so the field is not blank.
    values.Set("name", JsonValue::String(stored.value_or(product.Gtin)));
    std::vector<ValueForms::Field> fields = {{"name", "Название", "text"}};
    Task<std::optional<JsonValue>> editing = ValueForms::Edit(
        *state->Builder, *state->Window, "honest-codes-name", "Название товара", values, fields,
        [](const JsonValue& value) {
            // A missing or non-text value is checked as an empty name, leaving the verdict to
            // NameProblem. The form learns of a bad name through the exception.
            const JsonValue* name = value.Find("name");
            const std::string text = name && name->IsString() ? name->AsString() : "";
            if (auto problem = HonestCodesView::NameProblem(text))
                throw InvalidDataError(*problem);
        },
        std::nullopt, 1.0);
    const std::optional<JsonValue> saved = co_await std::move(editing);
    if (saved) {
        const JsonValue* name = saved->Find("name");
        if (name && name->IsString())
            state->Store.Rename(product.Gtin, name->AsString());
    }
    co_await RefreshNow(state);
}

// Rebuilds the list area from scratch, as either the empty state or the table. It needs State's
// Frame and Summary to be alive, which RefreshNow ensures by testing Open first.
void FillTable(const std::shared_ptr<State>& state, const std::vector<HonestProduct>& products) {
    UiBuilder& builder = *state->Builder;
    ClearLayout(state->Frame);
    std::weak_ptr<State> weak = state;
    if (products.empty()) {
        state->Frame->addWidget(DesignKit::EmptyState(builder.Styles(), HonestCodesView::kEmptyTitle,
                                                      HonestCodesView::kEmptyText, "honest-codes.empty",
                                                      "source-honest"));
        // The summary belongs to the table. It is hidden here because an earlier fill may have
        // left it visible with old totals.
        state->Summary->hide();
        return;
    }
    auto* table = new QWidget;
    auto* rows = new QVBoxLayout(table);
    rows->setContentsMargins(0, 0, 0, 0);
    rows->setSpacing(0);
    // Widths the user sets are remembered under the table's id.
    const ListColumnRows::KeptHeader kept = ListColumnRows::HeaderKept(
        builder, "honest-codes.table", "2*,150,90,160", 0, "honest-codes.table.head", QMargins(12, 0, 12, 0), 34);
    QtGridLayout* headGrid = ListColumnRows::Grid(kept.Head);
    const char* titles[] = {"Товар", "Номер товара (GTIN)", "Свободно", "Отправлено на печать"};
    for (int c = 0; c < 4; ++c)
        headGrid->Add(DesignKit::TableHeading(builder.Styles(), titles[c]), 0, c, 1, 1,
                      LayoutCell{{}, Qt::AlignLeft | Qt::AlignVCenter});
    rows->addWidget(kept.Holder);
    rows->addWidget(DesignKit::Divider(builder.Styles(), false));
    for (size_t i = 0; i < products.size(); ++i) {
        const HonestProduct& product = products[i];
        // Row ids follow the position in this fill, not the product: the first row is
        // honest-codes.row.0 and its GTIN cell is honest-codes.row.0.gtin.
        const std::string stem = "honest-codes.row." + std::to_string(i);
        // Rows come from the same Columns object as the heading, which ties their widths to it.
        QWidget* row = kept.Columns->Row();
        row->setFixedHeight(32);
        QtGridLayout* grid = ListColumnRows::Grid(row);
        grid->setContentsMargins(12, 0, 12, 0);
        // A product with no name shows its GTIN on the button. The action captures the product by
        // value, because the list passed in belongs to the refresh and is gone by the time of a
        // click.
        UButton* name = builder.Async(stem, TextForms::PlainLine(product.Name.empty() ? product.Gtin : product.Name, 120),
                                      Later(weak, [product](std::shared_ptr<State> s) -> Task<void> {
                                          if (s->Waiting)
                                              return []() -> Task<void> { co_return; }();
                                          std::weak_ptr<State> w = s;
                                          return Safely(s, [w, product]() -> Task<void> {
                                              auto alive = w.lock();
                                              if (!alive)
                                                  return []() -> Task<void> { co_return; }();
                                              return Rename(alive, product);
                                          });
                                      }),
                                      std::nullopt, "", "row");
        grid->Add(name, 0, 0, 1, 1, LayoutCell{});
        grid->Add(WindowKit::Cell(builder, stem + ".gtin", TextForms::PlainLine(product.Gtin, 20), ""), 0, 1, 1, 1,
                  LayoutCell{{}, Qt::AlignLeft | Qt::AlignVCenter});
        grid->Add(WindowKit::Cell(builder, stem + ".free", HonestCodesView::Count(product.Free), ""), 0, 2, 1, 1,
                  LayoutCell{{}, Qt::AlignLeft | Qt::AlignVCenter});
        grid->Add(WindowKit::Cell(builder, stem + ".printed", HonestCodesView::Count(product.Printed), ""), 0, 3, 1, 1,
                  LayoutCell{{}, Qt::AlignLeft | Qt::AlignVCenter});
        rows->addWidget(row);
        rows->addWidget(DesignKit::RowLine(builder.Styles(), 12, 12));
    }
    rows->addStretch(1);
    // The scroll area takes ownership of the table, and the frame layout gives the scroll area its
    // parent, so the next ClearLayout disposes of the whole tree.
    auto* scroll = new QScrollArea;
    scroll->setObjectName("honest-codes.scroll");
    scroll->setWidgetResizable(true);
    scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    scroll->setFrameShape(QFrame::NoFrame);
    scroll->setWidget(table);
    state->Frame->addWidget(scroll);
    state->Summary->SetText(HonestCodesView::Summary(products));
    state->Summary->show();
}

// Reads the store on a worker and redraws the table, or shows the read error in its place. Calls
// may overlap: the newest one wins and the others end without touching the window.
Task<void> RefreshNow(std::shared_ptr<State> state) {
    const uint64_t generation = ++state->Generation;
    // The organisation and the store are copied before the read begins, so a change of selection
    // meanwhile cannot reach the worker.
    const std::string organisation = state->Organisation;
    HonestCodeStore store = state->Store;
    // A plain pointer is enough for the counter: this coroutine's own shared pointer keeps the
    // State alive until the read has been awaited.
    State* raw = state.get();
    std::exception_ptr failure;
    Snapshot snapshot;
    try {
        Task<Snapshot> reading = Background([store, organisation, raw] {
            ++raw->Reads;
            Snapshot s;
            s.Products = store.Products();
            // The organisation narrows only the file list, which serves removal; the products are
            // taken as the store returns them.
            s.Files = HonestCodesView::FilesOf(store.AllFiles(), organisation);
            return s;
        });
        snapshot = co_await std::move(reading);
    } catch (const InvalidDataError&) {
        failure = std::current_exception();
    } catch (const IoError&) {
        failure = std::current_exception();
    } catch (const PraloError&) {
        failure = std::current_exception();
    }
    // Comes before the failure is handled as well, so an outdated refresh cannot replace a good
    // table with its error.
    if (!state->Open() || generation != state->Generation)
        co_return;
    if (failure) {
        ClearLayout(state->Frame);
        std::string message;
        try {
            std::rethrow_exception(failure);
        } catch (const std::exception& error) {
            message = error.what();
        }
        // The error takes the table's place in the frame instead of opening a dialog, because
        // refreshes also start from the watch timer without any user action.
        state->Frame->addWidget(state->Builder->Daduz("honest-codes.damaged", TextForms::PlainLine(message, 400),
                                                      "secondary"));
        state->Summary->SetText("");
        state->Summary->hide();
        co_return;
    }
    // The list it replaces holds every code key of its files (500,000 of a full store):
    // freed on a worker, never on the interface loop.
    auto previous = std::make_shared<std::vector<HonestFile>>(std::move(state->Files));
    // clear() destroys the elements on the worker whichever side lets go of the shared pointer
    // last; relying on that last release could bring the work back to the interface thread.
    Start(Background([previous] { previous->clear(); }));
    state->Files = std::move(snapshot.Files);
    if (state->Remove)
        state->Remove->setEnabled(!state->Waiting && !state->Files.empty());
    FillTable(state, snapshot.Products);
}

// First fill after opening: works out which organisations there are and which is selected, builds
// the selector if one is to be shown, then reads the table.
Task<void> Initialise(std::shared_ptr<State> state) {
    HonestCodeStore store = state->Store;
    State* raw = state.get();
    // Decided on the worker: the files carry every code key of the store, which the loop
    // would otherwise free.
    Task<HonestCodesView::Organisations> reading = Background([store, raw] {
        ++raw->Reads;
        const std::map<std::string, IntegrationStatus> statuses = IntegrationStatusStore::Default().Read();
        const std::vector<HonestFile> files = store.AllFiles();
        return HonestCodesView::Organise(statuses, files, store.Organisation());
    });
    const HonestCodesView::Organisations organisations = co_await std::move(reading);
    if (!state->Open())
        co_return;
    // Has to be set before RefreshNow, which copies it at its start to pick the files.
    state->Organisation = organisations.Selected;
    // The choice is written back only when Organise asks for it. Nothing waits for this write, as
    // the refresh below filters files by the value already held in State.
    if (organisations.Save) {
        const std::string chosen = organisations.Selected;
        Start(Background([store, chosen] { store.SelectOrganisation(chosen); }));
    }
    ClearLayout(state->OrgLine);
    state->OrgRow->setVisible(organisations.ShowRow());
    if (organisations.ShowRow()) {
        std::weak_ptr<State> weak = state;
        state->OrgLine->addWidget(state->Builder->Daduz("honest-codes.organisation.label", "Организация", "secondary"));
        state->OrgLine->addWidget(WindowKit::Dropdown(
            *state->Builder, "honest-codes.organisation", organisations.List, organisations.Selected,
            [weak](const std::string& key) {
                auto alive = weak.lock();
                if (!alive || !alive->Open())
                    return;
                // Selection first, refresh second: the refresh takes its copy of the organisation
                // as it starts. A read still running for the previous organisation is then
                // discarded by its generation number.
                alive->Organisation = key;
                alive->Store.SelectOrganisation(key);
                Start(RefreshNow(alive));
            },
            260));
        state->OrgLine->addStretch(1);
    }
    co_await RefreshNow(state);
}

// Reads one code file and imports it into the store under the selected organisation. It sets the
// waiting state but does not clear it; Load does that for success and failure alike.
Task<void> LoadFile(std::shared_ptr<State> state, Paths::Selection selection, std::string name) {
    SetWaiting(*state, true);
    const std::stop_token stop = state->Closing.get_token();
    std::vector<std::string> lines;
    std::optional<HonestPdfCodes::Contents> pdf;
    if (!HonestPdfCodes::IsPdf(selection.Path)) {
        Task<std::vector<std::string>> reading = Background([selection, name] {
            // Checked again on the worker, since the file may have changed between Load's checks
            // and this read.
            selection.Revalidate(false);
            const auto tooLarge = [] { return std::make_exception_ptr(InvalidDataError(std::string(HonestCodesView::kTooLarge))); };
            const auto changed = [&] { return std::make_exception_ptr(IoError("Файл кодов изменился при чтении: " + selection.Path)); };
            const auto folder = [&] { return std::make_exception_ptr(IoError("Это папка, а не файл кодов: " + selection.Path)); };
            const auto bytes = Paths::ReadBounded(selection.Path, size_t(HonestCodesView::kMaxFileBytes), tooLarge,
                                                  changed, folder, false);
            std::vector<std::string> read = HonestCodesView::TextLines(*bytes);
            // A file whose lines the store would not accept is refused before the import, with the
            // file's name in the message.
            if (const auto problem = HonestCodeStore::TableProblem(read))
                throw InvalidDataError("Файл «" + name + "» не загружен. " + *problem);
            return read;
        });
        lines = co_await std::move(reading);
    } else {
        Task<HonestPdfCodes::Contents> reading = Background([selection, stop] {
            // get() waits for the PDF reader on the worker, so the interface loop stays free. The
            // stop token lets closing the window interrupt a long document.
            return HonestPdfCodes::Read(selection, stop).get();
        });
        pdf = co_await std::move(reading);
        lines = pdf->Lines;
    }
    // Closing the window before this point abandons the file with nothing imported. Once the
    // import has returned, a closed window only skips the refresh and the note.
    if (!state->Open())
        co_return;
    HonestCodeStore store = state->Store;
    HonestFile file = HonestFiles::Source(name, state->Organisation, selection.Path);
    // Only a PDF has pages to record; for a text file these fields keep what HonestFiles::Source
    // gave them.
    if (pdf) {
        std::map<std::string, std::vector<int32_t>> pages(pdf->Pages.begin(), pdf->Pages.end());
        file.Pages = std::move(pages);
        file.PageCount = pdf->PageCount;
    }
    Task<std::string> importing = Background([store, name, lines, file] {
        return store.Import(name, lines, file, {}, {}).SkippedLines();
    });
    const std::string skipped = co_await std::move(importing);
    if (!state->Open())
        co_return;
    co_await RefreshNow(state);
    if (state->ReportNote)
        state->ReportNote(skipped);
}

// Takes a given path or asks for one, checks it and runs the load. An absent path opens the
// picker, while an empty one is an error; cancelling the picker ends quietly. Other failures are
// thrown to the caller, which for the button is Safely.
Task<void> Load(std::shared_ptr<State> state, std::optional<std::string> given) {
    std::optional<std::string> path = std::move(given);
    if (!path) {
        UiBuilder* builder = state->Builder;
        QWidget* over = state->Window;
        Task<std::optional<std::string>> picking = builder->NativeDialog<std::optional<std::string>>(
            [builder, over]() {
                return NativeDialog::OpenFile(*builder, over, "Файл кодов «Честного знака»", "Коды: текст, CSV или PDF",
                                              {"*.txt", "*.csv", "*.tsv", "*.pdf"}, "Все файлы");
            });
        path = co_await std::move(picking);
        if (!path)
            co_return;
    }
    if (path->empty())
        throw PraloError("LOCAL_FILE_REQUIRED", "");
    const Paths::Selection selection = Paths::Selection::Make(*path, false);
    selection.Revalidate(false);
    // A pipe, a device or a folder would block or mislead the reader: only plain files.
    struct stat info {};
    if (::stat(selection.Path.c_str(), &info) != 0)
        throw IoError("Файл кодов не найден: " + selection.Path);
    if (!S_ISREG(info.st_mode))
        throw IoError("Это не файл кодов: " + selection.Path);
    if (auto problem = HonestCodesView::SizeProblem(int64_t(info.st_size)))
        throw InvalidDataError(*problem);
    // Tested after the picker, because LoadPath may have started another load while it was open.
    // This one then gives way without a message.
    if (state->Waiting)
        co_return;
    const std::string name = std::filesystem::path(selection.Path).filename().string();
    std::exception_ptr failure;
    try {
        // Every exception is caught, whatever its type, so that the controls are enabled again
        // before the failure goes on.
        co_await LoadFile(state, selection, name);
    } catch (...) {
        failure = std::current_exception();
    }
    if (state->Open())
        SetWaiting(*state, false);
    if (failure && state->Closing.stop_requested())
        co_return;  // the window closed during the load
    if (failure)
        std::rethrow_exception(failure);
}

// Removes one file of the selected organisation. With a single file there is no menu and that file
// is taken; with two or more the user picks.
Task<void> RemoveFile(std::shared_ptr<State> state) {
    if (state->Files.empty() || state->Waiting)
        co_return;
    std::string id = state->Files.front().Id;
    if (state->Files.size() > 1) {
        Dialogs::Choices items;
        for (const HonestFile& file : state->Files)
            items.emplace_back(file.Id, TextForms::PlainLine(file.Name, 120));
        Task<std::string> picking = Dialogs::Pick(FlowContext{}, state->Builder->Context(), *state->Window,
                                                  "honest-codes.remove.menu", "Убрать файл", "", items);
        id = co_await std::move(picking);
    }
    // Looked up by id in the present list, because a refresh may have replaced it while the menu
    // was open. A result that matches no file ends the removal.
    const HonestFile* found = nullptr;
    for (const HonestFile& file : state->Files)
        if (file.Id == id)
            found = &file;
    if (!found || found->Owner() != state->Organisation)
        co_return;
    // Copied because the awaits below let a refresh replace the list, which would leave the
    // pointer dangling.
    const HonestFile file = *found;
    const std::stop_token stop = state->Closing.get_token();
    try {
        std::shared_ptr<HonestPool> pool = HonestPool::Default();
        // The first attempt passes false and may settle the matter alone. Only when it returns
        // false is the user asked, and the call is repeated with true after a yes.
        Task<bool> asking = Background([pool, file, stop] { return pool->RemoveFile(file, false, stop); });
        if (!co_await std::move(asking)) {
            Task<bool> confirm = Dialogs::Confirm(FlowContext{}, state->Builder->Context(), *state->Window,
                                                  "honest-codes.remove.confirm", HonestCodesView::RemoveQuestion(file.Name),
                                                  "Убрать файл", true, std::nullopt);
            if (!co_await std::move(confirm))
                co_return;
            Task<bool> removing = Background([pool, file, stop] { return pool->RemoveFile(file, true, stop); });
            co_await std::move(removing);
        }
        // Runs after either way of removal, and before the refresh, so the table is read once the
        // pool has finished.
        if (HonestPool::Active()) {
            Task<void> syncing = Background([pool, stop] { pool->Synchronize(true, stop); });
            co_await std::move(syncing);
        }
    } catch (const WorkspaceFailure&) {
        if (!state->Open())
            co_return;
        // Out of the handler: a coroutine cannot await inside one.
        goto failed;
    }
    if (state->Open())
        co_await RefreshNow(state);
    co_return;
// Reached only through the goto, as the normal path returns just above. The table is not refreshed
// on this path.
failed:
    if (state->Open()) {
        Task<void> shown = Dialogs::Message(FlowContext{}, state->Builder->Context(), *state->Window,
                                            std::string(HonestCodesView::kPoolFailed), std::string("Убрать файл"),
                                            "Закрыть");
        co_await std::move(shown);
    }
}

// Opens the order list for the selected organisation's connection. Each retry reads the statuses
// and keys anew, so a connection set up while the question was open is found on the next pass.
Task<void> FromOrder(std::shared_ptr<State> state) {
    for (;;) {
        const auto statuses = IntegrationStatusStore::Default().Read();
        const std::optional<std::string> key = HonestCodesView::ConnectionOf(statuses, state->Organisation);
        std::optional<IntegrationKeys> keys;
        if (key) {
            try {
                Task<std::optional<IntegrationKeys>> loading = IntegrationSecrets::Load(*key);
                keys = co_await std::move(loading);
            } catch (const IntegrationProblem&) {
                // Keys that cannot be loaded are treated like a missing connection, and both lead
                // to the same retry question.
                keys.reset();
            }
        }
        if (!state->Open())
            co_return;
        if (key && keys) {
            Task<void> listing = HonestOrderWindows::ShowList(*state->Builder, *state->Window,
                                                              std::make_shared<HonestSignConnector>(), *keys, *key);
            co_await std::move(listing);
            if (state->Open())
                co_await RefreshNow(state);
            co_return;
        }
        Task<bool> asking = Dialogs::Confirm(FlowContext{}, state->Builder->Context(), *state->Window,
                                             "honest-order-retry", std::string(HonestCodesView::kNoConnection),
                                             "Повторить", false, std::string("Заказ кодов маркировки"));
        if (!co_await std::move(asking) || !state->Open())
            co_return;
    }
}

// Hands over to the reprint callback given to the constructor; without one the user gets a message
// instead.
Task<void> ShowReprint(std::shared_ptr<State> state) {
    if (state->ShowReprint) {
        Task<void> shown = state->ShowReprint(*state->Window);
        co_await std::move(shown);
        co_return;
    }
    Task<void> shown = Dialogs::Message(FlowContext{}, state->Builder->Context(), *state->Window,
                                        "«Повторная печать» пока недоступно в этой версии.", std::nullopt, "Понятно");
    co_await std::move(shown);
}

// Creates the dialog and its widgets once, from the constructor. Nothing is read and no timer runs
// yet; Open does both.
void Build(const std::shared_ptr<State>& state) {
    UiBuilder& builder = *state->Builder;
    state->Made = Dialogs::Create(builder.Context(), "honest-codes", "Коды маркировки", false, 1020, 620);
    auto* window = dynamic_cast<QtDialogWindow*>(state->Made.get());
    // Everything below parents Qt widgets to this window, so another kind of dialog cannot be
    // used. The exception leaves through the constructor.
    if (!window)
        throw std::logic_error("the marking-codes window needs the toolkit's windows");
    state->Window = window;
    window->setMinimumWidth(1000);
    std::weak_ptr<State> weak = state;

    auto* body = new QWidget;
    auto* column = new QVBoxLayout(body);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);

    auto* header = new QWidget;
    state->Header = new QVBoxLayout(header);
    state->Header->setContentsMargins(20, 16, 20, 12);
    state->Header->setSpacing(10);
    state->OrgRow = new QWidget;
    state->OrgLine = new QHBoxLayout(state->OrgRow);
    state->OrgLine->setContentsMargins(0, 0, 0, 0);
    state->OrgLine->setSpacing(8);
    // Hidden until Initialise knows whether there is an organisation to choose.
    state->OrgRow->hide();
    state->Header->addWidget(state->OrgRow);
    auto* actions = new QWidget;
    auto* line = new QHBoxLayout(actions);
    line->setContentsMargins(0, 0, 0, 0);
    line->setSpacing(8);
    UButton* load = builder.Async("honest-codes.load", "Загрузить файл",
                                  Later(weak, [](std::shared_ptr<State> s) {
                                      std::weak_ptr<State> w = s;
                                      return Safely(s, [w]() -> Task<void> {
                                          auto alive = w.lock();
                                          if (!alive)
                                              return []() -> Task<void> { co_return; }();
                                          return Load(alive, std::nullopt);
                                      });
                                  }),
                                  std::string("folder-open"));
    UButton* order = builder.Async("honest-codes.order", "Из заказа в «Честном знаке»",
                                   Later(weak, [](std::shared_ptr<State> s) { return FromOrder(std::move(s)); }),
                                   std::string("source-honest"));
    state->Remove = builder.Async("honest-codes.remove", "Убрать файл",
                                  Later(weak, [](std::shared_ptr<State> s) {
                                      std::weak_ptr<State> w = s;
                                      return Safely(s, [w]() -> Task<void> {
                                          auto alive = w.lock();
                                          if (!alive)
                                              return []() -> Task<void> { co_return; }();
                                          return RemoveFile(alive);
                                      });
                                  }),
                                  std::string("delete"));
    // No file is known before the first refresh, which enables the button if it finds one.
    state->Remove->setEnabled(false);
    state->Journal = builder.Async("honest-codes.journal", "Повторная печать",
                                   Later(weak, [](std::shared_ptr<State> s) { return ShowReprint(std::move(s)); }),
                                   std::string("print"));
    for (UButton* button : {load, order, state->Remove.data(), state->Journal.data()}) {
        button->SetBaseHeight(28);
        button->SetHeightValue(28);
    }
    line->addWidget(load);
    line->addWidget(order);
    line->addWidget(state->Remove);
    line->addStretch(1);
    line->addWidget(state->Journal);
    state->Header->addWidget(actions);
    column->addWidget(header);

    auto* frameContent = new QWidget;
    state->Frame = new QVBoxLayout(frameContent);
    state->Frame->setContentsMargins(0, 0, 0, 0);
    auto* frameHost = new QWidget;
    auto* fl = new QVBoxLayout(frameHost);
    fl->setContentsMargins(20, 0, 20, 10);
    fl->addWidget(DesignKit::ListFrame(builder.Styles(), frameContent));
    column->addWidget(frameHost, 1);
    state->Summary = builder.Daduz("honest-codes.summary", "", "secondary");
    state->Summary->setContentsMargins(20, 0, 20, 10);
    state->Summary->hide();
    column->addWidget(state->Summary);
    state->FileNote = builder.Daduz("honest-codes.file-note", "", "secondary");
    state->FileNote->setContentsMargins(20, 5, 20, 5);
    state->FileNote->hide();
    column->addWidget(state->FileNote);
    column->addWidget(DesignKit::Divider(builder.Styles(), false));
    auto* bar = new QWidget;
    bar->setFixedHeight(56);
    auto* bl = new QHBoxLayout(bar);
    bl->setContentsMargins(20, 0, 20, 0);
    bl->addStretch(1);
    // The button's action holds a guarded pointer, so a click after the window's deletion does
    // nothing.
    QPointer<QtDialogWindow> guard(window);
    UButton* done = builder.Button(
        "honest-codes.done", "Готово",
        [guard] {
            if (guard)
                guard->Close();
        },
        std::nullopt, "button", "primary", 28);
    done->setMinimumWidth(88);
    bl->addWidget(done);
    column->addWidget(bar);

    UPanel* root = builder.Panel("honest-codes.root", "Коды маркировки", body, "body");
    auto* outer = new QVBoxLayout(window);
    outer->setContentsMargins(0, 0, 0, 0);
    outer->addWidget(root);
    // Never narrower than what it holds: with the program's fonts the header's buttons
    // and the table's columns may need more than the usual 1020.
    const int needed = root->minimumSizeHint().width();
    window->setMinimumWidth(std::max(1000, needed));
    // If the content needs 1100, both the minimum and the starting width become 1100; if it needs
    // 900, the minimum is 1000 and the starting width 1020.
    window->resize(std::max(1020, needed), 620);

    state->Watch = new QTimer(window);
    state->Watch->setInterval(350);
    // Polls the store file's write time, so changes made outside this window's own actions show up
    // too. With the window as context object, Qt drops the connection when the window is deleted.
    QObject::connect(state->Watch, &QTimer::timeout, window, [weak] {
        EventGuard::Run("honest-codes.watch", [&] {
            auto alive = weak.lock();
            // Leaves StoreTime untouched during a load, so a write made meanwhile is still noticed
            // on the first tick after it.
            if (!alive || !alive->Open() || alive->Waiting)
                return;
            const int64_t now = StoreTime(alive->Store.Path());
            if (now == alive->StoreTime)
                return;
            // Recorded before the refresh starts: a write that lands during the read differs from
            // this value and brings another refresh.
            alive->StoreTime = now;
            Start(RefreshNow(alive));
        });
    });
    state->PoolTimer = new QTimer(window);
    state->PoolTimer->setInterval(30'000);
    QObject::connect(state->PoolTimer, &QTimer::timeout, window, [] {
        EventGuard::Run("honest-codes.pool", [] { HonestPool::Tick(true); });
    });
    // Stops running work and both timers at closing. The weak pointer keeps the dialog from
    // holding the State that owns it.
    window->OnClosed([weak](UiWindow&, const std::any&) {
        if (auto alive = weak.lock()) {
            alive->Closing.request_stop();
            if (alive->Watch)
                alive->Watch->stop();
            if (alive->PoolTimer)
                alive->PoolTimer->stop();
        }
    });
}

}  // namespace

// The builder is kept by address and must outlive the State, including any coroutine still holding
// it.
HonestCodesWindow::HonestCodesWindow(UiBuilder& builder, HonestCodeStore store, Reprint reprint, Note note)
    : state_(std::make_shared<State>(std::move(store))) {
    state_->Builder = &builder;
    state_->ShowReprint = std::move(reprint);
    state_->ReportNote = std::move(note);
    Build(state_);
}

// Coroutines may still hold the State after this object is gone; the stop request tells their
// workers to end.
HonestCodesWindow::~HonestCodesWindow() { state_->Closing.request_stop(); }

// Valid only while the dialog exists, as the guarded pointer is dereferenced without a test.
QtDialogWindow& HonestCodesWindow::Window() const { return *state_->Window; }

// Visibility follows the text as given: an empty one hides the line, so no gap is left above the
// buttons.
void HonestCodesWindow::SetNote(const std::string& text) {
    state_->FileNote->SetText(TextForms::PlainLine(text, 400));
    state_->FileNote->setVisible(!text.empty());
}

// Counts background reads, not refreshes alone: an opening left undisturbed gives 2, one in
// Initialise and one in the refresh it ends with.
int64_t HonestCodesWindow::StoreReads() const { return state_->Reads.load(); }

Task<void> HonestCodesWindow::Refresh() { return RefreshNow(state_); }

// Loads a known path without the picker. Failures reach the caller, since Safely is not involved
// here. The local copy of the State keeps it alive should the window object go first.
Task<void> HonestCodesWindow::LoadPath(std::string path) {
    std::shared_ptr<State> state = state_;
    co_await Load(state, std::move(path));
}

Task<void> HonestCodesWindow::Open(UiWindow& owner) {
    std::shared_ptr<State> state = state_;
    Task<bool> shown = AdditionalWindows::OpenAdditionalDialog<bool>(*state->Made, owner);
    // Taken before the first read starts, so a write during that read is seen as a change by the
    // watch.
    state->StoreTime = StoreTime(state->Store.Path());
    state->Watch->start();
    state->PoolTimer->start();
    HonestPool::Tick(true);
    Start(Initialise(state));
    co_await std::move(shown);
    // Covers an end of the dialog that did not pass through the closing handler; a repeated
    // request has no effect.
    state->Closing.request_stop();
}

}  // namespace daduz
