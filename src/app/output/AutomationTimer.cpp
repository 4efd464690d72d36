/*
 * Drives one automation pass from a QTimer: a timeout starts the pass's Tick unless it is busy,
 * inside EventGuard.
 */
#include "app/output/AutomationTimer.h"

#include <QTimer>

#include "ui/qt/base/EventGuard.h"

namespace daduz {

AutomationTimer::AutomationTimer(AutomationPass& pass) : pass_(pass) {}

AutomationTimer::~AutomationTimer() = default;

bool AutomationTimer::Started() const {
    return timer_ != nullptr;
}

void AutomationTimer::Start() {
    if (timer_) return;
    timer_ = std::make_unique<QTimer>();
    timer_->setInterval(kIntervalMs);
    // The callback keeps the bare address, so the pass must outlive this timer.
    AutomationPass* pass = &pass_;
    QObject::connect(timer_.get(), &QTimer::timeout, [pass] {
        EventGuard::Run("automation tick", [pass] {
            if (!pass->Busy()) daduz::Start(pass->Tick());
        });
    });
    timer_->start();
}

}  // namespace daduz
