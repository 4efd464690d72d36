#pragma once

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>

namespace daduz {

// The text encodings a table file may come in, decoded to UTF-8 by our own code: the
// strict UTF-8 check, UTF-16 in either byte order and windows-1251 by a table that maps
// every byte (iconv refuses 0x98, which windows-1251 leaves unassigned).
class TableText {
  public:
    // UTF-16 code units of well-formed UTF-8, none at the first ill-formed sequence.
    static std::optional<size_t> StrictUtf8Units(std::string_view bytes);
    // Unpaired surrogates and an odd last byte become U+FFFD.
    static std::string FromUtf16(std::string_view bytes, bool bigEndian);
    // 0x98 becomes U+0098.
    static std::string FromWindows1251(std::string_view bytes);
    // UTF-16 code units of UTF-8 text known to be well formed.
    static size_t Units(std::string_view text);
    // Unicode white space cut from both ends of UTF-8 text (stops at ill-formed bytes).
    static std::string_view Trimmed(std::string_view text);
    // Nothing but Unicode white space (the empty text included).
    static bool Blank(std::string_view text) { return Trimmed(text).empty(); }
};

}  // namespace daduz
