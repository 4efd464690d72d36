#pragma once

#include <string_view>

#include "ui/model/icons/VectorIconArtwork.h"

namespace daduz {

// Compiles the icon subset of SVG into filled outlines: svg and g containers, path, rect,
// circle and ellipse shapes, solid colours, opacities, strokes and transforms; title is
// skipped. Everything else is refused with InvalidDataError and a message saying why;
// malformed XML and a document type declaration with SvgXmlError.
class SvgIconCompiler {
  public:
    static constexpr size_t kMaxBytes = 131'072;
    static constexpr size_t kMaxElements = 512;
    static constexpr int32_t kMaxPoints = 10'000;
    // Points of all stroke outlines of a file: a stroke's outline has many more points
    // than its path (every join and cap is a ring), so this bounds a file's memory.
    static constexpr size_t kMaxStrokePoints = 1'000'000;
    // The text of a refusal that has no message of its own.
    static constexpr const char* kInvalidData = "Недопустимые данные SVG.";

    static VectorIconArtwork Compile(std::string_view bytes);
};

}  // namespace daduz
