/*
 * Reads GS1 content typed with bracketed identifiers or scanned as a raw string, checks it against
 * a table of supported identifiers, and writes it out in several forms. Parse picks the reader
 * from the first character, and both readers produce the same list of identifier and data pairs,
 * which one validation pass then checks. The encoder input, the readable text and the
 * lost-separator hint go through Parse, so they throw on invalid content. Building the raw message
 * instead takes elements that are already parsed. The rule table is built once, on first use, and
 * drives both splitting and checking.
 */
#include "barcode/Gs1ElementStrings.h"

#include <fmt/format.h>

#include <algorithm>

#include "core/base/Errors.h"
#include "core/base/Utf8.h"

namespace daduz {

namespace {

constexpr char16_t kGs = 0x1D;

// Content errors share one error code and differ in the message shown to the user. Being noreturn,
// it lets Known() end without a return value.
[[noreturn]] void Fail(const std::string& message) {
    throw PraloError("BARCODE_ENCODING", message);
}

// Each row gives the identifier, title, digits-only flag, exact length, maximum length, whether
// the separator may be left out after it, the check to run, and the identifiers it needs or
// forbids. An exact length of 0 means variable length up to the maximum. No identifier may be the
// start of another, because ReadRaw takes the first match.
std::vector<Gs1ElementStrings::Rule> BuildRules() {
    using C = Gs1ElementStrings::CheckKind;
    const std::vector<std::string> gtin = {"01"};
    std::vector<Gs1ElementStrings::Rule> rules = {
        {"00", "SSCC", true, 18, 0, true, C::GtinCheckDigit, {}, {}},
        {"01", "GTIN", true, 14, 0, true, C::GtinCheckDigit, {}, {}},
        {"10", "партия", false, 0, 20, false, C::None, gtin, {}},
        {"11", "дата производства", true, 6, 0, true, C::Date, gtin, {}},
        {"13", "дата упаковки", true, 6, 0, true, C::Date, gtin, {}},
        {"15", "годен до (лучше употребить)", true, 6, 0, true, C::Date, gtin, {}},
        {"16", "дата продажи", true, 6, 0, true, C::Date, gtin, {}},
        {"17", "срок годности", true, 6, 0, true, C::Date, gtin, {}},
        {"21", "серийный номер", false, 0, 20, false, C::None, gtin, {}},
        {"240", "дополнительный код товара", false, 0, 30, false, C::None, gtin, {}},
        {"30", "количество", true, 0, 8, false, C::None, {"00", "01"}, {}},
    };
    // The last digit of the identifier gives the number of decimals, so 3103 with 001250 means
    // 1.250 kg.
    for (int n = 0; n <= 5; ++n) {
        rules.push_back(
            {"310" + std::to_string(n), "масса нетто, кг", true, 6, 0, true, C::None, gtin, {}});
    }
    // Fixed in length but not marked as predefined, so Message() still puts a separator after it.
    rules.push_back({"8005", "цена за единицу", true, 6, 0, false, C::None, gtin, {}});
    for (const char* ai : {"91", "92", "93"}) {
        rules.push_back(
            {ai, fmt::format("служебные данные ({})", ai), false, 0, 90, false, C::None, {}, {}});
    }
    return rules;
}

// Returns null for an unknown identifier, for callers that handle this themselves; Known() throws
// instead. The pointer refers to the static table and does not expire.
const Gs1ElementStrings::Rule* Find(std::string_view ai) {
    const auto& rules = Gs1ElementStrings::Rules();
    auto it = std::find_if(rules.begin(), rules.end(), [&](const auto& r) { return r.Ai == ai; });
    return it == rules.end() ? nullptr : &*it;
}

std::string U8(std::u16string_view text) {
    return Utf8::FromUtf16(text);
}

bool IsDigit(char16_t c) {
    return c >= u'0' && c <= u'9';
}

bool AllDigits(std::u16string_view text) {
    return std::all_of(text.begin(), text.end(), IsDigit);
}

// Shows separators and control characters so that the user can see them.
std::string Shown(std::u16string_view text) {
    std::string out;
    for (char16_t c : text) {
        if (c == kGs) {
            out += "<GS>";
        } else {
            out += U8(std::u16string_view(&c, 1));
        }
    }
    return out;
}

// GS1 General Specifications, figure 7.11-1: character set 82.
bool InCset82(char16_t c) {
    if ((c >= u'0' && c <= u'9') || (c >= u'A' && c <= u'Z') || (c >= u'a' && c <= u'z')) {
        return true;
    }
    return std::u16string_view(u"\"!%&'()*+,-./:;<=>?_").find(c) != std::u16string_view::npos;
}

// Makes the offending character visible in a message: a tab appears as U+0009.
std::string ShownCharacter(std::u16string_view data, size_t i) {
    const char16_t c = data[i];
    if (c == kGs) {
        return "<GS>";
    }
    if (c <= 0x1F || (c >= 0x7F && c <= 0x9F)) {
        return fmt::format("U+{:04X}", static_cast<unsigned>(c));
    }
    // A surrogate pair is converted as a whole, since half of one is not a character and has no
    // valid UTF-8 form.
    if (c >= 0xD800 && c <= 0xDBFF && i + 1 < data.size() && data[i + 1] >= 0xDC00 &&
        data[i + 1] <= 0xDFFF) {
        return U8(data.substr(i, 2));
    }
    return U8(data.substr(i, 1));
}

// Expects exactly six digits, which Validate checks beforehand; the indexing here has no checks of
// its own. Years are read as 2000 to 2099.
bool ValidDate(std::u16string_view d) {
    const int yy = (d[0] - u'0') * 10 + (d[1] - u'0');
    const int mm = (d[2] - u'0') * 10 + (d[3] - u'0');
    const int dd = (d[4] - u'0') * 10 + (d[5] - u'0');
    if (mm < 1 || mm > 12) {
        return false;
    }
    // GS1 allows day 00 when only the month is given, so 260100 passes.
    if (dd == 0) {
        return true;
    }
    const int year = 2000 + yy;
    const bool leap = (year % 4 == 0 && year % 100 != 0) || year % 400 == 0;
    static constexpr int kDays[] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
    // 240229 passes because 2024 is a leap year, while 230229 exceeds the 28 days of February.
    const int days = mm == 2 && leap ? 29 : kDays[mm - 1];
    return dd <= days;
}

struct Parsed {
    std::u16string ai;
    std::u16string data;
};

// Splits text such as (01)...(21)... at the brackets. An opening bracket always starts a new
// identifier, so data with brackets cannot be expressed in this form. Empty data passes here and
// is refused by Validate.
std::vector<Parsed> ReadBrackets(std::u16string_view text) {
    std::vector<Parsed> out;
    size_t p = 0;
    while (p < text.size()) {
        if (text[p] != u'(') {
            Fail("Ожидался идентификатор GS1 в скобках, например (01)");
        }
        const size_t close = text.find(u')', p + 1);
        if (close == std::u16string_view::npos) {
            Fail("Не закрыта скобка идентификатора GS1");
        }
        const auto ai = text.substr(p + 1, close - p - 1);
        if (ai.size() < 2 || ai.size() > 4 || !AllDigits(ai)) {
            Fail("Идентификатор GS1 должен состоять из 2–4 цифр: (" + U8(ai) + ")");
        }
        // Called for its exception: an unknown identifier is reported before its data is looked
        // at.
        Gs1ElementStrings::Known(U8(ai));
        size_t next = text.find(u'(', close + 1);
        if (next == std::u16string_view::npos) {
            next = text.size();
        }
        const auto data = text.substr(close + 1, next - close - 1);
        if (data.find(u')') != std::u16string_view::npos) {
            Fail("Скобки внутри данных (" + U8(ai) +
                 ") нельзя отличить от идентификаторов. Вставьте код целиком из сканера или файла");
        }
        out.push_back({std::u16string(ai), std::u16string(data)});
        p = next;
    }
    return out;
}

// Splits a string without brackets, where the table alone tells how far each element reaches.
// 10AB<GS>17260100 gives (10) with AB and (17) with 260100.
std::vector<Parsed> ReadRaw(std::u16string_view text) {
    // Scanners may send this symbology identifier of GS1 DataMatrix and a leading separator ahead
    // of the data. Neither belongs to an element, so they are dropped before the emptiness check.
    if (text.substr(0, 3) == u"]d2") {
        text.remove_prefix(3);
    }
    if (!text.empty() && text[0] == kGs) {
        text.remove_prefix(1);
    }
    if (text.empty()) {
        Fail("Пустое содержимое");
    }
    std::vector<Parsed> out;
    size_t p = 0;
    while (p < text.size()) {
        const Gs1ElementStrings::Rule* rule = nullptr;
        std::u16string ai;
        // Tries identifiers of 2, 3 and then 4 digits and stops at the first one known: for 3103
        // both 31 and 310 miss and 3103 matches.
        for (size_t n = 2; n <= 4 && p + n <= text.size() && !rule; ++n) {
            ai = text.substr(p, n);
            rule = Find(U8(ai));
        }
        if (!rule) {
            const auto next = text.substr(p, 4);
            if (AllDigits(next)) {
                Fail("Идентификатор GS1, начинающийся с «" + U8(next) + "», не поддерживается");
            }
            Fail(fmt::format("В позиции {} ожидался идентификатор GS1, найдено «{}»", p + 1,
                             Shown(next)));
        }
        p += ai.size();
        // Fixed-length data is cut by count, so it needs no separator; one that follows anyway is
        // skipped.
        if (rule->Fixed > 0) {
            const size_t fixed = static_cast<size_t>(rule->Fixed);
            if (text.size() - p < fixed) {
                Fail(fmt::format("({}) {}: нужно ровно {} символов", rule->Ai, rule->Title,
                                 rule->Fixed));
            }
            out.push_back({ai, std::u16string(text.substr(p, fixed))});
            p += fixed;
            if (p < text.size() && text[p] == kGs) {
                ++p;
            }
            continue;
        }
        // Variable data runs to the next separator or the end of the text. If a separator was
        // lost, the following element is swallowed into this one, the case LostSeparatorHint looks
        // for.
        size_t end = text.find(kGs, p);
        if (end == text.size() - 1) {
            Fail("Лишний разделитель GS в конце кода");
        }
        if (end == std::u16string_view::npos) {
            end = text.size();
        }
        out.push_back({ai, std::u16string(text.substr(p, end - p))});
        p = end == text.size() ? end : end + 1;
    }
    return out;
}

// Checks each element by itself first, then the combination. The second pass needs the full list
// of identifiers, because a required one may come later in the text.
void Validate(const std::vector<Parsed>& elements) {
    if (elements.empty()) {
        Fail("Пустое содержимое");
    }
    std::vector<std::string> seen;
    for (const auto& e : elements) {
        const std::string ai = U8(e.ai);
        const auto& rule = Gs1ElementStrings::Known(ai);
        const std::string head = "(" + ai + ") " + rule.Title;
        if (std::find(seen.begin(), seen.end(), ai) != seen.end()) {
            Fail(head + ": идентификатор повторяется");
        }
        seen.push_back(ai);
        const auto& data = e.data;
        if (data.empty()) {
            Fail(head + ": нет данных");
        }
        // ReadRaw has already cut fixed data to length, but bracketed input arrives here with any
        // length.
        if (rule.Fixed > 0 && data.size() != static_cast<size_t>(rule.Fixed)) {
            Fail(fmt::format("{}: нужно ровно {} {}, сейчас {}", head, rule.Fixed,
                             rule.Numeric ? "цифр" : "символов", data.size()));
        }
        if (rule.Max > 0 && data.size() > static_cast<size_t>(rule.Max)) {
            Fail(fmt::format("{}: не больше {} символов, сейчас {}", head, rule.Max, data.size()));
        }
        if (rule.Numeric && !AllDigits(data)) {
            Fail(head + ": допустимы только цифры");
        }
        if (!rule.Numeric) {
            for (size_t i = 0; i < data.size(); ++i) {
                if (!InCset82(data[i])) {
                    Fail(head + ": недопустимый символ «" + ShownCharacter(data, i) + "»");
                }
            }
        }
        // The length and digit checks above must stay ahead of these two, as ValidDate indexes six
        // digits directly.
        if (rule.Check == Gs1ElementStrings::CheckKind::GtinCheckDigit &&
            !Gs1ElementStrings::CheckDigitValid(U8(data))) {
            Fail(head + ": неверная контрольная цифра");
        }
        if (rule.Check == Gs1ElementStrings::CheckKind::Date && !ValidDate(data)) {
            Fail(head + ": неверная дата ГГММДД «" + U8(data) + "»");
        }
    }
    // 3102 and 3103 are different identifiers and pass the repetition check, yet both state the
    // net weight, so the family is counted as a whole.
    const auto weights = std::count_if(seen.begin(), seen.end(),
                                       [](const std::string& ai) { return ai.starts_with("310"); });
    if (weights > 1) {
        Fail("Масса нетто (310n) указана больше одного раза");
    }
    const auto present = [&](const std::string& ai) {
        return std::find(seen.begin(), seen.end(), ai) != seen.end();
    };
    for (const auto& ai : seen) {
        const auto& rule = Gs1ElementStrings::Known(ai);
        // One identifier from the list is enough: (30) is satisfied by either (00) or (01).
        if (!rule.Requires.empty() &&
            std::none_of(rule.Requires.begin(), rule.Requires.end(), present)) {
            std::string list;
            for (const auto& r : rule.Requires) {
                list += (list.empty() ? "(" : " или (") + r + ")";
            }
            Fail("(" + ai + ") " + rule.Title + ": нужен также " + list);
        }
        for (const auto& x : rule.Excludes) {
            if (present(x)) {
                Fail("(" + ai + ") нельзя сочетать с (" + x + ")");
            }
        }
    }
}

}  // namespace

const std::vector<Gs1ElementStrings::Rule>& Gs1ElementStrings::Rules() {
    static const std::vector<Rule> rules = BuildRules();
    return rules;
}

// The reference points into the static table, so callers may keep it.
const Gs1ElementStrings::Rule& Gs1ElementStrings::Known(std::string_view ai) {
    if (const Rule* rule = Find(ai)) {
        return *rule;
    }
    Fail("Идентификатор GS1 (" + std::string(ai) + ") не поддерживается");
}

// The limit applies to the text as entered, in UTF-16 units and including brackets and separators.
// Raw content starts with a digit, a separator or the scanner prefix, so a leading round bracket
// is a clear sign of the typed form.
std::vector<Gs1Element> Gs1ElementStrings::Parse(std::string_view value) {
    const std::u16string text = Utf8::ToUtf16(value);
    if (text.empty()) {
        Fail("Пустое содержимое");
    }
    if (text.size() > static_cast<size_t>(kMaxLength)) {
        Fail(fmt::format("Содержимое GS1 длиннее {} символов", kMaxLength));
    }
    const auto parsed = text[0] == u'(' ? ReadBrackets(text) : ReadRaw(text);
    Validate(parsed);
    std::vector<Gs1Element> out;
    out.reserve(parsed.size());
    for (const auto& p : parsed) {
        out.push_back({U8(p.ai), U8(p.data)});
    }
    return out;
}

// Zint takes GS1 identifiers in square brackets. Validation refuses square brackets in data but
// allows round ones, so the boundaries stay unambiguous.
std::string Gs1ElementStrings::ZintInput(std::string_view value) {
    std::string out;
    for (const auto& e : Parse(value)) {
        out += "[" + e.Ai + "]" + e.Data;
    }
    return out;
}

std::string Gs1ElementStrings::Readable(std::string_view value) {
    std::string out;
    for (const auto& e : Parse(value)) {
        if (!out.empty()) {
            out += " · ";
        }
        out += "(" + e.Ai + ") " + e.Data;
    }
    return out;
}

// Joins elements into the raw form without validating them. A separator follows an element unless
// it is the last or its rule is predefined: in (01), (10), (17) there is one, after (10). An
// identifier missing from the table gets a separator too.
std::string Gs1ElementStrings::Message(const std::vector<Gs1Element>& elements) {
    std::string out;
    for (size_t i = 0; i < elements.size(); ++i) {
        out += elements[i].Ai + elements[i].Data;
        const Rule* rule = Find(elements[i].Ai);
        if (i + 1 < elements.size() && !(rule && rule->Predefined)) {
            out += '\x1D';
        }
    }
    return out;
}

// Returns a hint, not an error, when a serial number seems to have absorbed the next element.
// Bracketed text or text with any separator is skipped, as its boundaries were given.
std::optional<std::string> Gs1ElementStrings::LostSeparatorHint(std::string_view value) {
    if (value.starts_with("(") || value.find('\x1D') != std::string_view::npos) {
        return std::nullopt;
    }
    for (const auto& e : Parse(value)) {
        if (e.Ai != "21") {
            continue;
        }
        const std::u16string data = Utf8::ToUtf16(e.Data);
        const size_t n = data.size();
        // Looks for 91 or 93 plus four characters at the end of the serial, with at least one
        // character before it: in ABC93wxyz the 9 is the sixth character from the end.
        if (n >= 7 && data[n - 6] == u'9' && (data[n - 5] == u'1' || data[n - 5] == u'3')) {
            return "Возможно, потерян разделитель GS после (21). Вставьте код заново из файла "
                   "или со сканера";
        }
        return std::nullopt;
    }
    return std::nullopt;
}

// GS1 General Specifications 7.9.1: weights 3 and 1 from the digit next to the check digit.
bool Gs1ElementStrings::CheckDigitValid(std::string_view digits) {
    // Rejects empty text first, because the size minus one below would wrap around and back()
    // needs a character.
    if (digits.empty() ||
        !std::all_of(digits.begin(), digits.end(), [](char c) { return c >= '0' && c <= '9'; })) {
        return false;
    }
    // For 123 the sum is 2 * 3 + 1 * 1 = 7 and the expected check digit 10 - 7 = 3, so it is
    // valid. The weight alternates through 4 - 3 = 1 and 4 - 1 = 3.
    int sum = 0;
    int weight = 3;
    for (size_t i = digits.size() - 1; i-- > 0;) {
        sum += (digits[i] - '0') * weight;
        weight = 4 - weight;
    }
    // The outer remainder turns 10 into 0 when the sum is a multiple of ten.
    return digits.back() - '0' == (10 - sum % 10) % 10;
}

}  // namespace daduz
