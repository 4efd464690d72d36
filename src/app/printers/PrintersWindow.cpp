/*
 * Lists print queues on the left and shows the selected one on the right, with label settings,
 * link state and print journal. PrintersWindow builds the widgets and holds the state; the static
 * coroutines of PrintersFlows run the slow reads on workers and the questions to the user, then
 * call back into the Fill and Show methods. A refresh numbers itself with generation_, takes the
 * catalogue, then checks the links one printer at a time, dropping its results once a newer
 * refresh has begun or the window is hidden. FillDetail rebuilds the whole right side, including
 * the form, so flows that replace an edited form go through LeaveForm first. Saving runs through
 * SaveNow, which rereads the settings.
 */
#include "app/printers/PrintersWindow.h"

#include <QCloseEvent>
#include <QHBoxLayout>
#include <QImage>
#include <QLabel>
#include <QPixmap>
#include <QScrollArea>
#include <QShowEvent>
#include <QVBoxLayout>

#include <cmath>
#include <filesystem>
#include <system_error>

#include "core/base/Errors.h"
#include "core/base/Executor.h"
#include "print/jobs/KnownPrinterModels.h"
#include "print/jobs/PrinterTestDaduz.h"
#include "print/runs/PrinterForm.h"
#include "print/runs/PrintersView.h"
#include "print/transport/DaduzPrinterTransports.h"
#include "print/transport/PrinterCatalog.h"
#include "print/transport/PrinterLink.h"
#include "ui/model/windows/Dialogs.h"
#include "ui/model/appearance/InterfaceStyles.h"
#include "ui/qt/base/EventGuard.h"
#include "ui/qt/base/WidgetBinding.h"
#include "ui/qt/controls/ListColumnRows.h"
#include "ui/qt/controls/UButton.h"
#include "ui/qt/controls/UDaduz.h"
#include "ui/qt/controls/UField.h"
#include "ui/qt/controls/UPanel.h"
#include "ui/qt/controls/UiBuilder.h"
#include "ui/qt/layouts/QtGridLayout.h"
#include "ui/qt/windows/DataWindowChrome.h"
#include "ui/qt/windows/DesignKit.h"
#include "ui/qt/windows/WindowKit.h"

namespace daduz {

namespace {

using Field = DaduzSettingsForm::Field;

// Removes only widgets held directly by the layout's items: a widget inside a nested layout would
// stay on screen, so callers wrap such rows in a QWidget. deleteLater is used because the clear
// may run from a click on one of these very widgets, as when a list row selects its printer.
// Hiding first takes the old widget off the screen before its deletion. Deleting the item does not
// delete its widget.
void Clear(QLayout* layout) {
    while (QLayoutItem* item = layout->takeAt(0)) {
        if (QWidget* w = item->widget()) {
            w->hide();
            w->deleteLater();
        }
        delete item;
    }
}

// Keeps a list's columns for as long as its page lives.
struct ColumnsKeeper final : QObject {
    // Passing the page as QObject parent makes Qt delete this keeper, and the columns with it,
    // when the page goes.
    ColumnsKeeper(QObject* page, std::unique_ptr<ListColumnRows> made)
        : QObject(page), columns(std::move(made)) {}
    std::unique_ptr<ListColumnRows> columns;
};

// The reads behind a refresh, on a worker: the queues, then their states.
struct Catalogue {
    std::vector<PrinterDescription> Printers;
    std::map<std::string, PrinterQueueState> States;
    // TakeCatalogue treats this as a failure only when Printers is empty too; a timed-out read
    // that still brought queues is shown as usual.
    bool TimedOut = false;
};

Task<Catalogue> ReadCatalogue() {
    return Background([] {
        Catalogue c;
        c.Printers = PrinterCatalog::List();
        c.TimedOut = PrinterCatalog::Shared().ListAnswer().TimedOut();
        c.States = PrinterCatalog::States();
        return c;
    });
}

// Refresh reads this once per round and hands the same text to each check, so ten printers cost
// one inventory read.
Task<std::string> ReadInventory() {
    return Background([] { return PrinterLink::UsbInventory(); });
}

// The arguments come by value and are moved into the job, since it runs on a worker after the
// caller has suspended. Refresh passes probe as false, the button that checks the link passes
// true.
Task<PrinterLinkResult> CheckOne(PrinterDescription printer, std::optional<PrinterQueueState> state,
                                 std::string inventory, bool probe) {
    return Background([printer = std::move(printer), state = std::move(state),
                       inventory = std::move(inventory), probe] {
        // The check's own connection waits on another worker; this one only waits for it.
        return PrinterLink::Check(printer, state, inventory, probe).get();
    });
}

std::string Key(Field field) { return DaduzSettingsForm::kKeys[field]; }

// The printer list's column.
constexpr int kListWidth = 280;

// The window's buttons are 28 high; the base too, which a button takes again once shown.
void Height28(UButton* button) {
    button->SetBaseHeight(28);
    button->SetHeightValue(28);
}

// A form row: the caption in a 200 px column, the control, and the unit when there is one.
// A caption longer than its column takes a second line rather than being cut.
QWidget* FormRow(UiBuilder& builder, const std::string& id, const std::string& caption, QWidget* control,
                 const std::string& unit, const std::string& unitId) {
    auto* row = new QWidget;
    auto* line = new QHBoxLayout(row);
    line->setContentsMargins(0, 0, 0, 0);
    line->setSpacing(8);
    UDaduz* label = builder.Daduz(id, caption);
    // The fixed width lines the controls up under one another: each starts at 200 + 8 = 208 px,
    // whatever the length of its caption.
    label->setFixedWidth(200);
    label->SetWrapping(false);
    line->addWidget(label);
    control->setMinimumHeight(28);
    control->setMinimumWidth(120);
    line->addWidget(control);
    // Rows without a unit, such as the two dropdowns, pass empty strings; no unit label is made
    // then and unitId goes unused.
    if (!unit.empty()) {
        line->addWidget(builder.Daduz(unitId, unit, "secondary"));
    }
    line->addStretch(1);
    row->setMinimumHeight(32);
    return row;
}

}  // namespace

// The window's flows, as static functions over the window: GCC 12 does not resume
// coroutine members of a class with a virtual base (QtWindow's UiWindow) correctly.
struct PrintersFlows {
    static Task<void> Refresh(PrintersWindow& w);
    static Task<bool> LeaveForm(PrintersWindow& w);
    static Task<bool> BeforeClose(PrintersWindow& w);
    static Task<void> SelectAfterAsking(PrintersWindow& w, std::string queue);
    static Task<void> CheckLink(PrintersWindow& w, PrinterDescription printer);
    static Task<void> SaveAndClose(PrintersWindow& w);
    static Task<void> TestLabel(PrintersWindow& w);
    static Task<void> ToggleDefault(PrintersWindow& w);
    static Task<void> CloseAfterAsking(PrintersWindow& w);
    static Task<void> RefreshAfterAsking(PrintersWindow& w);
    // The leave-the-form question with the window marked as asking until it is answered.
    static Task<bool> LeaveFormAsking(PrintersWindow& w);

    // Holds copies rather than references, because states_ may be replaced while the check is
    // awaited.
    struct LinkCall {
        PrinterDescription Printer;
        std::optional<PrinterQueueState> State;
    };
    // Built by Unsaved() as a plain value, so that LeaveForm can move the parts into the dialog
    // call without writing literals in a coroutine.
    struct UnsavedQuestion {
        std::string Id;
        std::string Title;
        std::string Text;
        Dialogs::Choices Choices;
    };
    static int64_t BeginRefresh(PrintersWindow& w);
    static bool Current(PrintersWindow& w, int64_t generation);
    static bool TakeCatalogue(PrintersWindow& w, int64_t generation, Catalogue read);
    static void ListFailed(PrintersWindow& w, int64_t generation);
    // The refresh of the window's opening, whose failure is shown to the user.
    static Task<void> OpeningRefresh(PrintersWindow& w);
    static std::optional<LinkCall> NextLink(PrintersWindow& w, int64_t generation, size_t i);
    static void StoreLink(PrintersWindow& w, const std::string& queue, PrinterLinkResult result);
    static std::optional<PrinterQueueState> BeginCheck(PrintersWindow& w, const std::string& queue);
    static UnsavedQuestion Unsaved();
    static std::exception_ptr SaveCaught(PrintersWindow& w);
    static void SetDefault(PrintersWindow& w, const std::string& queue, bool agreed);
    // The plain steps of the flows: GCC 12 miscompiles lambdas and literals in coroutines.
    struct TestCall {
        PrinterDescription Printer;
        DaduzPrinterProfile Profile;
        std::string Prefix;
        PrinterForm::Report Report;
    };
    static void Closed(PrintersWindow& w);
    static std::optional<TestCall> PrepareTest(PrintersWindow& w);
    static void Answered(PrintersWindow& w, const std::string& queue, const std::optional<std::string>& answer);
    // Gives the test print a way to write to the footer. A report without detail clears the
    // tooltip, so the detail of an earlier report does not stay under a new text.
    static PrinterForm::Report StatusReport(PrintersWindow& w) {
        return [&w](std::string text, std::optional<std::string> detail) {
            w.status_->SetText(text);
            w.status_->setToolTip(detail ? QString::fromStdString(*detail) : QString());
            // Reported again once the label went out (or did not): the journal has its line.
            w.FollowJournal();
        };
    }
};

Task<void> PrintersWindow::Refresh() {
    return PrintersFlows::Refresh(*this);
}

Task<bool> PrintersWindow::LeaveForm() {
    return PrintersFlows::LeaveForm(*this);
}

Task<bool> PrintersWindow::BeforeClose() {
    return PrintersFlows::BeforeClose(*this);
}

Task<void> PrintersWindow::SelectAfterAsking(std::string queue) {
    return PrintersFlows::SelectAfterAsking(*this, std::move(queue));
}

Task<void> PrintersWindow::CheckLink(PrinterDescription printer) {
    return PrintersFlows::CheckLink(*this, std::move(printer));
}

Task<void> PrintersWindow::SaveAndClose() {
    return PrintersFlows::SaveAndClose(*this);
}

Task<void> PrintersWindow::TestLabel() {
    return PrintersFlows::TestLabel(*this);
}


Task<void> PrintersWindow::ToggleDefault() {
    return PrintersFlows::ToggleDefault(*this);
}

Task<void> PrintersWindow::CloseAfterAsking() {
    return PrintersFlows::CloseAfterAsking(*this);
}

Task<void> PrintersWindow::RefreshAfterAsking() {
    return PrintersFlows::RefreshAfterAsking(*this);
}

// Builds only the fixed frame: list column, detail column, footer. Rows and details are filled
// later by FillRows and FillDetail, first from the refresh that showEvent starts.
PrintersWindow::PrintersWindow(Parts parts)
    : builder_(parts.Builder),
      store_(std::move(parts.Store)),
      journal_(std::move(parts.Journal)),
      dispatcher_(parts.Transport ? parts.Transport : DaduzPrinterTransports::Create(), journal_),
      dialogs_(builder_.Context()) {
    SetTitle(kTitle);
    resize(920, 640);
    SetMinimum(860, 520);
    // Escape closes it like a dialog, through the closing check (an edited form asks).
    SetEscapeCloses(true);
    InterfaceStyles& styles = builder_.Styles();

    auto* main = new QWidget;
    // Gives "280,1,*": the list, a one-pixel divider and the detail column, which takes the rest
    // of the width.
    auto* columns = new QtGridLayout(std::to_string(kListWidth) + ",1,*", "*", main);
    columns->setContentsMargins(0, 0, 0, 0);
    auto* listScroll = new QScrollArea;
    listScroll->setObjectName("printers.list.scroll");
    listScroll->setWidgetResizable(true);
    listScroll->setFrameShape(QFrame::NoFrame);
    auto* listHost = new QWidget;
    list_ = new QVBoxLayout(listHost);
    list_->setContentsMargins(0, 0, 0, 0);
    list_->setSpacing(0);
    list_->setAlignment(Qt::AlignTop);
    listScroll->setWidget(listHost);
    columns->Add(listScroll, 0, 0);
    columns->Add(DesignKit::Divider(styles, true), 0, 1);

    auto* detailHost = new QWidget;
    auto* detail = new QVBoxLayout(detailHost);
    detail->setContentsMargins(0, 0, 0, 0);
    detail->setSpacing(0);
    // header_, tabs_ and page_ are emptied and refilled by FillDetail. The banner and the footer
    // sit outside them and survive, which is why FillDetail resets their texts and enabled states
    // by hand.
    header_ = new QVBoxLayout;
    header_->setContentsMargins(20, 12, 20, 12);
    tabs_ = new QVBoxLayout;
    tabs_->setContentsMargins(20, 10, 20, 10);
    banner_ = builder_.Daduz("printers.banner", "", "error");
    // A banner's text wraps: what to check and which button to press is read to its end.
    banner_->SetWrapping(false);
    banner_->hide();
    page_ = new QVBoxLayout;
    page_->setContentsMargins(0, 0, 0, 0);
    detail->addLayout(header_);
    detail->addWidget(DesignKit::Divider(styles, false));
    detail->addLayout(tabs_);
    detail->addWidget(DesignKit::Divider(styles, false));
    auto* bannerBox = new QHBoxLayout;
    bannerBox->setContentsMargins(20, 12, 20, 0);
    bannerBox->addWidget(banner_);
    detail->addLayout(bannerBox);
    detail->addLayout(page_, 1);
    columns->Add(detailHost, 0, 2);

    auto* bottom = new QWidget;
    bottom->setFixedHeight(56);
    auto* bar = new QHBoxLayout(bottom);
    bar->setContentsMargins(20, 0, 20, 0);
    bar->setSpacing(8);
    UButton* refresh = builder_.Async(
        "printers.refresh", "Обновить список", [this] { return RefreshAfterAsking(); },
        std::string("refresh-dual"));
    Height28(refresh);
    bar->addWidget(refresh);
    bar->addStretch(1);
    status_ = builder_.Daduz("printers.status", "", "secondary");
    status_->setMaximumWidth(320);
    bar->addWidget(status_);
    test_ = builder_.Async("printers.detail.test", "Пробная этикетка", [this] { return TestLabel(); });
    save_ = builder_.Async("printers.detail.save", "Сохранить", [this] { return SaveAndClose(); });
    save_->SetPrimaryAction(true);
    for (UButton* b : {test_, save_}) {
        Height28(b);
        b->SetMinWidthValue(88);
        // Both stay disabled until ChangeCheck finds a form with valid fields; a printer without a
        // form leaves them so.
        b->setEnabled(false);
        bar->addWidget(b);
    }

    auto* body = new QWidget;
    auto* rows = new QVBoxLayout(body);
    rows->setContentsMargins(0, 0, 0, 0);
    rows->setSpacing(0);
    rows->addWidget(main, 1);
    rows->addWidget(DesignKit::Divider(styles, false));
    rows->addWidget(bottom);
    UPanel* root = builder_.Panel("printers.root", kTitle, body, "body");
    auto* outer = new QVBoxLayout(this);
    outer->setContentsMargins(0, 0, 0, 0);
    outer->addWidget(DataWindowChrome::Wrap(*this, builder_, kId, kTitle, root, false));
}

// Flows keep their own copy of the shared pointer, so the flag can still be read after the window
// is gone and tells them to stop touching it.
PrintersWindow::~PrintersWindow() { *alive_ = false; }

void PrintersWindow::showEvent(QShowEvent* event) {
    QtWindow::showEvent(event);
    // A window can be shown many times; the opening refresh runs on the first one only.
    if (!opened_) {
        opened_ = true;
        Start(PrintersFlows::OpeningRefresh(*this), Executor::Current());
    }
}

// Closes at once when nothing would be lost or the user has already agreed. Otherwise the event is
// refused and the question asked; a yes makes CloseAfterAsking set closeAllowed_ and call close(),
// which comes back here and passes the first test.
void PrintersWindow::closeEvent(QCloseEvent* event) {
    if (closeAllowed_ || !form_ || !form_->Differs()) {
        QtWindow::closeEvent(event);
        return;
    }
    event->ignore();
    // A second attempt to close while the question is open is refused without opening another
    // question.
    if (!asking_) {
        Start(CloseAfterAsking(), Executor::Current());
    }
}

namespace {

// Made outside the coroutine: GCC 12 mishandles literals made inside one.
Task<void> ReportOpening(UiBuilder& builder, std::exception_ptr failure) {
    return builder.ShowFailure("printers.refresh", std::move(failure));
}

}  // namespace

Task<void> PrintersFlows::OpeningRefresh(PrintersWindow& w) {
    const std::shared_ptr<bool> alive = w.alive_;
    UiBuilder& builder = w.builder_;
    // The exception is carried out of the handler because co_await is not allowed inside a catch
    // block.
    std::exception_ptr failure;
    try {
        Task<void> refreshing = w.Refresh();
        co_await std::move(refreshing);
    } catch (...) {
        failure = std::current_exception();
    }
    // The failure is told only while the window lives; after its destruction the flow ends
    // silently.
    if (failure && *alive) {
        Task<void> telling = ReportOpening(builder, failure);
        co_await std::move(telling);
    }
}

Task<void> PrintersFlows::RefreshAfterAsking(PrintersWindow& w) {
    // Awaited apart from the test: GCC 12 miscompiles a co_await inside a condition.
    const bool leave = co_await w.LeaveForm();
    if (leave) {
        co_await w.Refresh();
    }
}

// Keeps asking_ true for the length of the question and clears it on both ways out. If an
// exception left it set, closeEvent would ignore every later attempt to close an edited form.
Task<bool> PrintersFlows::LeaveFormAsking(PrintersWindow& w) {
    w.asking_ = true;
    bool leave = false;
    try {
        leave = co_await w.LeaveForm();
    } catch (...) {
        w.asking_ = false;
        throw;
    }
    w.asking_ = false;
    co_return leave;
}

Task<void> PrintersFlows::CloseAfterAsking(PrintersWindow& w) {
    const bool leave = co_await LeaveFormAsking(w);
    if (leave) {
        // Must precede close(): after "discard" the form still differs, and closeEvent would ask
        // the same question again.
        w.closeAllowed_ = true;
        w.close();
    }
}

// Answers whether the window may be closed but does not close it. A yes is kept in closeAllowed_,
// so the close that follows does not ask a second time.
Task<bool> PrintersFlows::BeforeClose(PrintersWindow& w) {
    // A hidden window has no place to ask a question, so it agrees at once.
    if (w.closeAllowed_ || !w.isVisible()) {
        co_return true;
    }
    // The question is already on screen, started by another attempt; this one is refused instead
    // of waiting for the answer.
    if (w.asking_) {
        co_return false;
    }
    const bool leave = co_await LeaveFormAsking(w);
    if (leave) {
        w.closeAllowed_ = true;
    }
    co_return leave;
}

// Never leaves half-read settings. On the listed failures the settings become empty and damaged_
// holds the notice; a good read clears it. SaveNow and SetDefault look at damaged_ to choose the
// call that may overwrite the file. Other exceptions pass to the caller.
void PrintersWindow::ReadSettings() {
    try {
        settings_ = store_.Read();
        damaged_.reset();
    } catch (const PraloError&) {
        settings_ = {};
        damaged_ = PrintersView::kDamaged;
    } catch (const IoError&) {
        settings_ = {};
        damaged_ = PrintersView::kDamaged;
    } catch (const JsonFormatError&) {
        settings_ = {};
        damaged_ = PrintersView::kDamaged;
    } catch (const InvalidDataError&) {
        settings_ = {};
        damaged_ = PrintersView::kDamaged;
    }
}

// Runs before the first co_await of a refresh. Raising the generation outdates a refresh still in
// flight: if number 4 is waiting for a worker when 5 begins, the results of 4 fail Current and are
// dropped.
int64_t PrintersFlows::BeginRefresh(PrintersWindow& w) {
    const int64_t generation = ++w.generation_;
    w.ReadSettings();
    w.links_.clear();
    // While this is set, an empty list is drawn blank; otherwise FillRows would claim there are no
    // printers before the answer has come.
    w.loading_ = true;
    w.listFailed_ = false;
    // The last known list is shown at once, so the user need not wait for the worker. Without one,
    // only the rows are redrawn and the detail side stays as it was.
    if (auto last = PrinterCatalog::Shared().ListAnswer().Last()) {
        w.printers_ = std::move(*last);
        w.selected_ = PrintersView::Choose(w.selected_, w.printers_, w.settings_);
        w.FillRows();
        w.FillDetail();
    } else {
        w.FillRows();
    }
    return generation;
}

// Hiding the window also ends a refresh. Call it only after the alive flag has been checked, since
// it reads the window.
bool PrintersFlows::Current(PrintersWindow& w, int64_t generation) {
    return generation == w.generation_ && w.isVisible();
}

void PrintersFlows::ListFailed(PrintersWindow& w, int64_t generation) {
    if (!Current(w, generation)) {
        return;
    }
    w.loading_ = false;
    w.listFailed_ = true;
    w.FillRows();
}

// Returns false when the refresh should stop: it is outdated, or the time ran out with nothing
// read. Otherwise the new list replaces the old one and the link checks may start.
bool PrintersFlows::TakeCatalogue(PrintersWindow& w, int64_t generation, Catalogue read) {
    if (!Current(w, generation)) {
        return false;
    }
    w.loading_ = false;
    if (read.TimedOut && read.Printers.empty()) {
        w.listFailed_ = true;
        w.FillRows();
        return false;
    }
    w.printers_ = std::move(read.Printers);
    w.states_ = std::move(read.States);
    // The selection is chosen anew against the fresh list, before the fills that use it.
    w.selected_ = PrintersView::Choose(w.selected_, w.printers_, w.settings_);
    w.FillRows();
    w.FillDetail();
    // The round walks this copy by index, so its order does not depend on what later happens to
    // printers_.
    w.checking_ = w.printers_;
    return true;
}

// Hands out the i-th printer to check, or nullopt to end the round when the list is finished or
// the refresh outdated. With three printers, i = 0, 1, 2 give calls and i = 3 stops the loop in
// Refresh.
std::optional<PrintersFlows::LinkCall> PrintersFlows::NextLink(PrintersWindow& w, int64_t generation, size_t i) {
    if (!Current(w, generation) || i >= w.checking_.size()) {
        return std::nullopt;
    }
    // A queue with no entry in states_ is still checked, with an empty state.
    LinkCall call{w.checking_[i], std::nullopt};
    if (auto it = w.states_.find(call.Printer.Queue); it != w.states_.end()) {
        call.State = it->second;
    }
    return call;
}

// Redraws the rows for any queue, but the header and banner only if that queue is still the
// selected one: the user may have moved on during the check.
void PrintersFlows::StoreLink(PrintersWindow& w, const std::string& queue, PrinterLinkResult result) {
    w.links_[queue] = std::move(result);
    w.FillRows();
    if (w.selected_ == queue) {
        w.ShowLink();
    }
}

// The reads run on workers and may finish after the window is destroyed (the main window
// drops it on close): every step after a co_await first checks that the window still lives.
Task<void> PrintersFlows::Refresh(PrintersWindow& w) {
    // Copied before anything is awaited; reading w.alive_ afterwards would itself touch a window
    // that may be gone.
    const std::shared_ptr<bool> alive = w.alive_;
    const int64_t generation = BeginRefresh(w);
    Catalogue read;
    std::exception_ptr failure;
    bool unreachable = false;
    try {
        Task<Catalogue> reading = ReadCatalogue();
        read = co_await std::move(reading);
    } catch (const IoError&) {
        unreachable = true;
    } catch (...) {
        failure = std::current_exception();
    }
    if (!*alive) {
        co_return;
    }
    // The list says it could not be read, with its retry, instead of staying blank as if
    // still loading. No scheduler to ask is what that text tells, as for one that does not
    // answer; anything else is the caller's to report too.
    if (unreachable || failure) {
        // Does nothing for an outdated refresh, so a late failure cannot cover the list of a newer
        // one.
        ListFailed(w, generation);
        if (failure)
            std::rethrow_exception(failure);
        co_return;
    }
    // The catalogue is moved in and not used again here; the following steps read it from the
    // window.
    if (!TakeCatalogue(w, generation, std::move(read))) {
        co_return;
    }
    std::string inventory = co_await ReadInventory();
    for (size_t i = 0;; ++i) {
        if (!*alive) {
            co_return;
        }
        std::optional<LinkCall> call = NextLink(w, generation, i);
        if (!call) {
            co_return;
        }
        // The checks run one after another, and each result is shown as soon as it comes, so one
        // slow printer delays those after it but not the ones already drawn.
        PrinterLinkResult result = co_await CheckOne(call->Printer, call->State, inventory, false);
        if (!*alive) {
            co_return;
        }
        if (!Current(w, generation)) {
            co_return;
        }
        StoreLink(w, call->Printer.Queue, std::move(result));
    }
}

// Returns a copy, as links_ is cleared by a refresh and changed by each check. An empty result
// means that no check has finished since then.
std::optional<PrinterLinkResult> PrintersWindow::LinkOf(const std::string& queue) const {
    if (auto it = links_.find(queue); it != links_.end()) {
        return it->second;
    }
    return std::nullopt;
}

// The pointer leads into printers_ and is good only until that list is replaced; don't keep it
// across a co_await. Null when nothing is selected or the selected queue is no longer listed.
const PrinterDescription* PrintersWindow::SelectedPrinter() const {
    for (const PrinterDescription& p : printers_) {
        if (selected_ && p.Queue == *selected_) {
            return &p;
        }
    }
    return nullptr;
}

std::vector<std::string> PrintersWindow::RowTitles() const { return rowTitles_; }

// Rebuilds the whole list from the current state. The order of the cases matters: a failure is
// shown even if older printers are still held, and an empty list is reported only when no read is
// running.
void PrintersWindow::FillRows() {
    Clear(list_);
    rowTitles_.clear();
    if (listFailed_) {
        auto* box = new QWidget;
        auto* column = new QVBoxLayout(box);
        const QMargins margins(20, 40, 20, 20);
        column->setContentsMargins(margins);
        column->setSpacing(10);
        // Wrapped: the sentence is longer than the list is wide. The list, aligned to its
        // top, lays it out by its one-line hint: it asks for its lines at the list's width.
        auto* failed = new TokenText(builder_.Styles(), "TextMuted", PrintersView::kListFailed, 12);
        failed->setObjectName("printers.list.failed");
        failed->SetWrap(true);
        failed->SetCentred(true);
        // 280 less the margins of 20 and 20 leaves 240 px, and the height is asked for that width.
        failed->setMinimumHeight(failed->heightForWidth(kListWidth - margins.left() - margins.right()));
        column->addWidget(failed);
        column->addWidget(builder_.Async("printers.list.retry", "Обновить", [this] { return Refresh(); }), 0,
                          Qt::AlignHCenter);
        list_->addWidget(box);
        return;
    }
    if (printers_.empty()) {
        if (!loading_)
            list_->addWidget(DesignKit::EmptyState(builder_.Styles(), PrintersView::kNoPrinters,
                                                   PrintersView::kNoPrintersText, "printers.list.empty",
                                                   "print"));
        return;
    }
    for (const PrinterDescription& p : printers_) {
        const std::string title = PrintersView::Title(p, settings_);
        const std::optional<PrinterLinkResult> link = LinkOf(p.Queue);
        // Kept in step with the rows drawn; it stays empty when the failure or the empty notice is
        // shown.
        rowTitles_.push_back(title);
        // The click handler outlives this loop, so it holds its own copy of the queue.
        const std::string queue = p.Queue;
        list_->addWidget(DesignKit::ListRow(
            builder_, PrintersView::RowId(p.Queue), "print", title, PrintersView::StatusLine(p, link),
            [this, queue] { Start(SelectAfterAsking(queue), Executor::Current()); }, selected_ == p.Queue,
            PrintersView::DotToken(link)));
        list_->addWidget(DesignKit::RowLine(builder_.Styles(), 12, 0));
    }
}

// Drops the form and every pointer into the old widgets before the layouts are cleared, so nothing
// can reach a widget that is waiting for deletion. Then it builds both pages for the selected
// printer. Edits not yet saved go with the form.
void PrintersWindow::FillDetail() {
    form_.reset();
    fields_.clear();
    notes_.clear();
    exit_ = nullptr;
    preview_ = nullptr;
    previewCaption_ = nullptr;
    routeHint_ = nullptr;
    headerStatus_ = nullptr;
    headerDot_ = nullptr;
    journalTab_ = nullptr;
    settingsPage_ = nullptr;
    journalPage_ = nullptr;
    Clear(header_);
    Clear(tabs_);
    Clear(page_);
    status_->SetText("");
    status_->setToolTip(QString());
    test_->setEnabled(false);
    save_->setEnabled(false);
    banner_->SetText("");
    banner_->hide();

    const PrinterDescription* printer = SelectedPrinter();
    if (!printer) {
        auto* hint = builder_.Daduz("printers.detail.none", printers_.empty() ? "" : "Выберите принтер слева.",
                                    "secondary");
        hint->setContentsMargins(20, 16, 20, 16);
        page_->addWidget(hint);
        page_->addStretch(1);
        return;
    }
    // A copy, because the check button's handler keeps the description after printers_ has been
    // replaced.
    const PrinterDescription shown = *printer;

    auto* headerRow = new QHBoxLayout;
    auto* names = new QVBoxLayout;
    UDaduz* name = builder_.Daduz("printers.detail.name", PrintersView::Plain(shown.DisplayName), "", std::nullopt,
                                  "title");
    name->setToolTip(QString::fromStdString(PrintersView::ModelLine(shown)));
    names->addWidget(name);
    auto* statusRow = new QHBoxLayout;
    statusRow->setSpacing(6);
    headerDot_ = new Dot(builder_.Styles(), PrintersView::DotToken(std::nullopt));
    statusRow->addWidget(headerDot_, 0, Qt::AlignVCenter);
    headerStatus_ = builder_.Daduz("printers.detail.status", "", "secondary");
    statusRow->addWidget(headerStatus_, 1);
    names->addLayout(statusRow);
    headerRow->addLayout(names, 1);
    UButton* check = builder_.Async("printers.detail.check", "Проверить связь",
                                    [this, shown] { return CheckLink(shown); });
    Height28(check);
    check->SetMinWidthValue(88);
    headerRow->addWidget(check);
    // The row needs a widget of its own: Clear looks only at widgets held directly, and a bare
    // layout would leave its labels behind.
    auto* headerBox = new QWidget;
    headerBox->setLayout(headerRow);
    header_->addWidget(headerBox);

    const std::vector<JsonValue> entries = JournalEntries(shown.Queue);
    TokenBox* tabs = WindowKit::Segmented(
        builder_, "printers.tabs", {{"settings", "Настройки"}, {"journal", JournalCaption(entries.size())}},
        journalShown_ ? "journal" : "settings", [this](const std::string& key) { ShowJournal(key == "journal"); },
        [](const std::string& value) { return std::optional(value); });
    tabs->setFixedWidth(320);
    // The tab's button is found by its id so that FollowJournal can later rewrite the count in its
    // caption.
    for (UButton* tab : tabs->findChildren<UButton*>())
        if (tab->Descriptor().Id() == "printers.tabs.journal")
            journalTab_ = tab;
    tabs_->addWidget(tabs, 0, Qt::AlignLeft);

    settingsPage_ = SettingsPage(shown);
    page_->addWidget(settingsPage_);
    journalPage_ = JournalPage(entries);
    page_->addWidget(journalPage_);
    journalSeen_ = JournalSignature();
    // Needs both pages and the header labels in place: it picks the visible page and, through
    // ShowLink, fills in the status and banner.
    ShowPage();
    // There is no form for an office or unknown printer, so saving and the test label stay
    // disabled there.
    if (form_) {
        ChangeCheck();
    }
}

void PrintersWindow::ShowJournal(bool shown) {
    // Set before FollowJournal, which uses it to decide whether a rebuilt journal page is visible.
    journalShown_ = shown;
    if (journalTab_)
        for (UButton* tab : journalTab_->parentWidget()->findChildren<UButton*>()) {
            const std::string& id = tab->Descriptor().Id();
            // The tabs are told apart by the end of the id: when the journal is shown,
            // "printers.tabs.journal" matches ".journal" and is selected, while
            // "printers.tabs.settings" does not and is cleared.
            tab->SetSelected(id.ends_with(shown ? ".journal" : ".settings"));
        }
    FollowJournal();
    ShowPage();
}

// Takes the latest kJournalRead records of all printers and then filters by queue, so the count on
// the tab covers that stretch and not the whole history. A journal that can't be read gives an
// empty list, and the page still opens.
std::vector<JsonValue> PrintersWindow::JournalEntries(const std::string& queue) const {
    try {
        return PrintersView::JournalFor(journal_.Recent(PrintersView::kJournalRead), queue);
    } catch (const PraloError&) {
    } catch (const IoError&) {
    } catch (const JsonFormatError&) {
    }
    return {};
}

std::string PrintersWindow::JournalCaption(size_t entries) {
    return "Журнал печати, " + std::to_string(entries);
}

// A cheap sign of change, made of size and write time: 2048 bytes with time count 5 give "2048/5".
// A file whose size can't be read gives an empty string; if only the time fails, the second part
// is 0.
std::string PrintersWindow::JournalSignature() const {
    std::error_code ec;
    const auto size = std::filesystem::file_size(journal_.Path(), ec);
    if (ec)
        return {};
    const auto time = std::filesystem::last_write_time(journal_.Path(), ec);
    return std::to_string(size) + "/" + std::to_string(ec ? 0 : time.time_since_epoch().count());
}

// Replaces only the journal page and the tab's count, and only when the file has changed.
// FillDetail would also bring the new records but would throw away the edits in the form.
void PrintersWindow::FollowJournal() {
    const PrinterDescription* printer = SelectedPrinter();
    if (!printer || !journalPage_ || JournalSignature() == journalSeen_)
        return;
    // Taken before the entries are read, so a record written in between is noticed at the next
    // call.
    journalSeen_ = JournalSignature();
    const std::vector<JsonValue> entries = JournalEntries(printer->Queue);
    if (journalTab_)
        journalTab_->SetDaduz(JournalCaption(entries.size()));
    // The position is noted before removal, so the new page returns to the same place in the
    // layout.
    const int at = page_->indexOf(journalPage_);
    QWidget* old = journalPage_;
    page_->removeWidget(old);
    // Retired at once: the new page takes the same element ids.
    WidgetBinding::Retire(*old);
    journalPage_ = JournalPage(entries);
    // Hidden under the settings while they are the page shown.
    journalPage_->setVisible(journalShown_);
    page_->insertWidget(at, journalPage_);
}

void PrintersWindow::changeEvent(QEvent* event) {
    QtWindow::changeEvent(event);
    // Prints from other windows write the journal too: what the tab counts is read again
    // when the user comes back.
    if (event->type() == QEvent::ActivationChange && isActiveWindow())
        EventGuard::Run("printers journal", [this] {
            FollowJournal();
            ShowPage();
        });
}

// Both pages always exist side by side and only their visibility changes, so switching tabs keeps
// what was typed in the form. The banner depends on the page too, hence the call to ShowLink.
void PrintersWindow::ShowPage() {
    if (settingsPage_) {
        settingsPage_->setVisible(!journalShown_);
    }
    if (journalPage_) {
        journalPage_->setVisible(journalShown_);
    }
    ShowLink();
}

// Refreshes the header and banner from links_ without rebuilding anything, so it can run during
// checks while the user edits. Before the first result the link is empty and StatusLine gets
// nullopt.
void PrintersWindow::ShowLink() {
    const PrinterDescription* printer = SelectedPrinter();
    if (!printer || !headerStatus_) {
        return;
    }
    const std::optional<PrinterLinkResult> link = LinkOf(printer->Queue);
    if (headerDot_)
        headerDot_->SetToken(PrintersView::DotToken(link));
    headerStatus_->SetText(PrintersView::StatusLine(*printer, link));
    headerStatus_->setToolTip(link ? QString::fromStdString(link->Text) : QString());
    // What the user answered about the test label stands until the printer is checked again
    // or another one is chosen.
    const std::string banner = answerNote_ && answerNote_->first == printer->Queue
                                   ? answerNote_->second
                                   : PrintersView::LinkBanner(link, !journalShown_);
    banner_->SetText(banner);
    banner_->setVisible(!banner.empty());
}

QWidget* PrintersWindow::SettingsPage(const PrinterDescription& printer) {
    auto* scroll = new QScrollArea;
    scroll->setObjectName("printers.detail.scroll");
    scroll->setWidgetResizable(true);
    scroll->setFrameShape(QFrame::NoFrame);
    auto* body = new QWidget;
    auto* column = new QVBoxLayout(body);
    column->setContentsMargins(20, 16, 20, 16);
    column->setSpacing(10);
    // The whole list is passed along, as the notice depends on the other printers.
    const std::optional<std::string> twins = PrintersView::Twins(printer, printers_);
    if (twins) {
        column->addWidget(builder_.Daduz("printers.detail.twins", *twins, "secondary"));
    }
    if (damaged_) {
        column->addWidget(builder_.Daduz("printers.detail.damaged", *damaged_, "warning"));
    }
    const PrinterKind kind = KnownPrinterModels::Kind(printer);
    // Only label printers get a form. For the others form_ stays null, which the rest of the
    // window reads as nothing to save and nothing to ask about.
    if (kind != PrinterKind::Daduz) {
        column->addWidget(builder_.Daduz("printers.detail.office",
                                         kind == PrinterKind::Office
                                             ? "Листовой принтер. Настройки — в системном окне печати"
                                             : "Тип принтера не определён. Настройки — в системном окне печати",
                                         "secondary"));
    } else {
        column->addWidget(DaduzForm(printer));
    }
    column->addStretch(1);
    scroll->setWidget(body);
    return scroll;
}

// Creates form_ and the widgets that mirror it, so it must run after FillDetail has cleared the
// old ones. A printer with no saved profile starts the form with nullopt.
QWidget* PrintersWindow::DaduzForm(const PrinterDescription& printer) {
    const DaduzPrinterProfile* saved = settings_.Find(printer.Queue);
    form_ = std::make_unique<DaduzSettingsForm>(printer, saved ? std::optional(*saved) : std::nullopt);
    const std::string prefix = "printers.detail.";
    auto* box = new QWidget;
    auto* column = new QVBoxLayout(box);
    column->setContentsMargins(0, 0, 0, 0);

    // Makes one numeric field with its note and enters both in fields_ and notes_ under the same
    // key; ChangeCheck relies on finding a note for each field. The field gets its text before the
    // signal is connected, so building the form does not count as an edit.
    const auto numeric = [&](Field field, const std::string& caption, const std::string& unit) {
        UField* f = builder_.Field(prefix + Key(field), caption, form_->Text(field));
        f->Numeric(prefix + Key(field));
        connect(f, &UField::TextPropertyChanged, this, EventGuard::Wrap("printers.field", [this, field, f](const QString&) {
                    if (form_ && fields_.count(field)) {
                        EditField(field, f->Text());
                    }
                }));
        fields_[field] = f;
        auto* note = new FieldNote(builder_.Styles());
        notes_[field] = note;
        auto* cell = new QWidget;
        auto* cellColumn = new QVBoxLayout(cell);
        cellColumn->setContentsMargins(0, 0, 0, 0);
        cellColumn->addWidget(FormRow(builder_, prefix + "form." + Key(field) + ".daduz", caption, f, unit,
                                      prefix + "form." + Key(field) + ".unit"));
        cellColumn->addWidget(note);
        column->addWidget(cell);
    };

    column->addWidget(builder_.Daduz(prefix + "section.label", "Этикетка в принтере", "", std::nullopt, "title"));
    numeric(DaduzSettingsForm::Width, "Ширина", "мм");
    numeric(DaduzSettingsForm::Height, "Высота", "мм");
    UButton* media = WindowKit::Dropdown(builder_, prefix + "media", PrinterForm::MediaChoices(),
                                         std::string(Name(form_->Media())),
                                         [this](const std::string& key) { ChooseMedia(key); }, 260);
    column->addWidget(FormRow(builder_, prefix + "form.media.daduz", "Тип носителя", media, "", ""));
    numeric(DaduzSettingsForm::Gap, "Зазор между этикетками", "мм");

    column->addWidget(builder_.Daduz(prefix + "section.exit", "Как выходит этикетка", "", std::nullopt, "title"));
    // Kept in a member, unlike the media dropdown, because the answer to a test label can turn the
    // direction and must then change the caption shown.
    exit_ = WindowKit::Dropdown(builder_, prefix + "exit",
                                {{"bottom", DaduzSettingsForm::kExitBottom}, {"top", DaduzSettingsForm::kExitTop}},
                                form_->ExitKey(), [this](const std::string& key) { ChooseExit(key); }, 260);
    column->addWidget(
        FormRow(builder_, prefix + "form.exit.daduz", "Направление подачи этикетки", exit_, "", ""));
    column->addWidget(WindowKit::Hint(builder_, prefix + "exit.hint", "Проверяется пробной этикеткой.",
                                      "Положение текста при выходе этикетки. Проверьте пробной этикеткой",
                                      "Подробнее"));

    column->addWidget(builder_.Daduz(prefix + "section.print", "Печать", "", std::nullopt, "title"));
    numeric(DaduzSettingsForm::Speed, "Скорость, от 1 до " + std::to_string(form_->SpeedLimit()), "");
    numeric(DaduzSettingsForm::Density, "Плотность, от 0 до 15", "");
    column->addWidget(WindowKit::Hint(builder_, prefix + "quality.advice",
                                      "Бледно — прибавьте плотность, жирно — убавьте.",
                                      "При бледной печати увеличьте плотность или снизьте скорость. Если "
                                      "отпечаток слишком тёмный, уменьшите плотность.",
                                      "Как подобрать"));
    // False when no default is set, since an empty optional never equals a queue name.
    const bool wasDefault = settings_.DaduzPrinter == printer.Queue;
    column->addWidget(WindowKit::Check(builder_, prefix + "default", "Использовать по умолчанию для этикеток",
                                       wasDefault, [this] { Start(ToggleDefault(), Executor::Current()); }));

    column->addWidget(builder_.Daduz(prefix + "section.test", "Пробная этикетка", "", std::nullopt, "title"));
    auto* previewRow = new QHBoxLayout;
    preview_ = new QLabel;
    preview_->setObjectName("printers.detail.preview");
    preview_->setAlignment(Qt::AlignCenter);
    auto* desk = new TokenBox(builder_.Styles(), "Desk", std::nullopt, 8, preview_);
    desk->SetPadding(14, 14, 14, 14);
    desk->setFixedSize(200, 140);
    previewRow->addWidget(desk);
    previewCaption_ = builder_.Daduz(prefix + "preview.caption", "", "secondary");
    // The advice is longer than the room beside the preview: it takes the lines it needs.
    previewCaption_->SetWrapping(false);
    previewRow->addWidget(previewCaption_, 1);
    column->addLayout(previewRow);
    routeHint_ = builder_.Daduz(prefix + "route", DaduzSettingsForm::RouteHint(form_->Saved()), "secondary");
    column->addWidget(routeHint_);
    ShowPreview(form_->Shown());
    // Done after all the fields exist, so each one starts in the state the form gives it for the
    // current media.
    for (auto& [field, f] : fields_) {
        f->setEnabled(form_->Enabled(field));
    }
    return box;
}

// Called with the form's own profile when the page is built and with the stored one after a save;
// typing alone does not redraw the picture.
void PrintersWindow::ShowPreview(const DaduzPrinterProfile& profile) {
    if (!preview_) {
        return;
    }
    const MonoRaster raster = PrinterTestDaduz::Raster(profile);
    const std::vector<uint32_t> pixels = DaduzSettingsForm::Bitmap(raster);
    // QImage borrows this buffer without copying, so pixels must outlive it. The line length is 4
    // bytes per pixel: a raster 400 wide has lines of 1600 bytes.
    QImage image(reinterpret_cast<const uchar*>(pixels.data()), raster.Width(), raster.Height(),
                 raster.Width() * 4, QImage::Format_ARGB32);
    image.setDotsPerMeterX(3780);  // 96 dpi
    image.setDotsPerMeterY(3780);
    // One factor for both sides keeps the proportions, which is why the aspect ratio can be
    // ignored in scaling. At 0.5 a raster of 400 by 240 becomes 200 by 120, and a side of 301
    // gives 150.5, rounded to 151.
    const double d = DaduzSettingsForm::PreviewScale(raster.Width(), raster.Height());
    preview_->setPixmap(QPixmap::fromImage(image.copy().scaled(int(std::lround(raster.Width() * d)),
                                                               int(std::lround(raster.Height() * d)),
                                                               Qt::IgnoreAspectRatio, Qt::SmoothTransformation)));
    previewCaption_->SetText(DaduzSettingsForm::PreviewCaption(profile));
}

void PrintersWindow::EditField(Field field, const std::string& text) {
    if (!form_) {
        return;
    }
    form_->SetText(field, text);
    // Puts the text into the control when the edit did not come from it. The comparison stops the
    // loop: SetText may signal the change back here, but by then the texts are equal.
    if (auto it = fields_.find(field); it != fields_.end() && it->second->Text() != text) {
        it->second->SetText(text);
    }
    ChangeCheck();
}

void PrintersWindow::ChooseMedia(const std::string& key) {
    if (!form_ || !form_->ChooseMedia(key)) {
        return;
    }
    if (auto it = fields_.find(DaduzSettingsForm::Gap); it != fields_.end()) {
        // Whether the gap applies depends on the media, so its field is switched along with the
        // choice.
        it->second->setEnabled(form_->Enabled(DaduzSettingsForm::Gap));
    }
    ChangeCheck();
}

void PrintersWindow::ChooseExit(const std::string& key) {
    if (!form_) {
        return;
    }
    form_->ChooseExit(key);
    ChangeCheck();
}

// Brings the notes, buttons and status line in line with the form after a change. It overwrites
// status_, so a message meant to stay must be set after it.
void PrintersWindow::ChangeCheck() {
    if (!form_) {
        return;
    }
    for (auto& [field, f] : fields_) {
        const std::optional<std::string> message = form_->Message(field);
        f->SetInvalid(message.has_value());
        if (message) {
            notes_[field]->Error(*message);
        } else {
            notes_[field]->Show("", "", "", "");
        }
    }
    const bool valid = form_->AllValid();
    test_->setEnabled(valid);
    save_->setEnabled(valid);
    status_->SetText(form_->StatusLine());
    status_->setToolTip(QString());
}

// The one place that stores a profile. Returns nullopt, with the wrong fields marked, when the
// form is missing or invalid. An exception from the store goes to the caller before the form is
// told of a save, so the edits still count as unsaved.
std::optional<DaduzPrinterProfile> PrintersWindow::SaveNow() {
    PrintersWindow& w = *this;
    if (!w.form_) {
        return std::nullopt;
    }
    w.ChangeCheck();
    std::optional<DaduzPrinterProfile> profile = w.form_->Profile();
    if (!profile) {
        return std::nullopt;
    }
    const std::string queue = w.form_->Printer().Queue;
    // A damaged file is kept beside and replaced: the user was asked to save again.
    const DaduzPrinterProfile stored = w.damaged_ ? w.store_.UpdateOverDamaged(queue, *profile)
                                                : w.store_.Update(queue, *profile);
    // Reading back clears damaged_ once the file is good again, so the next save takes the
    // ordinary path.
    w.ReadSettings();
    // The form is given what the store returned, not what was sent, so later comparisons and the
    // preview rest on the stored values.
    w.form_->Stored(stored);
    w.ShowPreview(stored);
    w.routeHint_->SetText(DaduzSettingsForm::RouteHint(w.form_->Saved()));
    w.ChangeCheck();
    return stored;
}

Task<void> PrintersFlows::SaveAndClose(PrintersWindow& w) {
    Closed(w);
    co_return;
}

// An invalid form keeps the window open with its fields marked. After a save closeAllowed_ is set
// first, so closing asks nothing.
void PrintersFlows::Closed(PrintersWindow& w) {
    if (w.SaveNow()) {
        w.closeAllowed_ = true;
        w.close();
    }
}

// Saves before printing, so the label is made with the stored profile. Nothing is printed when the
// form can't be saved.
std::optional<PrintersFlows::TestCall> PrintersFlows::PrepareTest(PrintersWindow& w) {
    const std::optional<DaduzPrinterProfile> stored = w.SaveNow();
    if (!stored || !w.form_) {
        return std::nullopt;
    }
    return TestCall{w.form_->Printer(), *stored, "printers.", StatusReport(w)};
}

// Acts on what the user saw come out of the printer. The queue is compared with the form's because
// another printer may have been chosen while the question was open; an answer for the former one
// is dropped, as is a missing or unknown one.
void PrintersFlows::Answered(PrintersWindow& w, const std::string& queue, const std::optional<std::string>& answer) {
    if (!answer || !w.form_ || w.form_->Printer().Queue != queue) {
        return;
    }
    if (*answer == "yes") {
        w.status_->SetText("Ориентация настроена");
    } else if (*answer == "flip") {
        w.form_->Flip();
        if (w.exit_) {
            // Read after Flip, so the caption shows the new direction: the key "bottom" gives
            // kExitBottom, anything else kExitTop.
            w.exit_->SetDaduz(w.form_->ExitKey() == "bottom" ? DaduzSettingsForm::kExitBottom
                                                             : DaduzSettingsForm::kExitTop);
        }
        w.SaveNow();
        // Must follow SaveNow, whose ChangeCheck writes its own status line.
        w.status_->SetText("Напечатайте пробную этикетку ещё раз, чтобы проверить поворот.");
    } else if (*answer == "none") {
        // Tied to the queue, so ShowLink puts it in place of the link banner for this printer
        // alone.
        w.answerNote_ = {queue, "Этикетка не вышла. Проверьте питание принтера, крышку и рулон. Затем нажмите «Проверить связь»."};
        w.ShowLink();
    }
}

Task<void> PrintersFlows::TestLabel(PrintersWindow& w) {
    std::optional<TestCall> call = PrepareTest(w);
    if (!call) {
        co_return;
    }
    FlowContext flow;
    UiWindow* owner = &w;
    const std::optional<std::string> answer =
        co_await PrinterForm::TestDaduz(flow, w.dialogs_, owner, std::move(call->Prefix), call->Printer,
                                        call->Profile, w.dispatcher_, std::move(call->Report));
    Answered(w, call->Printer.Queue, answer);
    w.FollowJournal();
}

Task<void> PrintersFlows::ToggleDefault(PrintersWindow& w) {
    if (!w.form_) {
        co_return;
    }
    // Taken before the question, as the answer must apply to the printer whose box was clicked.
    const std::string queue = w.form_->Printer().Queue;
    const bool agreed = co_await w.LeaveForm();
    SetDefault(w, queue, agreed);
}

void PrintersFlows::SetDefault(PrintersWindow& w, const std::string& queue, bool agreed) {
    if (agreed) {
        const bool wasDefault = w.settings_.DaduzPrinter == queue;
        // Works as a switch: if this queue is already the default, nullopt clears it; otherwise
        // the queue takes the place of whichever was set.
        const std::optional<std::string> next = wasDefault ? std::nullopt : std::optional(queue);
        if (w.damaged_) {
            w.store_.SetDaduzPrinterOverDamaged(next);
        } else {
            w.store_.SetDaduzPrinter(next);
        }
        w.ReadSettings();
    }
    // The star moves, or the box goes back to what it was.
    w.FillRows();
    w.FillDetail();
}

// Returns true when the caller may go on and drop the form. With no form or no changes it asks
// nothing. Saving counts as consent only if it worked; cancelling or any other answer means stay.
Task<bool> PrintersFlows::LeaveForm(PrintersWindow& w) {
    if (!w.form_ || !w.form_->Differs()) {
        co_return true;
    }
    FlowContext flow;
    UnsavedQuestion q = Unsaved();
    const std::string answer = co_await Dialogs::Choice(flow, w.builder_.Context(), w, std::move(q.Id),
                                                        std::move(q.Title), std::move(q.Text), std::move(q.Choices));
    if (answer == "discard") {
        // The form is left as it is, still differing; the caller goes on to replace it or to
        // close.
        co_return true;
    }
    if (answer != "save") {
        co_return false;
    }
    std::exception_ptr failure = SaveCaught(w);
    if (!failure) {
        // Asked again after the save: true when no changes remain.
        co_return !w.form_ || !w.form_->Differs();
    }
    co_await Dialogs::Error(flow, w.builder_.Context(), w, failure, std::nullopt);
    co_return false;
}

PrintersFlows::UnsavedQuestion PrintersFlows::Unsaved() {
    return {"printers.unsaved", "Настройки принтера", "Сохранить настройки принтера?",
            {{"save", "Сохранить"}, {"discard", "Не сохранять"}, {"cancel", "Отмена"}}};
}

// Turns a failed save into a value, since LeaveForm has to await the error dialog and can't do so
// inside a catch block. Null means success. Running out of memory is not turned into a message but
// thrown on.
std::exception_ptr PrintersFlows::SaveCaught(PrintersWindow& w) {
    try {
        if (!w.SaveNow()) {
            // Invalid fields raise nothing in SaveNow, so an error is made here and both kinds of
            // failure reach the same dialog.
            return std::make_exception_ptr(InvalidDataError("Исправьте поля, отмеченные красным"));
        }
        return nullptr;
    } catch (const std::bad_alloc&) {
        throw;
    } catch (...) {
        return std::current_exception();
    }
}

Task<void> PrintersFlows::SelectAfterAsking(PrintersWindow& w, std::string queue) {
    // A click on the row already selected must not rebuild the form, which would lose the edits.
    if (w.selected_ == queue) {
        co_return;
    }
    const bool leave = co_await w.LeaveForm();
    if (leave) {
        w.Select(std::move(queue));
    }
}

void PrintersWindow::Select(std::string queue) {
    // The note about a label that did not come out belongs to one printer and is dropped on moving
    // to another. Choosing the same queue again keeps it.
    if (answerNote_ && answerNote_->first != queue)
        answerNote_.reset();
    selected_ = std::move(queue);
    FillRows();
    FillDetail();
}

// Forgets the old result first and redraws, so the user sees the printer as unchecked while the
// new check runs. The states are read anew, and a queue missing from them gives nullopt.
std::optional<PrinterQueueState> PrintersFlows::BeginCheck(PrintersWindow& w, const std::string& queue) {
    w.links_.erase(queue);
    w.ShowLink();
    w.FillRows();
    w.states_ = PrinterCatalog::States();
    if (auto it = w.states_.find(queue); it != w.states_.end()) {
        return it->second;
    }
    return std::nullopt;
}

Task<void> PrintersFlows::CheckLink(PrintersWindow& w, PrinterDescription printer) {
    const std::shared_ptr<bool> alive = w.alive_;
    // A new check outdates what the user said about the last label, and the note would otherwise
    // hide the new link banner.
    if (w.answerNote_ && w.answerNote_->first == printer.Queue)
        w.answerNote_.reset();
    std::optional<PrinterQueueState> state = BeginCheck(w, printer.Queue);
    std::string inventory = co_await ReadInventory();
    if (!*alive) {
        co_return;
    }
    PrinterLinkResult result = co_await CheckOne(printer, state, inventory, true);
    if (!*alive) {
        co_return;
    }
    // The result is stored under the queue the check began with, even if another printer is
    // selected by now.
    StoreLink(w, printer.Queue, std::move(result));
}

// Builds the page from entries already filtered for one printer, and refills journalTexts_ with
// the same rows. With no entries it returns early and journalTexts_ stays empty.
QWidget* PrintersWindow::JournalPage(const std::vector<JsonValue>& entries) {
    journalTexts_.clear();
    InterfaceStyles& styles = builder_.Styles();
    auto* frame = new QWidget;
    auto* margins = new QVBoxLayout(frame);
    margins->setContentsMargins(20, 16, 20, 16);
    if (entries.empty()) {
        margins->addWidget(DesignKit::ListFrame(
            styles, DesignKit::EmptyState(styles, "Нет заданий печати", "Содержимое этикеток в журнал не записывается",
                                          "printers.journal.empty", "empty-rows")));
        return frame;
    }
    auto* scroll = new QScrollArea;
    scroll->setObjectName("printers.journal.scroll");
    scroll->setWidgetResizable(true);
    scroll->setFrameShape(QFrame::NoFrame);
    auto* body = new QWidget;
    auto* column = new QVBoxLayout(body);
    column->setContentsMargins(0, 0, 0, 12);
    column->setSpacing(0);
    // The header's grips set the widths of every row, remembered under the list's key; the
    // columns live as long as the page.
    auto* keeper = new ColumnsKeeper(
        frame, std::make_unique<ListColumnRows>(builder_, "printers-journal", "130,*,80,190", 0));
    ListColumnRows* columns = keeper->columns.get();
    column->addWidget(columns->Header("printers.journal.columns", {"Время", "Задание", "Этикеток", "Итог"},
                                      QMargins(12, 0, 12, 0), 34));
    column->addWidget(DesignKit::Divider(styles, false));
    const LayoutCell cell{{0, 0, 8, 0}, Qt::AlignVCenter};
    int i = 0;
    for (const PrintersView::JournalRow& r : PrintersView::JournalRows(entries)) {
        const std::string id = "printers.journal.row." + std::to_string(i++);
        // i has already been raised, so it is 1 for the first row and no line is drawn; from the
        // second row on, a line goes above each.
        if (i > 1)
            column->addWidget(DesignKit::RowLine(styles, 12, 12));
        QWidget* row = columns->Row();
        row->setFixedHeight(32);
        row->setContentsMargins(12, 0, 12, 0);
        QtGridLayout* grid = ListColumnRows::Grid(row);
        grid->Add(WindowKit::Cell(builder_, id + ".time", r.Time, ""), 0, 0, 1, 1, cell);
        grid->Add(WindowKit::Cell(builder_, id + ".what", r.What, ""), 0, 1, 1, 1, cell);
        grid->Add(WindowKit::Cell(builder_, id + ".copies", r.Copies, ""), 0, 2, 1, 1, cell);
        auto* result = new QWidget;
        auto* line = new QHBoxLayout(result);
        line->setContentsMargins(0, 0, 0, 0);
        line->setSpacing(6);
        line->addWidget(new Dot(styles, r.Dot), 0, Qt::AlignVCenter);
        line->addWidget(WindowKit::Cell(builder_, id + ".result", r.Result, ""), 1);
        grid->Add(result, 0, 3, 1, 1, cell);
        column->addWidget(row);
        // The same four texts as in the cells, in column order, so JournalTexts can give them
        // without going through the widgets.
        journalTexts_.push_back({r.Time, r.What, r.Copies, r.Result});
    }
    UDaduz* note = builder_.Daduz("printers.journal.note", "Содержимое этикеток в журнал не записывается.", "secondary");
    note->setContentsMargins(12, 10, 12, 0);
    column->addWidget(note);
    column->addStretch(1);
    scroll->setWidget(body);
    margins->addWidget(DesignKit::ListFrame(styles, scroll));
    return frame;
}

std::vector<std::vector<std::string>> PrintersWindow::JournalTexts() const { return journalTexts_; }

}  // namespace daduz
