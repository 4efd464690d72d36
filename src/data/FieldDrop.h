#pragma once

#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "core/json/Json.h"

namespace daduz {

class TableData;

// A field row of the data panel dropped onto the label: a table column or a variable put
// into a text or a barcode, or onto the paper as a new text. The whole change is made on
// the label's tree in one call, so the caller runs it as one edit (one undo step).
class FieldDrop {
  public:
    // Row names that are not columns: a variable row ("new:" + kind for a kind the label
    // has none of yet) and the marking-code row.
    static constexpr std::string_view kVariablePrefix = "\x01var:";
    static constexpr std::string_view kHonestPrefix = "\x01honest:";
    static constexpr size_t kMaxColumnName = 256;
    static constexpr size_t kMaxFieldName = 37;
    static constexpr size_t kMaxSample = 1024;
    static constexpr size_t kBarcodeRowsTried = 2000;
    static constexpr const char* kColumnNameTooLong =
        "Название столбца слишком длинное для поля этикетки.";

    // Where the row was let go: an element, or the paper at a point of the label (mm).
    struct Target {
        std::optional<std::string> element;
        double xMM = 0, yMM = 0;
    };
    // How barcodes are checked: `encode` throws when an element cannot be drawn, `title`
    // names a barcode kind.
    struct Barcodes {
        std::function<void(const JsonValue& element)> encode;
        std::function<std::string(std::string_view kind)> title;
    };
    struct Request {
        std::string name;    // the row's name
        std::string value;   // the value the row shows
        Target target;
        JsonValue newText;   // a fresh text element, for a drop on the paper
        const TableData* table = nullptr;  // the table the panel shows, for barcode columns
        Barcodes barcodes;
        // What a variable shows now, for checking it in a barcode; without it a variable
        // goes into a barcode unchecked.
        std::function<std::string(const JsonValue& variable)> variableValue;
    };
    struct Outcome {
        bool changed = false;
        std::string message;  // what the data line tells; empty for none
        std::string select;   // the element to select after the edit
    };

    // Changes `document` as the drop asks. A refusal leaves it as it was and tells why in
    // the message; InvalidDataError for a column name that cannot make a field and for a
    // label at its field limit; PraloError "STALE_TEXT" when the target element is gone.
    static Outcome Apply(JsonValue& document, const Request& request);

    struct TextChange {
        std::string text;
        bool several = false;
    };
    // The text of an element after a field's token is dropped on it; `tokens` are the
    // label's variable tokens.
    static TextChange TextAfterDrop(std::string_view text, const std::vector<std::string>& tokens,
                                    std::string_view token);
    // The proposed name, else the name, a space and the first free number from 2.
    static std::string UniqueName(const JsonValue& document, std::string_view proposed);
    // A field name from a column name: without braces and control characters, trimmed,
    // at most 37 characters ("Столбец" when nothing is left).
    static std::string NameForColumn(std::string_view column);
    // A new variable record of the kind with its starting values.
    static JsonValue NewField(std::string_view kind, const std::string& name);
    // The default name of a new variable of the kind ("Счётчик" …).
    static std::string DefaultName(std::string_view kind);
    static std::string FieldLimitText();
    static std::string SeveralFieldsInText(std::string_view element);
    // The variable kinds that need no table, in the order the panel lists them.
    static const std::vector<std::string_view>& FreeKinds();
};

}  // namespace daduz
