/*
 * Arranges children in cells of a grid whose column and row tracks are parsed from text. Visible
 * children that occupy a single track report their wanted size as that track's need, and the
 * solver turns needs, spacing and available room into offsets and sizes. Placement then converts
 * the tracks a child covers to whole pixels and lets its cell settle margin and alignment. Size
 * hint and minimum size use the same needs, differing in whether star tracks count. Cells are
 * stored as given and fitted to the tracks at each use.
 */
#include "ui/qt/layouts/QtGridLayout.h"

#include <QWidget>

#include <algorithm>
#include <cmath>

namespace daduz {

namespace {

// A grid without tracks on an axis has one star track there.
GridSpec Usable(const GridSpec& tracks) {
    // Ensures at least one track per axis; clamping a cell to the tracks relies on it, since its
    // upper bound is the count less one.
    if (tracks.Size() > 0)
        return tracks;
    return GridSpec({GridTrack{GridTrack::Unit::Star, 1, false}});
}

// From the first track's start to the last one's end, the spacing between them included.
int Span(const GridLayout& tracks, int first, int span, int* start) {
    // Three tracks of 33.33 without spacing have edges 0, 33.33, 66.67 and 100, which round to 0,
    // 33, 67 and 100. The widths become 33, 34 and 33 and still add up to 100; rounding each width
    // alone would lose a pixel.
    const double from = tracks.Offsets[static_cast<size_t>(first)];
    const size_t last = static_cast<size_t>(first + span - 1);
    const double to = tracks.Offsets[last] + tracks.Sizes[last];
    *start = RoundPixel(from);
    return RoundPixel(to) - *start;
}

}  // namespace

QtGridLayout::QtGridLayout(std::string_view columns, std::string_view rows, QWidget* parent)
    : QLayout(parent),
      columns_(Usable(GridSpec::Parse(columns))),
      rows_(Usable(GridSpec::Parse(rows))) {
    setContentsMargins(0, 0, 0, 0);
    setSpacing(0);
}

QtGridLayout::~QtGridLayout() {
    for (Entry& entry : entries_)
        delete entry.item;
}

void QtGridLayout::SetColumns(std::string_view text) {
    columns_ = Usable(GridSpec::Parse(text));
    invalidate();
}

void QtGridLayout::SetRows(std::string_view text) {
    rows_ = Usable(GridSpec::Parse(text));
    invalidate();
}

void QtGridLayout::SetTrackSpacing(double columns, double rows) {
    // NaN, infinite and negative spacing all become 0, so that they do not reach the solver.
    columnSpacing_ = std::isfinite(columns) && columns > 0 ? columns : 0;
    rowSpacing_ = std::isfinite(rows) && rows > 0 ? rows : 0;
    invalidate();
}

void QtGridLayout::Add(QWidget* widget, int row, int column, int rowSpan, int columnSpan,
                       LayoutCell place) {
    addChildWidget(widget);
    // The cell is kept unclamped, so a child meant for a track that does not exist yet moves there
    // once the tracks are changed to include it.
    entries_.push_back({new QWidgetItem(widget), Cell{row, column, rowSpan, columnSpan, place}});
    invalidate();
}

bool QtGridLayout::SetCell(QWidget* widget, Cell cell) {
    for (Entry& entry : entries_) {
        if (entry.item->widget() == widget) {
            entry.cell = cell;
            invalidate();
            return true;
        }
    }
    return false;
}

std::optional<QtGridLayout::Cell> QtGridLayout::CellOf(const QWidget* widget) const {
    for (const Entry& entry : entries_) {
        // Returns the cell as stored, which may lie outside the present tracks.
        if (entry.item->widget() == widget)
            return entry.cell;
    }
    return std::nullopt;
}

QtGridLayout::Cell QtGridLayout::Clamped(const Cell& cell) const {
    Cell out = cell;
    const int rows = static_cast<int>(rows_.Size());
    const int columns = static_cast<int>(columns_.Size());
    // Position first, then span, because the span's limit depends on the position. In a grid of 4
    // columns, column 2 with span 4 becomes span 2, and column 9 becomes column 3 with span 1.
    out.Row = std::clamp(cell.Row, 0, rows - 1);
    out.Column = std::clamp(cell.Column, 0, columns - 1);
    out.RowSpan = std::clamp(cell.RowSpan, 1, rows - out.Row);
    out.ColumnSpan = std::clamp(cell.ColumnSpan, 1, columns - out.Column);
    return out;
}

std::vector<GridTrackNeed> QtGridLayout::Needs(bool columns, bool starsCount) const {
    const GridSpec& tracks = columns ? columns_ : rows_;
    std::vector<GridTrackNeed> needs(tracks.Size());
    for (const Entry& entry : entries_) {
        if (entry.item->isEmpty())
            continue;
        const Cell cell = Clamped(entry.cell);
        // Only children of one track say what that track needs.
        if ((columns ? cell.ColumnSpan : cell.RowSpan) != 1)
            continue;
        const size_t track = static_cast<size_t>(columns ? cell.Column : cell.Row);
        // For the minimum size, children in star tracks are left out; those in other tracks still
        // count with their preferred size rather than their minimum.
        if (!starsCount && tracks.Tracks()[track].Kind == GridTrack::Unit::Star)
            continue;
        const QSize wanted = cell.Place.Wanted(*entry.item);
        double& desired = needs[track].Desired;
        // The largest child in a track decides its need.
        desired =
            std::max(desired, static_cast<double>(columns ? wanted.width() : wanted.height()));
    }
    return needs;
}

QSize QtGridLayout::Extent(bool starsCount) const {
    // Each axis is summed by the solver on its own, spacing included.
    const double width = GridSolver::Desired(columns_, Needs(true, starsCount), columnSpacing_);
    const double height = GridSolver::Desired(rows_, Needs(false, starsCount), rowSpacing_);
    const QMargins margins = contentsMargins();
    // Rounded up first, so that a need of 100.2 gets 101 pixels and the content is not cut.
    return {RoundPixel(std::ceil(width)) + margins.left() + margins.right(),
            RoundPixel(std::ceil(height)) + margins.top() + margins.bottom()};
}

QtGridLayout::Solved QtGridLayout::Solve(QSize content) const {
    // The axes are solved independently: row needs come from the children's size hints, not from
    // the column widths found here.
    return {GridSolver::Solve(columns_, Needs(true, true), content.width(), columnSpacing_),
            GridSolver::Solve(rows_, Needs(false, true), content.height(), rowSpacing_)};
}

void QtGridLayout::addItem(QLayoutItem* item) {
    // An item added through Qt's generic interface gets the default cell, and SetCell can move it
    // later if it holds a widget.
    entries_.push_back({item, Cell{}});
    invalidate();
}

QLayoutItem* QtGridLayout::itemAt(int index) const {
    if (index < 0 || index >= static_cast<int>(entries_.size()))
        return nullptr;
    return entries_[static_cast<size_t>(index)].item;
}

QLayoutItem* QtGridLayout::takeAt(int index) {
    if (index < 0 || index >= static_cast<int>(entries_.size()))
        return nullptr;
    // The caller becomes the item's owner; removing the entry does not delete it.
    QLayoutItem* item = entries_[static_cast<size_t>(index)].item;
    entries_.erase(entries_.begin() + index);
    invalidate();
    return item;
}

int QtGridLayout::count() const {
    return static_cast<int>(entries_.size());
}

QSize QtGridLayout::sizeHint() const {
    return Extent(true);
}

QSize QtGridLayout::minimumSize() const {
    // Star tracks may shrink to nothing; pixel and Auto tracks may not.
    return Extent(false);
}

void QtGridLayout::setGeometry(const QRect& rect) {
    QLayout::setGeometry(rect);
    const QRect content = rect.marginsRemoved(contentsMargins());
    // Solved afresh for each new rectangle, so no track sizes are kept between calls.
    const Solved solved = Solve(content.size());
    for (Entry& entry : entries_) {
        if (entry.item->isEmpty())
            continue;
        const Cell cell = Clamped(entry.cell);
        int x = 0;
        int y = 0;
        const int width = Span(solved.ColumnTracks, cell.Column, cell.ColumnSpan, &x);
        const int height = Span(solved.RowTracks, cell.Row, cell.RowSpan, &y);
        // Track offsets count from the content's corner, so its origin is added to get the
        // parent's coordinates.
        const QRect room(content.x() + x, content.y() + y, width, height);
        entry.item->setGeometry(cell.Place.Place(room, *entry.item));
    }
}

Qt::Orientations QtGridLayout::expandingDirections() const {
    // The grid asks to grow on an axis just when a star track there can take up the extra room. An
    // axis given no tracks has a star track by default and so grows too.
    Qt::Orientations out;
    for (const GridTrack& track : columns_.Tracks()) {
        if (track.Kind == GridTrack::Unit::Star)
            out |= Qt::Horizontal;
    }
    for (const GridTrack& track : rows_.Tracks()) {
        if (track.Kind == GridTrack::Unit::Star)
            out |= Qt::Vertical;
    }
    return out;
}

}  // namespace daduz
