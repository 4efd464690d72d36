/*
 * Draws a band through DibRaster and repacks the record as a Dib, moving the pointers to the byte
 * arrays so that no pixels are copied.
 */
#include "render/draw/PraloRender.h"

namespace daduz {

PraloRender::Dib PraloRender::BgraBand(const Scene& scene, int32_t first, int32_t count,
                                       double dpiX, double dpiY) {
    DibRaster::Record r = DibRaster::BgraBand(scene, first, count, dpiX, dpiY);
    return {std::move(r.SceneHash),
            r.Width,
            r.Height,
            r.Stride,
            r.TopDown,
            r.PixelFormat,
            std::move(r.Bytes),
            std::move(r.BitmapInfo)};
}

}  // namespace daduz
