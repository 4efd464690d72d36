/*
 * Checks how one table row is put into a label. OutputRow takes a label, a table and a zero-based
 * row index and returns a document with the column fields filled in; RowGtinIndex and WithRowGtin
 * cover the marking-code part on its own. Rows that cannot be filled end in an InvalidDataError
 * whose text is checked too.
 */
#include "output/OutputRows.h"

#include <gtest/gtest.h>

#include "core/base/Errors.h"
#include "core/json/JsonReader.h"
#include "core/json/JsonWriter.h"

namespace daduz {
namespace {

// Gives the rows source numbers from 2 up, so row 0 has number 2. The loop must come before the
// call, which moves the rows away.
TableData Table(std::vector<std::string> columns, std::vector<TableData::Row> rows) {
    TableData::Numbers sources;
    for (size_t i = 0; i < rows.size(); ++i)
        sources.push_back(static_cast<int32_t>(i + 2));
    return TableData::Make(std::move(columns), std::move(rows), std::move(sources));
}

// A text and a barcode showing the article and the name; the marking-code field only when
// asked.
JsonValue Label(bool marks, const std::string& unusedColumn = "Цена") {
    std::string variables =
        R"([{"id":"n","name":"Наименование","kind":"column","column":"Наименование","sample":"?"},)"
        R"({"id":"a","name":"Артикул","kind":"column","column":"Артикул","sample":"?"},)"
        R"({"id":"p","name":"Цена","kind":"column","column":")" +
        unusedColumn + R"(","sample":"?"})";
    // The marking-code field goes last, which lets the tests reach it with Items().back().
    if (marks)
        variables += R"(,{"id":"h","name":"КМ","kind":"honestSign","gtin":"04600000000008"})";
    return JsonReader::Parse(
        R"({"id":"L","elements":[{"id":"t","kind":"text","text":"{Наименование}"},)"
        R"({"id":"c","kind":"code128","barcodeValue":"{Артикул}"}],"variables":)" +
        variables + "]}");
}

// Dereferences what Find returns unchecked: the element has to exist and hold the key.
std::string Slot(const JsonValue& document, size_t element, const char* key) {
    return (*document.Find("elements"))[element].Find(key)->AsString();
}

TEST(OutputRowsTest, ARowFillsTheColumnFieldsTheLabelUses) {
    const TableData table = Table({"Артикул", "Наименование", "GTIN"},
                                  {{"A-1", "Чай", "4607001234567"}, {"A-2", "Кофе"}});
    // Index 1 is the second row. Its missing GTIN cell does no harm, as this label has no
    // marking-code field. Fields that were filled in leave the variables, so just the unused price
    // field remains.
    const JsonValue row = OutputRows::OutputRow(Label(false), table, 1);
    EXPECT_EQ(Slot(row, 0, "text"), "Кофе");
    EXPECT_EQ(Slot(row, 1, "barcodeValue"), "A-2");
    // The price field names a column the table lacks, but nothing prints it.
    EXPECT_EQ(*row.Find("variables"),
              JsonReader::Parse(
                  R"([{"id":"p","name":"Цена","kind":"column","column":"Цена","sample":"?"}])"));
    // A row shorter than the header fills the empty text.
    const JsonValue shortRow =
        OutputRows::OutputRow(Label(false), Table({"Артикул", "Наименование"}, {{"A-3"}}), 0);
    EXPECT_EQ(Slot(shortRow, 0, "text"), "");
}

TEST(OutputRowsTest, AUsedColumnTheTableLacksIsNamed) {
    // Once the text prints the price, the column the table lacks is needed and the row fails.
    JsonValue label = Label(false);
    (*label.Find("elements"))[0].Set("text", JsonValue::String("{Наименование} {Цена}"));
    const TableData table = Table({"Артикул", "Наименование"}, {{"A-1", "Чай"}});
    // Caught by hand rather than with EXPECT_THROW, because the message has to name the column.
    try {
        OutputRows::OutputRow(label, table, 0);
        FAIL() << "filled";
    } catch (const InvalidDataError& e) {
        EXPECT_STREQ(e.what(), "Нет столбца «Цена»");
    }
}

TEST(OutputRowsTest, TheRowsGtinGoesIntoTheMarkingCodeFieldsOnly) {
    // The GTIN header has blanks around it and another word, yet is still found, at index 2. The
    // 13-digit cell is padded with a leading zero to 14 digits and replaces the label's own gtin.
    const TableData table =
        Table({"Артикул", "Наименование", " Код (GTIN) "}, {{"A-1", "Чай", "4607001234567"}});
    const JsonValue marked = OutputRows::OutputRow(Label(true), table, 0);
    const JsonValue& variables = *marked.Find("variables");
    EXPECT_EQ(variables.Items().back().Find("gtin")->AsString(), "04607001234567");
    EXPECT_EQ(OutputRows::RowGtinIndex(Label(true), table), 2);
    // A label without marking codes never looks for the GTIN column.
    EXPECT_EQ(OutputRows::RowGtinIndex(Label(false), table), -1);
    // Without a GTIN the field becomes null instead of keeping the label's old value. Variables
    // that are not a list leave the document as it was.
    const JsonValue none = OutputRows::WithRowGtin(Label(true), std::nullopt);
    EXPECT_TRUE(none.Find("variables")->Items().back().Find("gtin")->IsNull());
    const JsonValue bare = JsonReader::Parse(R"({"id":"x","variables":7})");
    EXPECT_EQ(JsonWriter::Compact(OutputRows::WithRowGtin(bare, std::string("1"))),
              JsonWriter::Compact(bare));
}

TEST(OutputRowsTest, AnUnsettledJoinStopsTheRow) {
    const TableData plain = Table({"Артикул", "Наименование"}, {{"A-1", "Чай"}});
    // The conflict is keyed by row index 0, not by source number 2. Both columns are present and
    // filled, so the conflict alone stops the row, and its text becomes the error message.
    const TableData joined = plain.WithJoin(
        plain.SharedRowList(),
        std::make_shared<const TableData::ConflictMap>(TableData::ConflictMap{{0, "два товара"}}),
        nullptr);
    try {
        OutputRows::OutputRow(Label(false), joined, 0);
        FAIL() << "filled";
    } catch (const InvalidDataError& e) {
        EXPECT_STREQ(e.what(), "два товара");
    }
}

}  // namespace
}  // namespace daduz
