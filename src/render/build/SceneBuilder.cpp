#include "render/build/SceneBuilder.h"

#include "core/culture/PrintClock.h"
#include "core/document/DocumentValues.h"
#include "render/budget/OperationBudget.h"
#include "render/build/BarcodePolicy.h"
#include "render/text/TextFit.h"

namespace daduz {

SceneBuilder::SceneBuilder(Counters counters) : counters_(std::move(counters)) {
    if (!counters_) {
        counters_ = [](const JsonValue& variable) { return DocumentFields::Start(variable); };
    }
}

std::unique_ptr<ITextBudget> SceneBuilder::NewBudget() {
    return std::make_unique<OperationBudget>();
}

Scene SceneBuilder::Build(const JsonValue& document, TextShaper* shaper,
                          const SceneConstruction::Progress& progress, ITextBudget* budget) const {
    const PrintMoment moment = PrintClock::Now();
    std::optional<JsonValue> copy = DocumentFields::Resolve(document, moment, counters_);
    const JsonValue* current = copy ? &*copy : &document;
    if (auto grown = TextFit::GrowAuto(*current, shaper)) {
        copy = std::move(grown);
        current = &*copy;
    }
    if (auto shrunk = TextFit::ShrinkFixed(*current, shaper)) {
        copy = std::move(shrunk);
        current = &*copy;
    }
    if (copy) {
        // Values filled into a copy must not hide a fault of the caller's own document.
        DocumentValues::Validate(document, [](const JsonValue&) {});
    }
    return Compose(*current, shaper, progress, budget);
}

Scene SceneBuilder::Compose(const JsonValue& document, TextShaper* shaper,
                            const SceneConstruction::Progress& progress, ITextBudget* budget) {
    SceneConstruction::Inputs inputs;
    inputs.Engine = shaper != nullptr ? &shaper->Engine() : nullptr;
    inputs.Budgets = NewBudget;
    inputs.CaptionBudgets = NewBudget;
    inputs.Metrics = [shaper](const JsonValue& element, const BarcodeRecord& record,
                              const CaptionGeometry& caption) {
        return BarcodePolicy::Metrics(element, record, shaper, &caption);
    };
    inputs.OnProgress = progress;
    inputs.Budget = budget;
    return SceneConstruction::Build(document, inputs);
}

}  // namespace daduz
