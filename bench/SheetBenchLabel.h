#pragma once

// The sheet benchmarks' label (the 58 × 40 fixture with text and a Code 128 barcode) and
// their sheets.
#include <fstream>
#include <iterator>
#include <numeric>
#include <optional>
#include <string>
#include <vector>

#include "core/document/Program.h"
#include "core/json/Json.h"
#include "core/json/StrictJson.h"
#include "sheets/PraloComposition.h"
#include "sheets/SheetLayout.h"

namespace daduz::bench {

inline JsonValue SheetLabel() {
    std::ifstream in(std::string(DADUZ_TEST_DATA) + "/sheets/label-58x40.qx", std::ios::binary);
    const std::string bytes{std::istreambuf_iterator<char>(in), {}};
    return StrictJson::ParseDocument(bytes);
}

// A template of columns × rows cells without gaps, the page the cells and even margins.
inline JsonValue SheetTemplate(int columns, int rows, double cellW, double cellH, double margin) {
    JsonValue templ = SheetLayout::Default();
    templ.Set("columns", JsonValue::Integer(columns));
    templ.Set("rows", JsonValue::Integer(rows));
    templ.Set("cellWidthMM", JsonValue::Number(cellW));
    templ.Set("cellHeightMM", JsonValue::Number(cellH));
    templ.Set("pageWidthMM", JsonValue::Number(columns * cellW + 2 * margin));
    templ.Set("pageHeightMM", JsonValue::Number(rows * cellH + 2 * margin));
    for (const char* side : {"marginLeftMM", "marginRightMM", "marginTopMM", "marginBottomMM"}) {
        templ.Set(side, JsonValue::Number(margin));
    }
    templ.Set("horizontalGapMM", JsonValue::Number(0));
    templ.Set("verticalGapMM", JsonValue::Number(0));
    return templ;
}

// Every cell of the sheet's indices, for a selection of them all.
inline std::vector<int32_t> AllCells(int32_t count) {
    std::vector<int32_t> all(static_cast<size_t>(count));
    std::iota(all.begin(), all.end(), 0);
    return all;
}

// A sheet of columns × rows cells, every cell holding the label (shrunk where it must be).
inline Composition Filled(int columns, int rows, double cellW, double cellH, double margin) {
    Program::LoadCoreDefinitions(DADUZ_BUILD_DIR);
    Composition c = PraloComposition::New();
    const JsonValue templ = SheetTemplate(columns, rows, cellW, cellH, margin);
    c.ChangeGeometry(&templ, std::nullopt, true);
    const std::string id =
        c.AddSource(SheetLabel(), "Этикетка", std::nullopt, "native", std::nullopt, std::nullopt);
    c.SelectedSource() = id;
    c.MarkedSources() = {id};
    c.Selection(AllCells(columns * rows));
    c.PlaceSelected(true);
    return c;
}

}  // namespace daduz::bench
