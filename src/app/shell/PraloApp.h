#pragma once

#include <string>
#include <vector>

#include "app/shell/StartupMainWindow.h"
#include "core/base/Executor.h"

namespace daduz {

// The application object's decisions, whatever toolkit shows the windows: which window
// comes first once the toolkit is ready, and what happens when the main window has opened.
class PraloApp {
  public:
    enum class FirstWindow { StartupError, HungCopy, Editor };

    explicit PraloApp(std::vector<std::string> args) : args_(std::move(args)) {}

    // On the interface thread, whose queue is `ui`, once the toolkit has initialised:
    // installs the fault hooks; without a start-up failure hands the files of the command
    // line to the open channel and lets it post to `ui`; names the first window.
    FirstWindow FrameworkInitialized(Executor& ui);
    // The main window's Opened handler: its start sequence, the open channel told that it is
    // ready, the data library check scheduled.
    void MainWindowOpened(StartupMainWindow& window);

    const std::vector<std::string>& Arguments() const { return args_; }

  private:
    std::vector<std::string> args_;
};

}  // namespace daduz
