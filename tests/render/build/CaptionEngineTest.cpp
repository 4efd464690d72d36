/*
 * Measures barcode captions with CaptionEngine and checks font size, band height, gap and the
 * digit outlines of retail symbols. A record comes from Zint::Encode, from the shim for an add-on
 * symbol, or from Plain when no bars are needed; Measure combines it with the element's JSON and
 * the shared text engine. For retail kinds the bars and outlines are also drawn into a bitmap and
 * decoded by ZXing, which shows that the digits leave the symbol readable. Positions are checked
 * in points, mostly as multiples of CaptionEngine::kModule.
 */
#include <gtest/gtest.h>

// The macro has to stand before the ZXing header, which reads it to make text() return a UTF-8
// std::string, the type Decode hands on.
#define ZX_USE_UTF8 1
#include <ZXing/ReadBarcode.h>
#include <dlfcn.h>

#include <cmath>
#include <cstring>

#include "barcode/BarcodeDimensions.h"
#include "barcode/Zint.h"
#include "core/json/ValueRules.h"
#include "render/TextTestSupport.h"
#include "render/build/CaptionEngine.h"
#include "render/raster/Bitmap.h"
#include "render/raster/Canvas.h"

namespace daduz {
namespace {

using test::Element;

// The barcode engine shim called directly, for an add-on symbol that the label rules do
// not make.
struct Shim {
    using Encode = void* (*)(int32_t, const uint8_t*, int32_t, int32_t, int32_t, int32_t, int32_t,
                             int32_t, float, int32_t);
    void* lib = dlopen(DADUZ_BUILD_DIR "/libpralozint.so.1", RTLD_NOW);
    template <class F>
    F Get(const char* name) {
        // Nothing checks F against the exported function, so each call must spell out the exact C
        // signature; a wrong one would pass garbage silently.
        return reinterpret_cast<F>(dlsym(lib, name));
    }
    // Encodes through the library's C functions and copies rectangles, sizes and text into an
    // ordinary BarcodeRecord. The handle r belongs to the library until qx_zint_delete, so all
    // reading has to come before that call.
    BarcodeRecord Make(const std::string& kind, int32_t symbology, const std::string& data) {
        void* r =
            Get<Encode>("qx_zint_encode")(symbology, reinterpret_cast<const uint8_t*>(data.data()),
                                          static_cast<int32_t>(data.size()), 0, 0, 0, 0, 0, 0, 0);
        EXPECT_EQ(Get<int32_t (*)(void*)>("qx_zint_status")(r), 0) << data;
        auto rects = std::make_shared<std::vector<VectorRect>>();
        const int32_t n = Get<int32_t (*)(void*)>("qx_zint_rectangle_count")(r);
        for (int32_t i = 0; i < n; ++i) {
            VectorRect v;
            Get<int32_t (*)(void*, int32_t, float*, float*, float*, float*)>("qx_zint_rectangle")(
                r, i, &v.X, &v.Y, &v.W, &v.H);
            rects->push_back(v);
        }
        const float vw = Get<float (*)(void*)>("qx_zint_vector_width")(r);
        const float vh = Get<float (*)(void*)>("qx_zint_vector_height")(r);
        // Copied into a std::string here because the returned pointer must not be used once the
        // symbol is deleted.
        const std::string caption = Get<const char* (*)(void*)>("qx_zint_text")(r);
        Get<void (*)(void*)>("qx_zint_delete")(r);
        // Widths and heights are halved because the vector uses two units to a module, the same
        // scale DrawSymbol divides out again.
        return BarcodeRecord(kind, data, symbology, 0, 0, 0, 0, 0, 0, 1,
                             static_cast<int32_t>(vw / 2), vw, vh, 0.33, rects, caption, vh / 2);
    }
};

class CaptionEngineTest : public ::testing::Test {
  protected:
    // The engine is a function-local static that outlives the suite, so the pointer is borrowed
    // and needs no tear-down.
    static void SetUpTestSuite() { engine_ = &test::SharedEngine(); }
    CaptionGeometry Measure(const JsonValue& element, const BarcodeRecord& record) {
        // The budget is handed over as a callback. GoogleTest builds a new fixture for each test,
        // so charges add up over the Measure calls of one test but do not reach the next.
        return CaptionEngine::Measure(element, record, *engine_,
                                      [this]() -> ITextBudget& { return budget_; });
    }
    static TextEngine* engine_;
    OperationBudget budget_;
    Shim shim_;
};
TextEngine* CaptionEngineTest::engine_ = nullptr;

// A record without any bars, for captions that do not depend on bar positions. The caption also
// serves as the data, which lets a test supply a digit string of the wrong length for its kind.
BarcodeRecord Plain(const std::string& kind, const std::string& caption) {
    return BarcodeRecord(kind, caption, 20, 0, 0, 0, 0, 0, 0, 1, 10, 20, 10, 0.33,
                         std::make_shared<std::vector<VectorRect>>(), caption, 5);
}

TEST_F(CaptionEngineTest, PlainCaptionsTakeTheirSizeBandAndGap) {
    struct Case {
        const char* element;
        double fontSize, heightMM, gapMM;
    };
    // A size of 0.5 pt is raised to 1, and a QR code or a hidden caption takes no band. At 8 pt
    // the band is 11 pt, below the cap of 45 % of the element height (12.76 pt for 10 mm). At 1 pt
    // the expected band is still 9 pt. The gap is 0.5 mm in the low elements and 2 pt, about 0.71
    // mm, in the 60 mm one.
    const Case cases[] = {
        {R"({"kind":"qr","fontSizePt":0.5,"heightMM":10,"widthMM":10})", 1, 0, 0},
        {R"({"kind":"code128","showHumanReadable":false,"fontSizePt":7,"heightMM":10,"widthMM":30})",
         7, 0, 0},
        {R"({"kind":"code128","fontSizePt":8,"heightMM":10,"widthMM":30,"barcodeValue":"ABC"})", 8,
         std::min(11.0, 10 * CaptionEngine::kPointsPerMm * 0.45) / CaptionEngine::kPointsPerMm,
         0.5},
        {R"({"kind":"code128","fontSizePt":8,"heightMM":60,"widthMM":30,"barcodeValue":"ABC"})", 8,
         11 / CaptionEngine::kPointsPerMm, 2 / CaptionEngine::kPointsPerMm},
        // Far too narrow at 1 pt: the smallest size.
        {R"({"kind":"code128","barcodeCaptionFontAuto":true,"fontSizePt":8,"heightMM":10,"widthMM":1,"barcodeValue":"ABCDEFGHIJ"})",
         1, 9 / CaptionEngine::kPointsPerMm, 0.5},
    };
    for (const auto& c : cases) {
        const JsonValue element = Element(c.element);
        const auto g = Measure(element, Plain(ValueRules::S(element, "kind"), "ENGINE"));
        EXPECT_DOUBLE_EQ(g.FontSize, c.fontSize) << c.element;
        EXPECT_NEAR(g.HeightMM, c.heightMM, 1e-12) << c.element;
        EXPECT_NEAR(g.GapMM, c.gapMM, 1e-12) << c.element;
        EXPECT_TRUE(g.RetailPaths->empty());
    }
    // 10 mm: 11 pt band capped at 12.76 pt is 3.88 mm.
    EXPECT_NEAR(11 / CaptionEngine::kPointsPerMm, 3.88, 0.005);
}

TEST_F(CaptionEngineTest, AutoSizeIsTheLargestFittingHundredth) {
    const JsonValue element = Element(
        R"({"kind":"code128","barcodeCaptionFontAuto":true,"fontSizePt":8,"heightMM":20,"widthMM":25,"barcodeValue":"4601234567893"})");
    const auto g = Measure(element, Plain("code128", "x"));
    const std::u16string text = u"4601234567893";
    EXPECT_GT(g.FontSize, 1);
    EXPECT_LE(g.FontSize, 12);
    // Sizes lie on a grid of hundredths of a point; the tolerance only absorbs the binary rounding
    // of such decimals.
    EXPECT_NEAR(g.FontSize * 100, std::round(g.FontSize * 100), 1e-6);
    const double width = 25 * CaptionEngine::kPointsPerMm;
    EXPECT_LE(engine_->Measure(text, &element, static_cast<float>(g.FontSize)).Width, width + 0.01);
    // Proves the size is the largest that fits: two hundredths more must already overrun the 25
    // mm, about 70.87 pt.
    EXPECT_GT(engine_->Measure(text, &element, static_cast<float>(g.FontSize + 0.02)).Width,
              width + 0.01);
    // A roomy element stops at the 12 pt bound (just under it, floored).
    const JsonValue roomy = Element(
        R"({"kind":"code128","barcodeCaptionFontAuto":true,"fontSizePt":8,"heightMM":60,"widthMM":200,"barcodeValue":"12"})");
    EXPECT_DOUBLE_EQ(Measure(roomy, Plain("code128", "x")).FontSize, 11.99);
    // A 10 mm element caps the band at 12.76 pt, so the search stops below 12.76 - 3 pt.
    const JsonValue low = Element(
        R"({"kind":"code128","barcodeCaptionFontAuto":true,"fontSizePt":8,"heightMM":10,"widthMM":200,"barcodeValue":"12"})");
    // 10 mm * 72 / 25.4 * 0.45 = 12.756 pt, less 3 is 9.756, floored to a hundredth 9.75.
    EXPECT_DOUBLE_EQ(Measure(low, Plain("code128", "x")).FontSize, 9.75);
}

// Draws the bars of the record and the caption outlines, as a label would show them.
Bitmap DrawSymbol(const BarcodeRecord& record, const CaptionGeometry& caption,
                  double retailHeightMm, float pixelsPerPoint) {
    const double k = CaptionEngine::kPointsPerMm, m = CaptionEngine::kModule;
    // The 3 mm below the caption band keep white space under the digits.
    const double heightPt = (retailHeightMm + caption.HeightMM + 3) * k;
    // Half the engine width is the width in modules; ten more leave a white margin to the right of
    // the symbol.
    Bitmap bmp(static_cast<int32_t>((record.EngineWidth() / 2 + 10) * m * pixelsPerPoint),
               static_cast<int32_t>(heightPt * pixelsPerPoint), true);
    bmp.Clear(0xFFFFFFFF);
    Canvas canvas(bmp);
    canvas.Scale(pixelsPerPoint, pixelsPerPoint);
    // Stretches the record's vertical units, two to each unit of SymbolHeight, so that the symbol
    // fills the retail height whatever height the encoder chose.
    const double perUnitY = retailHeightMm * k / (record.SymbolHeight() * 2);
    Paint ink;
    for (const auto& r : record.Rects()) {
        VectorPath bar;
        // AddRect takes four edges, so the width and height of a bar are added to its corner
        // before scaling.
        bar.AddRect({static_cast<float>(r.X / 2 * m), static_cast<float>(r.Y * perUnitY),
                     static_cast<float>((r.X + r.W) / 2 * m),
                     static_cast<float>((r.Y + r.H) * perUnitY)});
        canvas.DrawPath(bar, ink);
    }
    // The outlines are already in points from the same origin as the bars and are drawn without
    // any offset.
    for (const auto& p : *caption.RetailPaths) {
        canvas.DrawPath(p.Parse(), ink);
    }
    // Drawing has to be finished before the caller reads the pixels.
    canvas.Flush();
    return bmp;
}

std::string Decode(const Bitmap& bmp) {
    // BGRX skips the fourth byte, which is harmless here because the bitmap was cleared to opaque
    // white. The stride is passed so that rows need not be tightly packed.
    const ZXing::ImageView view(bmp.Pixels(), bmp.Width(), bmp.Height(), ZXing::ImageFormat::BGRX,
                                bmp.Stride());
    const auto result = ZXing::ReadBarcode(
        view,
        ZXing::DecodeHints().setFormats(ZXing::BarcodeFormat::EAN13 | ZXing::BarcodeFormat::EAN8 |
                                        ZXing::BarcodeFormat::UPCA | ZXing::BarcodeFormat::UPCE));
    // An unreadable symbol gives an empty string, which matches none of the expected digits.
    return result.isValid() ? result.text() : "";
}

// Joins the tight bounds of `count` outlines from `first` on. The first one is read before the
// loop, so count must be at least 1, and at() throws when the range runs past the end.
RectF InkOf(const std::vector<ScenePath>& paths, size_t first, size_t count) {
    RectF ink = paths.at(first).Parse().TightBounds();
    for (size_t i = first + 1; i < first + count; ++i) {
        const RectF b = paths.at(i).Parse().TightBounds();
        ink = {std::min(ink.Left, b.Left), std::min(ink.Top, b.Top), std::max(ink.Right, b.Right),
               std::max(ink.Bottom, b.Bottom)};
    }
    return ink;
}

TEST_F(CaptionEngineTest, RetailCaptionsSitInTheirGroupsAndTheSymbolStillDecodes) {
    struct Case {
        const char* kind;
        const char* data;
        const char* decoded;
        size_t groups;
    };
    // Groups split the digits as printed: EAN-13 and ISBN 1+6+6, EAN-8 4+4, UPC-A 1+5+5+1 and
    // UPC-E 1+6+1.
    const Case cases[] = {
        {"ean13", "4601234567893", "4601234567893", 3},
        {"isbn", "9783161484100", "9783161484100", 3},
        {"ean8", "12345670", "12345670", 2},
        {"upca", "036000291452", "036000291452", 4},
        {"upce", "01234565", "01234565", 3},
    };
    for (const auto& c : cases) {
        JsonValue element = Element(R"({"id":"b1","fontSizePt":10,"heightMM":30,"widthMM":40})");
        element.Set("kind", JsonValue::String(c.kind));
        // Encoded as labels encode it.
        const auto record = Zint::Encode(c.kind, c.data, false, 0.33, 40, 30);
        const auto g = Measure(element, record);
        const double retail = BarcodeDimensions::RetailHeight(c.kind);
        EXPECT_EQ(CaptionEngine::Groups(std::string(BarcodeDimensions::RetailBase(c.kind)), record,
                                        retail)
                      .size(),
                  c.groups);
        // There is one outline for each digit, which is what lets the tests pick out groups by
        // index. The check is fatal because InkOf below needs that many.
        ASSERT_EQ(g.RetailPaths->size(), std::string(c.decoded).size()) << c.kind;
        // Half of the 0.33 mm module.
        EXPECT_DOUBLE_EQ(g.GapMM, 0.165);
        EXPECT_GT(g.HeightMM, 1);
        EXPECT_LE(g.FontSize, 10);
        // Every digit lies below the bars, within the caption band.
        const double top = (retail + 0.165) * CaptionEngine::kPointsPerMm;
        const RectF all = InkOf(*g.RetailPaths, 0, g.RetailPaths->size());
        EXPECT_GE(all.Top, top - 1e-3) << c.kind;
        EXPECT_LE(all.Bottom, top + g.HeightMM * CaptionEngine::kPointsPerMm + 1e-3) << c.kind;
        EXPECT_EQ(Decode(DrawSymbol(record, g, retail, 4)), c.decoded) << c.kind;
    }
}

TEST_F(CaptionEngineTest, Ean13LeadingDigitEndsTwoModulesBeforeTheBars) {
    const JsonValue element =
        Element(R"({"id":"b1","kind":"ean13","fontSizePt":16,"heightMM":30,"widthMM":40})");
    const auto g = Measure(element, Zint::Encode("ean13", "4601234567893", false, 0.33, 40, 30));
    const RectF first = InkOf(*g.RetailPaths, 0, 1);
    // The bars begin at module 11, so two modules before them is 9.
    EXPECT_NEAR(first.Right, 9 * CaptionEngine::kModule, 1e-3);
    // The six-digit groups are centred under their halves and no wider than 42 modules.
    const RectF left = InkOf(*g.RetailPaths, 1, 6);
    // From module 11, three for the guard and half of the 42-module group put the centre at 11 + 3
    // + 21 = 35.
    EXPECT_NEAR((left.Left + left.Right) / 2, 35 * CaptionEngine::kModule, 1e-3);
    EXPECT_LE(left.Width(), 42 * CaptionEngine::kModule + 1e-3);
    // Fixed size 16 pt scaled down so that the widest group just fits its room.
    const RectF right = InkOf(*g.RetailPaths, 7, 6);
    EXPECT_LT(g.FontSize, 16);
    // Divides each group's width by its room in modules: 9 for the leading digit and 42 for each
    // half. The group that limits the size comes out at exactly one module, and the others at
    // less.
    const double widest = std::max({first.Width() / 9, left.Width() / 42, right.Width() / 42});
    EXPECT_NEAR(widest, CaptionEngine::kModule, 1e-4);
}

TEST_F(CaptionEngineTest, UpcOuterDigitsAreSmallerAndEndWithTheInnerOnes) {
    const JsonValue element = Element(
        R"({"id":"b1","kind":"upca","fontSizePt":10,"barcodeCaptionFontAuto":true,"heightMM":30,"widthMM":40})");
    const auto g = Measure(element, Zint::Encode("upca", "036000291452", false, 0.33, 40, 30));
    ASSERT_EQ(g.RetailPaths->size(), 12u);
    const RectF outer = InkOf(*g.RetailPaths, 0, 1);
    // Index 0 is the left outer digit, 1 to 5 the left inner group, 6 to 10 the right one and 11
    // the right outer digit.
    const RectF inner = InkOf(*g.RetailPaths, 1, 5);
    const RectF last = InkOf(*g.RetailPaths, 11, 1);
    EXPECT_NEAR(outer.Bottom, inner.Bottom, 1e-3);
    EXPECT_NEAR(last.Bottom, inner.Bottom, 1e-3);
    EXPECT_LE(outer.Height(), inner.Height() * 0.7 + 1e-3);
    EXPECT_NEAR(outer.Right, 4 * CaptionEngine::kModule, 1e-3);
    // 4 and 109 add up to 113, so both outer digits stand equally far from module 56.5.
    EXPECT_NEAR(last.Left, 109 * CaptionEngine::kModule, 1e-3);
    // Auto size sets the inner digits 2.75 mm high unless a group's width limits them.
    EXPECT_LE(inner.Height(), 2.75 * CaptionEngine::kPointsPerMm + 1e-3);
}

TEST_F(CaptionEngineTest, AddOnDigitsEndAtTheirTopLimitAndOddLengthsGiveNoPaths) {
    const JsonValue element =
        Element(R"({"id":"b1","kind":"ean13","fontSizePt":10,"heightMM":30,"widthMM":50})");
    // Twelve digits go in and the encoder appends the check digit, so the caption has 13 digits
    // before the add-on's two. That explains the 15 outlines below, with the add-on at indexes 13
    // and 14.
    const auto record = shim_.Make("ean13", 15, "460123456789+12");
    const auto groups = CaptionEngine::Groups("ean13", record, 22.85);
    ASSERT_EQ(groups.size(), 4u);
    const auto& addon = groups[3];
    EXPECT_TRUE(addon.Addon);
    EXPECT_EQ(addon.Text, "12");
    EXPECT_GT(addon.TopLimit, 0);
    const auto g = Measure(element, record);
    ASSERT_EQ(g.RetailPaths->size(), 15u);
    const RectF ink = InkOf(*g.RetailPaths, 13, 2);
    // Add-on digits stand above their bars, so they are placed by their lower edge at TopLimit,
    // while their upper edge must not rise past the symbol's top at 0.
    EXPECT_NEAR(ink.Bottom, addon.TopLimit, 1e-3);
    EXPECT_GE(ink.Top, -1e-3);
    EXPECT_NEAR((ink.Left + ink.Right) / 2, addon.Anchor, 1e-3);

    // Twelve digits for EAN-13: no groups, no paths, no band.
    const auto odd = Measure(element, Plain("ean13", "460123456789"));
    EXPECT_TRUE(odd.RetailPaths->empty());
    EXPECT_EQ(odd.HeightMM, 0);
    // The gap stays at half a module even though there is no caption to separate from the bars.
    EXPECT_DOUBLE_EQ(odd.GapMM, 0.165);
}

}  // namespace
}  // namespace daduz
