#pragma once

#include <optional>
#include <string>
#include <string_view>

#include "core/json/Json.h"

namespace daduz {

// The marking-code row let go on the label: the product's codes printed by a matrix
// symbol of the kind its codes need, put into the barcode under the pointer or made new at
// the drop point, with the product's field reused or made. The change is made on the
// label's tree in one call, so the caller runs it as one edit.
class CodeDrop {
  public:
    static constexpr const char* kFieldName = "Код Честного знака";

    struct Request {
        std::string gtin;
        std::string matrixKind;  // "dataMatrix" or "gs1DataMatrix"
        std::optional<std::string> element;  // the element under the pointer
        double xMM = 0, yMM = 0;
        JsonValue newElement;  // a fresh element of the matrix kind
    };
    struct Outcome {
        bool changed = false;
        std::string message;  // a refusal's text; a drop that is made tells nothing
        std::string select;
    };

    // InvalidDataError with the field-limit text when a new field would be the 65th;
    // PraloError "STALE_TEXT" when the barcode under the pointer is gone. A locked or
    // hidden barcode is refused with the text the other drops give and nothing changes.
    static Outcome Apply(JsonValue& document, const Request& request);
};

}  // namespace daduz
