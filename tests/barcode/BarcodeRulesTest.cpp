/*
 * Checks the geometry behind barcode elements: encoding, fitting a symbol into its frame, custom
 * sizes, snapping to printer dots and the polygons used for edge and overlap checks. A test
 * usually encodes an element into a record, passes both to Metrics with a fixed caption, and
 * compares the result with sizes worked out by hand. The custom size and snapping functions get
 * that step as a MetricsFunction, since they change the element and need it measured. Lengths are
 * in millimetres, and the engine's widths count two units per module.
 */
#include "barcode/BarcodeRules.h"

#include <gtest/gtest.h>

#include <cmath>

#include "barcode/Zint.h"
#include "core/base/Errors.h"

namespace daduz {
namespace {

// Width and height come before x and y in the arguments. Neither rotation nor a caption is set, so
// tests that need them add the keys themselves.
JsonValue Element(const char* kind, const char* value, double w, double h, double x = 0,
                  double y = 0) {
    JsonValue e = JsonValue::MakeObject();
    e.Set("id", JsonValue::String("b1"));
    e.Set("kind", JsonValue::String(kind));
    e.Set("barcodeValue", JsonValue::String(value));
    e.Set("xMM", JsonValue::Number(x));
    e.Set("yMM", JsonValue::Number(y));
    e.Set("widthMM", JsonValue::Number(w));
    e.Set("heightMM", JsonValue::Number(h));
    return e;
}

CaptionMetrics Caption(double height = 0, double gap = 0) {
    // The first field is the font size, left at 0 because these tests supply the caption's height
    // and gap directly.
    return {0, height, gap};
}

// The editor's metrics function, with a fixed caption.
BarcodeRules::MetricsFunction WithCaption(double height, double gap) {
    // Captures by value, so the returned function stays valid after this call has ended.
    return [=](const JsonValue& element, const BarcodeRecord& record) {
        return BarcodeRules::Metrics(element, record, Caption(height, gap));
    };
}

double Num(const JsonValue& e, const char* key) {
    // Dereferences both lookups, so the key must exist and hold a number; tests for null or
    // missing keys use Find instead.
    return *e.Find(key)->ToDouble();
}

TEST(BarcodeRules, RetailAtNominalSizeHasMagnificationOne) {
    const auto probe = Element("ean13", "5901234123457", 10, 10);
    const auto record = BarcodeRules::Encode(probe);
    const double nw = record.EngineWidth() * 0.5 * 0.33;
    // The caption and its gap take 3.5 mm, more than the least allowance of 1.65 mm, so the
    // nominal height is 3.5 + 22.85 = 26.35 mm. The 1.5 mm bottom offset is added to the frame
    // outside of this.
    const double nh = std::max(3.0 + 0.5, 1.65) + 22.85;
    auto e = Element("ean13", "5901234123457", nw, nh + 1.5);
    e.Set("barcodeBottomOffsetMM", JsonValue::Number(1.5));
    auto m = BarcodeRules::Metrics(e, record, Caption(3, 0.5));
    EXPECT_NEAR(m.Module, 0.33, 1e-12);
    EXPECT_NEAR(m.OriginX, 0, 1e-12);
    EXPECT_NEAR(m.OriginY, 0, 1e-12);
    EXPECT_NEAR(m.BarHeight, 22.85, 1e-9);
    EXPECT_NEAR(m.CaptionHeight, 3, 1e-12);
    EXPECT_EQ(m.Offset, 1.5);
    // With twice the width the height becomes the limit, so the module stays at 0.33 mm. The spare
    // width nw is split in two, which puts the symbol at nw / 2.
    e.Set("widthMM", JsonValue::Number(2 * nw));
    m = BarcodeRules::Metrics(e, record, Caption(3, 0.5));
    EXPECT_NEAR(m.Module, 0.33, 1e-12);
    EXPECT_NEAR(m.OriginX, nw / 2, 1e-12);
    EXPECT_NEAR(m.Width, nw, 1e-9);
}

TEST(BarcodeRules, MatrixKeepsItsAspectAndIsCentred) {
    const auto e = Element("qr", "Daduz Dorvane", 30, 20);
    const auto record = BarcodeRules::Encode(e);
    const auto m = BarcodeRules::Metrics(e, record, Caption(2, 1));
    const double ew = record.EngineWidth();
    // The caption and gap take 3 of the 20 mm, so 17 are left and the height is the tighter limit.
    // The square symbol becomes 17 mm wide and has (30 - 17) / 2 = 6.5 mm free on either side.
    const double s = std::min(30 / ew, 17 / static_cast<double>(record.EngineHeight()));
    EXPECT_EQ(m.ScaleX, s);
    EXPECT_EQ(m.ScaleY, s);
    EXPECT_DOUBLE_EQ(m.OriginX, (30 - ew * s) / 2);
    EXPECT_DOUBLE_EQ(m.OriginY, 0);
    EXPECT_DOUBLE_EQ(m.Height, 17);
}

TEST(BarcodeRules, LinearIsStretchedAndAFullCaptionLeavesNoRoom) {
    auto e = Element("code128", "123456", 40, 15);
    e.Set("barcodeBottomOffsetMM", JsonValue::Number(-3));  // negative offsets count as 0
    const auto record = BarcodeRules::Encode(e);
    const auto m = BarcodeRules::Metrics(e, record, Caption(4, 1));
    // Unlike a matrix symbol, a linear one fills the whole width, and its bars take what the
    // caption leaves: 15 - 4 - 1 = 10 mm.
    EXPECT_DOUBLE_EQ(m.ScaleX, 40 / static_cast<double>(record.EngineWidth()));
    EXPECT_DOUBLE_EQ(m.BarHeight, 10);
    EXPECT_EQ(m.OriginY, 0);
    EXPECT_EQ(m.Offset, 0);
    try {
        // Here the caption and gap use up the frame, 5 - 4 - 1 = 0 mm, and a remainder of exactly
        // zero is already refused.
        BarcodeRules::Metrics(Element("code128", "123456", 40, 5), record, Caption(4, 1));
        FAIL();
    } catch (const PraloError& err) {
        EXPECT_EQ(err.Code(), "BARCODE_NONFIT");
        // The error's field carries the kind of barcode, not the name of an element property.
        EXPECT_EQ(err.Field(), "code128");
    }
    // A frame with no width is refused in the same way, with no caption involved.
    EXPECT_THROW(BarcodeRules::Metrics(Element("qr", "x", 0, 5), record, Caption()), PraloError);
}

TEST(BarcodeRules, CaptionSizesAndCustomCaption) {
    auto e = Element("code128", "1", 10, 10);
    EXPECT_EQ(BarcodeRules::CaptionSize(e), 12);
    // Height and gap are 0 because showHumanReadable is not set, even though a font size is
    // already available.
    EXPECT_EQ(BarcodeRules::CustomCaptionHeight(e), 0);
    EXPECT_EQ(BarcodeRules::CustomCaptionGap(e), 0);
    e.Set("fontSizePt", JsonValue::Number(20));
    e.Set("showHumanReadable", JsonValue::Bool(true));
    EXPECT_EQ(BarcodeRules::CaptionSize(e), 20);
    // The height is the font size plus 3 pt, converted to millimetres: 23 / 2.8346 = 8.11 mm. The
    // gap is 2 pt, or 0.706 mm.
    EXPECT_DOUBLE_EQ(BarcodeRules::CustomCaptionHeight(e), 23 / 2.834645669291339);
    EXPECT_DOUBLE_EQ(BarcodeRules::CustomCaptionGap(e), 0.7055555555555555);
    e.Set("barcodeCaptionFontAuto", JsonValue::Bool(true));
    // The automatic size replaces the stored 20 pt without erasing it.
    EXPECT_EQ(BarcodeRules::CaptionSize(e), 7.8);
    EXPECT_DOUBLE_EQ(BarcodeRules::CustomCaptionHeight(e), 10.8 / 2.834645669291339);
    // Null counts as off, so the stored font size applies again.
    e.Set("barcodeCaptionFontAuto", JsonValue::Null());
    e.Set("fontSizePt", JsonValue::Number(4));
    // 4 + 3 = 7 pt would be 2.47 mm, less than the minimum of 3.175 mm, so the minimum is
    // returned.
    EXPECT_EQ(BarcodeRules::CustomCaptionHeight(e), 3.175);
    EXPECT_EQ(BarcodeRules::Sample("gs1DataMatrix"), "(01)04600000000008(21)ABC123(93)Ab1c");
    EXPECT_EQ(BarcodeRules::RecommendedModule("gtin14"), 0.495);
    // Unknown kinds get a fallback sample and module instead of an error.
    EXPECT_EQ(BarcodeRules::Sample("unknown"), "123456");
    EXPECT_EQ(BarcodeRules::RecommendedModule("unknown"), 0.19);
}

TEST(BarcodeRules, EncodeUsesTheElementsModule) {
    auto e = Element("code128", "1", 10, 10);
    EXPECT_EQ(BarcodeRules::Encode(e).ModuleMM(), 0.33);
    e.Set("barcodeBarWidthMM", JsonValue::Number(0.5));
    EXPECT_EQ(BarcodeRules::Encode(e).ModuleMM(), 0.5);
    // A null bar width means the default of 0.33 mm, just like a missing key.
    e.Set("barcodeBarWidthMM", JsonValue::Null());
    EXPECT_EQ(BarcodeRules::Encode(e).ModuleMM(), 0.33);
}

TEST(BarcodeRules, SynchronizeCustomOnAndOff) {
    auto e = Element("code128", "123456", 40, 15);
    const auto metrics = WithCaption(0, 0);
    BarcodeRules::SynchronizeCustom(e, true, metrics);
    EXPECT_TRUE(e.Find("barcodeUseCustomSize")->AsBool());
    const auto record = BarcodeRules::Encode(e);
    // Switching custom size on stores the size the symbol has at that moment, so the look does not
    // change: the module is the 40 mm frame divided by half the engine width.
    EXPECT_DOUBLE_EQ(Num(e, "barcodeBarWidthMM"),
                     2 * 40 / static_cast<double>(record.EngineWidth()));
    EXPECT_DOUBLE_EQ(Num(e, "barcodeBarHeightMM"), 15);
    BarcodeRules::SynchronizeCustom(e, false, metrics);
    EXPECT_FALSE(e.Find("barcodeUseCustomSize")->AsBool());
    for (const char* key : {"barcodeBarWidthMM", "barcodeBarHeightMM", "barcodeFitMM",
                            "barcodeSpacing", "barcodeBottomOffsetMM"}) {
        // Switching off keeps the keys and sets them to null, so Find must return a value here
        // before IsNull can be called on it.
        ASSERT_NE(e.Find(key), nullptr) << key;
        EXPECT_TRUE(e.Find(key)->IsNull()) << key;
    }
    EXPECT_THROW(BarcodeRules::SynchronizeCustom(e, true, nullptr), std::invalid_argument);
}

TEST(BarcodeRules, CustomFrameAndMetricsToFrameAgree) {
    const auto metrics = WithCaption(0, 0);
    auto e = Element("code128", "123456", 10, 10);
    BarcodeRules::MetricsToFrame(e, metrics);  // custom size off: nothing
    EXPECT_EQ(e.Find("barcodeBarWidthMM"), nullptr);
    e.Set("barcodeUseCustomSize", JsonValue::Bool(true));
    e.Set("barcodeBarWidthMM", JsonValue::Number(0.3));
    // The fit is added to the bar width, so the frame is built with a module of 0.3 + 0.05 = 0.35
    // mm, and MetricsToFrame has to take the 0.05 off again to give back 0.3.
    e.Set("barcodeFitMM", JsonValue::Number(0.05));
    e.Set("barcodeBarHeightMM", JsonValue::Number(12));
    e.Set("showHumanReadable", JsonValue::Bool(true));
    BarcodeRules::CustomFrame(e, metrics);
    const auto record = BarcodeRules::Encode(e);
    EXPECT_DOUBLE_EQ(Num(e, "widthMM"), record.EngineWidth() * 0.5 * 0.35);
    // The caption comes from the element's own font settings, while the metrics function passed in
    // reports none, so the height is 12 mm plus the custom caption and its gap.
    EXPECT_DOUBLE_EQ(Num(e, "heightMM"),
                     BarcodeRules::CustomCaptionHeight(e) + 12 + BarcodeRules::CustomCaptionGap(e));
    BarcodeRules::MetricsToFrame(e, metrics);
    EXPECT_NEAR(Num(e, "barcodeBarWidthMM"), 0.3, 1e-12);
    EXPECT_NEAR(Num(e, "barcodeBarHeightMM"), 12, 1e-12);

    auto qr = Element("qr", "x", 5, 9);
    qr.Set("barcodeUseCustomSize", JsonValue::Bool(true));
    // Too small to print, so it is raised to 25.4 / 480 = 0.0529 mm. The 5 × 9 frame also turns
    // square, since the symbol sets both sides.
    qr.Set("barcodeBarWidthMM", JsonValue::Number(0.001));  // below one dot at 480 dpi
    BarcodeRules::CustomFrame(qr, metrics);
    EXPECT_DOUBLE_EQ(Num(qr, "widthMM"), Num(qr, "heightMM"));
    EXPECT_DOUBLE_EQ(Num(qr, "widthMM"),
                     BarcodeRules::Encode(qr).EngineWidth() * 0.5 * 0.05291666666666666);
}

TEST(BarcodeRules, RetailCustomFrameFollowsTheMagnification) {
    const auto metrics = WithCaption(3, 0.5);
    auto e = Element("ean13", "5901234123457", 10, 10);
    e.Set("barcodeUseCustomSize", JsonValue::Bool(true));
    e.Set("barcodeBarWidthMM", JsonValue::Number(0.66));
    BarcodeRules::CustomFrame(e, metrics);
    const auto record = BarcodeRules::Encode(e);
    const double nw = record.EngineWidth() * 0.5 * 0.33;
    EXPECT_NEAR(Num(e, "widthMM"), nw * 2, 1e-9);
    // 0.66 / 0.33 gives a magnification of 2, which applies to the caption and gap as well as to
    // the bars: 26.35 × 2 = 52.7 mm.
    EXPECT_NEAR(Num(e, "heightMM"), (3.5 + 22.85) * 2, 1e-9);
    EXPECT_NEAR(Num(e, "barcodeBarWidthMM"), 0.66, 1e-9);
    EXPECT_NEAR(Num(e, "barcodeBarHeightMM"), 22.85 * 2, 1e-9);

    // A stored bar height that allows less than the bar width asks for sets the
    // magnification; the frame keeps the bottom offset below the symbol.
    auto low = Element("ean13", "5901234123457", 10, 10);
    low.Set("barcodeUseCustomSize", JsonValue::Bool(true));
    low.Set("barcodeBarWidthMM", JsonValue::Number(0.66));
    // The height allows a magnification of 1.5 and the width asks for 2, and the smaller one wins.
    // The frame is 26.35 × 1.5 + 2 = 41.525 mm high, with the offset unscaled, and the stored bar
    // width drops to 0.495 mm.
    low.Set("barcodeBarHeightMM", JsonValue::Number(22.85 * 1.5));
    low.Set("barcodeBottomOffsetMM", JsonValue::Number(2));
    BarcodeRules::CustomFrame(low, metrics);
    EXPECT_NEAR(Num(low, "widthMM"), nw * 1.5, 1e-9);
    EXPECT_NEAR(Num(low, "heightMM"), (3.5 + 22.85) * 1.5 + 2, 1e-9);
    EXPECT_NEAR(Num(low, "barcodeBarWidthMM"), 0.33 * 1.5, 1e-9);
    EXPECT_NEAR(Num(low, "barcodeBarHeightMM"), 22.85 * 1.5, 1e-9);
}

TEST(BarcodeRules, DotsFor) {
    // This is not plain rounding: 1.5 already goes up to 2, but 2.9 stays at 2 and 2.92 gives 3,
    // so above two dots a module grows only when it is almost at the next whole dot.
    EXPECT_EQ(BarcodeRules::DotsFor(1.46), 1);
    EXPECT_EQ(BarcodeRules::DotsFor(1.5), 2);
    EXPECT_EQ(BarcodeRules::DotsFor(2.9), 2);
    EXPECT_EQ(BarcodeRules::DotsFor(2.92), 3);
    // Zero means that no usable dot count exists, which also covers NaN.
    EXPECT_EQ(BarcodeRules::DotsFor(0.5), 0);
    EXPECT_EQ(BarcodeRules::DotsFor(std::nan("")), 0);
}

JsonValue Document(std::vector<JsonValue> elements, double w = 100, double h = 60) {
    JsonValue doc = JsonValue::MakeObject();
    JsonValue daduz = JsonValue::MakeObject();
    daduz.Set("widthMM", JsonValue::Number(w));
    daduz.Set("heightMM", JsonValue::Number(h));
    doc.Set("daduz", daduz);
    doc.Set("elements", JsonValue::MakeArray(std::move(elements)));
    return doc;
}

TEST(BarcodeRules, SnapsModulesToWholeDots) {
    // The width is 0 for now because it depends on the encoded width; encoding does not need the
    // frame.
    auto e = Element("code128", "123456", 0, 15, 10, 10);
    const double ew = BarcodeRules::Encode(e).EngineWidth();
    e.Set("widthMM", JsonValue::Number(ew * 0.5 * 0.33));
    const auto snapped = BarcodeRules::SnapToPrinterDots(Document({e}), 203, WithCaption(0, 0));
    ASSERT_TRUE(snapped);
    const auto& s = (*snapped->Find("elements"))[0];
    const double dot = 25.4 / 203;
    // The module of 0.33 mm becomes two dots, 2 × 0.1251 = 0.2502 mm, so the frame gets narrower.
    // A linear symbol's height does not depend on the module and stays at 15.
    EXPECT_NEAR(Num(s, "widthMM"), ew * 0.5 * 2 * dot, 1e-12);
    EXPECT_EQ(Num(s, "heightMM"), 15);
    // The frame keeps its centre, moved to whole dots.
    const double left = Num(s, "xMM");
    EXPECT_NEAR(left / dot, std::round(left / dot), 1e-9);
    // Left where it is, the original is untouched.
    EXPECT_NEAR(Num(e, "widthMM"), ew * 0.5 * 0.33, 1e-12);
}

TEST(BarcodeRules, SnapFallsBackToOneDotWhenTheLabelIsTooSmall) {
    auto e = Element("code128", "123456", 0, 10, 0, 0);
    const double ew = BarcodeRules::Encode(e).EngineWidth();
    e.Set("widthMM", JsonValue::Number(ew * 0.5 * 0.33));
    // Two dots would overhang a label as wide as the symbol at 1.5 dots by more than a dot.
    const double dot = 25.4 / 203;
    // The label allows 1.5 dots per module. Two dots would overhang by half a dot for each module,
    // so the search steps down to one dot.
    const auto snapped = BarcodeRules::SnapToPrinterDots(Document({e}, ew * 0.5 * 1.5 * dot, 60),
                                                         203, WithCaption(0, 0));
    ASSERT_TRUE(snapped);
    EXPECT_NEAR(Num((*snapped->Find("elements"))[0], "widthMM"), ew * 0.5 * dot, 1e-12);
}

// A quarter-turned frame is placed by its turned extent: the box it covers on the label
// starts on whole dots, and retail and matrix heights follow the new module.
TEST(BarcodeRules, SnapPlacesTurnedFramesByTheirExtent) {
    const double dot = 25.4 / 203;
    auto ean = Element("ean13", "5901234123457", 0, 0);
    const double ew = BarcodeRules::Encode(ean).EngineWidth();
    const double nw = ew * 0.5 * 0.33;
    ean.Set("widthMM", JsonValue::Number(nw));
    // With no caption the least allowance of 1.65 mm applies, so the nominal height is 1.65 +
    // 22.85 = 24.5 mm, and 1 mm is added for the offset.
    ean.Set("heightMM", JsonValue::Number(24.5 + 1));
    ean.Set("barcodeBottomOffsetMM", JsonValue::Number(1));
    // x and y belong to the unturned frame, so they are worked back from the wanted centre of
    // (40.3, 30.1), which a rotation does not move.
    ean.Set("xMM", JsonValue::Number(40.3 - nw / 2));
    ean.Set("yMM", JsonValue::Number(30.1 - 25.5 / 2));
    ean.Set("rotation", JsonValue::Number(90));
    auto qr = Element("qr", "Daduz Dorvane", 20, 22, 60, 10);
    qr.Set("barcodeBottomOffsetMM", JsonValue::Number(2));
    const auto snapped =
        BarcodeRules::SnapToPrinterDots(Document({ean, qr}), 203, WithCaption(0, 0));
    ASSERT_TRUE(snapped);

    // 0.33 mm is about 2.64 dots: two dots are taken.
    const double module = 2 * dot;
    const auto& e = (*snapped->Find("elements"))[0];
    const double width = ew * 0.5 * module;
    // The symbol's part scales with the module, while the offset of 1 mm stays as it is. The last
    // term is a tiny allowance that the snapped height includes.
    const double height = 24.5 * module / 0.33 + 1 + 0.000001;
    EXPECT_NEAR(Num(e, "widthMM"), width, 1e-9);
    EXPECT_NEAR(Num(e, "heightMM"), height, 1e-9);
    const auto frame = BarcodeRules::FramePolygon(e);
    double left = frame[0].X, top = frame[0].Y, right = frame[0].X, bottom = frame[0].Y;
    for (const auto& p : frame) {
        left = std::min(left, p.X);
        top = std::min(top, p.Y);
        right = std::max(right, p.X);
        bottom = std::max(bottom, p.Y);
    }
    EXPECT_NEAR(left / dot, std::round(left / dot), 1e-6);
    EXPECT_NEAR(top / dot, std::round(top / dot), 1e-6);
    // After a quarter turn the frame's height lies across the label and its width runs down it, so
    // the two extents are swapped.
    EXPECT_NEAR(right - left, height, 1e-9);
    EXPECT_NEAR(bottom - top, width, 1e-9);
    // The turned box stays about the old centre.
    EXPECT_NEAR((left + right) / 2, 40.3, dot);
    EXPECT_NEAR((top + bottom) / 2, 30.1, dot);

    const auto record = BarcodeRules::Encode(qr);
    const double qrModule = BarcodeRules::Metrics(qr, record, Caption()).Module;
    // Applies the same dot rule to the module measured before snapping, since the QR frame is not
    // at nominal size and its dot count is not known in advance.
    const double qrDots = BarcodeRules::DotsFor(qrModule / dot) * dot;
    const auto& q = (*snapped->Find("elements"))[1];
    EXPECT_NEAR(Num(q, "widthMM"), record.EngineWidth() * 0.5 * qrDots, 1e-9);
    // A matrix symbol keeps its proportions, so its height follows the new module. The offset of 2
    // mm is added unscaled.
    EXPECT_NEAR(Num(q, "heightMM"), record.EngineHeight() * 0.5 * qrDots + 2 + 0.000001, 1e-9);
}

TEST(BarcodeRules, SnapSkipsTurnedHiddenAndOtherElements) {
    auto turned = Element("code128", "1", 20, 10);
    turned.Set("rotation", JsonValue::Number(45));
    auto hidden = Element("code128", "1", 20, 10);
    hidden.Set("hidden", JsonValue::Bool(true));
    auto opc = Element("opc", "1", 20, 10);
    JsonValue text = JsonValue::MakeObject();
    text.Set("kind", JsonValue::String("text"));
    // None of the four can be snapped: one is turned by 45 degrees, one is hidden, opc is not
    // encoded and text is no barcode. With nothing to change, the result is empty, not a copy.
    EXPECT_FALSE(BarcodeRules::SnapToPrinterDots(Document({turned, hidden, opc, text}), 300,
                                                 WithCaption(0, 0)));
    auto quarter = Element("qr", "Daduz Dorvane", 20, 20, 5, 5);
    // -270 degrees is the same position as 90, so negative angles must be recognised as quarter
    // turns too.
    quarter.Set("rotation", JsonValue::Number(-270));
    EXPECT_TRUE(BarcodeRules::SnapToPrinterDots(Document({quarter}), 300, WithCaption(0, 0)));
    EXPECT_THROW(BarcodeRules::SnapToPrinterDots(Document({}), 300, nullptr),
                 std::invalid_argument);
}

TEST(BarcodeRules, PolygonsTurnAboutTheCentre) {
    auto e = Element("code128", "1", 20, 10, 5, 5);
    auto frame = BarcodeRules::FramePolygon(e);
    // Corner 0 is the top left of the unturned frame and corner 2 the bottom right; the other
    // polygon tests rely on that order.
    EXPECT_EQ(frame[0], (BarcodePoint{5, 5}));
    EXPECT_EQ(frame[2], (BarcodePoint{25, 15}));
    e.Set("rotation", JsonValue::Number(90));
    frame = BarcodeRules::FramePolygon(e);
    // Clockwise on the label: the top-left corner goes to the top-right.
    EXPECT_NEAR(frame[0].X, 20, 1e-12);
    EXPECT_NEAR(frame[0].Y, 0, 1e-12);
}

TEST(BarcodeRules, BarsAndQuietZones) {
    const auto e = Element("qr", "Daduz Dorvane", 30, 30);
    const auto record = BarcodeRules::Encode(e);
    const auto m = BarcodeRules::Metrics(e, record, Caption());
    const auto bars = BarcodeRules::Bars(e, record, m);
    const auto zone = BarcodeRules::Protected(e, record, m);
    // A QR code needs four empty modules on all sides, so the zone is larger than the bars both
    // across and down.
    EXPECT_NEAR(bars[0].X - zone[0].X, 4 * m.Module, 1e-9);
    EXPECT_NEAR(bars[0].Y - zone[0].Y, 4 * m.Module, 1e-9);
    EXPECT_NEAR(zone[2].X - bars[2].X, 4 * m.Module, 1e-9);

    const auto linear = Element("code128", "1", 30, 10);
    const auto lr = BarcodeRules::Encode(linear);
    const auto lm = BarcodeRules::Metrics(linear, lr, Caption());
    const auto lb = BarcodeRules::Bars(linear, lr, lm);
    const auto lz = BarcodeRules::Protected(linear, lr, lm);
    // Code 128 needs ten modules, but only at the sides. Above and below, the zone ends with the
    // bars, which is why an overhang there cuts the symbol itself.
    EXPECT_NEAR(lb[0].X - lz[0].X, 10 * lm.Module, 1e-9);
    EXPECT_EQ(lb[0].Y, lz[0].Y);

    const auto ean = Element("ean13", "5901234123457", 40, 30);
    const auto er = BarcodeRules::Encode(ean);
    const auto em = BarcodeRules::Metrics(ean, er, Caption(1, 0.2));
    const auto ez = BarcodeRules::Protected(ean, er, em);
    // The EAN symbol's width already includes its quiet zones, so the protected area adds nothing
    // at the sides.
    EXPECT_NEAR(ez[0].X, em.OriginX, 1e-12);
    EXPECT_NEAR(ez[2].X, em.OriginX + em.Width, 1e-12);
    // ScaleX × 2 is the module, and dividing it by 0.33 gives the magnification. The zone thus
    // reaches 1.65 mm below the symbol at nominal size and twice that at double size.
    EXPECT_NEAR(ez[2].Y, em.OriginY + em.Height + em.ScaleX * 1.65 * 2 / 0.33, 1e-12);

    // A record with no rectangles has no bars to enclose, so both polygon functions must throw
    // rather than return an empty area.
    const BarcodeRecord empty("qr", "x", 58, 1, 0, 0, 0, 0x2800, 0, 1, 1, 2, 2, 0.33,
                              std::make_shared<const std::vector<VectorRect>>());
    try {
        BarcodeRules::Bars(e, empty, m);
        FAIL();
    } catch (const PraloError& err) {
        EXPECT_EQ(err.Code(), "BARCODE_VECTOR");
        EXPECT_EQ(err.Field(), "");
    }
    EXPECT_THROW(BarcodeRules::Protected(ean, empty, em), PraloError);
}

TEST(BarcodeRules, OnPaper) {
    // The corner's arc has its centre at (2, 2). The point (0, 0) is 2.83 mm from it, beyond the
    // radius of 2, while (0.5, 2) in the next line is 1.5 mm away and on the paper.
    EXPECT_FALSE(BarcodeRules::OnPaper("roundedRectangle", 2, 50, 30, 0, 0));
    EXPECT_TRUE(BarcodeRules::OnPaper("roundedRectangle", 2, 50, 30, 0.5, 2));
    // Points up to 0.005 mm outside still count as on the paper, and 0.02 mm is too far, so
    // rounding in the geometry does not raise an issue.
    EXPECT_TRUE(BarcodeRules::OnPaper("rectangle", 0, 50, 30, -0.005, 30.005));
    EXPECT_FALSE(BarcodeRules::OnPaper("rectangle", 0, 50, 30, 50.02, 1));
    EXPECT_TRUE(BarcodeRules::OnPaper("ellipse", 0, 50, 30, 25, 15));
    EXPECT_FALSE(BarcodeRules::OnPaper("ellipse", 0, 50, 30, 0, 0));
    // The lowest point of the circle lies exactly on its edge, and the edge belongs to the paper.
    EXPECT_TRUE(BarcodeRules::OnPaper("circle", 0, 30, 30, 15, 30));
}

}  // namespace
}  // namespace daduz
