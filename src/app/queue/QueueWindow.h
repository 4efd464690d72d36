#pragma once

#include <functional>

#include "core/base/Task.h"
#include "queue/QueueRunFlow.h"
#include "queue/QueueRunRules.h"

namespace daduz {

class UiBuilder;
class UiWindow;

// The window "Поочерёдная печать" of stepwise printing: the run's items one row each with
// their state, "Продолжить" sending the next one and "Готово" at the last. The first item was
// sent before it opens; closing it in any way ends the stepwise run. Interface thread only.
class QueueWindow {
  public:
    static constexpr const char* kId = "print-queue";
    static constexpr const char* kTitle = "Поочерёдная печать";

    // Returns when the window closed. `window`, `states` and `send` outlive the call.
    static Task<void> Show(UiBuilder& builder, UiWindow& owner, QueueStepwise& window,
                           QueueRunFlow::StepSend send, RunKeepingStates::States& states,
                           std::function<void()> refresh);
};

}  // namespace daduz
