/*
 * Places pictures and single PDF pages into the open label and edits the label background, as
 * coroutines that must survive the window closing or the label changing while they wait.
 * InsertEditorImage asks for a file and hands it to InsertImageFile, which imports a plain picture
 * directly and takes a PDF through StartPdf, ChooseEditorPdfPage and PreparePage. The state shared
 * between calls hangs on the window as a PictureState child, so after a wait it may be touched
 * only while a QPointer to the window still holds. StopPdfForQuit reaches the running work through
 * the stop source kept there.
 */
#include "app/window/PictureFlows.h"

#include <QPointer>
#include <QTimer>

#include <future>
#include <memory>
#include <vector>

#include "app/authoring/ColorPopup.h"
#include "app/authoring/PdfPageWindow.h"
#include "authoring/PdfPageSource.h"
#include "authoring/PictureRules.h"
#include "core/base/Errors.h"
#include "core/base/FromFuture.h"
#include "core/json/ValueRules.h"
#include "editor/StageEditor.h"
#include "render/pdf/PdfCancelled.h"
#include "render/pdf/PdfPages.h"
#include "authoring/GuardedRunner.h"
#include "ui/qt/base/QtExecutor.h"
#include "ui/qt/base/QtWindow.h"
#include "ui/qt/controls/BusySpinner.h"
#include "ui/qt/controls/UDaduz.h"
#include "ui/qt/controls/UScroll.h"
#include "ui/qt/controls/UiBuilder.h"
#include "ui/qt/layouts/QtDockLayout.h"
#include "ui/qt/windows/NativeDialog.h"
#include "templates/SymbolImport.h"
#include "ui/qt/base/QtChildren.h"

namespace daduz {

namespace {

constexpr const char* kStateName = "editor.pictures";
constexpr const char* kWaitId = "editor.status.pdf-wait";
constexpr int kWaitAfterMs = 350;

// What the window keeps for the picture flows: the current PDF work, the wait line, the
// prompts.
class PictureState final : public QObject {
  public:
    // The object name is what StateOf searches by; without it each call would add another state to
    // the window.
    explicit PictureState(QObject* parent) : QObject(parent) { setObjectName(kStateName); }
    // Empty when no PDF work runs. Flows compare this pointer with their own source to see whether
    // the slot is still theirs before clearing it.
    std::shared_ptr<std::stop_source> Current;
    QWidget* Wait = nullptr;
    PictureFlows::Prompts Prompts;
};

// Creates the state on first use, so even a plain query such as PdfWorkRunning may add it. The
// reference lives as long as the window.
PictureState& StateOf(IPictureFlowsOwner& shell) {
    if (auto* state = ChildOf<PictureState>(shell.PictureWindow(), kStateName, Qt::FindDirectChildrenOnly))
        return *state;
    return *new PictureState(&shell.PictureWindow());
}

GuardedRunner& Runner(IPictureFlowsOwner& shell) { return shell.ActionRunner(); }

Task<void> Delay(QObject* context, int ms) {
    CompletionSource<> source;
    auto done = source.Wait();
    QTimer::singleShot(ms, context, [source]() mutable { source.SetResult(); });
    co_await std::move(done);
}

// Swaps the status message and the wait line. The line is built the first time it is turned on and
// reused later; turning it off before it was ever built changes nothing.
void ShowWait(IPictureFlowsOwner& shell, bool on) {
    PictureState& state = StateOf(shell);
    UDaduz* status = shell.StatusMessage();
    if (on && !state.Wait && status) {
        // With any other layout no line is made, and the function returns below with the message
        // left visible.
        if (auto* dock = dynamic_cast<QtDockLayout*>(status->parentWidget()->layout())) {
            state.Wait = BusySpinner::Line(shell.Builder(), kWaitId, PictureRules::kWaitText);
            state.Wait->hide();
            dock->Add(state.Wait, QtDockLayout::Side::Left, LayoutCell{QMargins(8, 0, 0, 0), Qt::AlignVCenter});
        }
    }
    if (!state.Wait)
        return;
    state.Wait->setVisible(on);
    // When the wait ends, a standing error text keeps the message hidden, so the two do not show
    // together.
    if (status && (on || shell.StatusError().empty()))
        status->setVisible(!on);
}

// Work for the worker pool, its result or failure in the future.
template <class T>
std::future<T> OnPool(std::function<T()> work) {
    // std::promise can only be moved; sharing it keeps the posted lambda copyable.
    auto promise = std::make_shared<std::promise<T>>();
    std::future<T> future = promise->get_future();
    Executor::Pool().Post([promise, work = std::move(work)] {
        try {
            promise->set_value(work());
        } catch (...) {
            // The failure travels in the future and is thrown again where the result is taken, not
            // on the pool thread.
            promise->set_exception(std::current_exception());
        }
    });
    return future;
}

// The PDF work with the wait line after 0.35 s; the line goes again whatever the outcome.
template <class T>
Task<T> WithPdfWait(IPictureFlowsOwner& shell, Task<T> work) {
    QPointer<QtWindow> guard(&shell.PictureWindow());
    IPictureFlowsOwner* flows = &shell;
    // A child of the window, so it is destroyed with it; that is why it is deleted below only
    // while the guard holds.
    auto* timer = new QTimer(&shell.PictureWindow());
    timer->setSingleShot(true);
    QObject::connect(timer, &QTimer::timeout, &shell.PictureWindow(), [guard, flows] {
        if (guard)
            ShowWait(*flows, true);
    });
    // Work that ends after 200 ms deletes the timer before it fires and the line never appears;
    // work of 900 ms shows it for about 550 ms.
    timer->start(kWaitAfterMs);
    std::optional<T> result;
    std::exception_ptr failure;
    try {
        result.emplace(co_await std::move(work));
    } catch (...) {
        // Kept rather than thrown at once, so that success and failure both pass through the
        // clean-up below.
        failure = std::current_exception();
    }
    if (guard) {
        // Deleted before the line is hidden, so a late timeout cannot bring it back.
        delete timer;
        ShowWait(shell, false);
    }
    if (failure)
        std::rethrow_exception(failure);
    co_return std::move(*result);
}

}  // namespace

PictureFlows::Prompts& PictureFlows::PromptsOf(IPictureFlowsOwner& shell) { return StateOf(shell).Prompts; }

bool PictureFlows::PdfWorkRunning(IPictureFlowsOwner& shell) {
    return static_cast<bool>(StateOf(shell).Current);
}

QWidget* PictureFlows::WaitLine(IPictureFlowsOwner& shell) { return StateOf(shell).Wait; }

Task<void> PictureFlows::InsertEditorImage(IPictureFlowsOwner& shell) {
    if (!shell.LabelOpen())
        co_return;
    // Taken before the panel opens; InsertImageFile compares it again, so a file chosen for one
    // label does not land in another.
    const std::string context = shell.Editor().Context();
    std::function<Task<std::optional<std::string>>()> panel = StateOf(shell).Prompts.OpenPanel;
    if (!panel) {
        QPointer<QWidget> owner(&shell.PictureWindow());
        UiBuilder* builder = &shell.Builder();
        panel = [owner, builder] {
            return NativeDialog::OpenFile(*builder, owner.data(), PictureRules::kPanelTitle,
                                          PictureRules::kFilterName,
                                          {"*.png", "*.jpg", "*.jpeg", "*.pdf"});
        };
    }
    Task<std::optional<std::string>> showing =
        shell.Builder().NativeDialog<std::optional<std::string>>(std::move(panel));
    const std::optional<std::string> chosen = co_await std::move(showing);
    if (!chosen)
        co_return;
    // No value means the panel was cancelled and ends quietly, while an empty path is an error the
    // caller gets.
    if (chosen->empty())
        throw PraloError("LOCAL_FILE_REQUIRED", "");
    Paths::Selection file = Paths::Selection::Make(*chosen, false);
    // Read before the selection is moved into the next call.
    const std::string name = SymbolImport::FileName(file.Path);
    Task<void> inserting = InsertImageFile(shell, std::move(file), name, context, std::nullopt);
    co_await std::move(inserting);
}

namespace {

struct PdfStart {
    PdfPageSource Source;
    PdfPages::PageInfo Info;
};

// The file read once and its page count, on the workers.
Task<PdfStart> StartPdf(Paths::Selection file, std::stop_token stop) {
    // Captures the selection by value, because the work runs on another thread and may outlast
    // this coroutine.
    std::function<PdfPageSource()> read = [file] { return PdfPageSource::Of(file); };
    std::future<PdfPageSource> reading = OnPool(std::move(read));
    Task<PdfPageSource> readingDone = FromFuture(std::move(reading), stop);
    PdfStart start;
    start.Source = co_await std::move(readingDone);
    // Inspects the bytes just read, not the file, so the page count belongs to the same content
    // that is drawn later.
    std::future<PdfPages::PageInfo> inspecting = PdfPages::InspectBytes(start.Source.Bytes, 1, stop);
    Task<PdfPages::PageInfo> inspected = FromFuture(std::move(inspecting), stop);
    start.Info = co_await std::move(inspected);
    co_return start;
}

// The chosen page drawn from the bytes read first, the file confirmed unchanged and the
// picture checked, all on the workers: the interface thread only places it.
Task<CheckedPicture> PreparePage(PdfPageSource source, Paths::Selection file, int page,
                                 std::stop_token stop) {
    std::future<PdfPages::PageImage> rendering =
        PdfPages::RenderPicture(source.Bytes, page, PictureRules::kPageLongest, stop);
    Task<PdfPages::PageImage> rendered = FromFuture(std::move(rendering), stop);
    const PdfPages::PageImage image = co_await std::move(rendered);
    // Copies everything it needs for the worker thread. Confirm runs after drawing, so a change
    // made to the file during the drawing is covered too.
    std::function<CheckedPicture()> confirm = [source, file, image] {
        return source.Confirm(file, image);
    };
    std::future<CheckedPicture> confirming = OnPool(std::move(confirm));
    Task<CheckedPicture> confirmed = FromFuture(std::move(confirming), stop);
    const CheckedPicture picture = co_await std::move(confirmed);
    co_return picture;
}

}  // namespace

Task<void> PictureFlows::InsertImageFile(IPictureFlowsOwner& shell, Paths::Selection file,
                                         std::string name, std::string context,
                                         std::optional<MmPoint> drop) {
    if (!shell.LabelOpen() || shell.Editor().Context() != context)
        co_return;
    // A plain picture is imported in this same call, with no wait line, stop source or page
    // question; a failure goes straight to the caller.
    if (!PictureRules::Pdf(file.Path)) {
        shell.Editor().Import(file, drop);
        co_return;
    }
    // Owned by the window: after each wait it may be followed only once the guard has been
    // checked.
    PictureState* state = &StateOf(shell);
    QPointer<QtWindow> guard(&shell.PictureWindow());
    auto source = std::make_shared<std::stop_source>();
    state->Current = source;
    const std::stop_token stop = source->get_token();
    std::exception_ptr failure;
    try {
        Task<PdfStart> starting = StartPdf(file, stop);
        Task<PdfStart> started = WithPdfWait(shell, std::move(starting));
        const PdfStart start = co_await std::move(started);
        std::optional<int> page;
        // Reading may have taken long enough for the window to close or the label to change; then
        // no page is asked for and nothing is inserted.
        if (guard && shell.Editor().Context() == context) {
            if (start.Info.Count == 1) {
                // A single page leaves nothing to choose, so the question is skipped.
                page = 1;
            } else {
                Task<std::optional<int>> choosing =
                    ChooseEditorPdfPage(shell, name, start.Info.Count, stop, start.Source.Bytes);
                page = co_await std::move(choosing);
            }
        }
        // The page is empty when the choice was cancelled. The context is compared once more,
        // since the label can change while the question is open.
        if (page && guard && shell.Editor().Context() == context) {
            Task<CheckedPicture> preparing = PreparePage(start.Source, file, *page, stop);
            Task<CheckedPicture> prepared = WithPdfWait(shell, std::move(preparing));
            const CheckedPicture picture = co_await std::move(prepared);
            // Cleared before the import, so placing the finished picture no longer counts as PDF
            // work that a quit would stop.
            if (guard && state->Current == source)
                state->Current.reset();
            if (guard && shell.LabelOpen() && shell.Editor().Context() == context)
                shell.Editor().ImportChecked(picture, PictureRules::PageName(name, *page), false,
                                             drop);
        }
    } catch (...) {
        failure = std::current_exception();
    }
    // Covers the ways out that skipped the clearing above: a failure, a cancelled choice or a
    // changed label. A newer insertion's source is left alone.
    if (guard && state->Current == source)
        state->Current.reset();
    // Only quitting cancels PDF work: it is not reported.
    if (failure && !PdfCancelled::Stopped(failure))
        std::rethrow_exception(failure);
}

Task<std::optional<int>> PictureFlows::ChooseEditorPdfPage(IPictureFlowsOwner& shell, std::string name,
                                                           int count, std::stop_token stop,
                                                           PdfPages::Bytes bytes) {
    // A replaced prompt gets no page bytes, only the name, the count and the stop token.
    if (const auto& choose = StateOf(shell).Prompts.ChoosePage) {
        Task<std::optional<int>> chosen = choose(std::move(name), count, stop);
        co_return co_await std::move(chosen);
    }
    PdfPageWindow::PageCheck check;
    // Without bytes the check stays empty and the window opens without one.
    if (bytes)
        check = PdfPageWindow::ChecksOf(bytes);
    Task<std::optional<int>> chosen =
        PdfPageWindow::Choose(shell.Builder(), shell.PictureWindow(), std::move(name), count, stop, std::move(check));
    co_return co_await std::move(chosen);
}

Task<void> PictureFlows::StopPdfForQuit(IPictureFlowsOwner& shell) {
    PictureState& state = StateOf(shell);
    GuardedRunner& runner = Runner(shell);
    if (!runner.Busy() || !state.Current)
        co_return;
    // Raised before the stop is requested, so the flag already stands when the cancelled work
    // unwinds.
    runner.StoppingForQuit = true;
    state.Current->request_stop();
    QPointer<QtWindow> guard(&shell.PictureWindow());
    // 80 steps of 25 ms make the 2 s limit. The guard is tested before the runner, which must not
    // be asked once the window is gone.
    for (int step = 0; step < 80 && guard && runner.Busy(); ++step) {
        Task<void> waiting = Delay(&shell.PictureWindow(), 25);
        co_await std::move(waiting);
    }
    // Lowered after a timeout as well, not only when the action ended.
    if (guard)
        runner.StoppingForQuit = false;
}

Task<void> PictureFlows::EditDaduzFill(IPictureFlowsOwner& shell) {
    if (!shell.LabelOpen() || ColorPopup::RaiseOpen())
        co_return;
    shell.ClearStatusError();
    QPointer<QtWindow> guard(&shell.PictureWindow());
    StageEditor& editor = shell.Editor();
    const std::optional<JsonValue> document = editor.DocumentBase().Current();
    if (!document)
        co_return;
    // The id and generation identify the label the popup was opened for and are compared again
    // before the edit.
    const std::string id = ValueRules::S(*document, "id");
    const int64_t generation = editor.DocumentBase().Generation();
    // Made once and used by both the preview and the final edit, so both paint with the same
    // element.
    const JsonValue made = editor.NewElement("daduzFill");
    std::optional<JsonValue> chosen;
    std::exception_ptr failure;
    try {
        editor.BeginPaintPreview();
        // Refers to locals of this coroutine, which stay alive because it is suspended while the
        // popup is open.
        ColorPopup::Live live = [&editor, &made](const JsonValue& colour) {
            editor.PreviewPaint(
                [&](JsonValue& tree) { PictureRules::PaintBackground(tree, colour, made); });
        };
        const JsonValue start = PictureRules::BackgroundStart(*document);
        Task<std::optional<JsonValue>> editing =
            ColorPopup::Edit(shell.Builder(), &shell.SavedColors(), PictureRules::kBackgroundTitle,
                             start, std::move(live), &shell.PictureWindow(), nullptr);
        chosen = co_await std::move(editing);
    } catch (...) {
        failure = std::current_exception();
    }
    // The window went away with the popup: nothing of it is left to touch.
    if (!guard)
        co_return;
    // The preview ends before the outcome is looked at, so failure, cancelling and a changed label
    // leave none of it behind.
    editor.EndPaintPreview(true);
    if (failure) {
        shell.ShowFailure(failure);
        co_return;
    }
    const std::optional<JsonValue> now = editor.DocumentBase().Current();
    // If the user switches to another label with the popup open, the ids differ and the chosen
    // colour is dropped.
    if (!chosen || !shell.LabelOpen() || !now || ValueRules::S(*now, "id") != id ||
        editor.DocumentBase().Generation() != generation)
        co_return;
    const JsonValue colour = *chosen;
    // Repeats the preview's painting as a real edit on the current tree.
    editor.Edit([&](JsonValue& tree) { PictureRules::PaintBackground(tree, colour, made); });
    shell.KeepWorkingColor("fill", colour);
    editor.Notify();
}

}  // namespace daduz
