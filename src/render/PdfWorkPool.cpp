/*
 * Runs queued closures on a fixed set of threads that share one mutex-guarded queue. Post appends
 * work and wakes one worker, which takes the oldest entry and runs it with the lock released, so
 * jobs may overlap and finish out of order. Shutdown sets a flag under the same mutex, empties the
 * queue and joins the workers.
 */
#include "render/PdfWorkPool.h"

#include <condition_variable>
#include <deque>
#include <mutex>
#include <thread>
#include <vector>

namespace daduz {
namespace {

class ThreadPool final : public PdfWorkPool {
  public:
    explicit ThreadPool(int threads) {
        for (int i = 0; i < threads; ++i) {
            threads_.emplace_back([this] { Work(); });
        }
    }

    ~ThreadPool() override {
        std::deque<std::function<void()>> dropped;
        {
            std::lock_guard lock(mutex_);
            stopping_ = true;
            // Taking the whole queue here leaves workers nothing more to start, so each join waits
            // at most for the job that thread is already running.
            dropped.swap(queue_);
        }
        ready_.notify_all();
        for (std::thread& thread : threads_) {
            thread.join();
        }
        // Destroyed outside the lock: dropping work may post more, which is dropped too.
        dropped.clear();
    }

    void Post(std::function<void()> work) override {
        {
            std::lock_guard lock(mutex_);
            if (!stopping_) {
                queue_.push_back(std::move(work));
                ready_.notify_one();
                return;
            }
        }
        // Reached only while stopping, after the lock is gone: the closure's destructor may call
        // Post again, which would deadlock on the non-recursive mutex if it were still held.
        work = nullptr;
    }

  private:
    void Work() {
        for (;;) {
            std::function<void()> work;
            {
                std::unique_lock lock(mutex_);
                ready_.wait(lock, [this] { return stopping_ || !queue_.empty(); });
                // The wait ends with an empty queue only when stopping, so this is the worker's
                // exit.
                if (queue_.empty()) {
                    return;
                }
                work = std::move(queue_.front());
                queue_.pop_front();
            }
            work();
        }
    }

    std::mutex mutex_;
    std::condition_variable ready_;
    std::deque<std::function<void()>> queue_;
    bool stopping_ = false;
    std::vector<std::thread> threads_;
};

}  // namespace

PdfWorkPool& PdfWorkPool::Shared() {
    static ThreadPool pool(2);
    return pool;
}

}  // namespace daduz
