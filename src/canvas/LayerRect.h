/*
 * Integer rectangle arithmetic for pixel regions: clipping, joining, shifting and growing. Right
 * and bottom edges are exclusive, and a rectangle without positive width and height counts as
 * empty, which Meets, Area and Union treat as holding no pixels.
 */
#pragma once

#include <algorithm>
#include <cstdint>

namespace daduz {

// A rectangle of whole device pixels, [X, X + Width) × [Y, Y + Height).
struct LayerRect {
    int32_t X = 0;
    int32_t Y = 0;
    int32_t Width = 0;
    int32_t Height = 0;

    bool Empty() const { return Width <= 0 || Height <= 0; }
    int32_t Right() const { return X + Width; }
    int32_t Bottom() const { return Y + Height; }
    int64_t Area() const { return Empty() ? 0 : int64_t(Width) * Height; }
    bool Meets(const LayerRect& o) const {
        return !Empty() && !o.Empty() && X < o.Right() && o.X < Right() && Y < o.Bottom() &&
               o.Y < Bottom();
    }
    // Rectangles that only touch give the default rectangle at 0, 0 with no size, so a caller
    // tests Empty() before using the corner.
    LayerRect Intersect(const LayerRect& o) const {
        const int32_t x0 = std::max(X, o.X), y0 = std::max(Y, o.Y);
        const int32_t x1 = std::min(Right(), o.Right()), y1 = std::min(Bottom(), o.Bottom());
        return x1 > x0 && y1 > y0 ? LayerRect{x0, y0, x1 - x0, y1 - y0} : LayerRect{};
    }
    // An empty side is left out, otherwise its corner would stretch the result.
    LayerRect Union(const LayerRect& o) const {
        if (Empty()) {
            return o;
        }
        if (o.Empty()) {
            return *this;
        }
        const int32_t x0 = std::min(X, o.X), y0 = std::min(Y, o.Y);
        return {x0, y0, std::max(Right(), o.Right()) - x0, std::max(Bottom(), o.Bottom()) - y0};
    }
    LayerRect Moved(int32_t dx, int32_t dy) const { return {X + dx, Y + dy, Width, Height}; }
    LayerRect Grown(int32_t by) const { return {X - by, Y - by, Width + 2 * by, Height + 2 * by}; }
    bool operator==(const LayerRect&) const = default;
};

}  // namespace daduz
