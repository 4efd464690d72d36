// Reads a CSV file or one sheet of an XLSX book as the program imports tables and prints
// the table (columns, rows, their source row numbers, withheld cells) and how it was read
// as compact JSON; `sheets` lists a book's sheets. `join` joins extra tables to a main
// table as a label's sources are joined and prints the joined table, then each row's join
// message on a line of its own. `batch` makes one label document per chosen row (1-based
// positions in the table, all rows by default) in a folder and prints each file with its
// name and quantity; an element is bound with --bind ID=COLUMN, else to the column named
// like the element, else left as in the label. A refused file prints its Russian
// message and exits 1.
//
//   daduz-table read FILE [--sheet NAME] [--first-row N] [--no-header]
//   daduz-table sheets FILE
//   daduz-table library put FILE NAME | list | read --name NAME | remove --name NAME
//   daduz-table google LINK
//   daduz-table join MAIN [EXTRA...] [--visible A,B]
//   daduz-table batch LABEL.qx TABLE [--rows 1-20] [--out DIR] [--bind ID=COLUMN]...
//
// `library` works on the program's own data library in the profile folder; `google`
// downloads a shared or published Google Sheets table and prints it as read.
#include <charconv>
#include <chrono>
#include <cstdio>
#include <map>
#include <exception>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>

#include "StandardOutput.h"
#include "LabelRead.h"
#include "authoring/DocumentFiles.h"
#include "codes/FieldCounterNumbers.h"
#include "core/base/Errors.h"
#include "core/base/FileBytes.h"
#include "core/base/Guid.h"
#include "core/base/LinkCheck.h"
#include "core/culture/PrintClock.h"
#include "core/culture/R.h"
#include "core/document/DocumentFields.h"
#include "core/document/DocumentValues.h"
#include "core/document/Program.h"
#include "core/json/StrictJson.h"
#include "core/json/ValueRules.h"
#include "core/json/Json.h"
#include "core/json/JsonWriter.h"
#include "core/storage/Paths.h"
#include "core/storage/SafeFiles.h"
#include "data/BatchPreparation.h"
#include "data/DataLibrary.h"
#include "data/GoogleSheets.h"
#include "data/TableJoin.h"
#include "data/TableImportOptions.h"
#include "data/TableReader.h"
#include "data/Workbook.h"
#include "OutputFile.h"
#include "ProgramOpen.h"
#include "core/storage/PrivateStorage.h"
#include "render/build/BarcodeVisibleContent.h"
#include "render/build/SceneBuilder.h"
#include "render/build/SceneQuality.h"
#include "render/text/TextShaper.h"

namespace {

using namespace daduz;

// One parsed command line, with the defaults that hold when an option is not given. `extras` has
// two uses: the extra tables of `join` in the order given, or for `batch` the one table file at
// its front.
struct Options {
    std::string command;
    std::string file;
    std::optional<std::string> sheet;
    std::string action;  // library: put, list, read, remove
    std::string name;
    // Counted from 1. Only `read` can change it; the other commands read their tables from row 1.
    int32_t firstRow = 1;
    bool header = true;
    std::vector<std::string> extras;
    // No value means that every column of the main table is visible, which is not the same as an
    // empty text: `--visible ""` gives a list holding one empty name.
    std::optional<std::vector<std::string>> visible;
    std::optional<std::string> rows;
    std::string out;
    // Element id to column name. `Batch` keeps these pairs and adds its own for the remaining
    // elements.
    std::map<std::string, std::string> bindings;
};

// Empty parts are kept: "a,,b" gives "a", "" and "b", and an empty text gives one empty part, so
// the result always has at least one item.
std::vector<std::string> Split(std::string_view text, char separator) {
    std::vector<std::string> parts;
    size_t start = 0;
    while (true) {
        const size_t end = text.find(separator, start);
        parts.emplace_back(text.substr(start, end == std::string_view::npos ? end : end - start));
        if (end == std::string_view::npos)
            return parts;
        start = end + 1;
    }
}

// Returns no value in two cases that the caller tells apart by `refusal`: a text there is printed
// as it is, and an empty one means the usage is shown. Both end with exit code 2.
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
    // The library actions return from here with an exact argument count, so an extra argument
    // after any of them gives the usage instead of being ignored.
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
    if (o.command != "read" && o.command != "sheets" && o.command != "join" && o.command != "batch")
        return std::nullopt;
    int i = 3;
    if (o.command == "batch") {
        if (argc < 4)
            return std::nullopt;
        // The table is a required position, so it is taken before the loop and the options of
        // `batch` start at the fourth argument.
        o.extras.push_back(argv[3]);
        i = 4;
    }
    // An option that needs a value matches only when another argument follows it, so a trailing
    // `--sheet` falls to the last branch and shows the usage. `sheets` has no branch of its own,
    // so anything after its file does the same.
    for (; i < argc; ++i) {
        const std::string_view arg = argv[i];
        if (o.command == "join" && arg == "--visible" && i + 1 < argc) {
            o.visible = Split(argv[++i], ',');
        } else if (o.command == "join" && !arg.starts_with("--")) {
            o.extras.emplace_back(arg);
        } else if (o.command == "batch" && arg == "--rows" && i + 1 < argc) {
            o.rows = argv[++i];
        } else if (o.command == "batch" && arg == "--out" && i + 1 < argc) {
            o.out = argv[++i];
        } else if (o.command == "batch" && arg == "--bind" && i + 1 < argc) {
            const std::string_view bind = argv[++i];
            // Only the first equals sign divides the pair: "a=b=c" binds element "a" to column
            // "b=c". An empty id is refused, and when an id is given twice the later column
            // replaces the earlier one.
            const size_t equals = bind.find('=');
            if (equals == std::string_view::npos || equals == 0) {
                refusal = "Привязка задаётся как ID=СТОЛБЕЦ.";
                return std::nullopt;
            }
            o.bindings[std::string(bind.substr(0, equals))] = std::string(bind.substr(equals + 1));
        } else if (o.command == "read" && arg == "--no-header") {
            o.header = false;
        } else if (o.command == "read" && arg == "--sheet" && i + 1 < argc) {
            o.sheet = argv[++i];
        } else if (o.command == "read" && arg == "--first-row" && i + 1 < argc) {
            const std::string_view n = argv[++i];
            // The number must fill the whole argument, so "12x" is refused although 12 was read
            // from it. A value too large for 32 bits sets `ec`; a negative one parses and is
            // caught by the range check below.
            const auto [end, ec] = std::from_chars(n.data(), n.data() + n.size(), o.firstRow);
            if (ec != std::errc() || end != n.data() + n.size()) {
                refusal = "Первая строка должна быть целым числом.";
                return std::nullopt;
            }
            // Rows are counted from 1, as the import window counts them.
            if (o.firstRow < 1 || o.firstRow > TableImportOptions::kMaxSourceRow) {
                refusal = "Первая строка должна быть от 1 до 1 048 576.";
                return std::nullopt;
            }
        } else {
            return std::nullopt;
        }
    }
    return o;
}

// Only the name decides, not the contents. ASCII capitals are lowered first, so "A.XLSX" is a
// book, while every other extension, or none, is read as CSV.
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

// A setting that was not recorded becomes null, which keeps it apart from one recorded as an empty
// text.
JsonValue Optional(const std::optional<std::string>& text) {
    return text ? JsonValue::String(*text) : JsonValue::Null();
}

// The one form in which `read`, `google`, `library read` and `join` print a table, so a key
// renamed or removed here changes the output of all four.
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
    // A table without import settings has no "Import" key at all, not a null one.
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

// Reads with fixed settings: the first sheet of a book, a header, starting at row 1. `library
// put`, `join` and `batch` come through here; `read` does not, because it has its own sheet,
// header and first row.
TableData ReadFile(const std::string& path) {
    if (IsBook(path)) {
        Workbook book(Paths::Selection::Make(path, false));
        return book.Read(book.Sheets().front().Path, {}, nullptr, true, 1);
    }
    return TableReader::CSV(TableReader::ReadCsvFile(path), std::nullopt, "auto", true, {},
                            nullptr, 1);
}

// A library that reports a load error refuses every action, `list` included, so it is neither
// shown as empty nor written to.
int RunLibrary(const Options& o) {
    DataLibrary library(Paths::At("runtime/profile"));
    if (const auto& error = library.Store().LoadError())
        throw InvalidDataError(*error);
    // Finds a record by its exact name and returns a copy of it. If several records share the name
    // the first one is taken, and a name that is not found throws, so the callers always get a
    // record.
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
        // Only the actions that change the library, this one and `remove`, ask that the program is
        // not open. The check comes before the file is read; `list` and `read` work without it.
        examples::RefuseWhileProgramOpen();
        // The library is given the full path, so the record does not depend on the folder the
        // command was run from.
        const std::string path = std::filesystem::absolute(o.file).lexically_normal().string();
        const JsonValue record = library.Put(ReadFile(path), path, o.name, std::nullopt);
        std::printf("%s\n", JsonWriter::Compact(record).c_str());
    } else if (o.action == "read") {
        std::printf("%s\n", JsonWriter::Compact(TableJson(library.Read(named()))).c_str());
    } else {
        examples::RefuseWhileProgramOpen();
        // Removal goes by id, so the name is looked up first; an unknown name throws before
        // anything is removed.
        library.RemoveMany({named().Find("id")->AsString()});
    }
    return 0;
}

// A table file named on the command line, as the program imports it.
TableData ReadAbsolute(const std::string& file) {
    // "." and ".." are taken out by text alone, without following links: "a/../b.csv" becomes
    // "b.csv" in the current folder.
    return ReadFile(std::filesystem::absolute(file).lexically_normal().string());
}

// Prints the joined table as `TableJson` does, with "JoinConflicts" and "JoinMap" added. The main
// table may stand alone, and then the list of sources is empty.
int Join(const Options& o) {
    const TableData main = ReadAbsolute(o.file);
    std::vector<JoinSource> sources;
    for (const std::string& extra : o.extras) {
        TableData table = ReadAbsolute(extra);
        const std::string title = std::filesystem::path(extra).filename().string();
        // An extra table takes part with its full column list and is titled by its bare file name,
        // without the folder.
        sources.push_back(JoinSource{table, title, title, table.Columns()});
    }
    const JoinResult joined =
        TableJoin::JoinTables(main, o.visible ? *o.visible : main.Columns(), sources);
    JsonValue out = TableJson(joined.Table);
    JsonValue conflicts = JsonValue::MakeArray();
    for (const auto& [row, text] : joined.Table.JoinConflicts()) {
        JsonValue item = JsonValue::MakeObject();
        item.Set("Row", JsonValue::Integer(row));
        item.Set("Text", JsonValue::String(text));
        conflicts.Push(std::move(item));
    }
    out.Set("JoinConflicts", std::move(conflicts));
    JsonValue map = JsonValue::MakeObject();
    for (const auto& [column, id] : joined.JoinMap)
        map.Set(column, JsonValue::String(id));
    out.Set("JoinMap", std::move(map));
    std::printf("%s\n", JsonWriter::Compact(out).c_str());
    // The messages already stand in the JSON with their rows. Here they follow as plain text, so
    // the first line of output is the JSON and the rest are for reading.
    for (const auto& [row, text] : joined.Table.JoinConflicts())
        std::printf("%s\n", text.c_str());
    return 0;
}

// "1-20,25": 1-based positions of table rows, in the order given.
std::vector<int32_t> ChosenRows(const std::optional<std::string>& text, size_t count) {
    // Holds positions from 0, while the text counts from 1. Order and repeats are kept: for a
    // table of five rows "3,1-2,3" gives 2, 0, 1, 2, and row 3 is made twice.
    std::vector<int32_t> rows;
    if (!text) {
        for (size_t i = 0; i < count; ++i)
            rows.push_back(static_cast<int32_t>(i));
        return rows;
    }
    // Accepts only digits that fill the whole part, so an empty part, a space or a plus sign is
    // refused. The test for less than 1 stands before the cast to an unsigned type, where a
    // negative value would become a huge one.
    const auto number = [&](std::string_view part) {
        int64_t value = 0;
        const auto [end, ec] = std::from_chars(part.data(), part.data() + part.size(), value);
        if (ec != std::errc() || end != part.data() + part.size() || value < 1 ||
            static_cast<size_t>(value) > count)
            throw InvalidDataError("Строки задаются номерами от 1 до " + std::to_string(count) + ".");
        return static_cast<int32_t>(value - 1);
    };
    for (const std::string& part : Split(*text, ',')) {
        // Without a dash the whole part is the first number and also the last, so "5" gives 4 to
        // 4; "2-5" gives 1 to 4. In "-3" the dash comes first, the part before it is empty, and
        // `number` refuses it.
        const size_t dash = part.find('-');
        const int32_t first = number(std::string_view(part).substr(0, dash));
        const int32_t last = dash == std::string::npos ? first : number(std::string_view(part).substr(dash + 1));
        if (last < first)
            throw InvalidDataError("Строки задаются номерами от 1 до " + std::to_string(count) + ".");
        // Each range is counted before it is added, because repeated ranges can ask for far more
        // rows than the table has. With "1-600000,1-600000" the second part would make 1 200 000
        // and is refused before the list grows.
        if (rows.size() + static_cast<size_t>(last - first + 1) > 1'000'000)
            throw InvalidDataError("Слишком много строк.");
        for (int32_t r = first; r <= last; ++r)
            rows.push_back(r);
    }
    return rows;
}

// The clock is cut to whole seconds and then to whole days, and the difference is the time of day.
// For 90061 seconds after the epoch that is one day and 3661 seconds, printed as 01:01:01.
std::string UtcNow() {
    const auto now = std::chrono::floor<std::chrono::seconds>(std::chrono::system_clock::now());
    const auto day = std::chrono::floor<std::chrono::days>(now);
    const std::chrono::year_month_day date(day);
    const std::chrono::hh_mm_ss time(now - day);
    char text[32];
    std::snprintf(text, sizeof text, "%04d-%02u-%02uT%02d:%02d:%02dZ", static_cast<int>(date.year()),
                  static_cast<unsigned>(date.month()), static_cast<unsigned>(date.day()),
                  static_cast<int>(time.hours().count()), static_cast<int>(time.minutes().count()),
                  static_cast<int>(time.seconds().count()));
    return text;
}

// The table is read first, then the label, and all documents are prepared in memory before the
// output folder is made. An exception from any of these steps therefore leaves no folder and no
// files behind.
int Batch(const Options& o) {
    Program::LoadCoreDefinitions();
    const std::filesystem::path label = o.file;
    const TableData table = ReadAbsolute(o.extras.front());
    BatchRequest request;
    // The label is checked before any row, so its own fault is named as the label's.
    request.Template = examples::ReadLabelFile(label);
    request.Table = table;
    request.Title = std::filesystem::path(o.extras.front()).filename().string();
    request.Bindings = o.bindings;
    // Gives a binding to each element that the command line did not bind. Elements without a text
    // id, without a slot, or for which `Templated` answers yes are passed over and get no entry.
    if (const JsonValue* elements = request.Template.Find("elements"); elements && elements->IsArray()) {
        for (const JsonValue& element : elements->Items()) {
            const JsonValue* id = element.Find("id");
            const JsonValue* name = element.Find("name");
            if (!id || !id->IsString() || request.Bindings.count(id->AsString()) ||
                !DocumentFields::Slot(element) || DocumentFields::Templated(request.Template, element))
                continue;
            const auto& columns = table.Columns();
            // The element's name must equal the column's exactly, letter case included; otherwise
            // the element is bound to "skip".
            const bool named = name && name->IsString() &&
                               std::find(columns.begin(), columns.end(), name->AsString()) != columns.end();
            request.Bindings[id->AsString()] = named ? name->AsString() : "skip";
        }
    }
    request.QuantityMode = "row";
    request.FixedQuantity = "1";
    request.Rows = ChosenRows(o.rows, table.Rows().size());
    BatchCallbacks callbacks;
    // One run has one label and one table that nothing replaces meanwhile, so the context is
    // always the same.
    callbacks.sameContext = [] { return true; };
    // Leaves the barcode element as it is; whether it can print is decided by `barcodeErrors`
    // below.
    callbacks.encodeBarcode = [](JsonValue&) {};
    callbacks.validateDocument = [](const JsonValue& document) {
        DocumentValues::Validate(document, [](const JsonValue&) {});
    };
    // A row whose barcode would not print refuses the run, named by its row, as the
    // program's own preparation does (the value as it prints: fields resolved).
    TextShaper checking;
    // Returns the messages that refuse a row; an empty list lets it through. The lambda holds
    // `checking` by reference and uses it for every row, so the shaper must live until `RunToEnd`
    // has returned.
    callbacks.barcodeErrors = [&checking](const JsonValue& document) {
        const auto resolved = DocumentFields::Resolve(document, PrintClock::Now(), FieldCounterNumbers::Shown());
        // When `Resolve` returns nothing, the document itself is checked.
        const JsonValue& printed = resolved ? *resolved : document;
        BarcodeVisibleContent ink(printed, &checking);
        const auto issues = SceneQuality::Issues(
            printed, 203, checking.Engine(), &ink, [](std::string_view kind) { return std::string(kind); },
            SceneBuilder::NewBudget);
        ink.Dispose();
        std::vector<std::string> errors;
        // Only issues of level "error" stop the run; the others are dropped here without being
        // printed.
        for (const auto& issue : issues)
            if (issue.Level == "error") errors.push_back(issue.Message);
        return errors;
    };
    callbacks.nextId = [] { return Guid::New().Hyphenated(); };
    // Taken once, so all documents of a run carry the same time however long the preparation
    // lasts.
    const std::string now = UtcNow();
    callbacks.modifiedAt = [&] { return now; };
    callbacks.progress = [](int32_t, int32_t) {};
    WorkQueue queue;
    // Waits for the result, so the code below runs with every document ready. `request` and
    // `callbacks` are moved from here and must not be read afterwards.
    const BatchResult result =
        RunToEnd(queue, BatchPreparation::PrepareAsync(std::move(request), {}, std::move(callbacks)));

    // File names come from the label's name and the item's place, never from a cell.
    const std::string folder = LinkCheck::Absolute(
        o.out.empty() ? label.stem().string() + "-rows" : o.out);
    // Both checks come before the folder is created, so a refused place is not left with a new
    // empty folder.
    Paths::NoLinks(folder);
    examples::OutputFolderAllowed(folder);
    SafeFiles::CreateFolders(folder, 0777);
    const std::string stem = label.stem().string();
    TextShaper shaper;
    for (size_t i = 0; i < result.Items.size(); ++i) {
        char number[24];
        // The number is the item's place in the result, not its row in the table: `--rows 7` alone
        // gives "-0001". Four digits are the least, so names sort in order up to 9999 and item
        // 10000 simply takes five.
        std::snprintf(number, sizeof number, "%04zu", i + 1);
        const std::string file = SafeFiles::Join(folder, stem + "-" + number + ".qx");
        // Never into the program's own data folder; a link at the name is refused by the write.
        Paths::ValidateSelected(file, true);
        // The file's picture is of its own row, not the label's it was made from.
        JsonValue document = result.Items[i].Document;
        const std::optional<std::string> picture = DocumentFiles::Picture(
            document, [&](const JsonValue& d) { return FieldCounterNumbers::Builder().Build(d, &shaper); });
        // The key is set even when no picture was made; otherwise the document could keep the
        // picture of the label it came from.
        document.Set("previewPNGBase64", picture ? JsonValue::String(*picture) : JsonValue::Null());
        // Files are written one after another, and a file's line is printed only after its write.
        // A failure at the third item leaves the first two files in the folder.
        Paths::AtomicUserFile(file, ValueRules::WriteDocument(document), StrictJson::kDefaultLimit * 8);
        std::printf("%s\t%s\t%d\n", file.c_str(), result.Items[i].Name.c_str(),
                    result.Items[i].Quantity);
    }
    std::printf("documents: %zu, labels: %lld\n", result.Items.size(),
                static_cast<long long>(result.TotalQuantity));
    return 0;
}

// `Parse` lets through only known commands, so whatever passes the four tests below is `read` or
// `sheets`.
int Run(const Options& o) {
    if (o.command == "join")
        return Join(o);
    if (o.command == "batch")
        return Batch(o);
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
        // Refused by the file name alone, before any of the file is read.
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
        // Cleared so that a name without a match can be told from the default first sheet. Names
        // are compared exactly, and the loop runs to the end, so of two equal names the last is
        // taken.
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

// Exit codes: 0 when the command finished, 1 when it threw, 2 when the arguments were not
// understood. The clean-up runs before the arguments are parsed, so it happens even when only the
// usage is shown.
int ToolMain(int argc, char** argv) {
    // Staging files a killed run left in the data folder (each can be a whole copy of a
    // store); a live writer's are locked and stay.
    daduz::PrivateStorage::RemoveAbandonedStaging();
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
                         "       %s google LINK\n"
                         "       %s join MAIN [EXTRA...] [--visible A,B]\n"
                         "       %s batch LABEL.qx TABLE [--rows 1-20] [--out DIR] [--bind ID=COLUMN]...\n",
                         argv[0], argv[0], argv[0], argv[0], argv[0], argv[0]);
        return 2;
    }
    try {
        // Refusals from the commands arrive here as exceptions. Their message goes to the error
        // stream, which keeps it out of the JSON on standard output.
        return Run(*options);
    } catch (const std::exception& e) {
        std::fprintf(stderr, "%s\n", examples::RefusalLine(e).c_str());
    }
    return 1;
}

int main(int argc, char** argv) { return daduz::examples::Flushed(ToolMain(argc, argv)); }
