#pragma once

#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "codes/FieldNumbering.h"
#include "core/base/Task.h"

namespace daduz {

// The one road of every numbered send: the job's lock for coded runs, the reservation
// before the first byte, the handed count the send reports, and the settlement by what may
// have reached the output.
class NumberedPrint {
  public:
    // A send may report this instead of a count: every page may have been handed.
    static constexpr int32_t kEverything = 2147483647;

    using Progress = std::function<void(int32_t handed)>;
    using Send = std::function<Task<bool>(Progress progress)>;
    // Handed count → (variable id → how many of the handed labels hold it).
    using UsedCodes = std::function<std::function<int64_t(const std::string&)>(int32_t handed)>;

    // What the settlement does.
    enum class Settle { Nothing, ReleaseAll, ReleaseHanded, Printed, KeepUsed };
    struct Settlement {
        std::optional<int32_t> FinishAttempt;  // the code store's attempt for a physical run
        Settle Action = Settle::Nothing;
        int32_t Count = 0;  // the handed count ReleaseHanded keeps
        bool operator==(const Settlement&) const = default;
    };
    // Physical output keeps what was attempted (the handed count once the send completed);
    // other output gives everything back when nothing was handed and keeps all when the
    // send failed or cannot say what it handed.
    static Settlement Decide(bool numbers, bool marks, bool physical, bool completed,
                             int32_t handed, int32_t lastAttempt, bool producer);

    // Sheets a send reports as labels: the labels of the first `pages` groups.
    static int32_t SheetLabels(const std::vector<int32_t>& groupCounts, int32_t pages);

    struct Hooks {
        // The profile's print-jobs folder; the lock file "job-" + id + ".lock" in it.
        std::string JobsFolder;
        // The code store's attempt record; the profile's store when empty.
        std::function<void(const std::string& job, int32_t count)> FinishAttempt;
        // Redraws the label's counters after a settled run.
        std::function<void()> RefreshCounterView;
    };
    // InvalidDataError when the lock file cannot be made (another copy sends this job) or
    // the reservation is refused; the send's failure after the settlement.
    static Task<bool> Run(FieldNumbering& numbering, bool physical, Send send, UsedCodes used,
                          std::function<void(int32_t)> observer, Hooks hooks);
    // Runs to a printer under way in this process, from their start to their settlement:
    // the program must not end under one, or the numbers it took stay taken.
    static int32_t PhysicalRuns();
};

}  // namespace daduz
