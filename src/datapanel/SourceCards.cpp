/*
 * Turns a data source's facts into the Russian lines of its card. The card builders pass outside
 * names and failures through Plain and take times from Stamp or When, and a line whose value is
 * unknown is left out.
 */
#include "datapanel/SourceCards.h"

#include <fmt/format.h>

#include <algorithm>
#include <filesystem>

#include "core/base/TextForms.h"
#include "core/culture/CountWords.h"
#include "core/culture/RussianCulture.h"

namespace daduz {

std::string SourceCards::Thousands(int64_t value) { return RussianCulture::Grouped(value); }

std::string SourceCards::Stamp(const PrintMoment& at) {
    return fmt::format("{:02}.{:02} в\u00A0{:02}:{:02}", at.Day, at.Month, at.Hour, at.Minute);
}

std::string SourceCards::When(const PrintMoment& at, const PrintMoment& now) {
    const std::string time = fmt::format("{:02}:{:02}", at.Hour, at.Minute);
    // The year is compared too, though never shown: the same day and month of another year gets
    // its date.
    if (at.Year == now.Year && at.Month == now.Month && at.Day == now.Day)
        return "в " + time;
    return fmt::format("{:02}.{:02} в {}", at.Day, at.Month, time);
}

std::string SourceCards::Plain(std::string_view text) {
    return TextForms::PlainLine(text, kTextLimit);
}

SourceCards::Card SourceCards::Table(std::string_view name, int64_t rows,
                                     const PrintMoment& updated, const PrintMoment& now) {
    return {Plain(name), {CountWords::Rows(rows) + " · обновлено " + When(updated, now)}};
}

SourceCards::Card SourceCards::Undescribed(std::string_view name, std::string_view failure) {
    // The limit applies to the failure text alone, so the prefix comes on top of it.
    return {Plain(name), {kUndescribed + Plain(failure)}};
}

SourceCards::Card SourceCards::Unreadable(std::string_view name) {
    return {Plain(name), {kUnreadable}};
}

// With neither a time nor a count, the card has a title and no lines.
SourceCards::Card SourceCards::Market(std::string_view name,
                                      const std::optional<PrintMoment>& updated,
                                      std::optional<int64_t> products, int64_t switchedOff) {
    Card card{Plain(name), {}};
    if (updated)
        card.Lines.push_back(kUpdated + Stamp(*updated));
    if (products) {
        // Held at 0 when more goods are switched off than the source has: 5 products with 7 off
        // gives 0 chosen.
        const int64_t chosen = std::max<int64_t>(0, *products - switchedOff);
        // The noun follows the total, not the chosen count: 120 products with 20 off reads
        // "Выбрано 100 из 120 товаров".
        card.Lines.push_back("Выбрано " + Thousands(chosen) + " из " + Thousands(*products) + " " +
                             std::string(CountWords::Word(*products, "товара", "товаров",
                                                          "товаров")));
    }
    return card;
}

std::string SourceCards::MissingFile(std::string_view path) {
    return kMissingFile + Plain(std::filesystem::path(path).filename().string());
}

std::optional<std::string> SourceCards::RefreshCaption(bool market, bool google, bool filePath) {
    // The order of the checks is the priority: a market wins over a link, and a link over a file.
    if (market)
        return std::string(kFromMarket);
    if (google)
        return std::string(kFromGoogle);
    if (filePath)
        return std::string(kFromFile);
    return std::nullopt;
}

}  // namespace daduz
