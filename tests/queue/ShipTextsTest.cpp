/*
 * Checks the wording of the shipment screen: the state of the list, the side panel with its steps,
 * the footer, the box that selects all, and texts received from a server. The functions are static
 * and depend on their arguments, except that times are shown in the machine's zone. The fixture
 * therefore fixes that zone for each test and restores it afterwards.
 */
#include "queue/ShipTexts.h"

#include <stdlib.h>
#include <time.h>

#include <string>
#include <vector>

#include <gtest/gtest.h>

namespace daduz {
namespace {

// The screen reads times in the machine's zone: a fixed zone three hours east of UTC.
class ShipTextsTest : public ::testing::Test {
  protected:
    // In a POSIX TZ value the sign counts westwards, so "MSK-3" is three hours ahead of UTC. tzset
    // has to follow setenv for the C library to take up the new value.
    void SetUp() override {
        const char* tz = ::getenv("TZ");
        // The value is copied because the setenv below may change the memory that getenv points
        // into. An unset variable is kept apart from an empty one.
        oldTz_ = tz ? std::optional<std::string>(tz) : std::nullopt;
        ::setenv("TZ", "MSK-3", 1);
        ::tzset();
    }
    // The zone belongs to the whole process, so it must be put back for other tests. If TZ was not
    // set before, it is removed, since an empty value is not the same as none.
    void TearDown() override {
        if (oldTz_) {
            ::setenv("TZ", oldTz_->c_str(), 1);
        } else {
            ::unsetenv("TZ");
        }
        ::tzset();
    }
    static DateTimeOffset Utc(int y, int mo, int d, int h, int mi) {
        // The trailing zeros are the seconds and the offset from UTC, so a case gives UTC and
        // expects local time.
        return DateTimeOffset{PrintMoment::Of(y, mo, d, h, mi, 0, 0), 0};
    }

  private:
    std::optional<std::string> oldTz_;
};

TEST_F(ShipTextsTest, TheBarTellsWhenTheListWasSaved) {
    // The offset is in minutes: 180 matches the three hours of the fixed zone.
    const PrintMoment now = PrintMoment::Of(2026, 3, 12, 16, 0, 0, 180);
    struct Case {
        bool loading;
        std::optional<DateTimeOffset> saved;
        std::string text;
    };
    // A running load hides the saved time. The date is added only when the save was on another
    // local day: 20:59 UTC on the 11th is 23:59 here, still the day before. The last case has the
    // same day and month in an earlier year, so the year counts as well.
    const std::vector<Case> cases = {
        {true, Utc(2026, 3, 12, 11, 5), "загрузка"},
        {false, std::nullopt, ""},
        {false, Utc(2026, 3, 12, 11, 5), "обновлено в 14:05"},
        // 22:30 UTC on the 11th is already the 12th here.
        {false, Utc(2026, 3, 11, 22, 30), "обновлено в 01:30"},
        {false, Utc(2026, 3, 11, 20, 59), "обновлено в 23:59 11.03"},
        {false, Utc(2025, 3, 12, 11, 5), "обновлено в 14:05 12.03"},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(ShipTexts::Status(c.loading, c.saved, now), c.text) << c.text;
    }
    EXPECT_EQ(ShipTexts::Marked(2, 3), "· отмечено 2 из 3");
    // With no shipments the count disappears instead of showing 0 из 0.
    EXPECT_EQ(ShipTexts::Marked(0, 0), "");
    // 21:15 UTC is already past midnight here, so the date moves to the 13th together with the
    // time.
    EXPECT_EQ(ShipTexts::ShipBy(Utc(2026, 3, 12, 21, 15)), "00:15 · 13.03");
    EXPECT_EQ(ShipTexts::ShipBy(std::nullopt), "—");
}

TEST_F(ShipTextsTest, TheSidePanelWalksTheShipmentsSwitchedOn) {
    // Only shipments that are switched on are numbered and stepped through. An end of the list has
    // no neighbour on that side, so the steps do not wrap around.
    const std::vector<std::string> on = {"a", "b", "c"};
    EXPECT_EQ(ShipTexts::Navigation("b", on), (ShipNavigation{"Отправление 2 из 3", "a", "c"}));
    EXPECT_EQ(ShipTexts::Navigation("a", on),
              (ShipNavigation{"Отправление 1 из 3", std::nullopt, "b"}));
    EXPECT_EQ(ShipTexts::Navigation("c", on),
              (ShipNavigation{"Отправление 3 из 3", "b", std::nullopt}));
    // The previewed shipment switched off.
    EXPECT_EQ(ShipTexts::Navigation("b", {"a", "c"}),
              (ShipNavigation{"Отправление не печатается", std::nullopt, std::nullopt}));
    // With nothing switched on the text differs from the case above, where other shipments would
    // still print.
    EXPECT_EQ(ShipTexts::Navigation("b", {}),
              (ShipNavigation{"Не печатается", std::nullopt, std::nullopt}));

    // The chosen shipment stays while it is in the list; otherwise the first one takes its place,
    // and an empty list gives an empty id. The empty id then leads to the texts without a shipment
    // below.
    EXPECT_EQ(ShipTexts::Previewed("b", {"a", "b"}), "b");
    EXPECT_EQ(ShipTexts::Previewed("gone", {"a", "b"}), "a");
    EXPECT_EQ(ShipTexts::Previewed("gone", {}), "");

    EXPECT_EQ(ShipTexts::SideHeader(""), "Просмотр");
    EXPECT_EQ(ShipTexts::SideHeader("WB-1"), "Просмотр · WB-1");
    EXPECT_EQ(ShipTexts::Preview("", false), "Нет отправления");
    EXPECT_EQ(ShipTexts::Preview("WB-1", false), "Загрузка этикетки");
    EXPECT_EQ(ShipTexts::Preview("WB-1", true),
              "Площадка не передала этикетку отправления. Запросите её ещё раз.");
    EXPECT_EQ(ShipTexts::RollNote(std::nullopt), "Этикетка площадки печатается без изменений");
    // A note about the roll takes the place of the usual text and is not added to it.
    EXPECT_EQ(ShipTexts::RollNote("Этикетка шире рулона"), "Этикетка шире рулона");
}

TEST_F(ShipTextsTest, ListStatesPillsAndTheFooter) {
    // Loading is considered first. After that, a list that was loaded but shows nothing is told
    // apart from one that was not loaded.
    EXPECT_EQ(ShipTexts::Empty(true, true), "Загрузка отправлений");
    EXPECT_EQ(ShipTexts::Empty(false, true), "Нет отправлений по выбранному фильтру.");
    EXPECT_EQ(ShipTexts::Empty(false, false), "Список не загружен. Нажмите «Обновить список»");
    EXPECT_EQ(ShipTexts::Error("Площадка не отвечает. Повторите попытку позже", true),
              "Площадка не отвечает. Повторите попытку позже Показан сохранённый список.");
    EXPECT_EQ(ShipTexts::Error("Нет связи", false), "Нет связи");
    EXPECT_EQ(ShipTexts::Pill(true, true), "● Отправлено");
    EXPECT_EQ(ShipTexts::Pill(true, false), "● В очереди");
    // A shipment switched off reads as not printing even when the second argument is true, so the
    // switch goes before the sent state.
    EXPECT_EQ(ShipTexts::Pill(false, true), "Не печатается");
    // The total is the count of marked shipments, one label for each.
    EXPECT_EQ(ShipTexts::Footer(2, 3), "Отмечено: 2 из 3 · всего 2 шт.");
    EXPECT_EQ(ShipTexts::StartTip(false), "Выберите принтер этикеток под просмотром");
    // With a printer chosen there is no tip at all, which differs from an empty text.
    EXPECT_EQ(ShipTexts::StartTip(true), std::nullopt);
    EXPECT_EQ(ShipTexts::Articles(""), "—");
}

TEST_F(ShipTextsTest, SelectAllSwitchesAllOffOnlyWhenAllWereOn) {
    using Check = ShipTexts::AllCheck;
    struct Case {
        size_t on, rows;
        Check shown;
        bool after;
    };
    // In the last case both counts are 0 and therefore equal, yet the box must be off, not on. A
    // press on a partly selected list switches the rest on; only a full list is switched off.
    const std::vector<Case> cases = {
        {3, 3, Check::On, false}, {1, 3, Check::Mixed, true}, {0, 3, Check::Off, true},
        {0, 0, Check::Off, true},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(ShipTexts::All(c.on, c.rows), c.shown) << c.on << "/" << c.rows;
        EXPECT_EQ(ShipTexts::AllAfterPress(c.on, c.rows), c.after) << c.on << "/" << c.rows;
    }
}

TEST_F(ShipTextsTest, ServerTextsStayOnePlainLine) {
    // An override that would turn the rest of the line around, a line break and a control.
    EXPECT_EQ(ShipTexts::SideHeader("WB\u202e-1\n2\x07"), "Просмотр · WB\uFFFD-1\uFFFD2\uFFFD");
    EXPECT_EQ(ShipTexts::Error("<b>ошибка</b>\r\n", false), "<b>ошибка</b>\uFFFD\uFFFD");
    // A text over the limit is cut to kShownLimit characters and the ellipsis comes on top of
    // these.
    const std::string shown = ShipTexts::Articles(std::string(10'000, 'A'));
    EXPECT_EQ(shown, std::string(ShipTexts::kShownLimit, 'A') + "…");
}

}  // namespace
}  // namespace daduz
