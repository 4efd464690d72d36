#include "app/window/ShellQueueRun.h"

#include <algorithm>
#include <chrono>
#include <exception>
#include <string_view>
#include <thread>
#include <utility>

#include <QTimer>

#include "app/queue/PrintMode.h"
#include "app/queue/QueuePrinterFocus.h"
#include "app/queue/QueueWindow.h"
#include "app/queue/ReprintDialog.h"
#include "app/window/PraloShell.h"
#include "app/window/ShellIntegrations.h"
#include "output/IOutputOwner.h"
#include "core/base/Errors.h"
#include "output/OutputTables.h"
#include "output/PreparedLabels.h"
#include "output/PrintGroups.h"
#include "output/PrintPresets.h"
#include "output/PrintRun.h"
#include "queue/QueueRunFlow.h"
#include "queue/QueueRunPrepare.h"
#include "queue/QueueRunRules.h"
#include "queue/TableRowsPrint.h"
#include "ui/model/windows/Dialogs.h"
#include "ui/qt/base/QtWindow.h"

namespace daduz {

namespace {

QueueRunFlow::SendHooks::Snapshot SnapshotOf(QueueRunPages pages) {
    return {std::move(pages.labels),
            std::make_shared<const std::vector<QueuePartSpan>>(std::move(pages.parts)),
            std::move(pages.current)};
}

std::string CurrentTab(PraloShell& shell) {
    IShellDocuments* documents = shell.Documents();
    return documents ? documents->CurrentWorkspace() : std::string();
}

// GCC 12 destroys the temporaries of a co_await expression twice and mishandles lambdas
// made inside a coroutine: the flows here name every awaited task first, and the lambdas
// they hand on are made in plain functions.
Task<int> Pause() {
    return Background([] {
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
        return 0;
    });
}

Task<void> Nothing() {
    return []() -> Task<void> { co_return; }();
}

// The documents switch tabs in a flow of their own: the send waits for the tab to become
// current, at most a few seconds (a tab that closed meanwhile never does).
Task<bool> SwitchTo(PraloShell& shell, std::string tab) {
    IShellDocuments* documents = shell.Documents();
    if (documents == nullptr)
        co_return false;
    documents->SwitchTab(tab);
    for (int i = 0; i < 250 && CurrentTab(shell) != tab; ++i) {
        Task<int> pausing = Pause();
        co_await std::move(pausing);
    }
    co_return CurrentTab(shell) == tab;
}

Task<bool> DropChanged(Task<bool> checking, ShellQueueRun* run, std::shared_ptr<bool> alive) {
    const bool checked = co_await std::move(checking);
    if (!*alive)
        co_return false;
    if (!checked)
        run->Dropped();
    co_return checked;
}

// Outside a run the tables are read again before a send; a change drops the snapshots and
// the screen shows the new data. Made outside a coroutine: GCC 12 mishandles lambdas made
// inside one.
Task<bool> Recheck(ShellQueueRun* run, std::shared_ptr<bool> alive, IOutputOwner* output,
                   UiWindow* owner, PrintMode* mode) {
    std::function<bool()> still = [alive, mode] { return *alive && mode->On(); };
    Task<bool> checking = QueueRunPrepare::Recheck(output, owner, std::move(still), mode->Accepted());
    return DropChanged(std::move(checking), run, std::move(alive));
}

}  // namespace

ShellQueueRun::ShellQueueRun(PraloShell& shell, QueueRunOutput output, PrintMode& mode)
    : shell_(shell), output_(std::move(output)), mode_(mode) {}

ShellQueueRun::~ShellQueueRun() {
    *alive_ = false;
}

UiWindow& ShellQueueRun::Owner() {
    if (QtWindow* screen = mode_.Screen())
        return *screen;
    return output_.Owner->PrintOwner();
}

Task<void> ShellQueueRun::Start(std::vector<QueueDaduz> entries) {
    // A second press while a run or a reprint goes starts nothing: the entries' states and
    // the snapshot are theirs.
    if (running_)
        co_return;
    running_ = true;
    std::shared_ptr<bool> alive = alive_;
    std::exception_ptr failure;
    try {
        // Out of the start button's handler first: the tab switches and rebuilds of the run
        // replace the screen's content, that button with it.
        co_await Yield{};
        if (!*alive)
            co_return;
        Task<void> going = Go(std::move(entries));
        co_await std::move(going);
    } catch (const OperationCancelled&) {
    } catch (...) {
        failure = std::current_exception();
    }
    if (*alive)
        Done(failure);
}

// The start's frame again, not one helper taking the body: GCC 12 destroys a lambda passed
// by value to a coroutine twice.
Task<void> ShellQueueRun::Reprint(QueueDaduz entry) {
    if (running_)
        co_return;
    running_ = true;
    std::shared_ptr<bool> alive = alive_;
    std::exception_ptr failure;
    try {
        co_await Yield{};
        if (!*alive)
            co_return;
        Task<void> again = Again(std::move(entry));
        co_await std::move(again);
    } catch (const OperationCancelled&) {
    } catch (...) {
        failure = std::current_exception();
    }
    if (*alive)
        Done(failure);
}

void ShellQueueRun::Done(const std::exception_ptr& failure) {
    running_ = false;
    if (focusPrinter_) {
        // After the rebuilds the run asked for: the picker they make gets the keyboard.
        focusPrinter_ = false;
        QueuePrinterFocus::Move(mode_);
    }
    if (failure)
        shell_.Error(failure);
}

Task<void> ShellQueueRun::Again(QueueDaduz entry) {
    QueueRunFlow::ReprintHooks hooks;
    hooks.printChosen = [this](const LastQueueJobs::Record& record) { return PrintRecorded(record); };
    UiBuilder* builder = &shell_.Builder();
    hooks.ask = [this, builder](std::string name, int64_t pieces) {
        return ReprintDialog::Ask(*builder, Owner(), std::move(name), pieces, 0);
    };
    hooks.send = [this](const QueueDaduz& sent, bool limited, int64_t limit) {
        return Send(sent, limited, limit, std::nullopt);
    };
    hooks.sent = [this](const QueueDaduz& sent) {
        mode_.State().entryStates[sent.Id()] = QueueRunRules::kSent;
        Refresh(true);
    };
    // Made outside a coroutine: GCC 12 mishandles lambdas made inside one.
    return QueueRunFlow::Reprint(std::move(entry), jobs_, std::move(hooks));
}

Task<void> ShellQueueRun::Go(std::vector<QueueDaduz> entries) {
    if (mode_.State().source.starts_with("ship:")) {
        // Shipments print through their own sends, not built yet.
        shell_.SetStatus(PrintMode::kLater);
        return Nothing();
    }
    QueueRunFlow::StartHooks hooks;
    hooks.sourcesLoading = [this] { return mode_.SourcesLoading(); };
    hooks.askBeforeResend = [this](std::vector<QueueDaduz> items) {
        return AskBeforeResend(std::move(items));
    };
    hooks.prepare = [this](QueueRunRules::Entries run) { return Prepare(std::move(run)); };
    hooks.beginRun = [this] { warnings_.emplace(); };
    hooks.run = [this](QueueRunRules::Entries run) { return Run(std::move(run)); };
    std::shared_ptr<bool> alive = alive_;
    hooks.cleanUp = [this, alive] {
        if (*alive)
            CleanUp();
    };
    // Without the entries' kept states: a long queue's were copied for nothing.
    return QueueRunFlow::Start(QueueRunRules::Settings(mode_.State()), std::move(entries),
                               std::move(hooks));
}

void ShellQueueRun::Dropped() {
    pages_ = {};
    Refresh();
}

void ShellQueueRun::CleanUp() {
    warnings_.reset();
    pages_ = {};
    run_.reset();
    Refresh(true);
}

void ShellQueueRun::Refresh(bool printed) {
    // Posted: a run can begin inside the start button's own handler, which a rebuild at
    // once would delete under it.
    QTimer::singleShot(0, &shell_, [this, alive = alive_, printed] {
        if (!*alive)
            return;
        if (printed)
            mode_.RunEnded();
        else
            mode_.BuildQueue();
    });
}

Task<std::optional<std::vector<QueueDaduz>>> ShellQueueRun::AskBeforeResend(
    std::vector<QueueDaduz> items) {
    UiContext* context = &shell_.Context();
    UiWindow* owner = &Owner();
    PrintMode* mode = &mode_;
    // Read where the states are kept, a part at a time: a copy of a long queue's states, or
    // 100,000 lookups at once, held the window.
    return QueueRunRules::AskBeforeResend(
        std::move(items),
        [mode, alive = alive_]() -> const RunKeepingStates::States* {
            return *alive ? &mode->State().entryStates : nullptr;
        },
        [context, owner](int64_t sent, int64_t others) {
            return QueueRunFlow::AskResend(FlowContext{}, *context, *owner, sent, others);
        });
}

Task<bool> ShellQueueRun::Prepare(QueueRunRules::Entries run) {
    std::shared_ptr<bool> alive = alive_;
    std::function<bool()> still = StillOn();
    Task<std::optional<QueueRunPages>> preparing =
        QueueRunPrepare::Prepare(output_.Owner, &Owner(), QueueRunRules::Settings(mode_.State()),
                                 std::move(run), std::move(still), mode_.Accepted());
    std::optional<QueueRunPages> pages = co_await std::move(preparing);
    if (!*alive)
        co_return false;
    if (!pages) {
        // The screen shows what the tables hold now.
        pages_ = {};
        Refresh();
        co_return false;
    }
    pages_ = SnapshotOf(std::move(*pages));
    co_return true;
}

Task<void> ShellQueueRun::Run(QueueRunRules::Entries run) {
    // Kept on the object, not captured from the frame: the sends read it after each await.
    run_ = std::move(run);
    // Each entry's key made as its part of the states is kept.
    return RunKeepingStates::Run(
        mode_.State().entryStates, run_->size(),
        [entries = run_](size_t i) { return (*entries)[i].Id(); }, [this] { return SendAll(); },
        [this] { Refresh(); });
}

std::function<bool()> ShellQueueRun::StillOn() {
    return [this, alive = alive_] { return *alive && mode_.On(); };
}

Task<void> ShellQueueRun::SendAll() {
    if (mode_.State().stepwise)
        return Stepwise();
    // The run's entries go to its sends whole, not copied: 100,000 took 21 ms.
    return QueueRunRules::Run(
        mode_.State().entryStates, mode_.State().source, run_,
        [this](const QueueDaduz& entry, std::optional<std::set<int32_t>> rows) {
            return Send(entry, false, 0, std::move(rows));
        },
        [this] { Refresh(); });
}

Task<void> ShellQueueRun::Stepwise() {
    UiBuilder* builder = &shell_.Builder();
    std::shared_ptr<bool> alive = alive_;
    // By index into the run's entries, kept on the object for the window's life.
    QueueRunFlow::StepSend send = [this, alive](size_t index) -> Task<bool> {
        if (!*alive || !run_ || index >= run_->size())
            return []() -> Task<bool> { co_return false; }();
        return Send((*run_)[index], false, 0, std::nullopt);
    };
    auto refresh = [this] { Refresh(); };
    auto open = [this, builder, send, refresh](QueueStepwise& window) {
        return QueueWindow::Show(*builder, Owner(), window, send, mode_.State().entryStates,
                                 refresh);
    };
    return QueueRunFlow::Stepwise(QueueStepwise::ItemsOf(*run_), send, mode_.State().entryStates,
                                  refresh, open);
}

Task<void> ShellQueueRun::PrintRecorded(LastQueueJobs::Record record) {
    if (!reprints_)
        reprints_ = ShellIntegrations::ReprintContexts(shell_.Builder());
    // The same labels with the same codes and numbers, on the queue's own target: the queue's
    // printer need not be a saved label printer, and its settings apply as for the run.
    ReprintOutput::Context context = reprints_(Owner());
    PrintMode* mode = &mode_;
    context.QueueTarget = [mode](const DaduzPrinterRoute::Size&) { return mode->QueueTarget(); };
    // Not a coroutine: GCC 12 mishandles lambdas made inside one.
    return ReprintOutput::PrintChosen(std::move(context), std::move(record.jobId),
                                      std::move(record.positions), {}, {}, true);
}

namespace {

Task<QueueRunFlow::SendHooks::Snapshot> Ready(QueueRunFlow::SendHooks::Snapshot snapshot) {
    co_return snapshot;
}

Task<QueueRunFlow::SendHooks::Snapshot> Made(Task<QueueRunPages> making) {
    QueueRunPages made = co_await std::move(making);
    co_return SnapshotOf(std::move(made));
}

Task<bool> Delivered(Task<bool> sending, std::shared_ptr<bool> alive) {
    const bool delivered = co_await std::move(sending);
    co_return *alive && delivered;
}

}  // namespace

Task<bool> ShellQueueRun::Send(QueueDaduz entry, bool limited, int64_t limit,
                               std::optional<std::set<int32_t>> rows) {
    QueueRunFlow::SendHooks hooks = SendHooksFor(entry);
    return Delivered(QueueRunFlow::Send(std::move(hooks), jobs_, std::move(entry), limited, limit,
                                        std::move(rows)),
                     alive_);
}

// Made outside a coroutine: GCC 12 mishandles lambdas made inside one.
QueueRunFlow::SendHooks ShellQueueRun::SendHooksFor(const QueueDaduz& entry) {
    PraloShell* shell = &shell_;
    QueueRunOutput* output = &output_;
    PrintMode* mode = &mode_;
    std::shared_ptr<bool> alive = alive_;
    QueueRunFlow::SendHooks hooks;
    hooks.isCurrent = [shell](const std::string& tab) { return CurrentTab(*shell) == tab; };
    hooks.switchTab = [shell](const std::string& tab) { return SwitchTo(*shell, tab); };
    hooks.hasDocument = [output] { return output->Owner->OpenLabel() != nullptr; };
    QueueRunFlow::SendHooks::Snapshot* pages = &pages_;
    hooks.inRun = [pages] { return pages->labels != nullptr; };
    UiWindow* dialogs = &Owner();
    hooks.recheckTables = [this, alive, output, mode, dialogs] {
        return Recheck(this, alive, output->Owner, dialogs, mode);
    };
    hooks.target = [mode] { return mode->QueueTarget(); };
    bool* focus = &focusPrinter_;
    hooks.focusPrinter = [focus] { *focus = true; };
    const DaduzSize size = PrintGroups::LabelSize(*entry.Doc);
    hooks.sizeMm = [size] { return std::make_pair(size.Width, size.Height); };
    hooks.lastPreset = []() -> std::optional<JsonValue> {
        const JsonValue root = PrintPresets::Read(false);
        const JsonValue* last = root.IsObject() ? root.Find("last") : nullptr;
        if (last == nullptr || !last->IsObject())
            return std::nullopt;
        return *last;
    };
    hooks.turn = [output] { return output->Print->Turn; };
    hooks.used = [output](const PrintTarget& used) {
        output->Print->Media = "roll";
        output->Print->LastTarget = used;
    };
    hooks.input = [shell, output, mode](const QueueDaduz& sent,
                                        const std::optional<std::set<int32_t>>& rows) {
        // The queue prints on the roll: its labels are never laid out on sheets.
        output->Print->Media = "roll";
        // Rows of a table print as the print window would print them, as one job.
        if (std::optional<PrintWindowInput> table =
                TableRowsPrint::QueueInput(output->RunContext(), sent, rows))
            return std::move(*table);
        PrintWindowInput input;
        input.Doc = sent.Doc;
        input.DaduzRows = QueueSendRules::DocumentRows(mode->State(), sent);
        input.RowName = [](int32_t) { return std::string(); };
        const int32_t copies = static_cast<int32_t>(input.DaduzRows.size());
        std::shared_ptr<const JsonValue> document = sent.Doc;
        const std::string tab = sent.TabId;
        // A run's tab tells the run when its labels begin to go out.
        std::function<void()> begins = QueueRunControl::Beginning();
        input.Deliver = [shell, output, document, copies, tab, begins](
                            PrintWindowJob job, std::optional<PrintTarget> target,
                            PrintGroupList groups,
                            std::optional<Paths::Selection> pdf) -> Task<bool> {
            // The tab must stay the one switched to while its labels go out.
            const std::string change = output->Owner->ChangeKey();
            std::function<bool()> still = [shell, output, tab, change] {
                return output->Owner->OpenLabel() != nullptr && CurrentTab(*shell) == tab &&
                       output->Owner->ChangeKey() == change;
            };
            std::vector<PrintRow> labels{{document, "daduz", copies}};
            PrintRun::Context context = output->RunContext();
            context.Begins = begins;
            return PrintRun::DeliverJob(std::move(context), std::move(labels), std::move(job),
                                        std::move(target), std::move(groups), std::move(pdf), {},
                                        std::move(still), document);
        };
        return input;
    };
    // Over the window that owns the run's questions when the message comes.
    hooks.message = [this, alive, output](const std::string& text) {
        if (!*alive)
            return;
        daduz::Start(Dialogs::Message(FlowContext{}, output->Owner->Context(), Owner(), text,
                                      std::nullopt, "Понятно"));
    };
    hooks.sheets = [output](const PrintWindowInput& input, const PrintWindowJob& job,
                            const PrintTarget&) {
        std::optional<std::string> tooMany;
        PrintGroupList sheets =
            PrintGroups::JobSheets(input.DaduzRows, input.SelectedRows, job, false, tooMany);
        output->Print->TooMany = tooMany;
        if (tooMany)
            throw InvalidDataError(*tooMany);
        return sheets;
    };
    hooks.snapshot = [mode, pages](const QueueDaduz& sent,
                                   const std::optional<std::set<int32_t>>& rows) {
        if (pages->labels)
            return Ready(*pages);
        // Outside a run: the entries this send prints, prepared now.
        std::vector<QueueDaduz> printed;
        if (rows) {
            for (const QueueDaduz& other : mode->Entries())
                if (other.TabId == sent.TabId && other.Row >= 0 && rows->contains(other.Row))
                    printed.push_back(other);
        } else {
            printed.push_back(sent);
        }
        return Made(QueueRunPrepare::SendPages(mode->State(), std::move(printed)));
    };
    hooks.still = [alive, shell, output](const std::string& tab) {
        return *alive && output->Owner->OpenLabel() != nullptr && CurrentTab(*shell) == tab;
    };
    QueueRunRules::Entries* run = &run_;
    hooks.run = [run] { return *run; };
    hooks.entries = [mode]() -> const std::vector<QueueDaduz>& { return mode->Entries(); };
    hooks.prepare = [](const std::vector<const JsonValue*>& documents) {
        return PrintRun::PrepareLabels(documents);
    };
    return hooks;
}

}  // namespace daduz
