// Line breaking, alignment and glyph outlines of TextEngine::Layout.
#include "render/text/TextEngine.h"

#include <algorithm>

#include "core/base/Errors.h"
#include "core/json/ValueRules.h"
#include "render/geometry/PathOps.h"
#include "render/geometry/RenderNumbers.h"
#include "render/text/TextElementValues.h"

namespace daduz {

namespace {

struct Line {
    std::u16string_view text;
    int32_t start;
    bool soft;
};

// The box of the path's points, control points included: cheaper than the ink's and never
// smaller, so no glyph that reaches into the frame is passed over.
RectF PointBox(const VectorPath& path) {
    if (path.Points().empty()) {
        return {};
    }
    RectF box{path.Points()[0].X, path.Points()[0].Y, path.Points()[0].X, path.Points()[0].Y};
    for (const PointF& p : path.Points()) {
        box = {std::min(box.Left, p.X), std::min(box.Top, p.Y), std::max(box.Right, p.X),
               std::max(box.Bottom, p.Y)};
    }
    return box;
}

double SumAdvances(const std::vector<GlyphRecord>& glyphs) {
    double sum = 0;
    for (const auto& g : glyphs) {
        sum += g.AdvanceX;
    }
    return sum;
}

}  // namespace

std::vector<GlyphRecord> TextEngine::ShapeLine(std::u16string_view line, const FontBytes& face,
                                               float size, float spacing) {
    auto glyphs = Shape(line, face, nullptr, std::nullopt, size);
    for (size_t k = 0; k + 1 < glyphs.size(); ++k) {
        if (glyphs[k + 1].Cluster != glyphs[k].Cluster) {
            glyphs[k].AdvanceX =
                RenderNumbers::Single(static_cast<double>(glyphs[k].AdvanceX) + spacing);
        }
    }
    return glyphs;
}

std::map<int32_t, float> TextEngine::FitMetrics(std::u16string_view window, const FontBytes& face,
                                                int rank, float size, float spacing) {
    std::set<int32_t> safe;
    const auto glyphs = Shape(window, face, &safe, LanguageName(rank), size);
    for (size_t k = 1; k < glyphs.size(); ++k) {
        if (glyphs[k].Cluster < glyphs[k - 1].Cluster) {
            safe.clear();
            break;
        }
    }
    std::map<int32_t, float> result;
    const auto length = static_cast<int32_t>(window.size());
    double sum = 0;
    const size_t n = glyphs.size();
    for (size_t k = 0; k < n; ++k) {
        const bool endsCluster = k == n - 1 || glyphs[k + 1].Cluster != glyphs[k].Cluster;
        double f = glyphs[k].AdvanceX;
        if (endsCluster) {
            const int32_t next = k == n - 1 ? length : static_cast<int32_t>(glyphs[k + 1].Cluster);
            if (next == length || safe.count(next) != 0) {
                result[next] = RenderNumbers::Single(sum + glyphs[k].AdvanceX);
            }
            if (k < n - 1) {
                f = RenderNumbers::Single(static_cast<double>(glyphs[k].AdvanceX) + spacing);
            }
        }
        sum += f;
    }
    return result;
}

TextLayoutResult TextEngine::LayoutNow(const std::string& ownerId, std::u16string_view text,
                                       int32_t glyphLimit, ITextBudget& budget,
                                       const JsonValue* element, float x, float y, float width,
                                       float height, float fontSize) {
    if (glyphLimit > kGlyphLimit) {
        throw PraloError("GLYPH_LIMIT", "");
    }
    RenderNumbers::Single(static_cast<double>(fontSize) * 1.2);
    RenderNumbers::Single(static_cast<double>(x) + width);
    RenderNumbers::Single(static_cast<double>(y) + height);

    const auto face = Resolve(element);
    const bool bold = TextElementValues::Flag(element, "bold", false);
    const bool italic = TextElementValues::Flag(element, "italic", false);
    const bool wraps = TextElementValues::Flag(element, "wraps", true);
    const float spacing = RenderNumbers::Single(TextElementValues::Number(element, "kerningPt", 0));

    const auto elements = Elements(text);
    const auto N = static_cast<int32_t>(elements.size());
    auto unitsOf = [&](int32_t i) {
        return text.substr(static_cast<size_t>(elements[i].Offset),
                           static_cast<size_t>(elements[i].Length));
    };
    auto isHard = [&](int32_t i) {
        const auto e = unitsOf(i);
        return e == u"\n" || e == u"\r\n" || e == u"\r";
    };
    auto isBreak = [&](int32_t i) {
        const auto e = unitsOf(i);
        return e == u" " || std::any_of(e.begin(), e.end(), [](char16_t u) { return u > 0x2E7F; });
    };
    auto offset = [&](int32_t i) { return elements[i].Offset; };
    auto endOf = [&](int32_t i) { return elements[i].Offset + elements[i].Length; };

    TextLayoutResult result;
    std::vector<Line> lines;
    int32_t pos = 0;
    while (pos < N) {
        int32_t i = pos, lastBreak = -1, windowEnd = pos, window = 64;
        int rank = 0, metricsRank = 0;
        std::map<int32_t, float> metrics;
        auto recompute = [&] {
            const auto windowText =
                text.substr(static_cast<size_t>(offset(pos)),
                            static_cast<size_t>(endOf(windowEnd - 1) - offset(pos)));
            metrics = FitMetrics(windowText, *face, rank, fontSize, spacing);
            metricsRank = rank;
        };
        while (i < N && !isHard(i)) {
            float lineWidth = 0;
            if (wraps) {
                rank = std::max(rank, LanguageRank(unitsOf(i)));
                const int32_t end = endOf(i);
                if (i >= windowEnd) {
                    windowEnd = i;
                    while (windowEnd < std::min(pos + window, N) && !isHard(windowEnd)) {
                        ++windowEnd;
                    }
                    window = std::min(2 * window, N);
                    recompute();
                } else if (rank != metricsRank) {
                    recompute();
                }
                const auto hit = metrics.find(end - offset(pos));
                if (hit != metrics.end()) {
                    lineWidth = hit->second;
                } else {
                    const auto candidate = text.substr(static_cast<size_t>(offset(pos)),
                                                       static_cast<size_t>(end - offset(pos)));
                    lineWidth = RenderNumbers::Single(
                        SumAdvances(ShapeLine(candidate, *face, fontSize, spacing)));
                }
            }
            if (wraps && lineWidth > width) {
                if (lastBreak >= pos) {
                    i = lastBreak + 1;
                } else if (i == pos) {
                    i = pos + 1;
                }
                break;
            }
            if (isBreak(i)) {
                lastBreak = i;
            }
            ++i;
        }
        if (i == pos && !isHard(i)) {
            throw PraloError("TEXT_NONFIT", "");
        }
        const int32_t start = offset(pos);
        const int32_t stop = i < N ? offset(i) : static_cast<int32_t>(text.size());
        const int32_t lineEnd = i > pos ? endOf(i - 1) : start;
        lines.push_back(
            {text.substr(static_cast<size_t>(start), static_cast<size_t>(lineEnd - start)), start,
             i < N && !isHard(i)});
        result.LineEnds.push_back(stop);
        pos = i + (i < N && isHard(i) ? 1 : 0);
    }

    // Vertical metrics; a text that needs the fallback face makes room for its extent.
    const FontMetrics m = face->Face().Metrics(fontSize);
    float A = m.ascent, D = m.descent;
    const bool needsFallback = std::any_of(
        text.begin(), text.end(), [&](char16_t u) { return face->Face().GlyphFor(u) == 0; });
    if (needsFallback) {
        const FontMetrics f = fallback_->Face().Metrics(fontSize);
        A = std::min(A, f.ascent);
        D = std::max(D, f.descent);
    }
    const float E = D - A;
    const float F = std::max(fontSize * 1.2f, E + std::max(m.leading, 0.0f));
    const float pitch =
        RenderNumbers::Single(static_cast<double>(RenderNumbers::Single(
                                  TextElementValues::Number(element, "lineSpacing", 0))) +
                              F);
    // Single-precision sums step by step, as every coordinate of the layout.
    const float block =
        lines.empty() ? 0.0f
                      : RenderNumbers::Single(static_cast<float>(lines.size() - 1) * pitch + E);
    const std::string vertical =
        TextElementValues::String(element, "verticalAlignment").value_or("top");
    float t = 0;
    if (vertical == "middle") {
        t = (height - block) * 0.5f;
    } else if (vertical == "bottom") {
        t = height - block;
    }
    float baseline = RenderNumbers::Single(y - A + t);

    const std::string horizontal =
        TextElementValues::String(element, "horizontalAlignment").value_or("left");
    const bool underline = TextElementValues::Flag(element, "underline", false);
    const bool strike = TextElementValues::Flag(element, "strikethrough", false);
    const RectF frame{x, y, x + width, y + height};
    VectorPath frameRect;
    frameRect.AddRect(frame);

    for (const Line& line : lines) {
        const auto glyphs = ShapeLine(line.text, *face, fontSize, spacing);
        const float lineWidth = RenderNumbers::Single(SumAdvances(glyphs));
        float o = 0;
        if (horizontal == "center") {
            o = (width - lineWidth) * 0.5f;
        } else if (horizontal == "right") {
            o = width - lineWidth;
        }
        const float start = RenderNumbers::Single(static_cast<double>(x) + o);
        float pen = start;
        const auto spaces = std::count(line.text.begin(), line.text.end(), u' ');
        float extra = 0;
        if (horizontal == "justify" && line.soft && spaces > 0) {
            extra = std::max(width - lineWidth, 0.0f) / static_cast<float>(spaces);
        }
        for (const auto& g : glyphs) {
            if (result.Glyphs.size() >= static_cast<size_t>(std::max(glyphLimit, 0))) {
                throw PraloError("GLYPH_LIMIT", "");
            }
            const FontBytes& glyphFace = g.FontHash == face->Digest() ? *face : *fallback_;
            const Typeface& typeface = glyphFace.Face();
            const bool embolden = bold && typeface.Weight() < 700;
            const float skew = italic && typeface.IsUpright() ? -0.2f : 0.0f;
            VectorPath outline = typeface.Outline(g.Glyph, fontSize, embolden, skew);
            budget.Reserve(4096);
            const float gx = RenderNumbers::Single(static_cast<double>(pen) + g.OffsetX);
            const float gy = RenderNumbers::Single(static_cast<double>(baseline) - g.OffsetY);
            if (!outline.IsEmpty()) {
                const RectF b = PointBox(outline);
                if (b.Left + gx < frame.Right && b.Right + gx > frame.Left &&
                    b.Top + gy < frame.Bottom && b.Bottom + gy > frame.Top) {
                    budget.Path(outline.BudgetPoints());
                    const VectorPath placedOutline = outline.Transformed(Affine::Translate(gx, gy));
                    RenderNumbers::Path(placedOutline.BudgetPoints());
                    // A glyph wholly inside the frame keeps its curves; one on an edge is cut.
                    const RectF pb = placedOutline.TightBounds();
                    const bool inside = pb.Left >= frame.Left && pb.Right <= frame.Right &&
                                        pb.Top >= frame.Top && pb.Bottom <= frame.Bottom;
                    const VectorPath clipped =
                        inside ? placedOutline : PathOps::Intersect(placedOutline, frameRect);
                    if (!clipped.IsEmpty()) {
                        result.Paths.push_back({ownerId, "glyph", SvgPathData(clipped), 0, std::nullopt,
                                                clipped.EvenOdd()});
                    }
                }
            }
            GlyphRecord placed = g;
            placed.Cluster = static_cast<uint32_t>(line.start) + g.Cluster;
            placed.X = pen;
            placed.Y = baseline;
            result.Glyphs.push_back(std::move(placed));
            pen = RenderNumbers::Single(static_cast<double>(pen) + g.AdvanceX);
            if (g.Cluster < line.text.size() && line.text[g.Cluster] == u' ') {
                pen = RenderNumbers::Single(static_cast<double>(pen) + extra);
            }
        }
        auto bar = [&](float offsetY, float thickness) {
            const float right = std::min(x + width, start + std::max(pen - start, 0.0f));
            const float left = std::max(start, x);
            if (!(right > left)) {
                return;
            }
            const float top = std::max(y, baseline + offsetY);
            const float bottom =
                std::min(y + height, baseline + offsetY + std::max(thickness, 0.1f));
            if (!(top < bottom)) {
                return;
            }
            VectorPath rect;
            rect.AddRect({left, top, right, bottom});
            budget.Path(rect.BudgetPoints());
            result.Paths.push_back({ownerId, "decoration", SvgPathData(rect), 0, std::nullopt, false});
        };
        if (underline) {
            bar(m.underlineValid ? m.underlinePosition : fontSize * 0.1f,
                m.underlineValid ? m.underlineThickness : fontSize * 0.05f);
        }
        if (strike) {
            bar(m.strikeoutValid ? m.strikeoutPosition : fontSize * -0.3f,
                m.strikeoutValid ? m.strikeoutThickness : fontSize * 0.05f);
        }
        baseline = RenderNumbers::Single(static_cast<double>(baseline) + pitch);
    }
    return result;
}

}  // namespace daduz
