/*
 * Numbers distinct texts through a hash table with linear probing. Insert and Find both locate a
 * key with Slot, which needs a non-empty table with a free slot; Insert ensures that by growing
 * first, so at most half the slots are taken.
 */
#include "data/KeyIndex.h"

#include <functional>

namespace daduz {
namespace {

uint64_t Packed(size_t hash, size_t id) {
    return (static_cast<uint64_t>(hash) & 0xFFFFFFFF00000000ULL) | static_cast<uint64_t>(id + 1);
}

size_t IdOf(uint64_t slot) {
    return static_cast<size_t>(slot & 0xFFFFFFFFULL) - 1;
}

}  // namespace

void KeyIndex::Reserve(size_t count) {
    keys_.reserve(count);
    hashes_.reserve(count);
    size_t slots = 16;
    // Reserve(100) ends at 256 slots, the first power of two not below 200.
    while (slots < count * 2)
        slots *= 2;
    if (slots > slots_.size())
        Rehash(slots);
}

size_t KeyIndex::Slot(std::string_view key, size_t hash) const {
    const size_t mask = slots_.size() - 1;
    const uint64_t high = static_cast<uint64_t>(hash) & 0xFFFFFFFF00000000ULL;
    size_t at = hash & mask;
    while (true) {
        const uint64_t slot = slots_[at];
        if (slot == 0)
            return at;
        // The low hash bits chose the slot and the high ones are compared here, so the text is
        // read only when those match.
        if ((slot & 0xFFFFFFFF00000000ULL) == high && keys_[IdOf(slot)] == key)
            return at;
        at = (at + 1) & mask;
    }
}

void KeyIndex::Rehash(size_t slots) {
    slots_.assign(slots, 0);
    const size_t mask = slots - 1;
    // The kept hashes place the keys again without reading them, and as keys are distinct no
    // comparison is needed.
    for (size_t i = 0; i < keys_.size(); ++i) {
        size_t at = hashes_[i] & mask;
        while (slots_[at] != 0)
            at = (at + 1) & mask;
        slots_[at] = Packed(hashes_[i], i);
    }
}

std::pair<int32_t, bool> KeyIndex::Insert(std::string key) {
    // Must precede Slot, whose result a rehash would make stale. The ninth key grows 16 slots to
    // 32.
    if ((keys_.size() + 1) * 2 > slots_.size())
        Rehash(slots_.empty() ? 16 : slots_.size() * 2);
    const size_t hash = std::hash<std::string_view>{}(key);
    const size_t at = Slot(key, hash);
    if (slots_[at] != 0)
        return {static_cast<int32_t>(IdOf(slots_[at])), false};
    keys_.push_back(std::move(key));
    hashes_.push_back(hash);
    slots_[at] = Packed(hash, keys_.size() - 1);
    return {static_cast<int32_t>(keys_.size() - 1), true};
}

int32_t KeyIndex::Find(std::string_view key) const {
    if (slots_.empty())
        return -1;
    const uint64_t slot = slots_[Slot(key, std::hash<std::string_view>{}(key))];
    return slot == 0 ? -1 : static_cast<int32_t>(IdOf(slot));
}

}  // namespace daduz
