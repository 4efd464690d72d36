#pragma once

#include <QPointer>
#include <QWidget>

#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "ui/model/layout/DataTableLayout.h"
#include "ui/qt/base/InterfaceOwner.h"
#include "ui/qt/base/WidgetBinding.h"

namespace daduz {

class ControlContext;
class UScroll;

// The column-resize handle: an 8-pixel strip with a 1-pixel line, dragged with the pointer
// or moved by 10 with Left and Right while focused.
class DataColumnResize final : public QWidget, public InterfaceOwner {
  public:
    using Getter = std::function<double()>;
    using Setter = std::function<void(double)>;
    // Given the press (its global X): true when it takes the whole drag.
    using Begin = std::function<bool(double globalX)>;

    DataColumnResize(ControlContext& context, const std::string& id, Getter width, Setter live,
                     Begin begin, Setter commit, double minimum, QWidget* parent = nullptr);

    WidgetBinding& Bound() override { return binding_; }
    const WidgetBinding& Bound() const override { return binding_; }
    bool Dragging() const { return dragging_; }
    void Cancel();

  protected:
    void paintEvent(QPaintEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;
    void changeEvent(QEvent* event) override;

  private:
    void End();
    void Commit(double width);

    ControlContext& context_;
    Getter width_;
    Setter live_;
    Begin begin_;
    Setter commit_;
    double minimum_;
    bool dragging_ = false;
    double startWidth_ = 0;
    double startX_ = 0;
    double delta_ = 0;
    WidgetBinding binding_;
};

// A table of any size in a scrolling area under a header row: only the rows and columns
// near the view are built, the header follows horizontal scrolling without a rebuild, and
// focus survives the rebuilding of rows. The scroll extent is a number, not a child's
// height, so a million rows scroll to their end.
class DataTableViewport final : public QWidget {
  public:
    using HeaderFactory = std::function<QWidget*(const std::vector<DataTableColumn>&)>;
    using RowFactory = std::function<QWidget*(int32_t row, const std::vector<DataTableColumn>&)>;
    using VisibleRange =
        std::function<void(const std::vector<int32_t>& rows, const std::vector<int32_t>& columns)>;

    // Bad sizes are refused with std::out_of_range naming the parameter.
    DataTableViewport(ControlContext& context, const std::string& id, bool showHeader,
                      double rowGap, double minimumColumnWidth, double baseRowHeight,
                      QWidget* parent = nullptr);
    ~DataTableViewport() override;

    bool FillLastColumn = false;
    // The key under which a column's width is remembered; empty for none.
    std::function<std::string(int32_t column)> ColumnKey;
    const std::vector<double>& Widths() const { return layout_.Widths(); }

    // Refused with InvalidDataError("Неверные размеры таблицы"), changing nothing.
    void Set(int64_t rows, std::vector<double> widths, HeaderFactory header, RowFactory row,
             VisibleRange range, double leadingOffset = 0);
    void SetWidth(int64_t column, double width);
    void Reveal(int64_t row);
    void FocusOwner(const std::string& id);
    DataColumnResize* ResizeHandle(const std::string& id, int32_t column, QWidget* parent);
    bool Stretched(const DataTableColumn& column) const;
    void DensityChanged(bool compact);

    // The pointer drag the handles hand over.
    bool BeginResize(int32_t column, double globalX);
    void EndResize(bool restore);
    bool ResizeRunning() const { return dragColumn_ >= 0; }

    const DataTableLayout& Layout() const { return layout_; }
    const DataTableLayout::Realised& Current() const { return realised_; }
    double OffsetX() const { return offX_; }
    double OffsetY() const { return offY_; }
    void ScrollTo(double x, double y);
    UScroll* Scroll() const { return scroll_; }
    QWidget* Canvas() const { return canvas_; }
    QWidget* Header() const { return header_; }
    // Rows and cells alive, for the checks that only the window near the view is built.
    int LiveRows() const;
    // Updates done with a row rebuild (benchmarks).
    int64_t Rebuilds() const { return rebuilds_; }
    void Update(bool force);

  protected:
    void resizeEvent(QResizeEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void changeEvent(QEvent* event) override;
    void showEvent(QShowEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

  private:
    void Place();
    void Bars();
    double ViewWidth() const;
    double ViewHeight() const;
    double CanvasWidth() const;
    std::string FocusedId(QWidget* within) const;

    ControlContext& context_;
    bool showHeader_;
    DataTableLayout layout_;
    HeaderFactory headerFactory_;
    RowFactory rowFactory_;
    VisibleRange range_;
    DataTableLayout::Realised realised_;
    bool anyRealised_ = false;
    bool updating_ = false;
    std::optional<bool> pending_;
    double offX_ = 0;
    double offY_ = 0;
    double scaleX_ = 1;
    double scaleY_ = 1;
    bool settingBars_ = false;
    QWidget* headerHost_ = nullptr;
    QPointer<QWidget> header_;
    UScroll* scroll_ = nullptr;
    QWidget* canvas_ = nullptr;
    std::vector<QPointer<QWidget>> rows_;
    std::optional<std::string> pendingFocus_;
    bool focusPosted_ = false;
    int32_t dragColumn_ = -1;
    double dragStartX_ = 0;
    double dragStartWidth_ = 0;
    double dragWidth_ = 0;
    bool applyPosted_ = false;
    int64_t rebuilds_ = 0;
};

// Hosts lay text cells into a row with this: plain text, cut to 500 characters, centred
// vertically and ended with "…" where it does not fit.
struct DataRowLayout {
    static QWidget* AddCell(QWidget* row, const std::string& text, const DataTableColumn& column,
                            double height);
};

}  // namespace daduz
