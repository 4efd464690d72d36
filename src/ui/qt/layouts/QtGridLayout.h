#pragma once

#include <QLayout>

#include <optional>
#include <string_view>
#include <vector>

#include "ui/model/layout/GridSolver.h"
#include "ui/model/layout/GridSpec.h"
#include "ui/qt/layouts/LayoutCell.h"

namespace daduz {

// A grid of the windows' column and row texts ("48,21", "20,*,16!", "Auto,*"), placed
// exactly as the grid solver says: pixel tracks take their size, Auto tracks the largest
// preferred size of their single-track children, star tracks share the rest by weight.
// Each child has a cell (row, column, spans) and its own margin and alignment. A cell
// beyond the last track is held in the last one, as are spans running past the end; hidden
// children take no room.
class QtGridLayout final : public QLayout {
  public:
    struct Cell {
        int Row = 0;
        int Column = 0;
        int RowSpan = 1;
        int ColumnSpan = 1;
        LayoutCell Place;
    };

    // A grid text the parser refuses raises GridSpecError (a programming fault).
    QtGridLayout(std::string_view columns, std::string_view rows, QWidget* parent = nullptr);
    ~QtGridLayout() override;

    // A refused text raises GridSpecError and leaves the tracks as they were.
    void SetColumns(std::string_view text);
    void SetRows(std::string_view text);
    const GridSpec& Columns() const { return columns_; }
    const GridSpec& Rows() const { return rows_; }
    void SetTrackSpacing(double columns, double rows);

    void Add(QWidget* widget, int row, int column, int rowSpan = 1, int columnSpan = 1,
             LayoutCell place = {});
    // Changes the cell of a child; false when the widget is not one.
    bool SetCell(QWidget* widget, Cell cell);
    std::optional<Cell> CellOf(const QWidget* widget) const;

    // The solver's answer for a content rectangle of that size.
    struct Solved {
        GridLayout ColumnTracks;
        GridLayout RowTracks;
    };
    Solved Solve(QSize content) const;

    void addItem(QLayoutItem* item) override;
    QLayoutItem* itemAt(int index) const override;
    QLayoutItem* takeAt(int index) override;
    int count() const override;
    QSize sizeHint() const override;
    QSize minimumSize() const override;
    void setGeometry(const QRect& rect) override;
    Qt::Orientations expandingDirections() const override;

  private:
    struct Entry {
        QLayoutItem* item;
        Cell cell;
    };
    // The cell held inside the tracks.
    Cell Clamped(const Cell& cell) const;
    std::vector<GridTrackNeed> Needs(bool columns, bool starsCount) const;
    QSize Extent(bool starsCount) const;

    GridSpec columns_;
    GridSpec rows_;
    double columnSpacing_ = 0;
    double rowSpacing_ = 0;
    std::vector<Entry> entries_;
};

}  // namespace daduz
