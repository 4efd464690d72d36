/*
 * Turns facts already looked up by the caller into the card's Russian texts, each function working
 * from its arguments alone with no shared state. A source result carries either bold and plain
 * runs or a problem text, and the other half stays empty, so a reader can branch on the problem.
 * Rows come in zero-based and are shown one-based. Code parsing is the one step that can fail, and
 * its failure becomes an empty optional.
 */
#include "datapanel/DataCards.h"

#include "barcode/Gs1ElementStrings.h"
#include "core/base/Errors.h"
#include "core/culture/CountWords.h"
#include "datapanel/SourceCards.h"

namespace daduz {

namespace {

// Characters, not bytes: a pasted value may carry letters of any script.
int64_t Characters(std::string_view text) {
    int64_t n = 0;
    // UTF-8 continuation bytes have the form 10xxxxxx and are skipped, so each character counts
    // once by its lead byte: "Я1" is three bytes and gives 2.
    for (unsigned char c : text)
        n += (c & 0xC0) != 0x80;
    return n;
}

// Names come from tables and files: shown with their controls made visible and cut.
std::string Quoted(std::string_view text) { return "«" + SourceCards::Plain(text) + "»"; }

// The empty paragraph is what tells a problem from a normal source.
DataCards::Source Problem(std::string text) { return {{}, std::move(text)}; }

}  // namespace

std::string DataCards::Key(std::string_view documentId, int64_t revision, std::string_view elementId,
                           std::string_view sourceId, int64_t joinedVersion, int64_t row,
                           std::string_view sourcesJson, std::string_view theme) {
    if (documentId.empty() || elementId.empty())
        return {};
    std::string key(documentId);
    key += std::to_string(revision);
    key += "|";
    key += elementId;
    key += "|";
    // Without a source the version is left out too, but the separators stay: document "d" at
    // revision 3, element "e", row 0 gives "d3|e||0|…", while source "s" at version 2 gives
    // "d3|e|s2|0|…".
    if (!sourceId.empty()) {
        key += sourceId;
        key += std::to_string(joinedVersion);
    }
    key += "|" + std::to_string(row) + "|";
    key += sourcesJson;
    key += "|";
    key += theme;
    return key;
}

int32_t DataCards::Leading(const std::vector<std::string>& kinds) {
    // The kind is the outer loop, so priority beats position: {"honestSign", "column"} gives 1,
    // not 0. With neither kind present the first field leads.
    for (const char* kind : {"column", "honestSign"})
        for (size_t i = 0; i < kinds.size(); ++i)
            if (kinds[i] == kind)
                return static_cast<int32_t>(i);
    return kinds.empty() ? -1 : 0;
}

DataCards::Source DataCards::NoSource(std::string_view column) {
    return Problem("нет источника с полем " + Quoted(column) + ". Подключите источник данных");
}

DataCards::Source DataCards::Unreadable(std::string_view sourceName) {
    return Problem("не удалось прочитать источник " + Quoted(sourceName) + ". Подключите его заново");
}

DataCards::Source DataCards::MissingColumn(std::string_view sourceName, std::string_view column) {
    return Problem("в источнике " + Quoted(sourceName) + " нет столбца " + Quoted(column) +
                   ". Выберите другой столбец");
}

DataCards::Source DataCards::Column(std::string_view column, std::string_view setName, Origin origin,
                                    int64_t row) {
    // A joined table keeps this empty, so its sentence ends right after the set name; row 0 of the
    // main table reads ", строка 1.".
    std::string position;
    if (origin == Origin::Market)
        position = ", товар " + std::to_string(row + 1);
    else if (origin == Origin::Table)
        position = ", строка " + std::to_string(row + 1);
    return {{{"Поле " + Quoted(column) + " из ", false}, {SourceCards::Plain(setName), true}, {position + ".", false}},
            {}};
}

DataCards::Source DataCards::Codes(std::string_view product, int64_t free, int64_t loaded,
                                   std::string_view article) {
    // Zero free codes yields a problem instead of the counts; the article, when given, replaces
    // the product name in it.
    if (free == 0)
        return Problem("нет свободных кодов для " +
                       (article.empty() ? "товара " + SourceCards::Plain(product) : SourceCards::Plain(article)));
    return {{{"Коды «Честного знака» товара «", false},
             {SourceCards::Plain(product), true},
             {"». Свободно: ", false},
             {std::to_string(free), true},
             {" из " + std::to_string(loaded) + ".", false}},
            {}};
}

DataCards::Source DataCards::Other(std::string_view name, std::string_view summary) {
    return {{{"Поле " + Quoted(name) + ": " + std::string(summary) + ". Значение ставится при печати.", false}},
            {}};
}

std::string DataCards::Unavailable(std::string_view problem) {
    // All trailing full stops go first, so a problem ending in "." or "..." still ends in exactly
    // one.
    while (!problem.empty() && problem.back() == '.')
        problem.remove_suffix(1);
    return "Печать недоступна: " + std::string(problem) + ".";
}

std::string DataCards::Shown(std::string_view value) {
    std::string out;
    out.reserve(value.size());
    // Going byte by byte cannot hit the middle of a character, because 0x1D never occurs inside a
    // multibyte UTF-8 sequence.
    for (char c : value) {
        if (c == '\x1D')
            out += "␝";
        else
            out += c;
    }
    return out;
}

std::string DataCards::Passed(std::string_view kindTitle, std::optional<std::string_view> code) {
    std::string text = "Проверка пройдена: " + std::string(kindTitle);
    // Only a marking code passes a value here; its group separators count as characters too.
    if (code) {
        const int64_t n = Characters(*code);
        text += ", " + std::to_string(n) + " " + std::string(CountWords::Word(n, "знак", "знака", "знаков"));
    }
    return text + ".";
}

std::string DataCards::Failed(std::optional<int64_t> row, std::string_view error) {
    std::string text;
    if (row)
        text = "Строка " + std::to_string(*row + 1) + ": ";
    return text + std::string(error);
}

std::string DataCards::PagerText(int64_t row, int64_t rows, std::string_view article,
                                 const std::vector<std::string>& values) {
    std::string text = "Строка " + std::to_string(row + 1) + " из " + std::to_string(rows);
    std::string_view tail = article;
    // The article wins; otherwise the first value that is not just blanks describes the row, and
    // with none the text ends after the row count.
    if (tail.empty())
        for (const std::string& value : values)
            if (value.find_first_not_of(" \t\r\n") != std::string::npos) {
                tail = value;
                break;
            }
    if (!tail.empty())
        text += " · " + SourceCards::Plain(tail);
    return text;
}

int64_t DataCards::Step(int64_t row, int64_t delta, int64_t rows) {
    if (rows <= 0)
        return 0;
    // In C++ the remainder keeps the sign of the dividend: from row 0 of 5, a step of -1 gives -1,
    // which the next line lifts to 4. Row 4 plus 1 gives 0.
    const int64_t next = (row + delta) % rows;
    return next < 0 ? next + rows : next;
}

std::optional<std::vector<DataCards::CodePart>> DataCards::CodeParts(std::string_view code) {
    std::vector<Gs1Element> elements;
    // Only the parser's own error type means "not parsed"; anything else passes on to the caller.
    try {
        elements = Gs1ElementStrings::Parse(code);
    } catch (const PraloError&) {
        return std::nullopt;
    }
    if (elements.empty())
        return std::nullopt;
    std::vector<CodePart> parts;
    for (const Gs1Element& e : elements) {
        std::string title;
        if (e.Ai == "01")
            title = "Код товара (GTIN)";
        else if (e.Ai == "21")
            title = "Серийный номер";
        else if (e.Ai == "91")
            title = "Ключ проверки";
        else if (e.Ai == "92")
            title = "Криптоподпись";
        else if (e.Ai == "93")
            title = "Код проверки";
        else
            title = "Часть (" + e.Ai + ")";
        // Counted in characters, not bytes; only the GTIN is worded as digits, so 14 of them read
        // "14 цифр".
        const int64_t n = Characters(e.Data);
        const std::string_view word = e.Ai == "01" ? CountWords::Word(n, "цифра", "цифры", "цифр")
                                                   : CountWords::Word(n, "знак", "знака", "знаков");
        parts.push_back({"(" + e.Ai + ")", std::move(title), std::to_string(n) + " " + std::string(word)});
    }
    return parts;
}

}  // namespace daduz
