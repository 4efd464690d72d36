#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <stop_token>
#include <string>
#include <string_view>
#include <vector>

#include "core/base/Task.h"
#include "print/transport/CupsRawTransport.h"
#include "print/runs/DaduzPrinterRoute.h"
#include "print/runs/PrintDialogs.h"
#include "print/runs/PrintGate.h"
#include "print/runs/PrintTimer.h"
#include "print/transport/SendTask.h"
#include "render/scene/Scene.h"

namespace daduz {

// One job of raw printer commands on a label printer, from start to end: one job at a time
// per queue in this process, the route's batches sent on a thread of the job's own, each
// label built just in time, the dialogs when printing stopped or the printer was lost, and
// after a job that went out whole, a watch on the printer while it should still be printing.
class DirectPrintProgress {
  public:
    using Result = DaduzPrinterRoute::Result;  // (why it stopped or none, labels handed over)
    using Ticks = PrintTimer::Ticks;
    using LabelCommands = std::function<std::vector<uint8_t>(int32_t index, bool first)>;
    using CopiesCommands = std::function<std::vector<uint8_t>(int32_t index, int32_t copies)>;
    using LabelScene = std::function<Scene(int32_t index)>;

    // The totals of several jobs of one caller (an automatic print): every job run with it
    // adds what it handed over.
    class Handed {
      public:
        explicit Handed(std::function<void(int32_t total)> progress = {})
            : progress_(std::move(progress)) {}

        static void Add(Handed& handed, int32_t count, const std::optional<std::string>& message);

        int32_t Sent() const;
        // Some job ended with a failed transfer, so more than Sent may have arrived.
        bool Unknown() const;
        bool Reported() const;
        bool MayHaveReached() const;
        // Tells the progress callback the running total of a job that has handed `count`.
        void Tell(int32_t count) const;

      private:
        std::function<void(int32_t)> progress_;
        mutable std::mutex lock_;
        int32_t sent_ = 0;
        bool unknown_ = false;
        bool reported_ = false;
    };

    // Where a job's dialogs go and what its waits are timed by.
    struct Ui {
        PrintDialogs* Dialogs = nullptr;
        PrintDialogs::Owner Owner = nullptr;
        PrintTimer* Timer = nullptr;  // the system's when none
        // The totals of the caller that runs its jobs through this interface: an automatic
        // print learns from it what reached the printer.
        std::shared_ptr<Handed> Totals;
        // Whether a job that went out whole leaves a watch on the printer behind it. A caller
        // whose result is final when its run returns (an unattended print) has nobody to tell
        // and must leave nothing running on its owner, its dialogs or its executor.
        bool Watch = true;
    };

    // The callbacks are called on the job's sending thread.
    struct Job {
        DaduzPrinterRoute Route;
        int32_t Count = 0;
        LabelCommands Label;
        CopiesCommands Copies;  // every label the same: jobs of up to 9,999 copies
        // A job's labels at once (DaduzPrinterRoute::Sending::Labels); Label when none.
        std::function<DaduzPrinterRoute::Built(int32_t from, int32_t to, int32_t& failed)> Labels;
        // Begins them before the job's wait (DaduzPrinterRoute::Sending::Begin).
        std::function<void(int32_t from, int32_t to, int32_t& failed)> Begin;
        std::stop_token Token;
        std::string Kind = "print";  // names the raw jobs: "print", "reprint", "integration"
        std::function<void(int64_t first, int64_t last)> BatchNotice;
        std::function<void(int64_t handed)> HandedProgress;
        int32_t Offset = 0;  // labels an earlier part of the job printed
        bool Quiet = false;  // no dialogs: the caller reports the result
        std::shared_ptr<Handed> CurrentHanded;
        // Called on the sending thread once the last job is handed over or the run stopped.
        std::function<void()> Finished;
    };

    // Runs the job on the calling thread's executor (the interface thread), sending on a
    // thread of its own. A stop while waiting for the queue's gate is OperationCancelled; a
    // stop while sending ends the job with "печать остановлена". A failure raised while
    // sending (a label that cannot be built) releases the gate and ends the job with it.
    static Task<Result> RunCommands(Ui ui, Job job);
    // The same with each label's scene built on the interface thread when the route asks
    // for it; with `sameLabel`, copies of one label.
    static Task<Result> Run(Ui ui, Job job, LabelScene scene, bool sameLabel);
    // The same with each job's labels built on the worker pool: `check` runs on the
    // interface thread before each job (what it raises ends the job as a label that cannot
    // be built), then `scene`, which must be safe on worker threads, builds the job's labels
    // in short contiguous runs that the pool's threads take in turn, each thread's pictures
    // through a cache of its own, and their commands are joined and hashed in label order
    // as they are done: the bytes label by label would give.
    // The next job's labels are built while a job is handed over and paced, so at most two
    // jobs' commands are held: the one going out and the one being built.
    static Task<Result> RunOnPool(Ui ui, Job job, LabelScene scene, std::function<void()> check);
    // The commands of labels [from, to) so built; `failed` is the first label that could
    // not be built when it raises.
    static std::vector<uint8_t> BuildOnPool(const DaduzPrinterRoute& route, const LabelScene& scene,
                                            int32_t from, int32_t to, int32_t& failed);

    // The printer-lost dialog; the chosen key.
    static Task<std::string> Lost(Ui ui, bool withdrawn);
    // Watches the printer for `duration` from now and returns at once.
    static void Watch(Ui ui, DaduzPrinterRoute route, std::shared_ptr<CupsRawTransport> transport,
                      Ticks duration);

    // The gate of a queue; names that differ only in case share one.
    static std::shared_ptr<PrintGate> Gate(std::string_view queue);
    // Releases the gate once `pending` has ended (at once without one).
    static void ReleaseAfter(const std::optional<SendTask>& pending,
                             std::shared_ptr<PrintGate> gate);
    static int32_t LastBatch(int64_t count, int32_t batchSize);

    // The printer's link test of a route: DaduzPrinterRoute's over the catalogue's entry.
    static std::optional<std::string> LinkProblem(const DaduzPrinterRoute& route);
    // The same, the catalogue it lists given to the run's transport as well.
    static std::optional<std::string> LinkProblem(const DaduzPrinterRoute& route,
                                                  CupsRawTransport& transport);

    // The text of the dialog when a job stopped.
    static std::string StoppedText(const Result& result, int32_t count);
    // Printer watches not yet ended in this process.
    static int WatchesRunning();
};

}  // namespace daduz
