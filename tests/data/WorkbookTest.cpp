/*
 * Runs Workbook over XLSX books that a Python script generates once for the suite, and over one
 * book kept with the test data, and compares the result with exact expected values. Good books
 * must give the right cells, row numbers and counters; bad ones must fail with the exact text the
 * user sees. ReadFirst opens a fresh book for each call, so a table test or an error test covers
 * both opening and reading. Where several faults share one message, the nested exception tells
 * them apart. The XML nesting limit is also tested directly on AccountedXmlReader, without a book.
 */
#include "data/Workbook.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdlib>
#include <cstring>
#include <filesystem>

#include "core/base/Task.h"
#include "data/AccountedXmlReader.h"
#include "data/DataTestSupport.h"
#include "data/TableReader.h"

namespace daduz {
namespace {

using test::FailureOf;
using Rows = std::vector<TableData::Row>;

// Messages are compared in full, so a change of wording in the reader must be repeated here. This
// text covers many unlike faults; the tests that need the exact reason look at the nested
// exception.
const std::string kDamaged = "Файл Excel повреждён. Откройте его в Excel и сохраните заново.";
const std::string kUnsafe =
    "Книгу нельзя открыть: внутри файла XLSX есть небезопасный путь. Сохраните нужный лист как "
    "новую книгу или файл CSV.";
// Shared by a part that is openly too large and by one whose declared size is false, so the limit
// has to hold for the bytes really inflated.
const std::string kTooBig =
    "Распакованная книга XLSX слишком велика: до 64 МиБ на одну часть и до 256 МиБ на всю "
    "книгу. Сохраните нужный лист отдельно или разделите его на части.";
const std::string kNames =
    "У листов книги повторяются или отсутствуют имена либо пути. Сохраните нужный лист в "
    "отдельной книге и повторите импорт.";
const std::string kNoSheets =
    "В книге нет доступных листов. Сохраните нужные данные на отдельном листе и повторите "
    "импорт.";

// Cells are text as shown to the user: a decimal comma, and barcodes as full digit strings. The
// same rows are expected from three XLSX books and from the CSV file.
const Rows kSmallRows = {
    {"A-1", "Чай \"Лесной\"", "12,5", "4607001234567"},
    {"A-2", "Кофе", "300", "4607001234574"},
    {"A-3", "Сахар, песок", "55,90", "4607001234581"},
};
// These come from the first row when it is read as a header, which is why the rows above begin at
// source row 2.
const TableData::Texts kSmallColumns = {"Артикул", "Наименование", "Цена", "Штрихкод"};

class WorkbookTest : public ::testing::Test {
  protected:
    static void SetUpTestSuite() {
        // The process id keeps test processes that run at the same time out of each other's
        // folder.
        folder_ = new std::string(::testing::TempDir() + "data-books-" + std::to_string(::getpid()));
        // The single quotes carry paths with spaces through the shell as one argument each. The
        // script's own error output is dropped, so a failure shows only in the exit status.
        const std::string command = std::string("/usr/bin/python3 '") + DADUZ_TEST_DATA +
                                    "/make-books.py' '" + *folder_ + "' 2>/dev/null";
        ASSERT_EQ(std::system(command.c_str()), 0);
    }
    static void TearDownTestSuite() {
        // Also removes what the tests add to the folder themselves, such as link.xlsx.
        std::filesystem::remove_all(*folder_);
        delete folder_;
    }
    static std::string Book(const std::string& name) { return *folder_ + "/" + name; }
    static Paths::Selection Select(const std::string& name) {
        return Paths::Selection::Make(Book(name), false);
    }
    // The book is closed on return, so the table must not depend on it. A book with no usable
    // sheet has to throw before front() is reached, since front() of an empty list is undefined.
    static TableData ReadFirst(const std::string& name, bool header = true, int32_t firstRow = 1) {
        Workbook book(Select(name));
        return book.Read(book.Sheets().front().Path, {}, nullptr, header, firstRow);
    }
    static std::string* folder_;
};
std::string* WorkbookTest::folder_ = nullptr;

TEST_F(WorkbookTest, EveryKindOfCell) {
    const TableData table = ReadFirst("cells.xlsx", false);
    // XFD is the last column: X=24, F=6, D=4 give 24*676 + 6*26 + 4 = 16,384, which is index
    // 16,383 below. One cell there sets the width of the whole table.
    ASSERT_EQ(table.Columns().size(), 16'384u);
    const TableData::Row& first = table.Rows()[0];
    // Numbers and dates are expected as formatted text. The last value keeps all twenty digits,
    // which a trip through double would have changed.
    const TableData::Row expected = {
        "Богатый текстфон", "Встроенный", "Да", "Нет", "", "2", "", "текст", "01.01.2024",
        "12,50 шт", "1 234 567,89", "01.01.2024 18:00", "0,1", "2024-01-01",
        "12345678901234567890"};
    EXPECT_EQ(TableData::Row(first.begin(), first.begin() + expected.size()), expected);
    EXPECT_EQ(table.Rows()[1][0], "x");  // a row without "r" after row 1 is row 2
    EXPECT_EQ(table.Rows()[1][2], "z");
    EXPECT_EQ(TableData::Row(table.Rows()[2].begin(), table.Rows()[2].begin() + 5),
              (TableData::Row{"", "2", "", "4", ""}));  // cells B and D only
    EXPECT_EQ(table.Rows()[3][16'383], "last");          // column XFD
    // An index in Rows() is not a sheet row: Rows()[3] came from row 6, because rows without cells
    // are left out. SourceRows() keeps the link back to the sheet.
    EXPECT_EQ(table.SourceRows(), (TableData::Numbers{1, 2, 3, 6}));  // row 7 has no cells
    EXPECT_EQ(table.MissingFormulaValues(), 1);
    EXPECT_EQ(table.ErrorCells(), 1);
    EXPECT_EQ(table.Sheet(), "Лист1");
    // The table remembers how it was read: sheet path, sheet name, and the header flag and first
    // row that ReadFirst passed.
    EXPECT_EQ(table.Import(),
              TableImportOptions::Xlsx("xl/worksheets/sheet1.xml", "Лист1", false, 1));

    // The 1904 date system starts 1,462 days later than the usual one: serial 45292, normally
    // 01.01.2024, means 02.01.2028 there.
    EXPECT_EQ(ReadFirst("date1904.xlsx", false).Rows()[0], (TableData::Row{"01.01.1904", "02.01.2028"}));
    // Without styles nothing marks the number as a date, so the bare serial is shown.
    EXPECT_EQ(ReadFirst("no-styles.xlsx", false).Rows()[0], (TableData::Row{"45292"}));
    // Names are matched by namespace, whatever prefix the producer chose.
    EXPECT_EQ(ReadFirst("prefixed.xlsx", false).Rows()[0], (TableData::Row{"a", "1"}));
    // A prefix that is bound to no namespace makes the part damaged; it is not matched by its
    // spelling.
    EXPECT_EQ(FailureOf([] { (void)ReadFirst("unbound.xlsx", false); }), kDamaged);
}

TEST_F(WorkbookTest, TheSameTableAsTheCsvFromEveryProducer) {
    for (const char* name : {"small.xlsx", "three-sheets.xlsx", "openpyxl.xlsx"}) {
        const TableData table = ReadFirst(name);
        EXPECT_EQ(table.Columns(), kSmallColumns) << name;
        EXPECT_EQ(table.Rows(), kSmallRows) << name;
        EXPECT_EQ(table.SourceRows(), (TableData::Numbers{2, 3, 4})) << name;
    }
    const TableData csv = TableReader::CSV(TableReader::ReadCsvFile(DADUZ_TEST_DATA "/tables/small.csv"),
                                           std::nullopt, "auto", true);
    EXPECT_EQ(ReadFirst("small.xlsx").Rows(), csv.Rows());

    // openpyxl stores formulas without results: shown empty and counted.
    Workbook book(Select("openpyxl.xlsx"));
    // Must stop the test on failure, as the next line indexes the second sheet.
    ASSERT_EQ(book.Sheets().size(), 2u);
    const TableData second = book.Read(book.Sheets()[1].Path);
    EXPECT_EQ(second.Columns(), (TableData::Texts{"Итог"}));
    EXPECT_EQ(second.MissingFormulaValues(), 1);
}

TEST_F(WorkbookTest, SheetsAndTheirPaths) {
    // This book comes from the test data folder, not from the generated one.
    Workbook book(Paths::Selection::Make(DADUZ_TEST_DATA "/tables/three-sheets.xlsx", false));
    EXPECT_EQ(book.Sheets(), (std::vector<Workbook::Sheet>{
                                 {"Товары", "xl/worksheets/sheet1.xml"},
                                 {"Цены", "xl/worksheets/sheet2.xml"},
                                 {"Пустой", "xl/worksheets/sheet3.xml"}}));
    // Reading from row 2 makes that row the header, so the only data row left is sheet row 3.
    const TableData prices = book.Read("xl/worksheets/sheet2.xml", {}, nullptr, true, 2);
    EXPECT_EQ(prices.Rows(), (Rows{{"A-1", "1 234,50"}}));
    EXPECT_EQ(prices.SourceRows(), (TableData::Numbers{3}));
    // Starting below the last filled row has its own message, so the user can tell a wrong start
    // row from a sheet that is empty, as sheet3 is.
    EXPECT_EQ(FailureOf([&] { (void)book.Read("xl/worksheets/sheet2.xml", {}, nullptr, true, 4); }),
              "Начиная с этой строки таблица пуста");
    EXPECT_EQ(FailureOf([&] { (void)book.Read("xl/worksheets/sheet3.xml"); }), "Таблица пуста");
    // Read accepts only paths that belong to the book's sheets; a plausible name is not enough.
    EXPECT_EQ(FailureOf([&] { (void)book.Read("xl/worksheets/sheet9.xml"); }),
              "Лист не принадлежит книге");
    // A book can be read again and again while open.
    EXPECT_EQ(book.Read("xl/worksheets/sheet1.xml").Rows(), kSmallRows);
    // The destructor still runs after this, so closing has to tolerate a second call.
    book.Dispose();
}

TEST_F(WorkbookTest, Resolve) {
    struct Case {
        const char* target;
        // Holds the resolved path or the failure text; the loop below accepts either in one field.
        std::string result;
    };
    // A relative target starts from xl/, one with a leading slash from the root of the archive.
    // Empty and "." steps are dropped and ".." removes the step before it: xl, worksheets, "..",
    // s.xml gives xl/s.xml. One ".." too many leaves xl and is outside the book; a second climbs
    // above the root and is a wrong path. A colon or a backslash is refused with a message of its
    // own.
    const Case cases[] = {
        {"/xl/worksheets/s.xml", "xl/worksheets/s.xml"},
        {"worksheets/s.xml", "xl/worksheets/s.xml"},
        {"//xl/./worksheets//s.xml", "xl/worksheets/s.xml"},
        {"worksheets/../s.xml", "xl/s.xml"},
        {"../s.xml", "Лист вне книги"},
        {"../../s.xml", "Неверный путь листа"},
        {"/s.xml", "Лист вне книги"},
        {"C:/s.xml",
         "Данные листа находятся вне книги. Скопируйте лист в отдельную книгу XLSX и повторите "
         "импорт."},
        {"worksheets\\s.xml",
         "Данные листа находятся вне книги. Скопируйте лист в отдельную книгу XLSX и повторите "
         "импорт."},
    };
    for (const Case& c : cases) {
        std::string got;
        const std::string failure = FailureOf([&] { got = Workbook::Resolve(c.target); });
        // FailureOf gives "no error" when nothing was thrown, and only then is the resolved path
        // compared.
        EXPECT_EQ(failure == "no error" ? got : failure, c.result) << c.target;
    }
}

TEST_F(WorkbookTest, BadBooks) {
    struct Case {
        const char* book;
        // "no error" marks a book that must be read, such as the one at the edge of a limit.
        std::string message;
    };
    // Limits are tested from just outside: 4,097 entries fail while 4,096 pass, column XFE is one
    // past XFD, and 1,000,001 cells are one too many. The rectangle limit of 1,016,384 equals a
    // million cells plus one full row of 16,384 for the header.
    const Case cases[] = {
        {"not-zip.xlsx",
         "Не удалось открыть книгу XLSX. Проверьте, открывается ли файл в Excel, и сохраните его "
         "как книгу XLSX."},
        {"entries-4097.xlsx",
         "Внутри файла XLSX больше 4 096 записей. Сохраните нужные листы отдельными файлами и "
         "повторите импорт."},
        {"entries-4096.xlsx", "no error"},
        {"unsafe-dotdot.xlsx", kUnsafe},
        {"unsafe-backslash.xlsx", kUnsafe},
        {"unsafe-drive.xlsx", kUnsafe},
        {"unsafe-leading.xlsx", kUnsafe},
        {"unsafe-dot.xlsx", kUnsafe},
        {"unsafe-link.xlsx", kUnsafe},
        {"zip-y-link.xlsx", kUnsafe},
        {"folder-entry.xlsx", "no error"},
        {"duplicate-entry.xlsx",
         "Внутри файла XLSX повторяется одна запись. Откройте книгу в Excel и сохраните новую "
         "копию."},
        {"part-too-big.xlsx", kTooBig},
        {"lying.xlsx", kTooBig},  // the directory says 1 KiB, the part inflates to 70 MiB
        {"doctype.xlsx", kDamaged},
        {"external.xlsx", kDamaged},
        {"entity.xlsx", kDamaged},
        {"strict.xlsx",
         "Книга сохранена как «строгий XLSX». Сохраните её как обычную книгу Excel (.xlsx)"},
        {"targets-same.xlsx", kNames},
        {"names-case.xlsx", kNames},
        {"name-blank.xlsx", kNames},
        {"target-up-one.xlsx", "Лист вне книги"},
        {"target-up-two.xlsx", "Неверный путь листа"},
        {"target-colon.xlsx",
         "Данные листа находятся вне книги. Скопируйте лист в отдельную книгу XLSX и повторите "
         "импорт."},
        {"no-relationship.xlsx", kNoSheets},
        {"duplicate-id.xlsx", kDamaged},
        {"no-rels.xlsx", "Отсутствует запись XLSX: xl/_rels/workbook.xml.rels"},
        {"missing-part.xlsx", "Отсутствует запись XLSX: xl/worksheets/sheet9.xml"},
        {"type-x.xlsx",
         "Не удалось прочитать ячейку XLSX: тип «x» не поддерживается. Сохраните лист как CSV и "
         "повторите импорт."},
        {"shared-out.xlsx",
         "Не удалось прочитать текст ячейки в книге XLSX. Сохраните нужный лист как новый файл "
         "XLSX или CSV."},
        {"shared-nan.xlsx",
         "Не удалось прочитать текст ячейки в книге XLSX. Сохраните нужный лист как новый файл "
         "XLSX или CSV."},
        {"xfe.xlsx",
         "Адрес ячейки указан неверно или повторяется. Сохраните лист как новую книгу XLSX или "
         "файл CSV."},
        {"twice.xlsx",
         "Адрес ячейки указан неверно или повторяется. Сохраните лист как новую книгу XLSX или "
         "файл CSV."},
        {"letters-overflow.xlsx", kDamaged},
        {"bad-numfmt.xlsx", kDamaged},
        {"row-zero.xlsx",
         "В книге XLSX неверно указан номер строки. Откройте лист в Excel и сохраните новую копию."},
        {"row-past.xlsx",
         "В книге XLSX неверно указан номер строки. Откройте лист в Excel и сохраните новую копию."},
        {"rows-same.xlsx",
         "В книге XLSX неверно указан номер строки. Откройте лист в Excel и сохраните новую копию."},
        {"cells-1000001.xlsx",
         "На листе больше 1 000 000 ячеек с записями. Удалите лишние ячейки или разделите данные "
         "на несколько файлов."},
        {"rectangle.xlsx",
         "Диапазон листа слишком велик: при чтении допускается до 1 016 384 ячеек вместе с "
         "заголовком и пустыми ячейками между данными. Удалите лишние строки и столбцы или "
         "разделите лист на части."},
    };
    // The failure may come from opening or from reading, and the case does not say which. Moving a
    // check from one to the other keeps this test passing as long as the text stays the same.
    for (const Case& c : cases)
        EXPECT_EQ(FailureOf([&] { (void)ReadFirst(c.book, false); }), c.message) << c.book;
}

// Parts nested 400,000 deep and archives that open but do not inflate are damaged books,
// refused with the reason kept as the cause; never a crash.
TEST_F(WorkbookTest, HostileBooksAreDamaged) {
    const std::string deep = "XML: вложенность элементов глубже 64 уровней";
    struct Case {
        const char* book;
        std::string cause;
    };
    // The same depth is tried in each kind of part, since every one of them has to go through the
    // limited reader. The last two fail in the archive layer, so their causes carry the "ZIP: "
    // prefix.
    const Case cases[] = {
        {"deep-workbook.xlsx", deep},       {"deep-shared-strings.xlsx", deep},
        {"deep-styles.xlsx", deep},         {"deep-inline-string.xlsx", deep},
        {"deep-row.xlsx", deep},            {"crc.xlsx", "ZIP: CRC error"},
        {"bad-offset.xlsx", "ZIP: Invalid argument"},
    };
    for (const Case& c : cases) {
        // Both defaults differ from every expected value, so a book that opens, or an error
        // without a nested cause, fails the comparison instead of passing unnoticed.
        std::string message = "no error", cause = "no cause";
        try {
            (void)ReadFirst(c.book);
        } catch (const InvalidDataError& e) {
            message = e.what();
            try {
                // Does nothing when the exception carries no cause; cause then keeps its default.
                std::rethrow_if_nested(e);
            } catch (const std::exception& nested) {
                cause = nested.what();
            }
        }
        EXPECT_EQ(message, kDamaged) << c.book;
        EXPECT_EQ(cause, c.cause) << c.book;
    }
}

// The nesting limit, for a part loaded whole and for one streamed record by record.
TEST(AccountedXmlReaderTest, NestingLimit) {
    // The depth counts elements: 1 gives "<a></a>". The loops keep the helper itself free of
    // recursion at 400,000 levels.
    const auto nested = [](size_t depth) {
        std::string xml;
        for (size_t i = 0; i < depth; ++i)
            xml += "<a>";
        for (size_t i = 0; i < depth; ++i)
            xml += "</a>";
        return xml;
    };
    const auto source = [](std::string text) {
        // The position is shared, so copies of the callback go on from the same place. It also
        // lets a lambda that is not mutable move forward.
        auto at = std::make_shared<size_t>(0);
        return [text = std::move(text), at](char* buffer, size_t size) {
            // At the end of the text this is 0, which tells the reader that the input is over.
            const size_t n = std::min(size, text.size() - *at);
            std::memcpy(buffer, text.data() + *at, n);
            *at += n;
            return n;
        };
    };
    // True only for the nesting message. Another XmlDamagedError counts as not refused, and any
    // other exception escapes and fails the test.
    const auto damaged = [](const std::function<void()>& f) {
        try {
            f();
        } catch (const XmlDamagedError& e) {
            return std::string(e.what()) == "XML: вложенность элементов глубже 64 уровней";
        }
        return false;
    };
    struct Case {
        size_t depth;
        bool refused;
    };
    // 64 levels are the last accepted and 65 the first refused. The largest depth would exhaust
    // the stack if each level cost a nested call.
    for (const Case c : {Case{1, false}, Case{63, false}, Case{64, false}, Case{65, true},
                         Case{400'000, true}}) {
        // Each reader has its own budget, so what the first one reserves cannot make the second
        // fail.
        OperationAccounting budget;
        AccountedXmlReader whole(source(nested(c.depth)), budget, {});
        EXPECT_EQ(damaged([&] { (void)whole.Load(); }), c.refused) << c.depth;
        // The same depth counted from the document's root, above the streamed records.
        OperationAccounting streamed;
        // The root takes one level, so depth 65 is <r> around 64 nested elements. At depth 1 there
        // is no record at all, and Next must simply find none.
        AccountedXmlReader records(source("<r>" + nested(c.depth - 1) + "</r>"), streamed, {});
        XmlElement record;
        EXPECT_EQ(damaged([&] { (void)records.Next("a", "", record); }), c.refused) << c.depth;
    }
}

TEST_F(WorkbookTest, DamageKeepsItsCauseAndTheFileRules) {
    try {
        Workbook book(Select("doctype.xlsx"));
        FAIL() << "opened";
    } catch (const InvalidDataError& e) {
        EXPECT_EQ(e.what(), kDamaged);
        try {
            std::rethrow_if_nested(e);
            // Reached only when there is no nested cause. FAIL returns from the test and does not
            // throw, so the handler below cannot swallow it.
            FAIL() << "no cause";
        } catch (const std::exception& cause) {
            EXPECT_STREQ(cause.what(), "Описания типа документа XLSX не поддерживаются");
        }
    }
    // A link on the path is refused as the file rules refuse it.
    const std::string link = Book("link.xlsx");
    // The link points to a good book, so the link itself is the only possible reason for the
    // refusal.
    std::filesystem::create_symlink(Book("small.xlsx"), link);
    // The selection is built with braces instead of Make, so the refusal has to come from opening
    // the book.
    EXPECT_EQ(FailureOf([&] { Workbook book(Paths::Selection{link, false}); }), "FILE_CAPABILITY: ");
    // A budget of the caller's runs out as the budget, not as a message of the book.
    Workbook book(Select("small.xlsx"));
    OperationAccounting budget;
    // Leaves 70,000 below the cap, too little for reading even the small sheet. The book was
    // opened without this budget, so only Read can run into it.
    budget.Reserve(OperationAccounting::kCap - 70'000);
    EXPECT_EQ(FailureOf([&] { (void)book.Read(book.Sheets()[0].Path, {}, &budget); }),
              "OPERATION_STAGING_CAP: ");
    std::stop_source stop;
    // The stop is requested before Read begins, so the result does not depend on timing. The book
    // is the one whose previous read has just failed.
    stop.request_stop();
    EXPECT_THROW((void)book.Read(book.Sheets()[0].Path, stop.get_token()), OperationCancelled);
}

}  // namespace
}  // namespace daduz
