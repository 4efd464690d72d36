/*
 * Turns labels into preview pictures. PreviewScene resolves the fields and builds a scene,
 * PreviewBitmap rasters a scene at the resolution PreviewDpi derives from its width, and
 * RenderPreview chains the two. LaidOutPreview composes several finished scenes on one page and
 * rasters that page through the same PreviewBitmap.
 */
#include "output/OutputPreviews.h"

#include <algorithm>
#include <cmath>
#include <new>
#include <stdexcept>

#include "codes/FieldCounterStore.h"
#include "core/base/Errors.h"
#include "core/culture/PrintClock.h"
#include "core/document/DocumentFields.h"
#include "core/storage/Paths.h"
#include "print/sheets/PrintPageLayout.h"
#include "render/budget/OperationBudget.h"
#include "render/draw/SceneDrawing.h"

namespace daduz {

int32_t OutputPreviews::PreviewDpi(double widthPt) {
    const double inches = widthPt / 72.0;
    const double dpi = 600.0 / std::max(std::isfinite(inches) ? inches : 1e300, 1.0);
    return static_cast<int32_t>(std::clamp(dpi, 72.0, 600.0));
}

std::optional<Scene> OutputPreviews::PreviewScene(const JsonValue& document, int64_t offset,
                                                  TextShaper& shaper, const OutputScene::Builder& build) {
    try {
        const FieldCounterStore store(Paths::At(FieldCounterStore::kRelativePath));
        const DocumentFields::CounterSupplier counters = [&store, offset](const JsonValue& variable) {
            // Read outside the inner try: a failure here concerns the whole preview, while one in
            // After only falls back to this number.
            const int64_t shown = store.Shown(variable);
            try {
                return DocumentFields::After(variable, shown, offset);
            } catch (const InvalidDataError&) {
            } catch (const std::overflow_error&) {
            }
            return shown;
        };
        std::optional<JsonValue> resolved = DocumentFields::Resolve(document, PrintClock::Now(), counters);
        // Without a resolved copy the document is built as it stands.
        return build(resolved ? *resolved : document, shaper);
    } catch (const std::bad_alloc&) {
        // Running out of memory says nothing about the label, so the caller gets it; the types
        // listed below become "no scene", and others pass through.
        throw;
    } catch (const PraloError&) {
    } catch (const InvalidDataError&) {
    } catch (const std::invalid_argument&) {
    }
    return std::nullopt;
}

std::vector<uint8_t> OutputPreviews::PreviewBitmap(const Scene& scene) {
    const double dpi = PreviewDpi(scene.WidthPt());
    return SceneDrawing::Raster(scene, false, true, dpi, dpi);
}

std::optional<std::vector<uint8_t>> OutputPreviews::RenderPreview(const JsonValue& document, int64_t offset,
                                                                  TextShaper& shaper,
                                                                  const OutputScene::Builder& build) {
    std::optional<Scene> scene = PreviewScene(document, offset, shaper, build);
    if (!scene) return std::nullopt;
    std::optional<std::vector<uint8_t>> picture;
    try {
        picture = PreviewBitmap(*scene);
    } catch (...) {
        // The scene is disposed on both ways out. A raster failure is thrown on, unlike a label
        // that cannot be built, which gives no picture.
        scene->Dispose();
        throw;
    }
    scene->Dispose();
    return picture;
}

std::optional<std::vector<uint8_t>> OutputPreviews::LaidOutPreview(std::vector<Scene>& scenes,
                                                                   const PrintSheetOptions& options) {
    if (scenes.empty()) return std::nullopt;
    try {
        std::string digests;
        for (const Scene& scene : scenes) {
            if (!digests.empty()) digests += "|";
            // Joined in scene order, "a" and "b" as "a|b", so the same labels in another order
            // give another string.
            digests += scene.Digest();
        }
        OperationBudget budget;
        Scene page = PrintPageLayout::Compose(scenes, options, &budget, digests, 0);
        std::optional<std::vector<uint8_t>> picture;
        try {
            picture = PreviewBitmap(page);
        } catch (...) {
            page.Dispose();
            // The outer handlers still see this, so here a raster failure of a listed type ends as
            // no picture.
            throw;
        }
        page.Dispose();
        return picture;
    } catch (const std::bad_alloc&) {
        throw;
    } catch (const PraloError&) {
    } catch (const InvalidDataError&) {
    } catch (const std::invalid_argument&) {
    }
    return std::nullopt;
}

}  // namespace daduz
