#pragma once

#include <cstddef>
#include <string>
#include <string_view>

namespace daduz {

// The text rules of symbol and category names and of the symbol search.
class SymbolText {
  public:
    // Unicode scalar values of UTF-8 text (an ill-formed byte counts as one).
    static size_t ScalarCount(std::string_view text);
    // U+0000 to U+001F or U+007F to U+009F anywhere.
    static bool HasControl(std::string_view text);
    // Equal under the root collation at primary strength: letter case and accents do not
    // count ("Валюты" and "валюты", "Ёлка" and "елка").
    static bool EqualName(std::string_view a, std::string_view b);
    // `text` holds `part` with letter case and non-spacing marks ignored; an empty part is
    // held by every text.
    static bool ContainsLoosely(std::string_view text, std::string_view part);
    // `text` holds `part` compared code unit by code unit after the simple upper-case
    // mapping, with no culture.
    static bool ContainsIgnoringCase(std::string_view text, std::string_view part);
};

}  // namespace daduz
