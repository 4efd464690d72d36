#include "print/sheets/SheetRendering.h"

#include <string>

#include "core/base/Errors.h"
#include "print/sheets/SheetSceneBuilder.h"
#include "render/budget/OperationBudget.h"
#include "render/build/SceneBuilder.h"

namespace daduz {

Scene SheetRendering::Build(const JsonValue& sheet, TextShaper* shaper, bool withPaper,
                            ITextBudget* budget) {
    OperationBudget own;
    ITextBudget* shared = budget != nullptr ? budget : &own;
    const SceneBuilder labels;
    try {
        return SheetSceneBuilder::Build(
            sheet,
            [&](const JsonValue& document) {
                // Each label is built on a budget of its own, as a label is everywhere else;
                // what stays is charged to the page's. Shared, the building of about 120
                // labels of a text and a barcode used up the page's whole budget, and a
                // plain A4 sheet of 189 such labels could not be drawn at all.
                OperationBudget label;
                return labels.Build(document, shaper, nullptr, &label);
            },
            shared, withPaper);
    } catch (const PraloError& e) {
        // The budget's own refusal names no cause; on a sheet the cause is its labels.
        if (e.Code() != "OPERATION_STAGING_CAP" || !e.Field().empty()) {
            throw;
        }
        const JsonValue* placements = sheet.Find("placements");
        const size_t count = placements != nullptr ? placements->Size() : 0;
        throw PraloError("OPERATION_STAGING_CAP",
                         "лист из " + std::to_string(count) +
                             " этикеток слишком сложен, чтобы нарисовать его целиком. "
                             "Разместите этикетки на нескольких листах");
    }
}

}  // namespace daduz
