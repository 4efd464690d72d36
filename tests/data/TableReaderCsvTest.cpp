/*
 * Checks how CSV bytes become a table: decoding, choice of delimiter, splitting with quotes,
 * clean-up of headings and blank rows, size limits and reading from disk. Read and ReadFailure
 * wrap TableReader::CSV, one giving the table and the other the failure text, with "no error" when
 * nothing fails. Encodings are compared with ICU as a second decoder. The limit tests build inputs
 * that sit exactly on a limit or one step past it, so changing a limit in the reader means redoing
 * the sums here.
 */
#include "data/TableReader.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unicode/ucnv.h>
#include <unistd.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <sstream>

#include "core/base/Task.h"
#include "data/DataTestSupport.h"

namespace daduz {
namespace {

// The texts as the user reads them, written out: a changed text fails here.
const std::string kCsvTooLargeText =
    "Таблица CSV слишком велика для импорта. Пределы — 64 МиБ на файл и 128 МиБ на обработку "
    "данных. Уменьшите число строк или разделите файл на части.";

using test::FailureOf;
using Rows = std::vector<TableData::Row>;

// The macro must expand to a string literal, because it is joined to "/tables/" by literal
// concatenation.
const std::string kTables = DADUZ_TEST_DATA "/tables/";

std::string Slurp(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    std::ostringstream s;
    s << in.rdbuf();
    return s.str();
}

// Leaving the delimiter out asks the reader to detect it. firstRow is counted from 1.
TableData Read(std::string_view bytes, std::optional<char> delimiter = std::nullopt,
               std::string_view encoding = "auto", bool header = true, int32_t firstRow = 1) {
    return TableReader::CSV(bytes, delimiter, encoding, header, {}, nullptr, firstRow);
}

std::string ReadFailure(std::string_view bytes, std::optional<char> delimiter = std::nullopt,
                        bool header = true, int32_t firstRow = 1) {
    return FailureOf([&] { (void)Read(bytes, delimiter, "auto", header, firstRow); });
}

// The bytes through ICU's converter, as an independent decoder.
std::string IcuUtf8(const std::string& bytes, const char* from) {
    UErrorCode status = U_ZERO_ERROR;
    // Four bytes for each input byte is more than enough: a windows-1251 byte becomes at most
    // three in UTF-8, and the extra 16 leave room for the terminator.
    std::string out(bytes.size() * 4 + 16, '\0');
    const int32_t n = ucnv_convert("UTF-8", from, out.data(), static_cast<int32_t>(out.size()),
                                   bytes.data(), static_cast<int32_t>(bytes.size()), &status);
    // An ASSERT macro cannot be used here, because it returns without a value and this function
    // returns a string.
    EXPECT_TRUE(U_SUCCESS(status)) << u_errorName(status);
    out.resize(n);
    return out;
}

// The cells hold a quote, a decimal comma and a comma within text, so a wrong delimiter or a
// quoting slip changes the rows.
const Rows kSmallRows = {
    {"A-1", "Чай \"Лесной\"", "12,5", "4607001234567"},
    {"A-2", "Кофе", "300", "4607001234574"},
    {"A-3", "Сахар, песок", "55,90", "4607001234581"},
};
const TableData::Texts kSmallColumns = {"Артикул", "Наименование", "Цена", "Штрихкод"};

TEST(TableReaderCsvTest, TheSameTableInEveryEncoding) {
    struct Case {
        std::string name;
        std::string bytes;
        const char* encoding;
    };
    const std::string utf8 = Slurp(kTables + "small.csv");
    std::string utf16be = "\xFE\xFF";
    const std::string utf16le = Slurp(kTables + "small-utf16.csv");
    // Starts at 2 to skip the little-endian marker, as the big-endian one is already in place, and
    // then swaps the bytes of each pair.
    for (size_t i = 2; i + 1 < utf16le.size(); i += 2) {
        utf16be.push_back(utf16le[i + 1]);
        utf16be.push_back(utf16le[i]);
    }
    const Case cases[] = {
        {"utf8", utf8, "utf8"},
        {"utf8 with a marker", "\xEF\xBB\xBF" + utf8, "utf8"},
        {"utf8 with two markers", "\xEF\xBB\xBF\xEF\xBB\xBF" + utf8, "utf8"},
        {"windows-1251", Slurp(kTables + "small-cp1251.csv"), "windows1251"},
        {"utf16 le", utf16le, "utf16"},
        {"utf16 be", utf16be, "utf16"},
    };
    for (const Case& c : cases) {
        // Nothing is said about encoding or delimiter, so each case also tests detection. A marker
        // left in the text would show up in the first column name.
        const TableData table = Read(c.bytes);
        EXPECT_EQ(table.Columns(), kSmallColumns) << c.name;
        EXPECT_EQ(table.Rows(), kSmallRows) << c.name;
        EXPECT_EQ(table.SourceRows(), (TableData::Numbers{2, 3, 4})) << c.name;
        ASSERT_TRUE(table.Import()) << c.name;
        EXPECT_EQ(table.Import()->Encoding, c.encoding) << c.name;
        EXPECT_EQ(table.Import()->Delimiter, "semicolon") << c.name;
        EXPECT_EQ(table.Import()->Kind, "csv");
        EXPECT_EQ(table.Sheet(), "");
    }
    // ICU decodes the same files to the same text.
    EXPECT_EQ(Read(IcuUtf8(Slurp(kTables + "small-cp1251.csv"), "windows-1251")).Rows(), kSmallRows);
    EXPECT_EQ(Read(IcuUtf8(utf16le, "UTF-16")).Rows(), kSmallRows);
    EXPECT_EQ(Read(IcuUtf8(utf16be, "UTF-16")).Rows(), kSmallRows);
}

TEST(TableReaderCsvTest, Windows1251AgreesWithIcuOnEveryByte) {
    std::string all;
    for (int b = 0x20; b < 0x100; ++b)
        if (b != 0x98 && b != 0x7F && b != ';' && b != '"')
            all.push_back(static_cast<char>(b));
    const TableData table = Read("a\n" + all, ';', "windows1251", true);
    EXPECT_EQ(table.Rows()[0][0], IcuUtf8(all, "windows-1251"));
    // 0x98 is unassigned: kept as U+0098 rather than refused.
    EXPECT_EQ(Read("a\n\x98x", ';', "windows1251").Rows()[0][0], "\xC2\x98x");
}

TEST(TableReaderCsvTest, EncodingChoice) {
    // One stray byte turns the whole file to windows-1251, and Import says so.
    const std::string stray = "Имя;Цена\nЧай;12,5\xFF\n";
    // The byte 0xFF cannot occur in UTF-8, so one of them is enough to rule that encoding out for
    // the whole file.
    const TableData table = Read(stray);
    EXPECT_EQ(table.Import()->Encoding, "windows1251");
    // "Имя" read as windows-1251: wrong, but the encoding says so
    EXPECT_EQ(table.Columns()[0], "\xD0\xA0\xC2\x98\xD0\xA0\xD1\x98\xD0\xA1\xD0\x8F");
    // A UTF-16 marker wins over "utf8".
    const std::string utf16 = Slurp(kTables + "small-utf16.csv");
    EXPECT_EQ(TableReader::CSV(utf16, std::nullopt, "utf8", true).Import()->Encoding, "utf16");
    // Asking for UTF-8 refuses bytes that are not.
    EXPECT_EQ(FailureOf([&] { (void)TableReader::CSV(stray, std::nullopt, "utf8", true); }),
              "Файл не в кодировке UTF-8.");
    // Asking for windows-1251 reads a marker as text.
    EXPECT_EQ(TableReader::CSV("\xFF\xFE" "a;b\n1;2\n", std::nullopt, "windows1251", true)
                  .Columns()[0],
              "яюa");
}

// Works on the splitter alone, which keeps blank records as one empty field; dropping them is left
// to CSV. A final line break adds no record, but a final delimiter adds an empty field. A quote
// that closes a field and is followed by text is kept: "ab"cd reads as ab"cd.
TEST(TableReaderCsvTest, SplittingAndQuoting) {
    struct Case {
        const char* name;
        std::string text;
        Rows records;
    };
    const Case cases[] = {
        {"doubled quote inside quotes", "x,\"a\"\"b\",y", {{"x", "a\"b", "y"}}},
        {"text after a closing quote kept", "\"ab\"cd,", {{"ab\"cd", ""}}},
        {"quoted line break", "\"a\nb\",c\nd,e\n", {{"a\nb", "c"}, {"d", "e"}}},
        {"CR alone ends a record", "a,b\rc,d\r", {{"a", "b"}, {"c", "d"}}},
        {"CR LF is one break", "a,b\r\n\r\nc,d", {{"a", "b"}, {""}, {"c", "d"}}},
        {"last line without a break", "a,b,", {{"a", "b", ""}}},
        {"quote inside an unquoted field", "a\"b,c", {{"a\"b", "c"}}},
        {"doubled quote after a closed field", "\"a\"b\"\"c,d", {{"a\"b\"c", "d"}}},
        {"empty quoted field at the end", "a,\"\"", {{"a", ""}}},
        {"blank line", "\n", {{""}}},
    };
    for (const Case& c : cases) {
        // Each case gets a budget of its own, so what one case reserves does not count against the
        // next.
        OperationAccounting budget;
        EXPECT_EQ(TableReader::CSVRows(c.text, ',', {}, budget), c.records) << c.name;
    }
}

TEST(TableReaderCsvTest, DelimiterDetection) {
    struct Case {
        const char* text;
        const char* delimiter;
    };
    const Case cases[] = {
        {"a;b;c\n1;2;3\n", "semicolon"},
        {"a,b\n1,2\n", "comma"},
        {"a\tb\n1\t2\n", "tab"},
        {"a\nb\n", "semicolon"},          // nothing to split: the first candidate
        {"a,b;c\n1,2;3\n", "semicolon"},  // a tie keeps the earlier
        {"a,b,c\n1;2\n", "comma"},        // even records beat more fields
    };
    for (const Case& c : cases)
        EXPECT_EQ(Read(c.text).Import()->Delimiter, c.delimiter) << c.text;
    // A stray quote that only one candidate sees is that candidate's table with a fault, not
    // a table of one column; a candidate that splits a record still wins over the failure.
    EXPECT_EQ(ReadFailure("a;b;c\n1;\"x;3\n2;y;4\n"),
              "В строке 2 файла CSV не закрыты кавычки. Исправьте строку и повторите импорт.");
    // By semicolon the quote is left open, but the comma splits both records in two, giving 1;"x
    // and 3 in the second, so the comma is chosen.
    EXPECT_EQ(Read("a,b\n1;\"x,3\n").Import()->Delimiter, "comma");
    EXPECT_EQ(Read("a\n\"x;\"\n").Rows(), (Rows{{"x;"}}));
    // A list of one column whose header the failing candidate does not split stays a list.
    EXPECT_EQ(Read("Название\nООО,\"Ромашка\n").Rows(), (Rows{{"ООО,\"Ромашка"}}));
}

// Reserves the full length first, since some inputs here run to more than 60 MB.
std::string Repeat(std::string_view part, size_t times) {
    std::string out;
    out.reserve(part.size() * times);
    for (size_t i = 0; i < times; ++i)
        out += part;
    return out;
}

// A line wider than 16,384 fields by any candidate refuses the file: the candidates that
// keep it whole would read it as one column.
TEST(TableReaderCsvTest, ColumnCapOverEveryCandidate) {
    const std::string columns =
        "В таблице больше 16 384 столбцов. Удалите лишние столбцы или перенесите их в другой файл.";
    struct Candidate {
        char delimiter;
        const char* name;
    };
    for (const Candidate c : {Candidate{';', "semicolon"}, Candidate{'\t', "tab"}, Candidate{',', "comma"}}) {
        // One x and 16,383 pairs of delimiter and x make 16,384 fields, exactly the limit. The
        // longer line below removes the line break, adds one more pair and so has 16,385.
        const std::string cap = "x" + Repeat(std::string(1, c.delimiter) + "x", 16'383) + "\n";
        const TableData table = Read(cap + cap, std::nullopt, "auto", false);
        EXPECT_EQ(table.Columns().size(), 16'384u) << c.name;
        EXPECT_EQ(table.Import()->Delimiter, c.name);
        const std::string over = cap.substr(0, cap.size() - 1) + c.delimiter + "x\n";
        EXPECT_EQ(ReadFailure(over + cap), columns) << c.name << " first";
        EXPECT_EQ(ReadFailure(cap + over), columns) << c.name << " second";
    }
    // Wide by a candidate that is not the one the rest of the file is split by.
    EXPECT_EQ(ReadFailure("a,b\n" + Repeat("x;", 16'384) + "x,y\n1,2\n"), columns);
}

TEST(TableReaderCsvTest, Normalisation) {
    // The second "Имя" cannot become "Имя (2)", because a later heading already has that name, so
    // it takes the next free number. A blank heading is named by its position, and "Цена " loses
    // its trailing space.
    const TableData names = Read("Имя,Имя,Имя (2), ,Цена \n1,2,3,4,5\n");
    EXPECT_EQ(names.Columns(),
              (TableData::Texts{"Имя", "Имя (3)", "Имя (2)", "Столбец 4", "Цена"}));
    // Blank records are dropped but still counted: the rows are records 4 and 6 of the file. The
    // short record "3" is filled up to the width of the table.
    const TableData blanks = Read("a,b\n\n \n1, 2 \n\n3\n");
    EXPECT_EQ(blanks.SourceRows(), (TableData::Numbers{4, 6}));
    EXPECT_EQ(blanks.Rows(), (Rows{{"1", " 2 "}, {"3", ""}}));  // data cells not trimmed
    const TableData noHeader = Read("1,2\n3\n", std::nullopt, "auto", false);
    EXPECT_EQ(noHeader.Columns(), (TableData::Texts{"Столбец 1", "Столбец 2"}));
    EXPECT_EQ(noHeader.SourceRows(), (TableData::Numbers{1, 2}));
    // The first two records are skipped, yet row numbers still count from the start of the file,
    // so the data row is number 4.
    const TableData fromThree = Read("x\ny\na,b\n1,2\n", ',', "auto", true, 3);
    EXPECT_EQ(fromThree.Columns(), (TableData::Texts{"a", "b"}));
    EXPECT_EQ(fromThree.SourceRows(), (TableData::Numbers{4}));
    EXPECT_EQ(fromThree.Import()->FirstRow, 3);
    // A heading without data is a valid table with no rows, unlike a file with nothing in it,
    // which is refused in BadInput.
    const TableData headerOnly = Read("a,b\n");
    EXPECT_TRUE(headerOnly.Rows().empty());
}

TEST(TableReaderCsvTest, BadInput) {
    const std::string tooBig = kCsvTooLargeText;
    const std::string binary =
        "Файл содержит двоичные данные. Сохраните таблицу в формате CSV и откройте её снова.";
    const std::string fields =
        "Слишком большая таблица CSV. При чтении допускается до 1 016 384 ячеек вместе с "
        "заголовком и до 16 384 столбцов. Разделите файл на части.";
    const std::string rows = "В таблице больше 100 000 строк данных. Разделите её на несколько файлов.";
    const std::string columns =
        "В таблице больше 16 384 столбцов. Удалите лишние столбцы или перенесите их в другой файл.";
    // One x and 16,384 pairs make 16,385 fields, one too many. Cases below use wide.substr(2),
    // which drops "x;" and so has exactly 16,384.
    const std::string wide = std::string("x") + Repeat(";x", 16'384);
    struct Case {
        const char* name;
        // The bytes are built by a function when their case runs, so the large inputs are not all
        // held in memory together.
        std::function<std::string()> bytes;
        std::string message;
        std::optional<char> delimiter = std::nullopt;
    };
    // The totals are one step over or on a limit. 62 records of 16,384 fields and one of 577 make
    // 1,016,385 fields. 90,910 rows of 11 cells make 1,000,010 cells while staying under the row
    // and field limits. A trailing blank record counts towards the record limit although it would
    // not become a row.
    const Case cases[] = {
        {"64 MiB + 1", [] { return std::string(67'108'865, 'a'); }, tooBig},
        {"a NUL at the end", [] { return "a,b\n1,2" + std::string(1, '\0'); }, binary},
        {"2 vertical tabs in 100", [] { return "a\v\v" + std::string(97, 'b'); }, binary},
        {"1 vertical tab in 100", [] { return "a\v" + std::string(98, 'b'); }, "no error"},
        {"unclosed quote in record 3", [] { return std::string("a,b\n1,2\n\"3,4\n5,6\n"); },
         "В строке 3 файла CSV не закрыты кавычки. Исправьте строку и повторите импорт."},
        {"16,385 fields in a record", [=] { return wide; }, columns, ';'},
        {"16,385 fields in record 25, the delimiter found in the first 20",
         [=] { return Repeat("a;b\n", 24) + wide; }, columns},
        {"16,384 fields in a record", [=] { return wide.substr(2); }, "no error", ';'},
        {"1,016,385 fields in all",
         [=] { return Repeat(wide.substr(2) + "\n", 62) + "x" + Repeat(";x", 576); }, fields, ';'},
        {"100,001 records", [] { return "a\n" + Repeat("1\n", 100'000); }, "no error"},
        {"100,002 records", [] { return "a\n" + Repeat("1\n", 100'001); }, rows},
        {"a trailing blank record after 100,001", [] { return "a\n" + Repeat("1\n", 100'000) + "\n"; }, rows},
        {"empty", [] { return std::string(); }, "Таблица пуста"},
        {"blank only", [] { return std::string(" \n\t\n"); }, "Таблица пуста"},
        {"cells over a million", [] { return "a;b;c;d;e;f;g;h;i;j;k\n" + Repeat("1;2;3;4;5;6;7;8;9;10;11\n", 90'910); },
         "Диапазон таблицы слишком велик. Оставьте до 100 000 строк данных и до 1 000 000 ячеек. "
         "Остальные данные сохраните отдельно."},
    };
    for (const Case& c : cases) {
        const std::string bytes = c.bytes();
        EXPECT_EQ(ReadFailure(bytes, c.delimiter), c.message) << c.name;
    }
    // Text stands in record 1 only, and reading starts at record 5, which is blank. The message
    // differs from that of an empty file, since the file does hold something.
    EXPECT_EQ(ReadFailure("x\n\n\n\n \n", ',', true, 5), "Начиная с этой строки таблица пуста");
}

TEST(TableReaderCsvTest, BudgetFailures) {
    const std::string tooBig =
        "Таблица CSV слишком велика для импорта. Пределы — 64 МиБ на файл и 128 МиБ на обработку "
        "данных. Уменьшите число строк или разделите файл на части.";
    // The budget counts what the read holds, so a file just under the file limit with two
    // columns of plain text is read.
    const std::string cell(330, 'x');
    // A record takes 662 bytes, so the file has 66,200,004: above the 63 MiB asserted below and
    // under the 64 MiB limit.
    const std::string plain = "a,b\n" + Repeat(cell + "," + cell + "\n", 100'000);
    ASSERT_GT(plain.size(), 63u << 20);
    EXPECT_EQ(Read(plain).Rows().size(), 100'000u);
    // Cyrillic in windows-1251 doubles as it is decoded and again as it is split: without a
    // budget of the caller, running out is the size message.
    const std::string cyrillic(300, '\xC6');
    // The file has about 60 MB and passes the file limit. Decoding makes each letter two bytes,
    // about 120 MB, and the split cells need nearly as much again, which goes past the 128 MiB for
    // processing. A run of 0xC6 is not valid UTF-8, so detection settles on windows-1251.
    const std::string decoded = "a;b\n" + Repeat(cyrillic + ";" + cyrillic + "\n", 100'000);
    EXPECT_EQ(ReadFailure(decoded), tooBig);
    // With a budget of the caller, the budget's own failure passes unchanged.
    OperationAccounting budget;
    // Leaves 10 units free, far too few for a text of 404 bytes.
    budget.Reserve(OperationAccounting::kCap - 10);
    EXPECT_EQ(FailureOf([&] {
                  (void)TableReader::CSV("a,b\n" + Repeat("1,2\n", 100), ',', "auto", true, {},
                                         &budget);
              }),
              "OPERATION_STAGING_CAP: ");
    std::stop_source stop;
    // The stop is requested before the call, so the read must notice a token that is already
    // stopped. It ends in its own exception type rather than a message for the user.
    stop.request_stop();
    EXPECT_THROW((void)TableReader::CSV("a\n1\n", ',', "auto", true, stop.get_token()),
                 OperationCancelled);
}

class CsvFileTest : public ::testing::Test {
  protected:
    void SetUp() override {
        // The process id keeps test processes that run side by side out of each other's folder.
        // TearDown removes the folder after each test, and the large files with it.
        folder_ = ::testing::TempDir() + "csv-files-" + std::to_string(::getpid());
        std::filesystem::create_directories(folder_);
    }
    void TearDown() override { std::filesystem::remove_all(folder_); }
    std::string Write(const std::string& name, const std::string& bytes) {
        const std::string path = folder_ + "/" + name;
        // The stream is a temporary and closes at the end of this statement, so the bytes are on
        // disk before the path is returned.
        std::ofstream(path, std::ios::binary) << bytes;
        return path;
    }
    std::string folder_;
};

TEST_F(CsvFileTest, ReadingTheFile) {
    // 67,108,864 bytes is exactly 64 MiB and is accepted; one byte more is refused.
    const std::string exact = Write("exact.csv", std::string(67'108'864, 'a'));
    EXPECT_EQ(TableReader::ReadCsvFile(exact).size(), 67'108'864u);
    const std::string over = Write("over.csv", std::string(67'108'865, 'a'));
    EXPECT_EQ(FailureOf([&] { (void)TableReader::ReadCsvFile(over); }), kCsvTooLargeText);

    const std::string fifo = folder_ + "/fifo.csv";
    // A plain open of a pipe for reading waits until someone writes, and nobody does here. The
    // wording of the failure does not matter, only that the call returns with one.
    ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
    EXPECT_NE(FailureOf([&] { (void)TableReader::ReadCsvFile(fifo); }), "no error");  // not stuck
    const std::string link = folder_ + "/link.csv";
    // The link points at a file that was just read without trouble, so the refusal is due to the
    // link itself.
    std::filesystem::create_symlink(exact, link);
    EXPECT_EQ(FailureOf([&] { (void)TableReader::ReadCsvFile(link); }), "SYMLINK_REFUSED: " + link);
    // A file longer than its size said (as /proc reports 0) is a file that grew.
    const std::string grows = "/proc/" + std::to_string(::getpid()) + "/status";
    EXPECT_EQ(FailureOf([&] { (void)TableReader::ReadCsvFile(grows); }),
              "Файл изменился во время чтения. Повторите чтение.");
    // Joins the two halves: bytes taken from disk by ReadCsvFile go straight into CSV and give the
    // same rows as bytes read by Slurp.
    EXPECT_EQ(TableReader::CSV(TableReader::ReadCsvFile(kTables + "small-cp1251.csv"),
                               std::nullopt, "auto", true)
                  .Rows(),
              kSmallRows);
}

}  // namespace
}  // namespace daduz
