#pragma once

#include <optional>
#include <string>

#include "core/json/Json.h"

namespace daduz {

// The live check of the barcode value dialog, with the same encoding the print uses, so a
// value that passes here always encodes when the label prints.
class BarcodeValueCheck {
  public:
    struct Result {
        // The element with the new value, framed for it; none with a problem.
        std::optional<JsonValue> Candidate;
        std::optional<std::string> Problem;
        // GS1 DataMatrix only: "(01) … · (21) …", none while the text is not a GS1 string.
        std::optional<std::string> Parts;
    };

    static Result Of(const JsonValue& snapshot, const std::string& value);
};

}  // namespace daduz
