#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "core/culture/PrintMoment.h"
#include "core/document/DocumentFields.h"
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
        // What the symbol shows: the candidate, or for a bound value the variable's value now.
        std::optional<JsonValue> Preview;
    };

    // The variable a barcode's whole value stands for, shown as a chip instead of its token.
    struct Binding {
        JsonValue Variable;
        std::string Name;
        bool Counter = false;
        // Its value as the label would print now; for a counter, its next number.
        std::string Sample;
        int64_t Shown = 0;  // a counter's next number
    };

    static Result Of(const JsonValue& snapshot, const std::string& value);
    // The value stays the token; the preview shows the sample, or the counter's number
    // typed in `counterText` in the variable's digits.
    static Result OfBound(const JsonValue& snapshot, const Binding& binding,
                          std::string_view counterText);

    // The first variable (not a table column, not a marking code) whose token is exactly
    // `value`; none when the value only contains one.
    static std::optional<Binding> Bound(const JsonValue& document, std::string_view value,
                                        const PrintMoment& moment,
                                        const DocumentFields::CounterSupplier& counters);
    // 1 to 12 ASCII digits, else none.
    static std::optional<int64_t> CounterNumber(std::string_view text);
    // The question before a counter's next number goes down (numbers printed already may
    // come again); none when `number` is not below `current`.
    static std::optional<std::string> CounterBackQuestion(const JsonValue& variable, int64_t number,
                                                          int64_t current);
    // Inside one edit: "start" of the first variable with that "id"; false when none.
    static bool SetCounterStart(JsonValue& tree, std::string_view variableId, int64_t number);
};

}  // namespace daduz
