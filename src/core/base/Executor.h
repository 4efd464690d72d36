#pragma once

#include <condition_variable>
#include <cstddef>
#include <deque>
#include <functional>
#include <mutex>
#include <thread>
#include <vector>

namespace daduz {

// Where queued work runs: the work queue of one thread (the interface thread's event loop)
// or a pool of worker threads. The pure libraries continue their background work through
// this interface and never see the toolkit's event loop; the program installs an executor
// over its loop on the interface thread with Executor::Scope.
class Executor {
  public:
    virtual ~Executor() = default;
    // Runs `work` later, in order with the other items of this executor. Never runs it
    // before returning. The work must not throw; what it raises ends the process.
    virtual void Post(std::function<void()> work) = 0;

    // The executor of the calling thread's work queue; the worker pool when the thread has
    // none installed.
    static Executor& Current();
    // The process-wide worker pool.
    static Executor& Pool();
    // How many threads the pool runs: the cores the process may use, at least two.
    static size_t PoolThreads();

    // Installs `executor` as the calling thread's queue until the scope ends. Background
    // work started on this thread (PDF pages, updates on the pool) posts its continuation
    // back to it by reference, so the executor must outlive every such piece of work: the
    // interface thread's queue lives as long as the program.
    class Scope {
      public:
        explicit Scope(Executor& executor);
        ~Scope();
        Scope(const Scope&) = delete;
        Scope& operator=(const Scope&) = delete;

      private:
        Executor* previous_;
    };
};

// A work queue drained by the thread that runs it: the event loop of a thread without a
// toolkit (command-line work, tests). Post may be called from any thread.
class WorkQueue final : public Executor {
  public:
    void Post(std::function<void()> work) override;
    // Runs queued items, waiting for new ones, until `done` holds after an item (or at
    // once). Must be called on one thread at a time.
    void RunUntil(const std::function<bool()>& done);
    // Runs the items queued so far and those they queue, without waiting; returns how many.
    size_t RunPending();

  private:
    std::mutex lock_;
    std::condition_variable ready_;
    std::deque<std::function<void()>> items_;
};

// A fixed set of worker threads taking items in order. The destructor lets running items
// finish and drops those not started; work posted while it shuts down is dropped at once.
class WorkerPool final : public Executor {
  public:
    explicit WorkerPool(size_t threads);
    ~WorkerPool() override;
    WorkerPool(const WorkerPool&) = delete;
    WorkerPool& operator=(const WorkerPool&) = delete;

    void Post(std::function<void()> work) override;

  private:
    void Work();

    std::mutex lock_;
    std::condition_variable ready_;
    std::deque<std::function<void()>> items_;
    bool stopping_ = false;
    std::vector<std::thread> threads_;
};

}  // namespace daduz
