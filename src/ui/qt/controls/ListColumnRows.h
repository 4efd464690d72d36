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
    // A column set that lives as long as `owner` (the widget of its list): its handles and
    // rows never outlive it.
    static ListColumnRows& KeptBy(QObject* owner, ControlContext& context, std::string key,
                                  std::string_view definition, double spacing);
    // For a list filled anew each time: a header row (object name and handle ids from
    // `headerId`, no headings) inside a holder that owns the column set. The holder goes
    // into the list; rows come from `Columns` while it lives.
    struct KeptHeader {
        QWidget* Holder = nullptr;
        QWidget* Head = nullptr;
        ListColumnRows* Columns = nullptr;
    };
    static KeptHeader HeaderKept(ControlContext& context, std::string key, std::string_view definition,
                                 double spacing, const std::string& headerId, QMargins margins,
                                 double height);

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
