/*
 * Checks the text of a marking code and splits it into product number and serial, or gives a
 * message in Russian that says what is wrong. Parse is the main path: it tests the raw bytes
 * first, sends the short form of 29 characters to Pack, and has the GS1 parser split other texts
 * into elements, whose set, lengths and order it then checks. OutputCode builds on Parse to tell a
 * broken marking code from other data, and OrderProblem compares an accepted code with what an
 * order asks for. Nothing is kept between calls except a fixed table of GS1 lengths.
 */
#include "codes/HonestCodeRules.h"

#include <algorithm>
#include <vector>

#include "barcode/Gs1ElementStrings.h"
#include "core/base/Errors.h"
#include "core/base/TextScan.h"
#include "core/base/Utf8.h"

namespace daduz {

namespace {

using Result = HonestCodeRules::Result;
using Code = HonestCodeRules::Code;

constexpr char kGs = HonestCodeRules::kGs;

// A failed Result has no value and always has a text; OutputCode relies on that when it reads
// Problem.
Result Problem(std::string text) { return Result{std::nullopt, std::move(text)}; }

bool Ascii(std::string_view text) {
    return std::all_of(text.begin(), text.end(),
                       [](char c) { return static_cast<unsigned char>(c) < 0x80; });
}

// UTF-16 code units; the codes met in practice are ASCII, where that is the byte count.
size_t Length(std::string_view text) { return Ascii(text) ? text.size() : Utf8::Utf16Length(text); }

// The length of data taken from an ASCII input without scanning it again.
size_t Length(std::string_view text, bool ascii) { return ascii ? text.size() : Length(text); }

// The byte offset of the first white-space character, or npos.
size_t FirstWhiteSpace(std::string_view text) {
    // Walks by whole characters, because white space outside ASCII takes several bytes in UTF-8.
    // Where Decode reports 0 the walk moves on by one byte, so it always comes to an end.
    size_t pos = 0;
    while (pos < text.size()) {
        const unsigned char byte = static_cast<unsigned char>(text[pos]);
        if (byte < 0x80) {
            if (TextScan::IsWhiteSpace(byte)) {
                return pos;
            }
            ++pos;
            continue;
        }
        char32_t c = 0;
        const size_t n = Utf8::Decode(text, pos, c);
        if (n == 0) {
            ++pos;
            continue;
        }
        if (TextScan::IsWhiteSpace(c)) {
            return pos;
        }
        pos += n;
    }
    return std::string_view::npos;
}

// GS1 character set 82 (GS1 General Specifications, figure 7.11-1).
bool Cset82(char c) {
    if ((c >= '0' && c <= '9') || (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z')) {
        return true;
    }
    return std::string_view("!\"%&'()*+,-./:;<=>?_").find(c) != std::string_view::npos;
}

// The prefix test covers the net weight in kilograms, where the fourth digit gives the decimal
// places: 3103 means three.
bool AllowedAi(std::string_view ai) {
    return ai == "01" || ai == "21" || ai == "91" || ai == "92" || ai == "93" || ai == "8005" ||
           ai.starts_with("310");
}

// Whether the GS1 table gives the AI a predefined length (no GS after it), for the AIs a
// marking code may hold; looked up once.
bool Predefined(std::string_view ai) {
    // Filled on the first call; C++ makes sure that happens once even with several threads. An AI
    // not in the table falls through to a direct lookup below.
    static const std::vector<std::pair<std::string, bool>> table = [] {
        std::vector<std::pair<std::string, bool>> t;
        for (const char* a : {"01", "21", "91", "92", "93", "8005"}) {
            t.emplace_back(a, Gs1ElementStrings::Known(a).Predefined);
        }
        for (int n = 0; n <= 5; ++n) {
            const std::string a = "310" + std::to_string(n);
            t.emplace_back(a, Gs1ElementStrings::Known(a).Predefined);
        }
        return t;
    }();
    for (const auto& [name, predefined] : table) {
        if (name == ai) {
            return predefined;
        }
    }
    return Gs1ElementStrings::Known(ai).Predefined;
}

// The serial lengths in use. Parse also calls this with a shortened length to find out whether a
// lost GS explains a serial that is too long.
bool AllowedSerial(size_t length) {
    return length == 6 || length == 7 || length == 13 || length == 20;
}

// The pointer refers into the vector and is valid while the vector is unchanged. Of several
// elements with the same AI it gives the first; null means there is none.
const Gs1Element* First(const std::vector<Gs1Element>& elements, std::string_view ai) {
    const auto it = std::find_if(elements.begin(), elements.end(),
                                 [&](const Gs1Element& e) { return e.Ai == ai; });
    return it == elements.end() ? nullptr : &*it;
}

// The order a scanner and the marking system's own files give: (01) (21) first, the check
// part last, each AI once; the weighed form (01) (21 of 6) (93) (3103) exactly.
bool OrderValid(const std::vector<Gs1Element>& elements, const Gs1Element& serial) {
    // Only the second place is tested here, as Parse has already made sure that the first element
    // is (01).
    if (elements.size() < 2 || elements[1].Ai != "21") {
        return false;
    }
    for (size_t i = 0; i < elements.size(); ++i) {
        for (size_t j = i + 1; j < elements.size(); ++j) {
            if (elements[i].Ai == elements[j].Ai) {
                return false;
            }
        }
    }
    const size_t n = elements.size();
    // With (92) present, the last two elements must be (91) and (92): (01)(21)(8005)(91)(92)
    // passes, (01)(21)(91)(92)(8005) does not.
    if (First(elements, "92") != nullptr &&
        (n < 2 || elements[n - 2].Ai != "91" || elements[n - 1].Ai != "92")) {
        return false;
    }
    if (First(elements, "93") != nullptr) {
        const bool weighed = std::any_of(elements.begin(), elements.end(), [](const Gs1Element& e) {
            return e.Ai.starts_with("310");
        });
        // Without a weight, (93) must be last. With one, the weight follows the check part, so
        // that rule cannot hold and the whole sequence is compared instead.
        if (!weighed) {
            return elements.back().Ai == "93";
        }
        return n == 4 && elements[0].Ai == "01" && &elements[1] == &serial &&
               Length(serial.Data) == 6 && elements[2].Ai == "93" && elements[3].Ai == "3103";
    }
    return true;
}

// The text without the symbology identifier a scanner may put in front.
std::string_view WithoutPrefix(std::string_view text) {
    // The identifier is three characters long, so a text that is nothing else becomes empty; later
    // steps must allow for that.
    if (text.size() > 2 && text.starts_with("]d2")) {
        text.remove_prefix(3);
    }
    return text;
}

}  // namespace

// The length alone separates the short form. The shortest full code has 16 characters for (01), 8
// for (21) with a serial of 6, a GS, and 6 for (93), which makes 31.
bool HonestCodeRules::IsPack(std::string_view text) {
    return Length(text) == 29 && text.find(kGs) == std::string_view::npos;
}

// Expects a text that passed IsPack; one of fewer than 14 bytes would make substr throw. The 29
// characters are 14 digits of product number, 7 of serial and 8 more that are checked only for
// their character set.
Result HonestCodeRules::Pack(std::string_view text) {
    const std::string_view gtin = text.substr(0, 14);
    if (!std::all_of(gtin.begin(), gtin.end(), [](char c) { return c >= '0' && c <= '9'; })) {
        return Problem("код пачки должен начинаться с 14 цифр номера товара");
    }
    if (!Gs1ElementStrings::CheckDigitValid(gtin)) {
        return Problem("неверная контрольная цифра номера товара");
    }
    const std::string_view rest = text.substr(14);
    // A non-ASCII byte is outside the set as well; the 14 digits make the text 29 bytes.
    if (text.size() != 29 || !std::all_of(rest.begin(), rest.end(), Cset82)) {
        return Problem("недопустимый символ в коде пачки");
    }
    return Result{Code{std::string(text), std::string(gtin), std::string(text.substr(14, 7))},
                  std::nullopt};
}

// The order of the checks decides which message a user sees, from the raw text to the fine
// structure. Lenient skips the OrderValid test alone, which also means that a repeated AI is let
// through and its first element is used. Lengths, allowed parts and the check part are tested
// either way.
Result HonestCodeRules::Parse(std::string_view input, bool lenient) {
    if (input.empty()) {
        return Problem("пустая строка");
    }
    // One pass over the bytes finds both a non-ASCII byte and an ASCII white space: the
    // codes met in practice are ASCII, where a length is a byte count.
    bool ascii = true;
    size_t blank = std::string_view::npos;
    // The loop may stop at the first non-ASCII byte: a blank found so far is then replaced by the
    // result of FirstWhiteSpace, which sees the whole text.
    for (size_t i = 0; i < input.size(); ++i) {
        const auto byte = static_cast<unsigned char>(input[i]);
        if (byte >= 0x80) {
            ascii = false;
            break;
        }
        if (byte <= 0x20 && blank == std::string_view::npos && TextScan::IsWhiteSpace(byte)) {
            blank = i;
        }
    }
    const size_t length = ascii ? input.size() : Utf8::Utf16Length(input);
    // Comes before the parser and the nested call below, so neither is given an overlong text.
    if (length > kMaxLength) {
        return Problem("слишком длинная строка (" + std::to_string(length) + " символов)");
    }
    if (!ascii && !Utf8::IsValid(input)) {
        return Problem("недопустимые байты: строка не в кодировке UTF-8");
    }
    if (!ascii) {
        blank = FirstWhiteSpace(input);
    }
    if (blank != std::string_view::npos) {
        // If the part before the blank is a valid code, the user is told about extra text after
        // it, not a blank inside. The part contains no white space, so the nested call cannot come
        // here again and the depth is at most one.
        if (blank > 0 && Parse(input.substr(0, blank), false)) {
            return Problem("лишние символы после кода");
        }
        return Problem("пробел внутри кода");
    }
    const std::string_view text = WithoutPrefix(input);
    // The ASCII branch is the IsPack test written out, which saves another scan of the text.
    if (ascii ? text.size() == 29 && text.find(kGs) == std::string_view::npos : IsPack(text)) {
        return Pack(text);
    }
    std::string_view body = text;
    // The ending is only noted here. Whether it is allowed depends on the elements, so the
    // decision waits until they are known.
    const bool trailing = !body.empty() && body.back() == kGs;
    if (trailing) {
        body.remove_suffix(1);
    }
    std::vector<Gs1Element> elements;
    try {
        elements = Gs1ElementStrings::Parse(body);
    } catch (const PraloError& error) {
        // Replaces the parser's message where the length tells more. Without any GS, 32 characters
        // or more point to a lost separator. With 30 or fewer the code cannot be whole, since the
        // shortest has 31. In other cases the parser's own text is used.
        const size_t count = Length(text);
        if (text.find(kGs) == std::string_view::npos && count >= 32) {
            return Problem("нет разделителя GS между частями кода");
        }
        if (count <= 30) {
            return Problem("слишком короткий код (" + std::to_string(count) + " символов)");
        }
        return Problem(error.Field());
    }
    if (trailing) {
        // A final GS is accepted in one form only: a serial of 13 and a last part (92) of 88
        // characters.
        const bool lastLong = !elements.empty() && elements.back().Ai == "92" &&
                              Length(elements.back().Data) == 88;
        const bool serial13 = std::any_of(elements.begin(), elements.end(), [](const auto& e) {
            return e.Ai == "21" && Length(e.Data) == 13;
        });
        if (!lastLong || !serial13) {
            return Problem("Лишний разделитель GS в конце кода");
        }
    }
    if (elements.empty() || elements.front().Ai != "01") {
        return Problem("код должен начинаться с номера товара (01)");
    }
    const Gs1Element* serial = First(elements, "21");
    if (serial == nullptr) {
        return Problem("нет серийного номера (21)");
    }
    const size_t serialLength = Length(serial->Data, ascii);
    if (!AllowedSerial(serialLength)) {
        const std::u16string s = Utf8::ToUtf16(serial->Data);
        const size_t n = s.size();
        // Without the GS the parser takes the check part as the end of the serial. A serial of 13
        // followed by 93 and 4 characters reads as one of 19; places 13 and 14 hold "93", and 19 -
        // 6 = 13 is an allowed length, so the message can show where to split. The test n >= 7
        // keeps the indexes in range. UTF-16 is used so that positions match the counted length.
        if (n >= 7 && s[n - 6] == u'9' && (s[n - 5] == u'1' || s[n - 5] == u'3') &&
            AllowedSerial(n - 6)) {
            return Problem("потерян разделитель GS после серийного номера: (21) " +
                           Utf8::FromUtf16(s.substr(0, n - 6)) + " и (" +
                           Utf8::FromUtf16(s.substr(n - 6, 2)) + ") " +
                           Utf8::FromUtf16(s.substr(n - 4)));
        }
        return Problem("серийный номер из " + std::to_string(serialLength) +
                       " символов не подходит ни одной товарной группе");
    }
    for (const Gs1Element& e : elements) {
        if (!AllowedAi(e.Ai)) {
            return Problem("лишняя часть (" + e.Ai + ") в коде маркировки");
        }
    }
    const Gs1Element* c91 = First(elements, "91");
    const Gs1Element* c92 = First(elements, "92");
    const Gs1Element* c93 = First(elements, "93");
    // Exactly one kind of check part must be present: (93) alone, or (91) and (92) together. The
    // two branches refuse a missing part and a mixture.
    if (c93 == nullptr) {
        if (c91 == nullptr || c92 == nullptr) {
            return Problem("нет проверочной части: нужна (93) или (91) вместе с (92)");
        }
        if (const size_t n = Length(c91->Data, ascii); n != 4) {
            return Problem("часть (91) должна быть из 4 символов, сейчас " + std::to_string(n));
        }
        // Both lengths are valid in general; OrderProblem later ties each to a product group.
        if (const size_t n = Length(c92->Data, ascii); n != 44 && n != 88) {
            return Problem("часть (92) должна быть из 44 или 88 символов, сейчас " +
                           std::to_string(n));
        }
    } else {
        if (c91 != nullptr || c92 != nullptr) {
            return Problem("в коде сразу две проверочные части: (93) и (91)/(92)");
        }
        if (const size_t n = Length(c93->Data, ascii); n != 4) {
            return Problem("проверочная часть (93) должна быть из 4 символов, сейчас " +
                           std::to_string(n));
        }
    }
    if (!lenient && !OrderValid(elements, *serial)) {
        return Problem("Неверный порядок частей кода маркировки");
    }
    // The canonical text is the input itself when it has no prefix, brackets or trailing GS
    // and a GS exactly after each element of variable length but the last.
    bool same = !trailing && text.size() == input.size() && text.front() != '(';
    if (same) {
        size_t wanted = 0;
        // The last element needs no GS and is not counted. For (01)(21)(91)(92) the sum is 0 + 1 +
        // 1 = 2, for (01)(21)(93) it is 1. Another number of separators in the text means it has
        // to be rebuilt.
        for (size_t i = 0; i + 1 < elements.size(); ++i) {
            wanted += Predefined(elements[i].Ai) ? 0 : 1;
        }
        same = static_cast<size_t>(std::count(text.begin(), text.end(), kGs)) == wanted;
    }
    // Must come before the next statement, which moves the product number out of the elements that
    // Message reads.
    std::string canonical = same ? std::string(text) : Gs1ElementStrings::Message(elements);
    Code code{std::move(canonical), std::move(elements.front().Data), serial->Data};
    return Result{std::move(code), std::nullopt};
}

// Has three outcomes: a valid code is returned, data that is not a marking code gives nullopt, and
// data that has a check part but breaks a rule throws with the message from Parse. Callers must be
// ready for the exception.
std::optional<Code> HonestCodeRules::OutputCode(std::string_view input) {
    Result parsed = Parse(input, false);
    if (parsed) {
        return std::move(*parsed.Value);
    }
    const std::string_view text = WithoutPrefix(input);
    // (01) with its 14 digits takes 16 characters, so "21" must stand at offset 16, and with a
    // serial of 6 that makes at least 24. The length is tested before substr, which would throw on
    // a text shorter than 16 bytes.
    if (!(text.starts_with("01") && Length(text) >= 24 && text.substr(16, 2) == "21")) {
        return std::nullopt;
    }
    bool checkPart = false;
    try {
        const auto elements = Gs1ElementStrings::Parse(text);
        checkPart = std::any_of(elements.begin(), elements.end(), [](const Gs1Element& e) {
            return e.Ai == "91" || e.Ai == "92" || e.Ai == "93";
        });
    } catch (const PraloError&) {
        // The text could not be split, so a GS directly followed by one of the check AIs is taken
        // as the sign of a marking code.
        for (std::string_view ai : {"93", "91", "92"}) {
            if (text.find(std::string(1, kGs) + std::string(ai)) != std::string_view::npos) {
                checkPart = true;
            }
        }
    }
    if (checkPart) {
        throw InvalidDataError(*parsed.Problem);
    }
    return std::nullopt;
}

// Returns nullopt when the code suits the order, otherwise the reason. The product number is
// compared first, so a code for another product gets that message whatever its structure.
std::optional<std::string> HonestCodeRules::OrderProblem(const Code& code, std::string_view gtin,
                                                         std::string_view group) {
    if (code.Gtin != gtin) {
        return "GTIN кода отличается от товара заказа";
    }
    const std::string structure = "Структура кода не соответствует товарной группе заказа";
    // The short form of 29 characters is refused for every group, before the parser is tried.
    if (Length(code.Text) == 29) {
        return structure;
    }
    std::vector<Gs1Element> elements;
    try {
        elements = Gs1ElementStrings::Parse(code.Text);
    } catch (const PraloError&) {
        return structure;
    }
    // Needs exactly these AIs in this order and a serial of 13. The lists passed below have three
    // or four entries, so once the sizes agree elements[1] exists, and so does elements[3] in the
    // longer case.
    const auto shape = [&](std::initializer_list<std::string_view> ais) {
        if (elements.size() != ais.size()) {
            return false;
        }
        size_t i = 0;
        for (std::string_view ai : ais) {
            if (elements[i++].Ai != ai) {
                return false;
            }
        }
        return Length(elements[1].Data) == 13;
    };
    if (group == "water") {
        return shape({"01", "21", "93"}) ? std::nullopt : std::optional<std::string>(structure);
    }
    if (group == "shoes" || group == "lp") {
        // Both groups share one structure and differ in the length of (92): 88 for shoes, 44 for
        // lp.
        const size_t want = group == "shoes" ? 88 : 44;
        return shape({"01", "21", "91", "92"}) && Length(elements[3].Data) == want
                   ? std::nullopt
                   : std::optional<std::string>(structure);
    }
    // For any other group no structure is laid down here: a code with the right product number
    // that is not of the short form and can be parsed is accepted.
    return std::nullopt;
}

}  // namespace daduz
