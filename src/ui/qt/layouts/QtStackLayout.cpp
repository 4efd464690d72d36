/*
 * Places children one after another along one axis and answers Qt's size questions about that row
 * or column. Add and addItem append to one entry list, whose order is the order on screen.
 * Measure, heightForWidth and setGeometry walk that list alike, skipping empty items and putting
 * the gap only between shown ones, so the sizes asked for and the places given follow one rule. A
 * change to the list or the gap invalidates the layout, which makes Qt ask again.
 */
#include "ui/qt/layouts/QtStackLayout.h"

#include <QWidget>

#include <algorithm>
#include <cmath>

namespace daduz {

QtStackLayout::QtStackLayout(Qt::Orientation orientation, QWidget* parent)
    : QLayout(parent), orientation_(orientation) {
    setContentsMargins(0, 0, 0, 0);
    setSpacing(0);
}

QtStackLayout::~QtStackLayout() {
    // QLayout leaves its items to the subclass. The items are deleted here, while the widgets in
    // them belong to their parent widget.
    for (Entry& entry : entries_)
        delete entry.item;
}

void QtStackLayout::Add(QWidget* widget, LayoutCell place) {
    // Makes the widget a child of the widget this layout manages; a QWidgetItem alone would not
    // reparent it.
    addChildWidget(widget);
    entries_.push_back({new QWidgetItem(widget), place});
    invalidate();
}

void QtStackLayout::SetGap(double gap) {
    gap_ = std::isfinite(gap) && gap > 0 ? gap : 0;
    invalidate();
}

void QtStackLayout::addItem(QLayoutItem* item) {
    entries_.push_back({item, {}});
    invalidate();
}

QLayoutItem* QtStackLayout::itemAt(int index) const {
    if (index < 0 || index >= static_cast<int>(entries_.size()))
        return nullptr;
    return entries_[static_cast<size_t>(index)].item;
}

QLayoutItem* QtStackLayout::takeAt(int index) {
    if (index < 0 || index >= static_cast<int>(entries_.size()))
        return nullptr;
    QLayoutItem* item = entries_[static_cast<size_t>(index)].item;
    // The caller owns the item from here on, so the destructor must no longer find it in the list.
    // Later indices move down by one.
    entries_.erase(entries_.begin() + index);
    invalidate();
    return item;
}

int QtStackLayout::count() const {
    return static_cast<int>(entries_.size());
}

QSize QtStackLayout::Measure(bool minimum) const {
    const bool vertical = orientation_ == Qt::Vertical;
    double along = 0;
    int across = 0;
    int shown = 0;
    for (const Entry& entry : entries_) {
        if (entry.item->isEmpty())
            continue;
        // Along, every child takes its preferred length; across it stretches, so only its
        // minimum bounds the stack's (else a wide preference overflows a narrow room).
        const QSize wanted = entry.place.Wanted(*entry.item);
        const QSize least = minimum ? entry.place.Least(*entry.item) : wanted;
        along += vertical ? wanted.height() : wanted.width();
        across = std::max(across, vertical ? least.width() : least.height());
        ++shown;
    }
    if (shown > 1)
        along += gap_ * (shown - 1);
    // Rounded up so that a fractional gap never leaves the last child short: two children of 20
    // with a gap of 2.5 need 42.5 and get 43.
    const int length = static_cast<int>(std::ceil(along));
    const QMargins m = contentsMargins();
    const QSize size = vertical ? QSize(across, length) : QSize(length, across);
    return size + QSize(m.left() + m.right(), m.top() + m.bottom());
}

QSize QtStackLayout::sizeHint() const {
    return Measure(false);
}

QSize QtStackLayout::minimumSize() const {
    return Measure(true);
}

void QtStackLayout::setGeometry(const QRect& rect) {
    QLayout::setGeometry(rect);
    const QRect content = rect.marginsRemoved(contentsMargins());
    const bool vertical = orientation_ == Qt::Vertical;
    double at = vertical ? content.y() : content.x();
    bool first = true;
    for (Entry& entry : entries_) {
        if (entry.item->isEmpty())
            continue;
        if (!first)
            at += gap_;
        first = false;
        const QSize wanted = entry.place.Wanted(*entry.item);
        const double length = vertical ? entry.place.WantedHeight(*entry.item, content.width())
                                       : wanted.width();
        // Both edges come from the running fractional position, so rounding does not add up. With
        // lengths of 10 and a gap of 0.4 the third child starts from 20.8, where gaps rounded one
        // by one would put it at 20.
        const int start = RoundPixel(at);
        const int size = RoundPixel(at + length) - start;
        const QRect room = vertical ? QRect(content.x(), start, content.width(), size)
                                    : QRect(start, content.y(), size, content.height());
        entry.item->setGeometry(entry.place.Place(room, *entry.item));
        at += length;
    }
}

bool QtStackLayout::hasHeightForWidth() const {
    if (orientation_ != Qt::Vertical)
        return false;
    for (const Entry& entry : entries_)
        if (!entry.item->isEmpty() && entry.item->hasHeightForWidth())
            return true;
    return false;
}

int QtStackLayout::heightForWidth(int width) const {
    const QMargins m = contentsMargins();
    const int inner = std::max(width - m.left() - m.right(), 0);
    double along = 0;
    int shown = 0;
    for (const Entry& entry : entries_) {
        if (entry.item->isEmpty())
            continue;
        // The same measure setGeometry uses, so the height answered for a width is the height the
        // children then take.
        along += entry.place.WantedHeight(*entry.item, inner);
        ++shown;
    }
    if (shown > 1)
        along += gap_ * (shown - 1);
    return static_cast<int>(std::ceil(along)) + m.top() + m.bottom();
}

Qt::Orientations QtStackLayout::expandingDirections() const {
    return orientation_ == Qt::Vertical ? Qt::Horizontal : Qt::Vertical;
}

}  // namespace daduz
