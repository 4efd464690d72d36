#pragma once

#include <cstdint>
#include <vector>

#include "core/base/Task.h"
#include "core/json/Json.h"

namespace daduz {

class IOutputOwner;

// Sheets of a composition written to files: one PDF of them all, or one PNG or JPEG picture
// a sheet named for the sheet's own number. Counters and marking codes are numbered once
// for the checks and the numbers question; every picture then carries its own sheet's
// numbers (SheetPictures).
class SheetExport {
  public:
    static constexpr const char* kTitle = "Экспорт листов";

    // `sheets`: captured copies of the sheets at `indices` (their places in the composition);
    // `marked`: how many sheets the composition has marked, for the count question of a
    // partial export. Ends quietly on a declined question or a cancelled panel; the status
    // line tells what was written.
    static Task<void> Export(IOutputOwner& owner, std::vector<JsonValue> sheets,
                             std::vector<int32_t> indices, bool all, int32_t marked);
};

}  // namespace daduz
