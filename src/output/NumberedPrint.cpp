/*
 * Carries a send from the reservation of its numbers to their settlement. Run holds the job's lock
 * when marks are exported, reserves, lets the send report its progress into a shared count, then
 * has Decide choose the settlement and carries it out. A failure of the send is kept aside
 * meanwhile and thrown again only after the settlement and the release of the lock.
 */
#include "output/NumberedPrint.h"

#include <algorithm>
#include <atomic>
#include <memory>

#include "codes/HonestCodeStore.h"
#include "codes/PrintJobStore.h"
#include "core/storage/FileLock.h"
#include "core/storage/Paths.h"
#include "core/storage/SafeFiles.h"

namespace daduz {

namespace {

std::atomic<int32_t> physicalRuns{0};

// Held by a run's frame: counted until the run settles or is dropped.
class PhysicalRun {
  public:
    // Remembers whether it added to the count, so that the destructor takes back exactly that.
    explicit PhysicalRun(bool physical) : counted_(physical) {
        if (counted_)
            physicalRuns.fetch_add(1);
    }
    ~PhysicalRun() {
        if (counted_)
            physicalRuns.fetch_sub(1);
    }
    // A copy would subtract a second time for one addition.
    PhysicalRun(const PhysicalRun&) = delete;
    PhysicalRun& operator=(const PhysicalRun&) = delete;

  private:
    bool counted_;
};

}  // namespace

int32_t NumberedPrint::PhysicalRuns() { return physicalRuns.load(); }

// Pure choice without side effects. A physical run that failed with handed 3 and lastAttempt 5
// settles on 5: with a producer that is ReleaseHanded with Count 5, without one KeepUsed.
NumberedPrint::Settlement NumberedPrint::Decide(bool numbers, bool marks, bool physical,
                                                bool completed, int32_t handed,
                                                int32_t lastAttempt, bool producer) {
    Settlement out;
    if (!numbers) {
        return out;
    }
    if (physical) {
        const int32_t attempted = completed ? handed : lastAttempt;
        if (marks) {
            out.FinishAttempt = attempted;
        }
        if (producer) {
            out.Action = Settle::ReleaseHanded;
            out.Count = attempted;
        } else if (attempted == 0) {
            out.Action = Settle::ReleaseAll;
        } else {
            // Without a producer nobody can tell which numbers the attempted labels hold, so the
            // whole reservation stays taken.
            out.Action = Settle::KeepUsed;
        }
        return out;
    }
    if (!completed) {
        out.Action = Settle::Printed;  // may have been handed to the system
    } else if (handed == 0) {
        out.Action = Settle::ReleaseAll;
    } else if (producer && handed != kEverything) {
        // kEverything is a marker and not a count, so it must not reach the producer; such a send
        // falls through to Printed.
        out.Action = Settle::ReleaseHanded;
        out.Count = handed;
    } else {
        out.Action = Settle::Printed;
    }
    return out;
}

int32_t NumberedPrint::SheetLabels(const std::vector<int32_t>& groupCounts, int32_t pages) {
    // Clamped in 64 bits, so a negative or too large page count is harmless: for groups 4, 3, 5,
    // two pages give 7, nine give 12 and -1 gives 0.
    const size_t upto = static_cast<size_t>(std::clamp<int64_t>(pages, 0, int64_t(groupCounts.size())));
    int64_t labels = 0;
    for (size_t g = 0; g < upto; ++g) labels += groupCounts[g];
    return static_cast<int32_t>(std::min<int64_t>(labels, INT32_MAX));
}

Task<bool> NumberedPrint::Run(FieldNumbering& numbering, bool physical, Send send, UsedCodes used,
                              std::function<void(int32_t)> observer, Hooks hooks) {
    // Declared before the lock and the settlement so that the run stays counted until both are
    // over.
    const PhysicalRun counted(physical);
    std::optional<FileLock> lock;
    if (numbering.ExportsMarks()) {
        const std::string folder =
            hooks.JobsFolder.empty() ? Paths::At("runtime/profile/print-jobs") : hooks.JobsFolder;
        // Taken outside the try: when the lock is refused, the error leaves at once, with nothing
        // reserved and nothing to settle.
        lock.emplace(PrintJobStore(folder).HoldPhysical(numbering.JobId()));
    }
    // Shared with the progress callback, which the send may copy and keep longer than this scope.
    auto handed = std::make_shared<std::atomic<int32_t>>(0);
    bool completed = false;
    bool result = false;
    std::exception_ptr failure;
    try {
        Task<void> reserving = numbering.ReserveAsync();
        co_await std::move(reserving);
        numbering.SetAttemptObserver(std::move(observer));
        Progress progress = [handed](int32_t value) {
            int32_t seen = handed->load();
            // Keeps the highest report, whatever order they arrive in: 3, 5, 4 leaves 5. A failed
            // exchange reloads the seen value and tests again.
            while (value > seen && !handed->compare_exchange_weak(seen, value)) {
            }
        };
        Task<bool> sending = send(std::move(progress));
        result = co_await std::move(sending);
        // Means only that the send did not throw; a send that returns false still settles as
        // completed.
        completed = true;
    } catch (...) {
        // Stored and not handled here, because co_await is not allowed inside a catch block and
        // the settlement needs it.
        failure = std::current_exception();
    }
    if (numbering.Any()) {
        std::exception_ptr settling;
        try {
            const Settlement plan =
                Decide(true, numbering.ExportsMarks(), physical, completed, handed->load(),
                       numbering.LastAttempt(), bool(used));
            // Recorded before any number is given back; if this throws, the release below is
            // skipped and the error is kept in settling.
            if (plan.FinishAttempt) {
                if (hooks.FinishAttempt) {
                    hooks.FinishAttempt(numbering.JobId(), *plan.FinishAttempt);
                } else {
                    HonestCodeStore(Paths::At("runtime/profile/honest-codes.json"))
                        .FinishAttempt(numbering.JobId(), *plan.FinishAttempt);
                }
            }
            switch (plan.Action) {
                case Settle::ReleaseAll: {
                    Task<bool> releasing = numbering.ReleaseAsync();
                    co_await std::move(releasing);
                    break;
                }
                case Settle::ReleaseHanded: {
                    // Decide chooses this only when a producer exists, so used can be called here.
                    Task<bool> releasing = numbering.ReleaseAsync(used(plan.Count));
                    co_await std::move(releasing);
                    break;
                }
                case Settle::Printed: {
                    Task<bool> marking = numbering.PrintedAsync();
                    co_await std::move(marking);
                    break;
                }
                case Settle::KeepUsed:
                case Settle::Nothing:
                    break;
            }
        } catch (...) {
            settling = std::current_exception();
        }
        if (hooks.RefreshCounterView) {
            hooks.RefreshCounterView();
        }
        // The send's own failure wins; a settlement error is reported only when the send went
        // through.
        if (!failure) {
            failure = settling;
        }
    }
    lock.reset();
    if (failure) {
        std::rethrow_exception(failure);
    }
    co_return result;
}

}  // namespace daduz
