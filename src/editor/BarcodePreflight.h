#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "barcode/BarcodeIssue.h"
#include "core/json/Json.h"
#include "render/text/TextShaper.h"

namespace daduz {

// The barcode problems of a document before printing, as it would print now (fields and
// counters filled) at a printer resolution. Each shaper keeps its last answer, so asking
// again for the same document and resolution renders nothing.
class BarcodePreflight {
  public:
    // Without a shaper a temporary one is made and released afterwards. Callers with one
    // shaper compute one after the other; callers with different shapers share nothing.
    // With `only`, the problems of that element alone: the inspector shows one barcode's,
    // and checking every barcode of a large label held the window for seconds.
    static std::vector<BarcodeIssue> Issues(const JsonValue& document, int32_t dpi,
                                            TextShaper* shaper,
                                            const std::optional<std::string>& only = std::nullopt);
    // Drops the shaper's cached answer; owners call it when they dispose the shaper.
    static void Forget(const TextShaper* shaper);
    // How many answers were computed rather than taken from a cache (for tests).
    static int64_t Computed();
};

}  // namespace daduz
