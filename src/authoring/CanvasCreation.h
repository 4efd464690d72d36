#pragma once

#include <string>

#include "core/json/Json.h"

namespace daduz {

class EditorEngineBase;
class WorkingColors;

// How a box drawn with a creation tool becomes a new element: its frame from the box (a
// text drawn too small keeps the size of a new text), and a line drawn against the box's
// main diagonal becomes a turned line of the diagonal's length.
class CanvasCreation {
  public:
    struct Drawn {
        std::string Kind;
        double X = 0, Y = 0, Width = 0, Height = 0;
        bool AgainstDiagonal = false;
    };

    // Sets the frame (and a line's turn) of `element`, a new element of the drawn kind.
    static void Shape(JsonValue& element, const Drawn& drawn);
    // Makes the element with the kind's defaults (and the working colours, when given),
    // appends it in one edit and selects it; returns its id.
    static std::string Create(EditorEngineBase& engine, const Drawn& drawn,
                              const WorkingColors* working = nullptr);
};

}  // namespace daduz
