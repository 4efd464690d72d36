#pragma once

#include <exception>
#include <functional>
#include <string_view>

namespace daduz {

// Where failures go that no caller will see: the failure of a flow nobody awaits, a
// resource that could not be read at start-up. The program installs its fault capture
// here; until it does, each report is one line on standard error.
class FaultHook {
  public:
    // `where` names the place in a few words ("task", "interface translations").
    using Hook = std::function<void(const std::exception_ptr& failure, std::string_view where)>;

    // Installs `hook` (an empty one restores the standard-error line); returns the previous.
    static Hook Set(Hook hook);
    // Any thread; never throws, whatever the hook does.
    static void Report(const std::exception_ptr& failure, std::string_view where) noexcept;
    // The line a report gets without a hook: the place and the failure's type, never its
    // message (it may hold the user's data).
    static void ToStandardError(const std::exception_ptr& failure, std::string_view where) noexcept;
};

}  // namespace daduz
