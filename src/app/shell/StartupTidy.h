#pragma once

#include <chrono>
#include <string>

namespace daduz {

// The clean-up of "runtime/temp" at start: what is older than a day goes, links always
// (never their targets), a folder only when nothing in it was written within the day.
class StartupTidy {
  public:
    static constexpr std::chrono::seconds kAge{86'400};

    // Never raises: a failure on one entry skips it, any other ends the clean-up.
    static void Run();
    // The same over a given folder and moment.
    static void Run(const std::string& temp, std::chrono::system_clock::time_point now);
};

}  // namespace daduz
