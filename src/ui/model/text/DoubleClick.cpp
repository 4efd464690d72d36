/*
 * Pairs presses into double clicks by remembering the last unpaired one.
 */
#include "ui/model/text/DoubleClick.h"

#include <cmath>

namespace daduz {

DoubleClick::Outcome DoubleClick::Take(const Press& press) {
    if (press.Modifiers || !press.LeftButton)
        return Outcome::Ignored;
    // Positions that are not numbers never pair with anything.
    const bool paired = last_ && last_->Window == press.Window && press.At >= last_->At &&
                        press.At - last_->At < kIntervalMs &&
                        std::abs(press.X - last_->X) < kDistance &&
                        std::abs(press.Y - last_->Y) < kDistance;
    // The memory is cleared on a pair, so single-count presses at 0, 200 and 400 ms in one place
    // give First, Double, First. A press timed before the remembered one does not pair.
    if (press.ClickCount >= 2 || paired) {
        last_.reset();
        return Outcome::Double;
    }
    last_ = Remembered{press.At, press.X, press.Y, press.Window};
    return Outcome::First;
}

}  // namespace daduz
