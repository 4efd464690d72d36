#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

namespace daduz {

// One realised column of a data table as the host's factories see it.
struct DataTableColumn {
    int32_t Index = 0;
    double X = 0;      // left edge in rows-canvas coordinates
    double Width = 0;  // the last column's includes the fill extra
    bool operator==(const DataTableColumn&) const = default;
    std::string Text() const;
};

// The arithmetic of a table of any size that realises only what can be seen: column
// positions, the realised rows and columns for a scroll position, the fill of the last
// column, row heights for the density, and the cut of long cell texts.
class DataTableLayout {
  public:
    static constexpr const char* kBadSizes = "Неверные размеры таблицы";
    static constexpr int64_t kRowsAbove = 2;
    static constexpr int64_t kRowsBeyond = 5;
    static constexpr double kColumnsBeyond = 300;
    static constexpr size_t kCellText = 500;

    // Refuses a gap that is negative, a minimum or base height that is not above 0, or any
    // of them not finite: std::out_of_range naming "rowGap", "minimumColumnWidth" or
    // "baseRowHeight".
    DataTableLayout(double rowGap, double minimumColumnWidth, double baseRowHeight);

    // Replaces the table. Rows from 0 to 2^31 - 1, a finite offset >= 0 and finite widths of
    // at least the minimum, otherwise InvalidDataError(kBadSizes) and nothing changes.
    // `remembered` (when set) gives a column's remembered width for its given one.
    void Set(int64_t rows, std::vector<double> widths, double leadingOffset,
             const std::function<double(size_t column, double width)>& remembered = {});
    // Sets one width (at least the minimum); an index out of range or a width that is no
    // number is ignored. True when it changed anything.
    bool SetWidth(int64_t column, double width);

    int64_t Rows() const { return rows_; }
    const std::vector<double>& Widths() const { return widths_; }
    const std::vector<double>& Xs() const { return xs_; }
    double LeadingOffset() const { return leading_; }
    double Gap() const { return gap_; }
    double Minimum() const { return minimum_; }
    double Base() const { return base_; }
    double RowHeight() const { return rowHeight_; }
    double Pitch() const { return rowHeight_ + gap_; }
    // X of the last column's right edge, or the leading offset without columns.
    double TotalWidth() const;
    // The rows' extent: the last row has no gap after it.
    double ExtentHeight() const;
    double RowTop(int64_t row) const { return Pitch() * static_cast<double>(row); }

    struct Realised {
        int64_t First = 0;
        int64_t End = 0;
        std::vector<DataTableColumn> Columns;
        double Extra = 0;
        bool operator==(const Realised&) const = default;
        std::vector<int32_t> ColumnIndexes() const;
    };
    // What to realise for a scroll offset and viewport size (negative sizes count as 0).
    Realised Realise(double offsetX, double offsetY, double viewportWidth, double viewportHeight,
                     bool fillLastColumn) const;
    // The column holding x: an exact match gives it, otherwise the one before the insertion
    // point (-1 before the first).
    int64_t ColumnAt(double x) const;
    // The vertical offset that shows the row.
    double Reveal(int64_t row, double offsetY, double viewportHeight) const;

    // The row height for the density: 40 at least with large hits, 4 less (32 at least) in a
    // compact window. ApplyDensity moves `offsetY` so the relative position stays, and is
    // false when the height did not change.
    static double DensityHeight(double base, bool compact, bool largeHits);
    bool ApplyDensity(bool compact, bool largeHits, double& offsetY);

    // A cell's text, cut to 500 UTF-16 units (499 when the 500th begins a surrogate pair)
    // followed by "…".
    static std::string CellText(std::string_view text);

  private:
    void Reindex();

    double gap_;
    double minimum_;
    double base_;
    double rowHeight_;
    int64_t rows_ = 0;
    double leading_ = 0;
    std::vector<double> widths_;
    std::vector<double> xs_;
};

}  // namespace daduz
