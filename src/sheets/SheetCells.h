#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "core/json/Json.h"

namespace daduz {

class Composition;

// The sheet-cells clipboard document: a group of placed labels with their arrangement
// (gaps included), relative to the group's bounding box, that pastes with its top-left
// corner at the anchor cell, into any sheet of any composition. The clipboard itself, the
// question before replacing labels and the checks that the sheet did not change while
// waiting belong to the windows that copy and paste.
class SheetCells {
  public:
    static constexpr std::string_view kFormat = "application/x-labelpexton-sheet-cells+json";
    // The clipboard item's type.
    static constexpr std::string_view kClipboardType = "zid.eruvezadude.sheet-cells-json.v1";
    static constexpr size_t kMaxBytes = 4'194'304;
    static constexpr int32_t kMaxCells = 10'000;

    // The selected cells of the active sheet that hold a placement and are not blocked, in
    // ascending order.
    static std::vector<int32_t> Copied(const Composition& composition);
    // Their document as compact UTF-8 JSON; none when there are none. "Слишком много
    // данных" above 4 MiB.
    static std::optional<std::string> Document(const Composition& composition);

    struct Plan {
        // Target cell → the placement to store there, with a fresh id, in clipboard order.
        std::vector<std::pair<int32_t, JsonValue>> Targets;
        // The targets that already hold a placement (replacing them wants the user's yes).
        std::vector<int32_t> Occupied;
    };
    // What the clipboard's bytes (none when it holds no such item) paste at the anchor of
    // the active sheet. Every check runs before anything changes; the first failure ends
    // it with its message.
    static Plan Paste(const Composition& composition, const std::optional<std::string>& bytes);

    // The one edit of a cut: the cells' placements removed from sheet `sheet`.
    static void Remove(Composition& composition, const std::vector<int32_t>& cells, int32_t sheet);
    // The one edit of a paste onto sheet `sheet`.
    static void Apply(Composition& composition, const Plan& plan, int32_t sheet);
};

}  // namespace daduz
