// Hostile SVG path data into the path reader and the geometry built on it: it may refuse,
// never crash or hang; what it reads writes back to text that reads to the same path.
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

#include "core/base/Errors.h"
#include "render/geometry/PathOps.h"
#include "render/geometry/PathStroker.h"
#include "render/geometry/VectorPath.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size > 4096) {
        return 0;
    }
    const std::string_view text(reinterpret_cast<const char*>(data), size);
    auto path = daduz::VectorPath::FromSvg(text, size % 2 == 0);
    if (!path) {
        return 0;
    }
    bool finite = true;
    bool small = path->PointCount() <= 64;
    for (const auto& p : path->Points()) {
        finite &= std::isfinite(p.X) && std::isfinite(p.Y);
        small &= std::fabs(p.X) < 1e4f && std::fabs(p.Y) < 1e4f;
    }
    if (finite) {
        const std::string written = path->ToSvg();
        auto again = daduz::VectorPath::FromSvg(written, path->EvenOdd());
        if (!again || again->Verbs() != path->Verbs() || again->ToSvg() != written) {
            __builtin_trap();
        }
    }
    (void)path->TightBounds();
    (void)path->AsRect();
    if (small) {
        (void)path->Flatten(0.05f);
        daduz::StrokeStyle style;
        style.Width = 2;
        style.Dashes = {3, 1};
        try {
            (void)daduz::PathStroker::Stroke(*path, style, 0.05f);
        } catch (const daduz::PraloError&) {
            // too many dashes: refused with the budget's code
        }
        (void)daduz::PathOps::Simplify(*path, 0.05f);
    }
    return 0;
}
