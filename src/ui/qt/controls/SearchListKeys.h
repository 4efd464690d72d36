#pragma once

#include <functional>
#include <vector>

class QMargins;
class QVBoxLayout;
class QWidget;

namespace daduz {

class UButton;
class UField;
class UiBuilder;
struct RoutedEvent;

// The keys of a search field over a column of row buttons, as the pickers share them:
// Return or Enter in the field presses the first row and Down moves into the rows; Up and
// Down walk the rows, and Up from the first row goes back to the field. `settle` runs once
// the field's key is taken and before a row is reached (a list still waiting for a posted
// refill brings itself up to date), so `rows` is read after it.
void RouteSearchListKey(RoutedEvent& routed, UField& search, const std::vector<UButton*>& rows,
                        const std::function<void()>& settle = {});

// The column of a searchable list: the search field in its margins on top, below it the
// list with its empty state in one cell over it. Built into `column`; its layout is returned
// for what follows below.
QVBoxLayout* BuildSearchListColumn(QWidget& column, UField& search, QWidget& list, QWidget& empty,
                                   const QMargins& searchMargins);

// The pickers' footer: "Отмена" at its right end, running `cancel`.
QWidget* BuildCancelFooter(UiBuilder& builder, std::function<void()> cancel);

}  // namespace daduz
