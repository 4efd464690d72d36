/*
 * Normalises, case-maps, replaces, trims and cleans UTF-8 text, holding no state between calls.
 * NFC and the invariant case mappings use ICU, while trimming walks code points with Utf8::Decode
 * and takes its idea of white space from TextScan. Case mapping does not normalise, so a composed
 * and a decomposed "é" stay different unless the caller runs Nfc on both first.
 */
#include "core/base/TextForms.h"

#include <unicode/normalizer2.h>
#include <unicode/uchar.h>
#include <unicode/unistr.h>

#include "core/base/TextScan.h"
#include "core/base/Utf8.h"

namespace daduz {

std::string TextForms::Nfc(std::string_view text) {
    // ICU's fromUTF8 would put U+FFFD in place of ill-formed bytes, so two different broken names
    // could become equal.
    if (!Utf8::IsValid(text))
        return std::string(text);
    UErrorCode status = U_ZERO_ERROR;
    const icu::Normalizer2* nfc = icu::Normalizer2::getNFCInstance(status);
    if (U_FAILURE(status))
        return std::string(text);
    const icu::UnicodeString source = icu::UnicodeString::fromUTF8(
        icu::StringPiece(text.data(), static_cast<int32_t>(text.size())));
    icu::UnicodeString composed = nfc->normalize(source, status);
    if (U_FAILURE(status))
        return std::string(text);
    std::string out;
    composed.toUTF8String(out);
    return out;
}

std::string TextForms::UpperInvariant(std::string_view text) {
    std::string out;
    out.reserve(text.size());
    // One code point gives one code point, so "ß" stays "ß" and does not become "SS".
    Utf8::ForEachCodePoint(text, [&](char32_t c) {
        Utf8::Append(out, static_cast<char32_t>(u_toupper(static_cast<UChar32>(c))));
    });
    return out;
}

std::string TextForms::LowerInvariant(std::string_view text) {
    std::string out;
    out.reserve(text.size());
    Utf8::ForEachCodePoint(text, [&](char32_t c) {
        Utf8::Append(out, static_cast<char32_t>(u_tolower(static_cast<UChar32>(c))));
    });
    return out;
}

std::string TextForms::ReplaceAll(std::string_view text, std::string_view from,
                                  std::string_view to) {
    std::string out;
    size_t pos = 0;
    while (true) {
        // An empty `from` would be found at `pos` again and again without moving it, so it counts
        // as no hit.
        const size_t hit = from.empty() ? std::string_view::npos : text.find(from, pos);
        if (hit == std::string_view::npos) {
            out.append(text.substr(pos));
            return out;
        }
        out.append(text.substr(pos, hit - pos));
        out.append(to);
        // The search goes on after the match in the source: "aaa" with "aa" replaced by "a" gives
        // "a" plus the remaining "a", so "aa".
        pos = hit + from.size();
    }
}

std::string TextForms::TrimWhiteSpace(std::string_view text) {
    return std::string(TrimmedView(text));
}

// One forward pass: `begin` is set at the first character that is not white space, `end` moves
// past each such one. " a b " gives begin 1 and end 4, so "a b".
std::string_view TextForms::TrimmedView(std::string_view text) {
    size_t begin = 0;
    size_t end = text.size();
    size_t pos = 0;
    bool leading = true;
    while (pos < text.size()) {
        char32_t c = 0;
        size_t n = Utf8::Decode(text, pos, c);
        // Decode gave no character: step over one byte so that the loop advances, and read it as
        // U+FFFD, which is not white space.
        if (n == 0)
            n = 1, c = 0xFFFD;
        if (!TextScan::IsWhiteSpace(c)) {
            if (leading)
                begin = pos, leading = false;
            end = pos + n;
        }
        pos += n;
    }
    return leading ? std::string_view() : text.substr(begin, end - begin);
}

std::string TextForms::LowerAscii(std::string_view text) {
    std::string out(text);
    // Bytes of multi-byte UTF-8 characters are 0x80 or above, so this cannot alter them.
    for (char& c : out)
        if (c >= 'A' && c <= 'Z')
            c = static_cast<char>(c - 'A' + 'a');
    return out;
}

bool TextForms::Hidden(char32_t c) {
    // Controls, line and paragraph separators, and the characters that turn the direction
    // of what follows (embeddings, overrides, isolates and marks).
    return c < 0x20 || (c >= 0x7F && c <= 0x9F) || c == 0x061C || c == 0x200E || c == 0x200F ||
           (c >= 0x2028 && c <= 0x202E) || (c >= 0x2066 && c <= 0x2069);
}

bool TextForms::Invisible(char32_t c) {
    // U+2800 lacks the default-ignorable property, hence its own test.
    return c == 0x2800 || u_hasBinaryProperty(static_cast<UChar32>(c), UCHAR_DEFAULT_IGNORABLE_CODE_POINT);
}

std::string TextForms::PlainLine(std::string_view text, size_t limit) {
    std::string out;
    size_t count = 0;
    bool cut = false;
    Utf8::ForEachCodePoint(text, [&](char32_t c) {
        if (cut)
            return;
        // Tested before appending, so the mark appears only when something is left out: with limit
        // 3, "abc" stays whole and "abcd" gives "abc…".
        if (count == limit) {
            cut = true;
            return;
        }
        Utf8::Append(out, Hidden(c) ? char32_t{0xFFFD} : c);
        ++count;
    });
    if (cut)
        out += "\u2026";
    return out;
}

}  // namespace daduz
