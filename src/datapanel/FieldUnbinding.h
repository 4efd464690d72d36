#pragma once

#include <functional>
#include <map>
#include <optional>
#include <string>
#include <string_view>

namespace daduz {

class JsonValue;

// Taking one field off one element: its tokens leave the element's slot, and the field
// leaves the label when nothing uses it any more. One edit, so one undo step.
class FieldUnbinding {
  public:
    using Values = std::map<std::string, std::string, std::less<>>;

    // Removes the field `fieldId` from the element `elementId` of `tree`. In a barcode value
    // a token becomes what the field prints now (`values` by field name; a column's "sample"
    // when empty) so the barcode still encodes; a marking code's token goes with nothing in
    // its place, so no code stays in the design. A text left empty shows the field's label. Returns that
    // label ("column" for a column field, else the name), none when the field is unknown or
    // the element is locked, hidden or has no slot.
    // PraloError "STALE_TEXT" when the element is gone.
    static std::optional<std::string> Remove(JsonValue& tree, std::string_view elementId,
                                             std::string_view fieldId, const Values& values);
    // "Поле «…» убрано с этикетки. Отменить — Ctrl+Z."
    static std::string Message(std::string_view label);
};

}  // namespace daduz
