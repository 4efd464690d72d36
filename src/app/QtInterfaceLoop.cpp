#include "app/QtInterfaceLoop.h"

#include <QPointer>

#include <cstdlib>
#include <memory>
#include <string>

#include "app/shell/AppFaults.h"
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
    std::unique_ptr<MainWindow> window;
    std::shared_ptr<bool> alive = std::make_shared<bool>(true);
};

QtInterfaceLoop::QtInterfaceLoop() : state_(std::make_unique<State>()) {
    state_->application = std::make_unique<UiApplication>(state_->argc, state_->argv);
    QApplication::setApplicationName("Daduz Dorvane");
    QApplication::setQuitOnLastWindowClosed(false);
    state_->previousGuard = EventGuard::SetHandler(
        [](const std::exception_ptr& failure) { return AppFaults::UiThreadFailure(failure); });
}

QtInterfaceLoop::~QtInterfaceLoop() {
    *state_->alive = false;
    state_->window.reset();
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
    state_->window = std::make_unique<MainWindow>();
    MainWindow& window = *state_->window;
    window.SetTitle("Daduz Dorvane");
    window.resize(960, 640);
    state_->context->Window(window, "editor");
    auto* root = new UPanel(*state_->styles, RootDescriptor(), nullptr, {}, &window);
    auto* layout = new QtDockLayout(&window);
    layout->Add(root, QtDockLayout::Side::Left);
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

bool QtInterfaceLoop::DisplayAvailable() {
    return Set("QT_QPA_PLATFORM") || Set("DISPLAY") || Set("WAYLAND_DISPLAY");
}

}  // namespace daduz
