#include "render/build/SceneBuilder.h"

#include <mutex>
#include <optional>

#include "core/culture/PrintClock.h"
#include "core/document/DocumentValues.h"
#include "core/json/ValueRules.h"
#include "render/budget/OperationBudget.h"
#include "render/build/BarcodePolicy.h"
#include "render/text/ElementKey.h"
#include "render/text/TextFit.h"

namespace daduz {

struct SceneBuilder::Memory {
    SceneElementCache elements;
    std::mutex lock;
    int builds = 0;
    // The caller's document as last validated, under the rules it was validated by.
    std::optional<JsonValue> validated;
    const JsonValue* rules = nullptr;

    // False for the first build: a builder used once keeps nothing.
    bool Again() {
        std::lock_guard<std::mutex> guard(lock);
        return builds++ > 0;
    }
    bool Validated(const JsonValue& document) {
        const JsonValue* now = &ValueRules::Definitions();
        std::lock_guard<std::mutex> guard(lock);
        return validated && rules == now && ElementKey::Same(*validated, document);
    }
    void Validate(const JsonValue& document) {
        DocumentValues::Validate(document, [](const JsonValue&) {});
        const JsonValue* now = &ValueRules::Definitions();
        std::lock_guard<std::mutex> guard(lock);
        validated = document;
        rules = now;
    }
};

SceneBuilder::SceneBuilder(Counters counters)
    : counters_(std::move(counters)), memory_(std::make_shared<Memory>()) {
    if (!counters_) {
        counters_ = [](const JsonValue& variable) { return DocumentFields::Start(variable); };
    }
}

std::unique_ptr<ITextBudget> SceneBuilder::NewBudget() {
    return std::make_unique<OperationBudget>();
}

Scene SceneBuilder::Build(const JsonValue& document, TextShaper* shaper,
                          const SceneConstruction::Progress& progress, ITextBudget* budget) const {
    return Build(document, shaper, progress, budget, std::nullopt);
}

Scene SceneBuilder::BuildChecked(const JsonValue& document, TextShaper* shaper,
                                 size_t length) const {
    return Build(document, shaper, nullptr, nullptr, length);
}

Scene SceneBuilder::Build(const JsonValue& document, TextShaper* shaper,
                          const SceneConstruction::Progress& progress, ITextBudget* budget,
                          std::optional<size_t> checkedLength) const {
    const bool again = memory_->Again();
    // Values filled into a copy must not hide a fault of the caller's own document; with
    // fields to fill it is checked before they are, so that its own fault (a date pattern
    // no format takes) is the one reported.
    bool checked = checkedLength.has_value();
    const auto check = [&] {
        if (!checked && !(again && memory_->Validated(document))) {
            memory_->Validate(document);
        }
        checked = true;
    };
    // The clock only for a label with fields left: a print's labels come with theirs
    // filled, and reading the zone for each of them made the pages queue on its lock.
    std::optional<JsonValue> copy;
    if (DocumentFields::Resolves(document)) {
        check();
        copy = DocumentFields::Resolve(document, PrintClock::Now(), counters_);
    }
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
        check();
    }
    // A copy with values filled in is checked as a whole: its length and content are not
    // the caller's.
    return Compose(*current, shaper, progress, budget, again ? &memory_->elements : nullptr,
                   copy ? std::nullopt : checkedLength);
}

Scene SceneBuilder::Compose(const JsonValue& document, TextShaper* shaper,
                            const SceneConstruction::Progress& progress, ITextBudget* budget) {
    return Compose(document, shaper, progress, budget, nullptr, std::nullopt);
}

Scene SceneBuilder::Compose(const JsonValue& document, TextShaper* shaper,
                            const SceneConstruction::Progress& progress, ITextBudget* budget,
                            SceneElementCache* elements, std::optional<size_t> checkedLength) {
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
    inputs.Elements = elements;
    inputs.CheckedLength = checkedLength;
    return SceneConstruction::Build(document, inputs);
}

}  // namespace daduz
