/*
 * Builds a file name from a label's title: trimmed, refused characters replaced, trimmed again
 * with dots, cut to length, then joined with suffix and extension. The work is done in UTF-16
 * units, so the length limit counts those and not bytes.
 */
#include "output/OutputNames.h"

#include "core/base/TextScan.h"
#include "core/base/Utf8.h"

namespace daduz {

namespace {

bool Refused(char16_t c) {
    switch (c) {
        case u'/':
        case u'\\':
        case u':':
        case u'*':
        case u'?':
        case u'"':
        case u'<':
        case u'>':
        case u'|':
            return true;
        default:
            break;
    }
    // Control characters, and the bidirectional embeddings, overrides and isolates: a name
    // taken from a file must not show its extension reversed.
    return c <= 0x1F || (c >= 0x7F && c <= 0x9F) || (c >= 0x202A && c <= 0x202E) ||
           (c >= 0x2066 && c <= 0x2069);
}

// Returns a view into the caller's text, which must outlive it.
std::u16string_view TrimmedOf(std::u16string_view text, bool dots) {
    const auto drop = [dots](char16_t c) {
        return TextScan::IsWhiteSpace(c) || (dots && c == u'.');
    };
    while (!text.empty() && drop(text.front()))
        text.remove_prefix(1);
    while (!text.empty() && drop(text.back()))
        text.remove_suffix(1);
    return text;
}

bool HighSurrogate(char16_t c) {
    return c >= 0xD800 && c <= 0xDBFF;
}

}  // namespace

std::string OutputNames::FileTitle(const JsonValue& document) {
    const JsonValue* title = document.IsObject() ? document.Find("title") : nullptr;
    return FileTitle(title && title->IsString() ? std::string_view(title->AsString())
                                                : std::string_view());
}

std::string OutputNames::FileTitle(std::string_view title) {
    const std::u16string wide = Utf8::ToUtf16(title);
    // Edge white space goes before the replacement, or a control character among it would become
    // an underscore. Dots wait for the second pass: " a/b. " becomes "a/b.", "a_b." and then
    // "a_b".
    std::u16string name(TrimmedOf(wide, false));
    for (char16_t& c : name)
        if (Refused(c))
            c = u'_';
    std::u16string_view kept = TrimmedOf(name, true);
    if (kept.empty())
        return kFallback;
    if (kept.size() > kLongest) {
        // Never half a surrogate pair: the name stays valid text.
        kept = kept.substr(0, HighSurrogate(kept[kLongest - 1]) ? kLongest - 1 : kLongest);
    }
    return Utf8::FromUtf16(kept);
}

std::string OutputNames::Extension(std::string_view format) {
    return format == "jpeg" ? std::string("jpg") : std::string(format);
}

std::string OutputNames::ExportName(const JsonValue& document, std::string_view format,
                                    bool barcodeOnly) {
    // The length limit covers the title alone; suffix and extension come on top.
    return FileTitle(document) + (barcodeOnly ? kBarcodeSuffix : "") + "." + Extension(format);
}

}  // namespace daduz
