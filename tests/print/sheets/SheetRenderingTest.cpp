// Sheets of real composition files drawn as they print and read back cell by cell by
// zxing-cpp (one cell a picture), turned labels included; the PDF of a sheet has the
// template's page size.
#include "print/sheets/SheetRendering.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <functional>

#include "core/base/FileBytes.h"
#include "core/base/Task.h"
#include "core/json/ValueRules.h"
#include "core/storage/Paths.h"
#include "print/PrintTestSupport.h"
#include "render/PdfTestTools.h"
#include "render/SceneBuildSupport.h"
#include "render/budget/OperationBudget.h"
#include "render/output/OutputFormats.h"
#include "sheets/PraloComposition.h"
#include "sheets/SheetLayout.h"

namespace daduz {
namespace {

// Used both for drawing and for turning millimetres into pixels, so the two must stay the same:
// 300 / 25.4 is about 11.8 pixels per mm.
constexpr int kDpi = 300;

JsonValue ReadSheets(const std::string& name) {
    test::Definitions();
    // The last argument limits the file read to 64 MiB.
    return PraloComposition::Decode(
        FileBytes::ReadAll(std::filesystem::path(DADUZ_TEST_DATA) / "sheets" / name, 64u << 20));
}

// The value of the label's one Code 128.
std::string CodeOf(const JsonValue& document) {
    for (const JsonValue& e : document.Find("elements")->Items()) {
        if (ValueRules::S(e, "kind") == "code128") {
            return ValueRules::S(e, "barcodeValue");
        }
    }
    // Returned instead of failing here, so a label without a barcode shows up as a readable
    // mismatch when its cell is compared.
    return "<no code>";
}

class SheetRenderingTest : public ::testing::Test {
  protected:
    void SetUp() override {
        ::setenv("XDG_DATA_HOME", (dir_ / "data").c_str(), 1);
        Paths::ResetRootForTesting();
    }
    // Runs before dir_ is destroyed, so the data root is reset while its folder still exists.
    void TearDown() override { Paths::ResetRootForTesting(); }

    // Draws the sheet at 300 dpi and reads each placed cell alone; the cell count read.
    int ExpectEveryCellReads(const JsonValue& sheet) {
        Scene scene = SheetRendering::Build(sheet, &test::Shaper(), true);
        const Bitmap bitmap = test::Draw(scene, kDpi);
        scene.Dispose();
        const std::vector<uint8_t> grey = test::Gray(bitmap);
        const double px = kDpi / 25.4;
        int read = 0;
        // The member name is the cell number. Empty cells have no member, so they are neither read
        // nor counted.
        for (const auto& [key, p] : sheet.Find("placements")->Members()) {
            const MmRect cell = SheetLayout::Cell(sheet, std::stoi(*key));
            const int x = int(cell.X * px), y = int(cell.Y * px);
            // Position and size are cut to whole pixels, then the size is limited so that the
            // rectangle never runs past the bitmap's right or bottom edge.
            const int w = std::min(int(cell.Width * px), bitmap.Width() - x);
            const int h = std::min(int(cell.Height * px), bitmap.Height() - y);
            // Exactly one value is expected: an unreadable barcode gives none, and a neighbour's
            // barcode reaching into the cell would give another.
            EXPECT_EQ(test::Decode(grey, bitmap.Width(), x, y, w, h, ZXing::BarcodeFormat::Code128),
                      std::vector<std::string>{CodeOf(*p.Find("document"))})
                << "cell " << *key;
            // Counts the cells tried, whether or not they matched; the expectation above reports a
            // misread. The callers compare the count to make sure no placement is missing.
            ++read;
        }
        return read;
    }

    pdftest::TempDir dir_;
};

TEST_F(SheetRenderingTest, AStraightAndATurnedLabelReadInTheirCells) {
    const JsonValue tree = ReadSheets("two-labels.qxsheet");
    const JsonValue& sheet = tree.Find("sheets")->Items()[0];
    // Makes sure the file still has a turned label in cell 1, without which this test would cover
    // straight labels alone.
    EXPECT_EQ(ValueRules::N(*sheet.Find("placements")->Find("1"), "resolvedRotationQuarterTurns"),
              1);
    EXPECT_EQ(ExpectEveryCellReads(sheet), 2);

    // One budget for all the sheet's labels, when the caller gives one.
    OperationBudget budget;
    // Built again because the helper above passes no budget. A total above zero then shows that
    // the labels were charged to the caller's budget.
    Scene scene = SheetRendering::Build(sheet, &test::Shaper(), true, &budget);
    EXPECT_GT(budget.Accounting().Total(), 0);
    const std::vector<uint8_t> pdf = OutputFormats::PDF(std::span<const Scene>(&scene, 1));
    scene.Dispose();
    pdftest::WriteFile(dir_ / "sheet.pdf", std::string(pdf.begin(), pdf.end()));
    const auto info = pdftest::Shell("pdfinfo " + pdftest::Quote(dir_ / "sheet.pdf"));
    ASSERT_EQ(info.status, 0) << info.output;
    EXPECT_NE(info.output.find("Pages:           1"), std::string::npos) << info.output;
    // A4 is 210 × 297 mm, and 210 / 25.4 × 72 gives 595.276 points.
    EXPECT_NE(info.output.find("595.276 x 841.89 pts (A4)"), std::string::npos) << info.output;
}

TEST_F(SheetRenderingTest, ThirtyCopiesLaidOutReadOnBothSheets) {
    Composition c = PraloComposition::FromTree(ReadSheets("one-label.qxsheet"));
    // Quantities are keyed by the id of the source label, so the 30 copies are asked for through
    // the first source.
    c.Quantities()[ValueRules::S(*c.CurrentSources()[0], "id")] = 30;
    WorkQueue queue;
    // The layout is a task on the queue and has to run to its end before the pages are counted.
    RunToEnd(queue, c.Automatic(false, {}, nullptr, false));
    ASSERT_EQ(c.PageIds().size(), 2u);
    // The first sheet is filled with 21 labels and the other 9 go to the second, 30 in all.
    EXPECT_EQ(ExpectEveryCellReads(c.Tree().Find("sheets")->Items()[0]), 21);
    EXPECT_EQ(ExpectEveryCellReads(c.Tree().Find("sheets")->Items()[1]), 9);
}

// A plain A4 sheet of 189 small labels, each a text and a barcode of its own: every label
// is drawn and reads in its cell (their building once used up the one budget of the page).
TEST_F(SheetRenderingTest, AnA4SheetOf189LabelsOfATextAndABarcodeReadsInEveryCell) {
    const JsonValue tree = ReadSheets("two-labels.qxsheet");
    JsonValue sheet = tree.Find("sheets")->Items()[0];
    JsonValue& templ = *sheet.Find("template");
    // Seven columns of 25.4 mm, six gaps of 2.5 and two margins of 8.1 take 209 of the page's 210
    // mm. Twenty-seven rows of 10 mm and two margins of 13.5 take exactly 297.
    const std::pair<const char*, double> sizes[] = {
        {"cellWidthMM", 25.4}, {"cellHeightMM", 10},     {"columns", 7},          {"rows", 27},
        {"marginLeftMM", 8.1}, {"marginRightMM", 8.1},   {"marginTopMM", 13.5},   {"marginBottomMM", 13.5},
        {"horizontalGapMM", 2.5}, {"verticalGapMM", 0}};
    for (const auto& [key, value] : sizes) templ.Set(key, JsonValue::Number(value));

    JsonValue label = test::ReadLabel("labels/row-barcode.qx");
    label.Find("daduz")->Set("widthMM", JsonValue::Number(25.4));
    label.Find("daduz")->Set("heightMM", JsonValue::Number(10));
    JsonValue::Array& elements = label.Find("elements")->Items();
    ASSERT_EQ(elements.size(), 3u);  // the barcode, a text that grows with its lines and one that does not
    // The barcode takes the label from 0.5 to 6.5 mm down and the texts from 6.5 to 9.8, so within
    // the 10 mm height they do not cover the bars.
    const std::pair<const char*, double> barcode[] = {{"xMM", 1}, {"yMM", 0.5}, {"widthMM", 23.4}, {"heightMM", 6}};
    const std::pair<const char*, double> text[] = {
        {"xMM", 1}, {"yMM", 6.5}, {"widthMM", 23.4}, {"heightMM", 3.3}, {"fontSizePt", 5}};
    for (const auto& [key, value] : barcode) elements[0].Set(key, JsonValue::Number(value));
    // The references make the loop change the label's own elements; a list of plain values would
    // hold copies.
    for (JsonValue& each : {std::ref(elements[1]), std::ref(elements[2])})
        for (const auto& [key, value] : text) each.Set(key, JsonValue::Number(value));

    const JsonValue first = sheet.Find("placements")->Members()[0].second;
    JsonValue placements = JsonValue::MakeObject();
    for (int i = 0; i < 189; ++i) {
        JsonValue placement = first;
        // These fields describe the turn, size and scale of the label the placement came with.
        // They are removed so that the new label is placed by its own size.
        for (const char* key : {"manualRotationQuarterTurns", "resolvedRotationQuarterTurns", "sourceWidthMM",
                                "sourceHeightMM", "contentScale"})
            placement.Members().erase(std::remove_if(placement.Members().begin(), placement.Members().end(),
                                                     [&](const JsonMember& m) { return *m.first == key; }),
                                      placement.Members().end());
        placement.Set("id", JsonValue::String("p" + std::to_string(i)));
        JsonValue document = label;
        JsonValue::Array& own = document.Find("elements")->Items();
        // Every label gets its own six-digit number, from 100000 to 100188, so a label drawn in
        // the wrong cell fails the comparison.
        own[0].Set("barcodeValue", JsonValue::String(std::to_string(100000 + i)));
        for (size_t e : {1u, 2u})
            own[e].Set("text", JsonValue::String("Сыр российский 45% арт. " + std::to_string(i)));
        placement.Set("document", std::move(document));
        // The member name picks the cell, so 0 to 188 fills the whole 7 × 27 grid.
        placements.Set(std::to_string(i), std::move(placement));
    }
    sheet.Set("placements", std::move(placements));
    EXPECT_EQ(ExpectEveryCellReads(sheet), 189);
}

}  // namespace
}  // namespace daduz
