#include "authoring/BarcodeValueCheck.h"

#include "barcode/BarcodeRules.h"
#include "barcode/Gs1ElementStrings.h"
#include "core/base/Errors.h"
#include "core/base/TextForms.h"
#include "core/json/ValueRules.h"
#include "render/build/BarcodePolicy.h"

namespace daduz {

BarcodeValueCheck::Result BarcodeValueCheck::Of(const JsonValue& snapshot, const std::string& value) {
    Result result;
    const std::string kind = ValueRules::S(snapshot, "kind");
    if (kind == "gs1DataMatrix") {
        try {
            result.Parts = Gs1ElementStrings::Readable(value);
        } catch (const std::exception&) {
            // Not a GS1 element string (yet): the parts line stays hidden.
        }
    }
    JsonValue candidate = snapshot;
    candidate.Set("barcodeValue", JsonValue::String(value));
    try {
        const std::optional<JsonValue> shown = BarcodePolicy::Shown(candidate);
        (void)BarcodeRules::Encode(shown ? *shown : candidate);
        BarcodePolicy::CustomFrame(candidate);
        result.Candidate = std::move(candidate);
    } catch (const PraloError& e) {
        if (e.Code() == "BARCODE_ENCODING" && !e.Field().empty())
            result.Problem = e.Field();
    } catch (const std::exception&) {
    }
    if (!result.Candidate && !result.Problem) {
        result.Problem = TextForms::ReplaceAll("Значение не соответствует типу штрихкода “{0}”.",
                                               "{0}", BarcodePolicy::Title(kind));
    }
    return result;
}

}  // namespace daduz
