#pragma once

#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <string_view>

#include "core/json/Json.h"
#include "render/budget/ITextBudget.h"
#include "render/scene/Scene.h"

namespace daduz {

// The page scene of one sheet of a composition: every placed label's own scene turned and
// scaled into its cell, and the cut lines round every cell when the sheet asks for them.
class SheetSceneBuilder {
  public:
    static constexpr double kPointsPerMm = 2.834645669291339;

    // The label scene of a placement's "document"; the builder disposes it once placed.
    using SceneOf = std::function<Scene(const JsonValue& document)>;

    // InvalidDataError with the sheet layout's messages for a template it would refuse,
    // "Ячейка вне листа" for a placement outside the grid; INVALID_NUMBER (field
    // "placements") for a placement name that is not a whole number; the composer's and the
    // scene builder's failures. Everything opened is released on every path.
    static Scene Build(const JsonValue& sheet, const SceneOf& sceneOf, ITextBudget* budget,
                       bool withPaper);
    // The page size (points) and digest Build gives the sheet's scene, without building
    // it; the template's refusals as Build's.
    struct Page {
        double WidthPt = 0, HeightPt = 0;
        std::string Digest;
    };
    static Page PageOf(const JsonValue& sheet);
    // The same size alone, without the digest over the sheet's labels.
    static Page SizeOf(const JsonValue& sheet);
    // The cell index a placement's name stands for: a decimal integer with an optional sign
    // and blanks round it; none for anything else or past 32 bits.
    static std::optional<int32_t> CellIndex(std::string_view name);
};

}  // namespace daduz
