/*
 * Builds the shipment screen's wording from plain values, keeping no state between calls. Times
 * pass through Local before they are formatted, so the status and the ship-by cell show the same
 * zone. Error, Articles, SideHeader and the text helpers they use bound server text through Plain.
 * Previewed and Navigation work on ids instead: the first picks the shipment to show, the second
 * finds its neighbours among those switched on.
 */
#include "queue/ShipTexts.h"

#include <algorithm>
#include <chrono>
#include <cstdio>

#include "core/base/TextForms.h"
#include "core/culture/PrintClock.h"

namespace daduz {

namespace {

std::string TwoDigits(int value) {
    // The size given to snprintf bounds the write; 5 becomes "05", and a value of more than two
    // digits is not cut to two.
    char buffer[8];
    std::snprintf(buffer, sizeof buffer, "%02d", value);
    return buffer;
}

std::string Clock(const PrintMoment& m) { return TwoDigits(m.Hour) + ":" + TwoDigits(m.Minute); }

std::string DayMonth(const PrintMoment& m) { return TwoDigits(m.Day) + "." + TwoDigits(m.Month); }

}  // namespace

std::string ShipTexts::Plain(std::string_view text) {
    return TextForms::PlainLine(text, kShownLimit);
}

PrintMoment ShipTexts::Local(const DateTimeOffset& at) {
    constexpr int64_t kUnixEpochTicks = 621'355'968'000'000'000;
    constexpr int64_t kTicksPerSecond = 10'000'000;
    const int64_t ticks = at.UtcTicks() - kUnixEpochTicks;
    int64_t seconds = ticks / kTicksPerSecond;
    // Division rounds toward zero, so moments before 1970 need one second less to round down. At
    // -15,000,000 ticks the quotient is -1 with a remainder of -5,000,000, and the result is
    // second -2.
    if (ticks % kTicksPerSecond < 0) {
        --seconds;
    }
    return PrintClock::LocalAt(std::chrono::sys_seconds(std::chrono::seconds(seconds)));
}

std::string ShipTexts::Status(bool loading, const std::optional<DateTimeOffset>& savedAt,
                              const PrintMoment& now) {
    if (loading) {
        return "загрузка";
    }
    if (!savedAt) {
        return {};
    }
    const PrintMoment at = Local(*savedAt);
    std::string text = "обновлено в " + Clock(at);
    // The year is compared too, so a list saved on this date in another year still gets its day
    // and month.
    if (at.Year != now.Year || at.Month != now.Month || at.Day != now.Day) {
        text += " " + DayMonth(at);
    }
    return text;
}

std::string ShipTexts::Marked(size_t on, size_t rows) {
    if (rows == 0) {
        return {};
    }
    return "· отмечено " + std::to_string(on) + " из " + std::to_string(rows);
}

std::string ShipTexts::Error(std::string_view error, bool hasList) {
    std::string text = Plain(error);
    if (hasList) {
        text += " Показан сохранённый список.";
    }
    return text;
}

std::string ShipTexts::Empty(bool loading, bool hasList) {
    // Loading outranks the other texts, so a reload with a saved list does not claim that the
    // filter matched nothing.
    if (loading) {
        return "Загрузка отправлений";
    }
    return hasList ? "Нет отправлений по выбранному фильтру."
                   : "Список не загружен. Нажмите «Обновить список»";
}

std::string ShipTexts::ShipBy(const std::optional<DateTimeOffset>& at) {
    if (!at) {
        return "—";
    }
    const PrintMoment local = Local(*at);
    return Clock(local) + " · " + DayMonth(local);
}

std::string ShipTexts::Articles(std::string_view articles) {
    return articles.empty() ? "—" : Plain(articles);
}

std::string ShipTexts::Pill(bool on, bool sent) {
    // Being switched off is tested first, so a shipment already sent reads as not printing once it
    // is off.
    if (!on) {
        return "Не печатается";
    }
    return sent ? "● Отправлено" : "● В очереди";
}

std::string ShipTexts::SideHeader(std::string_view previewedId) {
    if (previewedId.empty()) {
        return "Просмотр";
    }
    return "Просмотр · " + Plain(previewedId);
}

std::string ShipTexts::Preview(std::string_view previewedId, bool fetchFailed) {
    if (previewedId.empty()) {
        return "Нет отправления";
    }
    return fetchFailed ? "Площадка не передала этикетку отправления. Запросите её ещё раз."
                       : "Загрузка этикетки";
}

std::string ShipTexts::Previewed(std::string_view previewedId,
                                 const std::vector<std::string>& rowIds) {
    // Keeps the preview steady when the rows are filtered or reloaded; it moves to the first row
    // only when its own row is gone.
    if (std::find(rowIds.begin(), rowIds.end(), previewedId) != rowIds.end()) {
        return std::string(previewedId);
    }
    return rowIds.empty() ? std::string() : rowIds.front();
}

ShipNavigation ShipTexts::Navigation(std::string_view previewedId,
                                     const std::vector<std::string>& onIds) {
    ShipNavigation nav;
    // Nothing switched on and a previewed shipment that is off get different texts; both leave the
    // two arrows empty.
    if (onIds.empty()) {
        nav.Text = "Не печатается";
        return nav;
    }
    const auto it = std::find(onIds.begin(), onIds.end(), previewedId);
    if (it == onIds.end()) {
        nav.Text = "Отправление не печатается";
        return nav;
    }
    const size_t position = static_cast<size_t>(it - onIds.begin());
    // Positions are shown from 1. With A, B and C on and B previewed, the text says 2 of 3,
    // Previous is A and Next is C; the ends do not wrap around.
    nav.Text = "Отправление " + std::to_string(position + 1) + " из " +
               std::to_string(onIds.size());
    if (position > 0) {
        nav.Previous = onIds[position - 1];
    }
    if (position + 1 < onIds.size()) {
        nav.Next = onIds[position + 1];
    }
    return nav;
}

ShipTexts::AllCheck ShipTexts::All(size_t on, size_t rows) {
    // Zero rows with none on give Off, so an empty table does not look fully selected. With three
    // rows, 3 on gives On, 1 gives Mixed and 0 gives Off. AllAfterPress relies on this: pressing
    // at Mixed switches everything on.
    if (rows > 0 && on >= rows) {
        return AllCheck::On;
    }
    return on == 0 ? AllCheck::Off : AllCheck::Mixed;
}

std::string ShipTexts::RollNote(const std::optional<std::string>& note) {
    // A note that is present but empty still replaces the default text.
    return note ? *note : "Этикетка площадки печатается без изменений";
}

std::string ShipTexts::Footer(size_t on, size_t rows) {
    return "Отмечено: " + std::to_string(on) + " из " + std::to_string(rows) + " · всего " +
           std::to_string(on) + " шт.";
}

std::optional<std::string> ShipTexts::StartTip(bool labelPrinter) {
    if (labelPrinter) {
        return std::nullopt;
    }
    return "Выберите принтер этикеток под просмотром";
}

}  // namespace daduz
