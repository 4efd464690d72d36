#include "ui/model/appearance/AppearanceCatalogue.h"

#include <utility>

namespace daduz {

const UiDescriptor* AppearanceCatalogue::Find(std::string_view id) const {
    const auto it = index_.find(id);
    return it == index_.end() ? nullptr : &*slots_[it->second].descriptor;
}

bool AppearanceCatalogue::Set(UiDescriptor descriptor) {
    const auto it = index_.find(std::string_view(descriptor.Id()));
    if (it != index_.end()) {
        Slot& slot = slots_[it->second];
        slot.descriptor = std::move(descriptor);
        slot.stored = ++stores_;
        return false;
    }
    size_t place;
    if (!free_.empty()) {
        place = free_.back();
        free_.pop_back();
    } else {
        place = slots_.size();
        slots_.emplace_back();
    }
    std::string id = descriptor.Id();
    slots_[place].descriptor = std::move(descriptor);
    slots_[place].stored = ++stores_;
    index_.emplace(std::move(id), place);
    return true;
}

bool AppearanceCatalogue::Remove(std::string_view id) {
    const auto it = index_.find(id);
    if (it == index_.end()) {
        return false;
    }
    const size_t place = it->second;
    index_.erase(it);
    slots_[place].descriptor.reset();
    free_.push_back(place);
    return true;
}

uint64_t AppearanceCatalogue::Stored(std::string_view id) const {
    const auto it = index_.find(id);
    return it == index_.end() ? 0 : slots_[it->second].stored;
}

std::vector<std::string> AppearanceCatalogue::Ids() const {
    std::vector<std::string> ids;
    ids.reserve(size());
    ForEach([&](const UiDescriptor& d) { ids.push_back(d.Id()); });
    return ids;
}

}  // namespace daduz
