// Lays out one plain label and one bound to a 50-row table, then checks the result by reading
// barcodes back from the drawn pages rather than from the composition's own data. Label builds the
// two documents, Lay runs an automatic layout to its end, and DrawnCodes turns every sheet into a
// count per barcode text. The same expected map is compared after the first layout and again after
// one sheet is cleared and refilled. The macro has to stay above the ZXing include, because it
// makes Result::text() return a UTF-8 std::string.
#define ZX_USE_UTF8 1
// A table-bound label laid out on sheets, a sheet cleared and laid out again: the sheets,
// drawn as they are printed and read back by ZXing, hold every row's barcode exactly once.
#include <gtest/gtest.h>

#include <QImage>

#include <ZXing/ReadBarcode.h>

#include <map>
#include <string>
#include <vector>

#include "core/base/Task.h"
#include "core/document/Program.h"
#include "core/json/JsonReader.h"
#include "core/json/ValueRules.h"
#include "data/TableData.h"
#include "print/sheets/SheetRendering.h"
#include "render/draw/SceneDrawing.h"
#include "render/text/TextShaper.h"
#include "sheets/Composition.h"
#include "sheets/PraloComposition.h"
#include "sheets/SheetLayout.h"
#include "sheets/SheetTree.h"
#include "sheetviews/SheetSources.h"
#include "templates/TemplatesTestSupport.h"

namespace daduz {
namespace {

// Used both to draw the page and to turn millimetres into pixels, so the cell crops stay aligned.
constexpr double kDpi = 200;

JsonValue Label(bool bound) {
    JsonValue label =
        JsonReader::Parse(test::Slurp(std::string(DADUZ_TEST_DATA) + "/sheets/label-58x40.qx"));
    if (bound) {
        for (JsonValue& e : label.Find("elements")->Items()) {
            if (ValueRules::S(e, "kind") == "code128") {
                e.Set("barcodeValue", JsonValue::String("{Код}"));
            }
        }
        // The name matches the {Код} placeholder and the column matches the table's header. The
        // sample ROW1000 is outside the table's ROW1001 to ROW1050, so a sample drawn instead of a
        // row's value would fail the comparison.
        label.Set("variables",
                  JsonReader::Parse(R"([{"id":"2e7896a3-9d59-512d-b2c6-64d37036b782","name":"Код","kind":"column",)"
                                    R"("column":"Код","sample":"ROW1000"}])"));
    }
    return label;
}

// The Code 128 text of each placed cell of every sheet, read from the drawn sheet.
std::map<std::string, int> DrawnCodes(const Composition& c) {
    std::map<std::string, int> codes;
    TextShaper shaper;
    for (const JsonValue& sheet : SheetTree::Sheets(c.Tree())) {
        const Scene scene = SheetRendering::Build(sheet, &shaper, true);
        const std::vector<uint8_t> png = SceneDrawing::Raster(scene, false, false, kDpi, kDpi);
        QImage page;
        // EXPECT rather than ASSERT, since a fatal assertion cannot be used in a function that
        // returns a value.
        EXPECT_TRUE(page.loadFromData(png.data(), int(png.size()), "PNG"));
        page = page.convertToFormat(QImage::Format_Grayscale8);
        for (const auto& [key, placement] : SheetTree::Placements(sheet).Members()) {
            const MmRect cell = SheetLayout::Cell(sheet, std::stoi(*key));
            // Rounds to the nearest pixel: 58 mm gives 456.69, so 457.
            const auto px = [](double mm) { return int(mm * kDpi / 25.4 + 0.5); };
            const QImage part = page.copy(px(cell.X), px(cell.Y), px(cell.Width), px(cell.Height));
            ZXing::DecodeHints hints;
            hints.setFormats(ZXing::BarcodeFormat::Code128);
            hints.setTryHarder(true);
            // The view borrows the pixels of `part`. QImage may pad its rows, hence the explicit
            // stride.
            const ZXing::ImageView view(part.constBits(), part.width(), part.height(),
                                        ZXing::ImageFormat::Lum, int(part.bytesPerLine()));
            const std::vector<ZXing::Result> found = ZXing::ReadBarcodes(view, hints);
            // A cell with no barcode or several gets a key that no expected map holds, and a row
            // drawn twice counts 2.
            ++codes[found.size() == 1 ? found[0].text() : "? cell " + *key];
        }
    }
    return codes;
}

void Lay(Composition& c) {
    WorkQueue queue;
    RunToEnd(queue, c.Automatic(false, {}, nullptr, false));
}

TEST(SheetRowsOnce, AClearedSheetIsFilledAgainWithTheRowsItHeld) {
    Program::LoadCoreDefinitions(DADUZ_BUILD_DIR);
    std::vector<TableData::Row> rows;
    TableData::Numbers numbers;
    for (int i = 1; i <= 50; ++i) {
        rows.push_back({"ROW" + std::to_string(1000 + i)});
        numbers.push_back(i + 1);
    }
    const TableData table = TableData::Make({"Код"}, rows, numbers, {});
    Composition c = PraloComposition::New();
    // The plain label takes the first cell, the table's 50 rows the next ones: rows 1–20 on
    // the first sheet, 21–50 on the next two.
    const std::string plain = c.AddSource(Label(false), "Этикетка", std::nullopt, "native",
                                          std::nullopt, std::nullopt);
    const std::string bound = c.AddSource(Label(true), "Таблица", std::nullopt, "native",
                                          std::nullopt, std::nullopt);
    // Hands out the address of the local table, which is declared before the composition and so
    // outlives it.
    c.Rows() = [&](const JsonValue& source) {
        return SheetSourceTable::Rows(source, [&](const JsonValue&) { return &table; });
    };
    c.Quantities()[plain] = 1;
    c.Quantities()[bound] = 1;
    Lay(c);
    ASSERT_EQ(c.PageIds().size(), 3u);

    // 51 labels in all: 21 on the first sheet and 30 on the other two.
    std::map<std::string, int> expected{{"4601234567893", 1}};
    for (const TableData::Row& row : rows) {
        expected[row[0]] = 1;
    }
    EXPECT_EQ(DrawnCodes(c), expected);

    c.Activate(0);
    c.Clear(true);
    Lay(c);
    EXPECT_EQ(c.PageIds().size(), 3u);
    EXPECT_EQ(DrawnCodes(c), expected);
}

}  // namespace
}  // namespace daduz
