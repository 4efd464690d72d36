#include "print/sheets/SheetRendering.h"

#include "print/sheets/SheetSceneBuilder.h"
#include "render/budget/OperationBudget.h"
#include "render/build/SceneBuilder.h"

namespace daduz {

Scene SheetRendering::Build(const JsonValue& sheet, TextShaper* shaper, bool withPaper,
                            ITextBudget* budget) {
    OperationBudget own;
    ITextBudget* shared = budget != nullptr ? budget : &own;
    const SceneBuilder labels;
    return SheetSceneBuilder::Build(
        sheet,
        [&](const JsonValue& document) { return labels.Build(document, shaper, nullptr, shared); },
        shared, withPaper);
}

}  // namespace daduz
