#pragma once

#include <cstddef>
#include <cstdint>
#include <list>
#include <memory>
#include <string>
#include <utility>

#include "core/json/Json.h"
#include "render/budget/IRasterBudget.h"
#include "render/raster/CheckedPicture.h"
#include "render/raster/RasterAsset.h"

namespace daduz {

// Decoded pictures of image elements, keyed by the SHA-256 of their encoded bytes: at most
// 16 pictures and 32 MiB of pixels, least recently used out first. The cache holds one
// reference to each picture it keeps. One thread at a time.
//
// The copies of a document share their picture strings, so a picture met again in the very
// same string object (with the same media type) is found without decoding its Base64 or
// hashing it: an edit of a label does not cost in proportion to the pictures it carries.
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
    // Keeps the picture a check decoded, as if decoded here from its text: an element that
    // stores that very text is then found without decoding. Its first use charges the
    // budget what the decode would have, so a picture too large for a scene is still
    // refused there as it would be when its document is opened.
    void Keep(const CheckedPicture& picture);
    size_t Count() const { return entries_.size(); }

  private:
    struct Entry {
        std::string key;
        std::shared_ptr<RasterAsset> asset;
        // The picture string last seen with this picture and its media type: the same
        // string object again is the same picture, known without decoding or hashing it.
        std::weak_ptr<const std::string> source;
        std::string mime;
        // A kept picture's decode charges, made at its first use: file bytes, pixels.
        int64_t fileCharge = 0;
        int64_t pixelCharge = 0;
    };
    // The entry's asset for a use, after charging what its decode was not charged.
    static std::shared_ptr<RasterAsset> Use(Entry& entry, IRasterBudget& budget);
    // A newly decoded picture as the newest entry, after making room for it.
    void Insert(std::string key, const std::shared_ptr<RasterAsset>& asset,
                const JsonString& source, const std::string& mime);
    // Oldest first.
    std::list<Entry> entries_;
};

}  // namespace daduz
