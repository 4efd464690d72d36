/*
 * Turns a drawn box into an element: `Create` takes the kind's defaults, lets `Shape` overwrite
 * the frame, then applies the colours and adds the result to the engine.
 */
#include "authoring/CanvasCreation.h"

#include <cmath>
#include <numbers>

#include "authoring/WorkingColors.h"
#include "editor/EditorEngineBase.h"
#include "editor/ElementOperations.h"

namespace daduz {

namespace {

using Ops = ElementOperations;

// Two decimals, halves away from zero.
double Two(double v) {
    return Ops::Round2(v);
}

}  // namespace

void CanvasCreation::Shape(JsonValue& e, const Drawn& d) {
    Ops::SetNumber(e, "xMM", Two(d.X));
    Ops::SetNumber(e, "yMM", Two(d.Y));
    const bool smallText = d.Kind == "text" && (d.Width < 5 || d.Height < 3);
    if (!smallText) {
        // A side of 0.1 mm or less counts as not drawn and keeps the default, except a line's
        // height, where 0 means level.
        if (d.Width > 0.1) {
            Ops::SetNumber(e, "widthMM", Two(d.Width));
        }
        if (d.Height > 0.1 || d.Kind == "line") {
            Ops::SetNumber(e, "heightMM", Two(d.Height));
        }
    }
    if (d.Kind == "line" && d.AgainstDiagonal) {
        // A 30 × 40 box at (10, 10) gives length 50 centred on (25, 30): x 0, y 30, height 0 and
        // rotation 360 − 53.13 = 306.87.
        const double length = Two(std::sqrt(d.Width * d.Width + d.Height * d.Height));
        Ops::SetNumber(e, "xMM", Two(d.X + d.Width / 2 - length / 2));
        Ops::SetNumber(e, "yMM", Two(d.Y + d.Height / 2));
        Ops::SetNumber(e, "widthMM", length);
        Ops::SetNumber(e, "heightMM", 0);
        const double degrees = 360 - std::atan2(d.Height, d.Width) * 180 / std::numbers::pi;
        Ops::SetNumber(e, "rotation", Ops::RoundHalfEven(degrees * 100) / 100);
    }
}

std::string CanvasCreation::Create(EditorEngineBase& engine, const Drawn& drawn,
                                   const WorkingColors* working) {
    JsonValue e = engine.NewElement(drawn.Kind);
    Shape(e, drawn);
    if (working != nullptr) {
        working->ApplyTo(e);
    }
    // Copied out before the move below gives `e` away.
    const std::string id(Ops::IdOf(e));
    engine.Add(std::move(e));
    return id;
}

}  // namespace daduz
