#pragma once

#include "render/scene/RecordText.h"

namespace daduz {

// Millimetre bounds (label coordinates) of the ink an element leaves on the label.
struct InkBox {
    double X = 0, Y = 0, W = 0, H = 0;

    bool operator==(const InkBox& o) const {
        return SameNumber(X, o.X) && SameNumber(Y, o.Y) && SameNumber(W, o.W) && SameNumber(H, o.H);
    }
    std::string DebugText() const {
        return RecordText("InkBox").Field("X", X).Field("Y", Y).Field("W", W).Field("H", H).Done();
    }
};

}  // namespace daduz
