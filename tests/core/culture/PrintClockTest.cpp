/*
 * Checks that an instant in UTC becomes the local reading of the zone named by TZ, with that
 * instant's offset in minutes, and that the clock can be fixed for tests. TZ and the fixed moment
 * are shared by the whole process, so the fixture puts the zone back and frees the clock after
 * each case.
 */
#include "core/culture/PrintClock.h"

#include <stdlib.h>
#include <time.h>

#include <gtest/gtest.h>

#include <optional>
#include <string>

namespace daduz {
namespace {

using namespace std::chrono;

sys_seconds Utc(int y, unsigned mo, unsigned d, int h, int mi, int s) {
    return sys_seconds{sys_days{year{y} / month{mo} / day{d}}.time_since_epoch() + hours{h} +
                       minutes{mi} + seconds{s}};
}

// Runs with TZ set, restoring the process's zone afterwards.
class PrintClockTest : public ::testing::Test {
  protected:
    void SetUp() override {
        if (const char* tz = ::getenv("TZ")) {
            saved_ = tz;
        }
    }
    void TearDown() override {
        // An unset TZ is not the same as an empty one, so it is removed again when there was none.
        if (saved_) {
            ::setenv("TZ", saved_->c_str(), 1);
        } else {
            ::unsetenv("TZ");
        }
        ::tzset();
        PrintClock::FixForTesting(std::nullopt);
    }
    // Changes only the variable and does not call tzset: PrintClock has to notice the new zone by
    // itself.
    static void Zone(const char* tz) { ::setenv("TZ", tz, 1); }

  private:
    std::optional<std::string> saved_;
};

struct ZoneCase {
    const char* zone;
    sys_seconds utc;
    PrintMoment local;
};

TEST_F(PrintClockTest, TheLocalReadingCarriesTheOffsetInForceAtThatInstant) {
    const ZoneCase cases[] = {
        {"Europe/Moscow", Utc(2025, 3, 1, 6, 30, 15), PrintMoment::Of(2025, 3, 1, 9, 30, 15, 180)},
        {"Europe/Berlin", Utc(2025, 7, 1, 12, 0, 0), PrintMoment::Of(2025, 7, 1, 14, 0, 0, 120)},
        {"Europe/Berlin", Utc(2025, 1, 15, 23, 30, 0), PrintMoment::Of(2025, 1, 16, 0, 30, 0, 60)},
        {"America/St_Johns", Utc(2025, 1, 1, 2, 0, 0),
         PrintMoment::Of(2024, 12, 31, 22, 30, 0, -210)},
        {"UTC", Utc(1969, 12, 31, 23, 59, 59), PrintMoment::Of(1969, 12, 31, 23, 59, 59, 0)},
        // 2:30 on the night summer time starts in Berlin does not exist; the instant does.
        {"Europe/Berlin", Utc(2025, 3, 30, 1, 0, 0), PrintMoment::Of(2025, 3, 30, 3, 0, 0, 120)},
    };
    // St. John's shows offsets that are not whole hours: 02:00 UTC less 210 minutes is 22:30 on
    // the day before, here also in the year before.
    for (const auto& c : cases) {
        Zone(c.zone);
        EXPECT_EQ(PrintClock::LocalAt(c.utc), c.local) << c.zone;
    }
}

TEST_F(PrintClockTest, NowIsTheSystemClockInTheCurrentZone) {
    Zone("Asia/Kolkata");
    const auto before = floor<seconds>(system_clock::now());
    const PrintMoment now = PrintClock::Now();
    const auto after = floor<seconds>(system_clock::now());
    EXPECT_EQ(now.OffsetMinutes, 330);
    // A second may tick over between the readings, so Now may match either the one before or the
    // one after.
    EXPECT_TRUE(now == PrintClock::LocalAt(before) || now == PrintClock::LocalAt(after));
    // A zone changed while the program runs is followed.
    Zone("Asia/Vladivostok");
    EXPECT_EQ(PrintClock::Now().OffsetMinutes, 600);
}

TEST_F(PrintClockTest, TestsCanFixTheClock) {
    const PrintMoment fixed = PrintMoment::Of(2024, 2, 29, 21, 5, 6, 180);
    PrintClock::FixForTesting(fixed);
    EXPECT_EQ(PrintClock::Now(), fixed);
    PrintClock::FixForTesting(std::nullopt);
    EXPECT_NE(PrintClock::Now(), fixed);
}

}  // namespace
}  // namespace daduz
