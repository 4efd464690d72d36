#pragma once

#include <cmath>

namespace daduz {

// A control's metrics when density first touched it; NaN is an unset size (sized by its
// content). Compared by value, NaN equal to NaN.
struct DensityBaseline {
    double H = NAN;   // Height
    double W = NAN;   // Width
    double Min = 0;   // MinHeight
    double Art = 0;   // a button's icon size; 0 for other controls
    double Slot = 0;  // a button's icon slot; 0 for other controls

    bool operator==(const DensityBaseline& o) const {
        const auto same = [](double a, double b) {
            return a == b || (std::isnan(a) && std::isnan(b));
        };
        return same(H, o.H) && same(W, o.W) && same(Min, o.Min) && same(Art, o.Art) &&
               same(Slot, o.Slot);
    }
};

}  // namespace daduz
