/*
 * Turns a data file into a TableData, choosing the reader by the extension of its name. Read hands
 * CSV and XLSX to the table and workbook readers, while JSON is loaded through JsonBytes and
 * passed to FromJson. That method first collects the columns from the keys of the rows, then fills
 * the cells through Cell. Its limits are checked before a cell is made, and a refusal leaves as an
 * exception, with no partial table.
 */
#include "output/AutoData.h"

#include <memory>
#include <unordered_set>

#include "core/base/Errors.h"
#include "core/base/TextForms.h"
#include "core/json/JsonReader.h"
#include "core/json/JsonWriter.h"
#include "core/json/StrictJson.h"
#include "core/storage/Paths.h"
#include "data/TableReader.h"
#include "data/Workbook.h"

namespace daduz {

namespace {

bool EndsWith(std::string_view text, std::string_view end) {
    // The size test comes first because the subtraction is unsigned and would wrap for a text
    // shorter than the ending.
    return text.size() >= end.size() && text.substr(text.size() - end.size()) == end;
}

std::string JsonBytes(const std::string& path) {
    const auto tooLarge = [] { return std::make_exception_ptr(InvalidDataError(AutoData::kTooLarge)); };
    const auto changed = [&] {
        return std::make_exception_ptr(IoError("Файл данных изменился во время чтения: " + path));
    };
    const auto folder = [&] { return std::make_exception_ptr(IoError("Это папка, а не файл: " + path)); };
    return *Paths::ReadBounded(path, size_t(AutoData::kMaxJsonBytes), tooLarge, changed, folder, false);
}

}  // namespace

std::string AutoData::Cell(const JsonValue* value) {
    if (value == nullptr || value->IsNull()) return "";
    if (value->IsString()) return value->AsString();
    return JsonWriter::Compact(*value);
}

TableData AutoData::FromJson(std::string_view bytes) {
    if (bytes.size() > size_t(kMaxJsonBytes)) throw InvalidDataError(kTooLarge);
    const JsonValue root = JsonReader::Parse(bytes);
    // A row naming a column twice would print with whichever value a reader keeps: refused,
    // as every JSON file the program reads refuses it.
    StrictJson::RejectDuplicateKeys(root, [](const std::string& key) {
        return std::make_exception_ptr(
            InvalidDataError("В файле данных повторяется поле «" + TextForms::PlainLine(key, 80) + "»"));
    });
    const JsonValue* rows = nullptr;
    if (root.IsArray()) {
        rows = &root;
    } else if (root.IsObject()) {
        const JsonValue* member = root.Find("rows");
        if (member != nullptr && member->IsArray()) rows = member;
    }
    if (rows == nullptr) throw InvalidDataError(kNoList);
    // Members are read below without another check, so a row that is not an object has to be
    // refused first.
    for (const JsonValue& row : rows->Items()) {
        if (!row.IsObject()) throw InvalidDataError(kNotObject);
    }
    const size_t count = rows->Items().size();
    // The row limit also keeps the product below small: 100,000 rows may have 10 columns, and an
    // 11th makes 1,100,000 cells, which is over kMaxCells.
    if (count > size_t(kMaxRows)) throw InvalidDataError(kTooBig);
    std::vector<std::string> columns;
    std::unordered_set<std::string> seen;
    for (const JsonValue& row : rows->Items()) {
        for (const JsonMember& member : row.Members()) {
            std::string name(*member.first);
            // Columns stand in the order they first appear: [{"a":1},{"b":2,"a":3}] gives a, b,
            // and the rows "1", "" and "3", "2".
            if (seen.insert(name).second) {
                columns.push_back(std::move(name));
                // Checked as the columns grow: a wide file is refused before its cells are made.
                if (count * columns.size() > size_t(kMaxCells)) throw InvalidDataError(kTooBig);
            }
        }
    }
    std::vector<TableData::Row> cells;
    cells.reserve(count);
    std::vector<int32_t> sourceRows;
    sourceRows.reserve(count);
    for (size_t r = 0; r < count; ++r) {
        const JsonValue& row = rows->Items()[r];
        TableData::Row out;
        out.reserve(columns.size());
        for (const std::string& column : columns) out.push_back(Cell(row.Find(column)));
        cells.push_back(std::move(out));
        sourceRows.push_back(int32_t(r) + 1);
    }
    return TableData::Make(std::move(columns), std::move(cells), std::move(sourceRows), 0, "");
}

TableData AutoData::Read(const std::string& path, std::stop_token stop) {
    // The lower-cased copy serves only the extension tests; the readers get the path as given,
    // since file names can differ by case.
    const std::string lower = TextForms::LowerAscii(path);
    if (EndsWith(lower, ".csv")) {
        return TableReader::CSV(TableReader::ReadCsvFile(path, stop), std::nullopt, "auto", true,
                                stop, nullptr, 1);
    }
    if (EndsWith(lower, ".xlsx")) {
        Workbook book(Paths::Selection::Make(path, false), stop);
        // Disposes the book on the way out, whether Read returns a table or throws; the returned
        // table is built before this destructor runs.
        struct Closing {
            Workbook& book;
            ~Closing() { book.Dispose(); }
        } closing{book};
        if (book.Sheets().empty()) throw InvalidDataError("В книге нет листов.");
        return book.Read(book.Sheets().front().Path, stop, nullptr, true, 1);
    }
    if (EndsWith(lower, ".json")) return FromJson(JsonBytes(path));
    throw InvalidDataError(kKind);
}

}  // namespace daduz
