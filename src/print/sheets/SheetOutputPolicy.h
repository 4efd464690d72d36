#pragma once

#include <cstdint>
#include <vector>

#include "core/base/Task.h"
#include "core/json/Json.h"
#include "sheets/Composition.h"

namespace daduz {

// Which sheets of a composition are printed or exported.
class SheetOutputPolicy {
  public:
    // Every sheet, or the composition's scope: the selected sheets, else the current one.
    static std::vector<int32_t> Indices(const Composition& composition, bool allSheets);
    // Whether a sheet among those holds a placed label: enables printing and export.
    static bool HasPrintableContent(const Composition& composition, bool allSheets);
    // Independent copies of those sheets in the order given, charged to one operation's
    // staging account: 64 MiB at once and four times each sheet's compact JSON, so past
    // 16 MiB of sheets the capture fails with OPERATION_STAGING_CAP and returns nothing.
    // std::out_of_range for an index that is no sheet.
    static std::vector<JsonValue> CaptureSheets(const Composition& composition,
                                                const std::vector<int32_t>& indices);
    // The same from a composition tree, such as one held on another thread.
    static std::vector<JsonValue> CaptureSheets(const JsonValue& tree, const std::vector<int32_t>& indices);
    // The same on the worker pool, from the tree as it stands now (never changed in place):
    // over thousands of placements the copies take longer than a frame.
    static Task<std::vector<JsonValue>> CaptureOnPool(const Composition& composition, std::vector<int32_t> indices);
};

}  // namespace daduz
