/*
 * Builds the header and data rows of a list and keeps their grids on one shared set of column
 * widths. Each row gets its own QtGridLayout and a RowGrid adapter registered with the ListColumns
 * model, through which a changed definition reaches the row. The header's resize handles write new
 * widths into that model. Adapters and handle callbacks refer back to this object by address, so
 * it must stay in place and live as long as they can be used; KeptBy arranges this by tying it to
 * an owner object.
 */
#include "ui/qt/controls/ListColumnRows.h"

#include <QVBoxLayout>

#include <algorithm>
#include <memory>

#include "ui/qt/controls/ControlContext.h"
#include "ui/qt/controls/DataTableViewport.h"
#include "ui/qt/controls/QtPaint.h"
#include "ui/qt/controls/UDaduz.h"
#include "ui/qt/layouts/QtGridLayout.h"

namespace daduz {

// Lets the column model reach one row without owning it. The weak pointer turns null when the row
// is destroyed; the adapter then reports no tree and zero columns, and ignores widths.
class ListColumnRows::RowGrid final : public ListColumns::Grid {
  public:
    RowGrid(QWidget* row, const ListColumns& columns) : row_(row), columns_(columns) {}
    bool InTree() const override { return !row_.isNull(); }
    size_t ColumnCount() const override {
        QtGridLayout* grid = row_ ? ListColumnRows::Grid(row_) : nullptr;
        return grid ? grid->Columns().Tracks().size() : 0;
    }
    // Both arguments are ignored: the grid takes the whole current definition from the shared
    // columns instead of a single track.
    void SetColumnWidth(size_t, double) override {
        if (QtGridLayout* grid = row_ ? ListColumnRows::Grid(row_) : nullptr)
            grid->SetColumns(columns_.Definition());
    }

  private:
    QPointer<QWidget> row_;
    const ListColumns& columns_;
};

ListColumnRows::ListColumnRows(ControlContext& context, std::string key,
                               std::string_view definition, double spacing)
    : context_(context), columns_(std::move(key), definition, spacing) {}

namespace {

// Ties a column set to a QObject: as a child of the owner it is deleted with it, and the set goes
// too. The set sits on the heap, so its address does not change when the pointer is moved in.
class ColumnsHolder final : public QObject {
  public:
    ColumnsHolder(QObject* owner, std::unique_ptr<ListColumnRows> columns)
        : QObject(owner), columns_(std::move(columns)) {}
    ListColumnRows& Columns() { return *columns_; }

  private:
    std::unique_ptr<ListColumnRows> columns_;
};

}  // namespace

ListColumnRows& ListColumnRows::KeptBy(QObject* owner, ControlContext& context, std::string key,
                                       std::string_view definition, double spacing) {
    // The definition is checked before the holder is made.
    auto columns = std::make_unique<ListColumnRows>(context, std::move(key), definition, spacing);
    return (new ColumnsHolder(owner, std::move(columns)))->Columns();
}

ListColumnRows::KeptHeader ListColumnRows::HeaderKept(ControlContext& context, std::string key,
                                                      std::string_view definition, double spacing,
                                                      const std::string& headerId, QMargins margins,
                                                      double height) {
    // Until the release below, a failure in any step deletes the holder together with the column
    // set and header already attached to it.
    auto owner = std::make_unique<QWidget>();
    KeptHeader kept;
    kept.Columns = &KeptBy(owner.get(), context, std::move(key), definition, spacing);
    kept.Head = kept.Columns->Header(headerId, {}, margins, height, owner.get());
    kept.Head->setObjectName(QString::fromStdString(headerId));
    auto* stack = new QVBoxLayout(owner.get());
    stack->setContentsMargins(0, 0, 0, 0);
    stack->setSpacing(0);
    stack->addWidget(kept.Head);
    // From here the caller must place or delete the holder.
    kept.Holder = owner.release();
    return kept;
}

QtGridLayout* ListColumnRows::Grid(QWidget* row) {
    return row ? dynamic_cast<QtGridLayout*>(row->layout()) : nullptr;
}

QWidget* ListColumnRows::Row(QWidget* parent) {
    auto* row = new QWidget(parent);
    auto* grid = new QtGridLayout(columns_.Definition(), "*", row);
    grid->SetTrackSpacing(columns_.Spacing(), 0);
    grid->setContentsMargins(0, 0, 0, 0);
    // Rows that are gone leave the list with the next width set.
    rows_.erase(std::remove_if(rows_.begin(), rows_.end(),
                               [](const std::shared_ptr<RowGrid>& r) { return !r->InTree(); }),
                rows_.end());
    // The shared pointer in rows_ keeps the adapter alive while its row exists. If three rows were
    // destroyed since the last call, this call drops their three adapters and adds one.
    rows_.push_back(std::make_shared<RowGrid>(row, columns_));
    columns_.Row(rows_.back());
    return row;
}

QWidget* ListColumnRows::Header(const std::string& idPrefix, const std::vector<std::string>& titles,
                                QMargins margins, double height, QWidget* parent) {
    QWidget* row = Row(parent);
    row->setContentsMargins(margins);
    // Zero or a negative height leaves the row's height to its layout.
    if (height > 0)
        row->setFixedHeight(QtPaint::Px(height));
    QtGridLayout* grid = Grid(row);
    // Titles beyond the last column are ignored, and an empty title leaves its column bare without
    // shifting the rest: "A", "", "B" give headings numbered 0 and 2, in columns 0 and 2.
    for (size_t c = 0; c < titles.size() && c < columns_.Widths().size(); ++c) {
        if (titles[c].empty())
            continue;
        UDaduz* heading = context_.Daduz(idPrefix + ".heading." + std::to_string(c), titles[c],
                                         "tableHeading", std::nullopt, "caption", row);
        grid->Add(heading, 0, static_cast<int>(c));
    }
    for (const ListColumns::Handle& h : columns_.Header(idPrefix)) {
        const size_t column = h.Column;
        // Copied, because the callbacks run long after the loop's reference has ended.
        const ListColumns::Handle handle = h;
        auto* resize = new DataColumnResize(
            context_, h.Id,
            [this, column, handle] {
                // A left-edge handle reports the width negated: a 120 wide column reads as -120,
                // so a rising value stands for a narrowing column.
                const double w = columns_.Widths()[column];
                return handle.LeftEdge ? -w : w;
            },
            [this, column, handle](double v) {
                columns_.Set(column, false, ListColumns::FromHandle(handle, v));
            },
            nullptr,
            [this, column, handle](double v) {
                columns_.Set(column, true, ListColumns::FromHandle(handle, v));
            },
            h.Minimum, row);
        resize->setFixedSize(8, static_cast<int>(ListColumns::kHandleHeight));
        // The handle straddles the column's edge line.
        LayoutCell place;
        const int margin = static_cast<int>(h.Margin);
        // The margin goes on the side the handle is aligned to, so it shifts the handle from that
        // edge.
        place.Margin = h.LeftEdge ? QMargins(margin, 0, 0, 0) : QMargins(0, 0, margin, 0);
        place.Align = (h.LeftEdge ? Qt::AlignLeft : Qt::AlignRight) | Qt::AlignVCenter;
        grid->Add(resize, 0, static_cast<int>(column), 1, 1, place);
    }
    return row;
}

}  // namespace daduz
