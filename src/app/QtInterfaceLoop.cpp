#include "app/QtInterfaceLoop.h"

#include <cstdio>

#include <QIcon>
#include <QImageReader>
#include <QPixmap>
#include <QPointer>
#include <QSessionManager>
#include <QTimer>

#include <cstdlib>
#include <memory>
#include <string>

#include "app/print/QtSystemPrint.h"
#include "app/window/ShellHome.h"
#include "app/shell/AppFaults.h"
#include "app/shell/ProgramState.h"
#include "app/commands/ShellCommands.h"
#include "app/reports/ErrorReportWindow.h"
#include "app/reports/FeedbackWindow.h"
#include "app/reports/SavePanel.h"
#include "app/support/SupportReport.h"
#include "app/window/ShellObjects.h"
#include "app/window/ShellPictures.h"
#include "app/window/ShellFields.h"
#include "app/window/ShellSheets.h"
#include "app/window/ShellSymbols.h"
#include "app/documents/ShellDocuments.h"
#include "app/documents/ShellReady.h"
#include "app/documents/ShellWizard.h"
#include "app/window/CanvasAuthoring.h"
#include "app/window/ShellGuides.h"
#include "app/documents/ShellSession.h"
#include "app/settings/EditorSettings.h"
#include "app/window/PraloShell.h"
#include "app/window/ShellOutput.h"
#include "app/window/ShellModeChrome.h"
#include "app/settings/SettingsWindow.h"
#include "output/PrintRun.h"
#include "print/sheets/PrintAdapters.h"
#include "ui/model/windows/DialogWindow.h"
#include "ui/qt/windows/QtDialogWindow.h"
#include "ui/qt/windows/QtDialogs.h"
#include "app/window/StartupTheme.h"
#include "app/window/StartupWindows.h"
#include "core/base/ProgramFolder.h"
#include "core/base/Task.h"
#include "core/storage/Paths.h"
#include "editor/EditableDocument.h"
#include "ui/model/windows/Dialogs.h"
#include "ui/qt/base/EventGuard.h"
#include "ui/qt/base/QtExecutor.h"
#include "ui/qt/base/QtTranslations.h"
#include "ui/qt/base/UiApplication.h"

namespace daduz {

namespace {

bool Set(const char* name) {
    const char* value = std::getenv(name);
    return value && *value;
}

// The picture of every window; a missing or damaged file leaves the windows without one.
QIcon ApplicationIcon() {
    const std::string path = (ProgramFolder::Resources() / "app-icon-128.png").string();
    QImageReader reader(QString::fromStdString(path), "png");
    reader.setAutoTransform(false);
    if (reader.size().width() > 1024 || reader.size().height() > 1024)
        return {};
    const QImage image = reader.read();
    if (image.isNull())
        return {};
    return QIcon(QPixmap::fromImage(image));
}

// Sees the events sent to the application object itself.
class ApplicationEvents final : public QObject {
  public:
    ApplicationEvents(QObject* parent, std::function<bool(QEvent&)> seen)
        : QObject(parent), seen_(std::move(seen)) {}
    bool eventFilter(QObject* watched, QEvent* event) override {
        bool handled = false;
        if (watched == QCoreApplication::instance())
            EventGuard::Run("application event", [&] { handled = seen_(*event); });
        return handled;
    }

  private:
    std::function<bool(QEvent&)> seen_;
};

}  // namespace

struct QtInterfaceLoop::State {
    // Qt keeps the count and the array for the application's life.
    int argc = 1;
    char name[16] = "DaduzDorvane";
    char* argv[2] = {name, nullptr};
    std::unique_ptr<UiApplication> application;
    EventGuard::Handler previousGuard;
    std::function<bool()> done;
    // The home window's owner; it outlives the main window, which owns the home window.
    std::unique_ptr<ShellHome> home;
    // The one main window of the process.
    std::unique_ptr<PraloShell> shell;
    // Qt's print dialog as the system print dialog of every print that asks for one.
    std::unique_ptr<QtSystemPrint> systemPrint;
    // A label handed over is being opened: the start window does not stand in for it.
    bool opening = false;
    // Labels handed over before the main window exists, opened once it is shown.
    std::vector<std::pair<std::string, std::function<void(std::exception_ptr)>>> waiting;
    std::unique_ptr<StartupErrorWindow> startupError;
    std::shared_ptr<bool> alive = std::make_shared<bool>(true);
};

QtInterfaceLoop::QtInterfaceLoop() : state_(std::make_unique<State>()) {
    state_->application = std::make_unique<UiApplication>(state_->argc, state_->argv);
    QApplication::setApplicationName("Daduz Dorvane");
    QApplication::setQuitOnLastWindowClosed(false);
    // The file panels and the print dialog speak the program's language.
    QtTranslations::Follow();
    state_->previousGuard = EventGuard::SetHandler(
        [](const std::exception_ptr& failure) { return AppFaults::UiThreadFailure(failure); });
}

QtInterfaceLoop::~QtInterfaceLoop() {
    *state_->alive = false;
    AppFaults::SetReport(nullptr);
    ShellCommands::Openers().clear();
    state_->startupError.reset();
    SystemPrintPanel::Install(nullptr);
    state_->shell.reset();
    state_->systemPrint.reset();
    state_->home.reset();
    EventGuard::SetHandler(std::move(state_->previousGuard));
    state_->application.reset();
}

Executor& QtInterfaceLoop::Queue() {
    return QtExecutor::Interface();
}

void QtInterfaceLoop::Run(const std::function<bool()>& done) {
    state_->done = done;
    if (done())
        return;
    QApplication::exec();
}

void QtInterfaceLoop::Stop() {
    if (state_->done && state_->done())
        QCoreApplication::exit(0);
}

namespace {

// Over the window the command came from (its top-level window), else the main window.
UiWindow& OwnerFor(PraloShell& shell, QWidget* over) {
    QtWindow* owner = QtWindow::Of(over ? over->window() : nullptr);
    return owner ? static_cast<UiWindow&>(*owner) : static_cast<UiWindow&>(shell);
}

}  // namespace

// One report window at a time: a second request while one is open changes nothing.
void QtInterfaceLoop::OpenReport(State& state, QWidget* over, bool fault) {
    if (!state.shell)
        return;
    if (ErrorReportWindow* open = ErrorReportWindow::Current()) {
        open->Window()->Activate();
        return;
    }
    Start(ErrorReportWindow::Show(state.shell->Builder(), OwnerFor(*state.shell, over), fault),
          QtExecutor::Interface());
}

void QtInterfaceLoop::OpenFeedback(State& state, QWidget* over) {
    if (!state.shell)
        return;
    if (FeedbackWindow* open = FeedbackWindow::Current()) {
        open->Window()->Activate();
        return;
    }
    Start(FeedbackWindow::Show(state.shell->Builder(), OwnerFor(*state.shell, over)),
          QtExecutor::Interface());
}

void QtInterfaceLoop::ShowMainWindow(std::function<void()> closed) {
    if (state_->shell)
        return;
    const QIcon icon = ApplicationIcon();
    if (!icon.isNull())
        QApplication::setWindowIcon(icon);
    state_->home = std::make_unique<ShellHome>();
    PraloShell::Extend().MakeHome = [home = state_->home.get()](PraloShell& shell) {
        return home->Make(shell);
    };
    PraloShell::Extend().RecentEntries = [home = state_->home.get()](PraloShell&) {
        return home->MenuEntries();
    };
    PraloShell::Extend().OpenRecent = [home = state_->home.get()](PraloShell&, std::string id) {
        return home->OpenMenuEntry(std::move(id));
    };
    State* state = state_.get();
    ShellCommands::Openers()["support-report"] = [state](QWidget* over) {
        OpenReport(*state, over, false);
    };
    ShellCommands::Openers()["feedback"] = [state](QWidget* over) { OpenFeedback(*state, over); };
    EditorSettings::Install(PraloShell::Extend());
    try {
        ShellObjects::Install(PraloShell::Extend());
        ShellPictures::Install(PraloShell::Extend());
        ShellDocuments::Install(PraloShell::Extend());
        ShellOutput::Install(PraloShell::Extend());
        ShellModeChrome::Install(PraloShell::Extend());
        CanvasAuthoring::Install(PraloShell::Extend());
        ShellFields::Install(PraloShell::Extend());
        ShellGuides::Install(PraloShell::Extend());
        ShellSymbols::Install(PraloShell::Extend());
        ShellSheets::Install(PraloShell::Extend());
        ShellReady::Install(PraloShell::Extend());
        ShellWizard::Install(PraloShell::Extend());
        ShellSession::Install(PraloShell::Extend());
        state_->shell = std::make_unique<PraloShell>();
    } catch (...) {
        // A window that cannot be built is a failed start: its window replaces the editor.
        const std::exception_ptr failure = std::current_exception();
        AppFaults::Remember(failure);
        const std::string code = ProgramState::CodeOf(failure);
        ShowStartupError(StartupErrorForm::For(code), code, std::move(closed));
        return;
    }
    PraloShell& shell = *state_->shell;
    state_->home->Follow(shell);
    state_->systemPrint = std::make_unique<QtSystemPrint>(shell.Context());
    SystemPrintPanel::Install(state_->systemPrint.get());
    // An update never restarts the program while a print runs.
    SettingsWindow::Services().PrintingNow = [state] {
        auto* output = state->shell ? dynamic_cast<IOutputOwner*>(state->shell->Output()) : nullptr;
        return output ? PrintRun::PrintingNow(*output) : PrintAdapters::ActiveSends() > 0;
    };
    // The failure dialog's "save report" writes the report through the system save panel.
    if (auto* dialogs = dynamic_cast<QtDialogs*>(shell.Context().Dialogs()))
        dialogs->SupportReport = [state](DialogWindow& failureWindow) {
            auto* panelOwner = dynamic_cast<QWidget*>(&failureWindow);
            return SupportReport::SaveWithDialog(FlowContext{}, state->shell->Context(),
                                                 failureWindow, std::nullopt,
                                                 SavePanel::Over(panelOwner));
        };
    // After a failure on the interface thread the fault capture opens the report window.
    AppFaults::SetReport([state] {
        if (state->shell)
            OpenReport(*state, nullptr, true);
    });
    shell.OnClosed([closed = std::move(closed)](UiWindow&, const std::any&) { closed(); });
    // The session manager's logout or shutdown: with leave to ask, its end is refused and
    // the program's own quit asks about the open labels; without, the tabs are kept for the
    // next start before the program is let go.
    QObject::connect(qApp, &QGuiApplication::commitDataRequest, &shell,
                     [state](QSessionManager& manager) {
                         EventGuard::Run("session end", [&] {
                             IShellSession* session =
                                 state->shell ? state->shell->Session() : nullptr;
                             if (!session)
                                 return;
                             const bool mayAsk = manager.allowsInteraction();
                             if (session->DesktopEnd(mayAsk))
                                 manager.cancel();
                             if (mayAsk)
                                 manager.release();
                         });
                     });
    // The session manager ends the session with a quit event of the application, which Qt
    // answers by closing the windows: the main window's close only hides it. Whatever the
    // manager asked before, the tabs are kept for the next start, then the program ends.
    qApp->installEventFilter(new ApplicationEvents(&shell, [state](QEvent& event) {
        IShellSession* session = state->shell ? state->shell->Session() : nullptr;
        if (event.type() != QEvent::Quit || !session || session->Closed())
            return false;
        session->DesktopEnd(false);
        QCoreApplication::exit(0);
        return true;
    }));
    shell.Show();
    for (auto& [path, done] : std::exchange(state_->waiting, {}))
        OpenPath(path, std::move(done));
}

void QtInterfaceLoop::EndBySignal(std::function<void()> ended) {
    IShellSession* session = state_->shell ? state_->shell->Session() : nullptr;
    if (!session) {
        ended();
        return;
    }
    session->EndBySignal(std::move(ended));
}

void QtInterfaceLoop::BringMainWindowToFront() {
    if (state_->shell)
        state_->shell->BringForward();
}

void QtInterfaceLoop::ShowStart() {
    // The labels named on the command line are handed over right after this: the start
    // sequence waits for them to begin opening.
    QtExecutor::Interface().Post([state = state_.get(), alive = state_->alive] {
        if (*alive && state->shell && !state->opening)
            state->shell->ShowStart();
    });
}

namespace {

// A label handed over by the command line or a second copy opens in a tab; its failure, the
// message naming the file, goes back to the caller, which shows it.
Task<void> OpenInTab(PraloShell* shell, std::string path,
                     std::function<void(std::exception_ptr)> done) {
    std::exception_ptr failure;
    try {
        Task<void> opening = shell->OpenDocument(std::move(path));
        co_await std::move(opening);
    } catch (...) {
        failure = std::current_exception();
    }
    done(failure);
}

}  // namespace

void QtInterfaceLoop::OpenPath(const std::string& path,
                               std::function<void(std::exception_ptr)> done) {
    state_->opening = true;
    if (!state_->shell) {
        state_->waiting.emplace_back(path, std::move(done));
        return;
    }
    // The path came from another process: the editor checks it as a file the user picked and
    // reads it once, within the label limit and without waiting on anything but a file.
    Start(OpenInTab(state_->shell.get(), path, std::move(done)), QtExecutor::Interface());
}

bool QtInterfaceLoop::ShowFailure(const std::string& message, const std::string& details) {
    if (!state_->shell)
        return false;
    Start(Dialogs::Failure(FlowContext{}, state_->shell->Context(), *state_->shell, message,
                           details, std::nullopt),
          QtExecutor::Interface());
    return true;
}

bool QtInterfaceLoop::ShowStartupError(const StartupErrorForm& form, const std::string& code,
                                       std::function<void()> closed) {
    const QIcon icon = ApplicationIcon();
    if (!icon.isNull())
        QApplication::setWindowIcon(icon);
    state_->startupError = StartupErrorWindow::Create(form, code);
    state_->startupError->OnClosed(std::move(closed));
    state_->startupError->show();
    state_->startupError->raise();
    state_->startupError->activateWindow();
    return true;
}

std::unique_ptr<StartupDialogView> QtInterfaceLoop::DialogView(const std::string& title,
                                                               const std::string& tag,
                                                               std::function<void()> closed) {
    const QIcon icon = ApplicationIcon();
    if (!icon.isNull())
        QApplication::setWindowIcon(icon);
    return std::make_unique<StartupDialog>(title, tag, StartupTheme::Current(), std::move(closed));
}

bool QtInterfaceLoop::DisplayAvailable() {
    return Set("QT_QPA_PLATFORM") || Set("DISPLAY") || Set("WAYLAND_DISPLAY");
}

}  // namespace daduz
