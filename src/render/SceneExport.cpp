/*
 * Turns a scene into file bytes, either as a PNG or JPEG drawn through a canvas, or as SVG text
 * assembled by string appends. Both work in page points: the raster scales them to pixels, while
 * the SVG keeps them as user units and states its physical size in millimetres. The SVG helpers
 * append to one shared output string, so the order of calls is the order of the markup.
 */
#include "render/SceneExport.h"

#include "core/Base64.h"
#include "core/ValueRules.h"
#include "render/Canvas.h"
#include "render/ColorText.h"
#include "render/ImageEncoder.h"
#include "render/RasterGeometry.h"
#include "render/Scene.h"
#include "render/SceneDrawing.h"

namespace daduz {

namespace {

// Writes the value as it stands; text that may hold markup characters has to go through Escaped
// first.
void Attr(std::string& out, std::string_view name, std::string_view value) {
    out += ' ';
    out += name;
    out += "=\"";
    out += value;
    out += '"';
}

void NumberAttr(std::string& out, std::string_view name, double value) {
    std::string text;
    SceneExport::Number(value, text);
    Attr(out, name, text);
}

// Works byte by byte, which is sound for UTF-8 because bytes of multi-byte characters never equal
// these ASCII characters.
std::string Escaped(std::string_view text) {
    std::string out;
    out.reserve(text.size());
    for (char c : text) {
        switch (c) {
            case '&': out += "&amp;"; break;
            case '<': out += "&lt;"; break;
            case '>': out += "&gt;"; break;
            case '"': out += "&quot;"; break;
            case '\'': out += "&apos;"; break;
            default: out += c;
        }
    }
    return out;
}

// Starts at bit 20, so the alpha byte is left out: 0x80FF0000 gives "#FF0000". Callers write alpha
// separately as an opacity.
std::string Rgb(uint32_t argb) {
    static constexpr char kHex[] = "0123456789ABCDEF";
    std::string out = "#";
    for (int shift = 20; shift >= 0; shift -= 4) {
        out += kHex[(argb >> shift) & 0xF];
    }
    return out;
}

void WritePath(std::string& out, const ScenePath& p) {
    const uint32_t argb = p.Argb();
    const double opacity = (argb >> 24) / 255.0;
    out += "<path";
    Attr(out, "d", Escaped(p.Svg));
    Attr(out, "fill-rule", p.EvenOdd ? "evenodd" : "nonzero");
    // A path is either stroked or filled, not both. A stroke needs the explicit "none", because
    // SVG fills a path black by default.
    if (p.StrokeWidth > 0) {
        Attr(out, "fill", "none");
        Attr(out, "stroke", Rgb(argb));
        NumberAttr(out, "stroke-width", p.StrokeWidth);
        NumberAttr(out, "stroke-opacity", opacity);
    } else {
        Attr(out, "fill", Rgb(argb));
        NumberAttr(out, "fill-opacity", opacity);
    }
    out += "/>";
}

// Embeds the pixels as a PNG data URI, so the SVG needs no external picture file.
void WriteImage(std::string& out, const SceneImage& image) {
    const auto png = ImageEncoder::Png(PixelsOf(*image.Asset), false);
    const bool clipped = image.ClipSvg.has_value();
    if (clipped) {
        const std::string id = "clip-" + ValueRules::Hash(image.ElementId);
        out += "<defs><clipPath";
        Attr(out, "id", id);
        out += "><path";
        Attr(out, "d", Escaped(*image.ClipSvg));
        // The clip sits on a group around the image, not on the image itself, so the image's
        // rotation and mirroring do not move the clip outline.
        out += "/></clipPath></defs><g";
        Attr(out, "clip-path", "url(#" + id + ")");
        out += '>';
    }
    const float cx = image.X + image.W * 0.5f;
    const float cy = image.Y + image.H * 0.5f;
    std::string transform = "rotate(";
    SceneExport::Number(image.Angle, transform);
    transform += ' ';
    SceneExport::Number(cx, transform);
    transform += ' ';
    SceneExport::Number(cy, transform);
    transform += ')';
    // SVG applies a transform list from right to left, so the picture is mirrored about its centre
    // first and rotated afterwards.
    transform += SceneExport::Flip(image);
    out += "<image";
    NumberAttr(out, "x", image.X);
    NumberAttr(out, "y", image.Y);
    NumberAttr(out, "width", image.W);
    NumberAttr(out, "height", image.H);
    Attr(out, "transform", transform);
    Attr(out, "xlink:href", "data:image/png;base64," + Base64::Encode(png));
    out += "/>";
    if (clipped) {
        out += "</g>";
    }
}

}  // namespace

std::vector<uint8_t> SceneExport::Raster(const Scene& scene, int32_t dpi, bool jpeg) {
    const auto size = SceneDrawing::RasterSize(scene.WidthPt(), scene.HeightPt(), dpi, dpi);
    Bitmap bitmap(size.Width, size.Height, jpeg);
    // PNG keeps the label's transparency; JPEG has none and lies on white.
    bitmap.Clear(jpeg ? 0xFFFFFFFFu : 0x00FFFFFFu);
    {
        Canvas canvas(bitmap);
        // A point is 1/72 inch, so at 300 dpi one point covers about 4.17 pixels.
        const float scale = static_cast<float>(dpi) / 72.0f;
        canvas.Scale(scale, scale);
        SceneDrawing::Draw(canvas, scene, true);
    }
    const auto encoded = jpeg ? ImageEncoder::Jpeg(bitmap.View(), 95)
                              : ImageEncoder::Png(bitmap.View(), false);
    // The pixel data alone does not tell the printed size, so the dpi is passed on to be added to
    // the encoded bytes.
    return WithDensity(encoded, dpi, jpeg);
}

// Moves the centre to the origin, negates x and moves back, so x becomes 2*cx - x. With X 10 and W
// 20 the centre is 20 and the left edge 10 lands on 30. The leading space lets the result follow
// another transform directly; an unmirrored image gives an empty string.
std::string SceneExport::Flip(const SceneImage& image) {
    if (!image.MirrorX) {
        return {};
    }
    const float cx = image.X + image.W * 0.5f;
    const float cy = image.Y + image.H * 0.5f;
    std::string out = " translate(";
    Number(cx, out);
    out += ' ';
    Number(cy, out);
    out += ") scale(-1 1) translate(";
    Number(-cx, out);
    out += ' ';
    Number(-cy, out);
    out += ')';
    return out;
}

std::vector<uint8_t> SceneExport::SVG(const Scene& scene) {
    std::string out;
    out.reserve(4096 + scene.Paths().size() * 96);
    out += "<svg";
    Attr(out, "xmlns", "http://www.w3.org/2000/svg");
    Attr(out, "xmlns:xlink", "http://www.w3.org/1999/xlink");
    std::string mm;
    Number(scene.WidthPt() / RasterGeometry::kPointsPerMm, mm);
    Attr(out, "width", mm + "mm");
    // Number appends to its string, so the width has to be cleared before the height is written.
    mm.clear();
    Number(scene.HeightPt() / RasterGeometry::kPointsPerMm, mm);
    Attr(out, "height", mm + "mm");
    // The viewBox is in points while width and height are in millimetres, which makes one user
    // unit one point and lets scene coordinates go out unconverted.
    std::string viewBox = "0 0 ";
    Number(scene.WidthPt(), viewBox);
    viewBox += ' ';
    Number(scene.HeightPt(), viewBox);
    Attr(out, "viewBox", viewBox);
    out += "><defs><clipPath";
    Attr(out, "id", "paper");
    out += '>';
    if (scene.ClipSvg()) {
        out += "<path";
        Attr(out, "d", Escaped(*scene.ClipSvg()));
    } else {
        out += "<rect";
        NumberAttr(out, "width", scene.WidthPt());
        NumberAttr(out, "height", scene.HeightPt());
    }
    // Closes whichever of the path or rect was opened above; both were left without their end.
    out += "/></clipPath></defs><g";
    Attr(out, "clip-path", "url(#paper)");
    out += '>';
    // The order list alone decides what is written and what lies on top: later ids cover earlier
    // ones, and within one id the images follow the paths. Without a list the SVG holds an empty
    // group.
    if (const auto* order = scene.Order()) {
        for (const std::string& id : *order) {
            for (const ScenePath& p : scene.Paths()) {
                if (p.ElementId == id) {
                    WritePath(out, p);
                }
            }
            if (const auto* images = scene.Images()) {
                for (const SceneImage& image : *images) {
                    if (image.ElementId == id && !image.Hidden) {
                        WriteImage(out, image);
                    }
                }
            }
        }
    }
    out += "</g></svg>";
    return {out.begin(), out.end()};
}

}  // namespace daduz
