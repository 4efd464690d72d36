#pragma once

#include <functional>

namespace daduz {

// The interface thread's posting priorities, highest first: after layout, once per frame,
// ordinary work, and work that waits until nothing else is queued.
enum class UiPriority { Loaded, Render, Default, Background };

// Work posted to the interface thread's loop. The toolkit layer runs each item later, on
// that thread, higher priorities first and in posting order within one priority.
class UiDispatcher {
  public:
    virtual ~UiDispatcher() = default;
    // Never runs `work` before returning.
    virtual void Post(UiPriority priority, std::function<void()> work) = 0;
};

}  // namespace daduz
