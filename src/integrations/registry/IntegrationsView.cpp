/*
 * Turns connection statuses, typed keys and service replies into the decisions and Russian texts
 * of the integrations window, keeping no state between calls. When keys are entered, WithKnownShop
 * can add the stored shop to them, KeysToSave merges the chosen option into the verified keys, and
 * AlreadyConnected compares that result with another connection's keys. State picks the status
 * line and its tone from the last problem, the stored status and the current time. Shop names and
 * titles placed in most of these texts pass through Plain first.
 */
#include "integrations/registry/IntegrationsView.h"

#include <chrono>
#include <cstdio>
#include <stdexcept>

#include "core/base/TextForms.h"
#include "core/base/Utf8.h"
#include "core/culture/PrintClock.h"

namespace daduz {

namespace {

constexpr int64_t kTicksPerSecond = 10'000'000;
// Ticks are 100 ns long and counted from 1 January of year 1; 1970 lies 719,162 days later, at
// 864,000,000,000 ticks a day.
constexpr int64_t kUnixEpochTicks = 621'355'968'000'000'000;
constexpr int64_t kWeekTicks = 7LL * 24 * 3600 * kTicksPerSecond;

std::string DateText(const PrintMoment& moment) {
    // "dd.MM.yyyy" takes 10 characters and the terminator, and snprintf cuts anything longer than
    // the buffer.
    char text[16];
    std::snprintf(text, sizeof text, "%02d.%02d.%04d", moment.Day, moment.Month, moment.Year);
    return text;
}

bool Contains(std::string_view text, std::string_view part) {
    return text.find(part) != std::string_view::npos;
}

}  // namespace

std::string IntegrationsView::LocalDate(const DateTimeOffset& moment) {
    const int64_t seconds = (moment.UtcTicks() - kUnixEpochTicks) / kTicksPerSecond;
    try {
        return DateText(PrintClock::LocalAt(std::chrono::sys_seconds(std::chrono::seconds(seconds))));
    } catch (const std::exception&) {
        // The first and last days of the calendar can leave years 1 to 9999 in the local
        // zone; the date the service wrote is then the one shown.
        return DateText(moment.Moment);
    }
}

// The last phrase also matches the text of KeyNotStored, so a key missing from the storage is
// shown as a refused one. Changing the wording there means changing it here too.
bool IntegrationsView::KeyRefused(std::string_view message) {
    const std::string lowered = TextForms::LowerInvariant(message);
    return Contains(lowered, "ключ не подходит") || Contains(lowered, "нет прав") ||
           Contains(lowered, "не найден в хранилище");
}

// Works on code points because a Cyrillic letter takes two bytes in UTF-8, so raising the first
// byte alone would not do: "ключ" becomes "Ключ". An empty text stays empty.
std::string IntegrationsView::Capital(std::string_view text) {
    std::string out;
    bool first = true;
    Utf8::ForEachCodePoint(text, [&](char32_t c) {
        if (first) {
            std::string one;
            Utf8::Append(one, c);
            out += TextForms::UpperInvariant(one);
            first = false;
        } else {
            Utf8::Append(out, c);
        }
    });
    return out;
}

std::string_view IntegrationsView::KindWord(bool marking) {
    return marking ? kKindSignature : kKindKey;
}

// The checks run from most to least urgent, and the first match wins. A problem hides whatever
// status is stored, even when its text is empty, and test mode is reported before any expiry date
// is looked at.
IntegrationsView::ServiceState IntegrationsView::State(const std::optional<IntegrationStatus>& status,
                                                       std::string_view kind,
                                                       const std::optional<std::string>& problem,
                                                       const DateTimeOffset& now) {
    const bool signature = kind == kKindSignature;
    if (problem) {
        if (KeyRefused(*problem)) {
            return {signature ? "Подпись не подошла" : "Ключ не подошёл", "ErrorIcon"};
        }
        return {"Проверка не прошла", "ErrorIcon"};
    }
    if (!status) {
        return {"Не подключено", "Grey"};
    }
    if (status->Test) {
        return {"Тестовый режим", "WarnIcon"};
    }
    if (!status->ExpiresAt) {
        return {"Подключено", "OkIcon"};
    }
    const std::string date = LocalDate(*status->ExpiresAt);
    // Both moments are compared in UTC ticks, so their zone offsets play no part; just the
    // displayed date is local.
    const int64_t expires = status->ExpiresAt->UtcTicks();
    const int64_t at = now.UtcTicks();
    // An expiry equal to `now` is not over yet and falls to the warning below. The verb agrees
    // with the kind word: "Подпись закончилась", "Ключ закончился".
    if (expires < at) {
        return {Capital(kind) + (signature ? " закончилась " : " закончился ") + date, "ErrorIcon"};
    }
    // The bound is strict: a key expiring in 6 days 23 hours gets the warning, one expiring in
    // exactly 7 days is still shown as connected.
    if (expires < at + kWeekTicks) {
        return {Capital(kind) + " заканчивается " + date, "WarnIcon"};
    }
    return {"Подключено до " + date, "OkIcon"};
}

// Just the fields the connector declares are compared, so further values held in either set make
// no difference. A connector without fields makes any two sets equal.
bool IntegrationsView::SameKeys(const IntegrationConnector& connector, const IntegrationKeys& a,
                                const IntegrationKeys& b) {
    for (const IntegrationField& field : connector.Fields()) {
        if (a[field.Key] != b[field.Key]) {
            return false;
        }
    }
    return true;
}

IntegrationKeys IntegrationsView::WithKnownShop(
    const IntegrationConnector& connector, const IntegrationKeys& keys,
    const std::optional<IntegrationKeys>& stored,
    const std::map<std::string, IntegrationStatus>& statuses) {
    // The stored shop was recorded for the stored keys; changed keys may open another account, so
    // the shop is not carried over to them.
    if (!stored || !SameKeys(connector, keys, *stored)) {
        return keys;
    }
    const auto found = statuses.find(connector.Key());
    if (found == statuses.end()) {
        return keys;
    }
    return keys.WithKnownShop(found->second.Shop);
}

IntegrationKeys IntegrationsView::KeysToSave(const IntegrationKeys& verified,
                                             const IntegrationAccount& account,
                                             std::string_view chosen) {
    if (!account.Choice || chosen.empty()) {
        return verified;
    }
    // Works on a copy of the values, so `verified` stays as it was; an earlier value under the
    // choice's key is overwritten.
    std::map<std::string, std::string> values = verified.Values();
    values[account.Choice->Key] = std::string(chosen);
    return IntegrationKeys(std::move(values));
}

bool IntegrationsView::AlreadyConnected(const IntegrationConnector& connector,
                                        const IntegrationKeys& other, const IntegrationKeys& typed,
                                        const IntegrationAccount& account,
                                        const IntegrationKeys& toSave) {
    for (const IntegrationField& field : connector.Fields()) {
        // Fields picked from a list are skipped, so a differing selection alone does not make the
        // keys different here.
        if (field.Options && !field.Options->empty()) {
            continue;
        }
        if (other[field.Key] != typed[field.Key]) {
            return false;
        }
    }
    if (account.Choice) {
        // With equal text fields, a stored choice "111" against "222" being saved means two
        // cabinets and gives false. An empty stored choice cannot tell them apart and counts as
        // the same connection.
        const std::string theirs = other[account.Choice->Key];
        if (!theirs.empty() && theirs != toSave[account.Choice->Key]) {
            return false;
        }
    }
    return true;
}

std::string IntegrationsView::DuplicateText(std::string_view shop, std::string_view title) {
    return "Ключ уже подключён: «" + Plain(shop.empty() ? title : shop) + "»";
}

std::string IntegrationsView::Plain(std::string_view text, size_t limit) {
    return TextForms::PlainLine(text, limit);
}

// The limit applies to each line, not to the whole text.
std::string IntegrationsView::PlainLines(std::string_view text, size_t limit) {
    std::string out;
    size_t start = 0;
    size_t lines = 0;
    // `<=` lets an empty text, or the empty piece after a final line feed, pass through as a line
    // of its own; the step past the end then stops the loop.
    while (start <= text.size()) {
        size_t end = text.find('\n', start);
        if (end == std::string_view::npos) {
            end = text.size();
        }
        std::string_view line = text.substr(start, end - start);
        if (!line.empty() && line.back() == '\r') {
            line.remove_suffix(1);
        }
        // The separator is written before the count is checked, so for a nine-line message the
        // ellipsis stands alone on the ninth line.
        if (lines > 0) {
            out += '\n';
        }
        // A message of many lines is cut like a long one: the window stays readable.
        if (++lines > 8) {
            out += "\u2026";
            break;
        }
        out += Plain(line, limit);
        start = end + 1;
    }
    return out;
}

std::string IntegrationsView::RowTitle(std::string_view title, std::string_view shop) {
    std::string out = Plain(title);
    if (!shop.empty()) {
        out += " · " + Plain(shop);
    }
    return out;
}

// The icon is chosen by the displayed title, case-sensitively, so renaming the marking service
// there would turn its icon into the marketplace one.
std::string_view IntegrationsView::RowIcon(std::string_view title) {
    return Contains(title, "Честный знак") ? "source-honest" : "source-market";
}

std::string IntegrationsView::StateTip(std::string_view state, std::string_view shop) {
    std::string out(state);
    if (!shop.empty()) {
        out += "\n" + Plain(shop);
    }
    return out;
}

std::string_view IntegrationsView::SetupCaption(bool connected) {
    return connected ? "Настроить" : "Подключить";
}

std::string IntegrationsView::DialogTitle(bool isNew, std::string_view title) {
    return isNew ? std::string("Подключить магазин") : "Подключение — " + Plain(title);
}

std::string IntegrationsView::KeyNotStored(std::string_view title) {
    return "Ключ " + std::string(title) + " не найден в хранилище. Подключите сервис заново.";
}

// The first note is present even when the account brings no lines of its own.
std::vector<std::string> IntegrationsView::AccountNotes(const IntegrationAccount& account) {
    std::vector<std::string> notes{"Ключ действителен. Кабинет: " + Plain(account.Shop)};
    if (account.Lines) {
        for (const std::string& line : *account.Lines) {
            if (!line.empty()) {
                notes.push_back(Plain(line));
            }
        }
    }
    return notes;
}

std::string IntegrationsView::ValidUntil(const IntegrationAccount& account) {
    if (!account.ExpiresAt) {
        return {};
    }
    return "Действует до " + LocalDate(*account.ExpiresAt) + ".";
}

// A saved key that is no longer offered falls back to the first option: with keys "17" and "42", "
// 42 " gives "42" and "99" gives "17".
std::string IntegrationsView::ChosenOption(const IntegrationOptions& options, std::string_view saved) {
    if (!options || options->empty()) {
        return {};
    }
    const std::string trimmed = TextForms::TrimWhiteSpace(saved);
    if (!trimmed.empty()) {
        for (const IntegrationOption& option : *options) {
            if (option.first == trimmed) {
                return trimmed;
            }
        }
    }
    return options->front().first;
}

// The fallback matches that of ChosenOption, so an unknown key shows the title of the option that
// would be selected. The key is compared untrimmed here.
std::string IntegrationsView::OptionTitle(const IntegrationOptions& options, std::string_view key) {
    if (!options || options->empty()) {
        return {};
    }
    for (const IntegrationOption& option : *options) {
        if (option.first == key) {
            return Plain(option.second);
        }
    }
    return Plain(options->front().second);
}

}  // namespace daduz
