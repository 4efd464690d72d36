/*
 * Numbers the repeats of a payload from one, so even the first paste is shifted.
 */
#include "editor/PasteSeries.h"

namespace daduz {

double PasteSeries::Next(std::string_view payload) {
    if (count_ == 0 || payload != last_) {
        last_ = std::string(payload);
        count_ = 0;
    }
    ++count_;
    return kStepMM * static_cast<double>(count_);
}

// A zero count makes Next start afresh even for the same payload.
void PasteSeries::Restart() {
    last_.clear();
    count_ = 0;
}

}  // namespace daduz
