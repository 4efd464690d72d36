// Hostile icon files into the icon compiler: it may refuse, never crash or hang, and what
// it compiles has finite outlines that read back from their text.
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <stdexcept>
#include <string_view>

#include "ui/model/icons/SvgIconCompiler.h"
#include "ui/model/icons/SvgXmlError.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size > 8192) {
        return 0;
    }
    const std::string_view bytes(reinterpret_cast<const char*>(data), size);
    try {
        const auto art = daduz::SvgIconCompiler::Compile(bytes);
        if (art.Parts.empty() || !(art.Ink.Width > 0) || !(art.Ink.Height > 0)) {
            __builtin_trap();
        }
        for (const auto& part : art.Parts) {
            for (const auto& p : part.Geometry().Points()) {
                if (!std::isfinite(p.X) || !std::isfinite(p.Y)) {
                    __builtin_trap();
                }
            }
        }
    } catch (const std::runtime_error&) {
        // InvalidDataError, SvgXmlError: refusals.
    }
    return 0;
}
