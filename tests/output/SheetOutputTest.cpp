/*
 * Checks how SheetOutput turns labels into sheets: placing labels in cells, fitting them,
 * numbering them, laying them out in a composition, naming picture files and filling missing label
 * pictures. The plain tests feed tables of small cases to single functions; the fixture classes
 * load sample files and follow real labels further, up to a PDF that is rasterised and read back
 * by a barcode reader. Cell numbers in a plan run on across its sheets, so cell 5 at four cells
 * per sheet is page 1, cell 1. Sheet and label indexes count from 0, while file names and printed
 * numbers count from 1.
 */
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "core/base/Errors.h"
#include "core/json/JsonReader.h"
#include "core/json/StrictJson.h"
#include "output/ExportFixture.h"
#include "output/NumberedPrint.h"
#include "output/OutputNumbering.h"
#include "output/SheetOutput.h"
#include "print/sheets/SheetRendering.h"
#include "render/output/OutputFormats.h"
#include "sheets/PraloComposition.h"
#include "sheets/SheetLayout.h"

namespace daduz::testing {
namespace {

// A plan of `cells` cells per sheet with label i in cell cells[i].
SheetPlan Plan(int32_t perSheet, const std::vector<int64_t>& cells) {
    // Placements maps a cell to its label, the reverse of `cells`, so the cells given should
    // differ: a repeated one would keep the later label and still be counted in LabelCount.
    SheetPlan plan;
    plan.CellsPerSheet = perSheet;
    plan.LabelCount = int32_t(cells.size());
    for (size_t i = 0; i < cells.size(); ++i) plan.Placements[cells[i]] = int32_t(i);
    return plan;
}

// A position names a label of the plan, and SheetPlacement's label is the index into `positions`.
// Repeating a position moves that copy on by the whole plan. With Plan(4, {0, 5}) position 1 sits
// on page 1 of a 2-page plan, so its copies land on pages 1, 3 and 5, and the total is three whole
// layers, 6 pages, blank ones included.
TEST(SheetOutputTest, LabelsGoOntoTheirCellsAndCopiesOntoFurtherPages) {
    struct Case {
        const char* name;
        SheetPlan plan;
        std::vector<int32_t> positions;
        std::vector<SheetPlacement> placed;  // page, cell, label, position
        int64_t pages;
    } cases[] = {
        {"three copies of one cell on a 2-page plan", Plan(4, {0, 5}), {1, 1, 1},
         {{1, 1, 0, 1}, {3, 1, 1, 1}, {5, 1, 2, 1}}, 6},
        {"a position without a cell is skipped", Plan(4, {0, 1}), {0, 7, 1},
         {{0, 0, 0, 0}, {0, 1, 2, 1}}, 1},
        {"copies of different cells share a layer", Plan(2, {0, 1}), {0, 1, 0, 1},
         {{0, 0, 0, 0}, {0, 1, 1, 1}, {1, 0, 2, 0}, {1, 1, 3, 1}}, 2},
        {"nothing placed gives no pages", Plan(4, {0}), {3}, {}, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // A skipped position leaves a gap in the labels and takes no page: in {0, 7, 1} the 7 has
        // no cell, so the last item is still label 2.
        const SheetPlacements result = SheetOutput::Place(c.plan, c.positions);
        EXPECT_EQ(result.Items, c.placed);
        EXPECT_EQ(result.Pages, c.pages);
    }
}

// The scale is the smaller of cell width / label width and cell height / label height, capped at
// 1, with the label's sides swapped first for an odd number of quarter turns. An 80 × 20 label
// turned once draws as 20 × 80, and in a 10 × 40 cell both ratios give 0.5.
TEST(SheetOutputTest, ContentScaleFitsTheTurnedLabelAndNeverEnlarges) {
    struct Case {
        const char* name;
        int32_t turns;
        double w, h, cw, ch, scale;
    } cases[] = {
        {"fits as it is", 0, 50, 30, 50, 30, 1},
        {"smaller than its cell stays 1", 0, 20, 10, 70, 37, 1},
        {"a wide label in a narrow cell", 0, 100, 20, 50, 40, 0.5},
        {"a quarter turn takes the turned size", 1, 60, 30, 30, 60, 1},
        {"a quarter turn that needs shrinking", 1, 80, 20, 10, 40, 0.5},
        {"a half turn keeps the size", 2, 80, 20, 40, 80, 0.5},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_DOUBLE_EQ(SheetOutput::ContentScale(c.turns, c.w, c.h, c.cw, c.ch), c.scale);
    }
    // 1e308 * 10 overflows to infinity, so zero, negative, NaN and infinite sizes are all tried,
    // once as the label's width and once as the cell's height.
    for (double bad : {0.0, -1.0, std::nan(""), 1e308 * 10}) {
        EXPECT_THROW(SheetOutput::ContentScale(0, bad, 10, 10, 10), InvalidDataError);
        EXPECT_THROW(SheetOutput::ContentScale(1, 10, 10, 10, bad), InvalidDataError);
    }
    EXPECT_EQ(SheetOutput::ReductionMessage("60 × 40 мм в 30 × 20 мм, 50 %"),
              "Этикетка больше ячейки листа (60 × 40 мм в 30 × 20 мм, 50 %). Выберите другую "
              "раскладку листа.");
}

TEST(SheetOutputTest, CellKeysAreOrderedAsIntegersAndOutsideKeysAreRefused) {
    // As text "10" and "100" would come before "9". The largest key here is the greatest 32-bit
    // signed integer; the next one up is in the refused list.
    EXPECT_EQ(SheetOutput::CellOrder(JsonReader::Parse(
                  R"({"10":{},"9":{},"0":{},"2147483647":{},"100":{}})")),
              (std::vector<std::string>{"0", "9", "10", "100", "2147483647"}));
    EXPECT_TRUE(SheetOutput::CellOrder(JsonReader::Parse("{}")).empty());
    // A key must be the plain decimal form of its number, otherwise "1" and "01" could both claim
    // cell 1. 1099511627776 is 2 to the power 40, which would become cell 0 if it were cut to 32
    // bits instead of being refused.
    for (const char* key : {"-1", "1e3", "01", "1099511627776", "2147483648", " 5", "+5", "5.0",
                            "", "x"}) {
        SCOPED_TRACE(key);
        JsonValue placements = JsonValue::MakeObject();
        placements.Set(key, JsonValue::MakeObject());
        EXPECT_THROW(SheetOutput::CellOrder(placements), InvalidDataError);
    }
    // A lenient read may keep a duplicate key: two labels in one cell are refused.
    JsonValue twice = JsonValue::MakeObject();
    // Appended through Members() so that both entries with the key "3" stay in the object.
    twice.Members().emplace_back(std::make_shared<const std::string>("3"), JsonValue::MakeObject());
    twice.Members().emplace_back(std::make_shared<const std::string>("3"), JsonValue::MakeObject());
    EXPECT_THROW(SheetOutput::CellOrder(twice), InvalidDataError);
    EXPECT_THROW(SheetOutput::CellOrder(JsonReader::Parse("[]")), InvalidDataError);
}

// A send counted in sheets is turned into labels by adding up the placements of its first sheets:
// with 12 and 9 labels, one sheet is 12 and two are 21.
TEST(SheetOutputTest, ASendsSheetCountBecomesTheLabelsOnThoseSheets) {
    auto sheet = [](int n) {
        JsonValue placements = JsonValue::MakeObject();
        for (int i = 0; i < n; ++i) placements.Set(std::to_string(i), JsonValue::MakeObject());
        JsonValue s = JsonValue::MakeObject();
        s.Set("placements", std::move(placements));
        return s;
    };
    const std::vector<int32_t> counts = SheetOutput::PlacementCounts({sheet(12), sheet(9)});
    EXPECT_EQ(counts, (std::vector<int32_t>{12, 9}));
    // Counts past the end stop at the total, so 5 sheets and kEverything both give 21, and a
    // negative count gives 0.
    struct Case {
        int32_t sheets, labels;
    } cases[] = {{0, 0}, {1, 12}, {2, 21}, {5, 21}, {NumberedPrint::kEverything, 21}, {-1, 0}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.sheets);
        EXPECT_EQ(NumberedPrint::SheetLabels(counts, c.sheets), c.labels);
    }
}

// Builds sheets by hand from one sample label and reads back the number each copy was given, so
// that the order of numbering can be seen cell by cell.
class NumberSheetsTest : public ExportTest {
  protected:
    JsonValue Sheet(const std::vector<std::string>& cells) {
        JsonValue placements = JsonValue::MakeObject();
        for (const std::string& cell : cells) {
            JsonValue placement = JsonValue::MakeObject();
            // Each cell gets the same document, so the numbers differ only by the order in which
            // the cells are visited.
            placement.Set("document", Fixture("sample-label.qx"));
            placements.Set(cell, std::move(placement));
        }
        JsonValue sheet = JsonValue::MakeObject();
        sheet.Set("placements", std::move(placements));
        return sheet;
    }
    // The numbered text of the label in `cell`.
    static std::string Number(const JsonValue& sheet, const std::string& cell) {
        // The lookups are dereferenced unchecked: `cell` must be on the sheet and hold a document.
        const JsonValue& document = *sheet.Find("placements")->Find(cell)->Find("document");
        for (const JsonValue& element : document.Find("elements")->Items()) {
            const JsonValue* text = element.Find("text");
            if (text != nullptr && text->AsString().starts_with("№ ")) {
                // The prefix is measured in bytes because substr counts bytes and the number sign
                // takes more than one in UTF-8. The six characters after it are the padded number.
                return text->AsString().substr(std::string("№ ").size(), 6);
            }
        }
        // With no numbered text the result is empty, which matches none of the expected numbers.
        return "";
    }
};

TEST_F(NumberSheetsTest, LabelsAreNumberedSheetBySheetInNumericCellOrder) {
    // The cells are listed out of order on purpose. The first sheet must be numbered 2, 9, 10, and
    // the second goes on from 4 at its cell 0.
    std::vector<JsonValue> sheets{Sheet({"10", "9", "2"}), Sheet({"1", "0"})};
    std::unique_ptr<FieldNumbering> numbering = OutputNumbering::NewNumbering(false, {});
    SheetOutput::NumberSheets(sheets, *numbering);
    EXPECT_EQ(Number(sheets[0], "2"), "000001");
    EXPECT_EQ(Number(sheets[0], "9"), "000002");
    EXPECT_EQ(Number(sheets[0], "10"), "000003");
    EXPECT_EQ(Number(sheets[1], "0"), "000004");
    EXPECT_EQ(Number(sheets[1], "1"), "000005");
    EXPECT_TRUE(numbering->Any());

    // A sheet from outside with a key that is not a cell number numbers nothing at all.
    std::vector<JsonValue> bad{Sheet({"1"}), Sheet({"01"})};
    // A numbering of its own, since the first has already handed out five numbers.
    std::unique_ptr<FieldNumbering> refused = OutputNumbering::NewNumbering(false, {});
    EXPECT_THROW(SheetOutput::NumberSheets(bad, *refused), InvalidDataError);
}

// A 3 × 7 A4 template of 58 × 40 mm cells and its label with one Code 128.
class SheetJobTest : public ExportTest {
  protected:
    void SetUp() override {
        ExportTest::SetUp();
        // The base SetUp runs before the fixture is read. Template and label are copied out, so
        // tests can change what they build from them without touching file_.
        file_ = Fixture("sheets/one-label.qxsheet");
        templ_ = *file_.Find("sheets")->Items()[0].Find("template");
        label_ = *file_.Find("imported")->Items()[0].Find("document");
    }
    JsonValue Label(const std::string& code, double width = 58, double height = 40) const {
        return Code128Label(label_, code, width, height);
    }
    // Asks for each label once: position i is label i of the plan. The job holds pointers to
    // `plan` and to templ_, so both must live until LayOut has returned; a temporary plan will do
    // only when the job is used within the same expression.
    SheetOutput::Job JobOf(std::vector<JsonValue> labels, const SheetPlan& plan) const {
        SheetOutput::Job job;
        // Sized before `labels` is moved into the job, as the vector's size can't be relied on
        // afterwards.
        job.Positions.resize(labels.size());
        for (size_t i = 0; i < labels.size(); ++i) job.Positions[i] = int32_t(i);
        job.Labels = std::move(labels);
        job.Plan = &plan;
        job.Template = &templ_;
        job.Turn = "no";
        job.CellWidth = 58;
        job.CellHeight = 40;
        return job;
    }
    JsonValue file_, templ_, label_;
};

// Runs the whole path from labels to paper: layout, scenes, PDF, raster, barcode reader. With 21
// cells to a sheet, 30 labels fill the first and leave 9 for the second.
TEST_F(SheetJobTest, ThirtyLabelsOnTwoSheetsReadBackAtTheirCellsFromThePdf) {
    std::vector<JsonValue> labels;
    std::vector<int64_t> cells;
    for (int i = 0; i < 30; ++i) {
        labels.push_back(Label("CELL-" + std::to_string(100 + i)));
        cells.push_back(i);
    }
    const SheetPlan plan = Plan(21, cells);
    Composition composition = PraloComposition::New();
    const SheetPlacements placed = SheetOutput::LayOut(composition, JobOf(labels, plan), nullptr);
    ASSERT_EQ(placed.Pages, 2);
    const JsonValue::Array& sheets = composition.Tree().Find("sheets")->Items();
    ASSERT_EQ(sheets.size(), 2u);
    EXPECT_EQ(sheets[0].Find("placements")->Size(), 21u);
    EXPECT_EQ(sheets[1].Find("placements")->Size(), 9u);
    EXPECT_EQ(composition.PageIds().size(), 2u);
    EXPECT_NE(composition.PageIds()[0], composition.PageIds()[1]);

    std::vector<Scene> scenes;
    for (const JsonValue& sheet : sheets) scenes.push_back(SheetRendering::Build(sheet, &test::Shaper(), false));
    const std::vector<uint8_t> pdf = OutputFormats::PDF(scenes);
    // The scenes are released once the PDF bytes exist; nothing below draws from them.
    for (Scene& scene : scenes) scene.Dispose();
    const std::string path = out_ + "/sheets.pdf";
    {
        // The file is closed before pdfinfo opens it, so that no bytes are still waiting in the
        // stream's buffer.
        FILE* f = std::fopen(path.c_str(), "wb");
        std::fwrite(pdf.data(), 1, pdf.size(), f);
        std::fclose(f);
    }
    const std::string info = Sh("pdfinfo " + Q(path));
    EXPECT_NE(info.find("Pages:           2"), std::string::npos) << info;
    // 210 × 297 mm at 72 points to 25.4 mm.
    EXPECT_NE(info.find("595.276 x 841.89 pts (A4)"), std::string::npos) << info;
    ASSERT_EQ(Sh("pdftoppm -r 300 -png " + Q(path) + " " + Q(out_ + "/sheet")), "");

    // Each label is read in its own cell, once.
    const double px = 300 / 25.4;
    for (const SheetPlacement& at : placed.Items) {
        SCOPED_TRACE(at.Label);
        const MmRect cell = SheetLayout::Cell(sheets[size_t(at.Page)], at.Cell);
        const std::string crop = out_ + "/cell-" + std::to_string(at.Label) + ".png";
        // pdftoppm numbers its pages from 1, hence Page + 1. Cropping to the cell keeps
        // neighbouring codes out of the picture, so a label in the wrong cell can't pass.
        Sh("convert " + Q(out_ + "/sheet-" + std::to_string(at.Page + 1) + ".png") + " -crop " +
           std::to_string(int(cell.Width * px)) + "x" + std::to_string(int(cell.Height * px)) + "+" +
           std::to_string(int(cell.X * px)) + "+" + std::to_string(int(cell.Y * px)) + " +repage " +
           Q(crop));
        EXPECT_EQ(Decoded(crop, "Code128"),
                  (std::vector<std::string>{"CELL-" + std::to_string(100 + at.Label)}));
    }
}

TEST_F(SheetJobTest, LabelsAreTurnedAndScaledIntoTheirCellsOrRefused) {
    const SheetPlan plan = Plan(21, {0, 1, 2});
    {
        // A is 40 × 58 in a 58 × 40 cell: upright it would shrink to about 0.69, turned it fits at
        // 1, so it gets one quarter turn. B fits at full size either way and C fits as it is, so
        // both stay unturned.
        SheetOutput::Job job = JobOf({Label("A", 40, 58), Label("B", 30, 20), Label("C")}, plan);
        job.Turn = "";  // turned where the label draws larger
        Composition composition = PraloComposition::New();
        SheetOutput::LayOut(composition, job, nullptr);
        const JsonValue& placements = *composition.Tree().Find("sheets")->Items()[0].Find("placements");
        struct Case {
            const char* cell;
            int64_t turns;
            double scale;
        } cases[] = {{"0", 1, 1}, {"1", 0, 1}, {"2", 0, 1}};
        for (const Case& c : cases) {
            SCOPED_TRACE(c.cell);
            const JsonValue& p = *placements.Find(c.cell);
            EXPECT_EQ(p.Find("manualRotationQuarterTurns")->ToInt64(), c.turns);
            EXPECT_EQ(p.Find("resolvedRotationQuarterTurns")->ToInt64(), c.turns);
            EXPECT_DOUBLE_EQ(*p.Find("contentScale")->ToDouble(), c.scale);
        }
    }
    // Larger than the cell: nothing is placed, the message names the sizes.
    Composition composition = PraloComposition::New();
    const JsonValue before = composition.Value();
    try {
        // Turning is off here, and 100 × 80 would need a scale of 0.5 to fit 58 × 40. The layout
        // refuses the label instead of shrinking it.
        SheetOutput::LayOut(composition, JobOf({Label("BIG", 100, 80)}, Plan(21, {0})), nullptr);
        // Reached only if LayOut did not throw.
        ADD_FAILURE() << "placed";
    } catch (const InvalidDataError& e) {
        const std::string text = e.what();
        EXPECT_TRUE(text.starts_with("Этикетка больше ячейки листа (")) << text;
        EXPECT_TRUE(text.ends_with("). Выберите другую раскладку листа.")) << text;
    }
    // A new composition already has one sheet, and the refused label must not have been left on
    // it.
    EXPECT_TRUE(composition.Tree().Find("sheets")->Items()[0].Find("placements")->Size() == 0);
}

TEST_F(SheetJobTest, SheetPicturesAreNamedBySheetNumberAndConflictsListEight) {
    const std::string folder = out_ + "/pictures";
    fs::create_directories(folder);
    // Indexes count from 0 and names from 1, so sheets 2 and 4 become files 3 and 5, whatever
    // their place in the list.
    EXPECT_EQ(SheetOutput::PictureTargets(folder, {2, 4}, "png"),
              (std::vector<std::string>{folder + "/Лист 3.png", folder + "/Лист 5.png"}));
    EXPECT_EQ(SheetOutput::PictureName(9, "jpeg"), "Лист 10.jpg");

    std::vector<int32_t> twelve;
    // Fourteen targets, of which the first twelve get a file: more conflicts than are listed, and
    // two targets free of any.
    for (int32_t k = 0; k < 14; ++k) twelve.push_back(k);
    const std::vector<std::string> targets = SheetOutput::PictureTargets(folder, twelve, "png");
    for (int32_t k = 0; k < 12; ++k) {
        FILE* f = std::fopen(targets[size_t(k)].c_str(), "w");
        std::fclose(f);
    }
    // Conflicts come back as bare file names in target order, cut after the eighth.
    const std::vector<std::string> conflicts = SheetOutput::Conflicts(targets);
    ASSERT_EQ(conflicts.size(), 8u);
    EXPECT_EQ(conflicts.front(), "Лист 1.png");
    EXPECT_EQ(conflicts.back(), "Лист 8.png");
    EXPECT_TRUE(SheetOutput::Conflicts({targets[12], targets[13]}).empty());

    // A raster plan needs one target per sheet and a picture format; a plan without sheets is
    // refused as well.
    struct Case {
        size_t sheets, targets;
        const char* format;
        bool accepted;
    } cases[] = {{2, 2, "png", true}, {2, 2, "jpeg", true}, {2, 1, "png", false},
                 {2, 2, "pdf", false}, {0, 0, "jpg", false}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.format);
        if (c.accepted) {
            EXPECT_NO_THROW(SheetOutput::CheckRasterPlan(c.sheets, c.targets, c.format));
        } else {
            try {
                SheetOutput::CheckRasterPlan(c.sheets, c.targets, c.format);
                ADD_FAILURE() << "accepted";
            } catch (const InvalidDataError& e) {
                EXPECT_STREQ(e.what(), "Неверный план растрового экспорта");
            }
        }
    }
}

// The picture function counts its calls in `drawn`, which shows both that equal documents share
// one drawing and that a filled preview is never drawn again.
TEST(SheetOutputTest, EmptyLabelPicturesAreFilledOncePerDocumentDownToDepthEight) {
    int drawn = 0;
    const SheetOutput::LabelPicture picture = [&](const JsonValue& document) -> std::optional<std::string> {
        ++drawn;
        const JsonValue* title = document.Find("title");
        // A document that can't be drawn keeps its empty preview and does not stop the others.
        if (title != nullptr && title->AsString() == "undrawable") return std::nullopt;
        return "PNG:" + title->AsString();
    };
    // The root is depth 0, the "imported" array 1, its sources 2.
    auto source = [](const std::string& title, const std::string& preview) {
        return "{\"document\":{\"title\":\"" + title + "\"},\"previewPNGBase64\":\"" + preview + "\"}";
    };
    std::string deep = source("deep", "");
    // Eight wrappers and the "x" member below put this source at depth 9, one past the limit.
    for (int i = 0; i < 8; ++i) deep = "{\"a\":" + deep + "}";
    const std::string bytes = "{\"imported\":[" + source("one", "") + "," + source("one", "") + "," +
                              source("kept", "OLD") + "," + source("undrawable", "") + "],\"x\":" + deep + "}";
    const JsonValue tree = StrictJson::ParseComposition(SheetOutput::WithDaduzPictures(bytes, picture));
    const JsonValue::Array& imported = tree.Find("imported")->Items();
    EXPECT_EQ(imported[0].Find("previewPNGBase64")->AsString(), "PNG:one");
    EXPECT_EQ(imported[1].Find("previewPNGBase64")->AsString(), "PNG:one");
    EXPECT_EQ(imported[2].Find("previewPNGBase64")->AsString(), "OLD");
    EXPECT_EQ(imported[3].Find("previewPNGBase64")->AsString(), "");
    const JsonValue* node = tree.Find("x");
    for (int i = 0; i < 8; ++i) node = node->Find("a");
    EXPECT_EQ(node->Find("previewPNGBase64")->AsString(), "") << "depth 9 is left alone";
    // One call for the two equal "one" documents and one for "undrawable"; "kept" already had a
    // picture and "deep" lies too far down.
    EXPECT_EQ(drawn, 2);

    // A picture at depth 8 is filled.
    std::string eight = source("eight", "");
    // Here the outermost wrapper is itself the root, so eight of them put the source at depth 8.
    for (int i = 0; i < 8; ++i) eight = "{\"a\":" + eight + "}";
    EXPECT_NE(SheetOutput::WithDaduzPictures(eight, picture).find("PNG:eight"), std::string::npos);
    // Bytes that are no JSON object come back as they were.
    for (const std::string& odd : {std::string("not json"), std::string("[1,2]"), std::string("{\"a\":1,\"a\":2}")}) {
        // The last of these is an object with a repeated key, which is also handed back unchanged.
        EXPECT_EQ(SheetOutput::WithDaduzPictures(odd, picture), odd);
    }
}

}  // namespace
}  // namespace daduz::testing
