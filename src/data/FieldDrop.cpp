/*
 * Turns a column or a variable dropped on a label into an edit of the label's JSON document. Apply
 * first resolves the dropped name to a Field, then either adds a new text element or changes the
 * value of the element under the drop. A variable record the label lacks waits in Field::made and
 * is pushed only after the last check, so a refused drop leaves the document as it was. Barcode
 * values are tried on a copy of the element through the caller's encode. Refusals come back as an
 * Outcome with a message, which may be empty; a full label, a bad column name or a vanished
 * element throws instead.
 */
#include "data/FieldDrop.h"

#include <algorithm>
#include <cmath>
#include <exception>
#include <stdexcept>

#include "core/base/Errors.h"
#include "core/base/Guid.h"
#include "core/base/TextForms.h"
#include "core/base/Utf8.h"
#include "core/culture/KeyHints.h"
#include "core/document/AuthoringValues.h"
#include "core/document/DocumentFields.h"
#include "core/document/DocumentText.h"
#include "data/TableData.h"

namespace daduz {

namespace {

// Null for a non-object, a missing key and a value that is not a string alike. The pointer leads
// into `object`, so it must not be kept past a change of it.
const std::string* Text(const JsonValue& object, std::string_view key) {
    const JsonValue* v = object.IsObject() ? object.Find(key) : nullptr;
    return v && v->IsString() ? &v->AsString() : nullptr;
}

std::string TextOr(const JsonValue& object, std::string_view key) {
    const std::string* text = Text(object, key);
    return text ? *text : std::string();
}

// A missing or non-numeric value counts as 0, so a label without a size gives new elements no
// width or height.
double Number(const JsonValue& object, std::string_view key) {
    const JsonValue* v = object.Find(key);
    const std::optional<double> d = v && v->IsNumber() ? v->ToDouble() : std::nullopt;
    return d.value_or(0);
}

// At most `units` UTF-16 code units, never splitting a character.
std::string CutUtf16(std::string_view text, size_t units) {
    std::string out;
    size_t used = 0;
    // Stays set after the first character that does not fit, so that a narrower one further on
    // cannot slip in: "ab😀c" cut to 3 units gives "ab", not "abc".
    bool full = false;
    Utf8::ForEachCodePoint(text, [&](char32_t c) {
        const size_t width = c > 0xFFFF ? 2 : 1;
        if (full || used + width > units) {
            full = true;
            return;
        }
        used += width;
        Utf8::Append(out, c);
    });
    return out;
}

std::vector<std::string> VariableTokens(const JsonValue& document) {
    std::vector<std::string> tokens;
    for (const JsonValue* variable : DocumentFields::List(document))
        if (const std::string* name = Text(*variable, "name"))
            tokens.push_back(DocumentFields::Token(*name));
    return tokens;
}

// The tokens found in the value, in the order of `tokens` and not of the text. Each is listed once
// however often it occurs, so a size above 1 means several different fields.
std::vector<std::string> Present(std::string_view value, const std::vector<std::string>& tokens) {
    std::vector<std::string> present;
    for (const std::string& token : tokens)
        if (value.find(token) != std::string_view::npos &&
            std::find(present.begin(), present.end(), token) == present.end())
            present.push_back(token);
    return present;
}

// Makes the array when the member is missing, and replaces a member of another type. This changes
// the document, so it is called only once a drop is certain to go in.
JsonValue& Variables(JsonValue& document) {
    JsonValue* variables = document.Find("variables");
    if (!variables || !variables->IsArray())
        return document.Set("variables", JsonValue::MakeArray());
    return *variables;
}

// The first element with that id. The pointer leads into the document and has to be used before
// members are added there.
JsonValue* ElementById(JsonValue& document, std::string_view id) {
    JsonValue* elements = document.Find("elements");
    if (!elements || !elements->IsArray())
        return nullptr;
    for (JsonValue& element : elements->Items())
        if (const std::string* own = Text(element, "id"); own && *own == id)
            return &element;
    return nullptr;
}

double Round2(double value) { return std::nearbyint(value * 100) / 100; }

// Called only where a new record is about to be made: a label already at the limit still accepts
// drops of the fields it has.
void CheckRoom(const JsonValue& document) {
    if (DocumentFields::List(document).size() >= DocumentFields::kMaxVariables)
        throw InvalidDataError(FieldDrop::FieldLimitText());
}

// The field a drop places: an existing one or a new record the same edit adds.
struct Field {
    std::string name;
    std::optional<JsonValue> made;
    std::string column;  // the column of a column field, empty for another variable
    std::string kind;
    std::optional<JsonValue> record;  // an existing variable's record
};

// Looks for a variable already bound to this column before making one, so dropping the same column
// twice reuses one field, under whatever name that field has now. The match is on the exact column
// text, not on the field's name.
Field ColumnField(const JsonValue& document, const std::string& column, std::string_view value) {
    if (column.size() > FieldDrop::kMaxColumnName || DocumentText::HasControl(column))
        throw InvalidDataError(FieldDrop::kColumnNameTooLong);
    for (const JsonValue* variable : DocumentFields::List(document))
        if (DocumentFields::IsColumn(*variable) && TextOr(*variable, "column") == column)
            return {TextOr(*variable, "name"), std::nullopt, column, "column", std::nullopt};
    CheckRoom(document);
    const std::string name =
        FieldDrop::UniqueName(document, FieldDrop::NameForColumn(column));
    JsonValue made = FieldDrop::NewField("column", name);
    made.Set("column", JsonValue::String(column));
    // The dropped cell becomes the sample; a drop on a barcode may later replace it with a cell
    // that encodes.
    made.Set("sample", JsonValue::String(CutUtf16(value, FieldDrop::kMaxSample)));
    return {name, std::move(made), column, "column", std::nullopt};
}

// The row is either "new:" and a kind, as in "new:counter", or the id of a variable on the label.
// An unknown kind or id gives none, which Apply turns into a refusal without a message. A found
// field carries exactly one of `made` and `record`, and the barcode check in Apply relies on that.
std::optional<Field> VariableField(const JsonValue& document, std::string_view row) {
    if (row.rfind("new:", 0) == 0) {
        const std::string kind(row.substr(4));
        const auto& kinds = FieldDrop::FreeKinds();
        if (std::find(kinds.begin(), kinds.end(), kind) == kinds.end())
            return std::nullopt;
        CheckRoom(document);
        const std::string name = FieldDrop::UniqueName(document, FieldDrop::DefaultName(kind));
        return Field{name, FieldDrop::NewField(kind, name), "", kind, std::nullopt};
    }
    for (const JsonValue* variable : DocumentFields::List(document))
        if (TextOr(*variable, "id") == row)
            return Field{TextOr(*variable, "name"), std::nullopt, "", TextOr(*variable, "kind"),
                         *variable};
    return std::nullopt;
}

// The first cell of the column that makes a barcode the element can draw; the reason of
// the first row that failed otherwise.
std::optional<std::string> GoodCell(const JsonValue& element, const TableData* table,
                                    const std::string& column,
                                    const FieldDrop::Barcodes& barcodes, std::string& failure) {
    // This exit and the one for a column not in the table leave `failure` empty, so the caller's
    // message then gives no reason.
    if (!table || !barcodes.encode)
        return std::nullopt;
    const auto& columns = table->Columns();
    const auto at = std::find(columns.begin(), columns.end(), column);
    if (at == columns.end())
        return std::nullopt;
    const size_t index = static_cast<size_t>(at - columns.begin());
    const size_t rows = std::min(table->Rows().size(), FieldDrop::kBarcodeRowsTried);
    for (size_t r = 0; r < rows; ++r) {
        const auto& row = table->Rows()[r];
        // A row shorter than the column list counts as having an empty cell here, and that empty
        // value is tried like the others.
        const std::string cell = index < row.size() ? std::string(row[index]) : std::string();
        JsonValue trial = element;
        trial.Set("barcodeValue", JsonValue::String(cell));
        const auto note = [&](const std::exception& error) {
            // Keeps the first reason only, with rows counted from 1: a failure at r = 0 is
            // reported as row 1.
            if (failure.empty())
                failure = "строка " + std::to_string(r + 1) + ": " + PraloError::PlainReason(error);
        };
        // These three exception types mean that the value does not suit the barcode, and the next
        // row is tried. Other exceptions pass through to the caller of Apply.
        try {
            barcodes.encode(trial);
            return cell;
        } catch (const PraloError& error) {
            note(error);
        } catch (const InvalidDataError& error) {
            note(error);
        } catch (const std::invalid_argument& error) {
            note(error);
        }
    }
    return std::nullopt;
}

std::string Title(const FieldDrop::Barcodes& barcodes, const JsonValue& element) {
    const std::string kind = TextOr(element, "kind");
    return barcodes.title ? barcodes.title(kind) : kind;
}

FieldDrop::Outcome Refused(std::string message) { return {false, std::move(message), {}}; }

}  // namespace

// The kinds a "new:" row may create. NewField also knows "column" and "honestSign", but those are
// not accepted through this list.
const std::vector<std::string_view>& FieldDrop::FreeKinds() {
    static const std::vector<std::string_view> kinds = {"printDate", "printTime", "bestBefore",
                                                        "counter"};
    return kinds;
}

std::string FieldDrop::DefaultName(std::string_view kind) {
    if (kind == "printDate")
        return "Дата печати";
    if (kind == "printTime")
        return "Время печати";
    if (kind == "bestBefore")
        return "Годен до";
    if (kind == "counter")
        return "Счётчик";
    if (kind == "honestSign")
        return "Код Честного знака";
    return "Столбец";
}

std::string FieldDrop::FieldLimitText() {
    return "На этикетке уже " + std::to_string(DocumentFields::kMaxVariables) +
           " поля. Удалите ненужное поле, чтобы добавить новое.";
}

std::string FieldDrop::SeveralFieldsInText(std::string_view element) {
    return "В «" + std::string(element) +
           "» несколько полей. Двойной щелчок по тексту — вставьте поле в нужное место.";
}

// Writes the common keys and then just the ones its kind uses, with starting values: a counter
// runs from 1 by 1, a bestBefore is offset by 12 months. "column", "sample" and "gtin" start
// empty; ColumnField fills the first two.
JsonValue FieldDrop::NewField(std::string_view kind, const std::string& name) {
    JsonValue v = JsonValue::MakeObject();
    v.Set("id", JsonValue::String(Guid::New().Hyphenated()));
    v.Set("name", JsonValue::String(name));
    v.Set("kind", JsonValue::String(std::string(kind)));
    if (kind == "printDate" || kind == "bestBefore")
        v.Set("format", JsonValue::String("dd.MM.yyyy"));
    if (kind == "printTime")
        v.Set("format", JsonValue::String("HH:mm"));
    if (kind == "bestBefore") {
        v.Set("offsetAmount", JsonValue::Integer(12));
        v.Set("offsetUnit", JsonValue::String("months"));
    }
    if (kind == "counter") {
        v.Set("start", JsonValue::Integer(1));
        v.Set("step", JsonValue::Integer(1));
        v.Set("digits", JsonValue::Integer(4));
    }
    if (kind == "column") {
        v.Set("column", JsonValue::String(""));
        v.Set("sample", JsonValue::String(""));
    }
    if (kind == "honestSign")
        v.Set("gtin", JsonValue::String(""));
    return v;
}

// Tokens are built from names, so two variables of one name could not be told apart in a text.
// Numbering starts at 2: with "Счётчик" and "Счётчик 2" on the label, the next is "Счётчик 3". The
// comparison is exact, letter case included.
std::string FieldDrop::UniqueName(const JsonValue& document, std::string_view proposed) {
    std::vector<std::string> names;
    for (const JsonValue* variable : DocumentFields::List(document))
        names.push_back(TextOr(*variable, "name"));
    auto taken = [&](const std::string& name) {
        return std::find(names.begin(), names.end(), name) != names.end();
    };
    std::string name(proposed);
    for (int n = 2; taken(name); ++n)
        name = std::string(proposed) + " " + std::to_string(n);
    return name;
}

// Braces and control characters are dropped from the column's heading before it becomes a field
// name; the field's "column" keeps the heading unchanged.
std::string FieldDrop::NameForColumn(std::string_view column) {
    std::string kept;
    Utf8::ForEachCodePoint(column, [&](char32_t c) {
        if (c != '{' && c != '}' && !DocumentText::IsControl(c))
            Utf8::Append(kept, c);
    });
    // Trimmed before the cut so that leading blanks do not use up the limit, and again after it
    // because the cut can end on a blank: "ab cd" cut to 3 units leaves "ab ".
    std::string name =
        TextForms::TrimWhiteSpace(CutUtf16(TextForms::TrimWhiteSpace(kept), kMaxFieldName));
    return name.empty() ? "Столбец" : name;
}

// Decides what part of a text the new token takes over. One field already there is swapped, and
// the text around it stays. With none, the token replaces the value after the first colon, or the
// whole text if there is no colon. With several, the text comes back unchanged and flagged, since
// the choice is the user's.
FieldDrop::TextChange FieldDrop::TextAfterDrop(std::string_view text,
                                               const std::vector<std::string>& tokens,
                                               std::string_view token) {
    const std::vector<std::string> present = Present(text, tokens);
    if (present.size() > 1)
        return {std::string(text), true};
    if (present.size() == 1)
        return {TextForms::ReplaceAll(text, present[0], token), false};
    const size_t colon = text.find(':');
    if (colon == std::string_view::npos)
        return {std::string(token), false};
    size_t value = colon + 1;
    // The value ends at its own line's end, and the lines below are kept. When no line break
    // follows, find_first_of gives npos and min turns it into the text's length.
    const size_t end = std::min(text.find_first_of("\r\n", value), text.size());
    size_t kept = value;
    // Blanks after the colon stay as typed. In "Price: 10\nkg" the colon is at 5, so value is 6,
    // kept 7 and end 9: the result is "Price: ", the token, then "\nkg".
    while (kept < end && (text[kept] == ' ' || text[kept] == '\t'))
        ++kept;
    std::string out(text.substr(0, kept));
    // Nothing separated the label from its value, as in "Price:10", so one space is put before the
    // token.
    if (kept == value)
        out += ' ';
    out += token;
    out += text.substr(end);
    return {out, false};
}

// A name with neither prefix is taken as a column's heading. Changes the document only on the
// paths that return success.
FieldDrop::Outcome FieldDrop::Apply(JsonValue& document, const Request& request) {
    if (request.name.rfind(kHonestPrefix, 0) == 0)
        return Refused("");  // marking codes come with their own store
    const bool variable = request.name.rfind(kVariablePrefix, 0) == 0;
    Field field;
    if (variable) {
        std::optional<Field> found =
            VariableField(document, std::string_view(request.name).substr(kVariablePrefix.size()));
        if (!found)
            return Refused("");
        field = std::move(*found);
    } else {
        // Throws InvalidDataError for an unusable heading or a label with no room for another
        // field; the document is still untouched then.
        field = ColumnField(document, request.name, request.value);
    }
    const std::string token = DocumentFields::Token(field.name);
    const std::string shown = variable ? field.name : field.column;

    if (!request.target.element) {
        const JsonValue* daduz = document.Find("daduz");
        const double width = daduz ? Number(*daduz, "widthMM") : 0;
        const double height = daduz ? Number(*daduz, "heightMM") : 0;
        JsonValue element = request.newText;
        element.Set("text", JsonValue::String(token));
        element.Set("name", JsonValue::String(field.name));
        // The new box is never larger than the label, which also keeps the upper bounds of the
        // clamps below from going negative.
        const double w = std::min(Number(element, "widthMM"), width);
        const double h = std::min(Number(element, "heightMM"), height);
        element.Set("widthMM", JsonValue::Number(w));
        element.Set("heightMM", JsonValue::Number(h));
        // The box starts 2 mm left of and above the drop point, then is pushed back inside the
        // label. On a label 58 wide with a box 30 wide, a drop at x = 50 gives 48, clamped to 28;
        // a drop at x = 1 gives 0.
        element.Set("xMM", JsonValue::Number(
                               Round2(std::clamp(request.target.xMM - 2, 0.0, std::max(0.0, width - w)))));
        element.Set("yMM", JsonValue::Number(
                               Round2(std::clamp(request.target.yMM - 2, 0.0, std::max(0.0, height - h)))));
        // Copied now because the element is moved into the array before the outcome is built.
        const std::string id = TextOr(element, "id");
        if (field.made)
            Variables(document).Push(std::move(*field.made));
        // Looked up after Variables has run, since that call can add a member to the same document
        // and an earlier pointer might not survive it.
        JsonValue* elements = document.Find("elements");
        if (!elements || !elements->IsArray())
            elements = &document.Set("elements", JsonValue::MakeArray());
        elements->Push(std::move(element));
        const std::string message = variable ? "Добавлен текст «" + field.name + "»"
                                             : "Добавлен текст из столбца «" + field.column + "»";
        return {true, message + ". " + KeyHints::kUndo, id};
    }

    // The drop names its element by id, and that element may have gone from the document in the
    // meantime. This is thrown, not returned as a refusal.
    JsonValue* element = ElementById(document, *request.target.element);
    if (!element)
        throw PraloError("STALE_TEXT", "");
    const std::string name = TextOr(*element, "name");
    // The slot is the key that holds the element's value, "text" or "barcodeValue" below; an
    // element without one cannot show a field.
    const std::optional<std::string_view> slot = DocumentFields::Slot(*element);
    if (!slot)
        return Refused(variable ? "Данные ставятся только на текст или штрихкод."
                                : "Поле ставится только на текст или штрихкод.");
    if (!AuthoringValues::Editable(*element))
        return Refused("«" + name + "» заблокирован. Снимите блокировку в «Слоях»");
    const std::string before = TextOr(*element, *slot);
    // Read from the document, where a field made by this drop is not yet listed: only tokens of
    // earlier variables count as present.
    const std::vector<std::string> tokens = VariableTokens(document);
    const std::vector<std::string> present = Present(before, tokens);
    std::string after;
    if (*slot == "text") {
        TextChange change = TextAfterDrop(before, tokens, token);
        if (change.several)
            return Refused(SeveralFieldsInText(name));
        after = std::move(change.text);
    } else if (present.size() > 1 && !variable) {
        return Refused("В «" + name + "» несколько полей. Измените их в «Свойствах»");
    } else {
        // In a barcode, a column swaps the single token and keeps the characters around it: "01"
        // and token A become "01" and token B. A variable takes over the whole value, even one
        // with several fields, and so does a column when no token is there.
        after = present.size() == 1 && !variable
                    ? TextForms::ReplaceAll(before, present[0], token)
                    : token;
    }
    // The same field dropped again where it already stands: nothing to change, so no message and
    // no undo step is announced.
    if (after == before)
        return Refused("");
    // Without both callbacks the variable goes into the barcode untried.
    if (*slot == "barcodeValue" && variable && request.barcodes.encode && request.variableValue) {
        // The barcode must be able to draw what the variable gives now.
        const JsonValue& record = field.made ? *field.made : *field.record;
        // Tried on a copy, so a value the barcode rejects leaves the label's element as it is.
        JsonValue trial = *element;
        trial.Set("barcodeValue", JsonValue::String(request.variableValue(record)));
        std::optional<std::string> reason;
        try {
            request.barcodes.encode(trial);
        } catch (const PraloError& error) {
            reason = PraloError::PlainReason(error);
        } catch (const InvalidDataError& error) {
            reason = PraloError::PlainReason(error);
        } catch (const std::invalid_argument& error) {
            reason = PraloError::PlainReason(error);
        }
        if (reason)
            return Refused("«" + name + "» не подходит для «" + Title(request.barcodes, *element) +
                           "»: " + *reason);
    }
    // A table not read yet tells nothing of its cells: the drop goes in unchecked, and the
    // barcode's own checks judge the values when they are there.
    if (*slot == "barcodeValue" && !variable && request.table) {
        std::string failure;
        const std::optional<std::string> good =
            GoodCell(*element, request.table, field.column, request.barcodes, failure);
        // A missing encode also makes GoodCell give none, but that is no verdict on the column, so
        // the drop is refused only when there was an encoder to ask.
        if (request.barcodes.encode && !good)
            return Refused("Столбец «" + field.column + "» не подходит для «" +
                           Title(request.barcodes, *element) + "»" +
                           (failure.empty() ? "." : " (" + failure + ")."));
        // The sample becomes a cell known to encode, in place of the dropped one. Only a new
        // record is changed: a column field already on the label may serve other elements and
        // keeps its sample.
        if (good && field.made)
            field.made->Set("sample", JsonValue::String(CutUtf16(*good, kMaxSample)));
    }
    std::string message;
    if (variable) {
        message = "«" + name + "» теперь показывает «" + field.name + "»";
    } else if (present.size() == 1) {
        // The replaced field is named by its token without the first and last characters.
        message = "«" + name + "» теперь берёт «" + field.column + "» вместо «" +
                  present[0].substr(1, present[0].size() - 2) + "»";
    } else {
        message = "«" + name + "» теперь берёт «" + field.column + "»";
    }
    const std::string id = TextOr(*element, "id");
    // Written before Variables runs: `element` points into the document, and that call may add a
    // member to it.
    element->Set(*slot, JsonValue::String(after));
    if (field.made)
        Variables(document).Push(std::move(*field.made));
    return {true, message + ". " + KeyHints::kUndo, id};
}

}  // namespace daduz
