#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "barcode/BarcodeIssue.h"
#include "barcode/BarcodeIssues.h"
#include "core/json/Json.h"
#include "render/build/SceneConstruction.h"
#include "render/scene/Scene.h"
#include "render/text/TextEngine.h"

namespace daduz {

// The scene the print checks look at (the label as designed, without mirrored or
// inverted output) and the barcode checks with captions measured on the text engine.
class SceneQuality {
  public:
    // Inputs as for scene construction; no progress callback and no budget are used.
    static Scene BuildVisibleScene(const JsonValue& document,
                                   const SceneConstruction::Inputs& inputs);

    static std::vector<BarcodeIssue> Issues(const JsonValue& document, int32_t dpi,
                                            TextEngine& engine, IBarcodeInk* ink,
                                            const BarcodeIssues::Title& title,
                                            const SceneConstruction::BudgetFactory& captionBudgets,
                                            const std::optional<std::string>& only = std::nullopt);
};

}  // namespace daduz
