/*
 * Turns a scene into the bytes of a PNG, JPEG or SVG file. For pixels, Raster draws on a bitmap,
 * encodes it and hands the result to WithDensity, which patches the JPEG header or splices a chunk
 * into the PNG. For SVG, one string grows from front to back: the page clip, then paths and images
 * inside one clipped group. Computed numbers in the markup go through Number, so a non-finite one
 * ends the export with an exception.
 */
#include "render/draw/SceneExport.h"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <cstring>
#include <stdexcept>
#include <string_view>

#include "core/base/Base64.h"
#include "core/base/HexText.h"
#include "core/json/ValueRules.h"
#include "render/draw/SceneDrawing.h"
#include "render/geometry/RasterGeometry.h"
#include "render/raster/Canvas.h"
#include "render/raster/ImageEncoder.h"
#include "render/scene/ColorText.h"
#include "render/scene/Scene.h"
#include "render/scene/SceneElements.h"

namespace daduz {

namespace {

// The value goes in unescaped; text that may hold markup has to pass through Escaped first.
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

// One pass over the input, so the & of an entity just written is not escaped again.
std::string Escaped(std::string_view text) {
    std::string out;
    out.reserve(text.size());
    for (char c : text) {
        switch (c) {
            case '&':
                out += "&amp;";
                break;
            case '<':
                out += "&lt;";
                break;
            case '>':
                out += "&gt;";
                break;
            case '"':
                out += "&quot;";
                break;
            case '\'':
                out += "&apos;";
                break;
            default:
                out += c;
        }
    }
    return out;
}

std::string Rgb(uint32_t argb) {
    std::string out = "#";
    HexText::Append(out, argb, 6, HexText::Case::Upper);
    return out;
}

void WritePath(std::string& out, const ScenePath& p) {
    const uint32_t argb = p.Argb();
    // A top byte of 128 gives 128 / 255, written as 0.501960784; the colour text itself carries no
    // alpha.
    const double opacity = (argb >> 24) / 255.0;
    out += "<path";
    Attr(out, "d", Escaped(p.Svg.Text()));
    Attr(out, "fill-rule", p.EvenOdd ? "evenodd" : "nonzero");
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

void WriteImage(std::string& out, const SceneImage& image) {
    const auto png = ImageEncoder::Png(PixelsOf(*image.Asset), false);
    const bool clipped = image.ClipSvg.has_value();
    if (clipped) {
        const std::string id = "clip-" + ValueRules::Hash(image.ElementId);
        out += "<defs><clipPath";
        Attr(out, "id", id);
        out += "><path";
        Attr(out, "d", Escaped(*image.ClipSvg));
        // The clip sits on a group around the image, not on the image itself, so the image's turn
        // and mirror do not move it.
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
    // SVG applies a transform list from right to left, so the picture is mirrored first and then
    // turned about the same centre.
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
        // The canvas lives only in this block, so it is gone before the encoder reads the bitmap.
        Canvas canvas(bitmap);
        const float scale = static_cast<float>(dpi) / 72.0f;
        canvas.Scale(scale, scale);
        SceneDrawing::Draw(canvas, scene, true);
    }
    const auto encoded =
        jpeg ? ImageEncoder::Jpeg(bitmap.View(), 95) : ImageEncoder::Png(bitmap.View(), false);
    return WithDensity(encoded, dpi, jpeg);
}

// Mirrors about the vertical centre line: with X 10 and W 20 the centre is 20, and the left edge
// 10 goes to -10, then 10, then 30. The leading space lets WriteImage append the result to its
// rotation.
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
    // Width and height give the physical size in millimetres while the viewBox stays in points, so
    // paths need no conversion: 72 points show as 25.4 mm.
    Number(scene.WidthPt() / RasterGeometry::kPointsPerMm, mm);
    Attr(out, "width", mm + "mm");
    mm.clear();
    Number(scene.HeightPt() / RasterGeometry::kPointsPerMm, mm);
    Attr(out, "height", mm + "mm");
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
    out += "/></clipPath></defs><g";
    Attr(out, "clip-path", "url(#paper)");
    out += '>';
    if (const auto* order = scene.Order()) {
        const SceneElements elements(scene);
        for (const std::string& id : *order) {
            const auto& parts = elements.Of(id);
            // Later SVG content covers earlier content, so within an element the paths lie below
            // its pictures.
            for (const ScenePath* p : parts.Paths) {
                WritePath(out, *p);
            }
            for (const SceneImage* image : parts.Images) {
                if (!image->Hidden) {
                    WriteImage(out, *image);
                }
            }
        }
    }
    out += "</g></svg>";
    return {out.begin(), out.end()};
}

namespace {

void PutBig32(uint8_t* p, uint32_t v) {
    p[0] = static_cast<uint8_t>(v >> 24);
    p[1] = static_cast<uint8_t>(v >> 16);
    p[2] = static_cast<uint8_t>(v >> 8);
    p[3] = static_cast<uint8_t>(v);
}

// The casts come first because a byte of 128 or more shifted by 24 would not fit an int.
uint32_t Big32(const uint8_t* p) {
    return uint32_t(p[0]) << 24 | uint32_t(p[1]) << 16 | uint32_t(p[2]) << 8 | p[3];
}

// Copies the PNG without its density chunks, or returns false when the chunk list does
// not hold together (then nothing is removed: the file is not ours to rewrite).
bool WithoutDensity(std::span<const uint8_t> png, std::vector<uint8_t>& out) {
    size_t pos = 8;
    out.assign(png.begin(), png.begin() + 8);
    while (pos + 12 <= png.size()) {
        const uint32_t length = Big32(png.data() + pos);
        // A chunk has 12 bytes around its data: length, type and CRC. The loop condition keeps the
        // subtraction from going below zero, and no sum is formed that a huge length could wrap.
        if (length > png.size() - pos - 12) {
            return false;
        }
        const size_t chunk = 12 + static_cast<size_t>(length);
        if (std::memcmp(png.data() + pos + 4, "pHYs", 4) != 0) {
            out.insert(out.end(), png.begin() + pos, png.begin() + pos + chunk);
        }
        const bool end = std::memcmp(png.data() + pos + 4, "IEND", 4) == 0;
        pos += chunk;
        if (end) {
            out.insert(out.end(), png.begin() + pos, png.end());
            return true;
        }
    }
    // No IEND was met; `out` then holds a partial copy, which WithDensity replaces.
    return false;
}

}  // namespace

// Takes the bits from the low end, hence the reflected polynomial. A count past the span is cut to
// its size, and no bytes give 0.
uint32_t SceneExport::Crc32(std::span<const uint8_t> bytes, size_t count) {
    uint32_t crc = 0xFFFFFFFFu;
    count = std::min(count, bytes.size());
    for (size_t i = 0; i < count; ++i) {
        crc ^= bytes[i];
        for (int bit = 0; bit < 8; ++bit) {
            crc = (crc & 1) ? (crc >> 1) ^ 0xEDB88320u : crc >> 1;
        }
    }
    return ~crc;
}

std::vector<uint8_t> SceneExport::WithDensity(std::span<const uint8_t> bytes, int32_t dpi,
                                              bool jpeg) {
    std::vector<uint8_t> out(bytes.begin(), bytes.end());
    if (jpeg) {
        // Start marker and JFIF segment take 20 bytes together. The density fields are 16 bits
        // wide, so a dpi outside 0 to 65535 leaves the file as it was.
        if (bytes.size() >= 20 && bytes[2] == 0xFF && bytes[3] == 0xE0 &&
            std::memcmp(bytes.data() + 6, "JFIF\0", 5) == 0 && dpi >= 0 && dpi <= 65535) {
            out[13] = 1;
            // High byte first, the same for both axes: 300 is written as 1 and 44.
            out[14] = out[16] = static_cast<uint8_t>(dpi >> 8);
            out[15] = out[17] = static_cast<uint8_t>(dpi);
        }
        return out;
    }
    if (bytes.size() <= 32 || std::memcmp(bytes.data() + 12, "IHDR", 4) != 0 ||
        std::memcmp(bytes.data() + 1, "PNG", 3) != 0) {
        return out;
    }
    // A file may already carry a density; two pHYs chunks make the file invalid, so the
    // old one goes and ours takes its place right after the header chunk.
    std::vector<uint8_t> body;
    // A header chunk shorter than its 13 bytes of data could leave too little to insert
    // after; such a file gets the density added as it is.
    if (!WithoutDensity(bytes, body) || body.size() < 33) {
        body = out;
    }
    // Length 4, type 4, data 9 and CRC 4 make 21 bytes. The data are pixels per metre for x and y,
    // about 11,811 at 300 dpi, and a unit byte, 1 for metre.
    uint8_t chunk[21];
    PutBig32(chunk, 9);
    std::memcpy(chunk + 4, "pHYs", 4);
    const auto ppm = static_cast<uint32_t>(RasterGeometry::PixelsPerMetre(dpi));
    PutBig32(chunk + 8, ppm);
    PutBig32(chunk + 12, ppm);
    chunk[16] = 1;
    PutBig32(chunk + 17, Crc32(std::span<const uint8_t>(chunk + 4, 13), 13));
    out.clear();
    out.reserve(body.size() + 21);
    // Signature 8 and header chunk 25 make 33 bytes; PNG wants pHYs before the image data.
    out.insert(out.end(), body.begin(), body.begin() + 33);
    out.insert(out.end(), chunk, chunk + 21);
    out.insert(out.end(), body.begin() + 33, body.end());
    return out;
}

void SceneExport::Number(double value, std::string& out) {
    if (!std::isfinite(value)) {
        throw std::invalid_argument("SVG number is not finite");
    }
    // The invariant custom format rounds half away from zero; to_chars rounds the exact
    // binary value half to even. They differ only on an exact tie at the tenth decimal,
    // where the product by 2e9 is an odd integer: step off the tie outwards then.
    const double p = value * 2e9;
    // fma gives the rounding error of p, so err == 0 means p is the exact product. For
    // 0.0009765625 it is 1953125, odd: to_chars alone would give 0.000976562, after the step it
    // gives 0.000976563. From 2^53 on doubles are even integers, so no tie is left to find.
    const double err = std::fma(value, 2e9, -p);
    if (err == 0 && std::fabs(p) < 9007199254740992.0 && std::fmod(std::fabs(p), 2.0) == 1.0) {
        value = std::nextafter(value, value > 0 ? INFINITY : -INFINITY);
    }
    // The longest double takes a sign, 309 digits, a point and nine decimals, 320 characters, so
    // the buffer suffices.
    char buf[400];
    auto r = std::to_chars(buf, buf + sizeof buf, value, std::chars_format::fixed, 9);
    std::string_view text(buf, static_cast<size_t>(r.ptr - buf));
    // Nine decimals were written, so the loop stops at the point at the latest: 100.000000000
    // becomes 100. and then 100.
    while (text.back() == '0') {
        text.remove_suffix(1);
    }
    if (text.back() == '.') {
        text.remove_suffix(1);
    }
    // A small negative such as -1e-12 rounds to -0.000000000 and is trimmed to this.
    if (text == "-0") {
        text = "0";
    }
    out += text;
}

}  // namespace daduz
