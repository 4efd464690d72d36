#include "core/base/Executor.h"

#include <algorithm>

#include <openssl/crypto.h>

#if defined(__linux__)
#include <sched.h>
#endif

namespace daduz {

namespace {

thread_local Executor* current = nullptr;

}  // namespace

Executor& Executor::Current() {
    return current ? *current : Pool();
}

Executor& Executor::Pool() {
    // libcrypto frees its state in an exit handler it registers at its first use. Registered
    // before the pool exists, that handler runs after the pool's workers have ended, never
    // under a worker still hashing when the program quits.
    static const bool crypto = OPENSSL_init_crypto(OPENSSL_INIT_LOAD_CONFIG, nullptr) == 1;
    (void)crypto;
    static WorkerPool pool(PoolThreads());
    return pool;
}

size_t Executor::PoolThreads() {
    // The cores this process may run on (a taskset or a container's limit counts), never
    // fewer than two: pool work may wait on other pool work. Counted once, as the pool is
    // made once: counting reads a system file (about 9 µs), and work split a part a thread
    // asks for the count at every slice.
    static const size_t threads = [] {
        size_t cores = std::thread::hardware_concurrency();
#if defined(__linux__)
        cpu_set_t set;
        CPU_ZERO(&set);
        if (sched_getaffinity(0, sizeof(set), &set) == 0) {
            cores = static_cast<size_t>(CPU_COUNT(&set));
        }
#endif
        return std::max<size_t>(cores, 2);
    }();
    return threads;
}

Executor::Scope::Scope(Executor& executor) : previous_(current) {
    current = &executor;
}

Executor::Scope::~Scope() {
    current = previous_;
}

void WorkQueue::Post(std::function<void()> work) {
    {
        std::lock_guard<std::mutex> guard(lock_);
        items_.push_back(std::move(work));
    }
    ready_.notify_one();
}

void WorkQueue::RunUntil(const std::function<bool()>& done) {
    while (!done()) {
        std::function<void()> item;
        {
            std::unique_lock<std::mutex> guard(lock_);
            ready_.wait(guard, [this] { return !items_.empty(); });
            item = std::move(items_.front());
            items_.pop_front();
        }
        item();
    }
}

size_t WorkQueue::RunPending() {
    size_t ran = 0;
    for (;;) {
        std::function<void()> item;
        {
            std::lock_guard<std::mutex> guard(lock_);
            if (items_.empty()) {
                return ran;
            }
            item = std::move(items_.front());
            items_.pop_front();
        }
        item();
        ++ran;
    }
}

WorkerPool::WorkerPool(size_t threads) {
    threads_.reserve(threads);
    for (size_t i = 0; i < threads; ++i) {
        threads_.emplace_back([this] { Work(); });
    }
}

WorkerPool::~WorkerPool() {
    std::deque<std::function<void()>> dropped;
    {
        std::lock_guard<std::mutex> guard(lock_);
        stopping_ = true;
        dropped.swap(items_);
    }
    ready_.notify_all();
    for (std::thread& t : threads_) {
        t.join();
    }
}

void WorkerPool::Post(std::function<void()> work) {
    {
        std::lock_guard<std::mutex> guard(lock_);
        if (!stopping_) {
            items_.push_back(std::move(work));
            ready_.notify_one();
            return;
        }
    }
    // Shutting down: the work is dropped at once (outside the lock), so what it holds is
    // released now rather than left queued.
    work = nullptr;
}

void WorkerPool::Work() {
    for (;;) {
        std::function<void()> item;
        {
            std::unique_lock<std::mutex> guard(lock_);
            ready_.wait(guard, [this] { return stopping_ || !items_.empty(); });
            if (stopping_) {
                return;
            }
            item = std::move(items_.front());
            items_.pop_front();
        }
        item();
    }
}

}  // namespace daduz
