#include "app/QtInterfaceLoop.h"

#include <QIcon>
#include <QImageReader>
#include <QPixmap>
#include <QPointer>

#include <cstdlib>
#include <memory>
#include <string>

#include "app/ShellHome.h"
#include "app/commands/ShellCommands.h"
#include "app/printers/PrintersWindow.h"
#include "app/shell/AppFaults.h"
#include "app/window/StartupTheme.h"
#include "app/window/StartupWindows.h"
#include "core/base/ProgramFolder.h"
#include "core/storage/Paths.h"
#include "editor/EditableDocument.h"
#include "ui/model/windows/Dialogs.h"
#include "ui/qt/controls/UiBuilder.h"
#include "ui/qt/windows/InterfaceMenus.h"
#include "ui/qt/windows/QtDialogs.h"
#include "core/base/Task.h"
#include "ui/model/appearance/InterfaceStyles.h"
#include "ui/model/text/UiClock.h"
#include "ui/model/windows/UiContext.h"
#include "ui/qt/base/ColorSchemePortal.h"
#include "ui/qt/base/EventGuard.h"
#include "ui/qt/layouts/QtDockLayout.h"
#include "ui/qt/base/QtExecutor.h"
#include "ui/qt/base/QtTimers.h"
#include "ui/qt/base/QtWindow.h"
#include "ui/qt/controls/UPanel.h"
#include "ui/qt/base/UiApplication.h"

namespace daduz {

namespace {

bool Set(const char* name) {
    const char* value = std::getenv(name);
    return value && *value;
}

// The main window until the editor is built on this loop.
class MainWindow final : public QtWindow {
  public:
    WindowKind Kind() const override { return WindowKind::Main; }
};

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

UiDescriptor RootDescriptor() {
    return UiContext::Describe("editor.root", "Главное окно", "panel", "", nullptr, false, false,
                               false);
}

}  // namespace

struct QtInterfaceLoop::State {
    // Qt keeps the count and the array for the application's life.
    int argc = 1;
    char name[16] = "DaduzDorvane";
    char* argv[2] = {name, nullptr};
    std::unique_ptr<UiApplication> application;
    EventGuard::Handler previousGuard;
    std::function<bool()> done;
    std::unique_ptr<QtTimers> timers;
    std::unique_ptr<InterfaceStyles> styles;
    std::unique_ptr<UiContext> context;
    std::unique_ptr<UiBuilder> builder;
    std::unique_ptr<QtDialogs> dialogs;
    std::unique_ptr<MainWindow> window;
    std::unique_ptr<InterfaceMenus> menus;
    std::unique_ptr<PrintersWindow> printers;
    std::unique_ptr<ShellCommands> commands;
    std::unique_ptr<StartupErrorWindow> startupError;
    std::unique_ptr<ShellHome> home;
    bool opening = false;
    std::shared_ptr<bool> alive = std::make_shared<bool>(true);
};

// One printers window at a time: an open one is brought forward.
void QtInterfaceLoop::OpenPrinters(State& state) {
    if (state.printers && state.printers->isVisible()) {
        state.printers->Activate();
        return;
    }
    state.printers.reset();
    state.printers = std::make_unique<PrintersWindow>(PrintersWindow::Parts{
        *state.builder, PrinterSettingsStore::InProfile(), PrintJournal::InProfile(), nullptr});
    state.context->Window(*state.printers, PrintersWindow::kId);
    state.printers->Show();
}

QtInterfaceLoop::QtInterfaceLoop() : state_(std::make_unique<State>()) {
    state_->application = std::make_unique<UiApplication>(state_->argc, state_->argv);
    QApplication::setApplicationName("Daduz Dorvane");
    QApplication::setQuitOnLastWindowClosed(false);
    state_->previousGuard = EventGuard::SetHandler(
        [](const std::exception_ptr& failure) { return AppFaults::UiThreadFailure(failure); });
}

QtInterfaceLoop::~QtInterfaceLoop() {
    *state_->alive = false;
    state_->home.reset();
    state_->startupError.reset();
    state_->commands.reset();
    state_->printers.reset();
    state_->menus.reset();
    state_->window.reset();
    state_->dialogs.reset();
    state_->builder.reset();
    state_->context.reset();
    state_->styles.reset();
    state_->timers.reset();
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

void QtInterfaceLoop::ShowMainWindow(std::function<void()> closed) {
    state_->timers = std::make_unique<QtTimers>();
    // The user's appearance profile is read here; a damaged one leaves the built-in values.
    state_->styles = std::make_unique<InterfaceStyles>(
        InterfaceStyles::Services{QtExecutor::Interface(), UiClock::System(), *state_->timers});
    state_->styles->SetTheme("Light");
    state_->context = std::make_unique<UiContext>();
    state_->builder = std::make_unique<UiBuilder>(UiBuilder::Services{
        *state_->context, *state_->styles, UiClock::System(), *state_->timers});
    state_->dialogs = std::make_unique<QtDialogs>(*state_->builder);
    state_->context->SetDialogHost(state_->dialogs.get());
    state_->window = std::make_unique<MainWindow>();
    MainWindow& window = *state_->window;
    window.SetTitle("Daduz Dorvane");
    const QIcon icon = ApplicationIcon();
    if (!icon.isNull())
        QApplication::setWindowIcon(icon);
    window.resize(960, 640);
    state_->context->Window(window, "editor");
    auto* root = new UPanel(*state_->styles, RootDescriptor(), nullptr, {}, &window);
    auto* layout = new QtDockLayout(&window);
    // The program's menus are the menu bar of the commands: the in-window strip stays hidden.
    state_->menus = std::make_unique<InterfaceMenus>(*state_->builder, window, "editor");
    state_->menus->Strip()->hide();
    layout->Add(state_->menus->Strip(), QtDockLayout::Side::Top);
    layout->Add(root, QtDockLayout::Side::Left);
    state_->home = std::make_unique<ShellHome>(
        *state_->builder, [this](const std::string& path, std::function<void(std::exception_ptr)> done) {
            OpenPath(path, std::move(done));
        });
    state_->commands = std::make_unique<ShellCommands>(ShellCommands::Services{
        *state_->builder, *state_->styles, window, [&window] { window.Close(); },
        Paths::At("runtime/profile"), [state = state_.get()](QWidget*) { OpenPrinters(*state); },
        [state = state_.get()] {
            if (state->home)
                state->home->Show();
        }});
    window.OnClosed([closed = std::move(closed)](UiWindow&, const std::any&) { closed(); });
    window.Show();

    auto follow = [](std::shared_ptr<bool> alive, InterfaceStyles* styles,
                     QPointer<QtWindow> shown) -> Task<void> {
        const std::string theme = co_await ColorSchemePortal::Read();
        // The loop may have ended, or the window closed, while the portal was asked.
        if (!*alive || !shown)
            co_return;
        if (theme != styles->Theme())
            styles->SetTheme(theme);
    };
    Start(follow(state_->alive, state_->styles.get(), QPointer<QtWindow>(&window)),
          QtExecutor::Interface());
}

void QtInterfaceLoop::BringMainWindowToFront() {
    if (state_->window)
        state_->window->Activate();
}

void QtInterfaceLoop::ShowStart() {
    // The labels named on the command line are handed over right after this: the start
    // window waits for them to begin opening.
    QtExecutor::Interface().Post([state = state_.get(), alive = state_->alive] {
        if (*alive && state->home && !state->opening)
            state->home->Show();
    });
}

void QtInterfaceLoop::OpenPath(const std::string& path,
                               std::function<void(std::exception_ptr)> done) {
    state_->opening = true;
    done = [state = state_.get(), alive = state_->alive, path,
            done = std::move(done)](std::exception_ptr failure) {
        if (!failure && *alive && state->home)
            state->home->Opened(path);
        done(failure);
    };
    // The path came from another process: it is checked as a file the user picked, and read
    // within the label limit without blocking, away from the interface thread. Opening the
    // document itself is the editor's.
    Executor& ui = QtExecutor::Interface();
    Executor::Pool().Post([path, done = std::move(done), &ui]() mutable {
        std::exception_ptr failure;
        try {
            (void)EditableDocumentBase::Capture(Paths::Selection::Make(path, false));
        } catch (...) {
            failure = std::current_exception();
        }
        ui.Post([done = std::move(done), failure] { done(failure); });
    });
}

bool QtInterfaceLoop::ShowFailure(const std::string& message, const std::string& details) {
    if (!state_->window || !state_->context)
        return false;
    Start(Dialogs::Failure(FlowContext{}, *state_->context, *state_->window, message, details,
                           std::nullopt),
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
