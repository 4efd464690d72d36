#include "render/build/BarcodePolicy.h"

#include <memory>

#include "barcode/BarcodeRules.h"
#include "render/budget/OperationBudget.h"
#include "render/build/CaptionEngine.h"

namespace daduz {

BarcodeMetrics BarcodePolicy::Metrics(const JsonValue& element, const BarcodeRecord& record,
                                      TextShaper* shaper, const CaptionGeometry* caption) {
    if (shaper == nullptr) {
        TextShaper temporary;
        struct Disposer {
            TextShaper& shaper;
            ~Disposer() { shaper.Dispose(); }
        } dispose{temporary};
        return Metrics(element, record, &temporary, nullptr);
    }
    const CaptionGeometry measured =
        caption != nullptr ? *caption : BarcodeCaption::Measure(element, record, *shaper);
    return BarcodeRules::Metrics(
        element, record, CaptionMetrics{measured.FontSize, measured.HeightMM, measured.GapMM});
}

CaptionGeometry BarcodeCaption::Measure(const JsonValue& element, const BarcodeRecord& record,
                                        TextShaper& shaper) {
    std::unique_ptr<ITextBudget> budget;
    return CaptionEngine::Measure(element, record, shaper.Engine(), [&]() -> ITextBudget& {
        budget = std::make_unique<OperationBudget>();
        return *budget;
    });
}

}  // namespace daduz
