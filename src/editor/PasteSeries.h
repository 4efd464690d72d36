#pragma once

#include <cstddef>
#include <string>
#include <string_view>

namespace daduz {

// Consecutive pastes of one payload land 2 mm further each time, so copies do not cover
// each other; a new payload, or a copy, starts the series again.
class PasteSeries {
  public:
    static constexpr double kStepMM = 2;

    // The offset of this paste: 2, 4, 6 mm ... for the same payload in a row.
    double Next(std::string_view payload);
    // After a copy (or cut), the next paste is the first of a new series.
    void Restart();

  private:
    std::string last_;
    size_t count_ = 0;
};

}  // namespace daduz
