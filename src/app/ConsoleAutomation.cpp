/*
 * Runs automatic printing from a ticker thread that only keeps time: every interval it posts a
 * task to the executor, and the task starts a pass there unless one is busy. The output owner is
 * created when a pass first asks for its context.
 */
#include "app/ConsoleAutomation.h"

#include <chrono>
#include <condition_variable>
#include <mutex>

#include "output/UnattendedOwner.h"

namespace daduz {

namespace {

constexpr std::chrono::seconds kInterval{2};

}  // namespace

ConsoleAutomation::ConsoleAutomation(Executor& queue) : queue_(queue) {
    pass_ = std::make_unique<AutomationPass>(AutomationPass::Standard([this] {
        if (!owner_) owner_ = std::make_unique<UnattendedOwner>();
        return owner_->RunContext();
    }));
    AutomationPass* pass = pass_.get();
    Executor* home = &queue_;
    ticker_ = std::jthread([pass, home](std::stop_token stop) {
        std::mutex lock;
        std::condition_variable_any wake;
        std::unique_lock<std::mutex> hold(lock);
        // The predicate stays false, so the wait ends by timeout or by a stop request, which wakes
        // it early.
        while (!wake.wait_for(hold, stop, kInterval, [] { return false; })) {
            if (stop.stop_requested()) return;
            // The pass itself runs on the console loop, as it would on the interface thread.
            home->Post([pass, home] {
                if (!pass->Busy()) Start(pass->Tick(), *home);
            });
        }
    });
}

ConsoleAutomation::~ConsoleAutomation() {
    ticker_.request_stop();
    if (ticker_.joinable()) ticker_.join();
}

}  // namespace daduz
