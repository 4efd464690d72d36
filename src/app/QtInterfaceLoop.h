#pragma once

#include <functional>
#include <memory>

#include "app/shell/InterfaceLoop.h"

namespace daduz {

// The interface on Qt's event loop: the program's Qt application, the Qt executor as the
// interface thread's queue, every caught interface failure sent to the fault capture, and
// until the real main window exists a plain main window whose closing quits the program.
// Its panel takes the desktop's light or dark choice once the colour-scheme portal has
// answered (Light until then, and when it does not).
class QtInterfaceLoop final : public InterfaceLoop {
  public:
    QtInterfaceLoop();
    ~QtInterfaceLoop() override;

    Executor& Queue() override;
    void Run(const std::function<bool()>& done) override;
    void Stop() override;
    void ShowMainWindow(std::function<void()> closed) override;
    void BringMainWindowToFront() override;

    // A display to show windows on: a platform named in QT_QPA_PLATFORM, an X display or a
    // Wayland one. Without one the program keeps its console interface.
    static bool DisplayAvailable();

  private:
    struct State;
    std::unique_ptr<State> state_;
};

}  // namespace daduz
