/*
 * Compares and searches UTF-8 names under looser and stricter rules. Name equality goes through a
 * root collator kept for the calling thread, while the loose search reduces both strings to the
 * same bare form and looks for one inside the other. ICU errors checked here are thrown as
 * runtime_error rather than passed off as "not equal" or "not found".
 */
#include "templates/SymbolText.h"

#include <unicode/coll.h>
#include <unicode/normalizer2.h>
#include <unicode/uchar.h>
#include <unicode/unistr.h>

#include <memory>
#include <stdexcept>

#include "core/base/TextForms.h"
#include "core/base/Utf8.h"

namespace daduz {

namespace {

// One collator per thread: ICU collators are not to be shared between threads while in use.
const icu::Collator& PrimaryCollator() {
    // If creation throws, the variable stays uninitialised and the thread's next call tries again.
    thread_local std::unique_ptr<icu::Collator> collator = [] {
        UErrorCode status = U_ZERO_ERROR;
        std::unique_ptr<icu::Collator> made(icu::Collator::createInstance(icu::Locale::getRoot(), status));
        if (U_FAILURE(status) || !made)
            throw std::runtime_error("ICU root collation is not available");
        made->setStrength(icu::Collator::PRIMARY);
        return made;
    }();
    return *collator;
}

// Decomposed, without the non-spacing marks the decomposition set apart, case-folded.
icu::UnicodeString Loose(std::string_view text) {
    UErrorCode status = U_ZERO_ERROR;
    const icu::Normalizer2* nfd = icu::Normalizer2::getNFDInstance(status);
    if (U_FAILURE(status))
        throw std::runtime_error("ICU normalisation is not available");
    const icu::UnicodeString source = icu::UnicodeString::fromUTF8(
        icu::StringPiece(text.data(), static_cast<int32_t>(text.size())));
    // Decomposition has to come first: it splits "ё" into "е" and a combining mark, which the loop
    // below can then drop.
    const icu::UnicodeString decomposed = nfd->normalize(source, status);
    if (U_FAILURE(status))
        throw std::runtime_error("ICU normalisation failed");
    icu::UnicodeString kept;
    for (int32_t i = 0; i < decomposed.length();) {
        const UChar32 c = decomposed.char32At(i);
        if (u_charType(c) != U_NON_SPACING_MARK)
            kept.append(c);
        // Steps by one or two UTF-16 units, so a surrogate pair is read and kept as one character.
        i += U16_LENGTH(c);
    }
    kept.foldCase();
    return kept;
}

}  // namespace

size_t SymbolText::ScalarCount(std::string_view text) {
    size_t count = 0;
    Utf8::ForEachCodePoint(text, [&](char32_t) { ++count; });
    return count;
}

bool SymbolText::HasControl(std::string_view text) {
    bool control = false;
    Utf8::ForEachCodePoint(text, [&](char32_t c) {
        if (c <= 0x1F || (c >= 0x7F && c <= 0x9F))
            control = true;
    });
    return control;
}

bool SymbolText::EqualName(std::string_view a, std::string_view b) {
    UErrorCode status = U_ZERO_ERROR;
    const UCollationResult result = PrimaryCollator().compareUTF8(
        icu::StringPiece(a.data(), static_cast<int32_t>(a.size())),
        icu::StringPiece(b.data(), static_cast<int32_t>(b.size())), status);
    if (U_FAILURE(status))
        throw std::runtime_error("ICU collation failed");
    return result == UCOL_EQUAL;
}

bool SymbolText::ContainsLoosely(std::string_view text, std::string_view part) {
    // ICU's indexOf reports an empty pattern as not found, so the empty part is answered here.
    if (part.empty())
        return true;
    return Loose(text).indexOf(Loose(part)) >= 0;
}

bool SymbolText::ContainsIgnoringCase(std::string_view text, std::string_view part) {
    // Marks still count here, unlike in ContainsLoosely: "елка" is not found in "Ёлка".
    return TextForms::UpperInvariant(text).find(TextForms::UpperInvariant(part)) != std::string::npos;
}

}  // namespace daduz
