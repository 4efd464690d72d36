#include "app/shell/HeadlessInterface.h"

#include <signal.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "app/shell/ExternalOpen.h"
#include "app/shell/ProgramState.h"
#include "app/shell/StartupErrorForm.h"

namespace daduz {

namespace {

volatile sig_atomic_t quitRequested = 0;

void OnQuitSignal(int) {
    quitRequested = 1;
}

void WriteLine(int fd, const std::string& text) {
    const std::string line = text + "\n";
    std::string_view rest = line;
    while (!rest.empty()) {
        const ssize_t n = ::write(fd, rest.data(), rest.size());
        if (n <= 0) {
            return;
        }
        rest.remove_prefix(static_cast<size_t>(n));
    }
}

class ConsoleWindow final : public StartupMainWindow {
  public:
    explicit ConsoleWindow(InterfaceLoop& loop) : loop_(loop) {}
    void BringToFront() override {
        WriteLine(1, "front");
        loop_.BringMainWindowToFront();
    }
    void OpenPath(const std::string& path, std::function<void(std::exception_ptr)> done) override {
        loop_.OpenPath(path, [path, done = std::move(done)](std::exception_ptr failure) {
            if (!failure)
                WriteLine(1, "open " + path);
            done(failure);
        });
    }
    void ShowFailure(const std::string& message, const std::string& details) override {
        if (!loop_.ShowFailure(message, details))
            WriteLine(2, message);
    }
    void ShowStart() override { loop_.ShowStart(); }
    void AskLibraryRecovery() override {}

  private:
    InterfaceLoop& loop_;
};

// Without a window nobody can choose: the question is shown and the dialog closed.
class ConsoleDialog final : public StartupDialogView {
  public:
    explicit ConsoleDialog(std::function<void()> closed) : closed_(std::move(closed)) {}
    void Show(Icon, const std::string& title, const std::string& message,
              const std::vector<Button>&) override {
        WriteLine(2, title);
        if (!message.empty()) {
            WriteLine(2, message);
        }
        Close();
    }
    void Disable() override {}
    void Close() override { closed_(); }

  private:
    std::function<void()> closed_;
};

class SignalScope {
  public:
    SignalScope() {
        quitRequested = 0;
        struct sigaction action {};
        action.sa_handler = &OnQuitSignal;
        sigemptyset(&action.sa_mask);
        action.sa_flags = SA_RESTART;
        ::sigaction(SIGTERM, &action, &term_);
        ::sigaction(SIGINT, &action, &interrupt_);
    }
    ~SignalScope() {
        ::sigaction(SIGTERM, &term_, nullptr);
        ::sigaction(SIGINT, &interrupt_, nullptr);
    }

  private:
    struct sigaction term_ {};
    struct sigaction interrupt_ {};
};

// What the loop's steps refer to. It is never freed: work still running elsewhere when the
// loop ends (a second copy's question takes up to 17 seconds) may still post to its queue.
struct Session {
    explicit Session(InterfaceLoop& on) : loop(on), window(on) {}
    InterfaceLoop& loop;
    bool quit = false;
    bool closed = false;
    ConsoleWindow window;
    std::unique_ptr<StartupDialogView> view;
    std::shared_ptr<HungCopyDialog> dialog;
    // Set once the loop has run: a window closed while the loop itself is taken down (its
    // main window among its parts) must not ask that loop to stop.
    bool over = false;

    void End(bool byQuit) {
        (byQuit ? quit : closed) = true;
        if (!over)
            loop.Stop();
    }
};

class HeadlessLoop final : public InterfaceLoop {
  public:
    Executor& Queue() override { return queue_; }
    void Run(const std::function<bool()>& done) override { queue_.RunUntil(done); }

  private:
    WorkQueue queue_;
};

}  // namespace

InterfaceLoop& InterfaceLoop::Headless() {
    static InterfaceLoop* const loop = new HeadlessLoop;
    return *loop;
}

int HeadlessInterface::Run(PraloApp& app) {
    return Run(app, InterfaceLoop::Headless());
}

int HeadlessInterface::Run(PraloApp& app, InterfaceLoop& loop) {
    // Held from a static so that leak checkers see it as kept on purpose.
    static std::mutex* const keeping = new std::mutex;
    static std::vector<Session*>* const sessions = new std::vector<Session*>;
    Session& session = *new Session(loop);
    {
        std::lock_guard lock(*keeping);
        sessions->push_back(&session);
    }
    Executor& ui = loop.Queue();
    Executor::Scope scope(ui);
    SignalScope signals;
    std::atomic<bool> stopWatching{false};
    // A signal handler may only set a flag; this thread turns it into a step of the loop.
    std::thread watcher([&] {
        while (!stopWatching) {
            if (quitRequested) {
                // A signal always ends the copy: a label handed over from now on is opened by
                // the copy that asked, once this one has ended.
                ExternalOpen::Ending();
                ui.Post([&session] {
                    session.loop.EndBySignal([&session] { session.End(true); });
                });
                return;
            }
            std::this_thread::sleep_for(std::chrono::milliseconds(50));
        }
    });

    switch (app.FrameworkInitialized(ui)) {
        case PraloApp::FirstWindow::StartupError: {
            const std::string code = ProgramState::StartupCode();
            const StartupErrorForm form =
                StartupErrorForm::For(code, ProgramState::StartupDetail());
            const bool shown = loop.ShowStartupError(form, code, [&session] { session.End(false); });
            if (shown)
                break;
            WriteLine(2, form.Heading);
            WriteLine(2, form.Message);
            if (form.ShowsCode) {
                WriteLine(2, "Код ошибки: " + code);
            }
            session.closed = true;
            break;
        }
        case PraloApp::FirstWindow::HungCopy: {
            auto close = [&session] { session.End(false); };
            if (views_)
                session.view = views_(close);
            else
                session.view = loop.DialogView(HungCopyDialog::kTitle, HungCopyDialog::kTag, close);
            if (!session.view)
                session.view = std::make_unique<ConsoleDialog>(close);
            std::shared_ptr<HungCopyDialog::Operations> operations =
                operations_ ? operations_() : HungCopyDialog::SystemOperations();
            session.dialog =
                HungCopyDialog::Create(*session.view, ui, Executor::Pool(), operations);
            break;
        }
        case PraloApp::FirstWindow::Editor:
            app.MainWindowOpened(session.window);
            loop.ShowMainWindow([&session] { session.End(true); });
            WriteLine(1, "ready");
            break;
    }
    {
        // However the run ends, the loop is past it before anything takes it down.
        struct Over {
            Session& s;
            ~Over() { s.over = true; }
        } over{session};
        loop.Run([&session] { return session.closed || session.quit; });
    }
    ExternalOpen::DetachUi();
    stopWatching = true;
    watcher.join();
    return 0;
}

}  // namespace daduz
