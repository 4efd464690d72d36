#pragma once

#include <functional>
#include <memory>

#include "app/shell/InterfaceLoop.h"

class QWidget;

namespace daduz {

// The interface on Qt's event loop: the program's Qt application, the Qt executor as the
// interface thread's queue, every caught interface failure sent to the fault capture, and
// the one main window (PraloShell), whose closing quits the program. Each label path
// handed over is checked, and the failure dialog shows over the main window when one
// cannot be read. The main window's home window is the real one ("Начало работы", over
// `ShellHome`); every label that opens joins its recent list.
class QtInterfaceLoop final : public InterfaceLoop {
  public:
    QtInterfaceLoop();
    ~QtInterfaceLoop() override;

    Executor& Queue() override;
    void Run(const std::function<bool()>& done) override;
    void Stop() override;
    void ShowMainWindow(std::function<void()> closed) override;
    void BringMainWindowToFront() override;
    void EndBySignal(std::function<void()> ended) override;
    void ShowStart() override;
    void OpenPath(const std::string& path, std::function<void(std::exception_ptr)> done) override;
    bool ShowFailure(const std::string& message, const std::string& details) override;
    bool ShowStartupError(const StartupErrorForm& form, const std::string& code,
                          std::function<void()> closed) override;
    std::unique_ptr<StartupDialogView> DialogView(const std::string& title, const std::string& tag,
                                                  std::function<void()> closed) override;

    // A display to show windows on: a platform named in QT_QPA_PLATFORM, an X display or a
    // Wayland one. Without one the program keeps its console interface.
    static bool DisplayAvailable();

  private:
    struct State;
    static void OpenReport(State& state, QWidget* over, bool fault);
    static void OpenFeedback(State& state, QWidget* over);
    std::unique_ptr<State> state_;
};

}  // namespace daduz
