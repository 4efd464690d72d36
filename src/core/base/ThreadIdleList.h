#pragma once

#include <cstddef>
#include <memory>
#include <mutex>
#include <thread>
#include <utility>
#include <vector>

namespace daduz {

// Idle objects of a pool, each kept with the thread that gave it back. A thread takes back
// the one it gave when that one is idle: what the object's caches let go is then freed on
// the thread that allocated it, not into another worker's heap under that heap's lock.
template <typename T>
class ThreadIdleList {
  public:
    // The calling thread's own idle object, else the one given last; none when all are in use.
    std::unique_ptr<T> Take() {
        std::lock_guard<std::mutex> guard(lock_);
        if (idle_.empty()) {
            return nullptr;
        }
        const std::thread::id self = std::this_thread::get_id();
        auto kept = idle_.end() - 1;
        for (auto it = idle_.begin(); it != idle_.end(); ++it) {
            if (it->first == self) {
                kept = it;
                break;
            }
        }
        std::unique_ptr<T> object = std::move(kept->second);
        idle_.erase(kept);
        return object;
    }
    void Give(std::unique_ptr<T> object) {
        std::lock_guard<std::mutex> guard(lock_);
        idle_.emplace_back(std::this_thread::get_id(), std::move(object));
    }
    size_t Size() const {
        std::lock_guard<std::mutex> guard(lock_);
        return idle_.size();
    }

  private:
    mutable std::mutex lock_;
    std::vector<std::pair<std::thread::id, std::unique_ptr<T>>> idle_;
};

}  // namespace daduz
