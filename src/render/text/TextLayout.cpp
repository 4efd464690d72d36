// Line breaking, alignment and glyph outlines of TextEngine::Layout.
#include "render/text/TextEngine.h"

#include <hb.h>
#include <unicode/utf16.h>

#include <algorithm>
#include <deque>
#include <optional>
#include <set>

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
    // The line as its window shaped it, when the window was the line itself: the same
    // glyphs, not shaped again.
    std::optional<std::vector<GlyphRecord>> shaped;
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

// What a line counts for one glyph of a shaping: its advance, with the letter spacing
// when another cluster follows it.
float Term(const std::vector<GlyphRecord>& glyphs, size_t k, float spacing) {
    if (k + 1 < glyphs.size() && glyphs[k + 1].Cluster != glyphs[k].Cluster) {
        return RenderNumbers::Single(static_cast<double>(glyphs[k].AdvanceX) + spacing);
    }
    return glyphs[k].AdvanceX;
}

// How far back from an unsafe break the rest of a line is shaped again when no safe
// point is near, in UTF-16 units.
constexpr int32_t kContext = 32;

// Whether glyphs [from, to) of `a` are glyphs of `b` from `at` on, with the same advances
// and faces and clusters that differ by `shift` (a's cluster = b's + shift).
bool SameGlyphs(const std::vector<GlyphRecord>& a, size_t from, size_t to,
                const std::vector<GlyphRecord>& b, size_t at, int64_t shift) {
    if (to - from > b.size() - std::min(at, b.size())) {
        return false;
    }
    for (size_t k = from; k < to; ++k, ++at) {
        const GlyphRecord& x = a[k];
        const GlyphRecord& y = b[at];
        if (x.Glyph != y.Glyph || x.AdvanceX != y.AdvanceX || x.FontHash != y.FontHash ||
            static_cast<int64_t>(x.Cluster) != static_cast<int64_t>(y.Cluster) + shift) {
            return false;
        }
    }
    return true;
}

bool Strong(hb_script_t script) {
    return script != HB_SCRIPT_COMMON && script != HB_SCRIPT_INHERITED &&
           script != HB_SCRIPT_UNKNOWN && script != HB_SCRIPT_INVALID;
}

// One shaping of the text from a line's start to the end of its window, kept for the
// candidates that end inside it: the widths of the prefixes that end at a safe break (and
// of the whole), and the points where a prefix ending elsewhere may be shaped again from.
struct LineWindow {
    std::map<int32_t, float> widths;

    // A cluster start of the shaping: the glyphs before it and the sum the line counts for
    // them. Safe: HarfBuzz may break there.
    struct Point {
        int32_t offset;
        size_t glyph;
        double before;
        bool safe;
    };
    std::vector<Point> points;  // ascending; none when clusters run backwards
    std::vector<GlyphRecord> glyphs;

    // Per code unit: the run (one face) it is in, and the first letter of a real script at
    // or after it in that run (its offset, or the run's end). The shaper takes a run's
    // script from its first such letter.
    std::vector<int32_t> runEnd;
    std::vector<int32_t> nextStrong;
    std::vector<hb_script_t> scriptAt;
    std::vector<int32_t> runStart;

    hb_script_t ScriptFrom(int32_t from, int32_t limit) const {
        const int32_t q = nextStrong[static_cast<size_t>(from)];
        return q < limit ? scriptAt[static_cast<size_t>(q)] : HB_SCRIPT_INVALID;
    }

    // A prefix ending at `end` shapes as the glyphs before point p followed by the text from
    // p to `end` shaped on its own only if each side gets the script the whole run got: the
    // shaper takes a run's script from its first letter of a real script. So the piece
    // after p must reach the first such letter after p and that letter must be of the
    // run's script. The smallest end past which p may be shaped again from (-1: any end;
    // none: never).
    std::optional<int32_t> NeededEnd(const Point& p) const {
        const auto at = static_cast<size_t>(p.offset);
        if (p.offset == 0 || runStart[at] == p.offset) {
            return -1;
        }
        const hb_script_t run = ScriptFrom(runStart[at], runEnd[at]);
        const int32_t q = nextStrong[at];
        if (q >= runEnd[at]) {
            return run == HB_SCRIPT_INVALID ? std::optional<int32_t>(-1) : std::nullopt;
        }
        return scriptAt[static_cast<size_t>(q)] == run ? std::optional<int32_t>(q) : std::nullopt;
    }
};

// A line's glyphs with the letter spacing after each cluster but the last.
std::vector<GlyphRecord> WithSpacing(std::vector<GlyphRecord> glyphs, float spacing) {
    for (size_t k = 0; k + 1 < glyphs.size(); ++k) {
        if (glyphs[k + 1].Cluster != glyphs[k].Cluster) {
            glyphs[k].AdvanceX =
                RenderNumbers::Single(static_cast<double>(glyphs[k].AdvanceX) + spacing);
        }
    }
    return glyphs;
}

LineWindow ShapeWindow(TextEngine& engine, std::u16string_view window, const FontBytes& face,
                       int rank, float size, float spacing) {
    LineWindow w;
    std::set<int32_t> safe;
    w.glyphs = engine.Shape(window, face, &safe, TextEngine::LanguageName(rank), size);
    const auto& glyphs = w.glyphs;
    bool backwards = false;
    for (size_t k = 1; k < glyphs.size(); ++k) {
        if (glyphs[k].Cluster < glyphs[k - 1].Cluster) {
            backwards = true;
            break;
        }
    }
    if (backwards) {
        safe.clear();
    }
    const auto length = static_cast<int32_t>(window.size());
    double sum = 0;
    const size_t n = glyphs.size();
    for (size_t k = 0; k < n; ++k) {
        if (!backwards && (k == 0 || glyphs[k].Cluster != glyphs[k - 1].Cluster)) {
            const auto offset = static_cast<int32_t>(glyphs[k].Cluster);
            w.points.push_back({offset, k, sum, safe.count(offset) != 0});
        }
        const bool endsCluster = k == n - 1 || glyphs[k + 1].Cluster != glyphs[k].Cluster;
        if (endsCluster) {
            const int32_t next = k == n - 1 ? length : static_cast<int32_t>(glyphs[k + 1].Cluster);
            if (next == length || safe.count(next) != 0) {
                w.widths[next] = RenderNumbers::Single(sum + glyphs[k].AdvanceX);
            }
        }
        sum += Term(glyphs, k, spacing);
    }
    if (backwards) {
        return w;
    }
    // Runs: the shaper splits the text where the face changes.
    const auto units = static_cast<size_t>(length);
    w.runStart.assign(units + 1, 0);
    w.runEnd.assign(units + 1, length);
    std::vector<int32_t> starts;
    for (size_t k = 0; k < n; ++k) {
        if (k == 0 || glyphs[k].FontHash != glyphs[k - 1].FontHash) {
            starts.push_back(static_cast<int32_t>(glyphs[k].Cluster));
        }
    }
    starts.push_back(length);
    for (size_t r = 0; r + 1 < starts.size(); ++r) {
        for (auto i = static_cast<size_t>(starts[r]); i < static_cast<size_t>(starts[r + 1]); ++i) {
            w.runStart[i] = starts[r];
            w.runEnd[i] = starts[r + 1];
        }
    }
    hb_unicode_funcs_t* unicode = hb_unicode_funcs_get_default();
    w.scriptAt.assign(units + 1, HB_SCRIPT_INVALID);
    for (int32_t i = 0; i < length;) {
        const int32_t at = i;
        UChar32 c;
        U16_NEXT(window.data(), i, length, c);
        w.scriptAt[static_cast<size_t>(at)] =
            hb_unicode_script(unicode, static_cast<hb_codepoint_t>(c));
    }
    w.nextStrong.assign(units + 1, length);
    for (size_t i = units; i-- > 0;) {
        const bool runEnds = static_cast<int32_t>(i + 1) == w.runEnd[i];
        w.nextStrong[i] = Strong(w.scriptAt[i]) ? static_cast<int32_t>(i)
                          : runEnds             ? w.runEnd[i]
                                                : w.nextStrong[i + 1];
    }
    return w;
}

// Over a line's candidates, whose ends only grow: the last point of the window at or
// before a limit (which only grows too) that a grapheme starts at and that the candidate
// may be shaped again from; safe ones only, or any.
class Restarts {
  public:
    Restarts(const LineWindow& window, const std::vector<bool>& boundary, bool safeOnly)
        : window_(&window), boundary_(&boundary), safeOnly_(safeOnly) {}

    const LineWindow::Point* Last(int32_t limit, int32_t end) {
        const auto& points = window_->points;
        while (next_ < points.size() && points[next_].offset <= limit) {
            const LineWindow::Point& p = points[next_];
            if ((!safeOnly_ || p.safe) && (*boundary_)[static_cast<size_t>(p.offset)]) {
                if (const auto needed = window_->NeededEnd(p)) {
                    waiting_.push_back({next_, *needed});
                }
            }
            ++next_;
        }
        // Waiting points need ends in the order of their offsets.
        while (!waiting_.empty() && end > waiting_.front().second) {
            last_ = waiting_.front().first;
            waiting_.pop_front();
        }
        return last_ ? &points[*last_] : nullptr;
    }

  private:
    const LineWindow* window_;
    const std::vector<bool>* boundary_;
    bool safeOnly_;
    size_t next_ = 0;
    std::deque<std::pair<size_t, int32_t>> waiting_;
    std::optional<size_t> last_;
};

}  // namespace

std::vector<GlyphRecord> TextEngine::ShapeLine(std::u16string_view line, const FontBytes& face,
                                               float size, float spacing) {
    return WithSpacing(Shape(line, face, nullptr, std::nullopt, size), spacing);
}

std::map<int32_t, float> TextEngine::FitMetrics(std::u16string_view window, const FontBytes& face,
                                                int rank, float size, float spacing) {
    return ShapeWindow(*this, window, face, rank, size, spacing).widths;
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
    // Characters the lines hold so far. A line that does not wrap is shaped whole before
    // its glyphs are counted: far more characters than glyphs the limit allows (no face
    // joins eight characters into one glyph) are refused before any is shaped, which for a
    // text of millions took gigabytes.
    int64_t cells = 0;
    const int64_t mostCells = int64_t{std::max(glyphLimit, 0)} * 8;
    int32_t pos = 0;
    while (pos < N) {
        int32_t i = pos, lastBreak = -1, windowEnd = pos, window = 64;
        int rank = 0, metricsRank = 0;
        LineWindow metrics;
        bool shapedWindow = false;   // metrics holds the shaping of [pos, windowEnd)
        std::vector<bool> boundary;  // per code unit of the window: a grapheme starts there
        std::optional<Restarts> safeRestarts, anyRestarts;
        auto recompute = [&] {
            const auto windowText =
                text.substr(static_cast<size_t>(offset(pos)),
                            static_cast<size_t>(endOf(windowEnd - 1) - offset(pos)));
            metrics = ShapeWindow(*this, windowText, *face, rank, fontSize, spacing);
            metricsRank = rank;
            shapedWindow = true;
            boundary.assign(windowText.size() + 1, false);
            for (int32_t j = pos; j < windowEnd; ++j) {
                boundary[static_cast<size_t>(offset(j) - offset(pos))] = true;
            }
            safeRestarts.emplace(metrics, boundary, true);
            anyRestarts.emplace(metrics, boundary, false);
        };
        // The width of the candidate ending at `end` (from the line's start) where breaking
        // is unsafe: as the line would shape it alone. The glyphs before the last safe
        // point stand as the window shaped them and only the rest is shaped again.
        auto unsafeWidth = [&](int32_t end) {
            const std::string language = LanguageName(rank);
            auto shaped = [&](int32_t from) {
                return Shape(text.substr(static_cast<size_t>(offset(pos) + from),
                                         static_cast<size_t>(end - from)),
                             *face, nullptr, language, fontSize);
            };
            auto widthFrom = [&](const LineWindow::Point& p, const std::vector<GlyphRecord>& rest) {
                double sum = p.before;
                for (size_t k = 0; k < rest.size(); ++k) {
                    sum += Term(rest, k, spacing);
                }
                return RenderNumbers::Single(sum);
            };
            static const LineWindow::Point kStart{0, 0, 0, true};
            const LineWindow::Point* safe = safeRestarts->Last(end - 1, end);
            if (safe == nullptr) {
                safe = &kStart;
            }
            // No safe point near (every pair kerned, say): the rest is shaped from a point
            // kContext units back, when shaping from twice as far back gives the same glyphs
            // after it and the window's glyphs before it, so that the break's effect on the
            // glyphs ends within that span.
            if (end - safe->offset > 2 * kContext) {
                const LineWindow::Point* near = anyRestarts->Last(end - kContext, end);
                const LineWindow::Point* far = nullptr;
                if (near != nullptr) {
                    // The tracker only moves forward: the farther point is found by search.
                    const auto& points = metrics.points;
                    auto it = std::upper_bound(
                        points.begin(), points.end(), end - 2 * kContext,
                        [](int32_t limit, const LineWindow::Point& q) { return limit < q.offset; });
                    for (int looked = 0; it != points.begin() && looked < 2 * kContext; ++looked) {
                        --it;
                        if (it->offset <= safe->offset) {
                            break;
                        }
                        const auto needed = metrics.NeededEnd(*it);
                        if (boundary[static_cast<size_t>(it->offset)] && needed && end > *needed) {
                            far = &*it;
                            break;
                        }
                    }
                }
                if (near != nullptr && far != nullptr && far->offset < near->offset) {
                    const auto fromNear = shaped(near->offset);
                    const auto fromFar = shaped(far->offset);
                    if (fromFar.size() == near->glyph - far->glyph + fromNear.size() &&
                        SameGlyphs(metrics.glyphs, far->glyph, near->glyph, fromFar, 0,
                                   far->offset) &&
                        SameGlyphs(fromNear, 0, fromNear.size(), fromFar, near->glyph - far->glyph,
                                   far->offset - near->offset)) {
                        return widthFrom(*near, fromNear);
                    }
                }
            }
            return widthFrom(*safe, shaped(safe->offset));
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
                const auto hit = metrics.widths.find(end - offset(pos));
                lineWidth =
                    hit != metrics.widths.end() ? hit->second : unsafeWidth(end - offset(pos));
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
        // A hard break costs a line record: counted with the characters.
        cells += i - pos + 1;
        if (cells > mostCells) {
            throw PraloError("GLYPH_LIMIT", "");
        }
        const int32_t start = offset(pos);
        const int32_t stop = i < N ? offset(i) : static_cast<int32_t>(text.size());
        const int32_t lineEnd = i > pos ? endOf(i - 1) : start;
        Line line{text.substr(static_cast<size_t>(start), static_cast<size_t>(lineEnd - start)),
                  start, i < N && !isHard(i), std::nullopt};
        // The window was shaped in the language of everything in it, which is then the line.
        if (shapedWindow && i > pos && windowEnd == i) {
            line.shaped = std::move(metrics.glyphs);
        }
        lines.push_back(std::move(line));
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

    for (Line& line : lines) {
        const auto glyphs = line.shaped ? WithSpacing(std::move(*line.shaped), spacing)
                                        : ShapeLine(line.text, *face, fontSize, spacing);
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
                    const bool sides = pb.Left >= frame.Left && pb.Right <= frame.Right;
                    const bool inside = sides && pb.Top >= frame.Top && pb.Bottom <= frame.Bottom;
                    // Cut by the top or bottom alone (a line that overflows its frame), the cut
                    // is the same wherever the line puts the glyph: made once, then moved.
                    const VectorPath clipped =
                        inside  ? placedOutline
                        : sides ? CutGlyph(glyphFace.Digest(), g.Glyph, fontSize, embolden, skew,
                                           frame.Top - gy, frame.Bottom - gy, outline)
                                      .Transformed(Affine::Translate(gx, gy))
                                : PathOps::Intersect(placedOutline, frameRect);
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
