#pragma once

#include <optional>
#include <set>
#include <string>
#include <string_view>
#include <vector>

#include "canvas/CanvasView.h"
#include "core/json/Json.h"

namespace daduz {

// The rules of editing a label text in place, without a toolkit: field tokens shown as
// chips that act as one character, token insertion, where the field lies over the element,
// and how the typed text goes into the document. Text indices count UTF-16 units, as the
// toolkit's text does.
class InlineText {
  public:
    struct Range {
        int Start = 0;
        int End = 0;  // one past the "}"
        bool operator==(const Range&) const = default;
    };
    struct Edit {
        std::u16string Text;
        int Caret = 0;
        bool operator==(const Edit&) const = default;
    };
    enum class Key { Backspace, Delete, Left, Right };
    struct Placement {
        double X = 0, Y = 0;  // the frame's top-left corner on the canvas
        double Width = 0, Height = 0;
        double FontPx = 0;
        double Degrees = 0;  // about the field's centre
        std::string Family;
        bool Bold = false, Italic = false, Wraps = true;
    };

    // The names that make a token a chip: the document's fields, then the pending ones.
    static std::set<std::u16string> FieldNames(const JsonValue* document,
                                               const std::vector<JsonValue>& pending);
    // "{name}" of a known name is a chip; any other "{" is plain text.
    static std::vector<Range> ChipRanges(std::u16string_view text,
                                         const std::set<std::u16string>& names);
    // A key that meets a chip: Backspace and Delete remove it whole, the arrows jump it.
    // None when the key is the field's own business.
    static std::optional<Edit> ChipKey(std::u16string_view text, int selectionStart,
                                       int selectionEnd, Key key, bool modifiers,
                                       const std::set<std::u16string>& names);
    // A caret or selection edge inside a chip moves to the nearer edge (ties to the start).
    static int SnapCaret(int index, const std::vector<Range>& chips);
    // The token put in at the index, or over the selection without one.
    static Edit InsertToken(std::u16string_view text, int selectionStart, int selectionEnd,
                            std::u16string_view token, std::optional<int> index);

    static Placement Place(const CanvasView& view, const JsonValue& element);

    // Keys of the fields a user drags or picks into the text: a table column's name, or
    // U+0001 followed by "var:" and a field id, "var:new:" and a kind, "honest:" and a GTIN.
    static constexpr std::string_view kVariableKey = "\x01var:";
    static constexpr std::string_view kMarkingKey = "\x01honest:";
    static constexpr const char* kMarkingOnMatrix =
        "Код маркировки ставится только на штрихкод GS1 DataMatrix";
    static constexpr const char* kColumnNameBad = "Название столбца слишком длинное для поля этикетки.";
    struct Token {
        std::optional<std::string> Text;     // "{name}" to insert; none inserts nothing
        std::optional<std::string> Message;  // for the data panel's message line
    };
    // The token for a key: an existing field of the label or of this editing, or a new one
    // appended to `pending`. InvalidDataError for a column name over 256 characters or with
    // a control character, and when the label would get more than 64 fields.
    static Token TokenFor(const JsonValue* document, std::vector<JsonValue>& pending,
                          std::string_view key, std::string_view sample);

    // The typed text as the document keeps it; a half of a surrogate pair or a control
    // character other than a line break or a tab is refused (PraloError).
    static std::string Checked(std::u16string_view text);
    // The pending fields whose token the text still uses.
    static std::vector<JsonValue> FieldsKept(const std::vector<JsonValue>& pending,
                                             std::string_view text);
    // Puts the text into the element with the id, and the kept fields into "variables";
    // STALE_TEXT when the element is gone or no longer a text.
    static void ApplyDraft(JsonValue& tree, const std::string& id, const std::string& text,
                           const std::vector<JsonValue>& kept);
};

}  // namespace daduz
