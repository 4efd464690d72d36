#pragma once
// A4 sheets of three columns of eight 66 × 35 mm cells with cut lines, every cell holding
// one label: the long sheet runs of the print tests and benchmarks.
#include <cstdint>
#include <string>

#include "core/json/Json.h"
#include "print/sheets/SheetSceneBuilder.h"
#include "render/SceneBuildSupport.h"
#include "render/budget/OperationBudget.h"
#include "sheets/SheetLayout.h"

namespace daduz::test {

inline constexpr int32_t kCutSheetCells = 24;

inline JsonValue CutSheet(const JsonValue& label) {
    JsonValue t = SheetLayout::Default();
    t.Set("cellWidthMM", JsonValue::Integer(66));
    t.Set("cellHeightMM", JsonValue::Integer(35));
    t.Set("rows", JsonValue::Integer(8));
    t.Set("marginLeftMM", JsonValue::Integer(6));
    t.Set("marginRightMM", JsonValue::Integer(6));
    t.Set("marginTopMM", JsonValue::Number(8.5));
    t.Set("marginBottomMM", JsonValue::Number(8.5));
    JsonValue sheet = SheetLayout::Empty(&t);
    sheet.Set("printsCutBorder", JsonValue::Bool(true));
    for (int i = 0; i < kCutSheetCells; ++i) {
        JsonValue p = JsonValue::MakeObject();
        p.Set("id", JsonValue::String("c" + std::to_string(i)));
        p.Set("document", label);
        sheet.Find("placements")->Set(std::to_string(i), std::move(p));
    }
    return sheet;
}

// Sheet `index` (from 0), its labels' counter running on from the sheets before it.
inline Scene CutSheetPage(const JsonValue& sheet, int32_t index) {
    OperationBudget budget;
    int64_t n = int64_t{index} * kCutSheetCells;
    return SheetSceneBuilder::Build(
        sheet,
        [&n](const JsonValue& doc) {
            const int64_t value = ++n;
            return SceneBuilder([value](const JsonValue&) { return value; }).Build(doc, &Shaper());
        },
        &budget, true);
}

}  // namespace daduz::test
