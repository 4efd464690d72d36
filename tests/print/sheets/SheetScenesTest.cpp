// Which sheets of a composition are output, and the page scene of one sheet: each placed
// label turned and scaled into its cell, cut lines round every cell, and a 3 × 8 sheet of
// real labels written as PDF and read back cell by cell with pdftoppm and zxing-cpp.
#include "print/sheets/SheetSceneBuilder.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <filesystem>

#include "core/base/Errors.h"
#include "core/culture/PrintClock.h"
#include "core/json/ValueRules.h"
#include "core/storage/Paths.h"
#include "print/PrintTestSupport.h"
#include "print/sheets/SheetOutputPolicy.h"
#include "render/PdfTestTools.h"
#include "render/SceneBuildSupport.h"
#include "render/budget/OperationBudget.h"
#include "render/output/OutputFormats.h"
#include "sheets/Composition.h"
#include "sheets/SheetLayout.h"

namespace daduz {
namespace {

namespace fs = std::filesystem;
constexpr double kPt = SheetSceneBuilder::kPointsPerMm;

// A label scene of w × h mm: its paper and a 4 pt mark at the top-left corner, so turns
// show.
Scene Label(double w, double h) {
    Scene::Members m;
    m.Digest = "label";
    m.WidthPt = w * kPt;
    m.HeightPt = h * kPt;
    const std::string paper =
        "M0 0H" + std::to_string(w * kPt) + "V" + std::to_string(h * kPt) + "H0Z";
    m.Paths = std::make_shared<const std::vector<ScenePath>>(
        std::vector<ScenePath>{{"$paper", "paper", paper, 0, std::string("#FFFFFFFF"), false},
                               {"mark", "shape", "M0 0H4V4H0Z", 0, std::nullopt, false}});
    m.Order = std::make_shared<const std::vector<std::string>>(
        std::vector<std::string>{"$paper", "mark"});
    return Scene(std::move(m));
}

// The label of a placement's "document": {"w": mm, "h": mm}.
Scene LabelOf(const JsonValue& document) {
    return Label(ValueRules::N(document, "w"), ValueRules::N(document, "h"));
}

JsonValue Templ(double pageW, double pageH, double cellW, double cellH, int columns, int rows,
                double left = 0, double top = 0) {
    JsonValue t = SheetLayout::Default();
    t.Set("pageWidthMM", JsonValue::Number(pageW));
    t.Set("pageHeightMM", JsonValue::Number(pageH));
    t.Set("cellWidthMM", JsonValue::Number(cellW));
    t.Set("cellHeightMM", JsonValue::Number(cellH));
    t.Set("columns", JsonValue::Integer(columns));
    t.Set("rows", JsonValue::Integer(rows));
    t.Set("marginLeftMM", JsonValue::Number(left));
    t.Set("marginRightMM", JsonValue::Number(0));
    t.Set("marginTopMM", JsonValue::Number(top));
    t.Set("marginBottomMM", JsonValue::Number(0));
    return t;
}

JsonValue Placement(const std::string& id, double w, double h) {
    JsonValue doc = JsonValue::MakeObject();
    doc.Set("w", JsonValue::Number(w));
    doc.Set("h", JsonValue::Number(h));
    JsonValue p = JsonValue::MakeObject();
    p.Set("id", JsonValue::String(id));
    p.Set("document", std::move(doc));
    return p;
}

RectF BoundsOf(const Scene& scene, const std::string& id) {
    for (const ScenePath& p : scene.Paths()) {
        if (p.ElementId == id) {
            return p.Parse().TightBounds();
        }
    }
    ADD_FAILURE() << "no path " << id;
    return {};
}

int CutLines(const Scene& scene) {
    int n = 0;
    for (const ScenePath& p : scene.Paths()) {
        n += p.ElementId == "$cut-lines";
    }
    return n;
}

std::string ErrorOf(const std::function<void()>& f) {
    try {
        f();
    } catch (const InvalidDataError& e) {
        return e.what();
    } catch (const PraloError& e) {
        return e.what();
    }
    return "no error";
}

TEST(SheetSceneBuilderTest, LabelsAreTurnedAndScaledIntoTheirCells) {
    struct Case {
        const char* what;
        double cellW, cellH, labelW, labelH;
        std::vector<std::pair<const char*, double>> extra;
        // The placed paper's size and whether the mark ends at the given corner.
        double paperW, paperH;
        const char* markCorner;  // "tl", "tr", "br", "bl"
    };
    const Case cases[] = {
        // min(40/40, 60/58) = 1 turned against min(40/58, 60/40) ≈ 0.69 straight.
        {"turned to fit larger", 40, 60, 58, 40, {}, 40, 58, "tr"},
        {"a square is not turned", 50, 50, 30, 30, {}, 50, 50, "tl"},
        {"a label fitting straight stays", 70, 37, 58, 40, {}, 58 * 0.925, 37, "tl"},
        {"manual half turn", 40, 60, 58, 40, {{"manualRotationQuarterTurns", 2}}, 40, 27.586, "br"},
        {"resolved turn",
         70,
         37,
         58,
         40,
         {{"resolvedRotationQuarterTurns", 3}},
         37 * 40 / 58.0,
         37,
         "bl"},
        {"manual over resolved",
         40,
         60,
         58,
         40,
         {{"resolvedRotationQuarterTurns", 0}, {"manualRotationQuarterTurns", 1}},
         40,
         58,
         "tr"},
        {"whole turns and large numbers",
         40,
         60,
         58,
         40,
         {{"manualRotationQuarterTurns", 4e15 + 2.7}},
         40,
         27.586,
         "br"},
        {"negative turns", 40, 60, 58, 40, {{"manualRotationQuarterTurns", -1}}, 40, 58, "bl"},
        // Half the source size, turned, never fitted to the cell.
        {"content scale", 40, 60, 58, 40, {{"contentScale", 0.5}}, 20, 29, "tr"},
        // The source size given by the placement wins over the scene's.
        {"source size",
         60,
         60,
         58,
         40,
         {{"sourceWidthMM", 30}, {"sourceHeightMM", 60}},
         60,
         60 * 40 / 58.0,
         "tl"},
    };
    for (const Case& c : cases) {
        OperationBudget budget;
        JsonValue sheet = JsonValue::MakeObject();
        sheet.Set("template", Templ(c.cellW, c.cellH, c.cellW, c.cellH, 1, 1));
        JsonValue placements = JsonValue::MakeObject();
        JsonValue p = Placement("p", c.labelW, c.labelH);
        for (const auto& [key, value] : c.extra) {
            p.Set(key, JsonValue::Number(value));
        }
        if (p.Find("sourceWidthMM") == nullptr) {
            p.Set("sourceWidthMM", JsonValue());  // null counts as absent
        }
        placements.Set("0", std::move(p));
        sheet.Set("placements", std::move(placements));
        const Scene page = SheetSceneBuilder::Build(sheet, LabelOf, &budget, false);
        const RectF paper = BoundsOf(page, "p/$paper");
        EXPECT_NEAR(paper.Width(), c.paperW * kPt, 0.05) << c.what;
        EXPECT_NEAR(paper.Height(), c.paperH * kPt, 0.05) << c.what;
        // Centred on the cell.
        EXPECT_NEAR(paper.Left + paper.Width() / 2, c.cellW / 2 * kPt, 0.05) << c.what;
        EXPECT_NEAR(paper.Top + paper.Height() / 2, c.cellH / 2 * kPt, 0.05) << c.what;
        const RectF mark = BoundsOf(page, "p/mark");
        const std::string corner = c.markCorner;
        const bool top = corner[0] == 't', left = corner[1] == 'l';
        EXPECT_NEAR(top ? mark.Top : mark.Bottom, top ? paper.Top : paper.Bottom, 0.05) << c.what;
        EXPECT_NEAR(left ? mark.Left : mark.Right, left ? paper.Left : paper.Right, 0.05) << c.what;
    }
}

TEST(SheetSceneBuilderTest, CutLinesGoRoundEveryCellAndTheSheetIsNamedByItsDigest) {
    OperationBudget budget;
    JsonValue sheet = SheetLayout::Empty();
    sheet.Set("template", Templ(210, 297, 70, 37.125, 3, 8));
    sheet.Set("printsCutBorder", JsonValue::Bool(true));
    sheet.Find("placements")->Set("4", Placement("one", 58, 40));
    const Scene page = SheetSceneBuilder::Build(sheet, LabelOf, &budget, true);
    EXPECT_EQ(CutLines(page), 24);  // the empty cells' too
    EXPECT_EQ(page.Digest(), ValueRules::Digest(sheet));
    EXPECT_NEAR(page.WidthPt(), 210 * kPt, 1e-9);
    EXPECT_NEAR(page.HeightPt(), 297 * kPt, 1e-9);
    // Cell 4 is the second of the second row.
    const RectF paper = BoundsOf(page, "one/$paper");
    EXPECT_NEAR(paper.Left + paper.Width() / 2, 105 * kPt, 0.05);
    EXPECT_NEAR(paper.Top + paper.Height() / 2, 37.125 * 1.5 * kPt, 0.05);

    sheet.Set("printsCutBorder", JsonValue::Bool(false));
    EXPECT_EQ(CutLines(SheetSceneBuilder::Build(sheet, LabelOf, &budget, true)), 0);

    // Landscape: the page and the grid turn with the sheet.
    sheet.Set("landscape", JsonValue::Bool(true));
    const Scene across = SheetSceneBuilder::Build(sheet, LabelOf, &budget, false);
    EXPECT_NEAR(across.WidthPt(), 297 * kPt, 1e-9);
}

TEST(SheetSceneBuilderTest, PlacementNamesAreCellNumbers) {
    EXPECT_EQ(SheetSceneBuilder::CellIndex("7"), 7);
    EXPECT_EQ(SheetSceneBuilder::CellIndex(" +7\t"), 7);
    EXPECT_EQ(SheetSceneBuilder::CellIndex("-3"), -3);
    for (const char* bad : {"", " ", "7a", "0x7", "7.0", "+-7", "--7", "2147483648", "1e3", "٣"}) {
        EXPECT_EQ(SheetSceneBuilder::CellIndex(bad), std::nullopt) << bad;
    }
    struct Case {
        const char* name;
        const char* error;
    };
    for (const Case& c : {Case{"x", "INVALID_NUMBER: placements"},
                          Case{"99999999999", "INVALID_NUMBER: placements"},
                          Case{"-1", "Ячейка вне листа"}, Case{"24", "Ячейка вне листа"}}) {
        OperationBudget budget;
        JsonValue sheet = SheetLayout::Empty();
        sheet.Set("template", Templ(210, 297, 70, 37.125, 3, 8));
        sheet.Find("placements")->Set("0", Placement("fine", 58, 40));
        sheet.Find("placements")->Set(c.name, Placement("bad", 58, 40));
        EXPECT_EQ(ErrorOf([&] { SheetSceneBuilder::Build(sheet, LabelOf, &budget, true); }),
                  c.error)
            << c.name;
    }
}

TEST(SheetSceneBuilderTest, BadSheetsAndFailingLabelsBuildNothing) {
    OperationBudget budget;
    JsonValue noTemplate = JsonValue::MakeObject();
    EXPECT_EQ(ErrorOf([&] { SheetSceneBuilder::Build(noTemplate, LabelOf, &budget, true); }),
              "INVALID_OBJECT: template");
    // A grid past 10,000 cells is refused before a cut line is drawn.
    const JsonValue templ = SheetLayout::Default();
    JsonValue huge = SheetLayout::Empty(&templ);
    huge.Find("template")->Set("columns", JsonValue::Integer(1000));
    huge.Find("template")->Set("rows", JsonValue::Integer(1000));
    huge.Set("printsCutBorder", JsonValue::Bool(true));
    EXPECT_EQ(ErrorOf([&] { SheetSceneBuilder::Build(huge, LabelOf, &budget, true); }),
              "Лист: требуется 1–10000 ячеек");
    JsonValue noDocument = SheetLayout::Empty();
    noDocument.Find("placements")->Set("0", JsonValue::MakeObject());
    EXPECT_EQ(ErrorOf([&] { SheetSceneBuilder::Build(noDocument, LabelOf, &budget, true); }),
              "INVALID_OBJECT: document");
    // The label builder's own failure ends the build.
    JsonValue sheet = SheetLayout::Empty();
    sheet.Find("placements")->Set("0", Placement("a", 58, 40));
    const auto failing = [](const JsonValue&) -> Scene { throw PraloError("LABEL", "kind"); };
    EXPECT_EQ(ErrorOf([&] { SheetSceneBuilder::Build(sheet, failing, &budget, true); }),
              "LABEL: kind");
}

JsonValue Tree(const std::vector<int>& labelsPerSheet) {
    JsonValue sheets = JsonValue::MakeArray();
    for (int n : labelsPerSheet) {
        JsonValue sheet = SheetLayout::Empty();
        for (int i = 0; i < n; ++i) {
            sheet.Find("placements")->Set(std::to_string(i), Placement("l", 58, 40));
        }
        sheets.Push(std::move(sheet));
    }
    JsonValue tree = JsonValue::MakeObject();
    tree.Set("sheets", std::move(sheets));
    return tree;
}

// A composition over a tree as read, its labels not checked (they are stand-ins here).
Composition Open(JsonValue tree) {
    return Composition::FromTree(std::move(tree), [](const JsonValue&) {});
}

TEST(SheetOutputPolicyTest, TheScopeDecidesWhatIsPrinted) {
    Composition c = Open(Tree({2, 0, 0, 1}));
    c.Activate(1);
    EXPECT_EQ(SheetOutputPolicy::Indices(c, false), std::vector<int32_t>{1});
    EXPECT_EQ(SheetOutputPolicy::Indices(c, true), (std::vector<int32_t>{0, 1, 2, 3}));
    EXPECT_FALSE(SheetOutputPolicy::HasPrintableContent(c, false));
    EXPECT_TRUE(SheetOutputPolicy::HasPrintableContent(c, true));
    // Selected sheets all empty: nothing to print, though other sheets have labels.
    c.SelectPages({c.PageIds()[1], c.PageIds()[2]});
    EXPECT_EQ(SheetOutputPolicy::Indices(c, false), (std::vector<int32_t>{1, 2}));
    EXPECT_FALSE(SheetOutputPolicy::HasPrintableContent(c, false));
    EXPECT_TRUE(SheetOutputPolicy::HasPrintableContent(c, true));
    c.SelectPages({c.PageIds()[3]});
    EXPECT_TRUE(SheetOutputPolicy::HasPrintableContent(c, false));
    EXPECT_FALSE(SheetOutputPolicy::HasPrintableContent(Open(Tree({})), true));
}

TEST(SheetOutputPolicyTest, CapturedSheetsAreCopiesWithinTheStagingAllowance) {
    Composition c = Open(Tree({1, 2, 3}));
    std::vector<JsonValue> copies = SheetOutputPolicy::CaptureSheets(c, {2, 0, 2});
    ASSERT_EQ(copies.size(), 3u);
    EXPECT_EQ(copies[0].Find("placements")->Size(), 3u);
    EXPECT_EQ(copies[1].Find("placements")->Size(), 1u);
    copies[0].Find("placements")->Members().clear();
    EXPECT_EQ(c.Value().Find("sheets")->Items()[2].Find("placements")->Size(), 3u);
    EXPECT_THROW(SheetOutputPolicy::CaptureSheets(c, {3}), std::out_of_range);
    EXPECT_THROW(SheetOutputPolicy::CaptureSheets(c, {-1}), std::out_of_range);

    // Two sheets of 8 MiB of text each: over the 16 MiB that 4 × length allows past the
    // 64 MiB reserved at once. One of them fits.
    JsonValue tree = Tree({0, 0});
    for (JsonValue& sheet : tree.Find("sheets")->Items()) {
        sheet.Set("note", JsonValue::String(std::string(8u << 20, 'a')));
    }
    const Composition big = Open(std::move(tree));
    EXPECT_EQ(SheetOutputPolicy::CaptureSheets(big, {0}).size(), 1u);
    EXPECT_EQ(ErrorOf([&] {
                  SheetOutputPolicy::CaptureSheets(big, {0, 1});
              }),
              "OPERATION_STAGING_CAP: ");
}

// The DataMatrix of the sample label carries the counter as its serial (21).
std::string Serial(int64_t number) {
    const std::string digits = std::to_string(number);
    return "01046012345678931126031421" + std::string(6 - digits.size(), '0') + digits;
}

class SheetPdfTest : public ::testing::Test {
  protected:
    void SetUp() override {
        ::setenv("XDG_DATA_HOME", (dir_ / "data").c_str(), 1);
        Paths::ResetRootForTesting();
        PrintClock::FixForTesting(PrintMoment::Of(2026, 3, 14, 9, 30, 0, 180));
    }
    void TearDown() override {
        PrintClock::FixForTesting(std::nullopt);
        Paths::ResetRootForTesting();
    }
    pdftest::TempDir dir_;
};

TEST_F(SheetPdfTest, ThreeByEightLabelsOnA4ReadBackCellByCell) {
    const JsonValue label = test::ReadLabel("sample-label.qx");
    JsonValue sheet = SheetLayout::Empty();
    sheet.Set("template", Templ(210, 297, 66, 35, 3, 8, 6, 8.5));
    sheet.Set("printsCutBorder", JsonValue::Bool(true));
    // Cell i holds a label whose counter reads i + 1, at 0.8 of its size so that it leaves
    // the cell's edges free; placed in reverse to show that the name, not the order, picks
    // the cell.
    for (int i = 23; i >= 0; --i) {
        JsonValue p = JsonValue::MakeObject();
        JsonValue doc = label;
        doc.Set("title", JsonValue::String(std::to_string(i + 1)));
        p.Set("id", JsonValue::String("cell" + std::to_string(i)));
        p.Set("contentScale", JsonValue::Number(0.8));
        p.Set("document", std::move(doc));
        sheet.Find("placements")->Set(std::to_string(i), std::move(p));
    }
    const auto sceneOf = [](const JsonValue& document) {
        const int64_t n = std::stoll(ValueRules::S(document, "title"));
        return SceneBuilder([n](const JsonValue&) { return n; }).Build(document, &test::Shaper());
    };
    OperationBudget budget;
    std::vector<Scene> pages;
    pages.push_back(SheetSceneBuilder::Build(sheet, sceneOf, &budget, true));
    EXPECT_EQ(CutLines(pages[0]), 24);
    const std::vector<uint8_t> pdf = OutputFormats::PDF(pages);
    pdftest::WriteFile(dir_ / "sheet.pdf", std::string(pdf.begin(), pdf.end()));
    const auto info = pdftest::Shell("pdfinfo " + pdftest::Quote(dir_ / "sheet.pdf"));
    ASSERT_EQ(info.status, 0) << info.output;
    EXPECT_NE(info.output.find("Pages:           1"), std::string::npos) << info.output;
    EXPECT_NE(info.output.find("595.276 x 841.89 pts (A4)"), std::string::npos) << info.output;

    const int dpi = 300;
    const auto ppm =
        pdftest::Shell("pdftoppm -gray -r " + std::to_string(dpi) + " -singlefile " +
                       pdftest::Quote(dir_ / "sheet.pdf") + " " + pdftest::Quote(dir_ / "sheet"));
    ASSERT_EQ(ppm.status, 0) << ppm.output;
    const pdftest::Gray page = pdftest::ReadPgm(dir_ / "sheet.pgm");
    const double px = dpi / 25.4;
    int cutLines = 0;
    // Where the label's DataMatrix lands in a cell: the 58 × 40 mm label at 0.8 is
    // 46.4 × 32 mm, centred in the 66 × 35 mm cell; its symbol is 15 mm at (40, 3).
    const double symbolX = (66 - 46.4) / 2 + 40 * 0.8, symbolY = (35 - 32) / 2.0 + 3 * 0.8;
    const std::vector<uint8_t> grey(page.pixels.begin(), page.pixels.end());
    for (int i = 0; i < 24; ++i) {
        const MmRect cell = SheetLayout::Cell(sheet, i);
        const int sx = int((cell.X + symbolX - 2) * px), sy = int((cell.Y + symbolY - 2) * px);
        const int side = int((15 * 0.8 + 4) * px);
        EXPECT_EQ(
            test::Decode(grey, page.width, sx, sy, side, side, ZXing::BarcodeFormat::DataMatrix),
            std::vector<std::string>{Serial(i + 1)})
            << "cell " << i;
        // The cut line runs along each side of the cell, just inside it: grey there, neither
        // the white paper nor black. Neighbours' lines meet at their common side, so a side
        // is looked for within a few pixels of where it lies.
        const int left = int(std::lround(cell.X * px)), top = int(std::lround(cell.Y * px));
        const int right = int(std::lround((cell.X + cell.Width) * px)) - 1;
        const int bottom = int(std::lround((cell.Y + cell.Height) * px)) - 1;
        const int midX = (left + right) / 2, midY = (top + bottom) / 2;
        const auto greyNear = [&](int x, int y, int dx, int dy) {
            int darkest = 255;
            for (int k = -3; k <= 3; ++k) {
                const int at = dx != 0 ? std::clamp(x + k, 0, page.width - 1) : x;
                const int on = dy != 0 ? std::clamp(y + k, 0, page.height - 1) : y;
                darkest = std::min(darkest, page.At(at, on));
            }
            return darkest < 235 && darkest > 60;
        };
        cutLines += greyNear(midX, top, 0, 1) && greyNear(midX, bottom, 0, 1) &&
                    greyNear(left, midY, 1, 0) && greyNear(right, midY, 1, 0);
    }
    EXPECT_EQ(cutLines, 24);
}

}  // namespace
}  // namespace daduz
