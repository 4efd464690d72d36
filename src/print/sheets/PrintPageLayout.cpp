/*
 * Turns a request for labels into printable sheets in two steps. Arrange works on indices alone
 * and yields, page by page, which labels go on each sheet. Compose then takes the scenes of one
 * sheet, asks Grid for the columns and rows and Cell for each label's place, and draws them into
 * one scene, optionally scaled again onto the paper. Sizes in millimetres are converted to points
 * before any layout is computed.
 */
#include "print/sheets/PrintPageLayout.h"

#include <algorithm>
#include <stdexcept>

#include "core/base/Errors.h"
#include "core/culture/RussianCulture.h"
#include "render/build/SceneComposer.h"

namespace daduz {

namespace {

struct Frame {
    double X, Y, W, H;
};

}  // namespace

std::vector<std::vector<int32_t>> PrintPageLayout::Arrange(
    int32_t count, const std::optional<std::vector<int32_t>>& selected, int32_t copies,
    bool collate, int32_t perSheet, std::string_view which, bool reverse) {
    // The size is known before anything is made: a count of two billion labels is refused
    // without a list of two billion indices.
    int64_t chosen = std::max(count, 0);
    // Indices outside 0..count-1 are not counted here and are skipped by the same test below, so
    // the limit check and the reserve match what is really copied. Duplicates count each time.
    if (selected) {
        chosen = std::count_if(selected->begin(), selected->end(),
                               [&](int32_t i) { return i >= 0 && i < count; });
    }
    const int64_t n = std::max(copies, 1);
    // Multiplied in 64 bits, because two 32-bit counts can exceed 32 bits before the limit is
    // checked.
    const int64_t labels = chosen * n;
    if (labels > kMaxLabels) {
        throw InvalidDataError(TooMany(labels));
    }
    std::vector<int32_t> selection;
    selection.reserve(static_cast<size_t>(chosen));
    if (selected) {
        for (const int32_t i : *selected) {
            if (i >= 0 && i < count) {
                selection.push_back(i);
            }
        }
    } else {
        for (int32_t i = 0; i < count; ++i) {
            selection.push_back(i);
        }
    }
    std::vector<int32_t> sequence;
    sequence.reserve(static_cast<size_t>(labels));
    // For labels 0 and 1 in two copies, collated gives 0,1,0,1 and uncollated gives 0,0,1,1.
    if (collate) {
        for (int64_t c = 0; c < n; ++c) {
            sequence.insert(sequence.end(), selection.begin(), selection.end());
        }
    } else {
        for (const int32_t i : selection) {
            sequence.insert(sequence.end(), static_cast<size_t>(n), i);
        }
    }
    const size_t per = static_cast<size_t>(std::max(perSheet, 1));
    std::vector<std::vector<int32_t>> pages;
    pages.reserve((sequence.size() + per - 1) / per);
    // Pages are numbered from 1 before the odd/even filter, and a skipped page still uses up its
    // labels. Ten labels at four a sheet make pages of 4, 4 and 2; "even" keeps only indices 4 to
    // 7.
    for (size_t at = 0, page = 1; at < sequence.size(); at += per, ++page) {
        if ((which == "odd" && page % 2 == 0) || (which == "even" && page % 2 == 1)) {
            continue;
        }
        const size_t end = std::min(at + per, sequence.size());
        pages.emplace_back(sequence.begin() + static_cast<std::ptrdiff_t>(at),
                           sequence.begin() + static_cast<std::ptrdiff_t>(end));
    }
    // Reversed after filtering, so odd and even still refer to the forward numbering; labels
    // within a page keep their order.
    if (reverse) {
        std::reverse(pages.begin(), pages.end());
    }
    return pages;
}

// Picks the exact columns-by-rows split of n that leaves labels largest. Six labels of 100x50 on a
// 200x300 sheet scale to 1 with either one or two columns; the tie goes to more columns, giving 2
// by 3.
std::pair<int32_t, int32_t> PrintPageLayout::Grid(int32_t n, double w, double h, double W,
                                                  double H) {
    if (n < 2) {
        return {1, 1};
    }
    const auto scale = [&](int32_t c) { return std::min(W / c / w, H / (n / c) / h); };
    int32_t best = 1;
    double bestScale = scale(1);
    const auto consider = [&](int32_t c) {
        const double s = scale(c);
        // The tie rule makes the result independent of the order in which divisors are visited.
        if (s > bestScale || (s == bestScale && c > best)) {
            best = c;
            bestScale = s;
        }
    };
    // Divisors come in pairs (c, n / c): walking to the square root finds them all without
    // a pass over every number up to n.
    for (int64_t c = 1; c * c <= n; ++c) {
        if (n % c == 0) {
            consider(static_cast<int32_t>(c));
            consider(static_cast<int32_t>(n / c));
        }
    }
    return {best, n / best};
}

// Returns (column, row), both from 0. On 3 columns by 2 rows, index 3 is (0,1) by default and
// (2,1) in order 1, which fill row by row; index 1 is (0,1) in order 2 and (2,1) in order 3, which
// fill column by column.
std::pair<int32_t, int32_t> PrintPageLayout::Cell(int32_t i, int32_t columns, int32_t rows,
                                                  int32_t order) {
    // Integer division by zero is undefined in C++, so the divisor a case uses is checked first.
    const auto need = [](int32_t divisor) {
        if (divisor == 0) {
            throw std::domain_error("Cell: zero columns or rows");
        }
    };
    switch (order) {
        case 1:
            need(columns);
            return {columns - 1 - i % columns, i / columns};
        case 2:
            need(rows);
            return {i / rows, i % rows};
        case 3:
            need(rows);
            return {columns - 1 - i / rows, i % rows};
        default:
            need(columns);
            return {i % columns, i / columns};
    }
}

// The first scene's size sets the grid and scale for all the others. No scenes give a blank sheet.
// The input scenes are not disposed here.
Scene PrintPageLayout::Compose(const std::vector<Scene>& scenes, const PrintSheetOptions& options,
                               ITextBudget* budget, const std::string& name, int32_t first) {
    const double sheetW = options.MediaWidthMm() * kPointsPerMm;
    const double sheetH = options.MediaHeightMm() * kPointsPerMm;
    SceneComposer sheetComposer(false, budget, sheetW, sheetH);
    if (!scenes.empty()) {
        const double w = scenes.front().WidthPt();
        const double h = scenes.front().HeightPt();
        const auto [columns, rows] = Grid(options.PerSheet(), w, h, sheetW, sheetH);
        double scale = std::min(sheetW / columns / w, sheetH / rows / h);
        if (options.PerSheet() < 2 || scale > 1) {
            scale = 1;  // labels are only ever reduced
        }
        std::vector<Frame> frames;
        for (size_t i = 0; i < scenes.size(); ++i) {
            // A non-zero first leaves the earlier cells empty: with 2, the first scene takes the
            // third cell in the chosen order.
            const auto [col, row] =
                Cell(first + static_cast<int32_t>(i), columns, rows, options.Order());
            sheetComposer.AccountSource(scenes[i]);
            const double cx = sheetW / columns * (col + 0.5);
            const double cy = sheetH / rows * (row + 0.5);
            sheetComposer.Append(scenes[i], "page" + std::to_string(i), options.Rotate() ? 2 : 0,
                                 options.Mirror(), scale, cx, cy);
            const double fw = w * scale, fh = h * scale;
            if (options.Border() > 0) {
                frames.push_back({cx - fw / 2, cy - fh / 2, fw, fh});
            }
            if (options.Border() == 2) {
                // Style 2 adds a second frame inside the first, 2 points in on each side, hence 4
                // off the width and height.
                frames.push_back({cx - fw / 2 + 2, cy - fh / 2 + 2, fw - 4, fh - 4});
            }
        }
        // Frames are added after all the labels rather than along with each one.
        for (const Frame& f : frames) {
            sheetComposer.AddFrame(f.X, f.Y, f.W, f.H, 0.75);
        }
    }
    Scene sheet = sheetComposer.Complete(name + "|sheet");
    if (!options.Fit()) {
        return sheet;
    }
    const double paperW = options.PaperWidthMm() * kPointsPerMm;
    const double paperH = options.PaperHeightMm() * kPointsPerMm;
    SceneComposer paperComposer(false, budget, paperW, paperH);
    paperComposer.AccountSource(sheet);
    // The smaller ratio keeps the whole sheet on the paper in proportion. A 100x50 sheet on
    // 200x200 paper gives min(2, 4) = 2, or 1 when only reduction is allowed.
    double scale = std::min(paperW / sheetW, paperH / sheetH);
    if (options.DownOnly()) {
        scale = std::min(scale, 1.0);
    }
    paperComposer.Append(sheet, "sheet", 0, false, scale, paperW / 2, paperH / 2);
    Scene paper = paperComposer.Complete(name + "|paper");
    // The intermediate sheet is released only once the paper scene built from it is complete.
    sheet.Dispose();
    return paper;
}

std::string PrintPageLayout::TooMany(int64_t count) {
    return "Слишком много этикеток: " + RussianCulture::Grouped(count) +
           ". За одну печать — не больше " + RussianCulture::Grouped(kMaxLabels) +
           ". Уменьшите количество.";
}

}  // namespace daduz
