// The grid's geometry and hit test, its arrow keys, the drag gesture and the preview's
// resolution.
#include "sheetviews/SheetGridGeometry.h"

#include "sheets/SheetLayout.h"
#include "sheetviews/SheetViewsTestSupport.h"

namespace daduz {
namespace {

// A4 with 2 × 2 cells of 100 × 140 mm, margins 5, gap `gap` both ways.
JsonValue Sheet(double gap) {
    // Half the gap comes off each cell, so the page total doesn't depend on it: 2 × (100 − gap /
    // 2) + gap + 10 = 210 across and 2 × (143.5 − gap / 2) + gap + 10 = 297 down. The pixel values
    // expected below rest on these sums.
    JsonValue sheet = SheetLayout::Empty();
    // A reference into sheet, so the writes below land in the value that is returned.
    JsonValue& t = *sheet.Find("template");
    t.Set("columns", JsonValue::Integer(2));
    t.Set("rows", JsonValue::Integer(2));
    t.Set("cellWidthMM", JsonValue::Number(100 - gap / 2));
    t.Set("cellHeightMM", JsonValue::Number(143.5 - gap / 2));
    t.Set("marginLeftMM", JsonValue::Number(5));
    t.Set("marginRightMM", JsonValue::Number(5));
    t.Set("marginTopMM", JsonValue::Number(5));
    t.Set("marginBottomMM", JsonValue::Number(5));
    t.Set("horizontalGapMM", JsonValue::Number(gap));
    t.Set("verticalGapMM", JsonValue::Number(gap));
    SheetLayout::Validate(t);
    return sheet;
}

TEST(SheetGridGeometry, FitsAndCentresThePage) {
    const JsonValue sheet = Sheet(0);
    // Compact: inset 12; 234 wide → 210 mm in 210 px.
    const SheetGridGeometry g = SheetGridGeometry::Fit(234, 1000, sheet, true);
    // The width is the tight side: (234 − 2 × 12) / 210 = 1, while the height would allow a scale
    // of about 3.3. The smaller one wins, and the page is centred in the height left over, at y =
    // 351.5.
    EXPECT_DOUBLE_EQ(g.Scale, 1);
    EXPECT_DOUBLE_EQ(g.OriginX, 12);
    EXPECT_DOUBLE_EQ(g.OriginY, (1000 - 297) / 2.0);
    // Interactive: inset 8.
    EXPECT_DOUBLE_EQ(SheetGridGeometry::Fit(226, 1000, sheet, false).Scale, 1);
    // A control with no room keeps a tiny positive scale.
    EXPECT_DOUBLE_EQ(SheetGridGeometry::Fit(0, 0, sheet, true).Scale, 0.0001);
    // The way back from a width to a height: 234 px gives scale 1, so 297 px of page plus the
    // inset of 12 above and below.
    EXPECT_DOUBLE_EQ(SheetGridGeometry::CompactHeight(234, sheet), 297 + 24);
}

TEST(SheetGridGeometry, HitTestOnMarginsGapsAndSharedEdges) {
    // Scale 1 at origin 0 makes one pixel one millimetre, so the points in the table can be read
    // as places on the page.
    SheetGridGeometry g;
    g.Scale = 1;
    g.OriginX = 0;
    g.OriginY = 0;
    const JsonValue gapped = Sheet(4);
    const JsonValue joined = Sheet(0);
    struct Case {
        const JsonValue* sheet;
        double x, y;
        // Cells count along the row first, so column 1 of row 1 is cell 3; nullopt means the point
        // is on no cell.
        std::optional<int32_t> cell;
        const char* what;
    } cases[] = {
        {&gapped, 2, 2, std::nullopt, "margin"},
        {&gapped, 50, 50, 0, "inside cell 0"},
        {&gapped, 105, 50, std::nullopt, "column gap"},
        {&gapped, 150, 300 - 150, std::nullopt, "row gap"},
        {&gapped, 5, 5, 0, "the cell's own corner"},
        {&gapped, 150, 200, 3, "cell 3"},
        {&joined, 105, 50, 0, "shared edge: the lower index"},
        {&joined, 105, 148.5, 0, "four cells meet: the lowest"},
        {&joined, 205.5, 50, std::nullopt, "right margin"},
    };
    // With gap 4 the columns span 5..103 and 107..205 and the rows 5..146.5 and 150.5..292, so x =
    // 105 and y = 150 fall between cells. With gap 0 the columns meet at 105 and the rows at
    // 148.5; both cells hold such a point, and the lower index has to win.
    for (const Case& c : cases) {
        EXPECT_EQ(g.CellAt(*c.sheet, c.x, c.y), c.cell) << c.what;
    }
    // A 20 px square set 4 px in from the top right corner: x = 10 + 100 − 20 − 4 = 86, y = 20 + 4
    // = 24.
    EXPECT_EQ(SheetGridGeometry::Badge({10, 20, 100, 50}), (SheetGridGeometry::Rect{86, 24, 20, 20}));
}

// The lattice a paint reads: every cell where Cell puts it, and the columns and rows a
// shown part of the control meets, edges included.
TEST(SheetGridGeometry, TheLatticeFindsTheCellsAShownPartMeets) {
    const JsonValue gapped = Sheet(4);
    // The width decides again: (434 − 16) / 210 is about 1.99, a scale that isn't whole, so the
    // lattice and Cell are compared on fractional edges too.
    const SheetGridGeometry g = SheetGridGeometry::Fit(434, 620, gapped, false);
    const SheetGridGeometry::Lattice l = g.Cells(gapped);
    // A wrong count ends the test here, before the loop asks the lattice for four cells.
    ASSERT_EQ(l.Columns, 2);
    ASSERT_EQ(l.Rows, 2);
    for (int32_t i = 0; i < 4; ++i) {
        EXPECT_EQ(l.Cell(i), g.Cell(gapped, i)) << i;
    }
    const SheetGridGeometry::Rect c0 = g.Cell(gapped, 0), c3 = g.Cell(gapped, 3);
    using Span = std::pair<int32_t, int32_t>;
    struct Case {
        double x, y, w, h;
        // First index and one past the last. An empty span still tells where it lies: {0, 0} is
        // before the first column, {1, 1} in the gap between the two, {2, 2} after the last.
        Span columns, rows;
        const char* what;
    } cases[] = {
        {0, 0, 434, 620, {0, 2}, {0, 2}, "everything"},
        {c0.X + 1, c0.Y + 1, 2, 2, {0, 1}, {0, 1}, "inside cell 0"},
        {c0.X + c0.Width + 0.5, c0.Y, 1, 1, {1, 1}, {0, 1}, "in the column gap"},
        {c3.X, c3.Y, 0, 0, {1, 2}, {1, 2}, "cell 3's corner"},
        {0, 0, c0.X - 1, c0.Y - 1, {0, 0}, {0, 0}, "the margin alone"},
        {c3.X + c3.Width + 1, 0, 50, 620, {2, 2}, {0, 2}, "right of every cell"},
    };
    for (const Case& c : cases) {
        // The axes are searched apart, so a part can meet a row and no column: in the column gap
        // the columns are {1, 1} while the rows are {0, 1}. A painter has to cross both spans, and
        // an empty one leaves nothing to draw.
        EXPECT_EQ(l.ColumnsIn(c.x, c.w), c.columns) << c.what;
        EXPECT_EQ(l.RowsIn(c.y, c.h), c.rows) << c.what;
    }
}

// A press counts on the badge only where a label is placed: its mode decides the switch.
TEST(SheetGridGeometry, BadgePressesFindAPlacedLabelAndItsMode) {
    // Placements are keyed by the cell index as text. The four cells hold an automatic label, one
    // with a rotation set, one whose rotation is null, and a value that isn't an object.
    JsonValue sheet = Sheet(0);
    JsonValue placements = JsonValue::MakeObject();
    JsonValue automatic = JsonValue::MakeObject();
    automatic.Set("sourceName", JsonValue::String("a"));
    // Both variants start as copies of automatic, and cell 0 is still expected to be automatic
    // afterwards, so a copy mustn't share its members with the source.
    JsonValue fixed = automatic;
    fixed.Set("manualRotationQuarterTurns", JsonValue::Integer(1));
    JsonValue nulled = automatic;
    nulled.Set("manualRotationQuarterTurns", JsonValue::Null());
    placements.Set("0", automatic);
    placements.Set("1", fixed);
    placements.Set("2", nulled);
    placements.Set("3", JsonValue::String("not a placement"));
    sheet.Set("placements", placements);
    SheetGridGeometry g;
    g.Scale = 1;
    g.OriginX = 0;
    g.OriginY = 0;
    // Cell 0 spans 5..105 × 5..148.5: its badge is 81..101 × 9..29.
    struct Case {
        int32_t cell;
        double x, y;
        // Three answers: nullopt for no badge hit, false for a label that turns by itself, true
        // for a rotation set by hand. A caller has to test for a value before reading the bool.
        std::optional<bool> manual;
        const char* what;
    } cases[] = {
        {0, 91, 19, false, "automatic label, badge centre"},
        {0, 81, 9, false, "the badge's corner counts"},
        {0, 80.9, 19, std::nullopt, "just left of the badge"},
        {0, 50, 50, std::nullopt, "the label itself"},
        {1, 191, 19, true, "manual label"},
        {2, 91, 19 + 143.5, false, "a null rotation turns by itself"},
        {3, 191, 19 + 143.5, std::nullopt, "not a placement object"},
    };
    // Cell 1 starts at x = 105, so its badge is centred at 105 + 100 − 14 = 191; the second row
    // starts 143.5 lower, which gives 19 + 143.5 for cells 2 and 3.
    for (const Case& c : cases) {
        EXPECT_EQ(g.BadgeAt(sheet, c.cell, c.x, c.y), c.manual) << c.what;
    }
    // The point that hit cell 0's badge above finds nothing once the cell has no label.
    sheet.Set("placements", JsonValue::MakeObject());
    EXPECT_EQ(g.BadgeAt(sheet, 0, 91, 19), std::nullopt) << "an empty cell";
}

// The moves are index steps held to 0..20: Left and Right by 1, Up and Down by the 3 columns. So
// Up from 1 gives −2, held at 0, and Down from 18 gives 21, held at 20, even though the column
// changes.
TEST(SheetGridKeys, ArrowsStayOnTheSheet) {
    using A = SheetGridKeys::Arrow;
    struct Case {
        A arrow;
        int32_t anchor, expected;
    } cases[] = {
        {A::Left, 0, 0},  {A::Right, 2, 3},  // the next row's first cell
        {A::Up, 1, 0},    {A::Up, 4, 1},     {A::Down, 19, 20},
        {A::Down, 18, 20}, {A::Right, 20, 20}, {A::Left, 5, 4},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(SheetGridKeys::Move(c.arrow, c.anchor, 3, 21), c.expected)
            << int(c.arrow) << " from " << c.anchor;
    }
}

// The labels count the distance as |dx| + |dy|: 2 + 2 = 4 starts a drag, 2 + 1 = 3 is still a
// click.
TEST(SheetGridGesture, MovesOnlyRealDragsOfPlacedLabels) {
    struct Case {
        const char* what;
        bool movable;
        double dx, dy;
        std::optional<int32_t> target;
        int64_t releaseRevision;
        bool moves;
    } cases[] = {
        {"a drag of 4 px", true, 2, 2, 5, 7, true},
        {"3 px is a click", true, 2, 1, 5, 7, false},
        {"an empty or blocked cell", false, 40, 0, 5, 7, false},
        {"released off the grid", true, 40, 0, std::nullopt, 7, false},
        {"the composition changed meanwhile", true, 40, 0, 5, 8, false},
    };
    for (const Case& c : cases) {
        SheetGridGesture g;
        // Cell 2 is pressed at revision 7. A release at another revision yields no move, because
        // the cells may hold other labels by then.
        g.Press(100, 100, 2, c.movable, 7);
        g.Pointer(100 + c.dx, 100 + c.dy);
        const auto move = g.Release(c.target, c.releaseRevision);
        EXPECT_EQ(move.has_value(), c.moves) << c.what;
        if (c.moves) {
            EXPECT_EQ(*move, (SheetGridGesture::Move{2, 5, 7}));
        }
        // Release ends the gesture whether or not it yields a move, so the next press starts
        // afresh.
        EXPECT_FALSE(g.Active());
    }
    SheetGridGesture g;
    // Cancel tells whether there was a press to drop, and a release after it yields nothing.
    EXPECT_FALSE(g.Cancel());
    g.Press(0, 0, 1, true, 1);
    EXPECT_TRUE(g.Cancel());
    EXPECT_FALSE(g.Release(3, 1).has_value());
}

TEST(SheetPreviewDpi, SharpAsTheScreenUpToTheCap) {
    // A4 in points: 595.28 × 841.89.
    const double w = 595.2756, h = 841.8898;
    // 210 mm shown at 2 px/mm: 420 device pixels → 420 × 72 / w dpi.
    EXPECT_NEAR(SheetPreviewDpi::Sharp(w, h, 20, 210, 2, 1), 420 * 72 / w, 1e-9);
    // A denser screen doubles it.
    EXPECT_NEAR(SheetPreviewDpi::Sharp(w, h, 20, 210, 2, 2), 840 * 72 / w, 1e-9);
    // Never below the budget's base, never above 2048 px on the longest side.
    EXPECT_DOUBLE_EQ(SheetPreviewDpi::Sharp(w, h, 72, 210, 0.1, 1), 72);
    // 210 mm at 100 px/mm would need 21,000 px, so the cap decides: 2048 px × 72 = 147,456,
    // divided by the height in points because that is the longer side; about 175 dpi.
    EXPECT_NEAR(SheetPreviewDpi::Sharp(w, h, 20, 210, 100, 1), 147'456 / h, 1e-9);
    // A page shown at scale 0 falls back to the base.
    EXPECT_DOUBLE_EQ(SheetPreviewDpi::Sharp(w, h, 20, 210, 0, 1), 20);
}

// The width needed on screen is weighed against the picture's own: 600 / 500 = 1.2 asks for a new
// one, 550 / 500 = 1.1 doesn't, so small zoom steps keep the picture they have.
TEST(SheetPreviewDpi, SharpensOnlyWhenShownWellWider) {
    // The picture is 500 px wide; the page is shown at 1.2× and at 1.1× of that.
    EXPECT_TRUE(SheetPreviewDpi::Sharpen(210, 600.0 / 210, 1, 500, 707));
    EXPECT_FALSE(SheetPreviewDpi::Sharpen(210, 550.0 / 210, 1, 500, 707));
    // At the cap it never asks again.
    EXPECT_FALSE(SheetPreviewDpi::Sharpen(210, 4000.0 / 210, 1, 2047, 1448));
    // The longer side counts, whichever it is, and 2047 is already taken as the cap; one pixel
    // lost to rounding mustn't cause endless requests.
    EXPECT_FALSE(SheetPreviewDpi::Sharpen(210, 4000.0 / 210, 1, 1448, 2047));
}

}  // namespace
}  // namespace daduz
