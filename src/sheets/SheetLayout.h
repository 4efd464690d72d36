#pragma once

#include <cstdint>
#include <utility>

#include "core/base/MmRect.h"
#include "core/json/Json.h"

namespace daduz {

// The geometry of a sheet template: a page cut into a regular grid of equal cells, in
// millimetres, seen in portrait or, when the sheet's "landscape" flag is set, transposed.
// Templates and sheets are JSON objects owned by the caller.
class SheetLayout {
  public:
    // "generic-58x40": A4 with 3 × 7 cells of 58 × 40 mm.
    static JsonValue Default();
    // A library record's "sheet" laid over the default template: only the template's own
    // keys are taken, with the record's id and name.
    static JsonValue FromRecord(const JsonValue& record);
    // InvalidDataError "Недопустимый параметр листа: <key>", "Лист: требуется 1–10000
    // ячеек", "Размер должен быть положительным" or "Сетка не помещается на листе" for the
    // first rule the template breaks; INVALID_NUMBER for a number that is missing.
    static void Validate(const JsonValue& templ);
    // Columns and rows in the sheet's orientation, the numbers truncated; INVALID_NUMBER for
    // one that is missing or not a 32-bit integer's worth.
    static int32_t Columns(const JsonValue& sheet);
    static int32_t Rows(const JsonValue& sheet);
    // (width, height) of the page in the sheet's orientation.
    static std::pair<double, double> Page(const JsonValue& sheet);
    // The cell's rectangle from the page's top-left corner, numbered row by row;
    // InvalidDataError "Ячейка вне листа" outside the grid.
    static MmRect Cell(const JsonValue& sheet, int32_t index);
    // Rewrites the four margins so the grid sits in the middle of the page (never below 0);
    // InvalidDataError "Невозможно центрировать сетку", the template unchanged, when the
    // grid alone is wider or taller than the page by more than 0.001 mm.
    static void Center(JsonValue& templ);
    // A new sheet in portrait with no placements, holding a copy of `templ` (the default
    // template when none is given).
    static JsonValue Empty(const JsonValue* templ = nullptr);
};

}  // namespace daduz
