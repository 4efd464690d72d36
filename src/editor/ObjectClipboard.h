#pragma once

#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

#include "core/json/Json.h"

namespace daduz {

// Label elements on the clipboard: a self-describing JSON payload that carries copies of
// the elements and the document variables their texts use, checked on the way in as
// strictly as a label file, and planned into a document with fresh ids, clashing
// variables renamed, positions shifted and groups kept together under new group ids.
//
// Payloads come from other programs: every one is capped at 4 MiB on both sides and
// validated as a whole label document before it may change anything. Failures are
// InvalidDataError with the Russian text the user sees; JSON syntax errors pass through as
// JsonFormatError, and document validation as PraloError.
class ObjectClipboard {
  public:
    static constexpr std::string_view kFormat = "application/x-labelpexton-elements+json";
    // The toolkit's application format and the native type the payload travels under.
    static constexpr std::string_view kApplicationFormat = "zid.eruvezadude.elements-json.v1";
    static constexpr std::string_view kNativeType = "zid.eruvezadude.elements-json";
    static constexpr size_t kMaxBytes = 4'194'304;
    static constexpr int kMaxDepth = 32;
    static constexpr size_t kMaxElements = 256;
    static constexpr size_t kMaxVariableName = 40;  // UTF-16 code units
    static constexpr double kBlankSideMM = 200;

    // Compact UTF-8 JSON of the elements, in the order given: version 1 without a document,
    // version 2 with the document's variables that the elements use. The payload must pass
    // Decode, else this fails with the same message.
    static std::string Encode(const std::vector<JsonValue>& elements, const JsonValue* document);
    // Copies of the payload's elements, after a full Decode.
    static std::vector<JsonValue> Read(std::string_view payload);
    // A new 200 × 200 mm label document with the payload's elements and variables.
    static JsonValue Decode(std::string_view payload);
    // The elements to append to the document's "elements": new ids, shifted by `offsetMM`
    // both ways, groups under new ids. The variables they need are appended to the
    // document's "variables", renamed "name (2)", "name (3)", ... where the name is taken;
    // nothing in the document changes when the payload is refused.
    static std::vector<JsonValue> Plan(std::string_view payload, JsonValue& document,
                                       double offsetMM);
    // Whether the text (or barcode value) of some element holds "{name}".
    static bool Uses(const std::vector<JsonValue>& elements, std::string_view name);
};

}  // namespace daduz
