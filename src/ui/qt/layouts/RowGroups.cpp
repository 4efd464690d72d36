/*
 * Builds a tree of box layouts from the rows upwards, keeping their order, until what is left is
 * few enough to go into the column itself.
 */
#include "ui/qt/layouts/RowGroups.h"

#include <QVBoxLayout>
#include <QWidget>

#include <algorithm>

namespace daduz {

void RowGroups::Add(QVBoxLayout& column, const std::vector<QWidget*>& rows, int spacing) {
    std::vector<QWidget*> level = rows;
    // Each pass divides the count by kFanOut, rounding up: 5000 rows become 79 groups, then 2.
    while (level.size() > kFanOut) {
        std::vector<QWidget*> groups;
        groups.reserve(level.size() / kFanOut + 1);
        for (std::size_t at = 0; at < level.size(); at += kFanOut) {
            auto* group = new QWidget;
            auto* stack = new QVBoxLayout(group);
            stack->setContentsMargins(0, 0, 0, 0);
            stack->setSpacing(spacing);
            for (std::size_t i = at; i < std::min(level.size(), at + kFanOut); ++i)
                stack->addWidget(level[i]);
            groups.push_back(group);
        }
        level = std::move(groups);
    }
    for (QWidget* row : level)
        column.addWidget(row);
}

}  // namespace daduz
