/*
 * Turns the fields of a QR template into the text the code carries, and such text back into
 * fields. Parse recognizes the kind by its prefix and returns a template key with values; the same
 * pair goes to MissingField, which names the first field that blocks a result, and to Build, which
 * writes the text. They share the key strings of one constant table, so a key renamed in one place
 * has to change in the others. Text of no known form travels under the key "text".
 */
#include "barcode/QrTemplates.h"

#include <fmt/format.h>

#include <algorithm>

#include "barcode/QrText.h"
#include "core/base/HexDigit.h"
#include "core/base/Utf8.h"

namespace daduz {

namespace {

using T = QrText;

// The list is shared and constant, so copying a Template, as the initializer list in BuildTable
// does, copies a pointer and not the fields.
std::shared_ptr<const std::vector<QrTemplates::Field>> Fields(
    std::vector<QrTemplates::Field> fields) {
    return std::make_shared<const std::vector<QrTemplates::Field>>(std::move(fields));
}

// The field keys are the ones the builders read and the parsers write. ParseCard also walks the
// contact fields to store their ".original" values. "text" has to stay last, because Find falls
// back on the last entry.
std::vector<QrTemplates::Template> BuildTable() {
    return {
        {"link", "Ссылка", "",
         Fields({{"url", "Адрес сайта", "«https://» добавляется автоматически", false}})},
        {"wifi", "Wi-Fi", "",
         Fields({{"ssid", "Название сети", "", false}, {"password", "Пароль", "", false}})},
        {"contact", "Визитка", "",
         Fields({{"last", "Фамилия", "", false},
                 {"first", "Имя и отчество", "", false},
                 {"org", "Компания", "", false},
                 {"title", "Должность", "", false},
                 {"phone", "Телефон", "", false},
                 {"email", "Почта", "", false},
                 {"url", "Сайт", "", false},
                 {"address", "Адрес", "", false}})},
        {"phone", "Звонок", "",
         Fields({{"phone", "Номер телефона", "например +7 999 123-45-67", false}})},
        {"email", "Почта", "",
         Fields({{"to", "Адрес почты", "", false},
                 {"subject", "Тема", "", false},
                 {"body", "Текст письма", "", true}})},
        {"sms", "СМС", "",
         Fields({{"phone", "Номер телефона", "", false}, {"body", "Текст", "", true}})},
        {"text", "Свой текст", "", Fields({{"text", "Текст", "", true}})},
    };
}

// Untrimmed, unlike F: spaces at the ends can be part of a network name, a password or free text.
std::string Value(const QrTemplates::Values& values, std::string_view key) {
    auto it = values.find(key);
    return it == values.end() ? std::string() : it->second;
}

// Keeps a separator inside a value from ending it: "a;b" is written as "a\;b", which ParseWifi
// turns back.
std::string WifiEscape(std::string_view text) {
    std::string out;
    for (char c : text) {
        if (c == '\\' || c == ';' || c == ',' || c == '"' || c == ':') {
            out += '\\';
        }
        out += c;
    }
    return out;
}

// RFC 3986 section 2.3: everything but the unreserved characters is percent-encoded.
std::string PercentEncode(std::string_view text) {
    std::string out;
    // The unsigned type keeps bytes above 127 positive, so they format as two hex digits; "Я"
    // becomes "%D0%AF".
    for (unsigned char c : text) {
        if ((c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') ||
            c == '-' || c == '.' || c == '_' || c == '~') {
            out += static_cast<char>(c);
        } else {
            out += fmt::format("%{:02X}", c);
        }
    }
    return out;
}

// Decodes %XX sequences; a decoding that is not UTF-8 leaves the text as it was.
std::string PercentDecode(std::string_view text) {
    std::string out;
    for (size_t i = 0; i < text.size(); ++i) {
        // A percent sign without two hex digits after it is copied as it is, so "100%" survives.
        if (text[i] == '%' && i + 2 < text.size()) {
            const int hi = HexDigit(text[i + 1]);
            const int lo = HexDigit(text[i + 2]);
            if (hi >= 0 && lo >= 0) {
                out += static_cast<char>(hi * 16 + lo);
                i += 2;
                continue;
            }
        }
        out += text[i];
    }
    // The check covers the whole result, so one bad sequence such as "%FF" leaves the valid ones
    // undecoded too.
    return Utf8::IsValid(out) ? out : std::string(text);
}

bool HasAsciiDigit(std::string_view text) {
    return std::any_of(text.begin(), text.end(), [](char c) { return c >= '0' && c <= '9'; });
}

bool IsAbsoluteHttp(std::string_view text) {
    for (std::string_view scheme : {"http://", "https://"}) {
        if (T::StartsWithNoCase(text, scheme)) {
            const auto rest = text.substr(scheme.size());
            return !rest.empty() && rest[0] != '/' && rest[0] != '?' && rest[0] != '#';
        }
    }
    return false;
}

std::string Call(const QrTemplates::Values& values) {
    const std::string phone = QrTemplates::F(values, "phone");
    auto uri = values.find("callUri");
    // A number left as parsed gives back the stored URI exactly, including the case of its scheme.
    // The size test comes first because substr(4) throws on a shorter string.
    if (uri != values.end() && uri->second.size() >= 4 &&
        T::StartsWithNoCase(uri->second, "tel:") && phone == uri->second.substr(4)) {
        return uri->second;
    }
    const auto [number, rest] = QrTemplates::PhoneParts(phone);
    // Parameters or an explicit "tel:" mean a URI was entered, so its number loses spaces but
    // keeps other punctuation. A plain "+7 (999) 1" is reduced to "tel:+79991".
    if (!rest.empty() || T::StartsWithNoCase(phone, "tel:")) {
        return QrTemplates::TelephoneUri("tel:" + number + rest);
    }
    return "tel:" + QrTemplates::Phone(number);
}

std::string Mail(const QrTemplates::Values& values) {
    std::vector<std::string> parts;
    if (const auto subject = QrTemplates::F(values, "subject"); !subject.empty()) {
        parts.push_back("subject=" + PercentEncode(subject));
    }
    if (const auto body = QrTemplates::F(values, "body"); !body.empty()) {
        parts.push_back("body=" + PercentEncode(body));
    }
    std::string out = "mailto:" + QrTemplates::F(values, "to");
    for (size_t i = 0; i < parts.size(); ++i) {
        // Empty parts were left out above, so "?" goes to the first one present, be it subject or
        // body.
        out += (i == 0 ? "?" : "&") + parts[i];
    }
    return out;
}

// A missing security value counts as WPA. Network "a" with password "b" gives
// "WIFI:T:WPA;S:a;P:b;;"; with "nopass" a stored password is not written.
std::string Wifi(const QrTemplates::Values& values) {
    const std::string security = QrTemplates::F(values, "security");
    std::string out = "WIFI:T:" + (security.empty() ? std::string("WPA") : security);
    out += ";S:" + WifiEscape(Value(values, "ssid"));
    if (security != "nopass") {
        out += ";P:" + WifiEscape(Value(values, "password"));
    }
    if (QrTemplates::F(values, "hidden") == "true") {
        out += ";H:true";
    }
    return out + ";;";
}

}  // namespace

// Built on the first call and kept until the program ends, so references returned by Find stay
// valid.
const std::vector<QrTemplates::Template>& QrTemplates::All() {
    static const std::vector<Template> table = BuildTable();
    return table;
}

// An unknown key gives the last entry, "text", in step with Build, which treats such a key as
// plain text.
const QrTemplates::Template& QrTemplates::Find(std::string_view key) {
    const auto& all = All();
    auto it = std::find_if(all.begin(), all.end(), [&](const Template& t) { return t.Key == key; });
    return it == all.end() ? all.back() : *it;
}

// The first of a pair is the value kept under "security" and written after "T:", the second is the
// label.
const std::vector<std::pair<std::string, std::string>>& QrTemplates::WifiSecurityChoices() {
    static const std::vector<std::pair<std::string, std::string>> choices = {
        {"WPA", "WPA/WPA2/WPA3"}, {"WEP", "WEP"}, {"nopass", "Без пароля"}};
    return choices;
}

// A missing key and a blank value both give an empty string, which the emptiness tests in
// MissingField rely on.
std::string QrTemplates::F(const Values& values, std::string_view key) {
    auto it = values.find(key);
    return it == values.end() ? std::string() : T::Trim(it->second);
}

std::string QrTemplates::Url(std::string_view text) {
    if (!text.empty() && text.find("://") == std::string_view::npos) {
        return "https://" + std::string(text);
    }
    return std::string(text);
}

// A plus counts in the first position only: "+7 (999) 123-45-67" gives "+79991234567". Text
// without digits gives an empty string or a lone plus, so MissingField looks for a digit
// beforehand.
std::string QrTemplates::Phone(std::string_view text) {
    std::string out = text.starts_with("+") ? "+" : "";
    for (char c : text) {
        if (c >= '0' && c <= '9') {
            out += c;
        }
    }
    return out;
}

// The second half keeps its semicolon, so joining the halves restores the text without "tel:".
// "tel:+7999;ext=5" gives "+7999" and ";ext=5".
std::pair<std::string, std::string> QrTemplates::PhoneParts(std::string_view text) {
    if (T::StartsWithNoCase(text, "tel:")) {
        text.remove_prefix(4);
    }
    const size_t semicolon = text.find(';');
    if (semicolon == std::string_view::npos) {
        return {std::string(text), ""};
    }
    return {std::string(text.substr(0, semicolon)), std::string(text.substr(semicolon))};
}

// True for a scheme other than tel, as in "sip:a@b": a letter, then letters, digits, "+", "-" or
// "." up to the first colon. Contact phones of this form skip the digit check and are not reduced
// to digits.
bool QrTemplates::OtherScheme(std::string_view text) {
    const size_t colon = text.find(':');
    // Refusing a colon at 0 also guarantees that text[0] exists and that the range checked below
    // is valid.
    if (colon == std::string_view::npos || colon == 0 || T::StartsWithNoCase(text, "tel:")) {
        return false;
    }
    const auto isLetter = [](char c) { return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z'); };
    if (!isLetter(text[0])) {
        return false;
    }
    return std::all_of(text.begin() + 1, text.begin() + static_cast<long>(colon), [&](char c) {
        return isLetter(c) || (c >= '0' && c <= '9') || c == '+' || c == '-' || c == '.';
    });
}

std::string QrTemplates::Build(std::string_view key, const Values& values) {
    if (key == "link")
        return Url(F(values, "url"));
    if (key == "wifi")
        return Wifi(values);
    if (key == "contact")
        return Contact(values);
    if (key == "phone")
        return Call(values);
    if (key == "email")
        return Mail(values);
    // Phone leaves no colon in the number, so the first colon after the prefix is where Parse
    // splits, and the body may contain colons itself.
    if (key == "sms")
        return "SMSTO:" + Phone(F(values, "phone")) + ":" + F(values, "body");
    return Value(values, "text");
}

// Checks stop at the first gap and return its field key with the message to show; the final {} is
// the result when nothing is missing.
QrTemplates::Missing QrTemplates::MissingField(std::string_view key, const Values& values) {
    const auto missing = [](std::string field, std::string message) {
        return Missing{true, std::move(field), std::move(message)};
    };
    if (key == "link" && F(values, "url").empty()) {
        return missing("url", "Укажите адрес сайта.");
    }
    if (key == "wifi") {
        if (F(values, "ssid").empty()) {
            return missing("ssid", "Укажите название сети.");
        }
        if (F(values, "security") != "nopass" && F(values, "password").empty()) {
            return missing("password", "Укажите пароль или выберите «Без пароля».");
        }
    }
    if (key == "contact") {
        if (F(values, "last").empty() && F(values, "first").empty() && F(values, "org").empty()) {
            return missing("last", "Укажите имя или компанию.");
        }
        for (const auto& field : PhoneFields(values)) {
            const std::string v = F(values, field.Key);
            // Phones of a contact are optional, and an unchanged number passes even without
            // digits, since Contact leaves its line alone.
            if (v.empty() || v == F(values, field.Key + ".original") || OtherScheme(v)) {
                continue;
            }
            if (!HasAsciiDigit(PhoneParts(v).first)) {
                return missing(field.Key, "Укажите номер телефона.");
            }
        }
    }
    // The digit must come before the parameters, so ";ext=5" alone is refused.
    if (key == "phone" && !HasAsciiDigit(PhoneParts(F(values, "phone")).first)) {
        return missing("phone", "Укажите номер телефона.");
    }
    if (key == "email" && F(values, "to").find('@') == std::string::npos) {
        return missing("to", "Укажите адрес почты.");
    }
    if (key == "sms" && !HasAsciiDigit(F(values, "phone"))) {
        return missing("phone", "Укажите номер телефона.");
    }
    if (key == "text" && Value(values, "text").empty()) {
        return missing("text", "Введите текст.");
    }
    return {};
}

std::pair<std::string, QrTemplates::Values> QrTemplates::Parse(std::string_view text) {
    if (T::StartsWithNoCase(text, "WIFI:")) {
        return {"wifi", ParseWifi(text.substr(5))};
    }
    if (T::StartsWithNoCase(text, "BEGIN:VCARD")) {
        return {"contact", ParseCard(text)};
    }
    if (T::StartsWithNoCase(text, "tel:")) {
        // callUri keeps the whole text, so Call can return it unchanged while the number is not
        // edited.
        return {"phone", {{"phone", std::string(text.substr(4))}, {"callUri", std::string(text)}}};
    }
    if (T::StartsWithNoCase(text, "SMSTO:")) {
        const auto rest = text.substr(6);
        const size_t colon = rest.find(':');
        if (colon == std::string_view::npos) {
            return {"sms", {{"phone", std::string(rest)}, {"body", ""}}};
        }
        return {"sms",
                {{"phone", std::string(rest.substr(0, colon))},
                 {"body", std::string(rest.substr(colon + 1))}}};
    }
    if (T::StartsWithNoCase(text, "mailto:")) {
        return {"email", ParseMail(text.substr(7))};
    }
    // Tested after the prefixes; a web address with whitespace in it is kept as plain text.
    if (IsAbsoluteHttp(text) && !T::HasSpace(text)) {
        return {"link", {{"url", std::string(text)}}};
    }
    return {"text", {{"text", std::string(text)}}};
}

QrTemplates::Values QrTemplates::ParseWifi(std::string_view text) {
    // This default holds when there is no T entry at all; an empty T means an open network
    // instead.
    Values values{{"security", "WPA"}};
    std::vector<std::string> entries(1);
    for (size_t i = 0; i < text.size(); ++i) {
        // Escapes are resolved during the split, so "S:a\;b;" yields the entry "S:a;b" and the
        // escaped semicolon does not end it.
        if (text[i] == '\\' && i + 1 < text.size()) {
            entries.back() += text[++i];
        } else if (text[i] == ';') {
            entries.emplace_back();
        } else {
            entries.back() += text[i];
        }
    }
    for (const auto& entry : entries) {
        // The name ends at the first colon, so later colons belong to the value. The closing ";;"
        // leaves empty entries, which are skipped.
        const size_t colon = entry.find(':');
        if (colon == std::string::npos || colon == 0) {
            continue;
        }
        const std::string name = T::AsciiUpper(entry.substr(0, colon));
        const std::string value = entry.substr(colon + 1);
        if (name == "T") {
            // Names other than "nopass" and "WEP", such as "WPA2", fold into "WPA", so the result
            // is one of the values in WifiSecurityChoices.
            values["security"] = value.empty() || T::EqualsNoCase(value, "nopass") ? "nopass"
                                 : T::EqualsNoCase(value, "WEP")                   ? "WEP"
                                                                                   : "WPA";
        } else if (name == "S") {
            values["ssid"] = value;
        } else if (name == "P") {
            values["password"] = value;
        } else if (name == "H") {
            values["hidden"] = T::EqualsNoCase(value, "true") ? "true" : "false";
        }
    }
    return values;
}

QrTemplates::Values QrTemplates::ParseMail(std::string_view text) {
    Values values;
    const size_t question = text.find('?');
    // Without a query question is npos, and substr takes the whole text as the address.
    values["to"] = std::string(text.substr(0, question));
    if (question == std::string_view::npos) {
        return values;
    }
    std::string_view query = text.substr(question + 1);
    while (true) {
        const size_t amp = query.find('&');
        const auto part = query.substr(0, amp);
        const size_t eq = part.find('=');
        if (eq != std::string_view::npos && eq > 0) {
            const std::string name = T::AsciiLower(part.substr(0, eq));
            if (name == "subject" || name == "body") {
                // A repeated name replaces the earlier value. A "+" stays a plus, as mailto does
                // not use it for a space.
                values[name] = PercentDecode(part.substr(eq + 1));
            }
        }
        // Tested after the part is handled, so the last one, with no "&" behind it, is read too.
        if (amp == std::string_view::npos) {
            break;
        }
        query.remove_prefix(amp + 1);
    }
    return values;
}

}  // namespace daduz
