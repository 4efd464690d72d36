#pragma once

#include <functional>
#include <optional>
#include <vector>

#include "core/base/Task.h"
#include "output/IOutputOwner.h"
#include "output/OutputTables.h"
#include "queue/QueueModel.h"
#include "queue/QueueRunRules.h"
#include "queue/RunPages.h"

namespace daduz {

class UiWindow;

// The preparation of a queue run: the tables its labels read brought up to date, then every
// label prepared once, numbers and marking codes taken; a shortage of codes is asked about
// before anything prints. Interface thread.
class QueueRunPrepare {
  public:
    // The run's pages when it may start. None when the table check stopped, a table changed
    // while it was read again (the version of the labels' sources moved) or the numbers were
    // not confirmed. Its questions are owned by `owner`; `stillCurrent` ends them when the
    // print screen went away. The state is copied for the worker pool: its settings
    // (`QueueRunRules::Settings`) are all it reads.
    static Task<std::optional<QueueRunPages>> Prepare(IOutputOwner* output, UiWindow* owner,
                                                      QueueState state,
                                                      QueueRunRules::Entries run,
                                                      std::function<bool()> stillCurrent,
                                                      OutputTables::Accepted* accepted);

    // A send outside a run (a reprint): the open label's tables brought up to date; false
    // when the check stopped, the label or its edits changed meanwhile, or a table changed
    // while it was read again.
    // The labels of a send outside a run, `printed` its entries, made on the worker pool:
    // a reprint of 100,000 labels held the window while they were numbered.
    static Task<QueueRunPages> SendPages(const QueueState& state, std::vector<QueueDaduz> printed);

    static Task<bool> Recheck(IOutputOwner* output, UiWindow* owner,
                              std::function<bool()> stillCurrent,
                              OutputTables::Accepted* accepted);
};

}  // namespace daduz
