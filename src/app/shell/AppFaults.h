#pragma once

#include <cstdint>
#include <exception>
#include <functional>
#include <optional>
#include <string>
#include <vector>

namespace daduz {

// Catches the failures nothing else handled: each goes to the fault log (the latest kept for
// the reports), and after one on the interface thread the program goes on, saves the open
// work into its recovery copy and opens the error report window.
class AppFaults {
  public:
    // Installs the hooks, once: the interface hook (UiThreadFailure, called by the toolkit's
    // guard), the process hook (std::terminate) and the task hook (UnobservedTaskFailure).
    // Nothing is installed when an argument begins with "--".
    static void Install(const std::vector<std::string>& args);
    static bool Installed();

    // Records a failure caught and survived anywhere; any thread.
    static void Remember(const std::exception_ptr& failure);
    static std::optional<std::string> Last();

    // Interface thread only.
    static int32_t Count();
    static bool Saved();
    static void SetSaveWork(std::function<bool()> saveWork);
    static void SetReport(std::function<void()> report);

    // A failure that escaped an interface callback. False when no hooks are installed (the
    // guard then lets it end the program); otherwise counted, recorded, the work saved and
    // the report opened. A failure of the save other than I/O, access, PraloError or invalid
    // data passes on, as does any failure of the report.
    static bool UiThreadFailure(const std::exception_ptr& failure);
    // A failure of asynchronous work nobody awaited: recorded and observed when installed.
    static bool UnobservedTaskFailure(const std::exception_ptr& failure);

    // For tests only: no hooks, no counts, no save and report actions.
    static void ResetForTesting();
};

}  // namespace daduz
