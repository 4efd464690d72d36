/*
 * Finds the extent of the visible pixels of a picture for two alpha thresholds, 1 and 3. Each row
 * is scanned inwards from both ends and widens the running minima and maxima, which Alpha and
 * Centre then turn into boxes. A maximum still at -1 means that no pixel qualified.
 */
#include "render/raster/PixelBounds.h"

#include <algorithm>

namespace daduz {
namespace {

// Clear runs (most of a drawn page) are skipped a block at a time: a block whose alphas
// are all 0 holds no pixel at any threshold.
constexpr int32_t kBlock = 16;

// The OR of 16 words has a zero top byte only if all 16 alphas are zero.
bool Clear(const uint32_t* block) {
    uint32_t any = 0;
    for (int32_t i = 0; i < kBlock; ++i) {
        any |= block[i];
    }
    return any >> 24 == 0;
}

// Needs alpha of at least 1, since skipped blocks are never compared with it. With 40 words and
// the first visible one at 20, block 0–15 is skipped and 16–31 is scanned up to 20.
int32_t First(const uint32_t* row, int32_t from, int32_t to, uint32_t alpha) {
    int32_t x = from;
    while (x <= to) {
        if (to - x + 1 >= kBlock && Clear(row + x)) {
            x += kBlock;
            continue;
        }
        const int32_t end = std::min(to, x + kBlock - 1);
        for (; x <= end; ++x) {
            if (row[x] >> 24 >= alpha) {
                return x;
            }
        }
    }
    return -1;
}

int32_t Last(const uint32_t* row, int32_t from, int32_t to, uint32_t alpha) {
    int32_t x = to;
    while (x >= from) {
        if (x - from + 1 >= kBlock && Clear(row + x - kBlock + 1)) {
            x -= kBlock;
            continue;
        }
        const int32_t end = std::max(from, x - kBlock + 1);
        for (; x >= end; --x) {
            if (row[x] >> 24 >= alpha) {
                return x;
            }
        }
    }
    return -1;
}

}  // namespace

PixelBounds PixelBounds::Of(const uint32_t* pixels, int32_t width, int32_t height) {
    PixelBounds bounds(width, height);
    for (int32_t y = 0; y < height; ++y) {
        bounds.Row(pixels + static_cast<size_t>(y) * width, y);
    }
    return bounds;
}

void PixelBounds::Row(const uint32_t* row, int32_t y) {
    // Only the outermost qualifying pixels matter: scan in from both ends, so an opaque
    // row costs two reads.
    const int32_t left = First(row, 0, width_ - 1, 1);
    if (left < 0) {
        return;
    }
    const int32_t right = Last(row, left, width_ - 1, 1);
    aMinX_ = std::min(aMinX_, left);
    aMaxX_ = std::max(aMaxX_, right);
    aMinY_ = std::min(aMinY_, y);
    aMaxY_ = std::max(aMaxY_, y);
    // Alpha of 3 or more also passes the threshold of 1, so the search can stay between left and
    // right.
    const int32_t cLeft = First(row, left, right, 3);
    if (cLeft < 0) {
        return;
    }
    cMinX_ = std::min(cMinX_, cLeft);
    cMaxX_ = std::max(cMaxX_, Last(row, cLeft, right, 3));
    cMinY_ = std::min(cMinY_, y);
    cMaxY_ = std::max(cMaxY_, y);
}

PixelBox PixelBounds::Alpha() const {
    if (aMaxX_ < 0) {
        return {};
    }
    // Maxima are inclusive, so 1 is added to reach the far edge: a lone pixel at (2, 3) gives 2,
    // 3, 3, 4 here and 2.5, 3.5, 2.5, 3.5 from Centre.
    return {float(aMinX_), float(aMinY_), float(aMaxX_ + 1), float(aMaxY_ + 1)};
}

PixelBox PixelBounds::Centre() const {
    if (cMaxX_ < 0) {
        const float cx = width_ / 2.0f;
        const float cy = height_ / 2.0f;
        return {cx, cy, cx, cy};
    }
    return {cMinX_ + 0.5f, cMinY_ + 0.5f, cMaxX_ + 0.5f, cMaxY_ + 0.5f};
}

}  // namespace daduz
