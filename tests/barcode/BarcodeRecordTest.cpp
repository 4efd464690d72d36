/*
 * Fixes the value semantics of the barcode records: what counts as equal, what must hash alike,
 * how rule numbers map to codes and how the debug text reads. Equality compares the scalar fields
 * by value but the rectangle list by identity, so sharing one list or making a new one decides the
 * outcome. Two small builders make that choice visible in the tests.
 */
#include "barcode/BarcodeRecord.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <unordered_set>

#include "barcode/BarcodeIssue.h"
#include "barcode/BarcodeMetrics.h"

namespace daduz {
namespace {

constexpr double kNaN = std::numeric_limits<double>::quiet_NaN();

BarcodeRecord Record(VectorRectList rects) {
    return BarcodeRecord("ean13", "5901234123457", 15, 0, 0, 0, 0, 0x2800, 0, 1, 95, 226.0f, 148.5f,
                         0.33, std::move(rects), "5901234123457", 69.24);
}

VectorRectList Rects() {
    // Allocates a new list on each call, so two results hold equal rectangles at different
    // addresses.
    return std::make_shared<const std::vector<VectorRect>>(
        std::vector<VectorRect>{{22, 0, 2, 148.5f}, {26, 0, 2, 148.5f}});
}

TEST(BarcodeRecord, RectanglesCompareByIdentity) {
    const auto a = Record(Rects());
    const auto b = Record(Rects());
    EXPECT_EQ(a.Rects(), b.Rects());
    // The lists match by content, as the line above shows, but they are separate allocations, so
    // the records differ. The copy below shares the pointer and is equal.
    EXPECT_NE(a, b);
    const BarcodeRecord copy = a;
    EXPECT_EQ(copy, a);
    EXPECT_EQ(std::hash<BarcodeRecord>{}(copy), std::hash<BarcodeRecord>{}(a));
}

TEST(BarcodeRecord, EveryScalarTakesPartInEquality) {
    const auto rects = Rects();
    const auto base = Record(rects);
    // All these records share one rectangle list, so a difference can come from the changed
    // argument alone, here a symbol height of 69.25 against 69.24.
    EXPECT_NE(base, BarcodeRecord("ean13", "5901234123457", 15, 0, 0, 0, 0, 0x2800, 0, 1, 95,
                                  226.0f, 148.5f, 0.33, rects, "5901234123457", 69.25));
    EXPECT_NE(base, BarcodeRecord("ean13", "5901234123457", 15, 0, 0, 0, 0, 0x2800, 4, 1, 95,
                                  226.0f, 148.5f, 0.33, rects, "5901234123457", 69.24));
    EXPECT_NE(base, BarcodeRecord("ean13", "5901234123457", 15, 0, 0, 0, 0, 0x2800, 0, 1, 95,
                                  226.0f, 148.5f, 0.33, rects, "", 69.24));
    EXPECT_EQ(base, BarcodeRecord("ean13", "5901234123457", 15, 0, 0, 0, 0, 0x2800, 0, 1, 95,
                                  226.0f, 148.5f, 0.33, rects, "5901234123457", 69.24));
    // Leaves out the last two arguments to check their defaults, an empty caption and a height of
    // 0.
    const BarcodeRecord plain("code128", "1", 20, 0, 0, 0, 0, 0x2800, 0, 1, 35, 1, 1, 0.33, rects);
    EXPECT_EQ(plain.Caption(), "");
    EXPECT_EQ(plain.SymbolHeight(), 0);
}

TEST(BarcodeRecord, NaNFieldsAreEqualAndHashAlike) {
    BarcodeMetrics a{kNaN, kNaN, kNaN, kNaN, kNaN, kNaN, kNaN, kNaN, kNaN, kNaN, kNaN};
    BarcodeMetrics b = a;
    // Negating NaN normally flips its sign bit, so comparing or hashing the raw bits would tell
    // the two apart.
    b.Module = -kNaN;
    EXPECT_EQ(a, b);
    EXPECT_EQ(std::hash<BarcodeMetrics>{}(a), std::hash<BarcodeMetrics>{}(b));
    // A NaN field equals another NaN but not a number.
    BarcodeMetrics c = a;
    c.Width = 1;
    EXPECT_NE(a, c);
    // Zero and negative zero are == and must hash alike.
    EXPECT_EQ((BarcodePoint{0.0, 1}), (BarcodePoint{-0.0, 1}));
    EXPECT_EQ(std::hash<BarcodePoint>{}({0.0, 1}), std::hash<BarcodePoint>{}({-0.0, 1}));
    EXPECT_EQ((VectorRect{NAN, 0, 1, 1}), (VectorRect{NAN, 0, 1, 1}));
}

TEST(BarcodeRecord, AnAbsentPhysicalValueDiffersFromZero) {
    BarcodeIssue a{
        "e1",        "warning", "moduleSmall", "Мелкий модуль", BarcodeRuleKind::ModuleSmall,
        std::nullopt};
    BarcodeIssue b = a;
    b.PhysicalValue = 0.0;
    EXPECT_NE(a, b);
    BarcodeIssue c = b;
    EXPECT_EQ(b, c);
    std::unordered_set<BarcodeIssue> set{a, b, c};
    // b and c are equal and fall together, while a, with no value, stays separate from b, whose
    // value is 0.
    EXPECT_EQ(set.size(), 2u);
}

TEST(BarcodeRecord, IssueCodesFollowTheRuleNames) {
    struct Case {
        BarcodeRuleKind rule;
        int number;
        const char* code;
    };
    const Case cases[] = {
        {BarcodeRuleKind::UnsupportedOPC, 0, "BARCODE_UNSUPPORTED"},
        {BarcodeRuleKind::Code128CEvenDigits, 3, "code128CEvenDigits"},
        {BarcodeRuleKind::TooLong, 7, "tooLong"},
        {BarcodeRuleKind::MissingGS1Identifiers, 19, "missingGS1Identifiers"},
        {BarcodeRuleKind::Gs1SeparatorLost, 30, "gs1SeparatorLost"},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(static_cast<int>(c.rule), c.number);
        EXPECT_EQ(BarcodeIssue::CodeFor(c.rule), c.code);
    }
    // 31 is one past gs1SeparatorLost, the highest number in the table above, and must throw
    // instead of giving some name.
    EXPECT_THROW(BarcodeRuleName(static_cast<BarcodeRuleKind>(31)), std::invalid_argument);
}

TEST(BarcodeRecord, DebugTextNamesTheFieldsInOrder) {
    EXPECT_EQ((VectorRect{1.5f, 0, 2, 10}).DebugText(),
              "VectorRect { X = 1.5, Y = 0, W = 2, H = 10 }");
    EXPECT_EQ((CaptionMetrics{7.8, 3.175, 0.7}).DebugText(),
              "CaptionMetrics { FontSize = 7.8, HeightMM = 3.175, GapMM = 0.7 }");
    const auto text = Record(Rects()).DebugText();
    // Position 0 means that the text starts with this prefix.
    EXPECT_EQ(text.find("BarcodeRecord { Kind = ean13, Payload = 5901234123457, Symbology = 15"),
              0u);
    // The list is shown as a count, which keeps the text short for symbols with many bars.
    EXPECT_NE(text.find("Rects = [2 rectangles], Caption = 5901234123457, SymbolHeight = 69.24 }"),
              std::string::npos);
}

}  // namespace
}  // namespace daduz
