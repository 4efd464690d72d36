#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "ui/model/appearance/UiDescriptor.h"

namespace daduz {

// The appearance catalogue: element id → descriptor, walked in the order the entries came
// in. A replaced entry keeps its place; the place of a removed one is taken by the next
// new entry. Each entry also carries when it was last stored, so that the oldest can be
// found.
class AppearanceCatalogue {
  public:
    const UiDescriptor* Find(std::string_view id) const;
    bool Contains(std::string_view id) const { return Find(id) != nullptr; }
    // Adds or replaces; true when the id was new.
    bool Set(UiDescriptor descriptor);
    bool Remove(std::string_view id);
    size_t size() const { return index_.size(); }
    bool empty() const { return index_.empty(); }
    // The store count at which the entry was last stored (larger is newer).
    uint64_t Stored(std::string_view id) const;

    // Calls visit(descriptor) for every entry, in order.
    template <class F>
    void ForEach(F&& visit) const {
        for (const auto& slot : slots_) {
            if (slot.descriptor) {
                visit(*slot.descriptor);
            }
        }
    }
    std::vector<std::string> Ids() const;

  private:
    struct Slot {
        std::optional<UiDescriptor> descriptor;
        uint64_t stored = 0;
    };
    struct Hash {
        using is_transparent = void;
        size_t operator()(std::string_view s) const noexcept {
            return std::hash<std::string_view>{}(s);
        }
    };

    std::vector<Slot> slots_;
    std::vector<size_t> free_;
    std::unordered_map<std::string, size_t, Hash, std::equal_to<>> index_;
    uint64_t stores_ = 0;
};

}  // namespace daduz
