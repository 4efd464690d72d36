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

    enum class Rounding { HalfAwayFromZero, TowardZero };
    // A finite number as the number format writes it, with a decimal comma and no grouping:
    // read to 15 significant digits, then rounded to `places` decimals (half away from
    // zero, so 0.15625 at four places is 0,1563; or toward zero, for a value that must not
    // be shown reaching a limit it is below). With `trim` trailing zeros go ("0.####"),
    // else every place stays ("0.0000"). std::invalid_argument when not finite.
    static std::string Number(double value, int places, bool trim,
                              Rounding rounding = Rounding::HalfAwayFromZero);
    // The shortest text that reads back to the same number, with a decimal comma.
    static std::string Shortest(double value);

    static std::string_view MonthName(int month, bool genitive);
};

}  // namespace daduz
