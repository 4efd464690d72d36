#pragma once

#include <cstdint>
#include <optional>
#include <vector>

#include "core/json/Json.h"
#include "output/OutputScene.h"
#include "render/scene/Scene.h"
#include "settings/PrintSheetOptions.h"

namespace daduz {

class TextShaper;

// The pictures that show what will print: a label with its fields as they would print now,
// any scene at a resolution fitted to a preview, and a page of several labels.
class OutputPreviews {
  public:
    // 600 ÷ max(width in inches, 1), within 72 … 600, whole dots per inch.
    static int32_t PreviewDpi(double widthPt);
    // The label resolved for now, its counters advanced `offset` numbers (the plain shown
    // number when that cannot be computed); none when it cannot be resolved or built.
    static std::optional<Scene> PreviewScene(const JsonValue& document, int64_t offset,
                                             TextShaper& shaper, const OutputScene::Builder& build);
    // PNG bytes of the scene on a transparent background.
    static std::vector<uint8_t> PreviewBitmap(const Scene& scene);
    static std::optional<std::vector<uint8_t>> RenderPreview(const JsonValue& document, int64_t offset,
                                                             TextShaper& shaper,
                                                             const OutputScene::Builder& build);
    // The scenes composed on one page; none when there is none or composing fails.
    static std::optional<std::vector<uint8_t>> LaidOutPreview(std::vector<Scene>& scenes,
                                                              const PrintSheetOptions& options);
};

}  // namespace daduz
