/*
 * Docks children one after another to the sides of a shrinking rectangle. Measuring walks the
 * entries from last to first, building outwards from the filling child, while placing walks them
 * from first to last and cuts each child's strip off what remains. Both skip empty items and ask
 * the same helper which child fills, so size and placement agree. The order of the entries
 * therefore decides which child gets the corners. Changes to entries or to the fill rule
 * invalidate the layout so that Qt measures again.
 */
#include "ui/qt/layouts/QtDockLayout.h"

#include <QWidget>

#include <algorithm>

namespace daduz {

namespace {

bool Horizontal(QtDockLayout::Side side) {
    return side == QtDockLayout::Side::Left || side == QtDockLayout::Side::Right;
}

}  // namespace

QtDockLayout::QtDockLayout(QWidget* parent) : QLayout(parent) {
    setContentsMargins(0, 0, 0, 0);
    setSpacing(0);
}

QtDockLayout::~QtDockLayout() {
    // The layout owns its items but not the widgets in them, which belong to their parent widget.
    for (Entry& entry : entries_)
        delete entry.item;
}

void QtDockLayout::Add(QWidget* widget, Side side, LayoutCell place) {
    // Gives the widget to the layout's parent widget; Qt leaves this to the layout when a child is
    // added without addWidget.
    addChildWidget(widget);
    entries_.push_back({new QWidgetItem(widget), side, place});
    invalidate();
}

void QtDockLayout::Insert(size_t index, QWidget* widget, Side side, LayoutCell place) {
    addChildWidget(widget);
    entries_.insert(entries_.begin() + static_cast<std::ptrdiff_t>(std::min(index, entries_.size())),
                    {new QWidgetItem(widget), side, place});
    invalidate();
}

bool QtDockLayout::SetPlace(QWidget* widget, LayoutCell place) {
    for (Entry& entry : entries_)
        if (entry.item->widget() == widget) {
            entry.place = place;
            invalidate();
            return true;
        }
    return false;
}

void QtDockLayout::SetLastChildFill(bool fill) {
    lastChildFill_ = fill;
    invalidate();
}

int QtDockLayout::Filler() const {
    if (!lastChildFill_)
        return -1;
    // Hidden children are passed over, so hiding the last child hands the fill to the visible one
    // before it.
    for (int i = static_cast<int>(entries_.size()) - 1; i >= 0; --i) {
        if (!entries_[static_cast<size_t>(i)].item->isEmpty())
            return i;
    }
    return -1;
}

QSize QtDockLayout::Measure(bool minimum) const {
    // Walked from the last child out: each docked child adds its size across its side and
    // needs at least the length of what lies inside it along its side.
    int width = 0;
    int height = 0;
    const int filler = Filler();
    // Left 50x20, then Top 80x30, then a filler of 100x40: the filler starts at 100x40, Top makes
    // it 100x70, and Left makes it 150x70.
    for (int i = static_cast<int>(entries_.size()) - 1; i >= 0; --i) {
        const Entry& entry = entries_[static_cast<size_t>(i)];
        if (entry.item->isEmpty())
            continue;
        const QSize size =
            minimum ? entry.place.Least(*entry.item) : entry.place.Wanted(*entry.item);
        if (i == filler) {
            // Plain assignment loses nothing, because the filler is the last visible child and so
            // the first one reached here.
            width = size.width();
            height = size.height();
        } else if (Horizontal(entry.side)) {
            width += size.width();
            height = std::max(height, size.height());
        } else {
            height += size.height();
            width = std::max(width, size.width());
        }
    }
    const QMargins margins = contentsMargins();
    return {width + margins.left() + margins.right(), height + margins.top() + margins.bottom()};
}

void QtDockLayout::addItem(QLayoutItem* item) {
    // Qt's generic way in carries no side, so the item docks left without margin or alignment. The
    // layout takes ownership of it.
    entries_.push_back({item, Side::Left, {}});
    invalidate();
}

QLayoutItem* QtDockLayout::itemAt(int index) const {
    if (index < 0 || index >= static_cast<int>(entries_.size()))
        return nullptr;
    return entries_[static_cast<size_t>(index)].item;
}

QLayoutItem* QtDockLayout::takeAt(int index) {
    if (index < 0 || index >= static_cast<int>(entries_.size()))
        return nullptr;
    // Ownership passes to the caller: the entry goes, but the item is not deleted.
    QLayoutItem* item = entries_[static_cast<size_t>(index)].item;
    entries_.erase(entries_.begin() + index);
    invalidate();
    return item;
}

int QtDockLayout::count() const {
    return static_cast<int>(entries_.size());
}

QSize QtDockLayout::sizeHint() const {
    return Measure(false);
}

QSize QtDockLayout::minimumSize() const {
    return Measure(true);
}

void QtDockLayout::setGeometry(const QRect& rect) {
    QLayout::setGeometry(rect);
    QRect rest = rect.marginsRemoved(contentsMargins());
    const int filler = Filler();
    for (int i = 0; i < static_cast<int>(entries_.size()); ++i) {
        Entry& entry = entries_[static_cast<size_t>(i)];
        if (entry.item->isEmpty())
            continue;
        if (i == filler) {
            entry.item->setGeometry(entry.place.Place(rest, *entry.item));
            continue;
        }
        // Includes the margin, which Place removes again from the strip.
        const QSize wanted = entry.place.Wanted(*entry.item);
        QRect room = rest;
        switch (entry.side) {
            case Side::Left:
                // Capped at what is left: once the rectangle is used up, later children on this
                // axis get a strip of 0, though a minimum size can still make them overflow.
                room.setWidth(std::min(wanted.width(), rest.width()));
                // QRect's right() is the last pixel inside, hence the 1: a strip 50 wide from 0
                // ends at 49 and the rest starts at 50.
                rest.setLeft(room.right() + 1);
                break;
            case Side::Right:
                // With the rest covering 0 to 199 and a wanted width of 50, the strip starts at
                // 150 and the rest then ends at 149.
                room.setLeft(rest.right() + 1 - std::min(wanted.width(), rest.width()));
                rest.setRight(room.left() - 1);
                break;
            case Side::Top:
                room.setHeight(std::min(wanted.height(), rest.height()));
                rest.setTop(room.bottom() + 1);
                break;
            case Side::Bottom:
                room.setTop(rest.bottom() + 1 - std::min(wanted.height(), rest.height()));
                rest.setBottom(room.top() - 1);
                break;
        }
        entry.item->setGeometry(entry.place.Place(room, *entry.item));
    }
}

Qt::Orientations QtDockLayout::expandingDirections() const {
    return Qt::Horizontal | Qt::Vertical;
}

}  // namespace daduz
