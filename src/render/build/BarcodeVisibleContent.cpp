#include "render/build/BarcodeVisibleContent.h"

#include "render/build/BarcodePolicy.h"
#include "render/build/SceneBuilder.h"
#include "render/build/SceneQuality.h"
#include "render/draw/VisibleInk.h"

namespace daduz {

BarcodeVisibleContent::BarcodeVisibleContent(const JsonValue& document, TextShaper* shaper) {
    std::unique_ptr<TextShaper> temporary;
    if (shaper == nullptr) {
        temporary = std::make_unique<TextShaper>();
        shaper = temporary.get();
    }
    SceneConstruction::Inputs inputs;
    inputs.Engine = &shaper->Engine();
    inputs.Budgets = SceneBuilder::NewBudget;
    inputs.CaptionBudgets = SceneBuilder::NewBudget;
    inputs.Metrics = [shaper](const JsonValue& element, const BarcodeRecord& record,
                              const CaptionGeometry& caption) {
        return BarcodePolicy::Metrics(element, record, shaper, &caption);
    };
    scene_.emplace(SceneQuality::BuildVisibleScene(document, inputs));
}

bool BarcodeVisibleContent::HasInk(const JsonValue& other,
                                   const std::array<BarcodePoint, 4>& polygon,
                                   const std::optional<std::string>& below) {
    if (!scene_) {
        return false;
    }
    return VisibleInk::HasVisibleContent(*scene_, other, polygon, below);
}

void BarcodeVisibleContent::Dispose() noexcept {
    scene_.reset();
}

}  // namespace daduz
