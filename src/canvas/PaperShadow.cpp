/*
 * Computes a soft shadow around an outline and writes it into a bitmap. Compose and Render both go
 * through Shade, which rasterises the outline into a coverage mask, runs two separable blurs over
 * it, cuts away what lies inside and hands each remaining premultiplied pixel to a callback. The
 * mask is larger than the output by PaperShadow::kReach on each side, and the Blur windows rely on
 * that margin, so the kernel radii and kReach must change together.
 */
#include "canvas/PaperShadow.h"

#include <array>
#include <cmath>
#include <vector>

#include "render/raster/Canvas.h"

namespace daduz {

namespace {

constexpr int32_t kFull = 65536;  // the kernels' weights add up to this
constexpr uint32_t kOne = 255u * 256;  // a covered pixel after the first pass

struct Kernel {
    int32_t Radius;
    std::vector<uint32_t> Weights;  // 2 · radius + 1, adding up to kFull
};

// Cuts the bell off at three sigma: sigma 2 gives radius 6 and 13 weights, sigma 7 gives radius 21
// and 43.
Kernel MakeKernel(double sigma) {
    Kernel k{static_cast<int32_t>(std::ceil(3 * sigma)), {}};
    std::vector<double> g;
    double sum = 0;
    for (int32_t i = -k.Radius; i <= k.Radius; ++i) {
        g.push_back(std::exp(-double(i) * i / (2 * sigma * sigma)));
        sum += g.back();
    }
    int64_t total = 0;
    for (double v : g) {
        k.Weights.push_back(static_cast<uint32_t>(std::llround(v / sum * kFull)));
        total += k.Weights.back();
    }
    // Rounding can leave the total slightly off, so the centre weight takes the difference. The
    // exact sum matters because Blur's shortcuts for uniform windows assume it. A negative
    // difference works too, as unsigned addition wraps to the right value.
    k.Weights[k.Radius] += static_cast<uint32_t>(kFull - total);
    return k;
}

const Kernel& Narrow() {
    static const Kernel k = MakeKernel(2);
    return k;
}
const Kernel& Wide() {
    static const Kernel k = MakeKernel(7);
    return k;
}

// One kernel over the mask: coverage 0..kOne·kFull at each pixel of `out` rows × cols.
class Blur {
  public:
    // `mask` is m.W × m.H bytes over `area`; the result covers `cols` (x range) for every
    // row of `area`, then `rows` (y range) of those.
    Blur(const std::vector<uint8_t>& mask, const LayerRect& area, const LayerRect& out,
         const Kernel& k)
        : out_(out) {
        const int32_t span = 2 * k.Radius + 1;
        // Across: rows of the whole area, columns of the output. A window that is all 0 or
        // all 255 gives exactly what the weighted sum gives, without the sum.
        std::vector<uint16_t> across(size_t(area.Height) * out.Width);
        std::vector<uint32_t> prefix(size_t(area.Width) + 1);
        for (int32_t y = 0; y < area.Height; ++y) {
            const uint8_t* row = mask.data() + size_t(y) * area.Width;
            for (int32_t x = 0; x < area.Width; ++x) {
                prefix[x + 1] = prefix[x] + row[x];
            }
            for (int32_t i = 0; i < out.Width; ++i) {
                // The output lies kReach = 22 pixels inside the area, so cx starts at 22 and the
                // widest window, radius 21, starts at index 1.
                const int32_t cx = out.X - area.X + i;
                const uint32_t s = prefix[cx + k.Radius + 1] - prefix[cx - k.Radius];
                uint32_t v;
                if (s == 0) {
                    v = 0;
                } else if (s == 255u * span) {
                    v = kOne;
                } else {
                    uint32_t sum = 0;
                    for (int32_t t = 0; t < span; ++t) {
                        sum += k.Weights[t] * row[cx - k.Radius + t];
                    }
                    // Full coverage sums to 255 · 65536; dropping 8 bits leaves 65280, which is
                    // kOne and still fits the 16 bits of across.
                    v = (sum + 128) >> 8;
                }
                across[size_t(y) * out.Width + i] = static_cast<uint16_t>(v);
            }
        }
        // Down the columns, for the rows asked (one more above for the shifted blur).
        first_ = out.Y - 1;
        const int32_t rows = out.Height + 1;
        down_.assign(size_t(rows) * out.Width, 0);
        std::vector<uint32_t> col(size_t(area.Height) + 1);
        for (int32_t i = 0; i < out.Width; ++i) {
            for (int32_t y = 0; y < area.Height; ++y) {
                col[y + 1] = col[y] + across[size_t(y) * out.Width + i];
            }
            for (int32_t j = 0; j < rows; ++j) {
                // For j = 0 this is 21, so the radius 21 window begins at row 0 of the mask: the
                // extra row uses up the last pixel of the margin.
                const int32_t cy = first_ + j - area.Y;
                const uint32_t s = col[cy + k.Radius + 1] - col[cy - k.Radius];
                uint32_t v;
                if (s == 0) {
                    v = 0;
                } else if (s == kOne * span) {
                    v = kOne * uint32_t(kFull);
                } else {
                    v = 0;
                    for (int32_t t = 0; t < span; ++t) {
                        // No shift here: the largest sum, 65280 · 65536 = 4278190080, just fits in
                        // 32 bits, and At divides by it.
                        v += k.Weights[t] * across[size_t(cy - k.Radius + t) * out.Width + i];
                    }
                }
                down_[size_t(j) * out.Width + i] = v;
            }
        }
    }
    // Coverage 0..1 at a device pixel of the output (y may be one row above it).
    double At(int32_t x, int32_t y) const {
        return down_[size_t(y - first_) * out_.Width + (x - out_.X)] / (double(kOne) * kFull);
    }

  private:
    LayerRect out_;
    int32_t first_ = 0;
    std::vector<uint32_t> down_;
};

// Rounded division by 255 without a divide, for products of two bytes: 128 · 127 = 16256 gives 64.
uint8_t Div255(uint32_t v) {
    return static_cast<uint8_t>((v + 128 + ((v + 128) >> 8)) >> 8);
}

// The outline's coverage over `area`, one byte a pixel.
std::vector<uint8_t> Coverage(const LayerRect& area, const VectorPath& outline,
                              const Affine& toDevice) {
    Bitmap mask(area.Width, area.Height, false);
    mask.Clear(0);
    {
        Canvas canvas(mask);
        // The translation applies after toDevice, bringing the area's corner to pixel 0, 0.
        canvas.SetMatrix(Affine::Translate(float(-area.X), float(-area.Y)) * toDevice);
        Paint paint;
        paint.Color = 0xFFFFFFFF;
        canvas.DrawPath(outline, paint);
        canvas.Flush();
    }
    std::vector<uint8_t> out(size_t(area.Width) * area.Height);
    const uint8_t* p = mask.Pixels();
    for (size_t i = 0; i < out.size(); ++i) {
        out[i] = p[i * 4 + 3];
    }
    return out;
}

// Calls put(x, y, BGRA) in device coordinates for the pixels of the region that get shadow. Pixels
// inside the outline or beyond its reach are not reported, so the caller's bitmap must already
// hold what belongs there.
template <class Put>
void Shade(const LayerRect& region, const VectorPath& outline, const Affine& toDevice, Put&& put) {
    const RectF b = outline.Transformed(toDevice).TightBounds();
    // Converting an infinite or NaN bound to int32_t would be undefined, so such an outline casts
    // no shadow.
    if (!(std::isfinite(b.Left) && std::isfinite(b.Top) && std::isfinite(b.Right) &&
          std::isfinite(b.Bottom))) {
        return;
    }
    const LayerRect reach = LayerRect{static_cast<int32_t>(std::floor(b.Left)),
                                      static_cast<int32_t>(std::floor(b.Top)),
                                      static_cast<int32_t>(std::ceil(b.Right - std::floor(b.Left))) + 1,
                                      static_cast<int32_t>(std::ceil(b.Bottom - std::floor(b.Top))) + 1}
                                .Grown(PaperShadow::kReach + 1);
    const LayerRect out = region.Intersect(reach);
    if (out.Empty()) {
        return;
    }
    const LayerRect area = out.Grown(PaperShadow::kReach);
    const std::vector<uint8_t> mask = Coverage(area, outline, toDevice);
    // Wholly inside the outline (most tiles of a label seen close up): nothing to shade.
    bool inside = true;
    for (int32_t y = out.Y; inside && y < out.Bottom(); ++y) {
        const uint8_t* row = mask.data() + size_t(y - area.Y) * area.Width + (out.X - area.X);
        for (int32_t x = 0; x < out.Width; ++x) {
            if (row[x] != 255) {
                inside = false;
                break;
            }
        }
    }
    if (inside) {
        return;
    }
    const Blur narrow(mask, area, out, Narrow());
    const Blur wide(mask, area, out, Wide());
    const double r = ((PaperShadow::kColor >> 16) & 0xFF) / 255.0;
    const double g = ((PaperShadow::kColor >> 8) & 0xFF) / 255.0;
    const double bl = (PaperShadow::kColor & 0xFF) / 255.0;
    for (int32_t y = out.Y; y < out.Bottom(); ++y) {
        for (int32_t x = out.X; x < out.Right(); ++x) {
            const uint8_t m = mask[size_t(y - area.Y) * area.Width + (x - area.X)];
            if (m == 255) {
                continue;  // inside the outline: the shadow is cut away
            }
            // An edge pixel gets shadow only for its uncovered share: m = 128 keeps 127/255, about
            // half.
            const double outside = (255 - m) / 255.0;
            // Reading one row up is what moves the narrow blur down.
            const double a1 = narrow.At(x, y - 1) * (23 / 255.0) * outside;
            const double a2 = wide.At(x, y) * (31 / 255.0) * outside;
            // Both layers have the same colour, so stacking them needs only the combined alpha.
            // With full coverage in both, 1 - (232/255) · (224/255) is about 0.20, stored as 51.
            const double a = 1 - (1 - a1) * (1 - a2);
            if (a <= 0) {
                continue;
            }
            put(x, y,
                std::array<uint8_t, 4>{static_cast<uint8_t>(std::lround(bl * a * 255)),
                                       static_cast<uint8_t>(std::lround(g * a * 255)),
                                       static_cast<uint8_t>(std::lround(r * a * 255)),
                                       static_cast<uint8_t>(std::lround(a * 255))});
        }
    }
}

}  // namespace

void PaperShadow::Compose(Bitmap& layer, const LayerRect& region, const VectorPath& outline,
                          const Affine& toDevice) {
    // Clipping to the layer keeps the callback's writes within the bitmap, so a region may hang
    // over the layer's edge.
    const LayerRect r = region.Intersect({0, 0, layer.Width(), layer.Height()});
    if (r.Empty()) {
        return;
    }
    uint8_t* px = layer.Pixels();
    const int32_t stride = layer.Stride();
    Shade(r, outline, toDevice, [&](int32_t x, int32_t y, const std::array<uint8_t, 4>& s) {
        uint8_t* d = px + size_t(y) * stride + size_t(x) * 4;
        // Source-over with premultiplied values: over an opaque pixel, shadow alpha 51 keeps 204
        // of the old alpha, and 51 + 204 is 255 again.
        const uint32_t keep = 255u - s[3];
        for (int c = 0; c < 4; ++c) {
            d[c] = static_cast<uint8_t>(std::min<uint32_t>(255, s[c] + Div255(d[c] * keep)));
        }
    });
}

Bitmap PaperShadow::Render(const LayerRect& region, const VectorPath& outline,
                           const Affine& toDevice) {
    Bitmap out(region.Width, region.Height, false);
    out.Clear(0);
    uint8_t* px = out.Pixels();
    Shade(region, outline, toDevice, [&](int32_t x, int32_t y, const std::array<uint8_t, 4>& s) {
        // The bitmap's origin is the region's corner, so coordinates are shifted back. Copying is
        // enough, since the bitmap starts transparent and Shade reports a pixel at most once.
        uint8_t* d = px + size_t(y - region.Y) * out.Stride() + size_t(x - region.X) * 4;
        for (int c = 0; c < 4; ++c) {
            d[c] = s[c];
        }
    });
    return out;
}

}  // namespace daduz
