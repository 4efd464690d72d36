/*
 * Places the given widgets between two equal stretches; null ones are skipped, and the layout
 * makes the others children of the pager, which then deletes them.
 */
#include "ui/qt/controls/Pager.h"

#include <QHBoxLayout>

namespace daduz {

Pager::Pager(QWidget* previous, QWidget* text, QWidget* next, QWidget* parent)
    : QWidget(parent), previous_(previous), text_(text), next_(next) {
    auto* row = new QHBoxLayout(this);
    row->setContentsMargins(0, 0, 0, 0);
    row->setSpacing(kGap);
    row->addStretch(1);
    for (QWidget* part : {previous, text, next})
        if (part)
            row->addWidget(part, 0, Qt::AlignVCenter);
    row->addStretch(1);
}

}  // namespace daduz
