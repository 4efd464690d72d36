#pragma once

#include <exception>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include "core/base/Task.h"
#include "output/OutputPreflight.h"
#include "output/PrintRun.h"
#include "output/ReprintOutput.h"
#include "queue/QueueModel.h"
#include "queue/QueueRunFlow.h"
#include "queue/RunPages.h"
#include "queue/QueueSendRules.h"

namespace daduz {

class PraloShell;
class PreparedLabels;
class PrintMode;
class IOutputOwner;
class UiWindow;

// What the run takes of the main window's output: the owner of its prints, its print state
// and the print road's context.
struct QueueRunOutput {
    IOutputOwner* Owner = nullptr;
    PrintState* Print = nullptr;
    std::function<PrintRun::Context()> RunContext;
};

// The start of print mode's queue over the main window: the printable entries after the
// question about those already sent, each label prepared once before anything prints, then
// one job per tab on the queue's printer through the print road, the entries' states kept
// on the print screen. Interface thread only.
class ShellQueueRun {
  public:
    ShellQueueRun(PraloShell& shell, QueueRunOutput output, PrintMode& mode);
    ~ShellQueueRun();
    ShellQueueRun(const ShellQueueRun&) = delete;
    ShellQueueRun& operator=(const ShellQueueRun&) = delete;

    // The start button's action; a failure is shown by the main window.
    Task<void> Start(std::vector<QueueDaduz> entries);
    // A sent entry's reprint button: the same labels from the code store when its last job
    // carried marking codes, else the reprint dialog and a send of all or the first few.
    Task<void> Reprint(QueueDaduz entry);
    // The warnings accepted during the running queue; null outside a run.
    OutputPreflight::Accepted* Warnings() { return warnings_ ? &*warnings_ : nullptr; }
    // The data changed under a send: the prepared labels dropped, the screen rebuilt.
    void Dropped();
    // A start or a reprint is under way, its questions included: a quit must wait for it,
    // or the labels not yet sent and the numbers taken for them would be lost.
    bool Busy() const { return running_; }

  private:
    // The end of a start or a reprint: the next may come, a failure is shown.
    void Done(const std::exception_ptr& failure);
    Task<void> Go(std::vector<QueueDaduz> entries);
    Task<void> Again(QueueDaduz entry);
    Task<std::optional<std::vector<QueueDaduz>>> AskBeforeResend(std::vector<QueueDaduz> items);
    Task<bool> Prepare(QueueRunRules::Entries run);
    Task<void> Run(QueueRunRules::Entries run);
    Task<void> SendAll();
    Task<void> Stepwise();
    Task<bool> Send(QueueDaduz entry, bool limited, int64_t limit,
                    std::optional<std::set<int32_t>> rows);
    QueueRunFlow::SendHooks SendHooksFor(const QueueDaduz& entry);
    // The print screen is still open: the table check of the run goes on.
    std::function<bool()> StillOn();
    Task<void> PrintRecorded(LastQueueJobs::Record record);
    UiWindow& Owner();
    void CleanUp();
    // The screen rebuilt; after a print also its preview prepared again, since the numbers
    // printed are taken.
    void Refresh(bool printed = false);

    PraloShell& shell_;
    QueueRunOutput output_;
    PrintMode& mode_;
    bool running_ = false;
    // A send found no printer for its label: the picker gets the keyboard at the end.
    bool focusPrinter_ = false;
    std::optional<OutputPreflight::Accepted> warnings_;
    // Every label of the running queue, prepared before the first job; empty outside a run.
    // The run snapshot; none outside a run.
    QueueRunFlow::SendHooks::Snapshot pages_;
    LastQueueJobs jobs_;
    std::function<ReprintOutput::Context(UiWindow&)> reprints_;
    QueueRunRules::Entries run_;
    std::shared_ptr<bool> alive_ = std::make_shared<bool>(true);
};

}  // namespace daduz
