#pragma once

#include <cstdint>
#include <string>
#include <string_view>

namespace daduz {

// Russian nouns after a number: "1 строка", "2 строки", "5 строк", "21 строка".
class CountWords {
  public:
    // The form for `count` (its absolute value): `one` after 1, 21, 101 ..., `few` after 2-4,
    // 22-24 ..., `many` after 0, 5-20, 25-30, 111-114 ....
    static std::string_view Word(int64_t count, std::string_view one, std::string_view few,
                                 std::string_view many);
    // The count in plain decimal digits, a space and the word.
    static std::string Rows(int64_t count);
    static std::string Columns(int64_t count);
};

}  // namespace daduz
