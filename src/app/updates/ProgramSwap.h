#pragma once

#include <sys/types.h>

#include <chrono>
#include <cstdint>
#include <ctime>
#include <optional>
#include <string>

namespace daduz {

// What runs after the program has ended: waits for its process to be gone, exchanges the
// installed program folder with the new one in one step, keeps the old one in the Trash
// under a dated name, and starts the new version when asked. The installed program is
// never left missing: every failure before the exchange leaves it as it was, and the
// marker tells the next start that the installation failed.
class ProgramSwap {
  public:
    struct Arguments {
        pid_t pid = 0;
        // The waited process's start time (clock ticks after boot, /proc/<pid>/stat), so a
        // reused process id is not taken for the program.
        uint64_t startTime = 0;
        std::string app;
        std::string fresh;
        bool relaunch = false;
        std::string staging;
        std::string marker;
    };

    static constexpr int kWaitTries = 400;
    static constexpr std::chrono::milliseconds kWaitStep{300};

    // The process's start time; none when there is no such process.
    static std::optional<uint64_t> StartTime(pid_t pid);
    // "<folder name> (прежняя версия 2024-05-17 14-03-09)".
    static std::string BackupName(const std::string& app, const std::tm& local);
    // Moves `path` into the user's Trash with its .trashinfo; false when it stays.
    static bool MoveToTrash(const std::string& path);

    // The installer's exit code: 0 installed, 1 not.
    static int Run(const Arguments& arguments, int waitTries = kWaitTries,
                   std::chrono::milliseconds waitStep = kWaitStep);

    // argv: pid, start time, program folder, new folder, "1" or "0", staging, marker.
    static int Main(int argc, char** argv);
};

}  // namespace daduz
