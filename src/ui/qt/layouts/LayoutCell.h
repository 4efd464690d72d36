#pragma once

#include <QMargins>
#include <QRect>

class QLayoutItem;

namespace daduz {

// How one child sits in the room a layout gives it: its margin, then its alignment on
// each axis. Without an alignment on an axis it stretches over the room, up to its maximum
// size, centred when that is smaller; with one it takes its preferred size, at most the
// room. A minimum size larger than the room wins (the child overflows its room).
struct LayoutCell {
    QMargins Margin;
    Qt::Alignment Align;

    QRect Place(const QRect& room, const QLayoutItem& item) const;
    // The item's preferred size with the margin around it.
    QSize Wanted(const QLayoutItem& item) const;
    // The item's minimum size with the margin around it.
    QSize Least(const QLayoutItem& item) const;
    // The height the item wants, with the margin, in a room `roomWidth` wide: a wrapping
    // text takes the lines it needs at the width it gets there.
    int WantedHeight(const QLayoutItem& item, int roomWidth) const;
};

// The layouts work in doubles, as the solver does; Qt places whole pixels. Both edges of a
// track are rounded, so neighbouring tracks meet without gaps or overlaps.
int RoundPixel(double value);

}  // namespace daduz
