#include "output/OutputScene.h"

#include "core/base/Errors.h"
#include "core/document/AuthoringValues.h"
#include "core/document/DocumentValues.h"
#include "render/build/BarcodePolicy.h"

namespace daduz {

int32_t OutputScene::VisibleBarcodes(const JsonValue& document) {
    const JsonValue* elements = document.IsObject() ? document.Find("elements") : nullptr;
    if (!elements || !elements->IsArray())
        return 0;
    int32_t count = 0;
    for (const JsonValue& element : elements->Items()) {
        const JsonValue* kind = element.IsObject() ? element.Find("kind") : nullptr;
        if (kind && kind->IsString() && DocumentValues::IsBarcodeKind(kind->AsString()) &&
            !AuthoringValues::Flag(element, "hidden", false))
            ++count;
    }
    return count;
}

Scene OutputScene::Build(const JsonValue& document, int32_t printerDots, TextShaper& shaper,
                         const Builder& build) {
    std::optional<JsonValue> snapped;
    if (printerDots > 0)
        snapped = BarcodePolicy::SnapToPrinterDots(document, printerDots, &shaper);
    const JsonValue& drawn = snapped ? *snapped : document;
    Scene scene = build(drawn, shaper);
    if (static_cast<int64_t>(scene.Codes().size()) < VisibleBarcodes(drawn)) {
        scene.Dispose();
        throw InvalidDataError(kUndrawn);
    }
    return scene;
}

}  // namespace daduz
