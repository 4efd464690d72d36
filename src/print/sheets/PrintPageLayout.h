#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "render/budget/ITextBudget.h"
#include "render/scene/Scene.h"
#include "settings/PrintSheetOptions.h"

namespace daduz {

// How the labels of a software print are grouped into pages and laid out on a sheet.
class PrintPageLayout {
  public:
    static constexpr int64_t kMaxLabels = 1'000'000;
    static constexpr double kPointsPerMm = 2.834645669291339;

    // The pages of a run, each the label indices it holds. No selection: every label.
    // Indices outside the labels are dropped, order and repeats kept; copies below 2 are
    // one; collated copies repeat the whole selection, others each label in turn; pages of
    // `perSheet` (below 2: one) labels, the last possibly short; "odd" or "even" keeps
    // those pages (counted from 1); `reverse` turns the page order round.
    // InvalidDataError with TooMany past 1,000,000 labels, before anything is made.
    static std::vector<std::vector<int32_t>> Arrange(
        int32_t count, const std::optional<std::vector<int32_t>>& selected, int32_t copies,
        bool collate, int32_t perSheet, std::string_view which, bool reverse);
    // The columns and rows of `n` labels of w × h on a W × H sheet: among the divisor pairs,
    // the one that lets the labels be largest; on a tie the one with more columns.
    static std::pair<int32_t, int32_t> Grid(int32_t n, double w, double h, double W, double H);
    // The cell (column, row) of label `index` in a grid, by placement order: 0 rows left to
    // right, 1 rows right to left, 2 columns from the left, 3 columns from the right, other
    // values as 0. std::domain_error for a zero divisor.
    static std::pair<int32_t, int32_t> Cell(int32_t index, int32_t columns, int32_t rows,
                                            int32_t order);
    // The page scene of one sheet: the labels in their cells (reduced, never enlarged, to
    // fit), turned or mirrored as the options say, with their frames; fitted onto the paper
    // when asked. The composers are released on every path; the scenes stay the caller's.
    static Scene Compose(const std::vector<Scene>& scenes, const PrintSheetOptions& options,
                         ITextBudget* budget, const std::string& name, int32_t first);
    // "Слишком много этикеток: N. За одну печать — не больше 1 000 000. Уменьшите количество."
    static std::string TooMany(int64_t count);
};

}  // namespace daduz
