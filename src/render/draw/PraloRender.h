#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "render/draw/DibRaster.h"

namespace daduz {

// The main program's entry to banded print rasters.
class PraloRender {
  public:
    struct Dib {
        std::string SceneHash;
        int32_t Width = 0;
        int32_t Height = 0;
        int32_t Stride = 0;
        bool TopDown = true;
        std::string PixelFormat;
        std::shared_ptr<const std::vector<uint8_t>> Bytes;
        std::shared_ptr<const std::vector<uint8_t>> BitmapInfo;

        // Texts and numbers by value; the two byte arrays by identity.
        bool operator==(const Dib&) const = default;
    };

    static Dib BgraBand(const Scene& scene, int32_t first, int32_t count, double dpiX, double dpiY);
};

}  // namespace daduz
