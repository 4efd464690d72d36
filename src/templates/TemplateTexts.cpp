/*
 * Builds the texts a template record shows in lists and the text a search runs over. Label and the
 * column and row counts are the common source: SearchText contains ListDetail, and RowDetail falls
 * back to it, so a change to that wording also changes what a search finds. Matches compares query
 * and search text only after both went through Normalize. A record without a label, or a count
 * beyond the integer range, ends in an exception and not in a partial text.
 */
#include "templates/TemplateTexts.h"

#include <unicode/uchar.h>

#include <cmath>
#include <stdexcept>

#include "core/base/Errors.h"
#include "core/base/TextForms.h"
#include "core/base/Utf8.h"
#include "core/culture/CountWords.h"
#include "core/culture/RussianCulture.h"
#include "core/document/AuthoringValues.h"
#include "core/json/JsonWriter.h"
#include "core/json/ValueRules.h"

namespace daduz {

namespace {

constexpr const char* kNbsp = "\u00A0";

// Null stands for a missing member, a member of another type and a record that is no object, so
// callers need a single test.
const JsonValue* Object(const JsonValue& record, std::string_view key) {
    const JsonValue* v = record.IsObject() ? record.Find(key) : nullptr;
    return v && v->IsObject() ? v : nullptr;
}

int64_t Whole(const JsonValue& sheet, std::string_view key) {
    const double v = std::trunc(ValueRules::N(sheet, key));
    // The negated comparison also catches NaN, for which every less-than is false. The bound lies
    // just under 2^63, about 9.223e18, so the cast below is always defined.
    if (!(std::fabs(v) < 9.2e18))
        throw std::overflow_error("sheet count");
    return static_cast<int64_t>(v);
}

// A member as it reads in a search: a text as it is, anything else as its JSON text, a
// missing one as nothing.
std::string Word(const JsonValue* object, std::string_view key) {
    const JsonValue* v = object ? object->Find(key) : nullptr;
    if (!v)
        return {};
    return v->IsString() ? v->AsString() : JsonWriter::Compact(*v);
}

bool IsSheet(const JsonValue& record) {
    const JsonValue* type = record.Find("type");
    return type && type->IsString() && type->AsString() == "sheet";
}

std::string Size(const JsonValue& label, std::string_view between) {
    return RussianCulture::Shortest(ValueRules::N(label, "widthMM")) + std::string(between) +
           RussianCulture::Shortest(ValueRules::N(label, "heightMM"));
}

}  // namespace

// The result points into the given record and must not outlive it.
const JsonValue& TemplateTexts::Label(const JsonValue& record) {
    const JsonValue* document = Object(record, "document");
    if (!document)
        throw InvalidDataError("В шаблоне нет документа этикетки");
    const JsonValue* label = Object(*document, "daduz");
    if (!label)
        throw InvalidDataError("В шаблоне нет размеров этикетки");
    return *label;
}

int64_t TemplateTexts::Columns(const JsonValue& sheet) {
    return Whole(sheet, "columns");
}

int64_t TemplateTexts::Rows(const JsonValue& sheet) {
    return Whole(sheet, "rows");
}

std::string TemplateTexts::ListDetail(const JsonValue& record) {
    const bool builtin = AuthoringValues::Flag(record, "builtin", false);
    // Read before the kind is known, so a sheet layout without a label also throws, although its
    // line does not show the size.
    const JsonValue& label = Label(record);
    const std::string size = Size(label, " × ") + " мм";
    if (!IsSheet(record))
        return builtin ? "Универсальная термоэтикетка" : "Мой шаблон · " + size;
    const JsonValue* sheet = Object(record, "sheet");
    if (!sheet)
        throw InvalidDataError("В шаблоне листа нет раскладки");
    const int64_t c = Columns(*sheet), r = Rows(*sheet);
    int64_t n = 0;
    // Each count fits 64 bits but their product may not: 4e9 × 4e9 is 1.6e19. The check throws
    // before a wrapped number could be shown.
    if (__builtin_mul_overflow(c, r, &n))
        throw std::overflow_error("sheet cells");
    std::string line = builtin ? "" : "Мой шаблон · ";
    line += CountWords::Columns(c) + " × " + std::to_string(r) + " " +
            std::string(CountWords::Word(r, "ряд", "ряда", "рядов")) + " · " + std::to_string(n) +
            " " + std::string(CountWords::Word(n, "этикетка", "этикетки", "этикеток"));
    return line;
}

std::string TemplateTexts::SearchText(const JsonValue& record) {
    const JsonValue& label = Label(record);
    const bool sheet = IsSheet(record);
    // Stays null for other kinds, and Word then yields empty texts for maker and number. The
    // doubled spaces this leaves vanish in Normalize.
    const JsonValue* layout = sheet ? Object(record, "sheet") : nullptr;
    std::string text = Word(&record, "name");
    text += " " + ListDetail(record);
    text += " " + Word(&label, "name");
    text += " " + Size(label, "x");
    text += " " + Word(layout, "manufacturer");
    text += " " + Word(layout, "number");
    // Lets a search for the kind word find records whose names do not mention it.
    text += sheet ? " A4 лист" : " термоэтикетка";
    return text;
}

std::string TemplateTexts::Normalize(std::string_view text) {
    std::string out;
    out.reserve(text.size());
    Utf8::ForEachCodePoint(text, [&](char32_t c) {
        // Drops U+0020 alone; tabs and no-break spaces remain and take part in the comparison.
        if (c == U' ')
            return;
        if (c == U'\u00D7')
            c = U'x';
        // Maps one code point to one code point without a locale, so the user's language does not
        // affect a match.
        Utf8::Append(out, static_cast<char32_t>(u_tolower(static_cast<UChar32>(c))));
    });
    return out;
}

bool TemplateTexts::Matches(const JsonValue& record, std::string_view query) {
    const std::string wanted = Normalize(query);
    // An empty query matches everything, and the search text is then not built at all.
    return wanted.empty() || Normalize(SearchText(record)).find(wanted) != std::string::npos;
}

std::string TemplateTexts::RowName(const JsonValue& record) {
    const std::string name = ValueRules::S(record, "name");
    // Replaces the sign only where ordinary spaces stand on both sides, so "58×40" stays as it is.
    // Together with the next step "58 × 40 мм" becomes one unbreakable piece.
    const std::string sized =
        TextForms::ReplaceAll(name, " × ", std::string(kNbsp) + "×" + kNbsp);
    return TextForms::ReplaceAll(sized, " мм", std::string(kNbsp) + "мм");
}

std::string TemplateTexts::RowDetail(const JsonValue& record) {
    // Decided by the presence of the sheet object, not by the record's type as in ListDetail.
    const JsonValue* sheet = Object(record, "sheet");
    if (!sheet)
        return ListDetail(record);
    const int64_t c = Columns(*sheet), r = Rows(*sheet);
    const std::string grid = std::to_string(c) + " × " + std::to_string(r);
    // The brackets are part of the search: for 3 × 8 the name must hold "(3 × 8)" with ordinary
    // spaces, and a bare "3 × 8" does not suppress the line.
    if (ValueRules::S(record, "name").find("(" + grid + ")") != std::string::npos)
        return {};
    int64_t n = 0;
    if (__builtin_mul_overflow(c, r, &n))
        throw std::overflow_error("sheet cells");
    return grid + " · " + std::to_string(n) + " шт.";
}

std::string TemplateTexts::RowCaption(const JsonValue& record) {
    return ValueRules::S(record, "name") + "\n" + Size(Label(record), " × ") + " мм";
}

}  // namespace daduz
