/*
 * Turns the bytes of an SVG icon into an ordered list of filled, coloured outlines and the
 * rectangle they cover. Compile checks the size, reads the element tree and hands the root to a
 * Walk, which descends with the inherited style, matrix and opacity as arguments. A shape becomes
 * an outline in its own units, and Paint turns that into at most one part for the fill and one for
 * the stroke, with the transform applied. The Walk gathers parts, rectangle and stroke point count
 * over the document, so one Walk serves one document. A refusal is an exception, so no partial
 * artwork is returned.
 */
#include "ui/model/icons/SvgIconCompiler.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <map>
#include <optional>
#include <span>
#include <string>

#include "core/base/Errors.h"
#include "core/base/Sha256.h"
#include "render/geometry/PathStroker.h"
#include "ui/model/icons/SvgDocument.h"
#include "ui/model/icons/SvgIconNumbers.h"

namespace daduz {

namespace {

// Visit refuses an element carrying a name outside this list. Listing a name only makes it
// accepted: "role" and "id" are let through and never read, so a new name also needs code that
// uses it.
constexpr std::array<std::string_view, 26> kAttributes = {"role",
                                                          "id",
                                                          "width",
                                                          "height",
                                                          "viewBox",
                                                          "x",
                                                          "y",
                                                          "rx",
                                                          "ry",
                                                          "cx",
                                                          "cy",
                                                          "r",
                                                          "d",
                                                          "transform",
                                                          "fill",
                                                          "stroke",
                                                          "color",
                                                          "stroke-width",
                                                          "stroke-linecap",
                                                          "stroke-linejoin",
                                                          "fill-rule",
                                                          "opacity",
                                                          "fill-opacity",
                                                          "stroke-opacity",
                                                          "stroke-miterlimit",
                                                          "style"};

// These names work both as attributes and, apart from "opacity", as entries of a style attribute.
constexpr std::array<std::string_view, 11> kStyleProperties = {
    "fill",      "stroke",  "color",        "stroke-width",   "stroke-linecap",   "stroke-linejoin",
    "fill-rule", "opacity", "fill-opacity", "stroke-opacity", "stroke-miterlimit"};

bool Contains(std::span<const std::string_view> set, std::string_view name) {
    return std::find(set.begin(), set.end(), name) != set.end();
}

// A style property that the style map carries: "opacity" only multiplies down the tree.
bool IsMappedStyle(std::string_view name) {
    return name != "opacity" && Contains(kStyleProperties, name);
}

using StyleMap = std::map<std::string, std::string, std::less<>>;

// Being noreturn, it lets callers use a value straight after the check that guards it, as Shape
// does with the path text.
[[noreturn]] void Fail(const std::string& message) {
    throw InvalidDataError(message);
}

bool IsBlank(char c) {
    return c == ' ' || (c >= '\t' && c <= '\r');
}

std::string_view Trim(std::string_view s) {
    while (!s.empty() && IsBlank(s.front())) {
        s.remove_prefix(1);
    }
    while (!s.empty() && IsBlank(s.back())) {
        s.remove_suffix(1);
    }
    return s;
}

// The view points into the document's own string, so it lives as long as the document. An absent
// attribute gives nullopt while an empty one gives an empty view, which a number reader then
// refuses.
std::optional<std::string_view> Value(const SvgDocument::Element& e, std::string_view name) {
    if (const std::string* v = e.Find(name)) {
        return std::string_view(*v);
    }
    return std::nullopt;
}

// Only absence means zero; an attribute that is present must hold a valid number.
double NumberOrZero(const SvgDocument::Element& e, std::string_view name) {
    const auto v = Value(e, name);
    return v ? SvgIconNumbers::Number(v) : 0.0;
}

// The result points into the map or into the fallback, so both must outlive it.
std::string_view Style(const StyleMap& style, std::string_view name, std::string_view fallback) {
    const auto it = style.find(name);
    return it == style.end() ? fallback : std::string_view(it->second);
}

int HexValue(char c) {
    if (c >= '0' && c <= '9') {
        return c - '0';
    }
    if (c >= 'a' && c <= 'f') {
        return c - 'a' + 10;
    }
    if (c >= 'A' && c <= 'F') {
        return c - 'A' + 10;
    }
    return -1;
}

// "#RGB", "#ARGB", "#RRGGBB" or "#AARRGGBB" (the "#" optional, alpha first) as 0xAARRGGBB.
uint32_t ParseColor(std::string_view text) {
    std::string_view s = Trim(text);
    if (!s.empty() && s.front() == '#') {
        s.remove_prefix(1);
    }
    // The length is checked before the loop below, which keeps its index within the eight digits.
    if (s.size() != 3 && s.size() != 4 && s.size() != 6 && s.size() != 8) {
        Fail("Недопустимый цвет SVG.");
    }
    std::array<int, 8> d{};
    for (size_t i = 0; i < s.size(); ++i) {
        d[i] = HexValue(s[i]);
        // Colour names end here at the latest: "red" has an accepted length, but 'r' is no hex
        // digit.
        if (d[i] < 0) {
            Fail("Недопустимый цвет SVG.");
        }
    }
    uint32_t a = 0xFF, r = 0, g = 0, b = 0;
    switch (s.size()) {
        case 3:
            // Multiplying by 17 doubles a digit: 0x8 * 17 = 0x88, so "#F80" reads as FF, 88, 00
            // with full alpha.
            r = d[0] * 17, g = d[1] * 17, b = d[2] * 17;
            break;
        case 4:
            a = d[0] * 17, r = d[1] * 17, g = d[2] * 17, b = d[3] * 17;
            break;
        case 6:
            r = d[0] * 16 + d[1], g = d[2] * 16 + d[3], b = d[4] * 16 + d[5];
            break;
        default:
            a = d[0] * 16 + d[1], r = d[2] * 16 + d[3], g = d[4] * 16 + d[5], b = d[6] * 16 + d[7];
            break;
    }
    return a << 24 | r << 16 | g << 8 | b;
}

// The four-cubic approximation of a quarter ellipse.
constexpr double kKappa = 0.5522847498307936;

// Starts at the rightmost point and goes round through cy + ry, one cubic for each quarter.
// Control points lie kKappa times the radius from the quarter's ends: a radius of 10 puts them
// 5.52 away. Sums are made in double and narrowed once per coordinate.
void AddOval(VectorPath& p, double cx, double cy, double rx, double ry) {
    const double kx = rx * kKappa, ky = ry * kKappa;
    auto f = [](double v) { return static_cast<float>(v); };
    p.MoveTo(f(cx + rx), f(cy));
    p.CubicTo(f(cx + rx), f(cy + ky), f(cx + kx), f(cy + ry), f(cx), f(cy + ry));
    p.CubicTo(f(cx - kx), f(cy + ry), f(cx - rx), f(cy + ky), f(cx - rx), f(cy));
    p.CubicTo(f(cx - rx), f(cy - ky), f(cx - kx), f(cy - ry), f(cx), f(cy - ry));
    p.CubicTo(f(cx + kx), f(cy - ry), f(cx + rx), f(cy - ky), f(cx + rx), f(cy));
    p.Close();
}

// The caller must have limited rx to half of w and ry to half of h, otherwise the straight edges
// would run backwards.
void AddRoundRect(VectorPath& p, double x, double y, double w, double h, double rx, double ry) {
    auto f = [](double v) { return static_cast<float>(v); };
    // Rounding needs both radii; if either is zero the corners are square.
    if (!(rx > 0 && ry > 0)) {
        p.AddRect({f(x), f(y), f(x + w), f(y + h)});
        return;
    }
    // Here r and b are the right and bottom edges, not radii.
    const double kx = rx * kKappa, ky = ry * kKappa, r = x + w, b = y + h;
    p.MoveTo(f(x + rx), f(y));
    p.LineTo(f(r - rx), f(y));
    p.CubicTo(f(r - rx + kx), f(y), f(r), f(y + ry - ky), f(r), f(y + ry));
    p.LineTo(f(r), f(b - ry));
    p.CubicTo(f(r), f(b - ry + ky), f(r - rx + kx), f(b), f(r - rx), f(b));
    p.LineTo(f(x + rx), f(b));
    p.CubicTo(f(x + rx - kx), f(b), f(x), f(b - ry + ky), f(x), f(b - ry));
    p.LineTo(f(x), f(y + ry));
    p.CubicTo(f(x), f(y + ry - ky), f(x + rx - kx), f(y), f(x + rx), f(y));
    p.Close();
}

// True for a path without points.
bool AllFinite(const VectorPath& p) {
    return std::all_of(p.Points().begin(), p.Points().end(),
                       [](PointF q) { return std::isfinite(q.X) && std::isfinite(q.Y); });
}

using Rect = VectorIconArtwork::Rect;

// A rectangle without width and height adds nothing to a union.
Rect Union(const Rect& a, const Rect& b) {
    // Both sizes must be zero to be ignored: a flat rectangle 10 wide and 0 high still extends the
    // union.
    if (a.Width == 0 && a.Height == 0) {
        return b;
    }
    if (b.Width == 0 && b.Height == 0) {
        return a;
    }
    // Works on edges, then goes back to sizes: {0, 0, 4, 4} with {2, 2, 6, 1} gives {0, 0, 8, 4}.
    const double l = std::min(a.X, b.X), t = std::min(a.Y, b.Y);
    const double r = std::max(a.X + a.Width, b.X + b.Width);
    const double btm = std::max(a.Y + a.Height, b.Y + b.Height);
    return {l, t, r - l, btm - t};
}

// Holds a reference to the document, which must outlive it. The results are complete only after
// Visit has returned for the root.
class Walk {
  public:
    explicit Walk(const SvgDocument& doc) : doc_(doc) {}

    // Goes depth first in document order, so parts come out in the order they are to be painted.
    // Each call makes its own style, matrix and opacity, so nothing set on an element reaches its
    // siblings.
    void Visit(uint32_t index, const StyleMap& inherited, const IconMatrix& parentMatrix,
               double parentOpacity) {
        const SvgDocument::Element& e = doc_.At(index);
        // Comes before the attribute check, so a title may carry attributes that are refused
        // elsewhere.
        if (e.Local == "title") {
            return;
        }
        for (const SvgDocument::Attribute& a : e.Attributes) {
            if (!Contains(kAttributes, a.Local)) {
                Fail("Неподдерживаемое свойство SVG: " + a.FullName());
            }
        }
        // Three layers, the later winning: inherited values, the element's own attributes, then
        // its style attribute. With fill="#F00" and style="fill:#00F" the shape is blue.
        StyleMap style = inherited;
        for (const SvgDocument::Attribute& a : e.Attributes) {
            if (IsMappedStyle(a.Local)) {
                style[a.Local] = a.Value;
            }
        }
        if (const auto text = Value(e, "style")) {
            ApplyStyleAttribute(*text, style);
        }
        // Taken from the attribute alone, since the style map never holds it. A shape at 0.5
        // inside a group at 0.5 is painted at 0.25.
        const auto opacityText = Value(e, "opacity");
        const double opacity =
            (opacityText ? SvgIconNumbers::Number(opacityText) : 1.0) * parentOpacity;
        if (opacity < 0 || opacity > 1) {
            Fail("Недопустимая прозрачность SVG.");
        }
        // The element's own transform stands on the right, so it applies to a point before its
        // ancestors' transforms.
        const IconMatrix matrix = parentMatrix * SvgIconNumbers::Transform(Value(e, "transform"));
        if (e.Local == "svg" || e.Local == "g") {
            for (uint32_t child : e.Children) {
                Visit(child, style, matrix, opacity);
            }
            return;
        }
        Shape(e, style, matrix, opacity);
    }

    // Ask this before using Ink, which means nothing until a part has been added.
    bool HasInk() const { return inkSeen_; }
    const Rect& Ink() const { return ink_; }
    // Not const, so that Compile can move the parts out.
    std::vector<VectorIconPart>& Parts() { return parts_; }

  private:
    // Changes the map in place, and a property named twice keeps its last value. Values are only
    // stored here; Paint checks them when it needs them, so a bad stroke width goes unnoticed
    // while the stroke is "none".
    static void ApplyStyleAttribute(std::string_view text, StyleMap& style) {
        size_t start = 0;
        // The bound includes text.size() so that a trailing ";" is handled: in "fill:#000;" the
        // first entry ends at 9, start becomes 10, the empty entry is skipped and start becomes
        // 11. Without a ";" the min turns npos into the text's end.
        while (start <= text.size()) {
            const size_t end = std::min(text.find(';', start), text.size());
            const std::string_view entry = text.substr(start, end - start);
            start = end + 1;
            if (entry.empty()) {
                continue;
            }
            const size_t colon = entry.find(':');
            if (colon == std::string_view::npos) {
                Fail("Неподдерживаемый стиль SVG.");
            }
            const std::string_view name = Trim(entry.substr(0, colon));
            // This refuses "opacity" too, which is accepted only as an attribute.
            if (!IsMappedStyle(name)) {
                Fail("Неподдерживаемый стиль SVG.");
            }
            style[std::string(name)] = std::string(Trim(entry.substr(colon + 1)));
        }
    }

    // Builds the outline in the element's own coordinates and leaves the matrix to Paint, because
    // a stroke has to be widened before it is transformed.
    void Shape(const SvgDocument::Element& e, const StyleMap& style, const IconMatrix& matrix,
               double opacity) {
        VectorPath outline;
        if (e.Local == "path") {
            const auto d = Value(e, "d");
            if (!d) {
                Fail("Нет пути SVG.");
            }
            auto parsed = VectorPath::FromSvg(*d);
            if (!parsed) {
                Fail("Некорректный путь SVG.");
            }
            outline = std::move(*parsed);
        } else if (e.Local == "rect") {
            const double x = NumberOrZero(e, "x"), y = NumberOrZero(e, "y");
            const double w = NumberOrZero(e, "width"), h = NumberOrZero(e, "height");
            const auto rxText = Value(e, "rx"), ryText = Value(e, "ry");
            // A missing radius takes the other's value: rx="4" alone rounds the corners by 4 both
            // ways.
            const double rx = rxText   ? SvgIconNumbers::Number(rxText)
                              : ryText ? SvgIconNumbers::Number(ryText)
                                       : 0.0;
            const double ry = ryText ? SvgIconNumbers::Number(ryText) : rx;
            if (w < 0 || h < 0 || rx < 0 || ry < 0) {
                Fail(SvgIconCompiler::kInvalidData);
            }
            // Radii stop at half the side: rx 8 on a width of 10 becomes 5, and the top edge
            // shrinks to a point.
            AddRoundRect(outline, x, y, w, h, std::min(rx, w / 2), std::min(ry, h / 2));
        } else if (e.Local == "circle") {
            const double cx = NumberOrZero(e, "cx"), cy = NumberOrZero(e, "cy");
            const double r = NumberOrZero(e, "r");
            if (r < 0) {
                Fail(SvgIconCompiler::kInvalidData);
            }
            // A zero radius leaves the outline without points.
            if (r > 0) {
                AddOval(outline, cx, cy, r, r);
            }
        } else if (e.Local == "ellipse") {
            const double cx = NumberOrZero(e, "cx"), cy = NumberOrZero(e, "cy");
            const double rx = NumberOrZero(e, "rx"), ry = NumberOrZero(e, "ry");
            if (rx < 0 || ry < 0) {
                Fail(SvgIconCompiler::kInvalidData);
            }
            AddOval(outline, cx, cy, rx, ry);
        } else {
            Fail("Неподдерживаемый узел SVG: " + e.Local);
        }
        // This limit holds for one shape and is tested before stroking, whose cost depends on the
        // point count.
        if (outline.PointCount() > SvgIconCompiler::kMaxPoints) {
            Fail("Слишком сложный путь SVG.");
        }
        const bool evenOdd = Style(style, "fill-rule", "") == "evenodd";
        // Must be set before painting, since the fill copies the outline together with its rule.
        outline.SetEvenOdd(evenOdd);
        // The fill goes first so that the stroke lies over it. With neither property given, a
        // shape is filled black and not stroked.
        Paint(style, "fill", "#000000", opacity, matrix, outline);
        Paint(style, "stroke", "none", opacity, matrix, outline);
    }

    // Adds one part, or returns early without touching the parts or the ink when there is nothing
    // to see.
    void Paint(const StyleMap& style, std::string_view kind, std::string_view fallback,
               double opacity, const IconMatrix& matrix, const VectorPath& outline) {
        std::string_view paint = Style(style, kind, fallback);
        if (paint == "none") {
            return;
        }
        // Resolved through the inherited "color", so a group can set the colour for its shapes.
        if (paint == "currentColor") {
            paint = Style(style, "color", "#000000");
        }
        const uint32_t color = ParseColor(paint);
        const bool fill = kind == "fill";
        // The opacity of this kind of paint times the one accumulated down the tree; the colour's
        // own alpha joins below. An opaque colour at 0.5 gives 127.5, which rounds to 128.
        const double product =
            SvgIconNumbers::Number(Style(style, fill ? "fill-opacity" : "stroke-opacity", "1")) *
            opacity;
        if (product < 0 || product > 1) {
            Fail(SvgIconCompiler::kInvalidData);
        }
        // Ties go to the even neighbour (the default rounding mode).
        const auto alpha = static_cast<uint32_t>(std::nearbyint((color >> 24) * product));
        // Leaves before any stroke work, so an invisible stroke costs no points and its width, cap
        // and join are not read.
        if (alpha == 0) {
            return;
        }
        const Affine affine = matrix.ToAffine();
        VectorPath shape;
        if (fill) {
            shape = outline;
        } else {
            StrokeStyle stroke;
            stroke.Width =
                static_cast<float>(SvgIconNumbers::Number(Style(style, "stroke-width", "1")));
            const std::string_view cap = Style(style, "stroke-linecap", "butt");
            const std::string_view join = Style(style, "stroke-linejoin", "miter");
            stroke.MiterLimit =
                static_cast<float>(SvgIconNumbers::Number(Style(style, "stroke-miterlimit", "4")));
            if (cap == "butt") {
                stroke.Cap = StrokeCap::Butt;
            } else if (cap == "round") {
                stroke.Cap = StrokeCap::Round;
            } else if (cap == "square") {
                stroke.Cap = StrokeCap::Square;
            } else {
                Fail(SvgIconCompiler::kInvalidData);
            }
            if (join == "miter") {
                stroke.Join = StrokeJoin::Miter;
            } else if (join == "round") {
                stroke.Join = StrokeJoin::Round;
            } else if (join == "bevel") {
                stroke.Join = StrokeJoin::Bevel;
            } else {
                Fail(SvgIconCompiler::kInvalidData);
            }
            if (stroke.Width < 0) {
                Fail(SvgIconCompiler::kInvalidData);
            }
            // A zero width is valid and draws nothing, unlike a negative one.
            if (stroke.Width == 0) {
                return;
            }
            // The stroke is outlined in the element's own units: keep its curves within
            // 1/40 of an icon unit (a tenth of a pixel with a 24-unit icon drawn at 96
            // pixels) once the element's transform has scaled it, or within 1/10,000 of
            // the shape's own size when that is coarser (a huge shape is drawn scaled down).
            const double scale =
                std::max(std::hypot(matrix.A, matrix.B), std::hypot(matrix.C, matrix.D));
            // The stroke width is added to the longer side below, so a straight line, whose own
            // box may be flat, still has a size.
            const RectF own = outline.TightBounds();
            const double size =
                std::max(double(own.Right) - own.Left, double(own.Bottom) - own.Top) + stroke.Width;
            // A 24-unit shape scaled by 2 gets max(0.025 / 2, 0.0024) = 0.0125; a 1000-unit one at
            // the same scale gets 0.1. A zero scale must not divide, so it takes the coarsest
            // value of the clamp, 1.0.
            const float tolerance = static_cast<float>(
                std::max(std::clamp(scale > 0 ? 0.025 / scale : 1.0, 1e-4, 1.0), size * 1e-4));
            // Failures of the stroker are turned into the InvalidDataError that callers of Compile
            // expect.
            try {
                // The pieces, not their union: the union's cost grows with the square of a
                // stroke's overlaps with itself, and a non-zero fill covers the same area.
                shape = PathStroker::StrokePieces(outline, stroke, tolerance);
            } catch (const std::exception&) {
                Fail("Не удалось сохранить контур SVG.");
            }
            if (!AllFinite(shape)) {
                Fail("Не удалось сохранить контур SVG.");
            }
            // The sum runs over the whole document, so many modest strokes can reach the limit
            // together. It is tested once the outline exists, as its size is not known earlier.
            strokePoints_ += size_t(shape.PointCount());
            if (strokePoints_ > SvgIconCompiler::kMaxStrokePoints) {
                Fail("Слишком сложный путь SVG.");
            }
        }
        // The rule is taken from shape, not outline: stroke pieces overlap, and an even-odd fill
        // would punch holes where they do.
        VectorPath placed = shape.Transformed(affine);
        placed.SetEvenOdd(shape.EvenOdd());
        // A transform can carry finite numbers past the single-precision range.
        if (!AllFinite(placed)) {
            Fail("Не удалось сохранить контур SVG.");
        }
        const RectF b = placed.TightBounds();
        // Four zero edges count as nothing drawn, so neither a part nor ink is recorded.
        if (b.Left == 0 && b.Top == 0 && b.Right == 0 && b.Bottom == 0) {
            return;
        }
        const Rect bounds{b.Left, b.Top, double(b.Right) - b.Left, double(b.Bottom) - b.Top};
        // The first bounds are taken as they are, so the initial ink_ never enters a union.
        ink_ = inkSeen_ ? Union(ink_, bounds) : bounds;
        inkSeen_ = true;
        // Alpha fits its byte because the colour's alpha is at most 255 and the product at most 1.
        const uint32_t argb = alpha << 24 | (color & 0x00FFFFFF);
        // The text and the fill rule are read before the call that moves placed: the order in
        // which arguments are evaluated is unspecified, so reading them inside it could meet a
        // moved-from path.
        std::string data = placed.ToSvg();
        const bool evenOdd = placed.EvenOdd();
        parts_.emplace_back(std::move(data), argb, evenOdd, std::move(placed));
    }

    const SvgDocument& doc_;
    std::vector<VectorIconPart> parts_;
    bool inkSeen_ = false;
    Rect ink_;
    // Total over all strokes visited so far, never reset.
    size_t strokePoints_ = 0;
};

}  // namespace

// Checks run from cheap to costly: the size before parsing, the structure before walking.
VectorIconArtwork SvgIconCompiler::Compile(std::string_view bytes) {
    if (bytes.size() > kMaxBytes) {
        Fail("SVG превышает лимит.");
    }
    const SvgDocument doc = SvgDocument::Read(bytes);
    // The element limit also bounds the recursion of Visit, whose depth cannot exceed the number
    // of elements.
    if (doc.Root().Local != "svg" || doc.DescendantCount() > kMaxElements) {
        Fail("Недопустимая структура SVG.");
    }
    Walk walk(doc);
    walk.Visit(0, {}, IconMatrix{}, 1.0);
    // A flat drawing is refused as well as an empty one. The negated comparisons would also catch
    // a NaN size.
    if (!walk.HasInk() || !(walk.Ink().Width > 0) || !(walk.Ink().Height > 0) ||
        walk.Parts().empty()) {
        Fail("Пустой значок SVG.");
    }
    VectorIconArtwork art;
    // Hashes the input bytes, not the drawing, so a change of white space alone gives another
    // hash.
    art.Hash = Sha256::Hex(bytes);
    // Kept as text and not parsed here; if it is absent, the artwork keeps its initial value.
    if (const std::string* viewBox = doc.Root().Find("viewBox")) {
        art.ViewBox = *viewBox;
    }
    art.Ink = walk.Ink();
    // Empties the walk's list, so the test for an empty icon has to come earlier.
    art.Parts = std::move(walk.Parts());
    return art;
}

}  // namespace daduz
