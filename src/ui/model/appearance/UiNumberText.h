#pragma once

#include <string>

namespace daduz {

// Numbers as the appearance texts show them: the shortest text that reads back to the same
// double, in the invariant general form ("13", "0.25", "1E-05", "1E+17"), with "NaN",
// "Infinity" and "-Infinity" for the values that have no digits.
class UiNumberText {
  public:
    static std::string General(double value);
};

}  // namespace daduz
