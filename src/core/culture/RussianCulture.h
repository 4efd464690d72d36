#pragma once

#include <cstdint>
#include <string>
#include <string_view>

#include "core/culture/PrintMoment.h"

namespace daduz {

// How values printed on labels are written in Russian (ru-RU): day-first dates, month
// names in the genitive after a day number, thousands grouped with a no-break space,
// decimal comma. Fixed tables, never the process locale.
class RussianCulture {
  public:
    // Date pattern letters: d, dd, M, MM, MMMM, yy, yyyy, H, HH, m, mm, s, ss; text in
    // single quotes and every other character is copied. Any other letter run is a
    // programming fault (std::invalid_argument).
    static std::string Format(const PrintMoment& moment, std::string_view pattern);
    // 999999999999 → "999 999 999 999" with U+00A0 between the groups.
    static std::string Grouped(int64_t value);
    // A finite number with a decimal comma and grouping, rounded to `decimals` places.
    static std::string Decimal(double value, int decimals);

    static std::string_view MonthName(int month, bool genitive);
};

}  // namespace daduz
