#pragma once

#include <cstdint>
#include <string>

#include "render/RecordText.h"

namespace daduz {

// Style of one text element in a scene digest.
struct TextStyleRow {
    std::string Id;
    double Size = 0;      // font size in points
    std::string Family;   // "" when the element names none
    std::string Face;     // "" when the element names none

    bool operator==(const TextStyleRow& o) const {
        return Id == o.Id && SameNumber(Size, o.Size) && Family == o.Family && Face == o.Face;
    }
};

// One placed picture in a scene digest: its asset's content hash instead of its pixels,
// and no clip outline or mirror flag.
struct ImageRow {
    std::string ElementId;
    std::string Hash;
    float X = 0, Y = 0, W = 0, H = 0, Angle = 0;
    bool Hidden = false;

    bool operator==(const ImageRow& o) const {
        return ElementId == o.ElementId && Hash == o.Hash && SameNumber(X, o.X) &&
               SameNumber(Y, o.Y) && SameNumber(W, o.W) && SameNumber(H, o.H) &&
               SameNumber(Angle, o.Angle) && Hidden == o.Hidden;
    }
};

// A scene placed on a sheet, identified by the scene's digest and its placement.
struct A4PageBody {
    std::string sourceScene;
    int32_t widthMM = 0, heightMM = 0, xMM = 0, yMM = 0, scale = 1;

    bool operator==(const A4PageBody&) const = default;
};

}  // namespace daduz
