#pragma once

#include <QImage>

#include <cstdint>
#include <memory>
#include <optional>
#include <stop_token>
#include <string>
#include <utility>
#include <vector>

#include "core/base/Task.h"
#include "templates/SymbolBrowser.h"
#include "templates/SymbolThumbnailCache.h"

namespace daduz {

class SymbolStore;

// The pictures of symbols on screen: the thumbnail cache of the whole process (shared by
// every symbol window and the fill-ahead run), a symbol's picture at a size, and the
// filling of the cache ahead of time. Interface thread only; the pictures are made on the
// workers.
class SymbolThumbnails {
  public:
    using Picture = std::shared_ptr<const QImage>;
    using Bytes = std::pair<std::vector<uint8_t>, std::string>;  // bytes, MIME type
    static constexpr int kThumbnailSide = 192;
    static constexpr int kInsertLongest = 2048;
    static constexpr const char* kNoSymbol = "Нет выбранного символа.";
    static constexpr const char* kAheadTrace = "symbol-thumbnails-ahead";

    static SymbolThumbnailCache<Picture>& Cache();

    // A built-in symbol's prepared PNG whatever the size; a personal picture as stored,
    // after the library's checks; a personal PDF's page drawn with its longer side
    // `longest` pixels.
    static Task<Bytes> ImageData(SymbolBrowser::Item item, std::shared_ptr<SymbolStore> store,
                                 int longest, std::stop_token stop);
    // The thumbnail PNG of a picture, made on the workers.
    static Task<std::vector<uint8_t>> ThumbnailPng(std::vector<uint8_t> bytes, std::string mime,
                                                   std::stop_token stop);
    // A PNG as a bitmap; a null picture when it does not decode.
    static Picture Decode(const std::vector<uint8_t>& png);

    // Fills the cache with the personal symbols of the library under `profileFolder` (within
    // the budget) and then the built-in ones; a symbol that cannot be drawn is skipped, a
    // failure of the rest ends the run with a trace record and never reaches the user.
    static Task<void> MakeThumbnailsAhead(std::optional<std::string> profileFolder);
};

}  // namespace daduz
