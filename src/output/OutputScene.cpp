#include "output/OutputScene.h"

#include "codes/FieldCounterNumbers.h"
#include "core/base/Errors.h"
#include "core/culture/PrintClock.h"
#include "core/document/DocumentFields.h"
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

namespace {

// The codes fitted to the printer's dots by what they will draw. A field's token is no code
// (a sample label's "{Артикул}" was refused as Cyrillic): the frames are fitted on a copy
// with the fields filled and taken over, and the build fills the fields as it always does.
std::optional<JsonValue> Snapped(const JsonValue& document, int32_t printerDots, TextShaper& shaper) {
    if (!DocumentFields::Resolves(document))
        return BarcodePolicy::SnapToPrinterDots(document, printerDots, &shaper);
    // The counters as the program's builder shows them.
    const std::optional<JsonValue> filled =
        DocumentFields::Resolve(document, PrintClock::Now(), FieldCounterNumbers::Shown());
    std::optional<JsonValue> fitted =
        BarcodePolicy::SnapToPrinterDots(filled ? *filled : document, printerDots, &shaper);
    if (!fitted)
        return std::nullopt;
    JsonValue snapped = document;
    JsonValue::Array& into = snapped.Find("elements")->Items();
    const JsonValue::Array& from = fitted->Find("elements")->Items();  // the same elements, filled
    for (size_t i = 0; i < into.size(); ++i) {
        for (const char* key : {"xMM", "yMM", "widthMM", "heightMM"})
            if (const JsonValue* value = from[i].Find(key))
                into[i].Set(key, *value);
    }
    return snapped;
}

}  // namespace

Scene OutputScene::Build(const JsonValue& document, int32_t printerDots, TextShaper& shaper,
                         const Builder& build) {
    std::optional<JsonValue> snapped;
    if (printerDots > 0)
        snapped = Snapped(document, printerDots, shaper);
    const JsonValue& drawn = snapped ? *snapped : document;
    Scene scene = build(drawn, shaper);
    if (static_cast<int64_t>(scene.Codes().size()) < VisibleBarcodes(drawn)) {
        scene.Dispose();
        throw InvalidDataError(kUndrawn);
    }
    return scene;
}

}  // namespace daduz
