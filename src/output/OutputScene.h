#pragma once

#include <cstdint>
#include <functional>

#include "core/json/Json.h"
#include "render/scene/Scene.h"

namespace daduz {

class TextShaper;

// The scene of a label for output: its barcodes fitted to whole printer dots when a printer
// resolution is given, and refused when it drew fewer barcodes than the label shows.
class OutputScene {
  public:
    static constexpr const char* kUndrawn =
        "Значение этикетки не подходит для штрихкода. Печать остановлена";

    // The editor's scene builder, on the calling thread's shaper.
    using Builder = std::function<Scene(const JsonValue& document, TextShaper& shaper)>;

    // `printerDots` 0 or less: none. InvalidDataError kUndrawn when a visible barcode was
    // not drawn; the scene is disposed then.
    static Scene Build(const JsonValue& document, int32_t printerDots, TextShaper& shaper,
                       const Builder& build);
    // The barcode elements that are not hidden.
    static int32_t VisibleBarcodes(const JsonValue& document);
};

}  // namespace daduz
