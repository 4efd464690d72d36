/*
 * Lays children out in rows that wrap at the available width. One routine does the wrapping for
 * both the height query and the real placement, so the height promised for a width is the height
 * used at it. It gathers a line first and places it when the line closes, since centring needs the
 * height of the highest child. The size hint assumes a single line, and the minimum width is that
 * of the widest minimum among the children.
 */
#include "ui/qt/layouts/QtFlowLayout.h"

#include <QWidget>

#include <algorithm>

namespace daduz {

QtFlowLayout::QtFlowLayout(QWidget* parent) : QLayout(parent) {
    setContentsMargins(0, 0, 0, 0);
    setSpacing(0);
}

QtFlowLayout::~QtFlowLayout() {
    // Deletes the layout items the layout owns; widgets stay with their parent.
    for (QLayoutItem* item : items_)
        delete item;
}

void QtFlowLayout::SetGaps(int across, int between) {
    // Negative gaps count as 0, so neighbours cannot overlap.
    across_ = std::max(across, 0);
    between_ = std::max(between, 0);
    invalidate();
}

void QtFlowLayout::addItem(QLayoutItem* item) {
    items_.push_back(item);
    invalidate();
}

QLayoutItem* QtFlowLayout::itemAt(int index) const {
    if (index < 0 || index >= static_cast<int>(items_.size()))
        return nullptr;
    return items_[static_cast<size_t>(index)];
}

QLayoutItem* QtFlowLayout::takeAt(int index) {
    if (index < 0 || index >= static_cast<int>(items_.size()))
        return nullptr;
    QLayoutItem* item = items_[static_cast<size_t>(index)];
    items_.erase(items_.begin() + index);
    invalidate();
    return item;
}

int QtFlowLayout::count() const {
    return static_cast<int>(items_.size());
}

QSize QtFlowLayout::sizeHint() const {
    // On one line: as wide as all children side by side.
    int width = 0, height = 0, shown = 0;
    for (QLayoutItem* item : items_) {
        if (item->isEmpty())
            continue;
        const QSize wanted = item->sizeHint();
        width += wanted.width();
        height = std::max(height, wanted.height());
        ++shown;
    }
    // Gaps lie between visible children: three of them with a gap of 6 add 12, one adds none.
    if (shown > 1)
        width += across_ * (shown - 1);
    const QMargins m = contentsMargins();
    return {width + m.left() + m.right(), height + m.top() + m.bottom()};
}

QSize QtFlowLayout::minimumSize() const {
    // One child a line, each at its least width: the narrowest the flow can go.
    int width = 0, height = 0;
    for (QLayoutItem* item : items_) {
        if (item->isEmpty())
            continue;
        width = std::max(width, item->minimumSize().width());
        height = std::max(height, item->minimumSize().height());
    }
    const QMargins m = contentsMargins();
    return {width + m.left() + m.right(), height + m.top() + m.bottom()};
}

void QtFlowLayout::setGeometry(const QRect& rect) {
    QLayout::setGeometry(rect);
    Flow(rect, true);
}

int QtFlowLayout::heightForWidth(int width) const {
    // A dry run: nothing is moved, and the rectangle's height of 0 does not matter because the
    // flow reads just its width and origin.
    return Flow(QRect(0, 0, width, 0), false);
}

int QtFlowLayout::Flow(const QRect& rect, bool place) const {
    const QMargins m = contentsMargins();
    const QRect content = rect.marginsRemoved(m);
    const int room = std::max(content.width(), 0);
    struct Placed {
        QLayoutItem* item;
        QSize size;
        int x;
    };
    std::vector<Placed> line;
    int y = content.y();
    int used = 0;
    bool anyLine = false;
    auto close = [&] {
        // Nothing to close when no child is visible, so the final call then adds no height.
        if (line.empty())
            return;
        int height = 0;
        for (const Placed& p : line)
            height = std::max(height, p.size.height());
        if (place)
            for (const Placed& p : line)
                p.item->setGeometry(
                    QRect(p.x, y + (height - p.size.height()) / 2, p.size.width(), p.size.height()));
        y += height;
        anyLine = true;
        line.clear();
        used = 0;
    };
    for (QLayoutItem* item : items_) {
        if (item->isEmpty())
            continue;
        QSize size = item->sizeHint().expandedTo(item->minimumSize()).boundedTo(item->maximumSize());
        // Narrowed to the room but not below its minimum, so a child with a larger minimum still
        // sticks out.
        if (size.width() > room)
            size.setWidth(std::max(room, item->minimumSize().width()));
        // Asked after the width is final, because narrowing can make wrapping text taller.
        if (item->hasHeightForWidth())
            size.setHeight(item->heightForWidth(size.width()));
        int x = line.empty() ? 0 : used + across_;
        // In a room of 100 with a gap of 6, widths 40, 40 and 30 start at 0 and 46; the third
        // would end at 122, so it opens a new line. A line's first child is accepted whatever its
        // width, which keeps empty lines out.
        if (!line.empty() && x + size.width() > room) {
            close();
            // Added just when another child follows, so no gap trails the last line.
            y += between_;
            x = 0;
        }
        line.push_back({item, size, content.x() + x});
        used = x + size.width();
    }
    close();
    // Measured from the content's top, so the result does not depend on where the rectangle lies.
    // Without visible children just the margins remain.
    return (anyLine ? y - content.y() : 0) + m.top() + m.bottom();
}

}  // namespace daduz
