#pragma once

#include <cstddef>
#include <initializer_list>
#include <string>
#include <string_view>
#include <unordered_map>
#include <utility>
#include <vector>

namespace daduz {

// A map from text keys (compared exactly, code unit by code unit) that keeps its entries in
// the order they were first added, the order in which they are written out. Setting a key
// that is already there replaces its value in place.
template <class V>
class TextMap {
  public:
    using Entry = std::pair<std::string, V>;
    using const_iterator = typename std::vector<Entry>::const_iterator;

    TextMap() = default;
    TextMap(std::initializer_list<Entry> entries) {
        for (const auto& entry : entries) {
            Set(entry.first, entry.second);
        }
    }

    void Set(std::string key, V value) {
        if (V* existing = FindMutable(key)) {
            *existing = std::move(value);
            return;
        }
        entries_.emplace_back(std::move(key), std::move(value));
        if (!index_.empty()) {
            index_.emplace(entries_.back().first, entries_.size() - 1);
        } else if (entries_.size() > kLinear) {
            Reindex();
        }
    }

    const V* Find(std::string_view key) const {
        return const_cast<TextMap*>(this)->FindMutable(key);
    }
    bool Contains(std::string_view key) const { return Find(key) != nullptr; }
    // The value to change in place; null when the key is not there.
    V* Edit(std::string_view key) { return FindMutable(key); }

    size_t size() const noexcept { return entries_.size(); }
    bool empty() const noexcept { return entries_.empty(); }
    const_iterator begin() const noexcept { return entries_.begin(); }
    const_iterator end() const noexcept { return entries_.end(); }
    void reserve(size_t n) { entries_.reserve(n); }

    // Same keys with equal values, in any order.
    friend bool operator==(const TextMap& a, const TextMap& b) {
        if (a.size() != b.size()) {
            return false;
        }
        for (const auto& [key, value] : a.entries_) {
            const V* other = b.Find(key);
            if (!other || !(*other == value)) {
                return false;
            }
        }
        return true;
    }

  private:
    // Small maps (most of them) are searched in place; larger ones keep an index, built
    // eagerly as they grow, so a shared map is never changed by a look-up.
    static constexpr size_t kLinear = 16;

    struct Hash {
        using is_transparent = void;
        size_t operator()(std::string_view s) const noexcept {
            return std::hash<std::string_view>{}(s);
        }
    };

    V* FindMutable(std::string_view key) {
        if (!index_.empty()) {
            auto it = index_.find(key);
            return it == index_.end() ? nullptr : &entries_[it->second].second;
        }
        for (auto& entry : entries_) {
            if (entry.first == key) {
                return &entry.second;
            }
        }
        return nullptr;
    }

    void Reindex() {
        index_.clear();
        index_.reserve(entries_.size() * 2);
        for (size_t i = 0; i < entries_.size(); ++i) {
            index_.emplace(entries_[i].first, i);
        }
    }

    std::vector<Entry> entries_;
    std::unordered_map<std::string, size_t, Hash, std::equal_to<>> index_;
};

}  // namespace daduz
