/*
 * Supplies interaction timing from the steady clock, so setting the wall clock forwards or back
 * does not disturb a measured interval.
 */
#include "ui/model/text/UiClock.h"

#include <chrono>

namespace daduz {

namespace {

class SystemClock final : public UiClock {
  public:
    int64_t Now() const override {
        return std::chrono::duration_cast<std::chrono::milliseconds>(
                   std::chrono::steady_clock::now().time_since_epoch())
            .count();
    }
};

}  // namespace

UiClock& UiClock::System() {
    static SystemClock clock;
    return clock;
}

}  // namespace daduz
