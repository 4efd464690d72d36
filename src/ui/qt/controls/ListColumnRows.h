#pragma once

#include <QPointer>
#include <QWidget>

#include <memory>
#include <string>
#include <vector>

#include "ui/model/layout/ListColumns.h"

namespace daduz {

class ControlContext;
class QtGridLayout;

// The rows of a list whose columns share one definition: a header with headings and resize
// handles, and data rows that all take a new width at once. Widths the user sets are
// remembered under the list's key.
class ListColumnRows final {
  public:
    ListColumnRows(ControlContext& context, std::string key, std::string_view definition,
                   double spacing);

    ListColumns& Columns() { return columns_; }
    // A row taking the list's columns; its cells go into Grid(row).
    QWidget* Row(QWidget* parent = nullptr);
    static QtGridLayout* Grid(QWidget* row);
    QWidget* Header(const std::string& idPrefix, const std::vector<std::string>& titles,
                    QMargins margins, double height, QWidget* parent = nullptr);

  private:
    class RowGrid;
    ControlContext& context_;
    ListColumns columns_;
    std::vector<std::shared_ptr<RowGrid>> rows_;
};

}  // namespace daduz
