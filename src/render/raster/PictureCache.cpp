/*
 * Looks for an element's picture by three routes, cheapest first: the same string object, then the
 * hash of the file bytes, then a full decode. A hit moves its entry to the back of entries_, so
 * the front is the next to be evicted. Each entry owns one reference to its asset, given up on
 * eviction or destruction, and callers get a further one. Pictures handed in through Keep can
 * carry unpaid charges, which Use collects before giving them out.
 */
#include "render/raster/PictureCache.h"

#include <string_view>
#include <vector>

#include "core/json/ValueRules.h"

namespace daduz {

PictureCache::~PictureCache() {
    for (auto& entry : entries_) {
        entry.asset->Dispose();
    }
}

std::shared_ptr<RasterAsset> PictureCache::Raster(const JsonValue& element, IRasterBudget& budget) {
    const JsonValue* data = element.IsObject() ? element.Find("imageBase64") : nullptr;
    const JsonValue* mime = element.IsObject() ? element.Find("imageMime") : nullptr;
    JsonString source;
    if (data && data->IsString() && mime && mime->IsString()) {
        source = data->SharedString();
        // Compares control blocks, not text. A stored weak_ptr keeps its control block allocated,
        // so a new string cannot be mistaken for an expired one.
        const std::owner_less<> same;
        for (auto it = entries_.begin(); it != entries_.end(); ++it) {
            if (!same(it->source, source) && !same(source, it->source) &&
                it->mime == mime->AsString()) {
                entries_.splice(entries_.end(), entries_, it);
                return Use(entries_.back(), budget);
            }
        }
    }
    const std::vector<uint8_t> bytes = RasterAsset::ValidateHeader(element);
    const std::string key = ValueRules::Hash(
        std::string_view(reinterpret_cast<const char*>(bytes.data()), bytes.size()));
    for (auto it = entries_.begin(); it != entries_.end(); ++it) {
        if (it->key == key) {
            entries_.splice(entries_.end(), entries_, it);
            Entry& hit = entries_.back();
            // The bytes match but the string object differs, so it is remembered for the quick
            // loop above. A set source also means mime passed its check and can be dereferenced.
            if (source) {
                hit.source = source;
                hit.mime = mime->AsString();
            }
            return Use(hit, budget);
        }
    }
    std::shared_ptr<RasterAsset> asset = RasterAsset::Decode(element, budget);
    static const std::string kNoMime;
    Insert(key, asset, source, source ? mime->AsString() : kNoMime);
    // The cache keeps Decode's reference; the caller gets its own.
    return asset->Retain();
}

void PictureCache::Keep(const CheckedPicture& picture) {
    const std::shared_ptr<RasterAsset>& asset = picture.Decoded();
    for (auto it = entries_.begin(); it != entries_.end(); ++it) {
        if (it->key == asset->Hash()) {
            entries_.splice(entries_.end(), entries_, it);
            entries_.back().source = picture.Base64();
            entries_.back().mime = picture.Mime();
            return;
        }
    }
    Insert(asset->Hash(), asset->Retain(), picture.Base64(), picture.Mime());
    Entry& kept = entries_.back();
    // The same sums Decode charges, 3 per file byte and 12 per pixel: 100 × 50 pixels are 20,000
    // decoded bytes, times 3 is 60,000.
    kept.fileCharge = 3 * picture.FileBytes();
    kept.pixelCharge = asset->DecodedBytes() * 3;
}

std::shared_ptr<RasterAsset> PictureCache::Use(Entry& entry, IRasterBudget& budget) {
    if (entry.fileCharge > 0 || entry.pixelCharge > 0) {
        budget.Reserve(entry.fileCharge);
        budget.Reserve(entry.pixelCharge);
        // Zeroed once charged, so later hits cost the budget nothing.
        entry.fileCharge = 0;
        entry.pixelCharge = 0;
    }
    return entry.asset->Retain();
}

void PictureCache::Insert(std::string key, const std::shared_ptr<RasterAsset>& asset,
                          const JsonString& source, const std::string& mime) {
    auto cachedBytes = [&] {
        int64_t total = 0;
        for (const auto& entry : entries_) {
            total += entry.asset->DecodedBytes();
        }
        return total;
    };
    // Eviction drops only the cache's reference, so other holders keep their pixels. The empty
    // check ends the loop for a picture that exceeds kPixelBytes by itself.
    while (!entries_.empty() &&
           (entries_.size() >= kEntries || cachedBytes() + asset->DecodedBytes() > kPixelBytes)) {
        entries_.front().asset->Dispose();
        entries_.pop_front();
    }
    Entry entry{std::move(key), asset, {}, {}};
    if (source) {
        entry.source = source;
        entry.mime = mime;
    }
    entries_.push_back(std::move(entry));
}

}  // namespace daduz
