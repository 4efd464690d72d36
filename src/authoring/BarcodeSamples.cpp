/*
 * Draws a small sample picture for a barcode kind and keeps it as PNG bytes in a process-wide
 * cache. Make looks in the cache, encodes with Zint, scales the bars into a fixed bitmap and
 * stores the result. MakeAhead fills the cache in advance: drawing goes to the pool executor,
 * delivery to the ui executor, and the next kind starts only after the previous one was delivered.
 */
#include "authoring/BarcodeSamples.h"

#include <algorithm>
#include <map>
#include <mutex>

#include "barcode/BarcodeRules.h"
#include "barcode/Zint.h"
#include "core/base/Executor.h"
#include "editor/BarcodeKindGroups.h"
#include "render/raster/Canvas.h"
#include "render/raster/ImageEncoder.h"

namespace daduz {
namespace {

// Guards the map returned by Cache(), so it must be held for every use of that map.
std::mutex cacheLock;
std::map<std::string, BarcodeSamples::Png, std::less<>>& Cache() {
    static std::map<std::string, BarcodeSamples::Png, std::less<>> cache;
    return cache;
}

// State of one advance run, kept alive by the closures that are still queued. The executors are
// plain pointers and must outlive the run; next is used only in Step, which is posted to ui, and
// so needs no lock.
struct Ahead {
    std::vector<std::string> kinds;
    size_t next = 0;
    Executor* pool = nullptr;
    Executor* ui = nullptr;
    std::function<bool()> go;
    std::function<void(const std::string&, BarcodeSamples::Png)> done;
};

// Asks go() before starting a kind and again before delivering it. When it says no, the chain ends
// without calling done, though a finished picture stays in the cache.
void Step(std::shared_ptr<Ahead> ahead) {
    if (ahead->next >= ahead->kinds.size() || !ahead->go())
        return;
    const std::string kind = ahead->kinds[ahead->next++];
    ahead->pool->Post([ahead, kind] {
        BarcodeSamples::Png png = BarcodeSamples::Make(kind);
        ahead->ui->Post([ahead, kind, png] {
            if (!ahead->go())
                return;
            // The picture is null when the kind could not be drawn, and the run still goes on to
            // the next kind.
            ahead->done(kind, png);
            Step(ahead);
        });
    });
}

}  // namespace

BarcodeSamples::Png BarcodeSamples::Cached(std::string_view kind) {
    std::lock_guard guard(cacheLock);
    const auto found = Cache().find(kind);
    return found == Cache().end() ? nullptr : found->second;
}

BarcodeSamples::Png BarcodeSamples::Make(std::string_view kind) {
    if (Png cached = Cached(kind))
        return cached;
    const bool opc = kind == "opc";
    std::optional<BarcodeRecord> record;
    try {
        // "opc" is drawn as interleaved2of5 with a fixed value; other kinds are encoded under
        // their own name with their sample from BarcodeRules.
        const std::string_view encoded = opc ? "interleaved2of5" : kind;
        const std::string value = opc ? "1234567897" : BarcodeRules::Sample(kind);
        record.emplace(Zint::Encode(encoded, value, false, 0.33, 58, 24));
    } catch (const std::exception&) {
        // A failure is not cached, so a later call tries the kind again.
        return nullptr;
    }
    const float width = record->EngineWidth();
    const float height = record->EngineHeight();
    // Written as a negated comparison so that NaN is refused as well as zero and negative sizes.
    if (!(width > 0) || !(height > 0))
        return nullptr;
    Bitmap bitmap(kWidth, kHeight, true);
    bitmap.Clear(0xFFFFFFFFu);
    {
        Canvas canvas(bitmap);
        // The smaller ratio keeps the whole code inside, and the translation centres it. On a 200
        // by 100 bitmap, a 100 by 80 code would get scale 1.25 and a left offset of (200 - 125) /
        // 2 = 37.5.
        const float scale = std::min(kWidth / width, kHeight / height);
        canvas.Translate((kWidth - width * scale) / 2, (kHeight - height * scale) / 2);
        canvas.Scale(scale, scale);
        VectorPath path;
        for (const VectorRect& r : record->Rects())
            path.AddRect({r.X, r.Y, r.X + r.W, r.Y + r.H});
        Paint black;
        // Keeps the bar edges hard, with no grey pixels between black and white.
        black.Antialias = false;
        canvas.DrawPath(path, black);
        canvas.Flush();
    }
    auto png = std::make_shared<const std::vector<uint8_t>>(ImageEncoder::Png(bitmap.View(), true));
    // Taken only now, so that drawing does not hold up other threads reading the cache.
    std::lock_guard guard(cacheLock);
    // Two threads may draw the same kind: the first picture stays, both are the same.
    return Cache().emplace(std::string(kind), std::move(png)).first->second;
}

// A kind listed in several groups keeps its first position and is drawn once.
std::vector<std::string> BarcodeSamples::AheadOrder() {
    std::vector<std::string> kinds;
    for (const BarcodeKindGroup& group : BarcodeKindGroups::Groups()) {
        for (std::string_view kind : group.Kinds) {
            if (std::find(kinds.begin(), kinds.end(), kind) == kinds.end())
                kinds.emplace_back(kind);
        }
    }
    return kinds;
}

void BarcodeSamples::MakeAhead(std::vector<std::string> kinds, Executor& pool, Executor& ui,
                               std::function<bool()> go,
                               std::function<void(const std::string&, Png)> done) {
    auto ahead = std::make_shared<Ahead>();
    ahead->kinds = std::move(kinds);
    ahead->pool = &pool;
    ahead->ui = &ui;
    ahead->go = std::move(go);
    ahead->done = std::move(done);
    // The first step goes through ui as well, so go() and done are called there throughout the
    // run.
    ui.Post([ahead] { Step(ahead); });
}

void BarcodeSamples::ClearForTesting() {
    std::lock_guard guard(cacheLock);
    Cache().clear();
}

}  // namespace daduz
