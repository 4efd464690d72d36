/*
 * Works out the font size and height of the text under a barcode and, for retail symbols, the
 * digit outlines in their final place. Measure takes one of three ways: no caption, a plain line
 * with a fixed or fitted font, or Retail. Retail has Groups split the caption into runs with
 * anchors and widths, lays each out at a trial size, takes its ink bounds, then scales and moves
 * the outlines. The arithmetic runs in points, with y growing downward from the top of the bars;
 * heights and gaps are returned in millimetres.
 */
#include "render/build/CaptionEngine.h"

#include <algorithm>
#include <cmath>

#include "barcode/BarcodeDimensions.h"
#include "core/base/Utf8.h"
#include "core/document/DocumentValues.h"
#include "core/json/ValueRules.h"
#include "render/text/TextElementValues.h"

namespace daduz {

namespace {

constexpr double kAutoDigitHeight = 7.7952755905511815;  // 2.75 mm in points

struct Row {
    const char* base;
    size_t length;
    struct Part {
        size_t first, count;
        double anchorModules;  // from the left quiet zone's end
        // -1 puts the right edge of the ink on the anchor, 0 its centre and 1 its left edge.
        int alignment;
        double widthModules;
        // Outer digits get at most 0.7 of the inner digits' scale and have no say in choosing that
        // scale.
        bool outer;
    };
    std::vector<Part> parts;
};

// The digit groups each retail symbology prints under its bars (GS1 General
// Specifications, 5.2.1: human-readable interpretation of EAN/UPC symbols).
const std::vector<Row>& Rows() {
    static const std::vector<Row> rows{
        {"ean13",
         13,
         {{0, 1, -2, -1, 9, false}, {1, 6, 24, 0, 42, false}, {7, 6, 71, 0, 42, false}}},
        {"ean8", 8, {{0, 4, 17, 0, 28, false}, {4, 4, 50, 0, 28, false}}},
        {"upca",
         12,
         {{0, 1, -5, -1, 4, true},
          {1, 5, 28, 0, 35, false},
          {6, 5, 67, 0, 35, false},
          {11, 1, 100, 1, 4, true}}},
        {"upce", 8, {{0, 1, -5, -1, 4, true}, {1, 6, 24, 0, 42, false}, {7, 1, 54, 1, 4, true}}},
    };
    return rows;
}

}  // namespace

std::vector<CaptionEngine::Group> CaptionEngine::Groups(const std::string& base,
                                                        const BarcodeRecord& record,
                                                        double retailHeightMm) {
    const double left = base == "ean13" ? 11 : base == "ean8" ? 7 : 9;
    const double symbolWidth = base == "ean8" ? 67 : base == "upce" ? 51 : 95;
    std::vector<std::string> parts;
    {
        const std::string& caption = record.Caption();
        size_t start = 0;
        while (true) {
            // For the last part plus is npos, and the huge count makes substr run to the end. An
            // empty caption still yields one empty part, so parts[0] exists.
            const size_t plus = caption.find('+', start);
            parts.push_back(caption.substr(start, plus - start));
            if (plus == std::string::npos) {
                break;
            }
            start = plus + 1;
        }
    }
    const std::string& main = parts[0];
    std::vector<Group> groups;
    for (const Row& row : Rows()) {
        // A main part of any other length matches no row and gets no digit groups.
        if (base != row.base || Utf8::Utf16Length(main) != row.length) {
            continue;
        }
        for (const auto& p : row.parts) {
            // For ean13 the run of six digits from index 1 is centred at 11 + 24 = 35 modules and
            // may be 42 modules wide.
            groups.push_back({main.substr(p.first, p.count), (left + p.anchorModules) * kModule,
                              p.alignment, p.widthModules * kModule, p.outer, false, 0});
        }
    }
    if (parts.size() == 2) {
        // Add-on bars are the rectangles right of the main symbol (engine units are half
        // modules).
        bool any = false;
        double lo = 0, hi = 0, top = 0;
        for (const auto& r : record.Rects()) {
            const double x = r.X / 2.0;
            // For ean13 the main symbol ends at 11 + 95 = 106 modules, so a rectangle with X = 226
            // (113 modules) belongs to the add-on and one with X = 200 does not.
            if (!(x > left + symbolWidth)) {
                continue;
            }
            const double right = (static_cast<double>(r.X) + r.W) / 2.0, y = r.Y / 2.0;
            lo = any ? std::min(lo, x) : x;
            hi = any ? std::max(hi, right) : right;
            top = any ? std::min(top, y) : y;
            any = true;
        }
        if (any) {
            // The add-on's digits stand above its bars, and this is the room there. A bar top at 5
            // of a symbol height of 50, with 20 mm of retail height, lies 2 mm down; the gap is
            // taken off, and a negative rest becomes 0.
            const double limit = std::max(
                0.0, (top / std::max(record.SymbolHeight(), 0.001) * retailHeightMm - kGapMm) *
                         kPointsPerMm);
            groups.push_back(
                {parts[1], (lo + hi) / 2 * kModule, 0, (hi - lo) * kModule, false, true, limit});
        }
    }
    return groups;
}

CaptionGeometry CaptionEngine::Measure(const JsonValue& element, const BarcodeRecord& record,
                                       TextEngine& engine, const BudgetProvider& budgets) {
    const std::string& kind = ValueRules::S(element, "kind");
    if (!TextElementValues::Flag(&element, "showHumanReadable", true) ||
        DocumentValues::Matrix(kind)) {
        CaptionGeometry g;
        // Only the font size is set here; no text is laid out and no budget is requested.
        g.FontSize = std::max(ValueRules::N(element, "fontSizePt"), 1.0);
        return g;
    }
    if (BarcodeDimensions::RetailHeight(kind) > 0) {
        return Retail(element, record, engine, budgets);
    }
    const double height = ValueRules::N(element, "heightMM") * kPointsPerMm;
    const double width = ValueRules::N(element, "widthMM") * kPointsPerMm;
    const std::u16string caption = Utf8::ToUtf16(
        BarcodeDimensions::CaptionText(kind, ValueRules::S(element, "barcodeValue"), record));
    double size;
    if (!TextElementValues::Flag(&element, "barcodeCaptionFontAuto", false)) {
        size = std::max(ValueRules::N(element, "fontSizePt"), 1.0);
    } else {
        const double cap = std::min(height * 0.45, 15.0);
        const std::function<TextSize(float)> measure = engine.Measuring(caption, &element);
        auto fits = [&](float at) {
            const TextSize m = measure(at);
            return m.Width <= width + 0.01 && m.Height <= cap + 0.01;
        };
        // The bisection needs a lower bound that fits, so a caption too large even at 1 point is
        // settled here.
        if (!fits(1)) {
            size = 1;
        } else {
            // Bisection over the largest size that fits both the width and the band.
            double lo = 1, hi = std::max(std::min(cap - 3, 12.0), 1.0);
            // lo is always a size that fits. The span is at most 11 points, and 18 halvings bring
            // it below 0.0001.
            for (int step = 0; step < 18; ++step) {
                const double mid = (lo + hi) / 2;
                if (fits(static_cast<float>(mid))) {
                    lo = mid;
                } else {
                    hi = mid;
                }
            }
            // Rounded down to hundredths, because rounding up could pass the limit. lo only
            // approaches hi, so a caption with room to spare under a bound of 12 gets 11.99.
            size = std::max(std::floor(lo * 100) / 100, 1.0);
        }
    }
    CaptionGeometry g;
    g.FontSize = size;
    // A barcode 60 points high with an 8 point font gets a band of 11 points and a gap of 2; one
    // 10 points high is held to a band of 4.5.
    g.HeightMM = std::min(std::max(size + 3, 9.0), height * 0.45) / kPointsPerMm;
    g.GapMM = std::min(height * 0.05, 2.0) / kPointsPerMm;
    return g;
}

CaptionGeometry CaptionEngine::Retail(const JsonValue& element, const BarcodeRecord& record,
                                      TextEngine& engine, const BudgetProvider& budgets) {
    const std::string base(BarcodeDimensions::RetailBase(ValueRules::S(element, "kind")));
    const double retailHeight = BarcodeDimensions::RetailHeight(base);
    const std::string& owner = ValueRules::S(element, "id");
    const auto groups = Groups(base, record, retailHeight);
    const bool autoSize = TextElementValues::Flag(&element, "barcodeCaptionFontAuto", false);
    // In auto mode 12 is only a trial size; the scale found from the ink below decides the final
    // one.
    const double d = autoSize ? 12 : std::max(ValueRules::N(element, "fontSizePt"), 1.0);

    JsonValue copy = element;
    // Wrapping, alignment and spacing are neutralised on a copy, since the ink bounds alone place
    // the digits later and the caller's element must stay unchanged.
    copy.Set("wraps", JsonValue::Bool(false));
    copy.Set("horizontalAlignment", JsonValue::String("left"));
    copy.Set("verticalAlignment", JsonValue::String("top"));
    copy.Set("kerningPt", JsonValue::Integer(0));
    copy.Set("lineSpacing", JsonValue::Integer(0));
    // Requested once, so the layouts of all groups are charged to the same budget.
    ITextBudget& budget = budgets();

    std::vector<Shaped> kept;
    for (const Group& group : groups) {
        const auto layout = engine.Layout(owner, Utf8::ToUtf16(group.Text), TextEngine::kGlyphLimit,
                                          &budget, &copy, 0, 0, 10000, 1000, static_cast<float>(d));
        bool any = false;
        RectF ink;
        for (const auto& p : layout->Paths) {
            const RectF b = p.Parse().TightBounds();
            ink = any ? RectF{std::min(ink.Left, b.Left), std::min(ink.Top, b.Top),
                              std::max(ink.Right, b.Right), std::max(ink.Bottom, b.Bottom)}
                      : b;
            any = true;
        }
        // Written as negations so that NaN bounds are dropped too. What is kept has a positive ink
        // height, which makes the division by bottom - top possible.
        if (!any || !(ink.Right > ink.Left) || !(ink.Bottom > ink.Top)) {
            continue;
        }
        kept.push_back({group, layout->Paths, ink});
    }

    bool anyInner = false;
    double top = 0, bottom = 0;
    for (const auto& s : kept) {
        if (!s.Group.Outer && !s.Group.Addon) {
            top = anyInner ? std::min(top, static_cast<double>(s.Ink.Top)) : s.Ink.Top;
            bottom = anyInner ? std::max(bottom, static_cast<double>(s.Ink.Bottom)) : s.Ink.Bottom;
            anyInner = true;
        }
    }
    CaptionGeometry result;
    result.FontSize = d;
    result.GapMM = kGapMm;
    // The inner digits set the common scale and line; without them no outlines are returned, even
    // if outer or add-on digits have ink.
    if (!anyInner) {
        return result;
    }
    // One scale for all inner digits, lowered until the tightest group fits. In auto mode an ink
    // height of 10 points gives about 0.78; a run 50 points wide with room for 35 then lowers it
    // to 0.7. Add-on groups count here as well.
    double A = autoSize ? kAutoDigitHeight / (bottom - top) : 1;
    for (const auto& s : kept) {
        if (!s.Group.Outer) {
            A = std::min(A, s.Group.Width / std::max<double>(s.Ink.Width(), 0.001));
        }
    }
    const double B = (retailHeight + kGapMm) * kPointsPerMm;
    double C = B;
    auto paths = std::make_shared<std::vector<ScenePath>>();
    for (const auto& s : kept) {
        const double inkWidth = std::max<double>(s.Ink.Width(), 0.001);
        double c = s.Group.Outer ? std::min(A * 0.7, s.Group.Width / inkWidth) : A;
        if (s.Group.Addon) {
            c = std::min(c, s.Group.TopLimit / std::max<double>(s.Ink.Height(), 0.001));
        }
        const double a = s.Group.Alignment == -1  ? s.Ink.Right
                         : s.Group.Alignment == 1 ? s.Ink.Left
                                                  : s.Ink.Left + (s.Ink.Right - s.Ink.Left) * 0.5;
        double b;
        if (s.Group.Addon) {
            // Puts the bottom of the add-on's ink exactly at its limit.
            b = s.Group.TopLimit - s.Ink.Bottom * c;
        } else if (s.Group.Outer) {
            // Outer digits end on the line where the inner digits end.
            b = (bottom - top) * A + B - s.Ink.Bottom * c;
        } else {
            // Uses the top shared by the inner digits, not the group's own, so that runs with
            // different ink heights keep a common baseline.
            b = B - top * c;
        }
        // Tracks the lowest ink edge. Starting from B, it lets add-on digits above the bars leave
        // the caption height alone.
        C = std::max(C, s.Ink.Bottom * c + b);
        // The scaling applies first, so the ink position a lands on a * c + Anchor - a * c, which
        // is the anchor.
        const Affine m =
            Affine::Translate(static_cast<float>(s.Group.Anchor - a * c), static_cast<float>(b)) *
            Affine::Scale(static_cast<float>(c), static_cast<float>(c));
        for (const auto& p : s.Paths) {
            ScenePath moved = p;
            moved.Svg = SvgPathData(p.Parse().Transformed(m));
            paths->push_back(std::move(moved));
        }
    }
    // Reports the size the inner digits really have: a trial size of 12 scaled by 0.75 is 9
    // points.
    result.FontSize = d * A;
    result.HeightMM = std::max(C - B, 0.0) / kPointsPerMm;
    result.RetailPaths = paths;
    return result;
}

}  // namespace daduz
