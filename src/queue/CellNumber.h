#pragma once

#include <optional>
#include <string>
#include <string_view>

namespace daduz {

// A decimal read from a cell: optional white space and one sign before or after, digits
// with at most one ".", within the 96-bit range of a decimal (about 7.9e28); digits past 28
// after the point are dropped. Exact, so 40-digit integers are not numbers and 2.5 equals
// 2.50.
class CellNumber {
  public:
    static std::optional<CellNumber> Parse(std::string_view text);

    int Compare(const CellNumber& other) const;
    bool Negative() const { return negative_; }
    bool Fractional() const { return !fraction_.empty(); }
    // The integer part as written without leading zeros ("0" for none).
    const std::string& Whole() const { return whole_; }

  private:
    bool negative_ = false;  // never for zero
    std::string whole_;      // no leading zeros, "0" for zero
    std::string fraction_;   // no trailing zeros
};

}  // namespace daduz
