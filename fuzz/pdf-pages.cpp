// Hostile bytes as a user's PDF: opened, described and drawn as a picture. The reader may
// refuse with its messages; it must never crash, and the picture must match its description.
#include <cstddef>
#include <cstdint>
#include <exception>
#include <span>
#include <stdexcept>

#include "core/base/Errors.h"
#include "render/pdf/PopplerPdfPages.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    using daduz::PopplerPdfPages;
    const std::span<const uint8_t> bytes(data, size);
    // The last byte picks the page, so later pages are reached too.
    const int page = size > 0 ? 1 + data[size - 1] % 4 : 1;
    try {
        PopplerPdfPages::PageInfo info = PopplerPdfPages::InspectBytes(bytes, page);
        PopplerPdfPages::PageImage image = PopplerPdfPages::RenderBytes(bytes, page, 48);
        auto [width, height] = PopplerPdfPages::PixelSize(info, 48);
        if (!(image.Page == info) || image.Width != width || image.Height != height ||
            image.Png->size() > PopplerPdfPages::kMaxPngBytes || image.Png->size() < 8) {
            __builtin_trap();
        }
    } catch (const daduz::InvalidDataError&) {
    }
    return 0;
}
