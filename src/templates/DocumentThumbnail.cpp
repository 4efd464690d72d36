/*
 * Draws a label document as a small transparent picture. Make builds the scene through the
 * caller's function, fits it into the raster, then paints in a fixed order: shadow, white card,
 * label content. The shadow goes first because its alpha is written straight into the pixels and
 * would otherwise overwrite the card. BlurAlpha works on a plain float plane and knows nothing of
 * scenes.
 */
#include "templates/DocumentThumbnail.h"

#include <algorithm>
#include <cmath>
#include <stdexcept>

#include "core/base/Errors.h"
#include "render/draw/SceneDrawing.h"
#include "render/geometry/VectorPath.h"
#include "render/raster/Canvas.h"

namespace daduz {

namespace {

// Gives the clip path when the scene has one that parses, otherwise the full page rectangle, so a
// clip that can't be read still yields a card.
VectorPath Outline(const Scene& scene) {
    if (scene.ClipSvg()) {
        if (std::optional<VectorPath> path = VectorPath::FromSvg(*scene.ClipSvg()))
            return *path;
    }
    VectorPath rect;
    rect.AddRect(RectF{0, 0, static_cast<float>(scene.WidthPt()),
                       static_cast<float>(scene.HeightPt())});
    return rect;
}

}  // namespace

void DocumentThumbnail::BlurAlpha(std::vector<float>& alpha, int32_t width, int32_t height,
                                  double sigma) {
    if (sigma <= 0 || width <= 0 || height <= 0)
        return;
    // Three sigmas on each side hold nearly all of the curve's weight. A sigma of 3 gives radius 9
    // and 19 taps, which are then divided by their sum so a flat area keeps its value.
    const int32_t radius = static_cast<int32_t>(std::ceil(sigma * 3));
    std::vector<float> kernel(static_cast<size_t>(2 * radius + 1));
    double sum = 0;
    for (int32_t i = -radius; i <= radius; ++i) {
        const double k = std::exp(-(i * i) / (2 * sigma * sigma));
        kernel[static_cast<size_t>(i + radius)] = static_cast<float>(k);
        sum += k;
    }
    for (float& k : kernel)
        k = static_cast<float>(k / sum);
    // Both passes walk rows, so the vertical one reads memory in order; each output adds
    // its taps in the same order as a plain convolution, so the sums are the same. Rows
    // with nothing in them stay empty in the first pass.
    const size_t w = static_cast<size_t>(width);
    std::vector<float> row(w);
    for (int32_t y = 0; y < height; ++y) {
        float* at = alpha.data() + static_cast<size_t>(y) * w;
        if (std::all_of(at, at + w, [](float v) { return v == 0.0f; }))
            continue;
        std::fill(row.begin(), row.end(), 0.0f);
        for (int32_t k = -radius; k <= radius; ++k) {
            const float weight = kernel[static_cast<size_t>(k + radius)];
            // Only columns whose tap lands inside the row are visited. Taps beyond the edge add
            // nothing and the weights are not rescaled, so alpha fades towards the border.
            const int32_t from = std::max(0, -k);
            const int32_t to = std::min(width, width - k);
            for (int32_t x = from; x < to; ++x)
                row[static_cast<size_t>(x)] += weight * at[x + k];
        }
        std::copy(row.begin(), row.end(), at);
    }
    std::vector<float> out(alpha.size());
    for (int32_t y = 0; y < height; ++y) {
        float* sum = out.data() + static_cast<size_t>(y) * w;
        const int32_t from = std::max(-radius, -y);
        const int32_t to = std::min(radius, height - 1 - y);
        for (int32_t k = from; k <= to; ++k) {
            const float weight = kernel[static_cast<size_t>(k + radius)];
            const float* source = alpha.data() + static_cast<size_t>(y + k) * w;
            for (size_t x = 0; x < w; ++x)
                sum[x] += weight * source[x];
        }
    }
    alpha.swap(out);
}

Bitmap DocumentThumbnail::Make(const JsonValue& holder, int32_t width, int32_t height,
                               int32_t marginX, int32_t marginY, const Build& build) {
    const JsonValue* document = holder.IsObject() ? holder.Find("document") : nullptr;
    if (!document || !document->IsObject())
        throw InvalidDataError("В шаблоне нет документа этикетки");
    Scene scene = build(*document);
    const double w = scene.WidthPt(), h = scene.HeightPt();
    if (!(w > 0) || !(h > 0))
        throw InvalidDataError("Этикетка без размеров");
    Bitmap out(width, height, false);
    out.Clear(0x00000000);
    // The tighter side decides the scale. A 40 × 20 pt label in 100 × 50 pixels with margins of 10
    // gets min(80/40, 30/20) = 1.5, so it covers 60 × 30 and starts at (20, 10).
    const double r = std::min((width - 2.0 * marginX) / w, (height - 2.0 * marginY) / h);
    // Margins that take up the whole raster leave no room for the label, and the result is the
    // empty transparent picture, not an error.
    if (!(r > 0) || !std::isfinite(r))
        return out;
    const Affine place = Affine::Translate(static_cast<float>((width - w * r) / 2),
                                           static_cast<float>((height - h * r) / 2)) *
                         Affine::Scale(static_cast<float>(r), static_cast<float>(r));
    const VectorPath outline = Outline(scene);

    if (std::min(marginX, marginY) > kShadowMargin) {
        // The outline's coverage, moved down and blurred, in the shadow colour.
        Bitmap mask(width, height, false);
        mask.Clear(0x00000000);
        {
            Canvas canvas(mask);
            // The offset stands left of `place`, so it is in raster pixels and doesn't grow with
            // the label's scale.
            canvas.SetMatrix(Affine::Translate(0, static_cast<float>(kShadowOffset)) * place);
            canvas.DrawPath(outline, Paint{true, 0xFF000000});
            canvas.Flush();
        }
        std::vector<float> alpha(static_cast<size_t>(width) * static_cast<size_t>(height));
        for (size_t i = 0; i < alpha.size(); ++i)
            alpha[i] = mask.Pixels()[i * 4 + 3] / 255.0f;
        BlurAlpha(alpha, width, height, kShadowSigma);
        const float shade = static_cast<float>(kShadowColor >> 24);
        uint8_t* pixels = out.Pixels();
        // Only the alpha byte is written; the colour bytes stay zero from Clear, which makes the
        // shadow black. Full coverage gives 0x2E, that is 46 of 255.
        for (size_t i = 0; i < alpha.size(); ++i)
            pixels[i * 4 + 3] = static_cast<uint8_t>(std::lround(std::clamp(alpha[i], 0.0f, 1.0f) * shade));
    }
    Canvas canvas(out);
    canvas.MarkDirty();
    canvas.SetMatrix(place);
    canvas.DrawPath(outline, Paint{true, 0xFFFFFFFF});
    SceneDrawing::Draw(canvas, scene, false);
    canvas.Flush();
    return out;
}

}  // namespace daduz
