/*
 * Computes what a print job means in sizes, groups and sheet cells. Sizes travel as text keys such
 * as "58x40", which MediaKey writes and MediaSize reads back, while OwnMedia first brings typed
 * text into that form. JobSheets turns the job's range or selection into label positions and hands
 * them to the page layout. For sheets, SheetCapacity reads a template's cell count and PlanFor
 * keeps a SheetPlan that Reflow fills with labels. The plan passed to PlanFor is changed in place;
 * the other PrintGroups functions work from their arguments.
 */
#include "output/PrintGroups.h"

#include <algorithm>
#include <charconv>
#include <cmath>

#include "core/base/Errors.h"
#include "core/culture/CountWords.h"
#include "core/json/ValueRules.h"
#include "print/runs/DaduzPrinterRoute.h"
#include "print/sheets/PrintPageLayout.h"
#include "sheets/Composition.h"

namespace daduz {

namespace {

// Compares plain characters, so the bytes of a UTF-8 letter are not taken for blanks, whatever the
// locale.
bool Blank(char c) {
    return c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\v' || c == '\f';
}

// An invariant number: blanks around it, a sign, a point and an exponent; no separators.
std::optional<double> Invariant(std::string_view text) {
    while (!text.empty() && Blank(text.front())) text.remove_prefix(1);
    while (!text.empty() && Blank(text.back())) text.remove_suffix(1);
    // from_chars accepts a leading minus but not a plus, so the plus is taken off first.
    if (!text.empty() && text.front() == '+') text.remove_prefix(1);
    if (text.empty()) {
        return std::nullopt;
    }
    double value = 0;
    const auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), value);
    // The end must be reached, which refuses "58mm". The finite test refuses "inf" and "nan",
    // which from_chars reads as numbers.
    if (ec != std::errc() || end != text.data() + text.size() || !std::isfinite(value)) {
        return std::nullopt;
    }
    return value;
}

// "0.##" in the invariant culture.
std::string Short(double value) {
    // Rounded to hundredths before formatting: 101.604 becomes 101.6 and is written "101.60", then
    // cut to "101.6".
    double rounded = std::round(value * 100) / 100;
    if (rounded == 0) rounded = 0;  // no "-0"
    char buffer[64];
    const auto [end, ec] = std::to_chars(buffer, buffer + sizeof buffer, rounded,
                                         std::chars_format::fixed, 2);
    std::string text(buffer, end);
    while (text.back() == '0') text.pop_back();
    // Two decimals are always written, so the removal of zeros stops at the point at the latest:
    // "100.00" becomes "100." and then "100", its whole zeros kept.
    if (text.back() == '.') text.pop_back();
    return text;
}

}  // namespace

std::vector<int32_t> SheetPlan::Printed() const {
    std::vector<int32_t> printed(static_cast<size_t>(Count()));
    for (int32_t i = 0; i < Count(); ++i) printed[size_t(i)] = i;
    return printed;
}

// Searches the cells in rising order; −1 means that the label has no cell.
int64_t SheetPlan::SlotOf(int32_t label) const {
    for (const auto& [cell, placed] : Placements) {
        if (placed == label) return cell;
    }
    return -1;
}

// Cells count from 0, so with 24 cells a sheet a highest cell of 23 gives one page and 24 gives
// two. Gaps before the highest cell count too, and an empty plan still has one page. The lower
// bound of 1 prevents a division by zero.
int64_t SheetPlan::Pages() const {
    const int64_t highest = Placements.empty() ? 0 : Placements.rbegin()->first;
    return highest / std::max<int64_t>(CellsPerSheet, 1) + 1;
}

// Labels that already have a cell keep it. With label 0 in cell 1 and three labels in all, label 1
// goes to cell 0 and label 2 to cell 2. The cursor need not go back, because each cell it has
// passed is taken.
void SheetPlan::Reflow() {
    std::set<int32_t> placed;
    for (const auto& [cell, label] : Placements) placed.insert(label);
    int64_t cursor = 0;
    for (int32_t label = 0; label < Count(); ++label) {
        if (placed.contains(label)) continue;
        while (Placements.contains(cursor)) ++cursor;
        Placements[cursor] = label;
    }
}

DaduzSize PrintGroups::LabelSize(const JsonValue& document) {
    // Stands in for a missing "daduz" object, so that the numbers are read, and their absence
    // handled, by the same rules in either case.
    static const JsonValue empty = JsonValue::MakeObject();
    const JsonValue* daduz = document.IsObject() ? document.Find("daduz") : nullptr;
    const JsonValue& node = daduz != nullptr && daduz->IsObject() ? *daduz : empty;
    return {ValueRules::N(node, "widthMM"), ValueRules::N(node, "heightMM")};
}

std::string PrintGroups::SizeText(double width, double height) {
    return DaduzPrinterRoute::Millimetres(width) + " × " + DaduzPrinterRoute::Millimetres(height);
}

std::string PrintGroups::PrintWord(int64_t count) {
    return "Печатать " + std::to_string(count) + " " +
           std::string(CountWords::Word(count, "этикетку", "этикетки", "этикеток"));
}

std::optional<DaduzSize> PrintGroups::MediaSize(std::string_view text) {
    const size_t x = text.find('x');
    // Exactly one "x" is allowed; "58x40x2" is no size.
    if (x == std::string_view::npos || text.find('x', x + 1) != std::string_view::npos) {
        return std::nullopt;
    }
    const std::optional<double> w = Invariant(text.substr(0, x));
    const std::optional<double> h = Invariant(text.substr(x + 1));
    // Both bounds are included: "5x1000" is a size, "4.9x40" is not.
    if (!w || !h || *w < kMinMedia || *w > kMaxMedia || *h < kMinMedia || *h > kMaxMedia) {
        return std::nullopt;
    }
    return DaduzSize{*w, *h};
}

std::string PrintGroups::MediaKey(double width, double height) {
    return Short(width) + "x" + Short(height);
}

std::optional<DaduzSize> PrintGroups::OwnMedia(std::string_view typed) {
    // Longer than any size anyone types: refused before the text is copied around.
    if (typed.size() > 256) {
        return std::nullopt;
    }
    std::string text(typed);
    // The signs from the keyboard are replaced as UTF-8 byte sequences, some longer than the "x"
    // put in their place. The search goes on just after that "x".
    for (const std::string_view from : {std::string_view("×"), std::string_view("х"),
                                        std::string_view("Х"), std::string_view("X")}) {
        for (size_t at = text.find(from); at != std::string::npos; at = text.find(from, at + 1)) {
            text.replace(at, from.size(), "x");
        }
    }
    // "101,6 × 152,4" arrives here as "101,6 x 152,4" and leaves the next two steps as
    // "101.6x152.4". Blanks inside a number vanish as well, so "1 00x50" reads as 100 by 50.
    std::replace(text.begin(), text.end(), ',', '.');
    std::erase_if(text, Blank);
    const size_t x = text.find('x');
    if (x == std::string::npos || text.find('x', x + 1) != std::string::npos) {
        return std::nullopt;
    }
    return MediaSize(text);
}

PrintSheetOptions PrintGroups::SheetOptions(DaduzSize label, const PrintWindowJob& job) {
    // The label's own size stands unless the job names a media size that can be read; an
    // unreadable key falls back to it without an error.
    DaduzSize media = label;
    if (job.Media != "daduz") {
        if (const std::optional<DaduzSize> size = MediaSize(job.Media)) {
            media = *size;
        }
    }
    // Paper and media differ for A4 alone: the media is then placed on a page of 210 by 297 mm.
    // Otherwise the paper is the media itself.
    const DaduzSize paper = job.Paper == "A4" ? DaduzSize{210, 297} : media;
    return PrintSheetOptions(job.PerSheet, job.Order, job.Border, job.Rotate, job.Mirror,
                             media.Width, media.Height, job.Fit, paper.Width, paper.Height,
                             job.DownOnly);
}

std::vector<std::vector<int32_t>> PrintGroups::JobSheets(const std::vector<int32_t>& rows,
                                                         const std::set<int32_t>& selected,
                                                         const PrintWindowJob& job, bool onSheets,
                                                         std::optional<std::string>& tooMany) {
    const int32_t count = static_cast<int32_t>(rows.size());
    // No list means all rows, while an empty list means none, as when a selection matches nothing.
    // The two must stay distinct, because the total below counts them differently.
    std::optional<std::vector<int32_t>> indices;
    if (job.Pages == "range") {
        indices.emplace();
        // From and To count from 1 and include both ends. From 2 to 9 over four rows gives the
        // positions 1, 2, 3; a range that starts past the last row gives an empty list.
        const int64_t first = std::max<int64_t>(job.From, 1) - 1;
        const int64_t last = std::min<int64_t>(job.To, count) - 1;
        for (int64_t i = first; i <= last; ++i) indices->push_back(static_cast<int32_t>(i));
    } else if (job.Pages == "selected") {
        indices.emplace();
        for (int32_t i = 0; i < count; ++i) {
            // The selection holds row values, while the list takes positions in `rows`. A row that
            // occurs twice is therefore taken at both positions.
            if (selected.contains(rows[size_t(i)])) indices->push_back(i);
        }
    }
    const int64_t base = indices ? int64_t(indices->size()) : count;
    // The total is worked out in 64 bits and checked before Arrange runs, so that an oversized job
    // is refused without its groups being built. Copies below 1 count as 1 here.
    const int64_t total = base * std::max<int64_t>(job.Copies, 1);
    if (total > PrintPageLayout::kMaxLabels) {
        tooMany = PrintPageLayout::TooMany(total);
        return {};
    }
    tooMany.reset();
    return PrintPageLayout::Arrange(count, indices, job.Copies, job.Collate,
                                    onSheets ? 1 : job.PerSheet, job.Which,
                                    job.SheetOrder == "reverse");
}

bool PrintGroups::IsSheetTemplate(const JsonValue& templ) {
    if (!templ.IsObject()) return false;
    const JsonValue* kind = templ.Find("kind");
    // A template without a kind, or with one that is not a string, is still considered; only the
    // kind "document" rules it out.
    if (kind != nullptr && kind->IsString() && kind->AsString() == "document") return false;
    const JsonValue* type = templ.Find("type");
    const JsonValue* sheet = templ.Find("sheet");
    return type != nullptr && type->IsString() && type->AsString() == "sheet" &&
           sheet != nullptr && sheet->IsObject();
}

std::vector<JsonValue> PrintGroups::SheetTemplates(const std::vector<JsonValue>& library) {
    std::vector<JsonValue> out;
    for (const JsonValue& templ : library) {
        if (IsSheetTemplate(templ)) out.push_back(templ);
    }
    return out;
}

// The result points into the given vector and is valid only while that vector lives unchanged.
// With equal ids the first one wins.
const JsonValue* PrintGroups::PrintSheetTemplate(const std::vector<JsonValue>& sheetTemplates,
                                                 std::string_view chosenId) {
    for (const JsonValue& templ : sheetTemplates) {
        const JsonValue* id = templ.Find("id");
        if (id != nullptr && id->IsString() && id->AsString() == chosenId) return &templ;
    }
    return sheetTemplates.empty() ? nullptr : &sheetTemplates.front();
}

// A missing, non-numeric or non-finite value comes back as 0, which the callers' lower bounds then
// raise to 1.
double PrintGroups::SheetNumber(const JsonValue& templ, std::string_view key) {
    const JsonValue* sheet = templ.Find("sheet");
    const JsonValue* value = sheet != nullptr && sheet->IsObject() ? sheet->Find(key) : nullptr;
    if (value == nullptr || !value->IsNumber()) return 0;
    const std::optional<double> number = value->ToDouble();
    return number && std::isfinite(*number) ? *number : 0;
}

int32_t PrintGroups::SheetCapacity(const JsonValue& templ) {
    // In doubles first: 1e12 columns × 1e12 rows overflows any integer.
    const double product = std::trunc(SheetNumber(templ, "columns") * SheetNumber(templ, "rows"));
    // Written as a negation so that a product that is not a number would also give 1. For 3
    // columns and 8 rows the result is 24.
    if (!(product >= 2)) return 1;
    return static_cast<int32_t>(std::min<double>(product, SheetPlan::kMaxLabels));
}

SheetGeometry PrintGroups::Geometry(const JsonValue& templ, bool turned) {
    const auto length = [&](std::string_view key) {
        const double v = SheetNumber(templ, key);
        return v < 1 ? 1.0 : v;
    };
    const auto count = [&](std::string_view key) {
        const double v = std::trunc(SheetNumber(templ, key));
        // The cap is applied while the value is still a double, since converting one outside the
        // integer's range is undefined. 7.9 columns become 7.
        return v < 2 ? int64_t{1} : static_cast<int64_t>(std::min<double>(v, SheetPlan::kMaxLabels));
    };
    SheetGeometry g{length("pageWidthMM"), length("pageHeightMM"), length("cellWidthMM"),
                    length("cellHeightMM"), count("columns"), count("rows")};
    // The page, the cell and the grid turn together, or the cells would no longer fit the page:
    // 210 × 297 mm with 3 columns and 8 rows becomes 297 × 210 mm with 8 columns and 3 rows.
    if (turned) {
        std::swap(g.PageWidth, g.PageHeight);
        std::swap(g.CellWidth, g.CellHeight);
        std::swap(g.Columns, g.Rows);
    }
    return g;
}

int32_t PrintGroups::SheetTurns(std::string_view turn, double w, double h, double cw, double ch) {
    if (turn == "yes") return 1;
    if (turn == "no") return 0;
    // Any text other than "yes" and "no" leaves the choice to the sizes.
    return Composition::AutoTurns(w, h, cw, ch) ? 1 : 0;
}

SheetPlan& PrintGroups::PlanFor(SheetPlan& current, int64_t count, std::string_view documentId,
                                const JsonValue* templ, bool turned) {
    const int32_t cells = templ != nullptr ? SheetCapacity(*templ) : 1;
    std::string templId;
    if (templ != nullptr) {
        const JsonValue* id = templ->Find("id");
        if (id != nullptr && id->IsString()) templId = id->AsString();
    }
    const std::string key =
        std::string(documentId) + "|" + templId + "|" + (turned ? "True" : "False");
    // The cell count is compared besides the key, because a template can change its columns or
    // rows and keep its id.
    if (current.Key != key || current.CellsPerSheet != cells) {
        // The label count of −1 differs from any clamped count, so a new plan passes the test
        // below and is filled, even for 0 labels.
        current = SheetPlan{key, cells, -1, {}};
    }
    const int32_t clamped =
        static_cast<int32_t>(std::clamp<int64_t>(count, 0, SheetPlan::kMaxLabels));
    // With the count unchanged the placements stay exactly as they are. Another count discards
    // them all and lays the labels out again from cell 0.
    if (clamped == current.LabelCount) return current;
    current.LabelCount = clamped;
    current.Placements.clear();
    current.Reflow();
    return current;
}

}  // namespace daduz
