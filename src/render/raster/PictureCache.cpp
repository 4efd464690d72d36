#include "render/raster/PictureCache.h"

#include <string_view>
#include <vector>

#include "core/json/ValueRules.h"

namespace daduz {

PictureCache::~PictureCache() {
    for (auto& entry : entries_) {
        entry.second->Dispose();
    }
}

std::shared_ptr<RasterAsset> PictureCache::Raster(const JsonValue& element, IRasterBudget& budget) {
    const std::vector<uint8_t> bytes = RasterAsset::ValidateHeader(element);
    const std::string key = ValueRules::Hash(
        std::string_view(reinterpret_cast<const char*>(bytes.data()), bytes.size()));
    for (auto it = entries_.begin(); it != entries_.end(); ++it) {
        if (it->first == key) {
            entries_.splice(entries_.end(), entries_, it);
            return entries_.back().second->Retain();
        }
    }
    std::shared_ptr<RasterAsset> asset = RasterAsset::Decode(element, budget);
    auto cachedBytes = [&] {
        int64_t total = 0;
        for (const auto& entry : entries_) {
            total += entry.second->DecodedBytes();
        }
        return total;
    };
    while (!entries_.empty() &&
           (entries_.size() >= kEntries || cachedBytes() + asset->DecodedBytes() > kPixelBytes)) {
        entries_.front().second->Dispose();
        entries_.pop_front();
    }
    entries_.emplace_back(key, asset);
    return asset->Retain();
}

}  // namespace daduz
