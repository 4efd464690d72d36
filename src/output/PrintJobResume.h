#pragma once

#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "codes/FieldCounterStore.h"
#include "codes/HonestCodeStore.h"
#include "codes/PrintJobStore.h"
#include "core/base/Task.h"
#include "print/runs/DaduzPrinterRoute.h"
#include "print/runs/DirectPrintProgress.h"
#include "render/scene/Scene.h"

namespace daduz {

// Print jobs an interruption left in the job folder, settled at the next start: the ones
// that carry marking codes are closed at once with their in-flight labels counted printed;
// the others are offered to be resumed from the right label, left for later or closed with
// their numbers given back. Runs on the interface thread; a resumed run saves its job from
// the sending thread.
class PrintJobResume {
  public:
    struct Context {
        PrintJobStore Jobs = PrintJobStore::Default();
        std::string CodeStore;  // path of honest-codes.json
        FieldCounterStore Counters = FieldCounterStore::Default();
        DirectPrintProgress::Ui Ui;
        // The label scene of a job's document at a printer resolution.
        // Called on the pool's threads, several at once.
        std::function<Scene(const JsonValue& document, int32_t dots)> LabelScene;
        // The configured label-printer route for a label size (mm), none without one.
        std::function<std::optional<DaduzPrinterRoute>(double width, double height)> FindRoute;
        // The last-label form: the sent count the user states, none when cancelled.
        std::function<Task<std::optional<int32_t>>(const PrintJob& job, int32_t first,
                                                   int32_t last)>
            AskLast;
        std::function<void()> RefreshCounters;
    };
    using Shared = std::shared_ptr<const Context>;

    struct Start {
        std::vector<PrintJob> Jobs;         // offered, in the order read
        std::vector<std::string> Failures;  // one text per job file that failed to be read
    };
    // Retention of the code store, then the unfinished jobs nobody else holds; old finished
    // jobs are pruned only when every job file could be read.
    static Start Read(const Context& context);
    // Gives back codes reserved by jobs that no longer exist: a job is alive when it is
    // offered or another process holds its lock. Nothing is settled after read failures.
    static int32_t SettleOrphans(const Context& context, const Start& start);
    // Recovers interrupted code exports and settles the undecided ones as used; whether
    // recovery left problems, kept as the export-problems flag.
    static bool OfferInterruptedExports(const Context& context);
    // Set by the last OfferInterruptedExports that left problems: the marking-codes window
    // tries the exports again before it opens.
    static bool ExportProblems();

    // The whole start: read, the failures' message, exports, orphans, then each job.
    static Task<void> Begin(Shared context);
    static Task<void> OfferPrintJob(Shared context, PrintJob job, std::string prefix);
    static Task<void> RunPrintJob(Shared context, PrintJob job, DaduzPrinterRoute route);
    // The route of the saved label printer for a label size, when its profile fits; none
    // when the printer settings cannot be read.
    static std::optional<DaduzPrinterRoute> ConfiguredRoute(double width, double height);
    // Closes a job: in-flight labels count printed, the rest of its codes go free and its
    // reserved numbers are given back when nothing moved the counters since.
    static void CloseJob(const Context& context, PrintJob& job);

  private:
    static Task<void> Resume(Shared context, PrintJob job, std::string prefix);
};

}  // namespace daduz
