#pragma once

#include <cstddef>
#include <cstdint>
#include <list>
#include <memory>
#include <string>
#include <utility>

#include "core/json/Json.h"
#include "render/budget/IRasterBudget.h"
#include "render/raster/RasterAsset.h"

namespace daduz {

// Decoded pictures of image elements, keyed by the SHA-256 of their encoded bytes: at most
// 16 pictures and 32 MiB of pixels, least recently used out first. The cache holds one
// reference to each picture it keeps. One thread at a time.
class PictureCache {
  public:
    static constexpr size_t kEntries = 16;
    static constexpr int64_t kPixelBytes = 33'554'432;

    PictureCache() = default;
    ~PictureCache();
    PictureCache(const PictureCache&) = delete;
    PictureCache& operator=(const PictureCache&) = delete;

    // The element's picture (checked and decoded as RasterAsset::Decode does, charging the
    // budget only when it is decoded). A new reference: the caller disposes it.
    std::shared_ptr<RasterAsset> Raster(const JsonValue& element, IRasterBudget& budget);
    size_t Count() const { return entries_.size(); }

  private:
    // Oldest first.
    std::list<std::pair<std::string, std::shared_ptr<RasterAsset>>> entries_;
};

}  // namespace daduz
