#include "integrations/base/IntegrationRecords.h"

#include <ctime>

#include "integrations/base/IntegrationKeys.h"

namespace daduz {

namespace {

std::string Flag(bool value) { return value ? "True" : "False"; }

std::string OptionsText(const IntegrationOptions& options) {
    if (!options) {
        return "";
    }
    std::string out = "[";
    for (const auto& [key, title] : *options) {
        out += (out.size() > 1 ? ", " : "") + key + ": " + title;
    }
    return out + "]";
}

std::string Moment(const std::optional<DateTimeOffset>& moment) {
    return moment ? moment->Text() : "";
}

// "dd-MM-yyyy" or "dd.MM.yyyy", exactly: two digits, two digits, four digits.
std::optional<PrintMoment> DayMonthYear(std::string_view text) {
    if (text.size() != 10 || text[2] != text[5] || (text[2] != '-' && text[2] != '.')) {
        return std::nullopt;
    }
    int parts[3] = {0, 0, 0};
    const size_t starts[3] = {0, 3, 6};
    const size_t lengths[3] = {2, 2, 4};
    for (int i = 0; i < 3; ++i) {
        for (size_t j = 0; j < lengths[i]; ++j) {
            const char c = text[starts[i] + j];
            if (c < '0' || c > '9') {
                return std::nullopt;
            }
            parts[i] = parts[i] * 10 + (c - '0');
        }
    }
    const int day = parts[0], month = parts[1], year = parts[2];
    if (year < 1 || month < 1 || month > 12 || day < 1 ||
        day > PrintMoment::DaysInMonth(year, month)) {
        return std::nullopt;
    }
    // The offset the system's zone has at that date's midnight (TZ, else /etc/localtime).
    std::tm local{};
    local.tm_year = year - 1900;
    local.tm_mon = month - 1;
    local.tm_mday = day;
    local.tm_isdst = -1;
    int offset = 0;
    if (std::mktime(&local) != static_cast<std::time_t>(-1)) {
        offset = static_cast<int>(local.tm_gmtoff / 60);
    }
    return PrintMoment{year, month, day, 0, 0, 0, offset};
}

}  // namespace

std::string IntegrationField::Text() const {
    return "IntegrationField { Key = " + Key + ", Title = " + Title + ", Secret = " +
           Flag(Secret) + ", Hint = " + Hint + ", Options = " + OptionsText(Options) + " }";
}

std::string IntegrationDaduzSize::Text() const {
    return "IntegrationDaduzSize { Key = " + Key + ", Title = " + Title + " }";
}

const std::map<std::string, std::string>& IntegrationProduct::All() const {
    static const std::map<std::string, std::string> kNone;
    return Properties ? *Properties : kNone;
}

std::string IntegrationProduct::Text() const {
    return "IntegrationProduct { Service = " + Service + ", Article = " + Article +
           ", Title = " + Title + ", Size = " + Size + ", Color = " + Color +
           ", Barcode = " + Barcode + ", Properties = " +
           (Properties ? std::to_string(Properties->size()) + " characteristics" : "") + " }";
}

std::optional<DateTimeOffset> IntegrationShipment::Date(std::string_view text) {
    if (text.empty()) {
        return std::nullopt;
    }
    // Only the ISO form of the invariant date-times: four digits of the year and "-".
    if (text.size() >= 10 && text[4] == '-') {
        if (auto moment = DateTimeOffset::Parse(text)) {
            return moment;
        }
    }
    if (const auto day = DayMonthYear(text)) {
        return DateTimeOffset{*day, 0};
    }
    return std::nullopt;
}

std::string IntegrationShipment::Text() const {
    return "IntegrationShipment { Id = " + Id + ", Title = " + Title + ", State = " + State +
           ", ShipBy = " + Moment(ShipBy) + ", Articles = " + Articles + " }";
}

std::string IntegrationChoice::Text() const {
    return "IntegrationChoice { Key = " + Key + ", Title = " + Title +
           ", Options = " + OptionsText(Options) + " }";
}

std::string IntegrationAccount::ShopFor(const IntegrationKeys& keys) const {
    if (Choice && Choice->Options) {
        const std::string chosen = keys[Choice->Key];
        for (const auto& [key, title] : *Choice->Options) {
            if (key == chosen) {
                return title;
            }
        }
    }
    return Shop;
}

std::string IntegrationAccount::Text() const {
    std::string lines;
    if (Lines) {
        lines = "[";
        for (const std::string& line : *Lines) {
            lines += (lines.size() > 1 ? ", " : "") + line;
        }
        lines += "]";
    }
    return "IntegrationAccount { Shop = " + Shop + ", Lines = " + lines +
           ", ExpiresAt = " + Moment(ExpiresAt) + ", Test = " + Flag(Test) + ", Inn = " + Inn +
           ", Choice = " + (Choice ? Choice->Text() : "") + " }";
}

}  // namespace daduz
