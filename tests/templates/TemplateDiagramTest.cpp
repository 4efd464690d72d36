/*
 * Has TemplateDiagram lay out sheet and roll-label templates for controls of given sizes and
 * compares the returned shapes and texts with positions worked out by hand. Theme, template and
 * switches are set first, because Draw itself takes just the control's size and a text measurer.
 * Shapes come back in drawing order, the page or card at index 0 and then the cells or barcode
 * bars, and the index checks depend on that order.
 */
#include <gtest/gtest.h>

#include "TemplatesTestSupport.h"
#include "templates/TemplateDiagram.h"

namespace daduz::test {
namespace {

using Diagram = TemplateDiagram;

// Every text 10 px high and 7 px a character.
std::pair<double, double> Measure(const std::string& text, double) {
    // size() counts bytes, so a Cyrillic letter in UTF-8 measures 14 px: "21 см" is 7 bytes and 49
    // px wide. Expected positions must come from this same function, not from a count of letters.
    return {7.0 * static_cast<double>(text.size()), 10};
}

uint32_t Rgb(uint32_t r, uint32_t g, uint32_t b) {
    return 0xFF000000u | r << 16 | g << 8 | b;
}

JsonValue Sheet(bool builtin, double pageWidth = 210, double pageHeight = 297) {
    JsonValue record = OwnSheet("Лист", 3, 7);
    record.Find("sheet")->Set("isBuiltIn", JsonValue::Bool(builtin));
    record.Find("sheet")->Set("pageWidthMM", JsonValue::Number(pageWidth));
    record.Find("sheet")->Set("pageHeightMM", JsonValue::Number(pageHeight));
    return record;
}

TEST_F(TemplatesTest, ASheetIsAPageWithItsCellsDashedForOwnLayouts) {
    Diagram d;
    d.Theme = "Light";
    d.Template = Sheet(false);
    const Diagram::Drawing own = d.Draw(300, 400, Measure);
    ASSERT_EQ(own.Shapes.size(), 1u + 21u);
    const Diagram::Shape& page = own.Shapes[0];
    // Insets 34 and 22; the page fills the height of the 232 × 356 inside.
    const double scale = std::min(232 / 210.0, 356 / 297.0);
    EXPECT_DOUBLE_EQ(page.Width, 210 * scale);
    // The width is the tighter side here: 232 / 210 ≈ 1.105 against 356 / 297 ≈ 1.199. The page
    // comes out 232 px wide, the centring term is about 0 and X is 34.
    EXPECT_DOUBLE_EQ(page.X, 34 + (232 - 210 * scale) / 2);
    EXPECT_EQ(page.Fill, 0xFFFFFFFFu);
    EXPECT_EQ(page.Outline->Color, Rgb(173, 216, 254));
    EXPECT_EQ(page.Drop, (Diagram::Shadow{7, 2, 0x1A1F4F72u}));
    const Diagram::Shape& cell = own.Shapes[1];
    EXPECT_EQ(cell.Outline, (Diagram::Pen{Rgb(215, 229, 239), 0.8, {6.25, 3.75}}));
    EXPECT_DOUBLE_EQ(cell.X, page.X + 18 * scale);
    // Cells run row by row: index 2 is the second column, one 58 mm cell to the right, and index 4
    // is the first cell of the second row, 40 mm down. With margins of 18 mm the grid fills the
    // page: 18 + 3 × 58 + 18 = 210.
    EXPECT_DOUBLE_EQ(own.Shapes[2].X, page.X + (18 + 58) * scale);
    EXPECT_DOUBLE_EQ(own.Shapes[4].Y, page.Y + (8.5 + 40) * scale);
    EXPECT_EQ(cell.RadiusX, 2);
    EXPECT_TRUE(own.Texts.empty());

    // Built-in cells are solid; with sizes they are solid and 1 wide whatever the layout.
    d.Template = Sheet(true);
    EXPECT_TRUE(d.Draw(300, 400, Measure).Shapes[1].Outline->Dashes.empty());
    d.Template = Sheet(false);
    d.ShowSizes = true;
    EXPECT_EQ(d.Draw(300, 400, Measure).Shapes[1].Outline, (Diagram::Pen{Rgb(173, 216, 254), 1, {}}));

    // Invalid: the page keeps its border, the cells take the invalid colour.
    d.ShowSizes = false;
    d.Invalid = true;
    const Diagram::Drawing invalid = d.Draw(300, 400, Measure);
    EXPECT_EQ(invalid.Shapes[0].Outline->Color, Rgb(173, 216, 254));
    EXPECT_EQ(invalid.Shapes[1].Outline->Color, Rgb(191, 51, 69));
}

TEST_F(TemplatesTest, SizesAreWrittenInTheOwnersUnitBesideThePage) {
    Diagram d;
    d.Theme = "Light";
    d.ShowSizes = true;
    d.Unit = 10;
    d.UnitText = "см";
    d.Template = Sheet(true);
    const Diagram::Drawing drawing = d.Draw(400, 500, Measure);
    ASSERT_EQ(drawing.Texts.size(), 2u);
    const Diagram::Shape& page = drawing.Shapes[0];
    EXPECT_EQ(drawing.Texts[0].Content, "21 см");
    EXPECT_DOUBLE_EQ(drawing.Texts[0].X, page.X + page.Width / 2 - Measure("21 см", 12).first / 2);
    EXPECT_DOUBLE_EQ(drawing.Texts[0].Y, page.Y - 10 - 6);
    EXPECT_EQ(drawing.Texts[1].Content, "29,7 см");
    EXPECT_DOUBLE_EQ(drawing.Texts[1].X, page.X - Measure("29,7 см", 12).first - 10);
    EXPECT_DOUBLE_EQ(drawing.Texts[1].Y, page.Y + page.Height / 2 - 5);
    EXPECT_EQ(drawing.Texts[0].Color, Rgb(93, 107, 126));
    // Insets 60, 36, 24 with sizes.
    EXPECT_GE(page.X, 60);
    EXPECT_GE(page.Y, 36);

    d.Unit = 25.4;
    d.UnitText = "дюйм";
    EXPECT_EQ(d.SizeText(25.4), "1 дюйм");
    d.Unit = 1;
    d.UnitText = "мм";
    // Lengths are divided by Unit, rounded to two decimals and written with a comma; trailing
    // zeros go, so 210 mm at Unit 10 reads 21.
    EXPECT_EQ(d.SizeText(100.456), "100,46 мм");
}

TEST_F(TemplatesTest, ARollLabelIsACardWithABarcodeMark) {
    Diagram d;
    d.Theme = "Gray";
    JsonValue label = OwnThermal("Рулон", false, 58, 40);
    d.Template = label;
    const Diagram::Drawing drawing = d.Draw(300, 200, Measure);
    const Diagram::Shape& card = drawing.Shapes[0];
    const double scale = std::min((300 - 84) / 58.0, (200 - 68) / 40.0);
    EXPECT_DOUBLE_EQ(card.Width, 58 * scale);
    EXPECT_DOUBLE_EQ(card.RadiusX, 1.5 * scale);
    EXPECT_EQ(card.Outline->Color, Rgb(200, 200, 200));
    EXPECT_EQ(card.Drop, (Diagram::Shadow{8, 2, 0x1F000000u}));
    // Bars of 1.1 and 2.2 px each followed by 1.5 px, while they start inside the mark.
    const double bw = std::min(card.Width * 0.36, 105.0);
    const double start = card.X + card.Width / 2 - bw / 2;
    ASSERT_GT(drawing.Shapes.size(), 3u);
    EXPECT_DOUBLE_EQ(drawing.Shapes[1].X, start);
    EXPECT_DOUBLE_EQ(drawing.Shapes[1].Width, 1.1);
    EXPECT_DOUBLE_EQ(drawing.Shapes[2].X, start + 2.6);
    EXPECT_DOUBLE_EQ(drawing.Shapes[2].Width, 2.2);
    // A pair of bars takes 1.1 + 1.5 + 2.2 + 1.5 = 6.3 px. In a mark of 68.9 px the last bar
    // starts at 65.6, and the next would start at 69.3, outside. The lower bound that follows
    // catches a loop that stops too early.
    EXPECT_LT(drawing.Shapes.back().X, start + bw);
    EXPECT_GE(drawing.Shapes.back().X + drawing.Shapes.back().Width + 1.5 + 1.1, start + bw - 2.3);
    EXPECT_DOUBLE_EQ(drawing.Shapes[1].Height, std::min(card.Height * 0.18, 34.0));

    // An ellipse is a rounded box of half its sides; compact pictures have no mark.
    label.Find("document")->Find("daduz")->Set("shape", JsonValue::String("ellipse"));
    d.Template = label;
    d.Compact = true;
    d.Invalid = true;
    const Diagram::Drawing small = d.Draw(44, 44, Measure);
    ASSERT_EQ(small.Shapes.size(), 1u);
    EXPECT_DOUBLE_EQ(small.Shapes[0].RadiusX, small.Shapes[0].Width / 2);
    EXPECT_EQ(small.Shapes[0].Outline->Color, Rgb(191, 51, 69));
    // Compact insets are 3 px a side: 44 − 6 = 38. The full insets of 42 px a side would leave no
    // room in this control.
    EXPECT_DOUBLE_EQ(small.Shapes[0].Width, 38);
}

TEST_F(TemplatesTest, TinySizesAndTinyControlsAreDrawnSafely) {
    Diagram d;
    d.Theme = "Light";
    // Below 1 mm the scale is taken as for 1 mm; the size stays what it is.
    d.Template = OwnThermal("Крошка", false, 0.5, 0.25);
    const Diagram::Drawing tiny = d.Draw(184, 168, Measure);
    // The insets leave 100 × 100 px, so counting 0.5 mm as 1 mm gives 100 px per mm and a card of
    // 50 × 25 px. Scaling to the real width would give 200 px per mm.
    EXPECT_DOUBLE_EQ(tiny.Shapes[0].Width, 0.5 * 100);
    EXPECT_DOUBLE_EQ(tiny.Shapes[0].Height, 0.25 * 100);
    // A control no larger than its insets draws nothing; so does one without a template.
    EXPECT_TRUE(d.Draw(84, 500, Measure).Shapes.empty());
    d.Template.reset();
    EXPECT_TRUE(d.Draw(500, 500, Measure).Shapes.empty());
    // A layout without numbers draws its page only.
    JsonValue bare = Sheet(false);
    bare.Find("sheet")->Remove("columns");
    d.Template = bare;
    EXPECT_EQ(d.Draw(300, 400, Measure).Shapes.size(), 1u);
}

TEST_F(TemplatesTest, OnlyTheDarkThemeTakesTheResourceColours) {
    // The expected dark colours are read from the resource at run time, so changing them there
    // needs no change here; at() throws if a key is missing.
    const std::map<std::string, uint32_t> dark = Diagram::ReadColors(Diagram::ColorsPath());
    EXPECT_EQ(Diagram::Color("Dark", "sheetGrid"), dark.at("sheetGrid"));
    EXPECT_EQ(Diagram::Color("Dark", "invalid"), dark.at("invalid"));
    EXPECT_EQ(Diagram::Color("Gray", "sheetGrid"), Rgb(218, 218, 218));
    EXPECT_EQ(Diagram::Color("Light", "sheetGrid"), Rgb(215, 229, 239));
    EXPECT_EQ(Diagram::Color("Light", "thermalBorder"), Rgb(173, 216, 254));
    EXPECT_EQ(Diagram::Color("Gray", "invalid"), Rgb(191, 51, 69));
    Diagram d;  // Dark by default
    d.Template = Sheet(true);
    EXPECT_EQ(d.Draw(300, 400, Measure).Shapes[0].Drop, (Diagram::Shadow{7, 2, 0x24000000u}));
}

}  // namespace
}  // namespace daduz::test
