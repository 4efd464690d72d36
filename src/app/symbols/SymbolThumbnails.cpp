/*
 * Turns a symbol into bytes, the bytes into a small PNG and the PNG into a bitmap, and holds the
 * bitmaps in one cache. A symbol window calls the steps for one tile at a time, while the run
 * ahead of time calls them in a loop over the whole library. Both go on awaiting between steps, so
 * the cache may have changed by the time a picture is ready.
 */
#include "app/symbols/SymbolThumbnails.h"

#include <exception>

#include "authoring/DocumentFiles.h"
#include "core/base/Errors.h"
#include "core/base/FromFuture.h"
#include "core/storage/UiMeasurement.h"
#include "render/pdf/PdfPages.h"
#include "templates/SymbolCatalog.h"
#include "templates/SymbolPictures.h"
#include "templates/SymbolStore.h"

namespace daduz {

SymbolThumbnailCache<SymbolThumbnails::Picture>& SymbolThumbnails::Cache() {
    // Made on the first call and kept until the process ends, so pictures outlive the window that
    // loaded them.
    static SymbolThumbnailCache<Picture> cache;
    return cache;
}

Task<SymbolThumbnails::Bytes> SymbolThumbnails::ImageData(SymbolBrowser::Item item,
                                                          std::shared_ptr<SymbolStore> store,
                                                          int longest, std::stop_token stop) {
    // Built-in symbols are answered before the store is looked at, so they work with a null store,
    // as while the library is still opening.
    if (item.Builtin)
        co_return Bytes{SymbolCatalog::Image(*item.Builtin), "image/png"};
    if (!item.Asset || !store)
        throw InvalidDataError(kNoSymbol);
    if (item.Asset->Mime != "application/pdf")
        co_return Bytes{store->ReadAsset(*item.Asset), item.Asset->Mime};
    // Only this PDF branch uses `longest`; the other results have the size they were stored with.
    const Paths::Selection file = store->SelectedAsset(*item.Asset);
    Task<PdfPages::PageImage> rendering =
        FromFuture(PdfPages::Render(file, item.Asset->Page, longest, stop), stop);
    const PdfPages::PageImage page = co_await std::move(rendering);
    if (!page.Png)
        throw InvalidDataError("Не удалось создать изображение страницы.");
    co_return Bytes{*page.Png, "image/png"};
}

Task<std::vector<uint8_t>> SymbolThumbnails::ThumbnailPng(std::vector<uint8_t> bytes,
                                                          std::string mime, std::stop_token stop) {
    // The bytes sit behind a shared pointer, so copying the closure does not copy the picture.
    auto picture = std::make_shared<const std::vector<uint8_t>>(std::move(bytes));
    Task<std::vector<uint8_t>> making = Background([picture, mime, stop] {
        // A stop that comes while the work is queued is caught here; once the drawing below has
        // begun it no longer looks at the token.
        if (stop.stop_requested())
            throw OperationCancelled();
        return SymbolPictures::ThumbnailPng(*picture, mime);
    });
    co_return co_await std::move(making);
}

SymbolThumbnails::Picture SymbolThumbnails::Decode(const std::vector<uint8_t>& png) {
    auto image = std::make_shared<QImage>();
    if (!image->loadFromData(png.data(), int(png.size()), "PNG"))
        return nullptr;
    return image;
}

Task<void> SymbolThumbnails::MakeThumbnailsAhead(std::optional<std::string> profileFolder) {
    SymbolThumbnailCache<Picture>& cache = Cache();
    std::string stage = "personal";
    try {
        if (profileFolder) {
            const std::string root = SymbolStore::RootIn(*profileFolder);
            Task<std::shared_ptr<SymbolStore>> opening =
                Background([root] { return std::make_shared<SymbolStore>(root); });
            const std::shared_ptr<SymbolStore> store = co_await std::move(opening);
            for (const SymbolAsset& asset : store->Index().Images) {
                const SymbolBrowser::Item item{asset.Id.Hyphenated(), asset.Name, asset.Category(),
                                               std::nullopt, std::nullopt, asset};
                const std::string key = SymbolBrowser::ThumbnailKey(item);
                // A full cache skips the symbol rather than ending the loop, and the test comes
                // before any reading, so the remaining symbols cost little.
                if (cache.Contains(key) || !cache.Fits())
                    continue;
                std::exception_ptr failure;
                try {
                    Task<Bytes> reading = ImageData(item, store, kThumbnailSide, {});
                    const Bytes bytes = co_await std::move(reading);
                    Task<std::vector<uint8_t>> making = ThumbnailPng(bytes.first, bytes.second, {});
                    const std::vector<uint8_t> png = co_await std::move(making);
                    // The key is looked up again because a window may have added the same symbol
                    // during the two waits.
                    if (Picture picture = Decode(png); picture && !cache.Contains(key))
                        cache.Add(key, picture);
                } catch (...) {
                    failure = std::current_exception();
                }
                // A file failure costs one symbol. Anything else leaves the loop, and the outer
                // handler, which makes the same test, throws it on.
                if (failure && !DocumentFiles::FileFailure(failure))
                    std::rethrow_exception(failure);
            }
        }
        // The stage goes into the trace record, so a failure from here on is told apart from one
        // in the personal library.
        stage = "builtin";
        Task<std::vector<BuiltinSymbol>> reading = Background([] { return SymbolCatalog::Read(); });
        const std::vector<BuiltinSymbol> builtins = co_await std::move(reading);
        for (const BuiltinSymbol& symbol : builtins) {
            // The key is put together by hand here, for example "eac/1" for the id "eac". A window
            // finds the picture only under the key that ThumbnailKey gives, so the two forms have
            // to agree.
            const std::string key = symbol.Id + "/1";
            if (cache.Contains(key))
                continue;
            Task<std::vector<uint8_t>> making =
                ThumbnailPng(SymbolCatalog::Image(symbol), "image/png", {});
            const std::vector<uint8_t> png = co_await std::move(making);
            // The built-in ones are few and always wanted: past the budget too.
            if (Picture picture = Decode(png); picture && !cache.Contains(key))
                cache.Add(key, picture, true);
        }
    } catch (const std::exception& e) {
        if (!DocumentFiles::FileFailure(std::current_exception()))
            throw;
        UiMeasurement::Write(UiTraceRecord()
                                 .Set("kind", kAheadTrace)
                                 .Set("stage", stage)
                                 .Set("message", std::string(e.what())));
    }
}

}  // namespace daduz
