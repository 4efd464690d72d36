/*
 * Checks how UTC instants become local readings with an offset, and how the program's clock can be
 * fixed for tests. The zone comes from the TZ variable and the fixed time from PrintClock, both
 * shared by the whole process, so the fixture puts them back after each of its tests. The
 * DateTimeOffset tests at the end need neither, because they pass the offset explicitly.
 */
#include "core/PrintClock.h"

#include <stdlib.h>
#include <time.h>

#include <gtest/gtest.h>

#include <optional>
#include <string>

namespace daduz {
namespace {

using namespace std::chrono;

// A tick is a ten-millionth of a second: 1'234'567 ticks read back as .1234567 in the cases below.
DateTimeOffset::UtcTime Utc(int y, unsigned mo, unsigned d, int h, int mi, int s, int64_t ticks) {
    return DateTimeOffset::UtcTime{sys_days{year{y} / month{mo} / day{d}}.time_since_epoch() +
                                   hours{h} + minutes{mi} + seconds{s} +
                                   DateTimeOffset::Ticks{ticks}};
}

// Runs with TZ set, restoring the process's zone afterwards.
class PrintClockTest : public ::testing::Test {
  protected:
    void SetUp() override {
        if (const char* tz = ::getenv("TZ")) {
            saved_ = tz;
        }
    }
    // Runs after a failed assertion too, so neither the zone nor a fixed clock leaks into the next
    // test. An empty saved_ means TZ was not set at all, which differs from being set to an empty
    // string, hence unsetenv. The C library keeps its own parsed zone, so tzset must follow the
    // change.
    void TearDown() override {
        if (saved_) {
            ::setenv("TZ", saved_->c_str(), 1);
        } else {
            ::unsetenv("TZ");
        }
        ::tzset();
        PrintClock::FixForTesting(std::nullopt);
    }
    // Changes only the variable and does not call tzset, so the tests pass only if PrintClock
    // picks up the new zone by itself.
    static void Zone(const char* tz) { ::setenv("TZ", tz, 1); }

  private:
    std::optional<std::string> saved_;
};

struct ZoneCase {
    const char* zone;
    DateTimeOffset::UtcTime utc;
    const char* iso;
};

// The cases cross boundaries on purpose. In St. John's 02:00 UTC less 3:30 is 22:30 of the
// previous day and year. The 1969 instant is one tick before the epoch, a count of -1, where
// rounding towards zero instead of down would give the wrong second.
TEST_F(PrintClockTest, TheLocalReadingCarriesTheOffsetInForceAtThatInstant) {
    const ZoneCase cases[] = {
        {"Europe/Moscow", Utc(2025, 3, 1, 6, 30, 15, 1'234'567),
         "2025-03-01T09:30:15.1234567+03:00"},
        {"Europe/Berlin", Utc(2025, 7, 1, 12, 0, 0, 0), "2025-07-01T14:00:00.0000000+02:00"},
        {"Europe/Berlin", Utc(2025, 1, 15, 23, 30, 0, 0), "2025-01-16T00:30:00.0000000+01:00"},
        {"America/St_Johns", Utc(2025, 1, 1, 2, 0, 0, 5), "2024-12-31T22:30:00.0000005-03:30"},
        {"UTC", Utc(1969, 12, 31, 23, 59, 59, 9'999'999), "1969-12-31T23:59:59.9999999+00:00"},
        // 2:30 on the night summer time starts in Berlin does not exist; the instant does.
        {"Europe/Berlin", Utc(2025, 3, 30, 1, 0, 0, 0), "2025-03-30T03:00:00.0000000+02:00"},
    };
    for (const auto& c : cases) {
        Zone(c.zone);
        EXPECT_EQ(PrintClock::LocalAt(c.utc).Iso(), c.iso) << c.zone;
        // The offset changes only the reading: the instant must come back exact to the tick.
        EXPECT_EQ(PrintClock::LocalAt(c.utc).Utc(), c.utc) << c.zone;
    }
}

TEST_F(PrintClockTest, NowIsTheSystemClockAtTheCurrentZonesOffset) {
    Zone("Asia/Kolkata");
    const auto before = system_clock::now();
    const DateTimeOffset now = PrintClock::Now();
    const auto after = system_clock::now();
    EXPECT_EQ(now.Offset(), minutes(330));
    // The system clock may be finer than a tick, so the casts can drop a fraction; one tick of
    // slack on each side absorbs it.
    EXPECT_GE(now.Utc(), time_point_cast<DateTimeOffset::Ticks>(before) - DateTimeOffset::Ticks{1});
    EXPECT_LE(now.Utc(), time_point_cast<DateTimeOffset::Ticks>(after) + DateTimeOffset::Ticks{1});
    // A zone changed while the program runs is followed.
    Zone("Asia/Vladivostok");
    EXPECT_EQ(PrintClock::Now().Offset(), minutes(600));
}

TEST_F(PrintClockTest, TestsCanFixTheClock) {
    const DateTimeOffset fixed(Utc(2024, 2, 29, 21, 5, 6, 70), minutes(180));
    PrintClock::FixForTesting(fixed);
    EXPECT_EQ(PrintClock::Now(), fixed);
    PrintClock::FixForTesting(std::nullopt);
    EXPECT_NE(PrintClock::Now(), fixed);
}

// 21:05:06 UTC plus 180 minutes passes midnight, and 2024 is a leap year, so 29 February becomes 1
// March at 00:05:06. The fields must follow that shifted date, not the UTC one.
TEST(DateTimeOffsetTest, FieldsAreTheWallClockAtTheOffset) {
    const DateTimeOffset moment(Utc(2024, 2, 29, 21, 5, 6, 70), minutes(180));
    EXPECT_EQ(moment.Year(), 2024);
    EXPECT_EQ(moment.Month(), 3u);
    EXPECT_EQ(moment.Day(), 1u);
    EXPECT_EQ(moment.Hour(), 0u);
    EXPECT_EQ(moment.Minute(), 5u);
    EXPECT_EQ(moment.Second(), 6u);
    EXPECT_EQ(moment.FractionTicks(), 70);
    EXPECT_EQ(moment.DayOfWeek(), 5u);  // Friday
    EXPECT_EQ(DateTimeOffset::FromLocal(moment.Local(), minutes(180)), moment);
    // The same instant at another offset is another value.
    EXPECT_NE(DateTimeOffset(moment.Utc(), minutes(0)), moment);
}

// The limit is inclusive in both directions: 840 minutes is accepted, 841 is not.
TEST(DateTimeOffsetTest, OffsetsBeyondFourteenHoursAreRefused) {
    EXPECT_NO_THROW(DateTimeOffset({}, minutes(14 * 60)));
    EXPECT_NO_THROW(DateTimeOffset({}, minutes(-14 * 60)));
    EXPECT_THROW(DateTimeOffset({}, minutes(14 * 60 + 1)), std::invalid_argument);
    EXPECT_THROW(DateTimeOffset({}, minutes(-14 * 60 - 1)), std::invalid_argument);
}

}  // namespace
}  // namespace daduz
