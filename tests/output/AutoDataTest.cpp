// The data file of an automatic print read as a table: JSON rows, CSV and XLSX by their
// ending in any letter case, and the refusals with the texts the results carry.
#include "output/AutoData.h"

#include <gtest/gtest.h>

#include <fstream>

#include "core/base/Errors.h"
#include "output/ExportFixture.h"

namespace daduz::testing {
namespace {

// Expected results here are plain strings: Shape writes a table out as text and Refusal turns a
// thrown error into text, so each case holds its answer as one literal and a mismatch prints in
// full.
class AutoDataTest : public ExportTest {
  protected:
    // The stream is a temporary, closed at the end of its statement, so the returned path can be
    // read at once. A second call with the same name replaces the content.
    std::string Write(const std::string& name, const std::string& bytes) {
        const std::string path = temp_ + "/" + name;
        std::ofstream(path, std::ios::binary) << bytes;
        return path;
    }
    // Every cell is followed by "|", so an empty one still shows: the row {"1", ""} gives "1||". A
    // table with no columns and no rows gives "".
    static std::string Shape(const TableData& table) {
        std::string out;
        for (const std::string& c : table.Columns()) out += c + "|";
        for (const auto& row : table.Rows()) {
            out += "\n";
            for (const std::string& c : row) out += c + "|";
        }
        return out;
    }
    // The first handler that matches wins, so std::exception has to stay last or it would swallow
    // the specific ones. Syntax errors get one fixed word, which keeps the parser's wording out of
    // the expectations.
    static std::string Refusal(const std::function<void()>& read) {
        try {
            read();
            return "read";
        } catch (const InvalidDataError& e) {
            return std::string("invalid: ") + e.what();
        } catch (const JsonFormatError&) {
            return "json syntax";
        } catch (const std::exception& e) {
            return std::string("other: ") + e.what();
        }
    }
};

// A row without a column's field gets an empty cell, and so does null. A nested value stays as its
// JSON text, with 2.50 keeping its final zero.
TEST_F(AutoDataTest, JsonRowsBecomeColumnsInOrderOfFirstAppearance) {
    const struct {
        const char* json;
        const char* shape;
    } cases[] = {
        {R"([{"a":1},{"b":"x"}])", "a|b|\n1||\n|x|"},
        {R"({"rows":[{"b":true,"a":null},{"a":{"k":[1,2.50]}}]})", "b|a|\ntrue||\n|{\"k\":[1,2.50]}|"},
        // Names that differ in case are two columns.
        {R"([{"A":"1","a":"2"}])", "A|a|\n1|2|"},
        {R"([])", ""},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(Shape(AutoData::FromJson(c.json)), c.shape) << c.json;
    }
    // Source rows count from 1, not from 0.
    const TableData table = AutoData::FromJson(R"([{"a":1},{"a":2},{"a":3}])");
    EXPECT_EQ(table.SourceRows(), (std::vector<int32_t>{1, 2, 3}));
}

TEST_F(AutoDataTest, JsonThatIsNoListOfObjectsOrTooBigIsRefusedWithItsText) {
    std::string wide = "[{";
    // Only the first object names columns. The 999 empty objects after it add rows alone, giving
    // 1,001,000 cells while the row count stays far below its own limit.
    for (int i = 0; i < 1001; ++i) wide += (i ? "," : "") + std::string("\"c") + std::to_string(i) + "\":1";
    wide += "}";
    for (int i = 0; i < 999; ++i) wide += ",{}";
    wide += "]";  // 1,000 rows × 1,001 columns
    std::string many = "[";
    // Objects without fields make no cells, so these 100,001 rows can break the row limit only.
    for (int i = 0; i < 100'001; ++i) many += i ? ",{}" : "{}";
    many += "]";
    // The brackets balance, so the syntax error expected for this text comes from the depth of 65
    // and not from an unclosed array.
    const std::string deep = std::string(65, '[') + std::string(65, ']');
    const struct {
        std::string json;
        std::string refusal;
    } cases[] = {
        {R"({"lines":[]})", std::string("invalid: ") + "В JSON нужен список строк: [ {…}, {…} ] или {\"rows\": [ … ]}"},
        {R"({"rows":{}})", std::string("invalid: ") + "В JSON нужен список строк: [ {…}, {…} ] или {\"rows\": [ … ]}"},
        {R"("text")", std::string("invalid: ") + "В JSON нужен список строк: [ {…}, {…} ] или {\"rows\": [ … ]}"},
        {R"([{"a":1},null])", std::string("invalid: ") + "В JSON каждая строка должна быть объектом."},
        {R"([[1]])", std::string("invalid: ") + "В JSON каждая строка должна быть объектом."},
        {wide, std::string("invalid: ") + "Не удалось прочитать таблицу. Проверьте её структуру и размер: до 100 000 строк данных " "и до 1 000 000 ячеек. Если данных больше, разделите таблицу на файлы."},
        {many, std::string("invalid: ") + "Не удалось прочитать таблицу. Проверьте её структуру и размер: до 100 000 строк данных " "и до 1 000 000 ячеек. Если данных больше, разделите таблицу на файлы."},
        {deep, "json syntax"},
        {R"([{"a":1},)", "json syntax"},
        // A column named twice in a row: which quantity a reader takes differs.
        {R"([{"Количество":1,"Количество":50}])", std::string("invalid: ") + "В файле данных повторяется поле «Количество»"},
        {R"({"rows":[{"a":1}],"rows":[]})", std::string("invalid: ") + "В файле данных повторяется поле «rows»"},
    };
    // The failure message takes just the first 40 bytes, because the text in many alone is about
    // 300 kB.
    for (const auto& c : cases) {
        EXPECT_EQ(Refusal([&] { AutoData::FromJson(c.json); }), c.refusal) << c.json.substr(0, 40);
    }
    // A million cells exactly are a table.
    std::string million = "[";
    // 100,000 rows of the ten columns a to j reach the row limit and the cell limit at the same
    // time, and both still pass.
    for (int i = 0; i < 100'000; ++i) {
        million += i ? ",{" : "{";
        // The cast matters: 'a' + k is an int, which cannot be added to a std::string.
        for (int k = 0; k < 10; ++k) million += (k ? "," : "") + std::string("\"") + char('a' + k) + "\":0";
        million += "}";
    }
    million += "]";
    EXPECT_EQ(AutoData::FromJson(million).Rows().size(), 100'000u);
}

TEST_F(AutoDataTest, FilesAreReadByTheirEndingInAnyCase) {
    const std::string csv = "Артикул;Количество\nA-1;2\nA-2;1\n";
    // The first sheet of a book holds the same table as this CSV.
    const std::string small = std::string(DADUZ_TEST_DATA) + "/tables/small.csv";
    const std::string book = temp_ + "/BOOK.XLSX";
    // Copying gives the book an upper-case ending without a second data file.
    fs::copy_file(std::string(DADUZ_TEST_DATA) + "/tables/three-sheets.xlsx", book);
    const struct {
        std::string path;
        std::string result;
    } cases[] = {
        {Write("a.Csv", csv), "Артикул|Количество|\nA-1|2|\nA-2|1|"},
        {Write("a.JSON", R"([{"Артикул":"A-1"}])"), "Артикул|\nA-1|"},
        {book, Shape(AutoData::Read(small))},
    };
    // The shape is assigned inside the lambda, so it stays empty when the read throws, and the
    // first expectation then shows the refusal's text.
    for (const auto& c : cases) {
        std::string shape;
        EXPECT_EQ(Refusal([&] { shape = Shape(AutoData::Read(c.path)); }), "read") << c.path;
        EXPECT_EQ(shape, c.result) << c.path;
    }
    // The bytes are the same valid CSV as above, so the refusal rests on the ending alone.
    EXPECT_EQ(Refusal([&] { AutoData::Read(Write("a.txt", csv)); }),
              std::string("invalid: ") + "Файл данных должен быть CSV, JSON или XLSX");
}

TEST_F(AutoDataTest, AJsonFileOverItsCapOrInAnUnreadablePlaceIsRefusedBeforeParsing) {
    const std::string big = temp_ + "/big.json";
    {
        // The inner block closes the stream before the read; otherwise the last bytes could still
        // sit in its buffer.
        std::ofstream out(big, std::ios::binary);
        out << "[";
        // The two brackets take the remaining 2 bytes, so the file is exactly kMaxJsonBytes long
        // and parses as an empty list.
        out << std::string(size_t(AutoData::kMaxJsonBytes) - 2, ' ');
        out << "]";
    }
    // 64 MiB exactly is read; one byte more is the size message.
    EXPECT_EQ(Refusal([&] { AutoData::Read(big); }), "read");
    // A trailing space is valid JSON whitespace, so size is the only thing that changes.
    std::ofstream(big, std::ios::binary | std::ios::app) << " ";
    EXPECT_EQ(Refusal([&] { AutoData::Read(big); }), std::string("invalid: ") + "Файл данных больше 64 МБ");
    fs::remove(big);

    const std::string fifo = temp_ + "/x.json";
    // Opening a FIFO that has no writer normally blocks, so a reader without a guard would hang
    // here instead of failing.
    ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
    EXPECT_NE(Refusal([&] { AutoData::Read(fifo); }), "read");
    const std::string link = temp_ + "/link.json";
    fs::create_symlink(Write("target.json", "[]"), link);
    // The target holds a valid empty list, so it is the link that is refused. These three checks
    // accept any refusal and do not fix its text.
    EXPECT_NE(Refusal([&] { AutoData::Read(link); }), "read");
    fs::create_directory(temp_ + "/y.json");
    EXPECT_NE(Refusal([&] { AutoData::Read(temp_ + "/y.json"); }), "read");
}

}  // namespace
}  // namespace daduz::testing
