#pragma once

#include <cstddef>
#include <map>
#include <memory>
#include <mutex>
#include <shared_mutex>
#include <thread>
#include <utility>

#include "core/json/Json.h"

namespace daduz {

// A copy of `tree` that shares only strings longer than `sharedFrom` with it, keys
// included. Threads that copy one tree at once each change the counts of its strings, and
// those cache lines then pass from core to core on every copy (nine times slower on 15
// cores): an own copy a thread, made once, lets that thread's copies touch only its own.
JsonValue JsonOwnCopy(const JsonValue& tree, size_t sharedFrom = 256);

// Each asking thread's own copy (JsonOwnCopy) of the trees named by `Key`, made once. The
// caller keeps every tree alive and unchanged as long as the copies are asked for; a copy
// of the holder starts with none.
template <class Key>
class JsonThreadCopies {
  public:
    JsonThreadCopies() = default;
    JsonThreadCopies(const JsonThreadCopies&) {}
    JsonThreadCopies& operator=(const JsonThreadCopies&) {
        std::unique_lock<std::shared_mutex> hold(lock_);
        copies_.clear();
        return *this;
    }

    // Looked up under a shared lock, and a thread's first copy made outside any: every
    // worker of a run asks here for each of its labels, and the one lock made them queue
    // behind each other's copies.
    const JsonValue& Of(const Key& key, const JsonValue& tree) {
        const std::pair<std::thread::id, Key> at{std::this_thread::get_id(), key};
        {
            std::shared_lock<std::shared_mutex> hold(lock_);
            if (const auto found = copies_.find(at); found != copies_.end())
                return *found->second;
        }
        auto own = std::make_unique<const JsonValue>(JsonOwnCopy(tree));
        std::unique_lock<std::shared_mutex> hold(lock_);
        // Only this thread makes copies under its own id.
        return *copies_.emplace(at, std::move(own)).first->second;
    }

  private:
    std::shared_mutex lock_;
    std::map<std::pair<std::thread::id, Key>, std::unique_ptr<const JsonValue>> copies_;
};

}  // namespace daduz
