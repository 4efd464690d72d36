#pragma once

#include <cstdint>
#include <span>
#include <string>
#include <vector>

namespace daduz {

class Scene;
struct SceneImage;

// Scenes as picture files: PNG and JPEG with their resolution recorded, and SVG.
class SceneExport {
  public:
    // PNG (transparent where the label draws nothing) or JPEG (on white, quality 95) at
    // `dpi` on both axes, with the density recorded. DPI_RANGE, RASTER_CAP before drawing.
    static std::vector<uint8_t> Raster(const Scene& scene, int32_t dpi, bool jpeg);
    // JPEG: the JFIF header's density set to dpi (units 1). PNG: a pHYs chunk placed
    // right after IHDR, replacing any density chunk the file already has. Files of another
    // layout come back unchanged.
    static std::vector<uint8_t> WithDensity(std::span<const uint8_t> bytes, int32_t dpi, bool jpeg);
    // CRC-32 of ISO 3309 / PNG over the first `count` bytes.
    static uint32_t Crc32(std::span<const uint8_t> bytes, size_t count);
    // The SVG document as UTF-8, without a byte-order mark.
    static std::vector<uint8_t> SVG(const Scene& scene);
    // The mirror part of an image's transform attribute; empty unless MirrorX.
    static std::string Flip(const SceneImage& image);
    // The writer's number form "0.#########": at most nine decimals, rounded, no
    // trailing zeros; single-precision values are widened first.
    static void Number(double value, std::string& out);
};

}  // namespace daduz
