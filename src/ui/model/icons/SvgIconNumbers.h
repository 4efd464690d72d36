#pragma once

#include <optional>
#include <string_view>
#include <vector>

#include "ui/model/icons/IconMatrix.h"

namespace daduz {

// The number and transform texts of the icon subset. Failures are InvalidDataError with
// the subset's messages.
class SvgIconNumbers {
  public:
    static constexpr double kMaxMagnitude = 1'000'000;

    // One number: optional surrounding white space, a sign, digits with an optional point
    // and an exponent, nothing else; finite and at most kMaxMagnitude in size. An absent
    // text fails too.
    static double Number(std::optional<std::string_view> text);
    // The arguments of one transform function: numbers separated by white space or commas.
    static std::vector<double> Numbers(std::string_view text);
    // A transform attribute: matrix, translate, scale, rotate, skewX and skewY functions,
    // combined as SVG combines them (the last applies to a point first).
    static IconMatrix Transform(std::optional<std::string_view> text);
};

}  // namespace daduz
