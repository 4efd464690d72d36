#pragma once

#include <functional>
#include <memory>

#include "app/shell/InterfaceLoop.h"

namespace daduz {

// The interface on Qt's event loop: the program's Qt application, the Qt executor as the
// interface thread's queue, every caught interface failure sent to the fault capture, and
// until the real main window exists a plain main window whose closing quits the program.
// The main window carries the application icon and the "editor" registration, checks each
// label path handed to it and shows the failure dialog over itself when one cannot be read.
// Its panel takes the desktop's light or dark choice once the colour-scheme portal has
// answered (Light until then, and when it does not). At start without a label to open, the
// home window "Начало работы" shows over it; every label that opens joins its recent list.
class QtInterfaceLoop final : public InterfaceLoop {
  public:
    QtInterfaceLoop();
    ~QtInterfaceLoop() override;

    Executor& Queue() override;
    void Run(const std::function<bool()>& done) override;
    void Stop() override;
    void ShowMainWindow(std::function<void()> closed) override;
    void BringMainWindowToFront() override;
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
    static void OpenPrinters(State& state);
    std::unique_ptr<State> state_;
};

}  // namespace daduz
