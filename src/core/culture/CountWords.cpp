/*
 * Picks the Russian plural form from a count's last two digits and puts it after the number.
 */
#include "core/culture/CountWords.h"

#include <fmt/format.h>

namespace daduz {

// The result views one of the three arguments, so it lives only as long as that text.
std::string_view CountWords::Word(int64_t count, std::string_view one, std::string_view few,
                                  std::string_view many) {
    // In unsigned arithmetic, so that the smallest 64-bit count has an absolute value too.
    const uint64_t magnitude =
        count < 0 ? uint64_t{0} - static_cast<uint64_t>(count) : static_cast<uint64_t>(count);
    const uint64_t n = magnitude % 100;
    const uint64_t d = n % 10;
    if (d == 1 && n != 11)
        return one;
    // 22 takes `few`; 112 leaves n = 12 and falls through to `many`, as 11 does above.
    if (d >= 2 && d <= 4 && (n < 12 || n > 14))
        return few;
    return many;
}

std::string CountWords::Rows(int64_t count) {
    return fmt::format("{} {}", count, Word(count, "строка", "строки", "строк"));
}

std::string CountWords::Columns(int64_t count) {
    return fmt::format("{} {}", count, Word(count, "столбец", "столбца", "столбцов"));
}

}  // namespace daduz
