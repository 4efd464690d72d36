/*
 * Covers the moment printed on a label from text to text: parsing it, calendar arithmetic on it,
 * and writing dates and numbers in Russian form. Parsing answers bad text with an empty optional,
 * while arithmetic and formatting throw on values they cannot represent. The number cases fix
 * rounding, trimming of zeros and signs digit by digit, since these end up in print.
 */
#include "core/culture/PrintClock.h"
#include "core/culture/PrintMoment.h"

#include <gtest/gtest.h>

#include <cmath>

#include <stdexcept>

#include "core/culture/RussianCulture.h"

using namespace daduz;

namespace {

TEST(PrintMoment, ParsesTheInvariantForms) {
    struct Case {
        const char* text;
        std::optional<PrintMoment> expected;
    } cases[] = {
        {"2025-03-14T08:30:00Z", PrintMoment{2025, 3, 14, 8, 30, 0, 0}},
        {"2025-03-14T08:30:00+03:00", PrintMoment{2025, 3, 14, 8, 30, 0, 180}},
        {"2025-03-14T08:30:00.1234567-0530", PrintMoment{2025, 3, 14, 8, 30, 0, -330}},
        {"2025-03-14 08:30", PrintMoment{2025, 3, 14, 8, 30, 0, 0}},
        {"2025-03-14", PrintMoment{2025, 3, 14, 0, 0, 0, 0}},
        {"2024/2/29", PrintMoment{2024, 2, 29, 0, 0, 0, 0}},
        {"03/14/2025 08:30:05", PrintMoment{2025, 3, 14, 8, 30, 5, 0}},
        {"2025-02-29", std::nullopt},
        {"2025-13-01", std::nullopt},
        {"2025-03-14T08:60:00Z", std::nullopt},
        {"2025-03-14T08:30:00+15:00", std::nullopt},
        {"2025-03-14T08:30:00ZZ", std::nullopt},
        {"2025-03-14T", std::nullopt},
        {"14.03.2025", std::nullopt},
        {"", std::nullopt},
        {"0000-01-01", std::nullopt},
    };
    for (const auto& c : cases) {
        // Fractions of a second are dropped and a missing zone means offset 0. The offset is kept
        // in minutes, so "-0530" is -(5 * 60 + 30) = -330.
        EXPECT_EQ(PrintMoment::Parse(c.text), c.expected) << c.text;
    }
}

TEST(PrintMoment, CalendarArithmetic) {
    // A day the target month lacks becomes that month's last day instead of running over into the
    // next month.
    EXPECT_EQ(PrintMoment::Of(2025, 1, 31).AddMonths(1), PrintMoment::Of(2025, 2, 28));
    EXPECT_EQ(PrintMoment::Of(2025, 3, 31).AddMonths(-1), PrintMoment::Of(2025, 2, 28));
    EXPECT_EQ(PrintMoment::Of(2025, 12, 15).AddMonths(1200), PrintMoment::Of(2125, 12, 15));
    // 2100 is divisible by 100 but not by 400, so it has no February 29.
    EXPECT_EQ(PrintMoment::Of(2000, 2, 29).AddYears(100), PrintMoment::Of(2100, 2, 28));
    EXPECT_EQ(PrintMoment::Of(2025, 3, 1).AddDays(-1), PrintMoment::Of(2025, 2, 28));
    // Only the time of day is cleared; the offset stays.
    EXPECT_EQ(PrintMoment::Of(2025, 3, 1, 10, 0, 0, 60).Date(),
              PrintMoment::Of(2025, 3, 1, 0, 0, 0, 60));
    EXPECT_THROW(PrintMoment::Of(9999, 12, 31).AddDays(1), std::out_of_range);
    EXPECT_THROW(PrintMoment::Of(2025, 2, 29), std::invalid_argument);
    const PrintMoment now = PrintClock::Now();
    EXPECT_GE(now.Year, 2024);
    // The same bound of 14 hours makes Parse refuse "+15:00" above.
    EXPECT_LE(std::abs(now.OffsetMinutes), 14 * 60);
}

TEST(RussianCulture, DatesAndNumbers) {
    const PrintMoment m = PrintMoment::Of(2025, 5, 9, 7, 5, 3);
    EXPECT_EQ(RussianCulture::Format(m, "d MMMM yyyy"), "9 мая 2025");
    // The month's case depends on the pattern: genitive "мая" next to a day, nominative "май"
    // without one.
    EXPECT_EQ(RussianCulture::Format(m, "MMMM yyyy"), "май 2025");
    EXPECT_EQ(RussianCulture::Format(m, "dd.MM.yy HH:mm:ss"), "09.05.25 07:05:03");
    EXPECT_EQ(RussianCulture::Format(m, "d 'г.' H:m"), "9 г. 7:5");
    EXPECT_THROW(RussianCulture::Format(m, "ddd"), std::invalid_argument);
    EXPECT_EQ(RussianCulture::Grouped(999'999'999'999), "999\u00A0999\u00A0999\u00A0999");
    EXPECT_EQ(RussianCulture::Grouped(-1234), "-1\u00A0234");
    EXPECT_EQ(RussianCulture::Grouped(999), "999");
    EXPECT_EQ(RussianCulture::Decimal(1234.5, 2), "1\u00A0234,50");
    // A negative value that rounds to zero loses its sign; Number below does the same with
    // -0.00004.
    EXPECT_EQ(RussianCulture::Decimal(-0.004, 2), "0,00");
    // This tie ends at -12, whereas Number with HalfAwayFromZero takes -2.5 to -3, so the two are
    // not interchangeable.
    EXPECT_EQ(RussianCulture::Decimal(-12.5, 0), "-12");
}

TEST(RussianCulture, NumbersInTheNumberFormsOfMessages) {
    using Rounding = RussianCulture::Rounding;
    struct Case {
        double value;
        int places;
        bool trim;
        Rounding rounding;
        const char* text;
    } cases[] = {
        {0.15625, 4, true, Rounding::HalfAwayFromZero, "0,1563"},  // a binary tie: up
        {0.15, 4, true, Rounding::HalfAwayFromZero, "0,15"},
        {0.15, 4, false, Rounding::HalfAwayFromZero, "0,1500"},
        {1.966, 1, false, Rounding::HalfAwayFromZero, "2,0"},
        {1.966, 1, false, Rounding::TowardZero, "1,9"},
        {0.09496, 4, true, Rounding::TowardZero, "0,0949"},
        {0.1 + 0.2, 4, true, Rounding::TowardZero, "0,3"},  // read to 15 digits first
        {-2.5, 0, true, Rounding::HalfAwayFromZero, "-3"},
        {-0.00004, 4, true, Rounding::HalfAwayFromZero, "0"},
        {9.99996, 4, false, Rounding::HalfAwayFromZero, "10,0000"},
        {1234567.5, 0, true, Rounding::HalfAwayFromZero, "1234568"},  // no grouping
        {1e-20, 3, true, Rounding::HalfAwayFromZero, "0"},
    };
    for (const Case& c : cases) {
        // With trim off the places stay filled, and a carry may add a digit in front: 9.99996 at
        // four places becomes 10,0000.
        EXPECT_EQ(RussianCulture::Number(c.value, c.places, c.trim, c.rounding), c.text) << c.value;
    }
    EXPECT_THROW(RussianCulture::Number(std::nan(""), 2, true), std::invalid_argument);
    // The product overflows to infinity, which is refused just as NaN is.
    EXPECT_THROW(RussianCulture::Number(1e308 * 10, 2, true), std::invalid_argument);
    EXPECT_EQ(RussianCulture::Shortest(0.264), "0,264");
    EXPECT_EQ(RussianCulture::Shortest(14.49999), "14,49999");
    EXPECT_EQ(RussianCulture::Shortest(100), "100");
}

}  // namespace
