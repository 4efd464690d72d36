#pragma once

#include <memory>

#include "ui/model/text/UiTimers.h"

namespace daduz {

// One-shot timers on the Qt loop of the thread that made them (the interface thread); each
// due callback runs inside the event guard.
class QtTimers final : public UiTimers {
  public:
    QtTimers();
    ~QtTimers() override;
    QtTimers(const QtTimers&) = delete;
    QtTimers& operator=(const QtTimers&) = delete;

    Id StartOnce(int64_t milliseconds, std::function<void()> due) override;
    void Cancel(Id timer) override;
    // Timers started and neither due nor cancelled yet.
    size_t Running() const;

  private:
    class Receiver;
    std::unique_ptr<Receiver> receiver_;
};

}  // namespace daduz
