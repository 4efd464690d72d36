/*
 * Encodes scenes as output bytes: Bytes picks an exporter by format name, and its pdf branch
 * passes the single scene to PDF as a one-page list.
 */
#include "render/output/OutputDispatch.h"

#include "core/base/Errors.h"
#include "render/draw/SceneExport.h"
#include "render/pdf/PdfPipeline.h"

namespace daduz {

std::vector<uint8_t> OutputDispatch::PDF(std::span<const Scene> scenes,
                                         const PdfEnvironmentFactory& environments) {
    PdfPipeline::Request request;
    // Capped before the cast so a huge span cannot become a negative count; an empty span gives 0.
    request.PageCount = static_cast<int32_t>(std::min<size_t>(scenes.size(), INT32_MAX));
    // Second handles: the pipeline disposes what it receives, the caller's handles stay.
    request.Pages = [scenes](int32_t i) { return scenes[static_cast<size_t>(i)].Retain(); };
    request.Environments = environments;
    // The page callback holds only a view of the scenes, so the result is collected before the
    // caller's span can end.
    return PdfPipeline::PdfFile(std::move(request)).get();
}

std::vector<uint8_t> OutputDispatch::Bytes(const Scene& scene, std::string_view format, int32_t dpi,
                                           const PdfEnvironmentFactory& environments) {
    // Matching is exact and case-sensitive: "PNG" or "jpg" reaches the throw. Only the raster
    // branches use dpi.
    if (format == "png") {
        return SceneExport::Raster(scene, dpi, false);
    }
    if (format == "jpeg") {
        return SceneExport::Raster(scene, dpi, true);
    }
    if (format == "svg") {
        return SceneExport::SVG(scene);
    }
    if (format == "pdf") {
        return PDF(std::span<const Scene>(&scene, 1), environments);
    }
    throw InvalidDataError("Неподдерживаемый формат");
}

}  // namespace daduz
