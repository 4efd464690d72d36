/*
 * Moves the keyboard between a search field and the row buttons under it, and builds the column
 * and the cancel footer of such a list. The router looks only at key presses not handled yet,
 * finds out by walking up the parents whether the key came from the field or from a row, and marks
 * it handled once it takes it. Any other key stays unhandled for whoever comes next.
 */
#include "ui/qt/controls/SearchListKeys.h"

#include <QGridLayout>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QMargins>
#include <QVBoxLayout>

#include "ui/qt/base/QtWindow.h"
#include "ui/qt/controls/UButton.h"
#include "ui/qt/controls/UField.h"
#include "ui/qt/controls/UiBuilder.h"

namespace daduz {

namespace {

// A widget counts as within itself, and a null widget is within nothing.
bool Within(QWidget* widget, QWidget* ancestor) {
    for (QWidget* w = widget; w; w = w->parentWidget())
        if (w == ancestor)
            return true;
    return false;
}

}  // namespace

void RouteSearchListKey(RoutedEvent& routed, UField& search, const std::vector<UButton*>& rows,
                        const std::function<void()>& settle) {
    if (!routed.Event || routed.Event->type() != QEvent::KeyPress || routed.Handled)
        return;
    const int key = static_cast<QKeyEvent*>(routed.Event)->key();
    if (Within(routed.Target, &search)) {
        if ((key != Qt::Key_Return && key != Qt::Key_Enter && key != Qt::Key_Down) ||
            rows.empty())
            return;
        routed.Handled = true;
        if (settle)
            settle();
        // `rows` is a reference and settle may have refilled or emptied the list behind it, so it
        // is tested again before front(). The key stays handled even if nothing is left.
        if (rows.empty())
            return;
        if (key == Qt::Key_Down)
            rows.front()->setFocus();
        else
            rows.front()->click();
        return;
    }
    if (key != Qt::Key_Up && key != Qt::Key_Down)
        return;
    int index = -1;
    for (size_t n = 0; n < rows.size(); ++n)
        if (Within(routed.Target, rows[n]))
            index = int(n);
    if (index < 0)
        return;
    // Handled also at the last row: with three rows, Down on index 2 gives target 3, which moves
    // nothing. Up on index 0 gives -1 and goes to the field's editor.
    routed.Handled = true;
    const int target = index + (key == Qt::Key_Up ? -1 : 1);
    if (target < 0) {
        search.Editor()->setFocus();
        return;
    }
    if (target < int(rows.size()))
        rows[size_t(target)]->setFocus();
}

QVBoxLayout* BuildSearchListColumn(QWidget& column, UField& search, QWidget& list, QWidget& empty,
                                   const QMargins& searchMargins) {
    auto* layout = new QVBoxLayout(&column);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    auto* searchRow = new QWidget;
    auto* searchLayout = new QVBoxLayout(searchRow);
    searchLayout->setContentsMargins(searchMargins);
    searchLayout->addWidget(&search);
    layout->addWidget(searchRow);
    auto* cell = new QWidget;
    auto* cellLayout = new QGridLayout(cell);
    cellLayout->setContentsMargins(0, 0, 0, 0);
    // List and empty state share cell (0, 0), so each can fill the same area; the stretch of 1
    // below gives that cell all the height the search row leaves.
    cellLayout->addWidget(&list, 0, 0);
    cellLayout->addWidget(&empty, 0, 0);
    layout->addWidget(cell, 1);
    return layout;
}

QWidget* BuildCancelFooter(UiBuilder& builder, std::function<void()> cancel) {
    auto* button = builder.Button("author-choice.cancel", "Отмена", std::move(cancel),
                                  std::nullopt, "button", "", 28);
    button->setMinimumWidth(88);
    auto* footer = new QWidget;
    auto* footerLayout = new QHBoxLayout(footer);
    footerLayout->setContentsMargins(20, 0, 20, 0);
    footer->setFixedHeight(56);
    // The stretch takes the spare width and so holds the button at the right margin. The footer
    // has no parent until the caller puts it in a layout.
    footerLayout->addStretch(1);
    footerLayout->addWidget(button, 0, Qt::AlignVCenter);
    return footer;
}

}  // namespace daduz
