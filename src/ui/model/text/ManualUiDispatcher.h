#pragma once

#include <array>
#include <cstddef>
#include <deque>
#include <functional>

#include "ui/model/text/UiDispatcher.h"

namespace daduz {

// A dispatcher that runs its work only when told: for tests and headless runs.
class ManualUiDispatcher final : public UiDispatcher {
  public:
    void Post(UiPriority priority, std::function<void()> work) override;

    // Runs the queued items, and those they post, most urgent first (as the interface loop
    // does: Default, Render, Loaded, Background); returns how many.
    size_t RunPending();
    size_t Pending() const;

  private:
    std::array<std::deque<std::function<void()>>, 4> queues_;
};

}  // namespace daduz
