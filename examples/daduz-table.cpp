// Reads a CSV file or one sheet of an XLSX book as the program imports tables and prints
// the table (columns, rows, their source row numbers, withheld cells) and how it was read
// as compact JSON; `sheets` lists a book's sheets. A refused file prints its Russian
// message and exits 1.
//
//   daduz-table read FILE [--sheet NAME] [--first-row N] [--no-header]
//   daduz-table sheets FILE
//   daduz-table library put FILE NAME | list | read --name NAME | remove --name NAME
//   daduz-table google LINK
//
// `library` works on the program's own data library in the profile folder; `google`
// downloads a shared or published Google Sheets table and prints it as read.
#include <charconv>
#include <cstdio>
#include <exception>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>

#include "core/base/Errors.h"
#include "core/culture/R.h"
#include "core/json/Json.h"
#include "core/json/JsonWriter.h"
#include "core/storage/Paths.h"
#include "data/DataLibrary.h"
#include "data/GoogleSheets.h"
#include "data/TableReader.h"
#include "data/Workbook.h"

namespace {

using namespace daduz;

struct Options {
    std::string command;
    std::string file;
    std::optional<std::string> sheet;
    std::string action;  // library: put, list, read, remove
    std::string name;
    int32_t firstRow = 1;
    bool header = true;
};

std::optional<Options> Parse(int argc, char** argv, std::string& refusal) {
    if (argc < 3)
        return std::nullopt;
    Options o;
    o.command = argv[1];
    if (o.command == "google") {
        if (argc != 3)
            return std::nullopt;
        o.file = argv[2];
        return o;
    }
    if (o.command == "library") {
        o.action = argv[2];
        if (o.action == "list" && argc == 3)
            return o;
        if (o.action == "put" && argc == 5) {
            o.file = argv[3];
            o.name = argv[4];
            return o;
        }
        if ((o.action == "read" || o.action == "remove") && argc == 5 &&
            std::string_view(argv[3]) == "--name") {
            o.name = argv[4];
            return o;
        }
        return std::nullopt;
    }
    o.file = argv[2];
    if (o.command != "read" && o.command != "sheets")
        return std::nullopt;
    for (int i = 3; i < argc; ++i) {
        const std::string_view arg = argv[i];
        if (o.command == "read" && arg == "--no-header") {
            o.header = false;
        } else if (o.command == "read" && arg == "--sheet" && i + 1 < argc) {
            o.sheet = argv[++i];
        } else if (o.command == "read" && arg == "--first-row" && i + 1 < argc) {
            const std::string_view n = argv[++i];
            const auto [end, ec] = std::from_chars(n.data(), n.data() + n.size(), o.firstRow);
            if (ec != std::errc() || end != n.data() + n.size()) {
                refusal = "Первая строка должна быть целым числом.";
                return std::nullopt;
            }
        } else {
            return std::nullopt;
        }
    }
    return o;
}

bool IsBook(const std::string& file) {
    std::string extension = std::filesystem::path(file).extension().string();
    for (char& c : extension)
        c = static_cast<char>(c >= 'A' && c <= 'Z' ? c - 'A' + 'a' : c);
    return extension == ".xlsx";
}

JsonValue Texts(const std::vector<std::string>& texts) {
    JsonValue array = JsonValue::MakeArray();
    for (const std::string& text : texts)
        array.Items().push_back(JsonValue::String(text));
    return array;
}

JsonValue Optional(const std::optional<std::string>& text) {
    return text ? JsonValue::String(*text) : JsonValue::Null();
}

JsonValue TableJson(const TableData& table) {
    JsonValue rows = JsonValue::MakeArray();
    for (const TableData::Row& row : table.Rows())
        rows.Items().push_back(Texts(row));
    JsonValue numbers = JsonValue::MakeArray();
    for (int32_t n : table.SourceRows())
        numbers.Items().push_back(JsonValue::Integer(n));
    JsonValue withheld = JsonValue::MakeArray();
    for (const auto& [cell, text] : table.WithheldCells()) {
        JsonValue item = JsonValue::MakeObject();
        item.Set("Row", JsonValue::Integer(cell.first));
        item.Set("Column", JsonValue::Integer(cell.second));
        item.Set("Text", JsonValue::String(text));
        withheld.Items().push_back(std::move(item));
    }
    JsonValue out = JsonValue::MakeObject();
    out.Set("Columns", Texts(table.Columns()));
    out.Set("Rows", std::move(rows));
    out.Set("SourceRows", std::move(numbers));
    out.Set("Sheet", JsonValue::String(table.Sheet()));
    out.Set("MissingFormulaValues", JsonValue::Integer(table.MissingFormulaValues()));
    out.Set("ErrorCells", JsonValue::Integer(table.ErrorCells()));
    out.Set("WithheldCells", std::move(withheld));
    if (const auto& import = table.Import()) {
        JsonValue options = JsonValue::MakeObject();
        options.Set("Kind", Optional(import->Kind));
        options.Set("SheetPath", Optional(import->SheetPath));
        options.Set("SheetName", Optional(import->SheetName));
        options.Set("Encoding", Optional(import->Encoding));
        options.Set("Delimiter", Optional(import->Delimiter));
        options.Set("Header", JsonValue::Bool(import->Header));
        options.Set("FirstRow", JsonValue::Integer(import->FirstRow));
        out.Set("Import", std::move(options));
    }
    return out;
}

TableData ReadFile(const std::string& path) {
    if (IsBook(path)) {
        Workbook book(Paths::Selection::Make(path, false));
        return book.Read(book.Sheets().front().Path, {}, nullptr, true, 1);
    }
    return TableReader::CSV(TableReader::ReadCsvFile(path), std::nullopt, "auto", true, {},
                            nullptr, 1);
}

int RunLibrary(const Options& o) {
    DataLibrary library(Paths::At("runtime/profile"));
    if (const auto& error = library.Store().LoadError())
        throw InvalidDataError(*error);
    const auto named = [&]() {
        for (const JsonValue& record : library.Records())
            if (record.Find("name")->AsString() == o.name)
                return record;
        throw InvalidDataError("В библиотеке нет набора «" + o.name + "».");
    };
    if (o.action == "list") {
        JsonValue items = JsonValue::MakeArray();
        for (const JsonValue& record : library.Records())
            items.Push(record);
        std::printf("%s\n", JsonWriter::Compact(items).c_str());
    } else if (o.action == "put") {
        const std::string path = std::filesystem::absolute(o.file).lexically_normal().string();
        const JsonValue record = library.Put(ReadFile(path), path, o.name, std::nullopt);
        std::printf("%s\n", JsonWriter::Compact(record).c_str());
    } else if (o.action == "read") {
        std::printf("%s\n", JsonWriter::Compact(TableJson(library.Read(named()))).c_str());
    } else {
        library.RemoveMany({named().Find("id")->AsString()});
    }
    return 0;
}

int Run(const Options& o) {
    if (o.command == "library")
        return RunLibrary(o);
    if (o.command == "google") {
        const std::string bytes = GoogleSheets::DownloadWithin(o.file, {});
        const TableData table =
            TableReader::CSV(bytes, std::nullopt, "auto", true, {}, nullptr, 1);
        std::printf("%s\n", JsonWriter::Compact(TableJson(table)).c_str());
        return 0;
    }
    const std::string path = std::filesystem::absolute(o.file).lexically_normal().string();
    if (!IsBook(path)) {
        if (o.command == "sheets")
            throw InvalidDataError("Листы есть только у книги XLSX.");
        const std::string bytes = TableReader::ReadCsvFile(path);
        const TableData table =
            TableReader::CSV(bytes, std::nullopt, "auto", o.header, {}, nullptr, o.firstRow);
        std::printf("%s\n", JsonWriter::Compact(TableJson(table)).c_str());
        return 0;
    }
    Workbook book(Paths::Selection::Make(path, false));
    if (o.command == "sheets") {
        JsonValue sheets = JsonValue::MakeArray();
        for (const Workbook::Sheet& sheet : book.Sheets()) {
            JsonValue item = JsonValue::MakeObject();
            item.Set("Name", JsonValue::String(sheet.Name));
            item.Set("Path", JsonValue::String(sheet.Path));
            sheets.Items().push_back(std::move(item));
        }
        std::printf("%s\n", JsonWriter::Compact(sheets).c_str());
        return 0;
    }
    const Workbook::Sheet* chosen = &book.Sheets().front();
    if (o.sheet) {
        chosen = nullptr;
        for (const Workbook::Sheet& sheet : book.Sheets())
            if (sheet.Name == *o.sheet)
                chosen = &sheet;
        if (!chosen)
            throw InvalidDataError("В книге нет листа «" + *o.sheet + "».");
    }
    const TableData table = book.Read(chosen->Path, {}, nullptr, o.header, o.firstRow);
    std::printf("%s\n", JsonWriter::Compact(TableJson(table)).c_str());
    return 0;
}

}  // namespace

int main(int argc, char** argv) {
    std::string refusal;
    const std::optional<Options> options = Parse(argc, argv, refusal);
    if (!options) {
        if (!refusal.empty())
            std::fprintf(stderr, "%s\n", refusal.c_str());
        else
            std::fprintf(stderr,
                         "usage: %s read FILE [--sheet NAME] [--first-row N] [--no-header]\n"
                         "       %s sheets FILE.xlsx\n"
                         "       %s library put FILE NAME | list | read --name NAME | remove --name NAME\n"
                         "       %s google LINK\n",
                         argv[0], argv[0], argv[0], argv[0]);
        return 2;
    }
    try {
        return Run(*options);
    } catch (const PraloError& e) {
        std::fprintf(stderr, "%s: %s\n", e.Code().c_str(), R::Error(&e).c_str());
    } catch (const std::exception& e) {
        std::fprintf(stderr, "%s\n", e.what());
    }
    return 1;
}
