#include "app/window/PictureFlows.h"

#include <QDragEnterEvent>
#include <QDragMoveEvent>
#include <QDropEvent>
#include <QMimeData>
#include <QPointer>
#include <QTimer>

#include <future>
#include <memory>
#include <vector>

#include "app/authoring/ColorPopup.h"
#include "app/authoring/PdfPageWindow.h"
#include "app/canvas/PaperCanvas.h"
#include "app/commands/MainCommands.h"
#include "authoring/PdfPageSource.h"
#include "authoring/PictureRules.h"
#include "core/base/Errors.h"
#include "core/base/FromFuture.h"
#include "core/json/ValueRules.h"
#include "editor/StageEditor.h"
#include "home/FileDrops.h"
#include "render/pdf/PdfCancelled.h"
#include "render/pdf/PdfPages.h"
#include "ui/model/appearance/InterfaceStyles.h"
#include "ui/model/windows/UiContext.h"
#include "ui/qt/base/QtExecutor.h"
#include "ui/qt/controls/BusySpinner.h"
#include "ui/qt/controls/UDaduz.h"
#include "ui/qt/controls/UScroll.h"
#include "ui/qt/controls/UiBuilder.h"
#include "ui/qt/layouts/QtDockLayout.h"
#include "ui/qt/windows/NativeDialog.h"

namespace daduz {

namespace {

constexpr const char* kStateName = "editor.pictures";
constexpr const char* kWaitId = "editor.status.pdf-wait";
constexpr int kWaitAfterMs = 350;

// What the window keeps for the picture flows: the current PDF work, the wait line, the
// prompts.
class PictureState final : public QObject {
  public:
    explicit PictureState(QObject* parent) : QObject(parent) { setObjectName(kStateName); }
    std::shared_ptr<std::stop_source> Current;
    QWidget* Wait = nullptr;
    PictureFlows::Prompts Prompts;
};

PictureState& StateOf(PraloShell& shell) {
    if (auto* state = shell.findChild<PictureState*>(kStateName, Qt::FindDirectChildrenOnly))
        return *state;
    return *new PictureState(&shell);
}

GuardedRunner& Runner(PraloShell& shell) { return shell.Own().Runner(); }

std::string FileName(const std::string& path) {
    const size_t slash = path.find_last_of('/');
    return slash == std::string::npos ? path : path.substr(slash + 1);
}

Task<void> Delay(QObject* context, int ms) {
    CompletionSource<> source;
    auto done = source.Wait();
    QTimer::singleShot(ms, context, [source]() mutable { source.SetResult(); });
    co_await std::move(done);
}

void ShowWait(PraloShell& shell, bool on) {
    PictureState& state = StateOf(shell);
    UDaduz* status = shell.Parts().Status;
    if (on && !state.Wait && status) {
        if (auto* dock = dynamic_cast<QtDockLayout*>(status->parentWidget()->layout())) {
            state.Wait = BusySpinner::Line(shell.Builder(), kWaitId, PictureRules::kWaitText);
            state.Wait->hide();
            dock->Add(state.Wait, QtDockLayout::Side::Left, LayoutCell{QMargins(8, 0, 0, 0), Qt::AlignVCenter});
        }
    }
    if (!state.Wait)
        return;
    state.Wait->setVisible(on);
    if (status && (on || shell.ErrorText().empty()))
        status->setVisible(!on);
}

// Work for the worker pool, its result or failure in the future.
template <class T>
std::future<T> OnPool(std::function<T()> work) {
    auto promise = std::make_shared<std::promise<T>>();
    std::future<T> future = promise->get_future();
    Executor::Pool().Post([promise, work = std::move(work)] {
        try {
            promise->set_value(work());
        } catch (...) {
            promise->set_exception(std::current_exception());
        }
    });
    return future;
}

// The PDF work with the wait line after 0.35 s; the line goes again whatever the outcome.
template <class T>
Task<T> WithPdfWait(PraloShell& shell, Task<T> work) {
    QPointer<PraloShell> guard(&shell);
    auto* timer = new QTimer(&shell);
    timer->setSingleShot(true);
    QObject::connect(timer, &QTimer::timeout, &shell, [guard] {
        if (guard)
            ShowWait(*guard, true);
    });
    timer->start(kWaitAfterMs);
    std::optional<T> result;
    std::exception_ptr failure;
    try {
        result.emplace(co_await std::move(work));
    } catch (...) {
        failure = std::current_exception();
    }
    if (guard) {
        delete timer;
        ShowWait(shell, false);
    }
    if (failure)
        std::rethrow_exception(failure);
    co_return std::move(*result);
}

// The window's drop handling: accepted and dropped on the window itself, so the canvas and
// the panels keep their own pointer handling.
class DropFilter final : public QObject {
  public:
    explicit DropFilter(PraloShell& shell) : QObject(&shell), shell_(shell) {}

    bool eventFilter(QObject* watched, QEvent* event) override {
        if (watched != &shell_)
            return false;
        switch (event->type()) {
            case QEvent::DragEnter:
            case QEvent::DragMove: {
                auto* drag = static_cast<QDropEvent*>(event);
                const bool welcome = Welcome(drag->mimeData(), drag->position().toPoint()).has_value();
                drag->setDropAction(welcome ? Qt::CopyAction : Qt::IgnoreAction);
                if (welcome)
                    drag->accept();
                else
                    drag->ignore();
                return true;
            }
            case QEvent::Drop: {
                auto* drop = static_cast<QDropEvent*>(event);
                const QPoint at = drop->position().toPoint();
                const std::optional<std::string> path = Welcome(drop->mimeData(), at);
                if (!path) {
                    drop->ignore();
                    return true;
                }
                drop->setDropAction(Qt::CopyAction);
                drop->accept();
                Dropped(*path, at);
                return true;
            }
            default:
                return false;
        }
    }

  private:
    bool OverCanvas(const QPoint& at) const {
        const QWidget* scroll = shell_.Parts().WorkspaceScroll;
        return scroll && scroll->isVisible() && scroll->rect().contains(scroll->mapFrom(&shell_, at));
    }

    std::optional<std::string> Welcome(const QMimeData* data, const QPoint& at) const {
        if (!data || !data->hasFormat(QStringLiteral("text/uri-list")))
            return std::nullopt;
        const QByteArray list = data->data(QStringLiteral("text/uri-list"));
        const FileDrops::Gate gate{shell_.Builder().Context().NativePanelCount(),
                                   shell_.Styles().PickerOpen()};
        PictureRules::DropState state;
        state.Busy = Runner(shell_).Busy();
        state.DocumentOpen = shell_.DocumentOpen();
        state.OverCanvas = OverCanvas(at);
        return FileDrops::Usable(
            std::string_view(list.constData(), static_cast<size_t>(list.size())), gate,
            [&state](const std::string& path) {
                const auto kind = FileDrops::LabelFile(path) ? PictureRules::Dropped::Label
                                  : FileDrops::Picture(path) ? PictureRules::Dropped::Picture
                                                             : PictureRules::Dropped::Other;
                return PictureRules::Accepts(kind, state);
            });
    }

    void Dropped(const std::string& path, const QPoint& at) {
        PraloShell* shell = &shell_;
        if (FileDrops::LabelFile(path)) {
            GuardedRunner::Action open = [shell, path] { return shell->OpenDocument(path); };
            Start(Runner(shell_).Execute(std::move(open)), QtExecutor::Interface());
            return;
        }
        std::optional<MmPoint> point;
        if (auto* canvas = dynamic_cast<PaperCanvas*>(shell_.CanvasControl())) {
            const QPoint local = canvas->mapFrom(&shell_, at);
            const CanvasView::Point mm = canvas->View().ToMM(local.x(), local.y());
            point = MmPoint{mm.X, mm.Y};
        }
        const std::string context = shell_.author().Context();
        GuardedRunner::Action insert = [shell, path, context, point]() -> Task<void> {
            Paths::Selection file = Paths::Selection::Make(path, false);
            Task<void> inserting =
                PictureFlows::InsertImageFile(*shell, std::move(file), FileName(path), context, point);
            co_await std::move(inserting);
        };
        Start(Runner(shell_).Execute(std::move(insert)), QtExecutor::Interface());
    }

    PraloShell& shell_;
};

}  // namespace

void PictureFlows::Install(PraloShell::Extensions& extensions) {
    extensions.SetupFileDrops = [](PraloShell& shell) { SetupFileDrops(shell); };
    extensions.Actions["tool.image"] = [](PraloShell& shell) {
        PraloShell* target = &shell;
        GuardedRunner::Action insert = [target] { return InsertEditorImage(*target); };
        Start(Runner(shell).Execute(std::move(insert)), QtExecutor::Interface());
    };
    extensions.Actions["tool.fill"] = [](PraloShell& shell) {
        Start(EditDaduzFill(shell), QtExecutor::Interface());
    };
}

PictureFlows::Prompts& PictureFlows::PromptsOf(PraloShell& shell) { return StateOf(shell).Prompts; }

bool PictureFlows::PdfWorkRunning(PraloShell& shell) {
    return static_cast<bool>(StateOf(shell).Current);
}

QWidget* PictureFlows::WaitLine(PraloShell& shell) { return StateOf(shell).Wait; }

Task<void> PictureFlows::InsertEditorImage(PraloShell& shell) {
    if (!shell.DocumentOpen())
        co_return;
    const std::string context = shell.author().Context();
    std::function<Task<std::optional<std::string>>()> panel = StateOf(shell).Prompts.OpenPanel;
    if (!panel) {
        QPointer<QWidget> owner(&shell);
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
    if (chosen->empty())
        throw PraloError("LOCAL_FILE_REQUIRED", "");
    Paths::Selection file = Paths::Selection::Make(*chosen, false);
    const std::string name = FileName(file.Path);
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
    std::function<PdfPageSource()> read = [file] { return PdfPageSource::Of(file); };
    std::future<PdfPageSource> reading = OnPool(std::move(read));
    Task<PdfPageSource> readingDone = FromFuture(std::move(reading), stop);
    PdfStart start;
    start.Source = co_await std::move(readingDone);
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
    std::function<CheckedPicture()> confirm = [source, file, image] {
        return source.Confirm(file, image);
    };
    std::future<CheckedPicture> confirming = OnPool(std::move(confirm));
    Task<CheckedPicture> confirmed = FromFuture(std::move(confirming), stop);
    const CheckedPicture picture = co_await std::move(confirmed);
    co_return picture;
}

}  // namespace

Task<void> PictureFlows::InsertImageFile(PraloShell& shell, Paths::Selection file,
                                         std::string name, std::string context,
                                         std::optional<MmPoint> drop) {
    if (!shell.DocumentOpen() || shell.author().Context() != context)
        co_return;
    if (!PictureRules::Pdf(file.Path)) {
        shell.author().Import(file, drop);
        co_return;
    }
    PictureState* state = &StateOf(shell);
    QPointer<PraloShell> guard(&shell);
    auto source = std::make_shared<std::stop_source>();
    state->Current = source;
    const std::stop_token stop = source->get_token();
    std::exception_ptr failure;
    try {
        Task<PdfStart> starting = StartPdf(file, stop);
        Task<PdfStart> started = WithPdfWait(shell, std::move(starting));
        const PdfStart start = co_await std::move(started);
        std::optional<int> page;
        if (guard && shell.author().Context() == context) {
            if (start.Info.Count == 1) {
                page = 1;
            } else {
                Task<std::optional<int>> choosing =
                    ChooseEditorPdfPage(shell, name, start.Info.Count, stop, start.Source.Bytes);
                page = co_await std::move(choosing);
            }
        }
        if (page && guard && shell.author().Context() == context) {
            Task<CheckedPicture> preparing = PreparePage(start.Source, file, *page, stop);
            Task<CheckedPicture> prepared = WithPdfWait(shell, std::move(preparing));
            const CheckedPicture picture = co_await std::move(prepared);
            if (guard && state->Current == source)
                state->Current.reset();
            if (guard && shell.DocumentOpen() && shell.author().Context() == context)
                shell.author().ImportChecked(picture, PictureRules::PageName(name, *page), false,
                                             drop);
        }
    } catch (...) {
        failure = std::current_exception();
    }
    if (guard && state->Current == source)
        state->Current.reset();
    // Only quitting cancels PDF work: it is not reported.
    if (failure && !PdfCancelled::Stopped(failure))
        std::rethrow_exception(failure);
}

Task<std::optional<int>> PictureFlows::ChooseEditorPdfPage(PraloShell& shell, std::string name,
                                                           int count, std::stop_token stop,
                                                           PdfPages::Bytes bytes) {
    if (const auto& choose = StateOf(shell).Prompts.ChoosePage) {
        Task<std::optional<int>> chosen = choose(std::move(name), count, stop);
        co_return co_await std::move(chosen);
    }
    PdfPageWindow::PageCheck check;
    if (bytes)
        check = PdfPageWindow::ChecksOf(bytes);
    Task<std::optional<int>> chosen =
        PdfPageWindow::Choose(shell.Builder(), shell, std::move(name), count, stop, std::move(check));
    co_return co_await std::move(chosen);
}

Task<void> PictureFlows::StopPdfForQuit(PraloShell& shell) {
    PictureState& state = StateOf(shell);
    GuardedRunner& runner = Runner(shell);
    if (!runner.Busy() || !state.Current)
        co_return;
    runner.StoppingForQuit = true;
    state.Current->request_stop();
    QPointer<PraloShell> guard(&shell);
    for (int step = 0; step < 80 && guard && runner.Busy(); ++step) {
        Task<void> waiting = Delay(&shell, 25);
        co_await std::move(waiting);
    }
    if (guard)
        runner.StoppingForQuit = false;
}

void PictureFlows::SetupFileDrops(PraloShell& shell) {
    shell.setAcceptDrops(true);
    shell.installEventFilter(new DropFilter(shell));
}

Task<void> PictureFlows::EditDaduzFill(PraloShell& shell) {
    if (!shell.DocumentOpen() || ColorPopup::RaiseOpen())
        co_return;
    shell.SetErrorText("");
    QPointer<PraloShell> guard(&shell);
    StageEditor& editor = shell.author();
    const std::optional<JsonValue> document = editor.DocumentBase().Current();
    if (!document)
        co_return;
    const std::string id = ValueRules::S(*document, "id");
    const int64_t generation = editor.DocumentBase().Generation();
    const JsonValue made = editor.NewElement("daduzFill");
    std::optional<JsonValue> chosen;
    std::exception_ptr failure;
    try {
        editor.BeginPaintPreview();
        ColorPopup::Live live = [&editor, &made](const JsonValue& colour) {
            editor.PreviewPaint(
                [&](JsonValue& tree) { PictureRules::PaintBackground(tree, colour, made); });
        };
        const JsonValue start = PictureRules::BackgroundStart(*document);
        Task<std::optional<JsonValue>> editing =
            ColorPopup::Edit(shell.Builder(), &shell.MyColors(), PictureRules::kBackgroundTitle,
                             start, std::move(live), &shell, nullptr);
        chosen = co_await std::move(editing);
    } catch (...) {
        failure = std::current_exception();
    }
    // The window went away with the popup: nothing of it is left to touch.
    if (!guard)
        co_return;
    editor.EndPaintPreview(true);
    if (failure) {
        shell.Error(failure);
        co_return;
    }
    const std::optional<JsonValue> now = editor.DocumentBase().Current();
    if (!chosen || !shell.DocumentOpen() || !now || ValueRules::S(*now, "id") != id ||
        editor.DocumentBase().Generation() != generation)
        co_return;
    const JsonValue colour = *chosen;
    editor.Edit([&](JsonValue& tree) { PictureRules::PaintBackground(tree, colour, made); });
    shell.EditWorking().Set("fill", colour);
    editor.Notify();
}

}  // namespace daduz
