/*
 * Checks the pure geometry behind tables, recycled row lists, property rows, adaptive panels and
 * quantity boxes, with plain numbers in place of real controls. Most tests follow one pattern:
 * configure a layout, ask for a range or an arrangement, and compare exact pixels. Layouts that
 * hold state are also given bad input, after which their earlier rows, keys or order must still be
 * in place. Property rows work in two steps, where the result of MeasureRow is handed to Arrange.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <optional>
#include <stdexcept>

#include "core/base/Errors.h"
#include "ui/model/layout/AdaptiveRegionsLayout.h"
#include "ui/model/layout/DataTableLayout.h"
#include "ui/model/layout/PropertyRowLayout.h"
#include "ui/model/layout/QuantityContourLayout.h"
#include "ui/model/layout/RecycledRowsLayout.h"

namespace daduz::testing {
namespace {

constexpr double kInf = std::numeric_limits<double>::infinity();
constexpr double kNaN = std::numeric_limits<double>::quiet_NaN();

// Realised rows start two above the first visible one and number the visible rows plus five, cut
// to the table. At offset 3200 with 32-pixel rows the first visible row is 100, so the range is 98
// to 98 + 10 + 5 = 113, end excluded. With a gap of 4 the step is 36, and offset 360 gives 10 - 2
// = 8.
TEST(DataTableLayoutTest, RealisedRowsAndColumns) {
    struct Case {
        const char* name;
        int64_t rows;
        std::vector<double> widths;
        double gap, offX, offY, vw, vh;
        bool fill;
        int64_t first, end;
        // One column hidden to the left is kept. At offset 250 columns 0 and 1 are both out of
        // view, and the range starts at 1; at 300 column 2 has just left and the range starts
        // there.
        std::vector<int32_t> columns;
        // Space the last column gains when it fills the viewport: 500 - 200 = 300, so it becomes
        // 400 wide. It is 0 when the columns are already wider than the view or there are none.
        double extra;
    };
    const std::vector<double> eight(8, 100);
    const Case cases[] = {
        {"top", 1000, eight, 0, 0, 0, 400, 320, false, 0, 15, {0, 1, 2, 3, 4, 5, 6, 7}, 0},
        {"scrolled", 1000, eight, 0, 250, 3200, 400, 320, false, 98, 113, {1, 2, 3, 4, 5, 6, 7}, 0},
        {"exact column edge", 1000, eight, 0, 300, 0, 100, 320, false, 0, 15, {2, 3, 4, 5, 6, 7}, 0},
        {"to the end", 1000, eight, 0, 0, 1000 * 32 - 320, 400, 320, false, 988, 1000,
         {0, 1, 2, 3, 4, 5, 6, 7}, 0},
        {"beyond the end", 1000, eight, 0, 0, 1e9, 400, 320, false, 999, 1000,
         {0, 1, 2, 3, 4, 5, 6, 7}, 0},
        {"gap", 100, eight, 4, 0, 360, 400, 360, false, 8, 23, {0, 1, 2, 3, 4, 5, 6, 7}, 0},
        {"zero rows", 0, eight, 0, 0, 0, 400, 320, false, 0, 0, {0, 1, 2, 3, 4, 5, 6, 7}, 0},
        {"zero columns", 10, {}, 0, 0, 0, 400, 320, true, 0, 10, {}, 0},
        {"fill last", 10, {100, 100}, 0, 0, 0, 500, 320, true, 0, 10, {0, 1}, 300},
        {"fill narrower", 10, {100, 100}, 0, 0, 0, 150, 320, true, 0, 10, {0, 1}, 0},
        {"negative viewport", 10, {100}, 0, 0, 0, -5, -5, true, 0, 5, {0}, 0},
    };
    for (const Case& c : cases) {
        DataTableLayout t(c.gap, 70, 32);
        t.Set(c.rows, c.widths, 0);
        const auto r = t.Realise(c.offX, c.offY, c.vw, c.vh, c.fill);
        EXPECT_EQ(r.First, c.first) << c.name;
        EXPECT_EQ(r.End, c.end) << c.name;
        EXPECT_EQ(r.ColumnIndexes(), c.columns) << c.name;
        EXPECT_EQ(r.Extra, c.extra) << c.name;
        if (!r.Columns.empty() && c.extra > 0) {
            EXPECT_EQ(r.Columns.back().Width, c.widths.back() + c.extra) << c.name;
        }
    }
    DataTableLayout t(0, 70, 32);
    // With no columns the total width is still the left offset of 25. With columns the offset
    // shifts every X: 10, then 10 + 100.
    t.Set(0, {}, 25);
    EXPECT_EQ(t.TotalWidth(), 25);
    EXPECT_EQ(t.ExtentHeight(), 0);
    t.Set(3, {100, 80}, 10);
    EXPECT_EQ(t.Xs(), (std::vector<double>{10, 110}));
    EXPECT_EQ(t.TotalWidth(), 190);
    DataTableLayout g(4, 70, 32);
    g.Set(3, {100}, 0);
    // The gap lies between rows and not after the last, hence 3 * 36 - 4 = 104.
    EXPECT_EQ(g.ExtentHeight(), 3 * 36 - 4);
    EXPECT_EQ(DataTableColumn({1, 2.5, 3}).Text(), "DataTableColumn { Index = 1, X = 2.5, Width = 3 }");
}

TEST(DataTableLayoutTest, RefusalsLeaveTheTableAsItWas) {
    EXPECT_THROW(DataTableLayout(-1, 70, 32), std::out_of_range);
    // NaN needs its own check, since a comparison such as gap < 0 is false for it.
    EXPECT_THROW(DataTableLayout(kNaN, 70, 32), std::out_of_range);
    EXPECT_THROW(DataTableLayout(0, 0, 32), std::out_of_range);
    try {
        DataTableLayout(0, 70, kInf);
        FAIL();
    } catch (const std::out_of_range& e) {
        // The message is exactly the name of the refused argument.
        EXPECT_STREQ(e.what(), "baseRowHeight");
    }
    DataTableLayout t(0, 70, 32);
    t.Set(5, {100, 120}, 0);
    struct Bad {
        int64_t rows;
        std::vector<double> widths;
        double offset;
    };
    // 69 is one below the minimum column width of 70, and 2^31 is one row more than the largest
    // count accepted further down.
    const Bad bad[] = {{5, {69}, 0},          {5, {100}, -1},  {-1, {100}, 0},
                       {5, {kNaN}, 0},        {5, {kInf}, 0},  {5, {100}, kInf},
                       {int64_t{1} << 31, {100}, 0}};
    for (const Bad& b : bad) {
        try {
            t.Set(b.rows, b.widths, b.offset);
            ADD_FAILURE() << b.rows;
        } catch (const InvalidDataError& e) {
            EXPECT_STREQ(e.what(), "Неверные размеры таблицы");
        }
        // Set has to check all its input before storing any of it; the five rows and both widths
        // must outlive each refusal.
        EXPECT_EQ(t.Rows(), 5);
        EXPECT_EQ(t.Widths(), (std::vector<double>{100, 120}));
    }
    // The largest table and a far offset are handled without walking them.
    t.Set((int64_t{1} << 31) - 1, {100}, 1e308);
    // 1e9 / 32 is row 31,250,000, less two gives the first row. A 600-pixel view needs 18.75 rows,
    // rounded up to 19, plus the five extra.
    const auto r = t.Realise(0, 1e9, 800, 600, true);
    EXPECT_EQ(r.First, 31'249'998);
    EXPECT_EQ(r.End - r.First, 19 + 5);
    // The offset of 1e308 puts the single column far to the right of the 800-pixel view.
    EXPECT_TRUE(r.Columns.empty());
    // An unknown column or NaN changes nothing and returns false. A width that is merely too small
    // is accepted and raised to the minimum.
    EXPECT_FALSE(t.SetWidth(5, 100));
    EXPECT_FALSE(t.SetWidth(0, kNaN));
    EXPECT_TRUE(t.SetWidth(0, 10));
    EXPECT_EQ(t.Widths()[0], 70);
}

TEST(DataTableLayoutTest, RememberedWidthsAndDensity) {
    DataTableLayout t(0, 70, 32);
    // The remembered width comes through OneWidth, which keeps 40..900 only.
    auto one = [](double remembered) {
        // The callback receives the column index and the given width, and returns the width to
        // use. Set applies the table's own minimum to that result, so a remembered 50 passes here
        // and still ends as 70.
        return [remembered](size_t, double given) {
            return remembered >= 40 && remembered <= 900 ? remembered : given;
        };
    };
    t.Set(1, {150}, 0, one(30));
    EXPECT_EQ(t.Widths()[0], 150);
    t.Set(1, {150}, 0, one(2000));
    EXPECT_EQ(t.Widths()[0], 150);
    t.Set(1, {150}, 0, one(50));
    EXPECT_EQ(t.Widths()[0], 70);  // never below the minimum
    t.Set(1, {150}, 0, one(300));
    EXPECT_EQ(t.Widths()[0], 300);

    // The first flag shrinks 50 to 46 but leaves 32 alone; the second raises 32 to 40.
    EXPECT_EQ(DataTableLayout::DensityHeight(32, true, false), 32);
    EXPECT_EQ(DataTableLayout::DensityHeight(50, true, false), 46);
    EXPECT_EQ(DataTableLayout::DensityHeight(32, false, true), 40);
    EXPECT_EQ(DataTableLayout::DensityHeight(32, false, false), 32);
    DataTableLayout d(4, 70, 32);
    double off = 360;
    // Returns whether the row height changed. The offset is passed by reference and rescaled so
    // that the same row stays at the top; here 32 stays 32, so it is left at 360.
    EXPECT_FALSE(d.ApplyDensity(true, false, off));
    EXPECT_TRUE(d.ApplyDensity(false, true, off));
    EXPECT_EQ(off, 440);  // ten rows of 36 are ten rows of 44
    EXPECT_EQ(d.RowHeight(), 40);

    DataTableLayout v(0, 70, 32);
    v.Set(100, {100}, 0);
    // Row 50 is below the view, so its bottom edge is aligned with the view's bottom: 1632 - 320 =
    // 1312. Row 2 is above, so its top at 64 becomes the offset. Row 12 spans 384 to 416, already
    // inside 320 to 640, and nothing moves.
    EXPECT_EQ(v.Reveal(50, 0, 320), 51 * 32 - 320);
    EXPECT_EQ(v.Reveal(2, 320, 320), 64);
    EXPECT_EQ(v.Reveal(12, 320, 320), 320);
}

// The limit is 500 UTF-16 units, not bytes or characters, and the ellipsis is added on top of it.
// Text of exactly 500 units is returned unchanged.
TEST(DataTableLayoutTest, CellTextsAreCut) {
    EXPECT_EQ(DataTableLayout::CellText("коротко"), "коротко");
    EXPECT_EQ(DataTableLayout::CellText(std::string(500, 'a')), std::string(500, 'a'));
    EXPECT_EQ(DataTableLayout::CellText(std::string(501, 'a')), std::string(500, 'a') + "…");
    // Cyrillic letters are one unit each.
    std::string cyr;
    for (int i = 0; i < 501; ++i)
        cyr += "ж";
    // Each letter takes two bytes in UTF-8, so 1000 bytes are the 500 letters kept.
    EXPECT_EQ(DataTableLayout::CellText(cyr), cyr.substr(0, 1000) + "…");
    // A pair at units 500-501 is cut before it.
    const std::string pair = std::string(499, 'a') + "😀" + "b";
    // The emoji needs two units, and after 499 letters only one is left. Half a pair is no
    // character, so the cut moves back to 499.
    EXPECT_EQ(DataTableLayout::CellText(pair), std::string(499, 'a') + "…");
    const std::string fits = std::string(498, 'a') + "😀" + "b";
    // Here the emoji fills units 499 and 500 exactly and stays; only the "b" is cut.
    EXPECT_EQ(DataTableLayout::CellText(fits), std::string(498, 'a') + "😀" + "…");
}

TEST(RecycledRowsLayoutTest, OffsetsRangesAndHeights) {
    // A gap of 4 and a default height of 50 give each unmeasured row a step of 54.
    RecycledRowsLayout l(false, 4, 50);
    EXPECT_EQ(l.Total(), 0);
    EXPECT_EQ(l.Range(0, 500), (std::pair<int64_t, int64_t>{0, 0}));
    EXPECT_EQ(l.At(10), 0);
    std::vector<std::string> keys;
    for (int i = 0; i < 100; ++i)
        keys.push_back("templates.items." + std::to_string(i));
    l.SetKeys(keys);
    EXPECT_EQ(l.Total(), 100 * 54 - 4);
    EXPECT_EQ(l.At(54), 1);
    // The gap below a row belongs to that row: 53.9 is past row 0's 50 pixels but still answers 0.
    // Positions outside the list answer the first or last row.
    EXPECT_EQ(l.At(53.9), 0);
    EXPECT_EQ(l.At(-5), 0);
    EXPECT_EQ(l.At(1e9), 99);
    // The range runs from two rows above the top one to two below the row at the bottom edge, end
    // excluded. The view covers 540 to 810, which are rows 10 and 15, so it is 8 to 18. A view
    // wholly above or below the list yields an empty range.
    EXPECT_EQ(l.Range(540, 270), (std::pair<int64_t, int64_t>{8, 18}));
    EXPECT_EQ(l.Range(-300, 200), (std::pair<int64_t, int64_t>{0, 0}));
    EXPECT_EQ(l.Range(l.Total(), 200), (std::pair<int64_t, int64_t>{0, 0}));
    EXPECT_EQ(l.Range(-100, 200), (std::pair<int64_t, int64_t>{0, 4}));
    // A taller row pushes the later ones down; a 0-high one counts 1.
    EXPECT_TRUE(l.Measured(1, 120));
    // A difference of 0.005 does not count as a change, so tiny measuring noise does not call for
    // a new layout.
    EXPECT_FALSE(l.Measured(2, 50.005));
    EXPECT_TRUE(l.Measured(3, 0));
    // Offsets are read after Reindex, which works the measured heights into them.
    l.Reindex();
    EXPECT_EQ(l.Offsets()[2], 54 + 124);
    // Row 1 now takes 124, row 2 still 54, and row 3 takes 1 + 4. In the total below, row 1 adds
    // 70 and row 3 takes away 49.
    EXPECT_EQ(l.Offsets()[4], 54 + 124 + 54 + 5);
    EXPECT_EQ(l.Total(), 100 * 54 - 4 + 70 - 49);
    // Metrics of an element inside a row forget that row's height.
    EXPECT_TRUE(l.MetricsChanged({"templates.items.1.caption.text", "other"}));
    EXPECT_EQ(l.Height(1), 50);
    // Row 1's measured height was already forgotten, so a second notice from inside it changes
    // nothing.
    EXPECT_FALSE(l.MetricsChanged({"templates.items.1.caption"}));
    // Keys that stay keep their heights.
    keys.erase(keys.begin());
    l.SetKeys(keys);
    // Heights are tied to keys, not positions: the row measured at index 3 is now at index 2 and
    // still 1 high.
    EXPECT_EQ(l.Height(2), 1);
    // Reveal: a row far below meets the bottom; one above meets the top.
    EXPECT_EQ(l.RevealChange(50, 0, 300), l.Offsets()[50] + 50 - 300);
    // The result is the distance to scroll, not the new offset: from 200 to row 0 is -200, and a
    // row already at the top gives 0.
    EXPECT_EQ(l.RevealChange(0, 200, 300), -200);
    EXPECT_EQ(l.RevealChange(5, l.Offsets()[5], 300), 0);
}

TEST(RecycledRowsLayoutTest, DuplicatesAndDensity) {
    RecycledRowsLayout l(false, 4, 50);
    l.SetKeys({"a", "b"});
    try {
        l.SetKeys({"x", "y", "x"});
        FAIL();
    } catch (const InvalidDataError& e) {
        EXPECT_STREQ(e.what(), "Повторные строки интерфейса");
    }
    // The duplicate is found before the old keys or their index are replaced, so both still answer
    // for "a" and "b".
    EXPECT_EQ(l.Keys(), (std::vector<std::string>{"a", "b"}));
    EXPECT_EQ(*l.Find("b"), 1u);
    EXPECT_FALSE(l.Find("c"));
    EXPECT_EQ(RecycledRowsLayout::DensityHeight(50, true, false, false), 46);
    // The compact height has a floor of 32, which even raises 18. With the last flag set, 28 is
    // left as it is in compact mode, yet still becomes 40 in the larger one.
    EXPECT_EQ(RecycledRowsLayout::DensityHeight(18, true, false, false), 32);
    EXPECT_EQ(RecycledRowsLayout::DensityHeight(28, false, true, true), 40);
    EXPECT_EQ(RecycledRowsLayout::DensityHeight(28, true, false, true), 28);
    l.Measured(0, 90);
    EXPECT_TRUE(l.Density(true, false));
    // A density change drops the measured 90 as well, because it was taken at the old density; the
    // row falls back to the new default of 46.
    EXPECT_EQ(l.Height(0), 46);
    EXPECT_FALSE(l.Density(true, false));
    // 100,000 keys index at once.
    std::vector<std::string> many;
    for (int i = 0; i < 100'000; ++i)
        many.push_back(std::to_string(i));
    l.SetKeys(many);
    // One pixel below a row's offset must lead back to that row, so At and Offsets are checked
    // against each other deep in the list.
    EXPECT_EQ(l.At(l.Offsets()[77'777] + 1), 77'777);
}

// Builds the input for one property row. An empty width leaves the value column to be calculated.
PropertyRowLayout::Input In(bool unit, bool trailing, std::optional<double> width, double min) {
    PropertyRowLayout::Input in;
    in.WithUnit = unit;
    in.Trailing = trailing;
    in.ValueWidth = width;
    in.MinHeight = min;
    return in;
}

TEST(PropertyRowLayoutTest, ValueColumnAndStacking) {
    // Plays a caption that fits on one 16-pixel line at its natural width and wraps to 32 pixels
    // when given less.
    const auto caption = [](double natural) {
        return [natural](double w) {
            if (w >= natural)
                return PropertyRowLayout::Size{natural, 16};
            // wraps to two lines within the width
            return PropertyRowLayout::Size{w, 32};
        };
    };
    const auto value = [](double) { return 28.0; };
    struct Case {
        double width;
        double natural;
        double column;
        bool stacked;
    };
    // Stacking turns on one pixel. A width of 150 less the 105 value column and a spacing of 5
    // leaves exactly the 40 the caption needs; 149 leaves 39 and stacks, though a 30-wide caption
    // still fits. At 360 the long caption gets 215 and wraps instead of stacking.
    const Case cases[] = {{400, 60, 260, false}, {300, 60, 184, false}, {200, 60, 105, false},
                          {360, 300, 140, false}, {149, 40, 105, true},  {150, 40, 105, false},
                          {149, 30, 105, false}};
    for (const Case& c : cases) {
        const auto m = PropertyRowLayout::MeasureRow(c.width, {}, caption(c.natural), value);
        EXPECT_EQ(m.Value, c.column) << c.width << " " << c.natural;
        EXPECT_EQ(m.Stacked, c.stacked) << c.width << " " << c.natural;
    }
    const auto wide = PropertyRowLayout::MeasureRow(360, {}, caption(300), value);
    EXPECT_EQ(wide.CaptionWidth, 215);
    EXPECT_EQ(wide.Desired, (PropertyRowLayout::Size{360, 32}));
    const auto a = PropertyRowLayout::Arrange(360, 32, {}, wide);
    // X is the caption's 215 plus the spacing of 5, and Y centres the 28-high value in the 32-high
    // row.
    EXPECT_EQ(a.Value, (PropertyRowLayout::Rect{220, 2, 140, 28}));
    EXPECT_EQ(a.Caption, (PropertyRowLayout::Rect{0, 0, 215, 32}));

    const auto unit = PropertyRowLayout::MeasureRow(400, In(true, false, {}, 0), caption(60), value);
    EXPECT_EQ(unit.Value, 112);
    const auto own = PropertyRowLayout::MeasureRow(400, In(false, false, 90.0, 0), caption(300), value);
    // A width given by the caller is used as it is, even below the 105 that the calculated columns
    // above do not go under.
    EXPECT_EQ(own.Value, 90);
    const auto inf = PropertyRowLayout::MeasureRow(kInf, {}, caption(60), value);
    // An endless width must still give a finite value column, and it does not stack.
    EXPECT_EQ(inf.Value, 170);
    EXPECT_FALSE(inf.Stacked);
    const auto compact = PropertyRowLayout::MeasureRow(
        400, In(false, false, {}, PropertyRowLayout::MinHeight(false, true)), caption(60), value);
    EXPECT_EQ(compact.Desired.Height, 32);

    const auto stacked = PropertyRowLayout::MeasureRow(120, In(false, true, {}, 0), caption(80), value);
    ASSERT_TRUE(stacked.Stacked);
    EXPECT_EQ(stacked.Desired.Height, 16 + 4 + 28);
    const auto s = PropertyRowLayout::Arrange(120, 64, In(false, true, {}, 0), stacked);
    EXPECT_EQ(s.Caption, (PropertyRowLayout::Rect{0, 0, 120, 16}));
    // The second line starts at 16 + 4 = 20 and gets the remaining 44 pixels, in which the 28-high
    // value is centred 8 lower. The trailing part is 25 wide at the right edge, so it starts at
    // 95.
    EXPECT_EQ(s.Value.Y, 20 + 8);
    EXPECT_EQ(s.Trailing, (PropertyRowLayout::Rect{95, 20, 25, 44}));
    EXPECT_FALSE(PropertyRowLayout::MeasureRow(kNaN, {}, caption(60), value).Stacked);
}

TEST(AdaptiveRegionsLayoutTest, WidthsOrderAndRefusals) {
    // The list {0, 2, 4, 6} gives the grid column of each display position; the odd columns
    // between them are the one-pixel separators.
    AdaptiveRegionsLayout sheets("sheets", {0, 2, 4, 6}, 4, "240,1,300,1,*,1,280");
    auto p = sheets.Arrange(1059, false, false);
    EXPECT_TRUE(p.Narrow);
    EXPECT_TRUE(p.TabsShown);
    EXPECT_EQ(p.Columns, "*");
    EXPECT_EQ(p.Regions[0], (AdaptiveRegionsLayout::Region{0, true}));
    EXPECT_FALSE(p.Regions[1].Visible);
    EXPECT_FALSE(p.OthersShown);
    p = sheets.Arrange(1060, false, true);
    EXPECT_FALSE(p.Narrow);
    EXPECT_FALSE(p.TabsShown);
    EXPECT_EQ(p.Columns, "240,1,300,1,*,1,280");
    EXPECT_TRUE(p.OthersShown);
    EXPECT_EQ(p.TabHeight, 40);

    sheets.Configure({2, 0, 1, 3}, {true, true, true, true});
    p = sheets.Arrange(1200, false, false);
    // Regions are indexed by their own number, while the column follows from the place in the
    // order. Region 2 is first in {2, 0, 1, 3}, so it gets column 0, and the tabs follow the same
    // order.
    EXPECT_EQ(p.Regions[2].Column, 0);
    EXPECT_EQ(p.Regions[0].Column, 2);
    EXPECT_EQ(p.Regions[1].Column, 4);
    EXPECT_EQ(p.Regions[3].Column, 6);
    EXPECT_EQ(p.Tabs.front().Region, 2u);
    // Hiding the selected region selects the first visible one in display order.
    sheets.Configure({2, 0, 1, 3}, {false, true, false, true});
    EXPECT_EQ(sheets.Selected(), 1u);
    // Refused in turn: a repeated region, no visible region, an order that is too short, a region
    // number out of range, and a visibility list that is too short. The order and selection
    // checked afterwards must be those set before the loop.
    for (const auto& [order, visible] :
         std::vector<std::pair<std::vector<size_t>, std::vector<bool>>>{
             {{0, 1, 1, 3}, {true, true, true, true}},
             {{0, 1, 2, 3}, {false, false, false, false}},
             {{0, 1, 2}, {true, true, true, true}},
             {{0, 1, 2, 4}, {true, true, true, true}},
             {{0, 1, 2, 3}, {true, true, true}}}) {
        try {
            sheets.Configure(order, visible);
            ADD_FAILURE();
        } catch (const InvalidDataError& e) {
            EXPECT_STREQ(e.what(), "Недопустимый состав панелей");
        }
    }
    EXPECT_EQ(sheets.Order(), (std::vector<size_t>{2, 0, 1, 3}));
    EXPECT_EQ(sheets.Selected(), 1u);

    AdaptiveRegionsLayout templates("templates", {0, 2}, 2, "320,1,*");
    EXPECT_TRUE(templates.Arrange(899, false, false).Narrow);
    EXPECT_FALSE(templates.Arrange(900, false, false).Narrow);
    EXPECT_EQ(templates.Arrange(900, true, false).Columns, "320,1,*");
    AdaptiveRegionsLayout home("home", {0, 2}, 2, "360,1,*");
    // At the same flag "home" narrows its first column from 360 to 300, whereas "templates" above
    // keeps its 320.
    EXPECT_EQ(home.Arrange(1000, true, false).Columns, "300,1,*");
    AdaptiveRegionsLayout three("three", {0, 2, 4}, 3, "240,1,*,1,200");
    three.Select(2);
    // The stage between wide and narrow: the first region keeps its own column, and the others
    // share the second under tabs, with only the selected one visible. The separators are gone,
    // which makes the star column number 1.
    p = three.Arrange(1000, true, false);
    EXPECT_TRUE(p.TabsShown);
    EXPECT_EQ(p.Columns, "240,*");
    EXPECT_EQ(p.Regions[0], (AdaptiveRegionsLayout::Region{0, true}));
    EXPECT_EQ(p.Regions[1], (AdaptiveRegionsLayout::Region{1, false}));
    EXPECT_EQ(p.Regions[2], (AdaptiveRegionsLayout::Region{1, true}));
    EXPECT_THROW(AdaptiveRegionsLayout("x", {0, 2}, 3, "*"), std::invalid_argument);
    EXPECT_EQ(AdaptiveRegionsLayout::TabId("sheets", 2), "sheets.adaptive.tabs.2");
}

TEST(QuantityContourLayoutTest, DividerAndClip) {
    EXPECT_EQ(QuantityContourLayout::DividerHeight(28), 26);
    EXPECT_EQ(QuantityContourLayout::DividerHeight(1), 0);
    // The clip is in the button's own coordinates and leaves one pixel on each side for the
    // contour: -(48 - 1), -(3 - 1), 69 - 2 and 28 - 2. Sizes stop at 0, so a height of 1 does not
    // turn into -1.
    EXPECT_EQ(QuantityContourLayout::ButtonClip(48, 3, 69, 28),
              (QuantityContourLayout::Rect{-47, -2, 67, 26}));
    EXPECT_EQ(QuantityContourLayout::ButtonClip(48, 0, 69, 1).Height, 0);
}

}  // namespace
}  // namespace daduz::testing
