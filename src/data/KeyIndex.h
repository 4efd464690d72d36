#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace daduz {

// Distinct texts numbered in the order they were first added, found again by an open
// addressing table over one array: the joins look up every row's keys, and a table of
// separately allocated nodes spends most of that time waiting on memory.
class KeyIndex {
  public:
    void Reserve(size_t count);
    // The key's number, and whether it was new.
    std::pair<int32_t, bool> Insert(std::string key);
    // -1 when the key was never added.
    int32_t Find(std::string_view key) const;
    const std::string& Key(int32_t id) const { return keys_[static_cast<size_t>(id)]; }
    size_t Size() const { return keys_.size(); }

  private:
    size_t Slot(std::string_view key, size_t hash) const;
    void Rehash(size_t slots);

    std::vector<std::string> keys_;
    std::vector<size_t> hashes_;
    // The high half of the key's hash beside its number + 1 (0: an empty slot), so most
    // probes are settled without touching the keys. The size is a power of two.
    std::vector<uint64_t> slots_;
};

}  // namespace daduz
