#pragma once

#include <cstddef>
#include <vector>

class QVBoxLayout;
class QWidget;

namespace daduz {

// A long column of rows (a table's thousands of fields) placed as addWidget would place
// them one under another, but nested in groups of at most kFanOut: Qt walks all of a
// widget's siblings for each one shown or repainted, so thousands of siblings in one
// parent make showing them take the square of their number. The rows should come without
// a parent: moving each out of a crowded parent costs as much again.
class RowGroups {
  public:
    static constexpr std::size_t kFanOut = 64;

    // Adds `rows` in order to `column`, with `spacing` between any two of them.
    static void Add(QVBoxLayout& column, const std::vector<QWidget*>& rows, int spacing);
};

}  // namespace daduz
