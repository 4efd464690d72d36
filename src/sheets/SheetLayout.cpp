/*
 * Works out a sheet's grid in millimetres from its template: the column and row counts, the page
 * size and the rectangle of a cell. The template is kept in portrait terms; when a sheet's
 * "landscape" flag is set, the functions that take a sheet read the other axis's key and leave the
 * template as it is. Validate and Center take a bare template and work on its stored orientation.
 * FromRecord, Default and Empty build new values.
 */
#include "sheets/SheetLayout.h"

#include <algorithm>
#include <cmath>
#include <string>

#include "core/base/Errors.h"
#include "core/document/AuthoringValues.h"
#include "core/json/ValueRules.h"

namespace daduz {

namespace {

const JsonValue& Template(const JsonValue& sheet) {
    const JsonValue* t = sheet.Find("template");
    if (t == nullptr || !t->IsObject()) {
        throw PraloError("INVALID_OBJECT", "template");
    }
    return *t;
}

bool Landscape(const JsonValue& sheet) {
    return AuthoringValues::Flag(sheet, "landscape", false);
}

// The template key that gives a value on this sheet: in landscape the two axes trade.
std::string_view Key(const JsonValue& sheet, std::string_view portrait, std::string_view across) {
    return Landscape(sheet) ? across : portrait;
}

// Cuts the fraction off towards zero, so 3.9 counts as 3. The range is tested after that, so
// 2147483647.5 still passes as 2147483647, while 2147483648 is refused with the key as the field.
int32_t Whole(const JsonValue& templ, std::string_view key) {
    const double v = std::trunc(ValueRules::N(templ, key));
    if (v < -2147483648.0 || v > 2147483647.0) {
        throw PraloError("INVALID_NUMBER", std::string(key));
    }
    return static_cast<int32_t>(v);
}

}  // namespace

// Lays the record's "sheet" values over the default template: keys it lacks keep their defaults
// and keys unknown to the default are dropped. The values are taken without a range check, which
// is left to Validate. A record without a "sheet" object gives the default grid.
JsonValue SheetLayout::FromRecord(const JsonValue& record) {
    JsonValue result = Default();
    if (const JsonValue* sheet = record.Find("sheet"); sheet && sheet->IsObject()) {
        for (const JsonMember& member : sheet->Members())
            if (result.Contains(*member.first))
                result.Set(*member.first, member.second);
    }
    // Set last, so the record's own id and name win over those inside its "sheet".
    result.Set("id", JsonValue::String(ValueRules::S(record, "id")));
    result.Set("name", JsonValue::String(ValueRules::S(record, "name")));
    return result;
}

// The grid fills the page exactly: 18 + 18 + 3 × 58 = 210 across and 8.5 + 8.5 + 7 × 40 = 297
// down. The keys set here are also the ones FromRecord accepts, so adding or dropping one changes
// what it takes over from a record.
JsonValue SheetLayout::Default() {
    JsonValue t = JsonValue::MakeObject();
    t.Set("id", JsonValue::String("generic-58x40"));
    t.Set("name", JsonValue::String("Универсальные"));
    t.Set("manufacturer", JsonValue::String(""));
    t.Set("number", JsonValue::String("58 × 40"));
    t.Set("pageWidthMM", JsonValue::Integer(210));
    t.Set("pageHeightMM", JsonValue::Integer(297));
    t.Set("cellWidthMM", JsonValue::Integer(58));
    t.Set("cellHeightMM", JsonValue::Integer(40));
    t.Set("columns", JsonValue::Integer(3));
    t.Set("rows", JsonValue::Integer(7));
    t.Set("marginLeftMM", JsonValue::Integer(18));
    t.Set("marginRightMM", JsonValue::Integer(18));
    t.Set("marginTopMM", JsonValue::Number(8.5));
    t.Set("marginBottomMM", JsonValue::Number(8.5));
    t.Set("horizontalGapMM", JsonValue::Integer(0));
    t.Set("verticalGapMM", JsonValue::Integer(0));
    t.Set("automaticallyCentersGrid", JsonValue::Bool(false));
    t.Set("isBuiltIn", JsonValue::Bool(false));
    return t;
}

void SheetLayout::Validate(const JsonValue& t) {
    static constexpr std::string_view kKeys[] = {
        "pageWidthMM",     "pageHeightMM",  "cellWidthMM", "cellHeightMM",
        "marginLeftMM",    "marginRightMM", "marginTopMM", "marginBottomMM",
        "horizontalGapMM", "verticalGapMM", "columns",     "rows"};
    // Runs first because the later steps lean on it: with each number between 0 and 10,000, the
    // casts and the product of columns and rows cannot overflow.
    for (std::string_view key : kKeys) {
        const double v = ValueRules::N(t, key);
        if (!std::isfinite(v) || v < 0 || v > 10000) {
            throw InvalidDataError("Недопустимый параметр листа: " + std::string(key));
        }
    }
    const double columns = ValueRules::N(t, "columns"), rows = ValueRules::N(t, "rows");
    // Counts must be whole and their product at most 10,000: 100 × 100 passes, 101 × 100 does not.
    if (columns < 1 || rows < 1 || columns != std::floor(columns) || rows != std::floor(rows) ||
        static_cast<int64_t>(columns) * static_cast<int64_t>(rows) > 10000) {
        throw InvalidDataError("Лист: требуется 1–10000 ячеек");
    }
    // Zero passes the first loop, as margins and gaps may be 0, so the sizes need a test of their
    // own.
    for (std::string_view key : {"pageWidthMM", "pageHeightMM", "cellWidthMM", "cellHeightMM"}) {
        if (!(ValueRules::N(t, key) > 0)) {
            throw InvalidDataError("Размер должен быть положительным");
        }
    }
    const auto n = [&](std::string_view key) { return ValueRules::N(t, key); };
    // There is one gap fewer than there are columns. The 0.001 mm allows for rounding in the sum.
    // The default grid with a horizontal gap of 1 would need 210 + 2 = 212 mm and be refused on
    // its 210 mm page.
    if (n("marginLeftMM") + n("marginRightMM") + columns * n("cellWidthMM") +
            (columns - 1) * n("horizontalGapMM") >
        n("pageWidthMM") + 0.001) {
        throw InvalidDataError("Сетка не помещается на листе");
    }
    if (n("marginTopMM") + n("marginBottomMM") + rows * n("cellHeightMM") +
            (rows - 1) * n("verticalGapMM") >
        n("pageHeightMM") + 0.001) {
        throw InvalidDataError("Сетка не помещается на листе");
    }
}

// In landscape the template's rows become the sheet's columns: the default 3 × 7 template gives 7
// columns, and Rows then gives 3.
int32_t SheetLayout::Columns(const JsonValue& sheet) {
    return Whole(Template(sheet), Key(sheet, "columns", "rows"));
}

int32_t SheetLayout::Rows(const JsonValue& sheet) {
    return Whole(Template(sheet), Key(sheet, "rows", "columns"));
}

std::pair<double, double> SheetLayout::Page(const JsonValue& sheet) {
    const JsonValue& t = Template(sheet);
    return {ValueRules::N(t, Key(sheet, "pageWidthMM", "pageHeightMM")),
            ValueRules::N(t, Key(sheet, "pageHeightMM", "pageWidthMM"))};
}

// Cells are numbered row by row from 0. On the default template in portrait, index 4 is column 1,
// row 1, so the rectangle starts at 58 + 18 = 76 across and 40 + 8.5 = 48.5 down and measures 58 ×
// 40.
MmRect SheetLayout::Cell(const JsonValue& sheet, int32_t index) {
    const JsonValue& t = Template(sheet);
    const int32_t columns = Columns(sheet), rows = Rows(sheet);
    int32_t cells = 0;
    // Columns and Rows can return large 32-bit numbers for a template that was not validated, and
    // a wrapped product would make the index test below meaningless.
    if (__builtin_mul_overflow(columns, rows, &cells)) {
        throw std::overflow_error("sheet cells");
    }
    if (index < 0 || index >= cells) {
        throw InvalidDataError("Ячейка вне листа");
    }
    // With zero columns `cells` is 0 and no index gets past the test above, so this never divides
    // by zero.
    const int32_t column = index % columns, row = index / columns;
    // Sizes, margins and gaps all trade axes together. In landscape the default template's cell 0
    // starts at 8.5 across and 18 down and measures 40 × 58.
    const double cellW = ValueRules::N(t, Key(sheet, "cellWidthMM", "cellHeightMM"));
    const double cellH = ValueRules::N(t, Key(sheet, "cellHeightMM", "cellWidthMM"));
    const double left = ValueRules::N(t, Key(sheet, "marginLeftMM", "marginTopMM"));
    const double top = ValueRules::N(t, Key(sheet, "marginTopMM", "marginLeftMM"));
    const double gapAcross = ValueRules::N(t, Key(sheet, "horizontalGapMM", "verticalGapMM"));
    const double gapDown = ValueRules::N(t, Key(sheet, "verticalGapMM", "horizontalGapMM"));
    return {column * (cellW + gapAcross) + left, row * (cellH + gapDown) + top, cellW, cellH};
}

// Shares the free space equally between opposite margins; the old margins are not read. The
// default grid leaves 210 − 174 = 36 across, so 18 on each side. Both directions are checked
// before the first Set, so a refused template stays unchanged.
void SheetLayout::Center(JsonValue& t) {
    const auto n = [&](std::string_view key) { return ValueRules::N(t, key); };
    const double columns = n("columns"), rows = n("rows");
    const double across =
        n("pageWidthMM") - columns * n("cellWidthMM") - (columns - 1) * n("horizontalGapMM");
    const double down =
        n("pageHeightMM") - rows * n("cellHeightMM") - (rows - 1) * n("verticalGapMM");
    // NaN compares false, so a grid that cannot be measured is refused too.
    if (!(across >= -0.001) || !(down >= -0.001)) {
        throw InvalidDataError("Невозможно центрировать сетку");
    }
    // A grid up to 0.001 mm too large is accepted, as in Validate, and its margins become 0, since
    // Validate refuses negative ones.
    const double x = std::max(across / 2, 0.0), y = std::max(down / 2, 0.0);
    t.Set("marginLeftMM", JsonValue::Number(x));
    t.Set("marginRightMM", JsonValue::Number(x));
    t.Set("marginTopMM", JsonValue::Number(y));
    t.Set("marginBottomMM", JsonValue::Number(y));
}

// A null `templ` selects the default template; otherwise the sheet gets a copy of the one given.
JsonValue SheetLayout::Empty(const JsonValue* templ) {
    JsonValue sheet = JsonValue::MakeObject();
    sheet.Set("format", JsonValue::String("zid.eruvezadude.sheet"));
    sheet.Set("version", JsonValue::Integer(1));
    sheet.Set("template", templ != nullptr ? *templ : Default());
    sheet.Set("landscape", JsonValue::Bool(false));
    sheet.Set("placements", JsonValue::MakeObject());
    sheet.Set("blockedIndices", JsonValue::MakeArray());
    sheet.Set("printsCutBorder", JsonValue::Bool(false));
    return sheet;
}

}  // namespace daduz
