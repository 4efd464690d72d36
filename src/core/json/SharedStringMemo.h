#pragma once

#include <cstddef>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <utility>

#include "core/json/Json.h"

namespace daduz {

// Facts worked out from large immutable strings of JSON trees (embedded pictures), kept by
// the string object's identity, so that the copies of one document, which share their
// strings, pay for them once. An entry never matches another object, even one at the same
// address: the key holds the object's control block. Entries of dropped strings are
// purged when the memo is full. Thread-safe.
template <class V>
class SharedStringMemo {
  public:
    explicit SharedStringMemo(size_t capacity) : capacity_(capacity) {}

    std::optional<V> Find(const JsonString& text) const {
        std::lock_guard guard(lock_);
        auto it = entries_.find(std::weak_ptr<const std::string>(text));
        if (it == entries_.end()) {
            return std::nullopt;
        }
        return it->second;
    }

    void Put(const JsonString& text, V value) {
        std::lock_guard guard(lock_);
        if (entries_.size() >= capacity_) {
            std::erase_if(entries_, [](const auto& e) { return e.first.expired(); });
            if (entries_.size() >= capacity_) {
                entries_.clear();
            }
        }
        entries_.insert_or_assign(std::weak_ptr<const std::string>(text), std::move(value));
    }

    size_t Size() const {
        std::lock_guard guard(lock_);
        return entries_.size();
    }

  private:
    size_t capacity_;
    mutable std::mutex lock_;
    std::map<std::weak_ptr<const std::string>, V, std::owner_less<>> entries_;
};

}  // namespace daduz
