#pragma once

#include <chrono>
#include <functional>
#include <optional>
#include <string>

#include "core/base/Task.h"

namespace daduz {

class DataWindowState;

// Going back to the previous generation of a damaged data library: whether there is one,
// the restore, the start-up prompt's loop and the texts of the data panel's row.
class LibraryRecovery {
  public:
    static constexpr int kAttempts = 60;
    static constexpr std::chrono::milliseconds kWait{1000};
    static constexpr std::chrono::milliseconds kQuickAnswer{600};
    static const char kRestored[];
    static const char kTitle[];
    static const char kQuestion[];
    static const char kDamagedWithCopy[];
    static const char kDamagedNoCopy[];

    // A damaged index and a previous generation with at least one data set.
    static bool LibraryCanRecover(DataWindowState& state);
    // Asks (`askUser` shows the question and gives true for "Восстановить"); on yes restores
    // the previous generation. The panel is rebuilt either way. A failed restore passes on.
    static Task<bool> RecoverLibrary(DataWindowState& state,
                                     std::function<Task<bool>()> askUser);

    struct Row {
        std::string text;
        bool restoreButton = false;
    };
    // The data panel's row for a damaged library; none while it is healthy.
    static std::optional<Row> LibraryDamagedRow(DataWindowState& state);

    // What the start-up loop needs of the window, so that it runs on any clock.
    struct Loop {
        std::function<bool()> canRecover;
        // No user action runs and the session-recovery offer is not in progress.
        std::function<bool()> mayPrompt;
        // RecoverLibrary run as the window's action; a failure shown there counts as false.
        std::function<Task<bool>()> prompt;
        std::function<Task<void>(std::chrono::milliseconds)> wait;
        std::function<std::chrono::steady_clock::time_point()> now;
    };
    // Asks about a second after start until the user has answered (a "no" faster than 600 ms
    // does not count as an answer), for at most 60 attempts. Returns how many prompts ran.
    static Task<int> AskLibraryRecovery(Loop loop);
};

}  // namespace daduz
