#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "core/json/Json.h"

namespace daduz {

// Where the new-label wizard's schematic pictures put their shapes, in pixels of the
// control; the controls only paint what these give.
class WizardPreviews {
  public:
    struct Box {
        double X = 0;
        double Y = 0;
        double W = 0;
        double H = 0;
    };
    // The thumbnail of a size row: the outline's rectangle in a control of bounds × bounds
    // (the size scaled into `box`, each side at least 8 pixels, inset by half a pixel).
    static Box Thumb(double boundsW, double boundsH, double width, double height, double box);

    struct Label {
        Box Paper;
        double Radius = 0;     // pixels
        std::vector<Box> Bars;  // the mock barcode
        double Scale = 0;
    };
    // The label preview in bounds w × h; none when the area leaves no room.
    static std::optional<Label> DaduzOf(double w, double h, double width, double height,
                                        double radius);

    struct Sheet {
        Box Paper;
        std::vector<Box> Cells;  // inset by half a pixel
        double CellRadius = 0;
        double Scale = 0;
    };
    static constexpr size_t kMaxCells = 10'000;
    // The sheet preview of a sheet layout object in bounds w × h; none without room.
    static std::optional<Sheet> SheetOf(double w, double h, const JsonValue& sheet, double radius);

    // A caption in millimetres whatever the wizard's unit: "148,5 мм".
    static std::string Mm(double length);
    static bool Round(std::string_view shape) { return shape == "ellipse" || shape == "circle"; }
};

}  // namespace daduz
