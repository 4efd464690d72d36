#pragma once

#include <cstdint>
#include <map>
#include <optional>
#include <set>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "core/json/Json.h"
#include "output/PrintWindowJob.h"
#include "settings/PrintSheetOptions.h"

namespace daduz {

// A label's size in millimetres.
struct DaduzSize {
    double Width = 0;
    double Height = 0;
    bool operator==(const DaduzSize&) const = default;
};

// The cells of the sheets labels are printed on when the print media is "a4": which label
// lies in which cell, cells counted across the sheets from 0.
struct SheetPlan {
    static constexpr int32_t kMaxLabels = 100'000;

    std::string Key;
    int32_t CellsPerSheet = 1;
    int32_t LabelCount = -1;  // -1 until first sized
    std::map<int64_t, int32_t> Placements;

    int32_t Count() const { return LabelCount < 0 ? 0 : LabelCount; }
    // Every label of the plan is printed, in label order.
    std::vector<int32_t> Printed() const;
    int32_t Source(int32_t position) const { return position; }
    int64_t SlotOf(int32_t label) const;
    int64_t Pages() const;
    // Places every unplaced label in the first free cell at or after the cursor.
    void Reflow();
};

// Sheet geometry: page and cell in millimetres, columns and rows.
struct SheetGeometry {
    double PageWidth = 1, PageHeight = 1, CellWidth = 1, CellHeight = 1;
    int64_t Columns = 1, Rows = 1;
    bool operator==(const SheetGeometry&) const = default;
};

// The small computations the print window and the print run share: sizes and media keys,
// the sheet options a job implies, the print groups of a job, sheet templates and the
// sheet plan.
class PrintGroups {
  public:
    static constexpr double kMinMedia = 5;
    static constexpr double kMaxMedia = 1000;

    // "daduz"."widthMM" and "heightMM"; the error of a missing number passes on.
    static DaduzSize LabelSize(const JsonValue& document);
    // "58 × 40" with decimal commas.
    static std::string SizeText(double width, double height);
    // "Печатать 3 этикетки".
    static std::string PrintWord(int64_t count);
    // Two invariant numbers split at a Latin "x", both within 5 … 1000 mm; none otherwise.
    static std::optional<DaduzSize> MediaSize(std::string_view text);
    // "58x40", "101.6x152.4": each side to two decimals at most.
    static std::string MediaKey(double width, double height);
    // What the user typed for their own size: "×" and Cyrillic "х" read as "x", commas as
    // points, blanks dropped; a valid size or none.
    static std::optional<DaduzSize> OwnMedia(std::string_view typed);
    static PrintSheetOptions SheetOptions(DaduzSize label, const PrintWindowJob& job);

    // The groups of a job over `count` rows: the range or the selection, copies, collation,
    // pages per sheet (one on A4 sheets), odd or even, reversed. Past 1,000,000 labels no
    // groups and `tooMany` holds the message; else `tooMany` is cleared.
    static std::vector<std::vector<int32_t>> JobSheets(const std::vector<int32_t>& rows,
                                                       const std::set<int32_t>& selected,
                                                       const PrintWindowJob& job, bool onSheets,
                                                       std::optional<std::string>& tooMany);

    // A library template that is a sheet template: not a document, of type "sheet", with a
    // "sheet" object.
    static bool IsSheetTemplate(const JsonValue& templ);
    static std::vector<JsonValue> SheetTemplates(const std::vector<JsonValue>& library);
    // The one with the chosen id, else the first; none without any.
    static const JsonValue* PrintSheetTemplate(const std::vector<JsonValue>& sheetTemplates,
                                               std::string_view chosenId);
    static double SheetNumber(const JsonValue& templ, std::string_view key);
    // columns × rows truncated, kept in 64 bits and capped at the plan's limit; 1 below 2.
    static int32_t SheetCapacity(const JsonValue& templ);
    static SheetGeometry Geometry(const JsonValue& templ, bool turned);
    // 1 for "yes", 0 for "no", else whether a quarter turn draws the label larger.
    static int32_t SheetTurns(std::string_view turn, double w, double h, double cw, double ch);
    // The plan for `count` labels: a fresh one for another document, template or turn; the
    // same one when the count did not change.
    static SheetPlan& PlanFor(SheetPlan& current, int64_t count, std::string_view documentId,
                              const JsonValue* templ, bool turned);
};

}  // namespace daduz
