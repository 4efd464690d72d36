#pragma once

namespace labelpexton {

// The process's first thread, where the interface toolkit runs its event loop.
class MainThread {
  public:
    static bool Current();
};

}  // namespace labelpexton
