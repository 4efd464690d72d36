/*
 * Finds the edge a handle drags and resizes an element that may be rotated. Apply turns the
 * pointer's movement into the element's own axes, moves the edges there, and turns the new centre
 * back into page coordinates. Sizes come from the start frame and only the rotation from the
 * element, so repeated calls during one drag do not add up.
 */
#include "core/document/EditorResizeGeometry.h"

#include <algorithm>
#include <cmath>
#include <numbers>

namespace daduz {

// The top and bottom handles (4 and 6) move no vertical edge and give nullopt.
std::optional<double> EditorResizeGeometry::EdgeX(int handle, const MmRect& frame) {
    if (West(handle)) {
        return frame.X;
    }
    if (East(handle)) {
        return frame.X + frame.Width;
    }
    return std::nullopt;
}

std::optional<double> EditorResizeGeometry::EdgeY(int handle, const MmRect& frame) {
    if (North(handle)) {
        return frame.Y;
    }
    if (South(handle)) {
        return frame.Y + frame.Height;
    }
    return std::nullopt;
}

void EditorResizeGeometry::Apply(JsonValue& element, int handle, bool keepProportions,
                                 const std::function<void(JsonValue&)>& afterResize, bool fine,
                                 const MmRect& start, double dx, double dy) {
    const double minimum = fine ? 0.1 : 0.5;
    const JsonValue* rotation = element.Find("rotation");
    const double degrees = rotation && rotation->IsNumber() ? rotation->ToDouble().value_or(0) : 0;
    const double theta = degrees * std::numbers::pi / 180;
    const double cosT = std::cos(theta);
    const double sinT = std::sin(theta);
    const double w = start.Width;
    const double h = start.Height;

    // The element's own axes, origin at the frame's centre.
    double left = -w / 2, right = w / 2, top = -h / 2, bottom = h / 2;
    // The inverse rotation: on an element turned by 90 degrees, a pointer movement of 5 down the
    // page becomes 5 along its width.
    const double ddx = dx * cosT + dy * sinT;
    const double ddy = -dx * sinT + dy * cosT;

    // Each dragged edge is held against the opposite one, so a drag past it stops at the minimum
    // instead of flipping the frame.
    auto freeEdges = [&] {
        if (West(handle)) {
            left = std::min(right - minimum, left + ddx);
        }
        if (East(handle)) {
            right = std::max(left + minimum, right + ddx);
        }
        if (North(handle)) {
            top = std::min(bottom - minimum, top + ddy);
        }
        if (South(handle)) {
            bottom = std::max(top + minimum, bottom + ddy);
        }
    };

    if (!keepProportions) {
        freeEdges();
    } else if (handle >= 0 && handle <= 3) {
        // The opposite corner stays; the moving corner slides along the diagonal by the
        // projection of the pointer movement onto it.
        const double fx = West(handle) ? right : left;
        const double fy = North(handle) ? bottom : top;
        const double mx = West(handle) ? left : right;
        const double my = North(handle) ? top : bottom;
        const double e = mx - fx;
        const double f = my - fy;
        // One scale serves both sides, so the shorter side decides: 20 by 5 gives 0.1, which ends
        // at 2 by 0.5. In fine mode the floor is 1 percent of the start size.
        const double minimumScale =
            fine ? 0.01 : std::max(0.5 / std::max(w, 0.01), 0.5 / std::max(h, 0.01));
        // Dragging the bottom-right corner of a 20 by 10 frame by 10 to the right gives (30 * 20 +
        // 10 * 10) / 500 = 1.4, so 28 by 14.
        const double k = std::max(
            minimumScale, ((e + ddx) * e + (f + ddy) * f) / std::max(e * e + f * f, 0.0001));
        const double nx = fx + k * e;
        const double ny = fy + k * f;
        (West(handle) ? left : right) = nx;
        (North(handle) ? top : bottom) = ny;
    } else {
        const double ratio = std::max(w / std::max(h, 0.0001), 0.0001);
        freeEdges();
        // The dragged side sets the other, which grows evenly about the centre: 20 by 10 widened
        // to 30 becomes 15 high.
        if (West(handle) || East(handle)) {
            const double height = (right - left) / ratio;
            top = -height / 2;
            bottom = height / 2;
        } else {
            const double width = (bottom - top) * ratio;
            left = -width / 2;
            right = width / 2;
        }
    }

    const double ox = (left + right) / 2;
    const double oy = (top + bottom) / 2;
    const MmPoint c = start.Center();
    const double newWidth = right - left;
    const double newHeight = bottom - top;
    // The stored place belongs to the unrotated frame, so the moved centre is rotated back to the
    // page first and half the new size is taken off after.
    element.Set("xMM", JsonValue::Number(c.X + ox * cosT - oy * sinT - newWidth / 2));
    element.Set("yMM", JsonValue::Number(c.Y + ox * sinT + oy * cosT - newHeight / 2));
    element.Set("widthMM", JsonValue::Number(newWidth));
    element.Set("heightMM", JsonValue::Number(newHeight));
    if (afterResize) {
        afterResize(element);
    }
}

}  // namespace daduz
