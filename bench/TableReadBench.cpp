// Table reading beside floors measured in the same run: the CSV split and the whole CSV
// read beside libcsv over the same bytes; the XLSX read beside libzip inflation plus expat
// with handlers that only count, over the same parts; 1,000,000 number-format calls beside
// std::to_chars of the same doubles; the refusals of a book nested 400,000 deep and of a CSV
// one column too wide beside reading the same bytes' ZIP directory and first 64 KB. Before
// the benchmarks it prints the peak RSS of reading the 100,000-row table, a 64 MiB CSV and a
// 63 MiB CSV of two columns, each in a fresh process, beside the 128 MiB budget.
#include <benchmark/benchmark.h>
#include <csv.h>
#include <expat.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>
#include <zip.h>

#include <algorithm>
#include <charconv>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "BenchMeasures.h"
#include "core/base/Errors.h"
#include "data/SpreadsheetFormat.h"
#include "data/TableReader.h"
#include "data/Workbook.h"

using namespace daduz;

namespace {

// Compares the table readers with plain library floors over generated data, and measures the peak
// memory of whole reads. The inputs are built once, on first use, and kept in function statics, so
// their making stays outside the timed loops. The program also runs itself as a child: with one
// flag it writes the test files, with another it reads a single file and ends. The parent makes
// the files, reports the children's peaks, deletes the files and then starts the benchmarks. That
// order matters, since building the tables in the parent first would raise the peaks.
constexpr int kRows = 100'000;

// Runs from A-100000 to A-199999: always eight characters and no repeats, so a row's article is
// unique.
std::string Article(int r) { return "A-" + std::to_string(100000 + r); }
std::string Name(int r) { return "Чай чёрный листовой " + std::to_string(r % 977); }
// Two digits always follow the point. For r = 5123 the whole part is 123 and the fraction 10 + 83
// = 93, giving "123.93".
std::string Price(int r) { return std::to_string(r % 5000) + "." + std::to_string(10 + r % 90); }
// The LL suffix makes the sum 64-bit; the 13-digit value does not fit in 32 bits.
std::string Barcode(int r) { return std::to_string(4607001000000LL + r); }

const std::string& Csv() {
    static const std::string text = [] {
        std::string out = "Артикул;Наименование;Цена;Штрихкод;Размер;Цвет;Количество;Дата\n";
        const char* sizes[] = {"S", "M", "L", "XL"};
        const char* colours[] = {"Красный", "Зелёный", "Синий"};
        for (int r = 0; r < kRows; ++r) {
            std::string price = Price(r);
            // The CSV has a decimal comma where the workbook has a point. Price always writes a
            // point, so find cannot miss. The comma needs no quoting because fields are parted by
            // semicolons.
            price[price.find('.')] = ',';
            // Days run from 10 to 27 and months from 01 to 09, so each date is valid and ten
            // characters long: r = 20 gives 12.03.2024.
            out += Article(r) + ";" + Name(r) + ";" + price + ";" + Barcode(r) + ";" + sizes[r % 4] +
                   ";" + colours[r % 3] + ";" + std::to_string(r % 100) + ";" +
                   std::to_string(10 + r % 18) + ".0" + std::to_string(1 + r % 9) + ".2024\n";
        }
        return out;
    }();
    return text;
}

// Escapes the two characters that may not stand bare in element text. Quotes are left alone, so
// the result is not meant for attribute values.
std::string Esc(const std::string& t) {
    std::string out;
    for (char c : t)
        out += c == '&' ? "&amp;" : c == '<' ? "&lt;" : std::string(1, c);
    return out;
}

// Part names with their contents, in the order they go into the archive.
struct Parts {
    std::vector<std::pair<std::string, std::string>> list;
};

const Parts& XlsxParts() {
    static const Parts parts = [] {
        const char* main = "http://schemas.openxmlformats.org/spreadsheetml/2006/main";
        std::vector<std::string> shared;
        std::unordered_map<std::string, int> index;
        // Returns the string's place in the shared table, adding it on first sight. The eight
        // headings take 0 to 7; row 2 then adds its article as 8, its name as 9, "S" as 10 and the
        // colour as 11. When "S" comes back four rows later it gets 10 again.
        const auto s = [&](const std::string& text) {
            const auto found = index.emplace(text, static_cast<int>(shared.size()));
            if (found.second)
                shared.push_back(text);
            return found.first->second;
        };
        // One letter per column, so a row may have at most eight cells.
        const char* letters = "ABCDEFGH";
        std::string sheet = std::string("<worksheet xmlns=\"") + main + "\"><sheetData>";
        // Leaves the cell's opening tag unfinished: the strings passed in begin with any further
        // attributes, close the tag and then give the value. The text and num helpers below
        // produce that form.
        const auto row = [&](int number, const std::vector<std::string>& cells) {
            sheet += "<row r=\"" + std::to_string(number) + "\">";
            for (size_t c = 0; c < cells.size(); ++c)
                sheet += "<c r=\"" + std::string(1, letters[c]) + std::to_string(number) + "\"" +
                         cells[c] + "</c>";
            sheet += "</row>";
        };
        const auto text = [&](const std::string& t) { return " t=\"s\"><v>" + std::to_string(s(t)) + "</v>"; };
        // The style is an index into the cell formats of the styles part, not a format id: 1 leads
        // to id 14, used for the date, and 2 to id 4, used for the price. Style 0 is the default,
        // so the attribute is left out.
        const auto num = [&](const std::string& v, int style = 0) {
            return (style ? " s=\"" + std::to_string(style) + "\"" : std::string()) + "><v>" + v + "</v>";
        };
        row(1, {text("Артикул"), text("Наименование"), text("Цена"), text("Штрихкод"), text("Размер"),
                text("Цвет"), text("Количество"), text("Дата")});
        const char* sizes[] = {"S", "M", "L", "XL"};
        const char* colours[] = {"Красный", "Зелёный", "Синий"};
        // Data starts at sheet row 2, under the headings.
        for (int r = 0; r < kRows; ++r)
            row(r + 2, {text(Article(r)), text(Name(r)), num(Price(r), 2), num(Barcode(r)),
                        text(sizes[r % 4]), text(colours[r % 3]), num(std::to_string(r % 100)),
                        num(std::to_string(45292 + r % 300), 1)});
        sheet += "</sheetData></worksheet>";
        // Written after the rows, because making them is what fills the table; the order must stay
        // as it is, since cells refer to strings by position.
        std::string sst = std::string("<sst xmlns=\"") + main + "\">";
        for (const std::string& t : shared)
            sst += "<si><t>" + Esc(t) + "</t></si>";
        sst += "</sst>";
        Parts p;
        p.list = {
            {"xl/workbook.xml",
             std::string("<workbook xmlns=\"") + main +
                 "\" xmlns:r=\"http://schemas.openxmlformats.org/officeDocument/2006/relationships\">"
                 "<sheets><sheet name=\"Товары\" sheetId=\"1\" r:id=\"rId1\"/></sheets></workbook>"},
            {"xl/_rels/workbook.xml.rels",
             "<Relationships xmlns=\"http://schemas.openxmlformats.org/package/2006/relationships\">"
             "<Relationship Id=\"rId1\" Type=\"worksheet\" Target=\"worksheets/sheet1.xml\"/></Relationships>"},
            {"xl/styles.xml", std::string("<styleSheet xmlns=\"") + main +
                                  "\"><cellXfs><xf numFmtId=\"0\"/><xf numFmtId=\"14\"/><xf numFmtId=\"4\"/></cellXfs></styleSheet>"},
            {"xl/sharedStrings.xml", sst},
            {"xl/worksheets/sheet1.xml", sheet},
        };
        return p;
    }();
    return parts;
}

std::string Zip(const Parts& parts) {
    zip_error_t error;
    zip_error_init(&error);
    zip_source_t* target = zip_source_buffer_create(nullptr, 0, 0, &error);
    // Opening the archive hands the source over and zip_close releases it. The extra reference
    // keeps the finished bytes readable afterwards; the free at the end gives it back.
    zip_source_keep(target);
    zip_t* archive = zip_open_from_source(target, ZIP_TRUNCATE, &error);
    for (const auto& [name, text] : parts.list) {
        // The buffer is not copied, and compression happens in zip_close, so the parts must stay
        // unchanged until then.
        zip_source_t* part = zip_source_buffer(archive, text.data(), text.size(), 0);
        const zip_int64_t i = zip_file_add(archive, name.c_str(), part, ZIP_FL_ENC_UTF_8);
        zip_set_file_compression(archive, i, ZIP_CM_DEFLATE, 6);
    }
    zip_close(archive);
    zip_source_open(target);
    // The size is found by seeking to the end; the source must be wound back before it is read.
    zip_source_seek(target, 0, SEEK_END);
    const zip_int64_t size = zip_source_tell(target);
    zip_source_seek(target, 0, SEEK_SET);
    std::string out(static_cast<size_t>(size), '\0');
    zip_source_read(target, out.data(), size);
    zip_source_close(target);
    zip_source_free(target);
    return out;
}

const std::string& Xlsx() {
    static const std::string bytes = Zip(XlsxParts());
    return bytes;
}

// A book of 4 KB whose workbook part nests 400,000 elements.
const std::string& DeepBook() {
    // Each opening tag has its closing one, so the nesting is the unusual thing about the part.
    // The text is about 2.8 MB: 400,000 times three bytes plus 400,000 times four.
    static const std::string bytes = [] {
        std::string book = "<workbook xmlns=\"http://schemas.openxmlformats.org/spreadsheetml/2006/main\">";
        for (int i = 0; i < 400'000; ++i)
            book += "<a>";
        for (int i = 0; i < 400'000; ++i)
            book += "</a>";
        book += "</workbook>";
        Parts p;
        p.list = {{"[Content_Types].xml", "<Types/>"}, {"xl/workbook.xml", book}};
        return Zip(p);
    }();
    return bytes;
}

// A first line of 16,385 fields, then ordinary rows.
const std::string& WideCsv() {
    // One field and then 16,384 more. That line takes 32,770 bytes with its line break, so it lies
    // wholly within the first 64 KB that the floor splits.
    static const std::string text = [] {
        std::string out = "x";
        for (int i = 0; i < 16'384; ++i)
            out += ";x";
        out += "\n";
        for (int r = 0; r < 1'000; ++r)
            out += Article(r) + ";" + Price(r) + "\n";
        return out;
    }();
    return text;
}

// ---- CSV ----

struct Collected {
    // Fields gather in record until the parser reports the end of a line, when the whole record
    // moves to records.
    std::vector<std::vector<std::string>> records;
    std::vector<std::string> record;
};

// Copies the field with its given length, so the floor also pays for a string per field.
void CsvField(void* s, size_t n, void* data) {
    static_cast<Collected*>(data)->record.emplace_back(static_cast<const char*>(s), n);
}
void CsvRecord(int, void* data) {
    auto* c = static_cast<Collected*>(data);
    c->records.push_back(std::move(c->record));
    // A moved-from vector has an unspecified content; clearing it makes sure the next record
    // starts empty.
    c->record.clear();
}

void LibcsvSplit(benchmark::State& state) {
    const std::string& text = Csv();
    for (auto _ : state) {
        csv_parser parser;
        csv_init(&parser, CSV_APPEND_NULL);
        csv_set_delim(&parser, ';');
        Collected c;
        csv_parse(&parser, text.data(), text.size(), CsvField, CsvRecord, &c);
        // Ends the input and would deliver a last record that has no line break, hence the same
        // callbacks and the same data pointer.
        csv_fini(&parser, CsvField, CsvRecord, &c);
        csv_free(&parser);
        benchmark::DoNotOptimize(c.records.data());
    }
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * text.size()));
}

void OurSplit(benchmark::State& state) {
    const std::string& text = Csv();
    for (auto _ : state) {
        // Made anew in each iteration, so one pass's accounting does not carry over into the next.
        OperationAccounting budget;
        benchmark::DoNotOptimize(TableReader::CSVRows(text, ';', {}, budget).data());
    }
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * text.size()));
}

// Uses the same arguments as the refusal and the peak memory runs, so all three exercise the same
// way of calling the reader.
void OurFullRead(benchmark::State& state) {
    const std::string& text = Csv();
    for (auto _ : state)
        benchmark::DoNotOptimize(TableReader::CSV(text, std::nullopt, "auto", true).Rows().size());
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * text.size()));
}

// ---- XLSX ----

struct Counts {
    size_t elements = 0, characters = 0;
};

void InflateAndCount(benchmark::State& state) {
    const std::string& bytes = Xlsx();
    for (auto _ : state) {
        zip_error_t error;
        zip_error_init(&error);
        // The zero tells libzip not to free the bytes, which belong to the static string.
        zip_source_t* source = zip_source_buffer_create(bytes.data(), bytes.size(), 0, &error);
        zip_t* archive = zip_open_from_source(source, ZIP_RDONLY, &error);
        Counts counts;
        std::vector<char> buffer(64 * 1024);
        for (zip_int64_t i = 0; i < zip_get_num_entries(archive, 0); ++i) {
            // A parser handles one document, so every part gets its own.
            XML_Parser parser = XML_ParserCreate(nullptr);
            XML_SetUserData(parser, &counts);
            XML_SetElementHandler(
                parser, [](void* d, const XML_Char*, const XML_Char**) { ++static_cast<Counts*>(d)->elements; },
                [](void*, const XML_Char*) {});
            // Expat may deliver one text in several pieces, so the lengths are summed.
            XML_SetCharacterDataHandler(parser, [](void* d, const XML_Char*, int n) {
                static_cast<Counts*>(d)->characters += static_cast<size_t>(n);
            });
            zip_file_t* file = zip_fopen_index(archive, i, 0);
            zip_int64_t got;
            while ((got = zip_fread(file, buffer.data(), buffer.size())) > 0)
                XML_Parse(parser, buffer.data(), static_cast<int>(got), XML_FALSE);
            // The empty final call tells the parser that the document is complete.
            XML_Parse(parser, nullptr, 0, XML_TRUE);
            zip_fclose(file);
            XML_ParserFree(parser);
        }
        // Closes without writing and releases the source with the archive.
        zip_discard(archive);
        benchmark::DoNotOptimize(counts.elements);
    }
}

void OurXlsxRead(benchmark::State& state) {
    const std::string& bytes = Xlsx();
    for (auto _ : state) {
        // Opening the book is timed along with the read, as the floor also opens its archive in
        // each iteration.
        const auto book = Workbook::FromBytes(bytes);
        benchmark::DoNotOptimize(book->Read(book->Sheets().front().Path).Rows().size());
    }
}

// ---- refusals ----

constexpr size_t kFirstBytes = 64 * 1024;

// The floor: the ZIP directory of the same bytes read, and the first 64 KB of the part.
void ZipDirectoryAndFirstBytes(const std::string& bytes, const char* part) {
    zip_error_t error;
    zip_error_init(&error);
    zip_source_t* source = zip_source_buffer_create(bytes.data(), bytes.size(), 0, &error);
    // Opening reads the archive's directory; no part is inflated until the read below.
    zip_t* archive = zip_open_from_source(source, ZIP_RDONLY, &error);
    std::vector<char> buffer(kFirstBytes);
    zip_file_t* file = zip_fopen(archive, part, 0);
    benchmark::DoNotOptimize(zip_fread(file, buffer.data(), buffer.size()));
    zip_fclose(file);
    zip_discard(archive);
}

// The floor of a CSV, which has no directory: its first 64 KB split by libcsv.
void FirstBytesSplit(const std::string& text) {
    csv_parser parser;
    csv_init(&parser, CSV_APPEND_NULL);
    csv_set_delim(&parser, ';');
    Collected c;
    // The smaller of the two sizes keeps the parser within the text. The wide CSV is 48,660 bytes,
    // less than 65,536, so here it is split whole.
    csv_parse(&parser, text.data(), std::min(text.size(), kFirstBytes), CsvField, CsvRecord, &c);
    csv_fini(&parser, CsvField, CsvRecord, &c);
    csv_free(&parser);
    benchmark::DoNotOptimize(c.records.data());
}

// One iteration times both, many times over, and reports the medians and their ratio.
template <class Ours, class Floor>
void Refusal(benchmark::State& state, Ours&& ours, Floor&& floor) {
    // Samples from all iterations are collected together: four iterations of 25 make 100 pairs.
    // Floor and refusal alternate, so a change in the machine's speed touches both.
    std::vector<double> our, low;
    for (auto _ : state) {
        for (int i = 0; i < 25; ++i) {
            low.push_back(bench::Ms(floor));
            our.push_back(bench::Ms([&] {
                // The time includes throwing and catching. Just InvalidDataError counts as a
                // refusal; a normal return marks the benchmark as failed.
                try {
                    ours();
                    state.SkipWithError("not refused");
                } catch (const InvalidDataError&) {
                }
            }));
        }
    }
    // Takes a copy because nth_element reorders its input, and needs at least one sample. With 100
    // samples it gives the one at index 50, the upper of the two middle ones.
    const auto median = [](std::vector<double> v) {
        std::nth_element(v.begin(), v.begin() + v.size() / 2, v.end());
        return v[v.size() / 2];
    };
    state.counters["refusal_ms"] = median(our);
    state.counters["floor_ms"] = median(low);
    state.counters["ratio_to_floor"] = median(our) / median(low);
}

void DeepRefusal(benchmark::State& state) {
    const std::string& bytes = DeepBook();
    Refusal(state, [&] { (void)Workbook::FromBytes(bytes); },
            [&] { ZipDirectoryAndFirstBytes(bytes, "xl/workbook.xml"); });
}

void WideRefusal(benchmark::State& state) {
    const std::string& text = WideCsv();
    Refusal(state, [&] { (void)TableReader::CSV(text, std::nullopt, "auto", true); },
            [&] { FirstBytesSplit(text); });
}

// ---- number formats ----

struct FormatCase {
    // A cell's stored text with its format id; code is set where the format has a text of its own,
    // as in the last case.
    const char* stored;
    int32_t id;
    std::optional<std::string> code;
};
// The loops below index this table with i % 8 and the floor keeps eight doubles, so a change in
// the number of cases must be made there too.
const FormatCase kFormats[] = {
    {"45292", 14, std::nullopt},          {"1234567.891", 4, std::nullopt},
    {"0.5", 20, std::nullopt},            {"1.5", 46, std::nullopt},
    {"12.5", 0, std::nullopt},            {"0.1234", 10, std::nullopt},
    {"4607001234567", 0, std::nullopt},   {"1234.5", 164, std::string("#,##0.00 [$₽-419]")},
};

void FormatShow(benchmark::State& state) {
    for (auto _ : state)
        for (int i = 0; i < 1'000'000; ++i) {
            const FormatCase& c = kFormats[i % 8];
            benchmark::DoNotOptimize(SpreadsheetFormat::Show(std::string_view(c.stored), c.id, c.code, false));
        }
}

void ToChars(benchmark::State& state) {
    // The texts are parsed once, before the timing, so the floor measures formatting alone.
    double values[8];
    for (int i = 0; i < 8; ++i)
        std::from_chars(kFormats[i].stored, kFormats[i].stored + std::strlen(kFormats[i].stored), values[i]);
    // Ample for to_chars, whose shortest form of a double needs at most 24 characters.
    char buffer[64];
    for (auto _ : state)
        for (int i = 0; i < 1'000'000; ++i) {
            const auto r = std::to_chars(buffer, buffer + sizeof buffer, values[i % 8]);
            // Builds a string from the digits, so the floor includes making a result object and
            // not just filling the buffer.
            benchmark::DoNotOptimize(std::string(buffer, r.ptr));
        }
}

// The part before the slash groups a reading with its floor, so a filter such as csv_100k runs
// them together.
BENCHMARK(LibcsvSplit)->Name("csv_100k/libcsv_split_floor")->Unit(benchmark::kMillisecond);
BENCHMARK(OurSplit)->Name("csv_100k/our_split")->Unit(benchmark::kMillisecond);
BENCHMARK(OurFullRead)->Name("csv_100k/our_full_read")->Unit(benchmark::kMillisecond);
BENCHMARK(InflateAndCount)->Name("xlsx_100k/inflate_expat_count_floor")->Unit(benchmark::kMillisecond);
BENCHMARK(OurXlsxRead)->Name("xlsx_100k/our_read")->Unit(benchmark::kMillisecond);
// Four iterations are enough, as each one takes 25 samples of both sides by itself.
BENCHMARK(DeepRefusal)->Name("refusal/xlsx_nested_400000_deep")->Iterations(4)->Unit(benchmark::kMillisecond);
BENCHMARK(WideRefusal)->Name("refusal/csv_16385_columns")->Iterations(4)->Unit(benchmark::kMillisecond);
BENCHMARK(ToChars)->Name("format_1m/to_chars_floor")->Unit(benchmark::kMillisecond);
BENCHMARK(FormatShow)->Name("format_1m/our_show")->Unit(benchmark::kMillisecond);

// ---- peak memory, each read in a fresh process ----

int ReadForRss(const std::string& kind, const std::string& path) {
    // Runs in the child. A refusal is printed and the exit code stays 0, so the parent reports a
    // peak for refused files too. Any kind other than "csv" is opened as a workbook.
    try {
        if (kind == "csv") {
            const std::string bytes = TableReader::ReadCsvFile(path);
            std::printf("rows %zu\n", TableReader::CSV(bytes, std::nullopt, "auto", true).Rows().size());
        } else {
            // Opened from the path, unlike in the benchmarks, so the peak does not include a copy
            // of the file made here.
            Workbook book(Paths::Selection::Make(path, false));
            std::printf("rows %zu\n", book.Read(book.Sheets().front().Path).Rows().size());
        }
    } catch (const std::exception& e) {
        std::printf("refused: %s\n", e.what());
    }
    return 0;
}

void PeakRss(const char* self, const char* what, const std::string& kind, const std::string& path) {
    // Sends out the parent's buffered lines first, so that they come before the child's output
    // when stdout is a file or a pipe.
    std::fflush(stdout);
    // The exec gives the reader a fresh image. On Linux the peak size reached between fork and
    // exec still counts, which is why the parent must stay small until these runs are over.
    const pid_t child = ::fork();
    if (child == 0) {
        ::execl(self, self, "--rss", kind.c_str(), path.c_str(), static_cast<char*>(nullptr));
        ::_exit(127);
    }
    int status = 0;
    rusage usage{};
    ::wait4(child, &status, 0, &usage);
    // Linux gives the peak in KiB: 131,072 would print as 128.0 MiB with a ratio of 1.00. The
    // figure comes from wait4, so it belongs to this child and not to those before it.
    std::printf("peak RSS %-28s %7.1f MiB (budget 128 MiB, ratio %.2f)\n", what,
                usage.ru_maxrss / 1024.0, usage.ru_maxrss / 1024.0 / 128.0);
}

void WriteFiles(const std::string& folder) {
    std::filesystem::create_directories(folder);
    std::ofstream(folder + "/table.csv", std::ios::binary) << Csv();
    std::ofstream(folder + "/table.xlsx", std::ios::binary) << Xlsx();
    std::string big = Csv();
    // Repeats the rows without the heading line. The length limit stops the last piece exactly at
    // 64 MiB, 67,108,864 bytes, which may cut a row in the middle.
    while (big.size() < 67'108'864)
        big += Csv().substr(Csv().find('\n') + 1, 67'108'864 - big.size());
    big.resize(67'108'864);
    std::ofstream(folder + "/64mib.csv", std::ios::binary) << big;
    // Two columns of plain text just under the file limit: 100,000 rows of 662 bytes.
    std::ofstream two(folder + "/63mib-two-columns.csv", std::ios::binary);
    two << "a,b\n";
    // Two cells of 330 with a comma and a line break make 662 bytes a row. With the four bytes of
    // the heading the file has 66,200,004 bytes, below the 67,108,864 of the file above.
    const std::string cell(330, 'x');
    for (int r = 0; r < kRows; ++r)
        two << cell << ',' << cell << '\n';
    // Adds up the parts before compression, to print beside the zipped size.
    size_t xml = 0;
    for (const auto& part : XlsxParts().list)
        xml += part.second.size();
    std::printf("csv %.1f MB; xlsx %.1f MB of XML, %.1f MB zipped\n", Csv().size() / 1e6,
                xml / 1e6, Xlsx().size() / 1e6);
}

}  // namespace

int main(int argc, char** argv) {
    // The child modes are handled before anything else, so a child neither forks again nor runs
    // benchmarks.
    if (argc == 4 && std::string(argv[1]) == "--rss")
        return ReadForRss(argv[2], argv[3]);
    if (argc == 3 && std::string(argv[1]) == "--write") {
        WriteFiles(argv[2]);
        return 0;
    }
    // The files are made by a process of their own, so that the readers' processes start
    // small and their peak is their own.
    const std::string folder =
        std::filesystem::temp_directory_path() / ("table-bench-" + std::to_string(::getpid()));
    std::fflush(stdout);
    // The parent waits for the maker to end, so the files are complete and closed before the first
    // reader starts.
    if (const pid_t maker = ::fork(); maker == 0) {
        ::execl(argv[0], argv[0], "--write", folder.c_str(), static_cast<char*>(nullptr));
        ::_exit(127);
    } else {
        int status = 0;
        ::waitpid(maker, &status, 0);
    }
    PeakRss(argv[0], "csv 100,000 rows:", "csv", folder + "/table.csv");
    PeakRss(argv[0], "csv 64 MiB:", "csv", folder + "/64mib.csv");
    PeakRss(argv[0], "csv 63 MiB, two columns:", "csv", folder + "/63mib-two-columns.csv");
    PeakRss(argv[0], "xlsx 100,000 rows:", "xlsx", folder + "/table.xlsx");
    // Runs after the last reader has ended; the benchmarks below work from memory and need none of
    // these files.
    std::filesystem::remove_all(folder);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
