/*
 * Charges text work to an operation's accounting and holds the checks for float range and boolean
 * properties.
 */
#include "render/TextEngineSupport.h"

#include <cmath>
#include <stdexcept>

#include "core/Errors.h"

namespace daduz {

void AccountingTextBudget::Reserve(int64_t units) {
    accounting_.Reserve(units);
}

// All points are checked before the charge, so a path with an out-of-range coordinate fails
// without reserving anything for it.
void AccountingTextBudget::Path(const GlyphOutline& path) {
    for (const auto& p : path.points) {
        SingleOrFail(p.x);
        SingleOrFail(p.y);
    }
    ReplayPath(static_cast<int32_t>(path.points.size()));
}

void AccountingTextBudget::ReplayPath(int32_t points) {
    // Widened before multiplying so a large count cannot overflow 32 bits; 10 points cost 1536.
    accounting_.Reserve(static_cast<int64_t>(points) * 128 + 256);
}

float SingleOrFail(double value) {
    const float f = static_cast<float>(value);
    // NaN, infinity and values too large for a float, such as 1e39, fail here; tiny values that
    // round to zero pass.
    if (!std::isfinite(f)) {
        throw PraloError("RENDER_NUMBER_RANGE", "");
    }
    return f;
}

bool ElementFlag(const JsonValue* element, std::string_view key, bool fallback) {
    if (element == nullptr || !element->IsObject()) {
        return fallback;
    }
    const JsonValue* v = element->Find(key);
    return v != nullptr && v->IsBool() ? v->AsBool() : fallback;
}

}  // namespace daduz
