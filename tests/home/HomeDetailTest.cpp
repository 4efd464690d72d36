/*
 * Checks the text that describes a recent file: its size in the chosen unit, the day it was
 * opened, and the line that joins them or stands in when something is missing. The current time
 * and the zone offset are passed in, so these results do not depend on the machine's clock or
 * zone.
 */
#include "home/HomeDetail.h"

#include <gtest/gtest.h>

#include "home/HomeFixture.h"

namespace daduz {
namespace {

constexpr int64_t kDay = 86'400'000;
// 2026-05-20 10:00 UTC.
constexpr int64_t kNow = 1'779'271'200'000;

TEST(HomeDetailText, SizesInTheChosenUnit) {
    struct Case {
        double w, h;
        // The second number is millimetres per unit: 58 / 10 gives 5,8 and 100 / 25.4 gives 3,937.
        // At most three decimals are kept and trailing zeros dropped, so 0.0004 becomes 0.
        HomeDetail::Units units;
        const char* expected;
    } cases[] = {
        {58, 40, {"см", 10}, "5,8 × 4 см"},
        {58, 40, {"мм", 1}, "58 × 40 мм"},
        {100, 150, {"дюйм", 25.4}, "3,937 × 5,906 дюйм"},
        {43.2004, 25, {"мм", 1}, "43,2 × 25 мм"},
        {1e-20, 0.0004, {"мм", 1}, "0 × 0 мм"},
    };
    for (const Case& c : cases)
        EXPECT_EQ(HomeDetail::Size(c.w, c.h, c.units), c.expected);
}

TEST(HomeDetailText, DatesCompareLocalCalendarDays) {
    struct Case {
        int64_t opened;
        // Minutes ahead of UTC.
        int offset;
        const char* expected;
    } cases[] = {
        {kNow - 60'000, 0, "Сегодня"},
        {kNow - kDay, 0, "Вчера"},
        {kNow - 15 * kDay, 0, "5 мая"},
        {kNow - 140 * kDay, 0, "31 дек."},
        // 22:30 UTC the day before is already today in Moscow (UTC+3).
        {kNow - 11 * 3'600'000 - 30 * 60'000, 180, "Сегодня"},
        {kNow - 11 * 3'600'000 - 30 * 60'000, 0, "Вчера"},
    };
    for (const Case& c : cases)
        EXPECT_EQ(HomeDetail::RecentDate(c.opened, kNow, c.offset), c.expected) << c.expected;
}

class HomeDetailTest : public testing::HomeFolder {};

TEST_F(HomeDetailTest, DetailLinesAndOpenTimes) {
    const std::string path = At("a.qx");
    Write(path, "{}");
    const HomeDetail::Units mm;
    EXPECT_EQ(HomeDetail::Detail(At("gone.qx"), HomeDetail::Metadata{}, mm, kNow, 0),
              "Файл не найден");
    std::filesystem::create_directory(At("folder.qx"));
    EXPECT_EQ(HomeDetail::Detail(At("folder.qx"), std::nullopt, mm, kNow, 0), "Файл не найден");
    // Without metadata the line is one dash; metadata with empty fields, below, gives a dash for
    // each half.
    EXPECT_EQ(HomeDetail::Detail(path, std::nullopt, mm, kNow, 0), "—");
    EXPECT_EQ(HomeDetail::Detail(path, HomeDetail::Metadata{58, 40, kNow}, mm, kNow, 0),
              "58 × 40 мм · Сегодня");
    EXPECT_EQ(HomeDetail::Detail(path, HomeDetail::Metadata{{}, {}, {}}, mm, kNow, 0), "— · —");

    RecentHistory history(At("profile"));
    history.LoadHistory();
    const auto written = HomeDetail::OpenedAt(history, path);
    ASSERT_TRUE(written);  // never opened here: the file's own date
    // From here on the remembered time wins over the file's own date.
    history.Remember(path, kNow);
    EXPECT_EQ(HomeDetail::OpenedAt(history, path), kNow);
    EXPECT_FALSE(HomeDetail::OpenedAt(history, At("gone.qx")));
}

}  // namespace
}  // namespace daduz
