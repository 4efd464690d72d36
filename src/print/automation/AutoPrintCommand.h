#pragma once

#include <chrono>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

#include "print/automation/AutoPrintRequest.h"

namespace daduz {

// The program's executable as a command-line print client:
//   DaduzDorvane print --daduz L --data D --printer P [--copies N] [--job-id J]
// It writes a print request into runtime/profile/automation, starts the program when no
// copy runs (or once the copy that held the instance lock has ended without taking the
// request), waits for the running copy to take the request and write its result, prints
// the result's message and exits with its code: 0 printed, 1 bad command or a failure of
// the client itself, 2 a missing label or data file, 3 an unusable result, 4 not taken
// within 120 s or no result within 30 minutes, 128 + the signal when ended by SIGHUP, SIGINT
// or SIGTERM (its request withdrawn unless a copy took it already), any other code the
// running copy's.
class AutoPrintCommand {
  public:
    static constexpr std::chrono::milliseconds kPoll{300};
    static constexpr std::chrono::seconds kTakeLimit = AutoPrintRequest::kTakeWait;
    static constexpr std::chrono::minutes kResultLimit{30};
    static constexpr size_t kMaxJobId = 256;
    static constexpr int kMaxCopies = 1000;
    // The copies one client starts at most while its request waits untaken.
    static constexpr int kMaxStarts = 3;

    // What the client does to the world, replaceable in tests: the monotonic clock and the
    // sleep (waits of minutes), the single-instance probe, the start of the program, the
    // working folder and the two output streams.
    struct Environment {
        std::function<std::chrono::steady_clock::time_point()> Now;
        std::function<void(std::chrono::milliseconds)> Sleep;
        std::function<bool()> Running;
        // Starts a copy that serves the automation folder; throws with a message when it
        // cannot.
        std::function<void()> StartProgram;
        std::function<std::string()> WorkingFolder;
        std::function<void(int code, std::string_view line)> Write;
        // The request id; a new GUID's 32 hex digits.
        std::function<std::string()> NewRequestId;
        // From before the request is written: SIGHUP, SIGINT and SIGTERM are caught, and
        // Interrupted names the first one caught (0 for none), so the client can withdraw
        // its request before it ends.
        std::function<void()> CatchSignals;
        std::function<int()> Interrupted;

        static Environment System();
    };

    static bool Requested(const std::vector<std::string>& args);
    // `args` begin with "print".
    static int Run(const std::vector<std::string>& args);
    static int Run(const std::vector<std::string>& args, const Environment& environment);
    // Another copy holds runtime/profile/instance.lock: a shared probe that never keeps a
    // starting copy from its own lock.
    static bool Running();
    // The text and a line break to standard output for 0, to standard error otherwise.
    static int Say(int code, std::string_view text);
    // The program's own executable in a new session, without arguments.
    static void StartOwnProgram();
};

}  // namespace daduz
