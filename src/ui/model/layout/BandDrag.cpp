/*
 * Works out where a dragged band would land and tracks the pointer gesture that leads there. Press
 * remembers a pointer and its position, Move turns it into a drag once it has gone far enough, and
 * Release or Cancel ends it; events from other pointers are ignored. The geometry helpers are
 * static and count positions among visible children, which MoveTo converts back to positions among
 * all children.
 */
#include "ui/model/layout/BandDrag.h"

#include <algorithm>
#include <cmath>

namespace daduz {

std::vector<size_t> BandDrag::Shown(const std::vector<Band>& children) {
    std::vector<size_t> shown;
    for (size_t i = 0; i < children.size(); ++i) {
        if (children[i].Visible)
            shown.push_back(i);
    }
    return shown;
}

size_t BandDrag::Target(const std::vector<Band>& children, double y) {
    size_t count = 0;
    for (const Band& band : children) {
        if (band.Visible && band.Top + band.Height / 2 < y)
            ++count;
    }
    return count;
}

std::optional<double> BandDrag::LineTop(const std::vector<Band>& children, size_t index) {
    const std::vector<size_t> shown = Shown(children);
    if (shown.empty())
        return std::nullopt;
    if (index < shown.size())
        return children[shown[index]].Top;
    const Band& last = children[shown.back()];
    return last.Top + last.Height;
}

BandDrag::Margin BandDrag::LineMargin(double top) {
    // One unit up centres the 2-unit line on the edge: an edge at 40 gives a line from 39 to 41.
    // At the very top it is held at 0.
    return {kLineInset, std::max(top - 1, 0.0), kLineInset, 0};
}

std::optional<BandDrag::Landing> BandDrag::MoveTo(const std::vector<Band>& children, size_t band,
                                               int64_t index) {
    const std::vector<size_t> shown = Shown(children);
    const auto at = std::find(shown.begin(), shown.end(), band);
    if (at == shown.end() || index < 0)
        return std::nullopt;
    const auto current = static_cast<int64_t>(at - shown.begin());
    if (index == current || index == current + 1)
        return std::nullopt;
    // Positions after taking the band out move up by one.
    auto without = [band](size_t i) { return i > band ? i - 1 : i; };
    // With four shown children, moving band 0 to index 3 gives To = 2: taking it out leaves 1, 2,
    // 3, and inserting at 2 gives 1, 2, 0, 3.
    if (static_cast<size_t>(index) < shown.size())
        return Landing{band, without(shown[static_cast<size_t>(index)])};
    // Past the last shown child: just after it, even when hidden children follow.
    return Landing{band, without(shown.back()) + 1};
}

bool BandDrag::Press(int64_t pointer, bool handled, bool pickerActive, bool leftButton,
                     bool parentIsStack, double x, double y) {
    if (handled || pickerActive || !leftButton || !parentIsStack)
        return false;
    // Drops the state of an earlier press; justDropped_ is left alone.
    Cancel();
    pointer_ = pointer;
    pressX_ = x;
    pressY_ = y;
    return true;
}

BandDrag::Moved BandDrag::Move(int64_t pointer, double x, double y) {
    if (pointer_ != pointer)
        return {};
    Moved moved;
    if (!dragging_) {
        // Each axis is tested alone: 3 by 3 does not start a drag, 4 along one axis does. Once
        // started, returning to the press point does not end it.
        if (std::abs(x - pressX_) < kThreshold && std::abs(y - pressY_) < kThreshold)
            return {};
        dragging_ = true;
        moved.Started = true;
    }
    moved.ShowLine = true;
    return moved;
}

BandDrag::Released BandDrag::Release(int64_t pointer) {
    if (pointer_ != pointer)
        return {};
    if (!dragging_) {
        Cancel();
        return {};
    }
    // Cancel does not reset this flag, so it outlasts the gesture until ClearJustDropped.
    justDropped_ = true;
    Cancel();
    return {true, true};
}

bool BandDrag::Cancel() {
    const bool wasDragging = dragging_;
    pointer_.reset();
    dragging_ = false;
    return wasDragging;
}

}  // namespace daduz
