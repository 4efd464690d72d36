#pragma once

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
#include "queue/QueueModel.h"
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
    // The warnings accepted during the running queue; null outside a run.
    OutputPreflight::Accepted* Warnings() { return warnings_ ? &*warnings_ : nullptr; }
    // The data changed under a send: the prepared labels dropped, the screen rebuilt.
    void Dropped();

  private:
    Task<void> Go(std::vector<QueueDaduz> entries);
    Task<std::optional<std::vector<QueueDaduz>>> AskBeforeResend(std::vector<QueueDaduz> items);
    Task<bool> Prepare(std::vector<QueueDaduz> run);
    Task<void> Run(std::vector<QueueDaduz> run);
    Task<void> SendAll(std::vector<QueueDaduz> run);
    Task<bool> Send(QueueDaduz entry, std::optional<std::set<int32_t>> rows);
    UiWindow& Owner();
    void CleanUp();
    void Refresh();

    PraloShell& shell_;
    QueueRunOutput output_;
    PrintMode& mode_;
    bool running_ = false;
    std::optional<OutputPreflight::Accepted> warnings_;
    // Every label of the running queue, prepared before the first job; empty outside a run.
    QueueRunPages pages_;
    LastQueueJobs jobs_;
    std::vector<QueueDaduz> run_;
    std::shared_ptr<bool> alive_ = std::make_shared<bool>(true);
};

}  // namespace daduz
