/*
 * Turns a kind and a value into a BarcodeRecord. Encode rewrites the value where the kind needs
 * it, refuses what it can judge by itself, and only then binds the engine and encodes; the
 * engine's status decides between a refusal and reading back size, rectangles and caption. The
 * other public methods serve Encode by working out check digits and lengths and wording the
 * refusals. Nothing is kept between calls apart from the compiled patterns in Russian and the
 * shared default engine.
 */
#include "barcode/Zint.h"

#include <fmt/format.h>

#include <algorithm>
#include <regex>

#include "barcode/BarcodeKinds.h"
#include "barcode/Gs1ElementStrings.h"
#include "barcode/ZintEngine.h"
#include "core/base/Errors.h"
#include "core/base/Utf8.h"
#include "core/culture/RussianCulture.h"

namespace daduz {

namespace {

[[noreturn]] void Refuse(std::string message, std::optional<int32_t> status = std::nullopt) {
    throw PraloError("BARCODE_ENCODING", std::move(message), status);
}

bool IsDigit(char c) {
    return c >= '0' && c <= '9';
}

bool AllDigits(std::string_view v) {
    return std::all_of(v.begin(), v.end(), IsDigit);
}

bool AnyAbove(std::string_view v, char32_t limit) {
    bool found = false;
    Utf8::ForEachCodePoint(v, [&](char32_t c) { found = found || c > limit; });
    return found;
}

template <class P>
bool AnyCodePoint(std::string_view v, P&& predicate) {
    bool found = false;
    Utf8::ForEachCodePoint(v, [&](char32_t c) { found = found || predicate(c); });
    return found;
}

// The search resumes after the inserted text; otherwise replacing one backslash with two would
// keep finding its own output and never end.
void Replace(std::string& text, std::string_view from, std::string_view to) {
    for (size_t at = text.find(from); at != std::string::npos;
         at = text.find(from, at + to.size())) {
        text.replace(at, from.size(), to);
    }
}

}  // namespace

std::string Zint::IssnToEan(std::string_view issn) {
    std::string_view rest = issn;
    std::string suffix = "00";
    // Ten characters mean the eight of the ISSN plus a two-digit suffix, which replaces the
    // default 00.
    if (issn.size() == 10 && IsDigit(issn[8]) && IsDigit(issn[9])) {
        suffix = std::string(issn.substr(8));
        rest = issn.substr(0, 8);
    }
    if (rest.size() != 8 || !AllDigits(rest.substr(0, 7)) ||
        !(IsDigit(rest[7]) || rest[7] == 'X')) {
        Refuse("ISSN: 7 цифр и контрольная цифра (или X), например 0317-8471", 6);
    }
    // Weights run from 8 down to 2. For 03178471 the sum is 120, 120 % 11 is 10, and 11 - 10 gives
    // the check digit 1; the result is 977031784700. The outer % 11 turns 11 into 0, and a check
    // of 10 is written as X.
    int sum = 0;
    for (int i = 0; i < 7; ++i) {
        sum += (rest[static_cast<size_t>(i)] - '0') * (8 - i);
    }
    const int check = (11 - sum % 11) % 11;
    const char expected = check == 10 ? 'X' : static_cast<char>('0' + check);
    if (rest[7] != expected) {
        Refuse("Неверная контрольная цифра ISSN", 7);
    }
    return "977" + std::string(rest.substr(0, 7)) + suffix;
}

int Zint::FullLength(std::string_view kind) {
    if (kind == "ean13")
        return 13;
    if (kind == "ean8")
        return 8;
    if (kind == "upca")
        return 12;
    if (kind == "upce")
        return 8;
    if (kind == "gtin14")
        return 14;
    // Zero means no fixed length is known for the kind, and Encode then skips its length check.
    return 0;
}

// Weights alternate 3, 1, 3 from the rightmost digit, so the body is passed without its check
// digit. For 977031784700 the sum is 99 and the result is 1; the outer % 10 turns 10 into 0. The
// characters must all be digits, since none are checked here.
char Zint::CheckDigit(std::string_view digits) {
    int sum = 0;
    int weight = 3;
    for (size_t i = digits.size(); i-- > 0;) {
        sum += (digits[i] - '0') * weight;
        weight = 4 - weight;
    }
    return static_cast<char>('0' + (10 - sum % 10) % 10);
}

std::string Zint::LengthMessage(std::string_view kind, std::string_view value, int full) {
    const int m = static_cast<int>(value.size());
    std::string text = fmt::format("Нужно {} цифр вместе с контрольной, введено {}", full, m);
    // Exactly one digit short suggests a forgotten check digit, so the message offers it. UPC-E is
    // left out because its check digit is computed from the expanded UPC-A number, not from these
    // digits.
    if (m == full - 1 && kind != "upce") {
        text += fmt::format(
            ". Контрольная цифра для этих {} — {}. Если потерян ноль в начале, "
            "допишите его",
            m, CheckDigit(value));
    }
    return text;
}

std::string Zint::Russian(int status, std::string_view engineText) {
    // The engine's English texts, matched as the installed zint writes them: it names
    // maxima as "(N character maximum)" and seldom gives positions.
    static const std::regex expecting("expecting '(.)'");
    static const std::regex ai("AI \\((\\d+)\\)");
    static const std::regex position("position (\\d+)");
    static const std::regex maximum("maximum (\\d+)");
    static const std::regex characterMaximum("\\((\\d+) (?:symbol )?character maximum\\)");
    const std::string text(engineText);
    std::smatch m;
    if (status == 7) {
        if (std::regex_search(text, m, expecting)) {
            return "Неверная контрольная цифра: должна быть " + m[1].str();
        }
        return "Неверная контрольная цифра";
    }
    // The tests run from specific to general: a text naming both an AI and a position is reported
    // by its AI.
    if (std::regex_search(text, m, ai)) {
        return "Проверьте данные идентификатора (" + m[1].str() + ") и его длину";
    }
    if (text.find("does not start with an AI") != std::string::npos) {
        return "Нужны идентификаторы GS1 в скобках, например (01)04600000000008";
    }
    if (std::regex_search(text, m, position)) {
        return "Недопустимый символ: знак номер " + m[1].str();
    }
    // Only status 5 is worded as a length problem. Every other status that matched nothing above
    // ends in one of these two general messages, including the low ones Encode passes for GS1 Data
    // Matrix.
    if (status != 5) {
        if (text.find("out of range") != std::string::npos) {
            return "Число вне допустимого диапазона для этого вида штрихкода";
        }
        return "Содержимое не подходит для этого вида штрихкода";
    }
    if (std::regex_search(text, m, maximum) || std::regex_search(text, m, characterMaximum)) {
        return "Слишком длинное содержимое: не больше " + m[1].str();
    }
    return "Слишком длинное содержимое";
}

BarcodeRecord Zint::Encode(std::string_view kind, std::string_view value, bool fitCheck,
                           double moduleMM, double widthMM, double heightMM) {
    return Encode(ZintEngine::Default(), kind, value, fitCheck, moduleMM, widthMM, heightMM);
}

BarcodeRecord Zint::Encode(const ZintEngine& engine, std::string_view kind, std::string_view input,
                           bool fitCheck, double moduleMM, double widthMM, double heightMM) {
    if (kind == "opc") {
        throw PraloError("BARCODE_UNSUPPORTED", "OPC");
    }
    const BarcodeKind* k = BarcodeKinds::Find(kind);
    if (!k) {
        throw PraloError("BARCODE_KIND", std::string(kind));
    }
    std::string value(input);
    if (kind == "gs1DataMatrix") {
        value = Gs1ElementStrings::ZintInput(value);
    }
    // Separators are dropped and letters upper-cased before any check, so 0317-8471 is seen as
    // 03178471 and a final x matches the X that IssnToEan expects.
    if (kind == "isbn" || kind == "issn") {
        std::string cleaned;
        for (char c : value) {
            if (c == ' ' || c == '-') {
                continue;
            }
            cleaned += (c >= 'a' && c <= 'z') ? static_cast<char>(c - 'a' + 'A') : c;
        }
        value = std::move(cleaned);
    }
    // An empty ISSN is passed over here so that it is refused below as empty content, not as a
    // malformed number.
    if (kind == "issn" && !value.empty()) {
        value = IssnToEan(value);
    }
    const bool allDigits = AllDigits(value);
    if (k->DigitsOnly && !allDigits) {
        Refuse("Допустимы только цифры");
    }
    const int full = FullLength(kind);
    // AllDigits is also true for an empty string, hence the separate test for emptiness. A value
    // with other characters skips the length check unless DigitsOnly has already refused it.
    if (allDigits && !value.empty() && full > 0 && static_cast<int>(value.size()) != full) {
        Refuse(LengthMessage(kind, value, full), 6);
    }
    if (kind == "upce" && value.size() == 8 && value[0] != '0' && value[0] != '1') {
        Refuse("Первая цифра UPC-E должна быть 0 или 1", 6);
    }
    if (kind == "code128" && AnyAbove(value, 0x7F)) {
        Refuse("Code 128 не поддерживает русские буквы. Используйте QR или Data Matrix", 6);
    }
    if ((kind == "code128C" && Utf8::Utf16Length(value) % 2 != 0) ||
        (kind == "code128A" && AnyCodePoint(value, [](char32_t c) { return c >= 0x60; })) ||
        (kind == "code128B" &&
         AnyCodePoint(value, [](char32_t c) { return c < 0x20 || c > 0x7F; }))) {
        Refuse("Недопустимое содержимое выбранного набора Code 128");
    }
    const int32_t inputMode = k->InputMode;
    if (inputMode == 256) {
        // Backslashes are doubled so that only the prefix selects a code set.
        Replace(value, "\\", "\\\\");
        // This must follow the doubling, because it looks for the doubled form. With kind code set
        // A, the input a\^b first becomes a\\^b, then a\\^^b, and with the prefix \^Aa\\^^b.
        Replace(value, "\\\\^", "\\\\^^");
        value = "\\^" + std::string(1, kind.back()) + value;
    }
    // The input is ignored for these kinds: the letter ending the kind is what gets encoded, so an
    // empty input passes the check below.
    if (kind == "fimA" || kind == "fimB" || kind == "fimC") {
        value = std::string(1, kind.back());
    }
    if (value.empty()) {
        Refuse("Пустое содержимое");
    }
    // The limit applies to the rewritten value in UTF-8 bytes, so added backslashes count and a
    // Russian letter takes two.
    if (value.size() > kMaxBytes) {
        Refuse("Данные штрихкода занимают больше 4 096 байт. Сократите значение.", 5);
    }
    const int32_t option3 =
        kind == "dataMatrix" || kind == "gs1DataMatrix" ? BarcodeKinds::kDataMatrixSquare : 0;
    const int32_t eci = kind == "qr" && AnyAbove(value, 0x7F) ? BarcodeKinds::kEciUtf8 : 0;
    const float height = static_cast<float>(k->RetailHeight / 0.33);

    // Bind throws when the library cannot be used. Coming after the checks, it leaves those
    // refusals independent of the library.
    const auto& f = engine.Bind();
    ZintEngine::Handle handle(f,
                              f.encode(k->Symbology, reinterpret_cast<const uint8_t*>(value.data()),
                                       static_cast<int32_t>(value.size()), inputMode, 0, 0, option3,
                                       BarcodeKinds::kOutputOptions, height, eci));
    if (!handle) {
        throw PraloError("BARCODE_ALLOCATION", "");
    }
    const int32_t status = f.status(handle.get());
    // These codes also satisfy the >= 5 test below, so they must be taken out first to be reported
    // as a resource failure instead of bad content.
    if (status >= 9 && status <= 12) {
        throw PraloError("BARCODE_ALLOCATION", "Native encoder resource/platform refusal", status);
    }
    const char* error = f.error(handle.get());
    const std::string_view engineText = error ? error : "";
    if (status >= 5) {
        Refuse(Russian(status, engineText), status);
    }
    // For other kinds a status of 1 to 4 is accepted and stored in the record; for GS1 Data Matrix
    // it is a refusal too.
    if (kind == "gs1DataMatrix" && status >= 1) {
        Refuse("GS1: " + Russian(status, engineText), status);
    }
    const float vectorWidth = f.vectorWidth(handle.get());
    const float vectorHeight = f.vectorHeight(handle.get());
    if (fitCheck) {
        // Two vector units make one module: a vector width of 200 with a 0.33 mm module is 33 mm.
        // The small tolerance keeps rounding from refusing a symbol that fits exactly.
        const double w = vectorWidth * moduleMM * 0.5;
        const double h = vectorHeight * moduleMM * 0.5;
        if (w > widthMM + 0.000001 || h > heightMM + 0.000001) {
            throw PraloError(
                "BARCODE_NONFIT",
                fmt::format("{}: {}×{} > {}×{}", kind, RussianCulture::Number(w, 4, false),
                            RussianCulture::Number(h, 4, false), RussianCulture::Shortest(widthMM),
                            RussianCulture::Shortest(heightMM)));
        }
    }
    const int32_t count = f.rectangleCount(handle.get());
    auto rects = std::make_shared<std::vector<VectorRect>>();
    // A negative count is clamped, since as a size_t it would be an enormous reservation; the loop
    // then runs zero times.
    rects->reserve(static_cast<size_t>(std::max(count, 0)));
    for (int32_t i = 0; i < count; ++i) {
        VectorRect r;
        if (f.rectangle(handle.get(), i, &r.X, &r.Y, &r.W, &r.H) != 1) {
            throw PraloError("BARCODE_VECTOR", "");
        }
        rects->push_back(r);
    }
    std::string caption;
    if (const char* text = f.text(handle.get())) {
        caption.assign(text, static_cast<size_t>(std::max(f.textLength(handle.get()), 0)));
    }
    if (!Utf8::IsValid(caption)) {
        // The engine cuts long texts at a fixed byte count, possibly inside a character.
        std::string decoded;
        Utf8::ForEachCodePoint(caption, [&](char32_t c) { Utf8::Append(decoded, c); });
        caption = std::move(decoded);
    }
    // Only the asterisks at the ends go, so *AB* is captioned AB; a caption of nothing but
    // asterisks becomes empty.
    if (kind == "code39") {
        const size_t first = caption.find_first_not_of('*');
        const size_t last = caption.find_last_not_of('*');
        caption = first == std::string::npos ? "" : caption.substr(first, last - first + 1);
    }
    // The record holds the rewritten value, not the input: for an ISSN, the 12-digit body.
    // Everything read through the handle must be fetched before it is destroyed on return.
    return BarcodeRecord(std::string(kind), value, k->Symbology, inputMode, 0, 0, option3,
                         BarcodeKinds::kOutputOptions, status, f.rows(handle.get()),
                         f.width(handle.get()), vectorWidth, vectorHeight, moduleMM,
                         std::move(rects), std::move(caption), f.height(handle.get()));
}

}  // namespace daduz
