/*
 * Computes barcode geometry in millimetres from an element's JSON fields and writes adjusted sizes
 * back into that JSON. Encoding yields rectangles in engine units, the layout step finds the scale
 * and origin that fit them into the frame, and the polygon methods apply these and then turn the
 * result into label coordinates. The sizing methods receive the layout as a callback and run it
 * right after encoding, before they write to the element. Three families are treated differently:
 * retail kinds scale as one nominal symbol, matrix kinds keep square modules, and the rest stretch
 * width and height separately. Nothing is stored between calls, so the element's fields are the
 * state the methods share.
 */
#include "barcode/BarcodeRules.h"

#include <algorithm>
#include <cmath>
#include <limits>
#include <numbers>
#include <stdexcept>

#include "barcode/BarcodeDimensions.h"
#include "barcode/BarcodeKinds.h"
#include "barcode/Zint.h"
#include "core/base/Errors.h"
#include "core/document/AuthoringValues.h"
#include "core/document/DocumentValues.h"
#include "core/json/ValueRules.h"

namespace daduz {

namespace {

constexpr double kPointsPerMM = 2.834645669291339;

// Treats a missing key and an explicit null alike, so value_or() at the call sites supplies the
// default for both. SynchronizeCustom relies on this when it resets fields by writing nulls.
std::optional<double> Present(const JsonValue& element, std::string_view key) {
    const JsonValue* v = element.Find(key);
    if (!v || v->IsNull()) {
        return std::nullopt;
    }
    return ValueRules::N(element, key);
}

// A missing or negative offset counts as zero, so it can shrink the height left for the symbol but
// never enlarge it.
double Bottom(const JsonValue& element) {
    return std::max(Present(element, "barcodeBottomOffsetMM").value_or(0), 0.0);
}

double Rotation(const JsonValue& element) {
    return Present(element, "rotation").value_or(0);
}

const std::string& KindOf(const JsonValue& element) {
    return ValueRules::S(element, "kind");
}

// A positive nominal height is what marks a kind as retail; the layout and sizing code branch on
// the same test.
bool Retail(std::string_view kind) {
    return BarcodeDimensions::RetailHeight(kind) > 0;
}

// Called first by the sizing methods, so an empty callback is refused before the element is
// touched.
void Require(const BarcodeRules::MetricsFunction& metrics) {
    if (!metrics) {
        throw std::invalid_argument("metrics");
    }
}

// Half of the engine width, in single precision as the engine gives it.
double HalfWidth(const BarcodeRecord& record) {
    // Two engine units make one module, so the result is also the symbol's width in modules: 190
    // units give 95.
    return static_cast<double>(record.EngineWidth() * 0.5f);
}

// Starts inside out, with infinities that the first rectangle replaces. If no rectangle is added
// the values stay infinite, so Finite() also detects an empty set.
struct Bounds {
    double left = std::numeric_limits<double>::infinity();
    double top = std::numeric_limits<double>::infinity();
    double right = -std::numeric_limits<double>::infinity();
    double bottom = -std::numeric_limits<double>::infinity();

    bool Finite() const {
        return std::isfinite(left) && std::isfinite(top) && std::isfinite(right) &&
               std::isfinite(bottom);
    }
    BarcodeRules::Polygon Corners() const {
        return {{{left, top}, {right, top}, {right, bottom}, {left, bottom}}};
    }
};

// The engine frames an ITF-14 symbol in a bearer box (GS1 General Specifications,
// 5.3.2.2): its four bars touch the symbol's outer edges, and the quiet zones lie inside it.
bool BearerBox(std::string_view kind) {
    return kind == "gtin14";
}

// Touching the left or right edge is enough to find the four box bars, because the top and bottom
// ones span the full width. The symbol's own bars stay clear of both edges thanks to the quiet
// zones inside the box.
bool PartOfBox(const VectorRect& r, const BarcodeRecord& record) {
    return r.X <= 0 || r.X + r.W >= record.EngineWidth();
}

// Maps engine units to millimetres within the unrotated frame and returns the box around the bars.
// With origin 1 and scale 0.165, a rectangle at X 10 with width 2 covers 2.65 to 2.98. Setting
// withoutBox leaves out the bearer box, so that quiet zones can be measured from the bars inside
// it.
Bounds BarBounds(const BarcodeRecord& record, const BarcodeMetrics& m, bool withoutBox = false) {
    Bounds b;
    for (const auto& r : record.Rects()) {
        if (withoutBox && PartOfBox(r, record)) {
            continue;
        }
        const double x = m.OriginX + r.X * m.ScaleX;
        const double y = m.OriginY + r.Y * m.ScaleY;
        b.left = std::min(b.left, x);
        b.right = std::max(b.right, x + r.W * m.ScaleX);
        b.top = std::min(b.top, y);
        b.bottom = std::max(b.bottom, y + r.H * m.ScaleY);
    }
    // Reached with infinities when there were no rectangles, or when the filter dropped them all.
    if (!b.Finite()) {
        throw PraloError("BARCODE_VECTOR", "");
    }
    return b;
}

// Rounds ties to the even neighbour, where std::round alone goes away from zero. For 2.5,
// round(1.25) is 1 and the result 2; for 3.5, round(1.75) is 2 and the result 4.
double RoundHalfEven(double x) {
    const double r = std::round(x);
    if (std::abs(x - std::trunc(x)) == 0.5) {
        return 2 * std::round(x / 2);
    }
    return r;
}

// Resizes one barcode so that its module is a whole number of printer dots and its visible
// top-left corner lies on the dot grid, keeping its centre to within rounding. The element is
// written only at the end, after encoding and layout have succeeded.
void SnapOne(JsonValue& element, int32_t dpi, double labelWidth, double labelHeight,
             const BarcodeRules::MetricsFunction& metrics) {
    const BarcodeRecord record = BarcodeRules::Encode(element);
    const BarcodeMetrics m = metrics(element, record);
    const double dot = 25.4 / dpi;
    const double w = ValueRules::N(element, "widthMM");
    const double h = ValueRules::N(element, "heightMM");
    const double bottom = Bottom(element);
    // The centre is taken from the old frame before any resizing, since the new frame is placed
    // around it.
    const double cx = ValueRules::N(element, "xMM") + w / 2;
    const double cy = ValueRules::N(element, "yMM") + h / 2;
    // True for odd quarter turns, where the space taken on the label has width and height swapped.
    // fmod keeps the sign, hence abs: 270 gives 90 and -90 gives -90.
    const bool turned = std::abs(std::fmod(Rotation(element), 180.0)) == 90;
    // At 203 dpi a dot is about 0.125 mm, so a 0.33 mm module is about 2.64 dots and becomes 2. A
    // module too small for even one dot leaves the element unchanged.
    const int32_t n = BarcodeRules::DotsFor(m.Module / dot);
    if (n < 1) {
        return;
    }
    const std::string& kind = KindOf(element);
    const bool matrix = DocumentValues::Matrix(kind);
    const bool retail = Retail(kind);
    struct Placement {
        double width, height, left, top, extentW, extentH;
    };
    const auto place = [&](int32_t dots) {
        const double module = dots * dot;
        Placement p{};
        p.width = HalfWidth(record) * module;
        // Matrix height follows the module, retail height shrinks in proportion to it, and other
        // kinds keep their height. The added millionth of a millimetre tips the min() in Metrics
        // towards the width, so a rounding error in the height does not pull the module below its
        // whole dots.
        p.height = matrix   ? record.EngineHeight() * 0.5 * module + bottom + 0.000001
                   : retail ? (h - bottom) * module / m.Module + bottom + 0.000001
                            : h;
        p.extentW = turned ? p.height : p.width;
        p.extentH = turned ? p.width : p.height;
        // Snaps the corner of the visible extent, not of the unrotated frame, because the
        // printer's grid sees the turned symbol. This moves the centre by at most half a dot per
        // axis.
        p.left = RoundHalfEven((cx - p.extentW / 2) / dot) * dot;
        p.top = RoundHalfEven((cy - p.extentH / 2) / dot) * dot;
        return p;
    };
    std::optional<Placement> chosen;
    // Tries the largest module first and drops one dot at a time until the symbol fits the label.
    // One dot of overhang is tolerated on each side, as rounding the corner can cause that much.
    for (int32_t k = n; k >= 1 && !chosen; --k) {
        const Placement p = place(k);
        if (p.left >= -dot && p.top >= -dot && p.left + p.extentW <= labelWidth + dot &&
            p.top + p.extentH <= labelHeight + dot) {
            chosen = p;
        }
    }
    // If no size fits, the one-dot placement is used even though it overhangs the label.
    const Placement p = chosen.value_or(place(1));
    element.Set("widthMM", JsonValue::Number(p.width));
    element.Set("heightMM", JsonValue::Number(p.height));
    // The element stores the corner of the unrotated frame, so it is worked back from the centre
    // of the extent. A 40 by 20 frame turned by 90 degrees with its extent at (10, 10) has its
    // centre at (20, 30) and is stored at (0, 20).
    element.Set("xMM", JsonValue::Number(p.left + p.extentW / 2 - p.width / 2));
    element.Set("yMM", JsonValue::Number(p.top + p.extentH / 2 - p.height / 2));
}

// Accepts visible barcodes at whole quarter turns; at other angles the bars run across the dot
// grid and cannot be aligned to it. The kind is checked to be a string here, before SnapOne reads
// it as one.
bool SnapCandidate(const JsonValue& element) {
    if (!element.IsObject()) {
        return false;
    }
    const JsonValue* kind = element.Find("kind");
    if (!kind || !kind->IsString() || !DocumentValues::IsBarcodeKind(kind->AsString()) ||
        kind->AsString() == "opc") {
        return false;
    }
    return !AuthoringValues::Flag(element, "hidden", false) &&
           std::fmod(Rotation(element), 90.0) == 0;
}

}  // namespace

std::string BarcodeRules::Sample(std::string_view kind) {
    if (const BarcodeKind* k = BarcodeKinds::Find(kind)) {
        return std::string(k->Sample);
    }
    return DocumentValues::Matrix(kind) ? "Daduz Dorvane" : "123456";
}

double BarcodeRules::RecommendedModule(std::string_view kind) {
    if (const BarcodeKind* k = BarcodeKinds::Find(kind)) {
        return k->RecommendedModule;
    }
    return DocumentValues::Matrix(kind) ? 0.2 : 0.19;
}

// The automatic flag wins over a stored font size, which is then ignored.
double BarcodeRules::CaptionSize(const JsonValue& element) {
    if (AuthoringValues::Flag(element, "barcodeCaptionFontAuto", false)) {
        return 7.8;
    }
    return Present(element, "fontSizePt").value_or(12);
}

// The frame size and bar width are inputs to the encoder, so a record describes the element as it
// was at this moment. Encode again after changing any of these fields.
BarcodeRecord BarcodeRules::Encode(const JsonValue& element) {
    return Zint::Encode(KindOf(element), ValueRules::S(element, "barcodeValue"), false,
                        Present(element, "barcodeBarWidthMM").value_or(kDefaultModule),
                        ValueRules::N(element, "widthMM"), ValueRules::N(element, "heightMM"));
}

// Fits the symbol into the frame and returns its scale and origin, with caption sizes given at
// their final size. The caption must already be measured; its height and gap are taken out of the
// height available to the bars.
BarcodeMetrics BarcodeRules::Metrics(const JsonValue& element, const BarcodeRecord& record,
                                     const CaptionMetrics& caption) {
    const double w = ValueRules::N(element, "widthMM");
    const double h = ValueRules::N(element, "heightMM");
    const double bottom = Bottom(element);
    const double ch = caption.HeightMM;
    const double cg = caption.GapMM;
    const double ew = record.EngineWidth();
    const double eh = record.EngineHeight();
    const double avail = h - bottom;
    const double rest = avail - ch - cg;
    const std::string& kind = KindOf(element);
    const double retailHeight = BarcodeDimensions::RetailHeight(kind);

    BarcodeMetrics m;
    // Works out the size of the symbol at a 0.33 mm module, then the magnification at which both
    // width and height fit. 190 units give a nominal width of 31.35 mm, so a frame 62.7 mm wide
    // and tall enough gives magnification 2. The caption scales with the bars.
    if (retailHeight > 0) {
        const double nw = HalfWidth(record) * 0.33;
        const double nh = std::max(ch + cg, 1.65) + retailHeight;
        const double a = std::min(w / nw, avail / nh);
        // Half of 0.33 per engine unit, since a module is two units; magnification 2 gives scale
        // 0.33 and module 0.66.
        m.ScaleX = m.ScaleY = a * 0.165;
        m.OriginX = (w - nw * a) / 2;
        m.OriginY = (avail - nh * a) / 2;
        m.CaptionHeight = ch * a;
        m.CaptionGap = cg * a;
        m.BarHeight = m.Height = retailHeight * m.ScaleX * 2 / 0.33;
    } else if (DocumentValues::Matrix(kind)) {
        // The smaller ratio serves both axes to keep modules square, and the spare room is split
        // evenly on both sides.
        const double s = std::min(w / ew, rest / eh);
        m.ScaleX = m.ScaleY = s;
        m.OriginX = (w - ew * s) / 2;
        m.OriginY = (rest - eh * s) / 2 + bottom;
        m.CaptionHeight = ch;
        m.CaptionGap = cg;
        m.BarHeight = m.Height = eh * s;
    } else {
        // The bars fill the full width and the remaining height, so the two scales are
        // independent. A width of 50 mm for 200 units gives scale 0.25 and module 0.5.
        m.ScaleX = w / ew;
        m.ScaleY = rest / eh;
        m.OriginX = 0;
        m.OriginY = bottom;
        m.CaptionHeight = ch;
        m.CaptionGap = cg;
        m.BarHeight = m.Height = eh * m.ScaleY;
    }
    // Catches a caption and offset that use up the whole height, which make the scale zero or
    // negative, and a zero engine size, which makes it infinite or NaN.
    const auto usable = [](double s) { return std::isfinite(s) && s > 0; };
    if (!usable(m.ScaleX) || !usable(m.ScaleY)) {
        throw PraloError("BARCODE_NONFIT", kind);
    }
    m.Module = 2 * m.ScaleX;
    m.Offset = bottom;
    m.Width = ew * m.ScaleX;
    return m;
}

// The result has a floor of 3.175 mm: 12 pt gives 15 / 2.8346, about 5.29, while 5 pt would give
// 2.82 and is raised to 3.175. CustomFrame adds this height and MetricsToFrame subtracts it, so
// both must keep using the same formula.
double BarcodeRules::CustomCaptionHeight(const JsonValue& element) {
    if (!AuthoringValues::Flag(element, "showHumanReadable", false)) {
        return 0;
    }
    return std::max((CaptionSize(element) + 3) / kPointsPerMM, 3.175);
}

double BarcodeRules::CustomCaptionGap(const JsonValue& element) {
    return AuthoringValues::Flag(element, "showHumanReadable", false) ? 0.7055555555555555 : 0;
}

// Switches custom sizing on or off. Encoding and layout run first, so the stored figures describe
// the symbol as it looked before the switch, and a failure there leaves the element as it was.
void BarcodeRules::SynchronizeCustom(JsonValue& element, bool on, const MetricsFunction& metrics) {
    Require(metrics);
    const BarcodeRecord record = Encode(element);
    const BarcodeMetrics m = metrics(element, record);
    element.Set("barcodeUseCustomSize", JsonValue::Bool(on));
    if (on) {
        element.Set("barcodeBarWidthMM", JsonValue::Number(m.Module));
        element.Set("barcodeBarHeightMM", JsonValue::Number(m.BarHeight));
        return;
    }
    // Nulls make Present() report nothing, so the defaults apply again and no old custom value
    // survives.
    for (const char* key : {"barcodeBarWidthMM", "barcodeBarHeightMM", "barcodeFitMM",
                            "barcodeSpacing", "barcodeBottomOffsetMM"}) {
        element.Set(key, JsonValue::Null());
    }
}

// Reads the current frame and stores the bar width and bar height that match it, the reverse
// direction of CustomFrame. Elements without custom sizing are left alone.
void BarcodeRules::MetricsToFrame(JsonValue& element, const MetricsFunction& metrics) {
    Require(metrics);
    const std::string kind = KindOf(element);
    if (!DocumentValues::IsBarcodeKind(kind) ||
        !AuthoringValues::Flag(element, "barcodeUseCustomSize", false)) {
        return;
    }
    const BarcodeRecord record = Encode(element);
    double module;
    double barHeight;
    if (Retail(kind)) {
        const BarcodeMetrics m = metrics(element, record);
        module = m.Module;
        barHeight = m.BarHeight;
    } else {
        // At least one module, so that an empty symbol does not cause a division by zero.
        const float half = std::max(record.EngineWidth() * 0.5f, 1.0f);
        module = ValueRules::N(element, "widthMM") / static_cast<double>(half);
        barHeight = std::max(ValueRules::N(element, "heightMM") - CustomCaptionHeight(element) -
                                 CustomCaptionGap(element) - Bottom(element),
                             0.1);
    }
    const double fit = Present(element, "barcodeFitMM").value_or(0);
    // CustomFrame adds the fit to the bar width, so it is taken off here: a module of 0.35 with
    // fit 0.02 is stored as 0.33.
    element.Set("barcodeBarWidthMM", JsonValue::Number(std::max(module - fit, 0.01)));
    element.Set("barcodeBarHeightMM", JsonValue::Number(barHeight));
}

// Derives the frame from the stored bar width and bar height. The layout it starts from still
// belongs to the old frame, which supplies the caption size and the default bar height.
void BarcodeRules::CustomFrame(JsonValue& element, const MetricsFunction& metrics) {
    Require(metrics);
    if (!AuthoringValues::Flag(element, "barcodeUseCustomSize", false)) {
        return;
    }
    const BarcodeRecord record = Encode(element);
    const BarcodeMetrics m = metrics(element, record);
    const std::string kind = KindOf(element);
    const bool retail = Retail(kind);
    // One dot at 480 dpi is the finest module a printer can make.
    const double minimum = retail ? 0.01 : 0.05291666666666666;
    const double barWidth = Present(element, "barcodeBarWidthMM").value_or(kDefaultModule);
    const double fit = Present(element, "barcodeFitMM").value_or(0);
    const double f = std::max(minimum, barWidth + fit);
    double width = HalfWidth(record) * f;
    double height;
    if (retail) {
        const double r = BarcodeDimensions::RetailHeight(kind);
        const double barHeight = Present(element, "barcodeBarHeightMM").value_or(r * f / 0.33);
        // The module and the bar height each imply a magnification, and the smaller one wins. A
        // module of 0.33 implies 1, but bars at half the nominal height reduce it to 0.5, and the
        // width follows.
        const double a = std::min(f / 0.33, barHeight / r);
        width = HalfWidth(record) * 0.33 * a;
        // Divides by the old magnification to get the caption at nominal size. With scale 0.33 the
        // magnification is 2, so 4 mm of caption and gap count as 2 mm before the new
        // magnification is applied.
        const double nominalCaption = (m.CaptionHeight + m.CaptionGap) / (m.ScaleX * 2 / 0.33);
        height = (std::max(nominalCaption, 1.65) + r) * a + m.Offset;
    } else if (DocumentValues::Matrix(kind)) {
        height = width;
    } else {
        const double barHeight = Present(element, "barcodeBarHeightMM").value_or(m.BarHeight);
        height = CustomCaptionHeight(element) + std::max(barHeight, 0.1) +
                 CustomCaptionGap(element) + m.Offset;
    }
    element.Set("widthMM", JsonValue::Number(width));
    element.Set("heightMM", JsonValue::Number(height));
    // The magnification may have been cut by one of the two limits, so the stored bar figures are
    // refreshed from the new frame. This must come after the frame is set, because the call
    // encodes and lays out the element again.
    if (retail) {
        MetricsToFrame(element, metrics);
    }
}

// Looks for something to snap before copying, so an unaffected document costs no copy. The label
// size is required only when there is work to do, and the given document is never changed.
std::optional<JsonValue> BarcodeRules::SnapToPrinterDots(const JsonValue& document, int32_t dpi,
                                                         const MetricsFunction& metrics) {
    Require(metrics);
    if (!document.IsObject()) {
        throw std::invalid_argument("doc");
    }
    if (dpi <= 0) {
        throw std::invalid_argument("dpi");
    }
    const JsonValue* elements = document.Find("elements");
    if (!elements || !elements->IsArray() ||
        std::none_of(elements->Items().begin(), elements->Items().end(), SnapCandidate)) {
        return std::nullopt;
    }
    JsonValue copy = document;
    const JsonValue* daduz = copy.Find("daduz");
    if (!daduz) {
        throw std::invalid_argument("doc");
    }
    const double labelWidth = ValueRules::N(*daduz, "widthMM");
    const double labelHeight = ValueRules::N(*daduz, "heightMM");
    for (JsonValue& element : copy.Find("elements")->Items()) {
        if (SnapCandidate(element)) {
            SnapOne(element, dpi, labelWidth, labelHeight, metrics);
        }
    }
    return copy;
}

// Turns a module measured in dots into a whole count, forgiving a shortfall of about 3 percent:
// 2.95 becomes 3, but 2.9 stays 2. From 1.5 upwards the result is at least 2. A non-finite input
// gives 0, which SnapOne treats as nothing to do.
int32_t BarcodeRules::DotsFor(double x) {
    if (!std::isfinite(x)) {
        return 0;
    }
    const double n = std::floor(x * 1.03);
    if (n < 2 && x >= 1.5) {
        return 2;
    }
    // Clamped before the cast, because converting an out-of-range double to an integer is
    // undefined.
    return static_cast<int32_t>(std::clamp(n, -1.0, 1e6));
}

BarcodeRules::Polygon BarcodeRules::FramePolygon(const JsonValue& element) {
    const double w = ValueRules::N(element, "widthMM");
    const double h = ValueRules::N(element, "heightMM");
    return Rotate({{{0, 0}, {w, 0}, {w, h}, {0, h}}}, element);
}

// Takes points in frame coordinates, turns them about the frame's centre and moves them to label
// coordinates. With y downwards a positive angle looks clockwise: for a 40 by 20 frame at (0, 20)
// turned by 90 degrees, point (0, 0) lands on (30, 10).
BarcodeRules::Polygon BarcodeRules::Rotate(const Polygon& points, const JsonValue& element) {
    const double cx = ValueRules::N(element, "widthMM") / 2;
    const double cy = ValueRules::N(element, "heightMM") / 2;
    const double x0 = ValueRules::N(element, "xMM");
    const double y0 = ValueRules::N(element, "yMM");
    const double theta = Rotation(element) * std::numbers::pi / 180;
    const double c = std::cos(theta);
    const double s = std::sin(theta);
    Polygon out;
    for (size_t i = 0; i < points.size(); ++i) {
        const double dx = points[i].X - cx;
        const double dy = points[i].Y - cy;
        out[i] = {x0 + cx + dx * c - dy * s, y0 + cy + dx * s + dy * c};
    }
    return out;
}

BarcodeRules::Polygon BarcodeRules::Bars(const JsonValue& element, const BarcodeRecord& record,
                                         const BarcodeMetrics& metrics) {
    return Rotate(BarBounds(record, metrics).Corners(), element);
}

BarcodeRules::Polygon BarcodeRules::Protected(const JsonValue& element, const BarcodeRecord& record,
                                              const BarcodeMetrics& m) {
    Bounds b = BarBounds(record, m);
    const std::string& kind = KindOf(element);
    if (Retail(kind)) {
        // For retail kinds the area is the full engine width, not the outermost bars, and reaches
        // down over the caption or a minimum strip, whichever is larger.
        b.left = m.OriginX;
        b.right = m.OriginX + m.Width;
        b.top = m.OriginY;
        b.bottom = m.OriginY + m.Height +
                   std::max(m.ScaleX * 1.65 * 2 / 0.33, m.CaptionHeight + m.CaptionGap);
    } else {
        const BarcodeKind* k = BarcodeKinds::Find(kind);
        // The quiet zone is counted in modules, 10 if the kind defines none: a 0.33 mm module then
        // needs 3.3 mm.
        const double quiet = (k && k->QuietZone > 0 ? k->QuietZone : 10) * m.Module;
        if (BearerBox(kind)) {
            // Measured from the bars inside the box; the box itself needs no margin.
            const Bounds inner = BarBounds(record, m, true);
            // The area grows past the box only if the margin inside is too small. With the box at
            // 0 and a quiet zone of 3.3, inner bars at 4 leave the edge at 0, while bars at 2 push
            // it out to -1.3.
            b.left = std::min(b.left, inner.left - quiet);
            b.right = std::max(b.right, inner.right + quiet);
        } else {
            b.left -= quiet;
            b.right += quiet;
        }
        // Matrix symbols need the margin on all four sides, the others only beside the bars.
        if (DocumentValues::Matrix(kind)) {
            b.top -= quiet;
            b.bottom += quiet;
        }
    }
    // The bars were already checked, but the layout values come from the caller and can still make
    // the widened edges non-finite.
    if (!b.Finite()) {
        throw PraloError("BARCODE_VECTOR", "");
    }
    return Rotate(b.Corners(), element);
}

bool BarcodeRules::OnPaper(std::string_view shape, double r, double w, double h, double x,
                           double y) {
    if (shape == "ellipse" || shape == "circle") {
        // Scales the point so that the ellipse becomes a unit circle; the 0.01 mm added to each
        // radius absorbs rounding errors at the edge.
        const double dx = (x - w / 2) / (w / 2 + 0.01);
        const double dy = (y - h / 2) / (h / 2 + 0.01);
        return dx * dx + dy * dy <= 1;
    }
    if (x < -0.01 || y < -0.01 || x > w + 0.01 || y > h + 0.01) {
        return false;
    }
    // Finds the nearest point of the label shrunk by the corner radius and compares the distance
    // with that radius. On a 100 by 50 label with radius 5, point (1, 1) is measured from (5, 5)
    // and is outside, while (50, 0) is 5 from (50, 5) and inside. The min and max keep the clamp
    // limits in order when the radius exceeds half a side.
    const double cx = std::clamp(x, std::min(r, w - r), std::max(r, w - r));
    const double cy = std::clamp(y, std::min(r, h - r), std::max(r, h - r));
    return (x - cx) * (x - cx) + (y - cy) * (y - cy) <= (r + 0.01) * (r + 0.01);
}

}  // namespace daduz
