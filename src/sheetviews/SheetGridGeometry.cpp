/*
 * Converts between a view's coordinates and the millimetres of a sheet, and keeps the small pieces
 * of state that grid input needs. Fit chooses one scale and origin; drawing multiplies by them and
 * hit testing divides, so both must use the same fitted object. The lattice keeps column and row
 * positions so that cells can be looked up without computing each rectangle from the sheet again.
 * A gesture runs from Press through Pointer to Release or Cancel.
 */
#include "sheetviews/SheetGridGeometry.h"

#include <algorithm>
#include <cmath>

#include "sheets/SheetLayout.h"
#include "sheets/SheetTree.h"

namespace daduz {

SheetGridGeometry SheetGridGeometry::Fit(double width, double height, const JsonValue& sheet,
                                         bool compact) {
    const double inset = compact ? 12 : 8;
    const auto [pw, ph] = SheetLayout::Page(sheet);
    SheetGridGeometry g;
    // The tighter direction wins, so the whole page shows. A 210 × 297 page in a 436 × 313 view,
    // not compact, allows 2 across and 1 down: the scale is 1 and the origin (113, 8). The floor
    // keeps the scale above zero in a view smaller than its insets, since CellAt divides by it.
    g.Scale = std::max(std::min(std::max(width - 2 * inset, 0.0) / pw,
                                std::max(height - 2 * inset, 0.0) / ph),
                       0.0001);
    g.OriginX = (width - pw * g.Scale) / 2;
    g.OriginY = (height - ph * g.Scale) / 2;
    return g;
}

double SheetGridGeometry::CompactHeight(double width, const JsonValue& sheet) {
    const auto [pw, ph] = SheetLayout::Page(sheet);
    // The 24 is the compact inset of Fit on both sides and must change with it. A 210 × 297 page
    // at width 234 gives 321, where Fit gets scale 1 in both directions.
    return std::max(width - 24, 0.0) * ph / std::max(pw, 0.0001) + 24;
}

SheetGridGeometry::Rect SheetGridGeometry::Paper(const JsonValue& sheet) const {
    const auto [pw, ph] = SheetLayout::Page(sheet);
    return {OriginX, OriginY, pw * Scale, ph * Scale};
}

SheetGridGeometry::Rect SheetGridGeometry::Cell(const JsonValue& sheet, int32_t index) const {
    const MmRect c = SheetLayout::Cell(sheet, index);
    return {OriginX + c.X * Scale, OriginY + c.Y * Scale, c.Width * Scale, c.Height * Scale};
}

SheetGridGeometry::Lattice SheetGridGeometry::Cells(const JsonValue& sheet) const {
    Lattice l;
    l.Columns = SheetLayout::Columns(sheet);
    l.Rows = SheetLayout::Rows(sheet);
    if (l.Columns < 1 || l.Rows < 1) {
        return Lattice{};
    }
    for (int32_t c = 0; c < l.Columns; ++c) {
        l.Left.push_back(Cell(sheet, c).X);
    }
    for (int32_t r = 0; r < l.Rows; ++r) {
        // The first cell of each row gives its top: with 3 columns, row 2 starts at cell 6. The
        // cells are equal, so whichever row sets the width and height last will do.
        const Rect cell = Cell(sheet, r * l.Columns);
        l.Top.push_back(cell.Y);
        l.Width = cell.Width;
        l.Height = cell.Height;
    }
    return l;
}

SheetGridGeometry::Rect SheetGridGeometry::Lattice::Cell(int32_t index) const {
    // Cell 7 of a 3-column grid is column 1, row 2. The index must lie in the grid: nothing is
    // checked, and an empty lattice has no columns to divide by.
    return {Left[size_t(index % Columns)], Top[size_t(index / Columns)], Width, Height};
}

namespace {

// The lines [first, last) of equal extent `size` starting at `starts` (ascending) that meet
// [from, from + length].
std::pair<int32_t, int32_t> Meeting(const std::vector<double>& starts, double size, double from,
                                    double length) {
    // Starts 0, 50, 100 of size 40 against [45, 105] give {1, 3}: the first line ends at 40,
    // before the range. Lines that only touch the range count. Searching for the end from `first`
    // keeps the pair from running backwards.
    const auto first = std::lower_bound(starts.begin(), starts.end(), from - size);
    const auto last = std::upper_bound(first, starts.end(), from + length);
    return {static_cast<int32_t>(first - starts.begin()), static_cast<int32_t>(last - starts.begin())};
}

}  // namespace

std::pair<int32_t, int32_t> SheetGridGeometry::Lattice::ColumnsIn(double x, double width) const {
    return Meeting(Left, Width, x, width);
}

std::pair<int32_t, int32_t> SheetGridGeometry::Lattice::RowsIn(double y, double height) const {
    return Meeting(Top, Height, y, height);
}

SheetGridGeometry::Rect SheetGridGeometry::Badge(const Rect& cell) {
    return {cell.X + cell.Width - 24, cell.Y + 4, 20, 20};
}

// Three answers: none when the cell has no placement or the point misses its badge, true for a
// manual rotation, false for an automatic one. Test for a value first, as false is still a hit.
std::optional<bool> SheetGridGeometry::BadgeAt(const JsonValue& sheet, int32_t cell, double x,
                                               double y) const {
    const JsonValue* placed = SheetTree::Placements(sheet).Find(SheetTree::Key(cell));
    if (placed == nullptr || !placed->IsObject() || !Contains(Badge(Cell(sheet, cell)), x, y)) {
        return std::nullopt;
    }
    return !Automatic(*placed);
}

bool SheetGridGeometry::Automatic(const JsonValue& placement) {
    const JsonValue* manual = placement.Find("manualRotationQuarterTurns");
    return manual == nullptr || manual->IsNull();
}

bool SheetGridGeometry::Contains(const Rect& r, double x, double y) {
    return x >= r.X && x <= r.X + r.Width && y >= r.Y && y <= r.Y + r.Height;
}

std::optional<int32_t> SheetGridGeometry::CellAt(const JsonValue& sheet, double x, double y) const {
    const double mx = (x - OriginX) / Scale;
    const double my = (y - OriginY) / Scale;
    if (!std::isfinite(mx) || !std::isfinite(my)) {
        return std::nullopt;
    }
    const int32_t cells = SheetTree::Cells(sheet);
    // Edges belong to a cell on both sides, so a point shared by two touching cells goes to the
    // lower index. A point in a gap or margin finds none.
    for (int32_t i = 0; i < cells; ++i) {
        const MmRect c = SheetLayout::Cell(sheet, i);
        if (mx >= c.X && mx <= c.X + c.Width && my >= c.Y && my <= c.Y + c.Height) {
            return i;
        }
    }
    return std::nullopt;
}

int32_t SheetGridKeys::Move(Arrow arrow, int32_t anchor, int32_t columns, int32_t cells) {
    if (cells <= 0) {
        return 0;
    }
    // Widened so that adding the columns cannot overflow before the clamp. With 3 columns and 21
    // cells, Down from 19 gives 22, clamped to 20, and Left from 3 goes to 2, the end of the row
    // above.
    int64_t next = anchor;
    switch (arrow) {
        case Arrow::Left: next -= 1; break;
        case Arrow::Right: next += 1; break;
        case Arrow::Up: next -= columns; break;
        case Arrow::Down: next += columns; break;
    }
    return static_cast<int32_t>(std::clamp<int64_t>(next, 0, cells - 1));
}

void SheetGridGesture::Press(double x, double y, int32_t cell, bool movable, int64_t revision) {
    active_ = true;
    x_ = x;
    y_ = y;
    movable_ = movable;
    cell_ = movable ? cell : 0;
    revision_ = revision;
    dragged_ = false;
}

void SheetGridGesture::Pointer(double x, double y) {
    // The distance is the sum of both axes: 2 across and 1 down is still a click, 2 and 2 a drag.
    // Once set, the flag stays even if the pointer returns.
    if (active_ && std::abs(x - x_) + std::abs(y - y_) > 3) {
        dragged_ = true;
    }
}

std::optional<SheetGridGesture::Move> SheetGridGesture::Release(std::optional<int32_t> target,
                                                                int64_t revision) {
    if (!active_) {
        return std::nullopt;
    }
    const bool dragged = dragged_;
    const bool movable = movable_;
    const int32_t from = cell_;
    const int64_t pressed = revision_;
    // The gesture ends whatever the outcome, and the values are copied first because Cancel resets
    // them. A revision differing from the one at the press drops the move, since the cell may hold
    // something else by now.
    Cancel();
    if (!dragged || !movable || !target || pressed != revision) {
        return std::nullopt;
    }
    return Move{from, *target, pressed};
}

bool SheetGridGesture::Cancel() {
    const bool was = active_;
    active_ = movable_ = dragged_ = false;
    cell_ = 0;
    return was;
}

double SheetPreviewDpi::Sharp(double sceneWidthPt, double sceneHeightPt, double base,
                              double pageWidthMM, double scale, double renderScaling) {
    const double shown = pageWidthMM * scale * renderScaling;
    // Scene points are 72 to the inch: 800 pixels across a 576-point scene want 100 dpi.
    const double wanted = shown > 0 && sceneWidthPt > 0 ? shown * 72 / sceneWidthPt : 0;
    const double longest = std::max(sceneWidthPt, sceneHeightPt);
    const double cap = longest > 0 ? 147'456 / longest : base;
    // The cap limits only the wanted value, never the base. For a longest side of 2000 the cap is
    // about 73.7, so wanting 100 gives 73.7 with a base of 72, but 96 with a base of 96.
    const double result = std::max(base, std::min(wanted, cap));
    return std::isfinite(result) ? result : base;
}

bool SheetPreviewDpi::Sharpen(double pageWidthMM, double scale, double renderScaling,
                              int32_t pictureWidth, int32_t pictureHeight) {
    // The 15% margin avoids a new picture for each small zoom step: one 1000 pixels wide is enough
    // up to 1150 shown. A picture with either side at 2047 or more is left as it is.
    return pageWidthMM * scale * renderScaling > 1.15 * pictureWidth && pictureWidth < 2047 &&
           pictureHeight < 2047;
}

}  // namespace daduz
