#pragma once

#include <cstdint>
#include <span>
#include <string_view>
#include <vector>

#include "render/pdf/IPdfEnvironment.h"
#include "render/scene/Scene.h"

namespace daduz {

// The writer for every file output of a scene, picked by format name.
class OutputDispatch {
  public:
    // One page per scene, written on the calling thread; the caller keeps its scenes.
    // Failures are raised as PdfPipeline sets them.
    static std::vector<uint8_t> PDF(std::span<const Scene> scenes,
                                    const PdfEnvironmentFactory& environments);
    // "png", "jpeg" (at `dpi`), "svg" or "pdf", compared exactly; InvalidDataError
    // "Неподдерживаемый формат" for any other name. The caller keeps the scene.
    static std::vector<uint8_t> Bytes(const Scene& scene, std::string_view format, int32_t dpi,
                                      const PdfEnvironmentFactory& environments);
};

}  // namespace daduz
