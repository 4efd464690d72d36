/*
 * Checks the texts that errors give, the geometry of rectangles with zero sides and NaN, and the
 * counting of reserved operations. The tests share no state, as each builds its own values. The
 * accounting tests do depend on the order of their calls, since a refused call must leave the
 * total that a later line reads.
 */
#include "core/base/Errors.h"

#include <gtest/gtest.h>

#include <cmath>

#include "core/base/MmRect.h"
#include "core/base/OperationAccounting.h"

using namespace daduz;

namespace {

TEST(PraloError, TextAndFields) {
    const PraloError e("INVALID_NUMBER", "fontSizePt");
    EXPECT_STREQ(e.what(), "INVALID_NUMBER: fontSizePt");
    EXPECT_STREQ(PraloError("ROOT_OBJECT", "").what(), "ROOT_OBJECT: ");
    EXPECT_FALSE(e.EncoderStatus().has_value());
    EXPECT_EQ(PraloError("BARCODE", "value", 6).EncoderStatus(), 6);
}

// The field itself is the reason when it holds a letter of U+0410 to U+044F, even a single one as
// in "x Я"; else a general sentence takes its place.
TEST(PraloError, PlainReason) {
    struct Case {
        const char* field;
        const char* reason;
    } cases[] = {
        {"daduz", "значение не подходит"},
        {"Введите число", "Введите число"},
        {"", "значение не подходит"},
        {"Ёё", "значение не подходит"},  // outside U+0410..U+044F
        {"x Я", "x Я"},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(PraloError::PlainReason(PraloError("X", c.field)), c.reason) << c.field;
    }
    EXPECT_EQ(PraloError::PlainReason(InvalidDataError("Неверная компоновка")),
              "Неверная компоновка");
}

TEST(MmRect, UnionAndCenter) {
    EXPECT_EQ((MmRect{0, 0, 0, 0}.Union({1, 2, 3, 4})), (MmRect{1, 2, 3, 4}));
    // An empty rectangle adds nothing, not even its position: counted as a point, {5, 5} would
    // stretch the result to {1, 2, 4, 4}.
    EXPECT_EQ((MmRect{1, 2, 3, 4}.Union({5, 5, 0, 0})), (MmRect{1, 2, 3, 4}));
    EXPECT_EQ((MmRect{0, 0, 1, 1}.Union({2, 2, 1, 1})), (MmRect{0, 0, 3, 3}));
    EXPECT_EQ((MmRect{2, 4, 6, 8}.Center()), (MmPoint{5, 8}));
    // Only both sides zero make a rectangle empty.
    EXPECT_EQ((MmRect{0, 0, 0, 2}.Union({4, 4, 1, 1})), (MmRect{0, 0, 5, 5}));
    const MmRect withNan = MmRect{NAN, 0, 1, 1}.Union({2, 2, 1, 1});
    EXPECT_TRUE(std::isnan(withNan.X));
    EXPECT_EQ(withNan.Y, 0);
    // Equality takes NaN as equal to NaN, unlike plain == on doubles, which would fail here for X.
    EXPECT_EQ(withNan, withNan);
}

TEST(OperationAccounting, CapIsPerObject) {
    OperationAccounting a;
    EXPECT_EQ(a.Reserve(OperationAccounting::kCap).Total(), OperationAccounting::kCap);
    EXPECT_THROW(a.Reserve(1), PraloError);
    EXPECT_EQ(a.Total(), OperationAccounting::kCap);
    OperationAccounting b;
    EXPECT_NO_THROW(b.Reserve(1).Reserve(2));
    EXPECT_EQ(b.Total(), 3);
    try {
        // A negative amount is refused with the cap's own error code.
        b.Reserve(-1);
        FAIL();
    } catch (const PraloError& e) {
        EXPECT_STREQ(e.what(), "OPERATION_STAGING_CAP: ");
    }
    a.Release(OperationAccounting::kCap);
    EXPECT_NO_THROW(a.Reserve(10));
}

TEST(OperationAccounting, BadReleaseAndOverflow) {
    OperationAccounting a;
    a.Reserve(5);
    for (int64_t bad : {int64_t{6}, int64_t{-1}}) {
        try {
            a.Release(bad);
            FAIL();
        } catch (const std::logic_error& e) {
            EXPECT_STREQ(e.what(), "Invalid operation-accounting lease");
        }
    }
    EXPECT_EQ(a.Total(), 5);
    // 5 + INT64_MAX does not fit in int64_t, and that is told apart from passing the cap, which
    // raises PraloError.
    EXPECT_THROW(a.Reserve(INT64_MAX), std::overflow_error);
}

}  // namespace
