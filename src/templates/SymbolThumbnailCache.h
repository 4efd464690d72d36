#pragma once

#include <cstdint>
#include <functional>
#include <list>
#include <map>
#include <string>

namespace daduz {

// The thumbnails of symbols kept for the whole process: every entry is charged as one
// 192 × 192 picture of 4 bytes a pixel, whatever its real size, within 16 MiB. Entries
// stay until evicted for a new one, oldest first, and never while shown.
// One thread (the interface thread).
template <class Picture>
class SymbolThumbnailCache {
  public:
    static constexpr int64_t kEntryBytes = 192 * 192 * 4;
    static constexpr int64_t kBudget = 16'777'216;

    const Picture* Find(const std::string& key) const {
        const auto found = entries_.find(key);
        return found == entries_.end() ? nullptr : &found->second.Value;
    }
    bool Contains(const std::string& key) const { return entries_.count(key) != 0; }
    int64_t Bytes() const { return bytes_; }
    size_t Size() const { return entries_.size(); }
    bool Fits() const { return bytes_ + kEntryBytes <= kBudget; }

    // Whether one more fits or an entry no preview shows could make room for it.
    bool RoomCanBeMade(const std::function<bool(const std::string& key)>& shown) const {
        if (Fits() || !shown)
            return true;
        for (const std::string& key : order_)
            if (!shown(key))
                return true;
        return false;
    }
    // Evicts entries no preview shows (`shown` says, by key), oldest first, until one more
    // fits or none is left to evict; whether one more fits.
    bool MakeRoom(const std::function<bool(const std::string& key)>& shown) {
        for (auto it = order_.begin(); !Fits() && it != order_.end();) {
            if (shown && shown(*it)) {
                ++it;
                continue;
            }
            entries_.erase(*it);
            bytes_ -= kEntryBytes;
            it = order_.erase(it);
        }
        return Fits();
    }
    // Adds a new entry when one more fits (or `overBudget`, for the few built-in symbols);
    // false (nothing added) otherwise or when the key is there already.
    bool Add(const std::string& key, Picture picture, bool overBudget = false) {
        if ((!overBudget && !Fits()) || Contains(key))
            return false;
        entries_.emplace(key, Entry{std::move(picture)});
        order_.push_back(key);
        bytes_ += kEntryBytes;
        return true;
    }

  private:
    struct Entry {
        Picture Value;
    };
    std::map<std::string, Entry> entries_;
    std::list<std::string> order_;
    int64_t bytes_ = 0;
};

}  // namespace daduz
