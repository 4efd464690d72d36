/*
 * Computes where a child sits in the room its layout gives it, and how much room it asks for.
 * Place and WantedHeight share one helper per axis, so a height measured for a width matches the
 * later placement. The width is settled before the height, because wrapping text needs it. Wanted
 * and Least add the margin that Place takes off again.
 */
#include "ui/qt/layouts/LayoutCell.h"

#include <QLayoutItem>

#include <algorithm>
#include <cmath>
#include <limits>

namespace daduz {

namespace {

// Along one axis: where the child lies in [start, start + room).
std::pair<int, int> Axis(int start, int room, int wanted, int min, int max, Qt::Alignment align,
                         Qt::Alignment low, Qt::Alignment centre, Qt::Alignment high) {
    // With room 100 and a preferred 30, right alignment gives size 30 at offset 70. Without
    // alignment and with a maximum of 60, the size is 60 at offset 20.
    const bool aligned = align & (low | centre | high);
    int size = aligned ? std::min(wanted, room) : std::min(room, max);
    // Applied last so that the minimum beats both room and maximum. A minimum of 120 in a room of
    // 100 stays at offset 0 and runs over the far edge.
    size = std::max(size, min);
    int offset = 0;
    if (size < room) {
        if (align & low)
            offset = 0;
        else if (align & high)
            offset = room - size;
        else
            offset = (room - size) / 2;
    }
    return {start + offset, size};
}

// The preferred height at the width the item gets: a wrapping text's lines there.
int HeightAt(const QLayoutItem& item, const QSize& hint, int width) {
    if (!item.hasHeightForWidth())
        return hint.height();
    // A negative answer means the item has no height for this width, so the plain hint stands in.
    const int height = item.heightForWidth(width);
    return height < 0 ? hint.height() : height;
}

}  // namespace

int RoundPixel(double value) {
    if (!std::isfinite(value))
        return 0;
    // Half the int range, so that adding two results cannot overflow.
    const double limit = std::numeric_limits<int>::max() / 2;
    // Halves go up on both sides of zero: 2.5 gives 3 and -2.5 gives -2.
    return static_cast<int>(std::floor(std::clamp(value, -limit, limit) + 0.5));
}

QRect LayoutCell::Place(const QRect& room, const QLayoutItem& item) const {
    const QRect inner = room.marginsRemoved(Margin);
    const QSize hint = item.sizeHint();
    const QSize min = item.minimumSize();
    const QSize max = item.maximumSize();
    const int width = std::max(inner.width(), 0);
    const int height = std::max(inner.height(), 0);
    const auto [x, w] = Axis(inner.x(), width, hint.width(), min.width(), max.width(), Align,
                             Qt::AlignLeft, Qt::AlignHCenter, Qt::AlignRight);
    const auto [y, h] = Axis(inner.y(), height, HeightAt(item, hint, w), min.height(),
                             max.height(), Align, Qt::AlignTop, Qt::AlignVCenter,
                             Qt::AlignBottom);
    return {x, y, w, h};
}

int LayoutCell::WantedHeight(const QLayoutItem& item, int roomWidth) const {
    const QSize hint = item.sizeHint();
    const int inner = std::max(roomWidth - Margin.left() - Margin.right(), 0);
    // The start is 0 because the position is not used, just the width the child would get.
    const auto [x, w] = Axis(0, inner, hint.width(), item.minimumSize().width(),
                             item.maximumSize().width(), Align, Qt::AlignLeft, Qt::AlignHCenter,
                             Qt::AlignRight);
    (void)x;
    return std::max(HeightAt(item, hint, w), 0) + Margin.top() + Margin.bottom();
}

QSize LayoutCell::Wanted(const QLayoutItem& item) const {
    const QSize hint = item.sizeHint();
    // An invalid hint has -1 on its axes; it counts as 0 so that it does not eat into the margin.
    return {std::max(hint.width(), 0) + Margin.left() + Margin.right(),
            std::max(hint.height(), 0) + Margin.top() + Margin.bottom()};
}

QSize LayoutCell::Least(const QLayoutItem& item) const {
    const QSize min = item.minimumSize();
    return {std::max(min.width(), 0) + Margin.left() + Margin.right(),
            std::max(min.height(), 0) + Margin.top() + Margin.bottom()};
}

}  // namespace daduz
