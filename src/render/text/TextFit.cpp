/*
 * Tests whether the letters of text elements stay inside their frames and inside the label, and
 * builds adjusted documents where a frame has grown or a font size has shrunk. Letters lays a text
 * out through the shaper's engine; Cut and PastEdge then compare glyph positions in points with
 * edges that the JSON gives in millimetres. GrowAuto and ShrinkFixed leave the given document
 * untouched and return a copy, or nullopt when no element changes. They never pick the same
 * element, because Shrinks turns down those with frameAuto. Problems judges the document as given
 * and applies neither adjustment itself.
 */
#include "render/text/TextFit.h"

#include <cmath>
#include <stdexcept>

#include "core/base/Errors.h"
#include "core/base/TextScan.h"
#include "core/base/Utf8.h"
#include "core/document/AuthoringValues.h"
#include "core/json/ValueRules.h"

namespace daduz {

namespace {

constexpr double kLineHeight = 1.2;
// Millimetres that Size takes off the wrapping width and adds back to the result, so a line of
// 29.4 mm under a limit of 30 mm stays one row and gives a width of 30.
constexpr double kAllowanceX = 0.6;
constexpr double kAllowanceY = 0.3;
// Keeps a line exactly as wide as the room from counting as two rows when the division lands a
// hair above 1.
constexpr double kRowTolerance = 1e-9;
// In points, like the glyph positions it is compared with: a letter at -0.4 still counts as
// inside, one at -0.6 does not.
constexpr float kEdgeTolerance = 0.5f;
constexpr double kGrowLimit = 10000;
constexpr double kShrinkHeightShare = 0.24;
const std::string kFitOwner = "$fit";
// Millimetres; keeps the probe height in FittedSize above zero when the part taken off exceeds the
// frame.
constexpr double kSmallestTestHeight = 0.1;

// The result is a view into the caller's text, so that text must outlive it.
std::u16string_view Trim(std::u16string_view s) {
    while (!s.empty() && TextScan::IsWhiteSpace(s.front())) {
        s.remove_prefix(1);
    }
    while (!s.empty() && TextScan::IsWhiteSpace(s.back())) {
        s.remove_suffix(1);
    }
    return s;
}

double RoundHundredths(double v) {
    return std::round(v * 100) / 100;  // halves away from zero
}

bool Turned(const JsonValue& element) {
    return ValueRules::Present(element, "rotation") && ValueRules::N(element, "rotation") != 0;
}

std::string Alignment(const JsonValue& element, std::string_view key) {
    return ValueRules::Present(element, key) ? ValueRules::S(element, key) : std::string();
}

const JsonValue::Array* ElementsOf(const JsonValue& document) {
    const JsonValue* elements = document.Find("elements");
    return elements != nullptr && elements->IsArray() ? &elements->Items() : nullptr;
}

// Runs `change` on each element object that `wants`, in a copy made at the first one.
template <class Wants, class Change>
std::optional<JsonValue> CopyOnWrite(const JsonValue& document, Wants&& wants, Change&& change) {
    const JsonValue::Array* elements = ElementsOf(document);
    if (elements == nullptr) {
        return std::nullopt;
    }
    // Stays empty until an element qualifies, so a document that needs no change is never copied
    // and the caller gets nullopt.
    std::optional<JsonValue> copy;
    for (size_t i = 0; i < elements->size(); ++i) {
        const JsonValue& element = (*elements)[i];
        if (!element.IsObject() || !wants(element)) {
            continue;
        }
        if (!copy) {
            copy = document;
        }
        // `change` reads the original element and writes to its twin in the copy. The shared index
        // holds only while `change` neither adds nor removes elements. It runs straight after
        // `wants` for the same element, which ShrinkFixed relies on.
        change(element, copy->Find("elements")->Items()[i]);
    }
    return copy;
}

}  // namespace

bool TextFit::Shown(const JsonValue& element) {
    if (!element.IsObject()) {
        return false;
    }
    const JsonValue* kind = element.Find("kind");
    if (kind == nullptr || !kind->IsString() || kind->AsString() != "text" ||
        AuthoringValues::Flag(element, "hidden", false)) {
        return false;
    }
    const JsonValue* text = element.Find("text");
    return text != nullptr && text->IsString() && !Trim(Utf8::ToUtf16(text->AsString())).empty();
}

// Computes the frame in millimetres that the text needs: each line is measured unwrapped, its rows
// are estimated by dividing its width by the room, and allowances are added. No layout is made, so
// the row count ignores where words would really break.
TextFit::Extent TextFit::Size(TextShaper& shaper, const JsonValue& element,
                              std::u16string_view text, double maximumWidth) {
    TextEngine& engine = shaper.Engine();
    const float size = static_cast<float>(ValueRules::N(element, "fontSizePt"));
    std::u16string normal;
    normal.reserve(text.size());
    for (size_t i = 0; i < text.size(); ++i) {
        // CR LF and a lone CR both become one LF, so a CR LF pair does not count as an extra blank
        // line.
        if (text[i] == u'\r') {
            normal += u'\n';
            if (i + 1 < text.size() && text[i + 1] == u'\n') {
                ++i;
            }
        } else {
            normal += text[i];
        }
    }
    std::vector<double> widths;
    size_t start = 0;
    while (true) {
        const size_t end = normal.find(u'\n', start);
        const std::u16string_view line = std::u16string_view(normal).substr(
            start, end == std::u16string::npos ? std::u16string::npos : end - start);
        widths.push_back(line.empty() ? 0.0
                                      : engine.Measure(line, &element, size).Width * kPointMm);
        if (end == std::u16string::npos) {
            break;
        }
        start = end + 1;
    }
    const double hg = engine.Measure(u"Hg", &element, size).Height;
    const double lineHeight = std::max(size * kLineHeight, hg);
    const double spacing =
        ValueRules::Present(element, "lineSpacing") ? ValueRules::N(element, "lineSpacing") : 0;
    const double available = std::max(maximumWidth - kAllowanceX, 1.0);
    double rows = 0;
    double widest = 0;
    for (double w : widths) {
        // A line of 50 mm in 20 mm of room gives 2.5, so 3 rows; a blank line has width 0 and
        // still takes one row.
        rows += std::max(1.0, std::ceil(w / available - kRowTolerance));
        widest = std::max(widest, w);
    }
    // Row steps lie between rows only, and the last row adds just the height of "Hg". With a line
    // height of 12, spacing 1 and "Hg" 12 points high, three rows need 2 * 13 + 12 = 38 points
    // before the allowance.
    const double height =
        std::max((lineHeight + spacing) * kPointMm * (rows - 1) + hg * kPointMm + kAllowanceY, 1.0);
    const double width = std::max(std::min(widest, available) + kAllowanceX, 1.0);
    return {RoundHundredths(width), RoundHundredths(height)};
}

// Returns the positioned glyphs that are not white space, with the frame's corner at (x, y) in
// points. Nullopt means the layout was refused with one of the caught errors, and callers read
// that differently: Cut as cut, PastEdge as not past the edge, GrowAuto as not to be grown.
std::optional<std::vector<GlyphRecord>> TextFit::Letters(const JsonValue& element,
                                                         TextShaper& shaper, float x, float y) {
    try {
        const std::u16string text = Utf8::ToUtf16(ValueRules::S(element, "text"));
        const float w = static_cast<float>(ValueRules::N(element, "widthMM")) * kMmPoint;
        const float h = static_cast<float>(ValueRules::N(element, "heightMM")) * kMmPoint;
        const float size = static_cast<float>(ValueRules::N(element, "fontSizePt"));
        // Laid out under the element's own id, the layout is the one drawing the element
        // asks for next when nothing grows: the engine's layout cache hands it over.
        const JsonValue* id = element.Find("id");
        const std::string& owner = id != nullptr && id->IsString() ? id->AsString() : kFitOwner;
        const auto layout = shaper.Engine().Layout(owner, text, TextEngine::kGlyphLimit, nullptr,
                                                   &element, x, y, w, h, size);
        std::vector<GlyphRecord> visible;
        for (const GlyphRecord& g : layout->Glyphs) {
            // Cluster indexes the UTF-16 text. Spaces print nothing, so one hanging past the frame
            // must not count as cut; a glyph whose cluster lies beyond the text is kept.
            if (g.Cluster >= text.size() || !TextScan::IsWhiteSpace(text[g.Cluster])) {
                visible.push_back(g);
            }
        }
        return visible;
    } catch (const PraloError&) {
    } catch (const std::invalid_argument&) {
    } catch (const InvalidDataError&) {
    }
    return std::nullopt;
}

namespace {

// Whether a glyph laid out in the element's frame at (0, 0) stands past its edges.
bool Outside(const JsonValue& element, const std::vector<GlyphRecord>& glyphs) {
    const float w = static_cast<float>(ValueRules::N(element, "widthMM")) * TextFit::kMmPoint;
    const float h = static_cast<float>(ValueRules::N(element, "heightMM")) * TextFit::kMmPoint;
    for (const GlyphRecord& g : glyphs) {
        // Sideways the whole advance must fit, but vertically only the glyph's Y is tested, with
        // no height added above or below it.
        if (g.X < -kEdgeTolerance || g.X + g.AdvanceX > w + kEdgeTolerance ||
            g.Y < -kEdgeTolerance || g.Y > h + kEdgeTolerance) {
            return true;
        }
    }
    return false;
}

}  // namespace

bool TextFit::Cut(const JsonValue& element, TextShaper& shaper) {
    if (!Shown(element)) {
        return false;
    }
    const auto glyphs = Letters(element, shaper, 0, 0);
    return !glyphs || Outside(element, *glyphs);
}

bool TextFit::PastEdge(const JsonValue& element, const JsonValue& label, TextShaper& shaper) {
    // The test below compares unturned coordinates with the label, so a turned element is left
    // out.
    if (!Shown(element) || Turned(element)) {
        return false;
    }
    const float fx = static_cast<float>(ValueRules::N(element, "xMM")) * kMmPoint;
    const float fy = static_cast<float>(ValueRules::N(element, "yMM")) * kMmPoint;
    const float fw = static_cast<float>(ValueRules::N(element, "widthMM")) * kMmPoint;
    const float fh = static_cast<float>(ValueRules::N(element, "heightMM")) * kMmPoint;
    const float lw = static_cast<float>(ValueRules::N(label, "widthMM")) * kMmPoint;
    const float lh = static_cast<float>(ValueRules::N(label, "heightMM")) * kMmPoint;
    const auto glyphs = Letters(element, shaper, fx, fy);
    if (!glyphs) {
        return false;
    }
    for (const GlyphRecord& g : *glyphs) {
        // Only the part of the letter within the frame's sides is held against the label. In a
        // frame from 10 to 50, a letter from 45 to 55 counts as ending at 50.
        const float left = std::max(g.X, fx);
        const float right = std::min(g.X + g.AdvanceX, fx + fw);
        // What lies outside the frame does not print anyway.
        if (right <= left || g.Y < fy || g.Y > fy + fh) {
            continue;
        }
        if (left < -kEdgeTolerance || right > lw + kEdgeTolerance || g.Y > lh + kEdgeTolerance ||
            g.Y < -kEdgeTolerance) {
            return true;
        }
    }
    return false;
}

std::optional<JsonValue> TextFit::GrowAuto(const JsonValue& document, TextShaper* shaper) {
    if (shaper == nullptr) {
        return std::nullopt;
    }
    return CopyOnWrite(
        document,
        [&](const JsonValue& e) {
            // The cheap flag is tested first, so the layout in Letters is made only for elements
            // that may grow.
            if (!AuthoringValues::Flag(e, "frameAuto", false) || !Shown(e)) {
                return false;
            }
            // A text the layout refuses (past the glyph limit) grows into no frame: its
            // drawing refuses it, and measuring all of it would take memory without bound.
            const auto glyphs = Letters(e, *shaper, 0, 0);
            return glyphs && Outside(e, *glyphs);
        },
        [&](const JsonValue& e, JsonValue& target) {
            // The limit is so wide that lines practically never wrap: the frame grows sideways to
            // hold each line in one row.
            const Extent need =
                Size(*shaper, e, Utf8::ToUtf16(ValueRules::S(e, "text")), kGrowLimit);
            const double oldWidth = ValueRules::N(e, "widthMM");
            const double oldHeight = ValueRules::N(e, "heightMM");
            // A frame never gets smaller here, even when the text needs less in one direction.
            const double width = std::max(need.Width, oldWidth);
            const double height = std::max(need.Height, oldHeight);
            const bool turned = Turned(e);
            const std::string h = Alignment(e, "horizontalAlignment");
            const std::string v = Alignment(e, "verticalAlignment");
            // The shift keeps the aligned side in place. Growing from 20 to 30 mm moves x by -5
            // when centred, by -10 when right-aligned and by 0 otherwise. A turned element grows
            // evenly about its centre whatever its alignment.
            const double dx = turned || h == "center" ? (oldWidth - width) * 0.5
                              : h == "right"          ? oldWidth - width
                                                      : 0;
            const double dy = turned || v == "middle" ? (oldHeight - height) * 0.5
                              : v == "bottom"         ? oldHeight - height
                                                      : 0;
            const auto moved = [](double value) {
                // From 1e16 up a double holds no fraction to round, and multiplying a huge value
                // by 100 could overflow to infinity.
                return std::fabs(value) < 1e16 ? RoundHundredths(value) : value;
            };
            target.Set("xMM", JsonValue::Number(moved(ValueRules::N(e, "xMM") + dx)));
            target.Set("yMM", JsonValue::Number(moved(ValueRules::N(e, "yMM") + dy)));
            target.Set("widthMM", JsonValue::Number(width));
            target.Set("heightMM", JsonValue::Number(height));
        });
}

bool TextFit::Shrinks(const JsonValue& element) {
    const JsonValue* kind = element.Find("kind");
    return kind != nullptr && kind->IsString() && kind->AsString() == "text" &&
           AuthoringValues::Flag(element, "shrinkToFit", false) &&
           !AuthoringValues::Flag(element, "frameAuto", false);
}

// Returns the size unchanged if the text fits, otherwise the largest fitting step found below it.
// The smallest size also comes back when nothing fits, so a caller must still use Cut to learn
// whether the text is whole.
double TextFit::FittedSize(const JsonValue& element, TextShaper& shaper) {
    const double size = ValueRules::N(element, "fontSizePt");
    if (!Shrinks(element) || !Shown(element) || size <= kSmallestSize) {
        return size;
    }
    JsonValue probe = element;
    const double H = ValueRules::N(element, "heightMM");
    const auto fits = [&](double s) {
        probe.Set("fontSizePt", JsonValue::Number(s));
        // The height is always derived from the original H, so reductions do not add up over the
        // tries. A size of 10 pt takes off 10 * 0.24 * 25.4 / 72, about 0.85 mm, and a 6 mm frame
        // is tried at about 5.15 mm. The test is thus stricter than Cut on the element itself.
        probe.Set("heightMM", JsonValue::Number(std::max(H - s * kShrinkHeightShare * 25.4 / 72,
                                                         kSmallestTestHeight)));
        return !Cut(probe, shaper);
    };
    if (fits(size)) {
        return size;
    }
    // Number of half-point steps down to the smallest size; the small term keeps a whole result
    // from being floored to one less. From 12 pt to 5 pt, n is 14.
    const int64_t n = static_cast<int64_t>(std::floor((size - kSmallestSize) * 2 + 1e-9));
    const auto candidate = [&](int64_t i) {
        // The half-point grid below the size, halves to even; the last step is 5 pt.
        return i < n ? std::nearbyint((size - double(i + 1) * 0.5) * 2) * 0.5 : kSmallestSize;
    };
    // Looks for the lowest index that fits, which is the largest size, as sizes fall while the
    // index rises. The search takes it that once a size fits, the smaller ones do too.
    int64_t low = 0, high = n, best = -1;
    while (high >= low) {
        const int64_t middle = (low + high) / 2;
        if (fits(candidate(middle))) {
            best = middle;
            high = middle - 1;
        } else {
            low = middle + 1;
        }
    }
    return best >= 0 && best < n ? candidate(best) : kSmallestSize;
}

std::optional<JsonValue> TextFit::ShrinkFixed(const JsonValue& document, TextShaper* shaper) {
    if (shaper == nullptr) {
        return std::nullopt;
    }
    // Carries the size from the test to the change, so the search runs once per element.
    double fitted = 0;
    return CopyOnWrite(
        document,
        [&](const JsonValue& e) {
            if (!Shrinks(e)) {
                return false;
            }
            fitted = FittedSize(e, *shaper);
            // Exact comparison works because FittedSize hands back the very same number when
            // nothing has to shrink.
            return fitted != ValueRules::N(e, "fontSizePt");
        },
        [&](const JsonValue&, JsonValue& target) {
            target.Set("fontSizePt", JsonValue::Number(fitted));
        });
}

std::string TextFit::CutHint(const JsonValue& element) {
    if (Shrinks(element)) {
        return "Текст не помещается в рамку даже при 5 пт — сократите текст или увеличьте рамку";
    }
    return "Текст не помещается в рамку — сократите текст или увеличьте рамку";
}

std::string TextFit::Quote(std::string_view text) {
    const std::u16string all = Utf8::ToUtf16(text);
    std::u16string joined;
    size_t start = 0;
    while (start <= all.size()) {
        // CR and LF each end a piece and empty pieces are skipped, so CR LF or blank lines leave a
        // single space between the joined lines.
        size_t end = all.find_first_of(u"\r\n", start);
        if (end == std::u16string::npos) {
            end = all.size();
        }
        if (end > start) {
            if (!joined.empty()) {
                joined += u' ';
            }
            joined.append(all, start, end - start);
        }
        start = end + 1;
    }
    std::u16string result(Trim(joined));
    // Up to 32 UTF-16 units stay whole. A longer text keeps 30, or 29 when unit 29 is the first
    // half of a surrogate pair, before the ellipsis is added.
    if (result.size() > 32) {
        // Keep a character beyond the first plane whole or not at all.
        result.resize(result[29] >= 0xD800 && result[29] <= 0xDBFF ? 29 : 30);
        while (!result.empty() && TextScan::IsWhiteSpace(result.back())) {
            result.pop_back();
        }
        result += u'…';
    }
    return "«" + Utf8::FromUtf16(result) + "»";
}

std::vector<std::string> TextFit::Problems(const JsonValue& document, TextShaper& shaper) {
    std::vector<std::string> problems;
    const JsonValue::Array* elements = ElementsOf(document);
    if (elements == nullptr) {
        return problems;
    }
    const JsonValue* label = document.Find("daduz");
    for (const JsonValue& e : *elements) {
        if (!Shown(e)) {
            continue;
        }
        // An element gets at most one message: the label's edge is tested only when the frame
        // already holds the text.
        if (Cut(e, shaper)) {
            problems.push_back("Текст " + Quote(ValueRules::S(e, "text")) +
                               " не помещается в рамку — часть не напечатается.");
        } else if (label != nullptr && PastEdge(e, *label, shaper)) {
            problems.push_back("Текст " + Quote(ValueRules::S(e, "text")) +
                               " выходит за край этикетки — часть не напечатается.");
        }
    }
    return problems;
}

}  // namespace daduz
