#pragma once

#include <functional>

namespace daduz {

// Where PDF page work runs off the calling thread. A stand-in for the program's executor:
// Post queues work for a worker thread and never runs it on the caller's thread.
class PdfWorkPool {
  public:
    virtual ~PdfWorkPool() = default;
    // Work that is dropped unrun (the pool shutting down at exit) is destroyed, so whatever
    // it holds is released.
    virtual void Post(std::function<void()> work) = 0;

    // The process-wide pool: two worker threads, started on first use and joined at exit
    // after the work they are running.
    static PdfWorkPool& Shared();
};

}  // namespace daduz
