/*
 * Paints a sheet layout's diagram into an offscreen image and reads single pixels back to see that
 * they agree with the shapes the model computed. For each grid the test builds a record, lets the
 * model turn it into a drawing and hands that drawing to the view's painter. The model's geometry
 * is the expected value, and the pixels are the result.
 */
#include <gtest/gtest.h>

#include <QImage>
#include <QPainter>

#include "app/templates/TemplateDiagramView.h"
#include "templates/TemplatesTestSupport.h"
#include "ui/qt/QtTestSupport.h"

namespace daduz {
namespace {

// Whether a pixel near (x, y) (within one pixel) takes the outline's colour.
bool InkNear(const QImage& image, double x, double y) {
    for (int dy = -1; dy <= 1; ++dy)
        for (int dx = -1; dx <= 1; ++dx) {
            const QColor c = image.pixelColor(static_cast<int>(std::lround(x)) + dx,
                                              static_cast<int>(std::lround(y)) + dy);
            // Transparent and near-white pixels do not count: pure white fails both colour tests,
            // while a red of 200 is enough.
            if (c.alpha() > 0 && (c.red() < 235 || c.green() < 240))
                return true;
        }
    return false;
}

// A large grid is painted a row at a time: every cell of every row is where the drawing puts
// it, its inside left white.
TEST(TemplateDiagramView, EveryCellOfALargeGridIsPaintedWhereItsShapeSays) {
    Program::LoadCoreDefinitions(DADUZ_BUILD_DIR);
    for (const auto& [columns, rows, dashed] : {std::tuple{5, 13, false}, {20, 20, true}, {3, 7, false}}) {
        SCOPED_TRACE(std::to_string(columns) + " × " + std::to_string(rows));
        JsonValue record = test::OwnSheet("Сетка", columns, rows);
        JsonValue& sheet = *record.Find("sheet");
        sheet.Set("cellWidthMM", JsonValue::Integer(200 / columns));
        // Whole-number division keeps the grid within 200 × 280 mm: 5 × 13 gives cells of 40 × 21
        // mm, 273 mm in height.
        sheet.Set("cellHeightMM", JsonValue::Integer(280 / rows));
        for (const char* margin : {"marginLeftMM", "marginTopMM"})
            sheet.Set(margin, JsonValue::Integer(2));
        TemplateDiagram model;
        model.Theme = "Light";
        model.ShowSizes = !dashed;
        model.Template = record;
        const TemplateDiagram::Drawing drawing =
            model.Draw(500, 640, [](const std::string&, double) { return std::pair{10.0, 10.0}; });
        QImage image(500, 640, QImage::Format_ARGB32_Premultiplied);
        image.fill(Qt::transparent);
        {
            // The painter ends with this block, before the pixels are read.
            QPainter painter(&image);
            TemplateDiagramView::Paint(painter, drawing);
        }
        // One shape comes before the cells, so 5 × 13 gives 66 and the loop starts at 1.
        ASSERT_EQ(drawing.Shapes.size(), 1u + static_cast<size_t>(columns * rows));
        for (size_t i = 1; i < drawing.Shapes.size(); ++i) {
            const TemplateDiagram::Shape& cell = drawing.Shapes[i];
            const double midY = cell.Y + cell.Height / 2, midX = cell.X + cell.Width / 2;
            EXPECT_EQ(image.pixelColor(static_cast<int>(midX), static_cast<int>(midY)), QColor(Qt::white))
                << "cell " << i;
            if (!dashed) {
                EXPECT_TRUE(InkNear(image, cell.X, midY)) << "cell " << i;
                EXPECT_TRUE(InkNear(image, midX, cell.Y + cell.Height)) << "cell " << i;
            }
        }
    }
}

}  // namespace
}  // namespace daduz
