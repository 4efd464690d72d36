// A sheet job with marking codes, as the sheet printing composes it: labels numbered and
// placed in cells, the sheet written as PDF and read back by zxing-cpp cell by cell, and
// the reprint record that keeps each marked label's cell and its sheet without the others.
#include <gtest/gtest.h>

#include <filesystem>

#include "codes/CodeVault.h"
#include "codes/FieldNumbering.h"
#include "codes/HonestFiles.h"
#include "codes/ReprintDocs.h"
#include "core/json/JsonReader.h"
#include "core/json/ValueRules.h"
#include "core/storage/Paths.h"
#include "print/PrintTestSupport.h"
#include "print/sheets/SheetSceneBuilder.h"
#include "render/PdfTestTools.h"
#include "render/SceneBuildSupport.h"
#include "render/budget/OperationBudget.h"
#include "render/output/OutputFormats.h"
#include "sheets/SheetLayout.h"

namespace daduz {
namespace {

namespace fs = std::filesystem;

// The last digit is the GTIN check digit: the weighted sum is 4·1 + 6·3 = 22, and 30 − 22 = 8.
const std::string kGtin = "04600000000008";
const std::string kInn = "1234567894";

// Code(1) carries the serial S000000000001: always 13 characters, 14 with the closing zero, so the
// 16-byte buffer holds it for the small numbers used here. Different numbers give different codes,
// which lets a decoded code name its label.
std::string Code(int n) {
    char serial[16];
    std::snprintf(serial, sizeof serial, "S%012d", n);
    // "\x1D" stands as a literal of its own because a hex escape takes in every hex digit after
    // it: written together with "93" it would become one oversized escape. The byte is the GS1
    // separator that ends the variable-length serial.
    return "01" + kGtin + "21" + serial + "\x1D" + "93" + "dGVz";
}

class NumberedSheetTest : public ::testing::Test {
  protected:
    void SetUp() override {
        ::setenv("XDG_DATA_HOME", (dir_ / "data").c_str(), 1);
        // The resets come after the variable is set, so the data root, the vault and the code
        // snapshot are next worked out from this test's own folder and not from an earlier test's
        // state.
        Paths::ResetRootForTesting();
        CodeVault::ResetForTesting();
        HonestCodeStore::InvalidateSnapshot();
    }
    // Runs while dir_ still exists, since members are destroyed after TearDown; no state held for
    // this folder is carried into the next test.
    void TearDown() override {
        Paths::ResetRootForTesting();
        CodeVault::ResetForTesting();
        HonestCodeStore::InvalidateSnapshot();
    }
    pdftest::TempDir dir_;
};

TEST_F(NumberedSheetTest, EachMarkedLabelIsRecordedWithItsCellAndItsSheetAlone) {
    // Holds the codes and is asked for the reprint records at the end. The run below gets a
    // separate store object, so what it takes and records has to pass through the state the two
    // share.
    HonestCodeStore store;
    store.SelectOrganisation(kInn);
    store.Import("codes.txt", {Code(1), Code(2), Code(3)},
                 HonestFiles::Source("codes.txt", kInn, "/tmp/codes.txt"));

    // The marked design carries a logo picture; the other one has no codes at all.
    JsonValue marked = test::ReadLabel("labels/honest-sign.qx");
    // The label read here is a temporary that dies with this statement, so its first element is
    // copied out by value before it is changed.
    JsonValue logo = (*test::ReadLabel("labels/image.qx").Find("elements"))[0];
    logo.Set("xMM", JsonValue::Number(0));
    logo.Set("yMM", JsonValue::Number(0));
    logo.Set("widthMM", JsonValue::Number(4));
    logo.Set("heightMM", JsonValue::Number(4));
    marked.Find("elements")->Push(std::move(logo));
    const JsonValue plain = test::ReadLabel("labels/text.qx");

    // A 2 × 2 sheet of 40 mm cells; label 4 (no codes) goes into cell 2, before cell 3.
    JsonValue templ = SheetLayout::Default();
    // The cells fill the page exactly: 5 + 2 × 40 + 5 = 90 mm each way, with no gaps.
    for (const auto& [key, value] : std::vector<std::pair<const char*, double>>{
             {"pageWidthMM", 90}, {"pageHeightMM", 90}, {"cellWidthMM", 40},
             {"cellHeightMM", 40}, {"marginLeftMM", 5}, {"marginTopMM", 5},
             {"marginRightMM", 5}, {"marginBottomMM", 5}, {"horizontalGapMM", 0},
             {"verticalGapMM", 0}}) {
        templ.Set(key, JsonValue::Number(value));
    }
    templ.Set("columns", JsonValue::Integer(2));
    templ.Set("rows", JsonValue::Integer(2));
    JsonValue sheet = SheetLayout::Empty(&templ);
    // The index is the label and the value its cell. Label and cell numbers part at the end, so a
    // record that mixed them up would show.
    const std::vector<int32_t> cells{0, 1, 3, 2};
    const JsonValue options = JsonReader::Parse(R"({"PerSheet":4,"Order":0,"Border":0})");

    FieldNumbering run(FieldCounterStore::Default(), HonestCodeStore());
    run.SetSheet(options, cells);
    for (size_t i = 0; i < cells.size(); ++i) {
        const JsonValue& design = i < 3 ? marked : plain;
        JsonValue placement = JsonValue::MakeObject();
        placement.Set("id", JsonValue::String("p" + std::to_string(i)));
        placement.Set("contentScale", JsonValue::Number(1));
        // Each turn takes once and writes what it took into the design, so the three marked labels
        // get Code(1), Code(2) and Code(3) in the order of the loop.
        placement.Set("document", run.Apply(design, run.Take(design)));
        sheet.Find("placements")->Set(std::to_string(cells[i]), std::move(placement));
    }
    // A second loop, so every record is made from a sheet that already holds all four placements
    // and the other three have to be left out of it.
    for (size_t i = 0; i < cells.size(); ++i) {
        run.RememberPlacement(int64_t(i) + 1, sheet, std::to_string(cells[i]));
    }

    OperationBudget budget;
    const auto sceneOf = [](const JsonValue& document) {
        return SceneBuilder([](const JsonValue&) { return int64_t{1}; })
            .Build(document, &test::Shaper());
    };
    std::vector<Scene> pages;
    pages.push_back(SheetSceneBuilder::Build(sheet, sceneOf, &budget, false));
    const std::vector<uint8_t> pdf = OutputFormats::PDF(pages);
    pdftest::WriteFile(dir_ / "sheet.pdf", std::string(pdf.begin(), pdf.end()));
    run.Reserve(std::string_view(reinterpret_cast<const char*>(pdf.data()), pdf.size()));
    ASSERT_TRUE(run.Printed());

    const int dpi = 300;
    // The 300 here must equal dpi, which turns millimetres into pixels below. With -gray and
    // -singlefile the output is sheet.pgm, without a page number.
    const auto ppm = pdftest::Shell("pdftoppm -gray -r 300 -singlefile " +
                                    pdftest::Quote(dir_ / "sheet.pdf") + " " +
                                    pdftest::Quote(dir_ / "sheet"));
    ASSERT_EQ(ppm.status, 0) << ppm.output;
    const pdftest::Gray page = pdftest::ReadPgm(dir_ / "sheet.pgm");
    const std::vector<uint8_t> grey(page.pixels.begin(), page.pixels.end());
    // About 11.81 pixels a millimetre: cell 0 starts at pixel 59 and is 472 pixels wide.
    const double px = dpi / 25.4;
    std::map<int32_t, std::vector<std::string>> read;
    for (int32_t cell = 0; cell < 4; ++cell) {
        const MmRect at = SheetLayout::Cell(sheet, cell);
        read[cell] = test::Decode(grey, page.width, int(at.X * px), int(at.Y * px),
                                  int(at.Width * px), int(at.Height * px),
                                  ZXing::BarcodeFormat::DataMatrix);
    }
    // Assigning read[cell] makes an entry even when nothing was decoded, so the unmarked label's
    // cell 2 is expected as an empty list, not as a missing key.
    EXPECT_EQ(read, (std::map<int32_t, std::vector<std::string>>{
                        {0, {Code(1)}}, {1, {Code(2)}}, {2, {}}, {3, {Code(3)}}}));

    const std::vector<ReprintJob> records = store.Reprints();
    ASSERT_EQ(records.size(), 1u);
    const ReprintJob& job = records[0];
    // The total counts the label without codes too, though it has no entry in Labels.
    EXPECT_EQ(job.Total, 4);
    ASSERT_EQ(job.Labels.size(), 3u) << "the label without codes has no reprint label";
    const fs::path folder = Paths::At(std::string(ReprintDocs::kFolder));
    for (size_t i = 0; i < 3; ++i) {
        SCOPED_TRACE(i);
        const ReprintDaduz& label = job.Labels[i];
        EXPECT_EQ(label.Position, int32_t(i) + 1);
        EXPECT_EQ(label.Cell, cells[i]);
        EXPECT_EQ(label.Sheet, options);
        EXPECT_EQ(label.Codes.begin()->second, Code(int(i) + 1));
        // The design with a picture is kept sealed.
        EXPECT_TRUE(fs::exists(folder / (label.Doc + ".vault")));
        ASSERT_TRUE(label.Placement);
        const std::optional<JsonValue> placed = ReprintDocs::Load(*label.Placement);
        ASSERT_TRUE(placed);
        const JsonValue& only = *placed->Find("placements");
        ASSERT_EQ(only.Size(), 1u);
        const JsonValue* own = only.Find(std::to_string(cells[i]));
        ASSERT_NE(own, nullptr);
        // The kept sheet holds the placement's own fields but not its design, which is stored
        // apart under label.Doc.
        EXPECT_EQ(own->Find("document"), nullptr);
        EXPECT_EQ(ValueRules::S(*own, "id"), "p" + std::to_string(i));
        EXPECT_EQ(*placed->Find("template"), templ);
    }
}

}  // namespace
}  // namespace daduz
