/*
 * Formats the size and date texts shown for a recent document. Detail joins them and puts a dash
 * in place of a part that is unknown.
 */
#include "home/HomeDetail.h"

#include <array>
#include <chrono>
#include <cmath>

#include "core/culture/RussianCulture.h"
#include "home/ListedFile.h"

namespace daduz {

namespace {

// Counts days from 1970-01-01 in local time. At an offset of 180 minutes, 22:00 UTC on day 0 is
// 90,000,000 ms and falls on day 1. Rounding down, not toward zero, puts -1 ms on day -1.
int64_t LocalDay(int64_t ms, int offsetMinutes) {
    const int64_t local = ms + static_cast<int64_t>(offsetMinutes) * 60'000;
    return static_cast<int64_t>(std::floor(static_cast<double>(local) / 86'400'000.0));
}

std::string Number(double value) {
    if (!std::isfinite(value))
        return "—";
    return RussianCulture::Number(value, 3, true);
}

}  // namespace

std::string HomeDetail::Size(double widthMm, double heightMm, const Units& units) {
    // A zero, negative, infinite or NaN unit falls back to millimetres. With 10 mm per unit, 58
    // becomes 5.8.
    const double per = units.MmPerUnit > 0 && std::isfinite(units.MmPerUnit) ? units.MmPerUnit : 1;
    return Number(widthMm / per) + " × " + Number(heightMm / per) + " " + units.Text;
}

std::string HomeDetail::RecentDate(int64_t openedMs, int64_t nowMs, int offsetMinutes) {
    const int64_t opened = LocalDay(openedMs, offsetMinutes);
    const int64_t today = LocalDay(nowMs, offsetMinutes);
    if (opened == today)
        return "Сегодня";
    // A date later than today matches neither test and is written as day and month, like an older
    // one.
    if (opened == today - 1)
        return "Вчера";
    static constexpr std::array<const char*, 12> kMonths = {
        "янв.", "февр.", "мар.", "апр.", "мая", "июн.",
        "июл.", "авг.", "сент.", "окт.", "нояб.", "дек."};
    const std::chrono::year_month_day date{std::chrono::sys_days{std::chrono::days{opened}}};
    return std::to_string(static_cast<unsigned>(date.day())) + " " +
           kMonths[static_cast<unsigned>(date.month()) - 1];
}

std::optional<int64_t> HomeDetail::OpenedAt(const RecentHistory& history,
                                            const std::string& path) {
    if (const auto recorded = history.OpenDate(path))
        return recorded;
    return ListedFile::WriteTimeMs(path);
}

std::string HomeDetail::Detail(const std::string& path, const std::optional<Metadata>& metadata,
                               const Units& units, int64_t nowMs, int offsetMinutes) {
    if (!ListedFile::Exists(path))
        return "Файл не найден";
    if (!metadata)
        return "—";
    // Both sides must be known, or the size becomes a dash; the date is decided separately, so "—
    // · Вчера" is possible.
    const std::string size = metadata->Width && metadata->Height
                                 ? Size(*metadata->Width, *metadata->Height, units)
                                 : "—";
    const std::string date =
        metadata->Opened ? RecentDate(*metadata->Opened, nowMs, offsetMinutes) : "—";
    return size + " · " + date;
}

}  // namespace daduz
