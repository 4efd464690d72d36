#pragma once

#include <string>
#include <string_view>

namespace daduz {

// Culture-independent forms of text: of names, where file names are compared, and plain
// replacement.
class TextForms {
  public:
    // Unicode composed form (NFC); ill-formed UTF-8 is returned unchanged.
    static std::string Nfc(std::string_view text);
    // Simple (one code point to one) upper-case mapping, no locale.
    static std::string UpperInvariant(std::string_view text);
    static std::string LowerInvariant(std::string_view text);
    static bool EqualsIgnoreCase(std::string_view a, std::string_view b) {
        return UpperInvariant(a) == UpperInvariant(b);
    }
    // Every occurrence of `from` replaced by `to`, left to right, without looking again at
    // what was put in; an empty `from` changes nothing.
    static std::string ReplaceAll(std::string_view text, std::string_view from,
                                  std::string_view to);
    // Unicode white space (`TextScan::IsWhiteSpace`) off both ends of UTF-8 text; an
    // ill-formed byte counts as text, never as space.
    static std::string TrimWhiteSpace(std::string_view text);
    // The same, as a view into `text`.
    static std::string_view TrimmedView(std::string_view text);
    // A to Z lowered, every other byte kept: names of protocols, headers and file endings.
    static std::string LowerAscii(std::string_view text);
    // A text from outside as one plain line: control, line-break and bidirectional
    // formatting characters shown as U+FFFD, ill-formed bytes likewise, cut after `limit`
    // code points with "…".
    static std::string PlainLine(std::string_view text, size_t limit);
    // Whether a code point is one PlainLine hides.
    static bool Hidden(char32_t c);
    // A character that shows nothing where it stands: a default-ignorable code point (zero-
    // width spaces and joiners, the byte-order mark, the soft hyphen, variation selectors,
    // fillers, tags) or the blank Braille pattern.
    static bool Invisible(char32_t c);
};

}  // namespace daduz
