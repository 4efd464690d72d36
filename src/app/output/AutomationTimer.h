#pragma once

#include <memory>

#include "output/AutomationPass.h"

class QTimer;

namespace daduz {

// The 2-second interface timer that runs the automation passes: made once, started on the
// first call and never stopped; a tick while a pass runs is dropped by the pass.
class AutomationTimer {
  public:
    static constexpr int kIntervalMs = 2'000;

    explicit AutomationTimer(AutomationPass& pass);
    ~AutomationTimer();
    AutomationTimer(const AutomationTimer&) = delete;
    AutomationTimer& operator=(const AutomationTimer&) = delete;

    void Start();
    bool Started() const;

  private:
    AutomationPass& pass_;
    std::unique_ptr<QTimer> timer_;
};

}  // namespace daduz
