#pragma once

#include <memory>
#include <thread>

#include "core/base/Executor.h"
#include "output/AutomationPass.h"
#include "output/UnattendedOwner.h"

namespace daduz {

// Printing without the user in a copy that has no display (a server, cron, a login over
// ssh): the same passes as the main window's, every 2 seconds on the console loop, over an
// output owner without windows. Every question of an automatic print is quiet, so none of
// them needs a window.
class ConsoleAutomation {
  public:
    explicit ConsoleAutomation(Executor& queue);
    ~ConsoleAutomation();
    ConsoleAutomation(const ConsoleAutomation&) = delete;
    ConsoleAutomation& operator=(const ConsoleAutomation&) = delete;

  private:
    Executor& queue_;
    std::unique_ptr<UnattendedOwner> owner_;  // made for the first print
    std::unique_ptr<AutomationPass> pass_;
    std::jthread ticker_;
};

}  // namespace daduz
