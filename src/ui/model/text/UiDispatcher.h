#pragma once

#include <functional>

namespace daduz {

// The interface thread's posting priorities, as the toolkit names them: after layout, once
// per frame, ordinary work, and work that waits until nothing else is queued. By urgency
// they run Default first, then Render, then Loaded (after the layout and rendering that
// were pending) and Background last.
enum class UiPriority { Loaded, Render, Default, Background };

// Work posted to the interface thread's loop. The toolkit layer runs each item later, on
// that thread, the more urgent priorities first and in posting order within one priority.
class UiDispatcher {
  public:
    virtual ~UiDispatcher() = default;
    // Never runs `work` before returning.
    virtual void Post(UiPriority priority, std::function<void()> work) = 0;
};

}  // namespace daduz
