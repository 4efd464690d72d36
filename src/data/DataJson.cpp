/*
 * Turns a table into compact JSON text and back. Writing appends straight to one string in a fixed
 * key order, without building a JSON tree. Reading parses strictly, refuses unknown keys, converts
 * each member into the table's shared lists, adds the join conflicts and validates the finished
 * table last. A separate check tells beforehand whether a table would survive the round trip
 * unchanged. The writer, the reader's key lists and that check have to change together when a
 * property is added.
 */
#include "data/DataJson.h"

#include <algorithm>
#include <charconv>
#include <initializer_list>
#include <limits>

#include "core/base/Errors.h"
#include "core/base/Utf8.h"
#include "core/json/JsonWriter.h"
#include "core/json/StrictJson.h"

namespace daduz {

const char DataJson::kUnknownProperty[] = "Неизвестные поля таблицы";
const char DataJson::kMalformed[] = "Неверный формат набора данных";

namespace {

// Marked noreturn so that the code after a failed check can rely on the type or value just tested.
[[noreturn]] void Malformed() {
    throw InvalidDataError(DataJson::kMalformed);
}

void Text(std::string_view text, std::string& out) {
    JsonWriter::String(text, out);
}

void Texts(const TableData::Texts& texts, std::string& out) {
    out += '[';
    for (size_t i = 0; i < texts.size(); ++i) {
        if (i)
            out += ',';
        Text(texts[i], out);
    }
    out += ']';
}

void Numbers(const TableData::Numbers& numbers, std::string& out) {
    out += '[';
    for (size_t i = 0; i < numbers.size(); ++i) {
        if (i)
            out += ',';
        out += std::to_string(numbers[i]);
    }
    out += ']';
}

void OptionalText(const std::optional<std::string>& text, std::string& out) {
    if (text)
        Text(*text, out);
    else
        out += "null";
}

// Names must match exactly, including case. Missing names are not reported here; each reader
// decides what absence means.
void RefuseUnknown(const JsonValue& object, std::initializer_list<std::string_view> names) {
    for (const JsonMember& member : object.Members()) {
        bool known = false;
        for (std::string_view name : names)
            known = known || *member.first == name;
        if (!known)
            throw InvalidDataError(DataJson::kUnknownProperty);
    }
}

// The range is tested before the cast, which would otherwise change the value: 2147483647 passes
// and 2147483648 is refused.
int32_t Int32(const JsonValue& value) {
    if (!value.IsNumber())
        Malformed();
    const std::optional<int64_t> number = value.ToInt64();
    if (!number || *number < std::numeric_limits<int32_t>::min() ||
        *number > std::numeric_limits<int32_t>::max())
        Malformed();
    return static_cast<int32_t>(*number);
}

// One item of another type, null included, refuses the whole list; nothing is skipped or
// converted.
TableData::Texts TextList(const JsonValue& value) {
    if (!value.IsArray())
        Malformed();
    TableData::Texts texts;
    texts.reserve(value.Size());
    for (const JsonValue& item : value.Items()) {
        if (!item.IsString())
            Malformed();
        texts.push_back(item.AsString());
    }
    return texts;
}

TableData::Numbers NumberList(const JsonValue& value) {
    if (!value.IsArray())
        Malformed();
    TableData::Numbers numbers;
    numbers.reserve(value.Size());
    for (const JsonValue& item : value.Items())
        numbers.push_back(Int32(item));
    return numbers;
}

// Absent and null both read as none, as the stored form allows for these properties.
const JsonValue* Present(const JsonValue& object, std::string_view key) {
    // Members read with plain Find instead, such as the counts and Header, may be absent but not
    // null: a null there fails the type check.
    const JsonValue* value = object.Find(key);
    return value && !value->IsNull() ? value : nullptr;
}

std::optional<std::string> OptionalTextOf(const JsonValue& object, std::string_view key) {
    const JsonValue* value = Present(object, key);
    if (!value)
        return std::nullopt;
    if (!value->IsString())
        Malformed();
    return value->AsString();
}

TableImportOptions ImportOf(const JsonValue& value) {
    if (!value.IsObject())
        Malformed();
    RefuseUnknown(value, {"Kind", "SheetPath", "SheetName", "Encoding", "Delimiter", "Header",
                          "FirstRow"});
    TableImportOptions import;
    import.Kind = OptionalTextOf(value, "Kind");
    import.SheetPath = OptionalTextOf(value, "SheetPath");
    import.SheetName = OptionalTextOf(value, "SheetName");
    import.Encoding = OptionalTextOf(value, "Encoding");
    import.Delimiter = OptionalTextOf(value, "Delimiter");
    // When Header or FirstRow is absent, the default of TableImportOptions stays in force.
    if (const JsonValue* header = value.Find("Header")) {
        if (!header->IsBool())
            Malformed();
        import.Header = header->AsBool();
    }
    if (const JsonValue* first = value.Find("FirstRow"))
        import.FirstRow = Int32(*first);
    return import;
}

}  // namespace

std::string DataJson::Write(const TableData& table) {
    // Room for the worst usual case, two-byte letters written as six-byte escapes, so the
    // text is not copied as it grows; pages never written are never touched.
    size_t text = 256;
    // Three times the byte length covers two bytes becoming six, and the extra 3 covers two quotes
    // and a comma. A column name of four two-byte letters takes 8 bytes, so it counts as 8 * 3 + 3
    // = 27.
    for (const std::string& column : table.Columns())
        text += column.size() * 3 + 3;
    for (const auto& row : table.Rows()) {
        text += 16;
        for (const std::string& cell : row)
            text += cell.size() * 3 + 3;
    }
    std::string out;
    // The cap limits only the memory reserved up front. The text itself is not cut at kLargest,
    // the limit that Read passes to the parser.
    out.reserve(std::min(text, kLargest + 1));
    out += "{\"Columns\":";
    Texts(table.Columns(), out);
    out += ",\"Rows\":[";
    const auto& rows = table.Rows();
    for (size_t r = 0; r < rows.size(); ++r) {
        if (r)
            out += ',';
        Texts(rows[r], out);
    }
    out += "],\"SourceRows\":";
    Numbers(table.SourceRows(), out);
    out += ",\"MissingFormulaValues\":" + std::to_string(table.MissingFormulaValues());
    out += ",\"Sheet\":";
    Text(table.Sheet(), out);
    out += ",\"SourceIndices\":";
    // An absent list is written as null and an empty one as [], so Read can tell the two apart.
    if (table.SourceIndices())
        Numbers(*table.SourceIndices(), out);
    else
        out += "null";
    out += ",\"SourceSchema\":";
    if (table.SourceSchema())
        Texts(*table.SourceSchema(), out);
    else
        out += "null";
    out += ",\"Import\":";
    if (const auto& import = table.Import()) {
        out += "{\"Kind\":";
        OptionalText(import->Kind, out);
        out += ",\"SheetPath\":";
        OptionalText(import->SheetPath, out);
        out += ",\"SheetName\":";
        OptionalText(import->SheetName, out);
        out += ",\"Encoding\":";
        OptionalText(import->Encoding, out);
        out += ",\"Delimiter\":";
        OptionalText(import->Delimiter, out);
        out += ",\"Header\":";
        out += import->Header ? "true" : "false";
        out += ",\"FirstRow\":" + std::to_string(import->FirstRow) + "}";
    } else {
        out += "null";
    }
    out += ",\"ErrorCells\":" + std::to_string(table.ErrorCells());
    out += ",\"JoinConflicts\":{";
    bool first = true;
    // JSON object keys must be strings, so the row number is written in quotes: row 7 becomes "7".
    // Read parses it back into a number.
    for (const auto& [row, text] : table.JoinConflicts()) {
        if (!first)
            out += ',';
        first = false;
        Text(std::to_string(row), out);
        out += ':';
        Text(text, out);
    }
    // Tables come to the library straight from the readers: nothing is withheld in them.
    out += "},\"WithheldCells\":{}}";
    return out;
}

// Write puts out an empty WithheldCells whatever the table holds, so a table with withheld cells
// would lose them. All texts must also be valid UTF-8, as JSON text requires. A new text property
// in Write needs its check here.
bool DataJson::ReadsBackAsWritten(const TableData& table) {
    if (!table.WithheldCells().empty())
        return false;
    const auto valid = [](const TableData::Texts& texts) {
        return std::all_of(texts.begin(), texts.end(),
                           [](const std::string& t) { return Utf8::IsValid(t); });
    };
    if (!valid(table.Columns()) || !Utf8::IsValid(table.Sheet()) ||
        (table.SourceSchema() && !valid(*table.SourceSchema())))
        return false;
    for (const auto& [row, text] : table.JoinConflicts())
        if (!Utf8::IsValid(text))
            return false;
    // The list holds pointers to the optionals, so no text is copied; an option that is not set
    // passes.
    if (const auto& import = table.Import())
        for (const std::optional<std::string>* text :
             {&import->Kind, &import->SheetPath, &import->SheetName, &import->Encoding,
              &import->Delimiter})
            if (*text && !Utf8::IsValid(**text))
                return false;
    return std::all_of(table.Rows().begin(), table.Rows().end(), valid);
}

TableData DataJson::Read(std::string_view bytes) {
    // The parser is given functions that make the exception, all with the same text, so callers
    // see one message whichever of them it uses.
    const auto malformed = [] { return std::make_exception_ptr(InvalidDataError(kMalformed)); };
    JsonValue root;
    try {
        root = StrictJson::ParseObject(
            bytes, kLargest,
            {malformed, [](const std::string&) {
                 return std::make_exception_ptr(InvalidDataError(kMalformed));
             },
             malformed});
    } catch (const JsonFormatError&) {
        Malformed();
    }
    // Checked before any member is converted, so an unknown key is reported even if a known one is
    // malformed as well.
    RefuseUnknown(root, {"Columns", "Rows", "SourceRows", "MissingFormulaValues", "Sheet",
                         "SourceIndices", "SourceSchema", "Import", "ErrorCells",
                         "JoinConflicts", "WithheldCells"});
    // Stays a null pointer when the member is absent or null, as do the other shared lists below.
    // An empty array gives a list with no items instead.
    TableData::SharedTexts columns;
    if (const JsonValue* value = Present(root, "Columns"))
        columns = std::make_shared<const TableData::Texts>(TextList(*value));
    TableData::SharedRows rows;
    if (const JsonValue* value = Present(root, "Rows")) {
        if (!value->IsArray())
            Malformed();
        std::vector<TableData::Row> list;
        list.reserve(value->Size());
        for (const JsonValue& row : value->Items())
            list.push_back(TextList(row));
        rows = std::make_shared<const std::vector<TableData::Row>>(std::move(list));
    }
    TableData::SharedNumbers sourceRows;
    if (const JsonValue* value = Present(root, "SourceRows"))
        sourceRows = std::make_shared<const TableData::Numbers>(NumberList(*value));
    const JsonValue* missing = root.Find("MissingFormulaValues");
    const int32_t missingFormulaValues = missing ? Int32(*missing) : 0;
    // Absent and null both become an empty sheet name; Write always puts out a string here.
    const std::string sheet = OptionalTextOf(root, "Sheet").value_or("");
    TableData::SharedNumbers sourceIndices;
    if (const JsonValue* value = Present(root, "SourceIndices"))
        sourceIndices = std::make_shared<const TableData::Numbers>(NumberList(*value));
    TableData::SharedTexts sourceSchema;
    if (const JsonValue* value = Present(root, "SourceSchema"))
        sourceSchema = std::make_shared<const TableData::Texts>(TextList(*value));
    std::optional<TableImportOptions> import;
    if (const JsonValue* value = Present(root, "Import"))
        import = ImportOf(*value);
    const JsonValue* errors = root.Find("ErrorCells");
    const int32_t errorCells = errors ? Int32(*errors) : 0;
    // Int32 lets negative numbers through because other lists and FirstRow use it too, so the two
    // counts are checked separately.
    if (missingFormulaValues < 0 || errorCells < 0)
        Malformed();

    auto conflicts = std::make_shared<TableData::ConflictMap>();
    if (const JsonValue* value = root.Find("JoinConflicts")) {
        if (!value->IsObject())
            Malformed();
        for (const JsonMember& member : value->Members()) {
            const std::string& key = *member.first;
            int32_t row = -1;
            // The whole key must be a non-negative 32-bit number: "12" passes, while "", "12a",
            // "-1" and "2147483648" are refused. Leading zeros are accepted, so "7" and "07" name
            // the same row and the later one wins.
            const auto [end, ec] = std::from_chars(key.data(), key.data() + key.size(), row);
            if (ec != std::errc() || end != key.data() + key.size() || row < 0 ||
                !member.second.IsString())
                Malformed();
            (*conflicts)[row] = member.second.AsString();
        }
    }
    // Accepts just the empty object that Write produces, or no member at all.
    if (const JsonValue* value = root.Find("WithheldCells")) {
        if (!value->IsObject() || value->Size() != 0)
            Malformed();
    }
    TableData table(std::move(columns), std::move(rows), std::move(sourceRows),
                    missingFormulaValues, sheet, std::move(sourceIndices),
                    std::move(sourceSchema), std::move(import), errorCells);
    // The constructor takes no conflicts, so they are added by WithJoin over the same row list.
    // This is skipped when there are none.
    if (!conflicts->empty())
        table = table.WithJoin(table.SharedRowList(), std::move(conflicts), nullptr);
    // Comes last so that it sees the table as it will be returned, with its conflicts in place.
    table.Validate();
    return table;
}

}  // namespace daduz
