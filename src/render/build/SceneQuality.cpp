/*
 * Prepares what print checks need: a scene built with mirroring and inversion off, and barcode
 * issues found with a callback that measures captions on the text engine. Neither function keeps
 * anything between calls.
 */
#include "render/build/SceneQuality.h"

#include "core/document/AuthoringValues.h"
#include "render/build/CaptionEngine.h"

namespace daduz {

Scene SceneQuality::BuildVisibleScene(const JsonValue& document,
                                      const SceneConstruction::Inputs& inputs) {
    SceneConstruction::Inputs own = inputs;
    own.OnProgress = nullptr;
    own.Budget = nullptr;
    if (!AuthoringValues::Flag(document, "mirrorsOutput", false) &&
        !AuthoringValues::Flag(document, "invertsOutput", false)) {
        return SceneConstruction::Build(document, own);
    }
    // Setting the flags needs a copy, as the caller's document must stay as it is; with both flags
    // off the copy is spared.
    JsonValue copy = document;
    copy.Set("mirrorsOutput", JsonValue::Bool(false));
    copy.Set("invertsOutput", JsonValue::Bool(false));
    return SceneConstruction::Build(copy, own);
}

std::vector<BarcodeIssue> SceneQuality::Issues(
    const JsonValue& document, int32_t dpi, TextEngine& engine, IBarcodeInk* ink,
    const BarcodeIssues::Title& title, const SceneConstruction::BudgetFactory& captionBudgets,
    const std::optional<std::string>& only) {
    const auto caption = [&](const JsonValue& element, const BarcodeRecord& record) {
        // Owns the budget while Measure uses the reference to it. The factory runs only if Measure
        // asks for a budget.
        std::unique_ptr<ITextBudget> budget;
        const CaptionGeometry g =
            CaptionEngine::Measure(element, record, engine, [&]() -> ITextBudget& {
                budget = captionBudgets();
                return *budget;
            });
        return CaptionMetrics{g.FontSize, g.HeightMM, g.GapMM};
    };
    return BarcodeIssues::Issues(document, dpi, title, caption, ink, only);
}

}  // namespace daduz
