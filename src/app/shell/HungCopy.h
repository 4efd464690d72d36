#pragma once

#include <chrono>
#include <optional>
#include <string>
#include <vector>

#include "app/shell/RunningProcess.h"

namespace daduz {

// What a second copy needs to tell a running copy from a hung one and to end and replace
// the hung one: the instance record, the process it names, the newest autosave, and the
// program started again with this process's arguments.
class HungCopy {
  public:
    static constexpr int64_t kStartTolerance = 10'000'000;  // 1 s in 100-ns units
    static constexpr std::chrono::milliseconds kExitWait{10'000};

    // The arguments that the dialog forwards and starts the program again with.
    static void SaveArguments(std::vector<std::string> args);
    static std::vector<std::string> SavedArguments();

    // Writes the record of this process; never raises.
    static void Record();
    // The copy that holds the lock as the record names it: none when the record is missing,
    // bad or stale (its id now belongs to another program or to a later start).
    static std::optional<RunningProcess> Running();
    // "HH:mm" of the newest file under "runtime/profile/sessions"; none without one.
    static std::optional<std::string> LastAutosave();
    static std::string QuestionText(const std::optional<std::string>& time);
    // Kills that process and answers whether it ended within 10 seconds.
    static bool End(const RunningProcess& process);
    // Starts the program again, directly, with the saved arguments; a failure is ignored.
    static void StartAgain();
};

}  // namespace daduz
