#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "core/document/FieldRecords.h"
#include "core/json/Json.h"

namespace daduz {

// Putting a field into a text or barcode and changing a field everywhere it shows, without
// a toolkit: the kind table, the insert menu, the one-edit changes of the document and the
// caret kept from the last inline edit.
class FieldInsertion {
  public:
    using Kind = FieldRecords::KindRow;
    static const Kind* FindKind(std::string_view kind);

    struct MenuItem {
        std::string Value;  // "use:" + id or "new:" + kind
        std::string Text;
        bool operator==(const MenuItem&) const = default;
    };
    static constexpr const char* kMenuId = "editor.property.fields.menu";
    static constexpr const char* kEditMenuId = "editor.property.fields.edit";
    static constexpr const char* kEditValue = "value";
    static constexpr const char* kEditValueText = "Изменить значение";
    static constexpr int kMaxSwitches = 20;

    // The label's fields first, then the new kinds; a marking code only from a barcode.
    static std::vector<MenuItem> Menu(const JsonValue& document, bool barcode);
    // A new field of the kind with its default name made unique on the label.
    static JsonValue NewField(const JsonValue& document, std::string_view kind);
    // The names of the label's fields, leaving out the one with `exceptId`.
    static std::vector<std::string> Names(const JsonValue& document, std::string_view exceptId = {});
    static std::vector<std::string> FieldKinds(const JsonValue& document);
    // The kind a {"switchKind": …} answer asks for, when it is one of the table's.
    static std::optional<std::string> SwitchKind(const std::optional<JsonValue>& answer);

    // The caret of the last inline edit of a text: the document it belongs to, the
    // element, and the change count taken once the typed text was committed. The position
    // is in UTF-16 units, as the editor counts.
    struct Caret {
        std::string DocumentId;
        int64_t Generation = 0;
        int64_t Changes = 0;
        std::string Element;
        int64_t Position = 0;
    };
    // The position to insert at: only while the document, the element and the change
    // count are the ones remembered; after any later edit (an undo among them) the token
    // is appended, since the kept place may now lie inside another token.
    static std::optional<int64_t> CaretFor(const std::optional<Caret>& caret,
                                           std::string_view documentId, int64_t generation,
                                           int64_t changes, std::string_view element);

    // The insertion as one edit of `tree`: `add` joins "variables" when given, the token
    // goes into the element's value. PraloError "STALE_TEXT" when the element is gone.
    static void Insert(JsonValue& tree, std::string_view elementId, std::string_view name,
                       const std::optional<JsonValue>& add, std::optional<int64_t> caret);
    // The text with the token: at the caret when it lies on a character boundary outside
    // every token, else appended (after one space unless empty or ending in white space).
    static std::string InsertIntoText(std::string_view text, std::string_view token,
                                      std::optional<int64_t> caret);

    // Whether a dialog's answer changes the stored field (deleting always does).
    static bool Changes(const JsonValue& stored, const JsonValue& answer);
    // The edit of a field: replaced in place by the answer or removed with {"delete":
    // true}; its old token replaced by the new one (or removed) in every value slot.
    static void Apply(JsonValue& tree, std::string_view fieldId, const JsonValue& answer);
    static const JsonValue* FindField(const JsonValue& document, std::string_view id);
    // The fields whose tokens an element's value shows, in the label's order, and whether
    // the value is exactly one field's token.
    struct Bound {
        std::vector<std::string> Fields;
        bool OnlyToken = false;
    };
    static Bound BoundFields(const JsonValue& document, std::string_view elementId);
};

}  // namespace daduz
