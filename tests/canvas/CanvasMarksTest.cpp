/*
 * Pins the arithmetic behind the marks round a label (rulers, grid, guides, status text, data
 * badges) and behind scrolling and wheel zoom, largely by calling static functions with plain
 * numbers. Where a scale is needed, a CanvasView built without an editor supplies it. Two classes
 * carry state between calls, so order matters there: DataBadges answers tip lookups from its
 * latest Layout, and CanvasScrolling sums shifts until Take empties it.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <map>
#include <string>
#include <string_view>
#include <vector>

#include "canvas/CanvasRulers.h"
#include "canvas/CanvasStatus.h"
#include "canvas/CanvasView.h"
#include "canvas/DataBadges.h"
#include "core/json/JsonReader.h"

namespace daduz {
namespace {

TEST(CanvasMarksTest, MajorIntervalsKeepNumbersApart) {
    // unit is the millimetres in one ruler unit (1, 10 or 25.4); major is the expected spacing in
    // millimetres, whatever the unit.
    struct Case {
        double unit, zoom, major;
    };
    // A step is used once its numbers have room on screen: at zoom 1, 10 mm is 37.8 px and is
    // passed over for 20 mm, 75.6 px. At extreme zooms the ends of the step list hold: 10 mm at
    // zoom 16, and 1000 mm or 40 inches at 0.0001, although that is less than a pixel.
    for (const Case c : {Case{1, 1, 20}, Case{10, 1, 20}, Case{25.4, 1, 25.4}, Case{25.4, 0.5, 50.8},
                         Case{1, 0.5, 50}, Case{1, 0.15, 100}, Case{10, 0.15, 100},
                         Case{25.4, 0.15, 127}, Case{1, 0.0001, 1000}, Case{25.4, 0.0001, 1016},
                         Case{1, 16, 10}}) {
        EXPECT_EQ(CanvasRulers::MajorIntervalMM(c.zoom, c.unit), c.major)
            << c.unit << " at " << c.zoom;
    }
}

TEST(CanvasMarksTest, RulerNumbersUseTheDecimalComma) {
    struct Case {
        double mm, unit;
        const char* text;
    };
    // Inches keep one decimal even when whole, other units drop it, and a value as near zero as
    // 1e-9 prints as a plain 0 in inches too.
    for (const Case c : {Case{0, 1, "0"}, Case{1e-9, 25.4, "0"}, Case{20, 1, "20"}, Case{40, 10, "4"},
                         Case{25.4, 25.4, "1,0"}, Case{50.8, 25.4, "2,0"}, Case{12.3456, 1, "12,346"},
                         Case{-20, 1, "-20"}}) {
        EXPECT_EQ(CanvasRulers::RulerDaduz(c.mm, c.unit), c.text) << c.mm;
    }
}

TEST(CanvasMarksTest, TicksCoverTheVisibleStretchOnly) {
    CanvasView view(nullptr);
    view.SetViewport(0, 0, 700, 500);
    // The selection rectangle is in screen pixels here despite its type: its edges 100 and 100 +
    // 40 come back unchanged as the markers.
    const auto top = CanvasRulers::Top(view, 0, MmRect{100, 50, 40, 20}, true);
    EXPECT_EQ(top.Band, (MmRect{30, 0, 670, 30}));
    ASSERT_FALSE(top.Ticks.empty());
    // Zoom 1: every 2 mm a tick, every 20 mm a number.
    for (const auto& t : top.Ticks) {
        EXPECT_GE(t.Position, 30 - 1e-9);
        EXPECT_LE(t.Position, 700 + 1e-9);
        EXPECT_EQ(t.Text.has_value(), t.Length == 10);
    }
    const double gap = top.Ticks[1].Position - top.Ticks[0].Position;
    EXPECT_NEAR(gap, 2 * CanvasView::kPxPerMm, 1e-9);
    EXPECT_EQ(top.Markers, (std::vector<double>{100, 140}));
    // With the last argument false the band is still returned, but without ticks. Its height is
    // offset plus viewport less the ruler: 100 + 500 − 30 = 570.
    const auto left = CanvasRulers::Left(view, 100, std::nullopt, false);
    EXPECT_EQ(left.Band, (MmRect{0, 30, 30, 570}));
    EXPECT_TRUE(left.Ticks.empty());
    const auto m = CanvasRulers::Marker(true, 100, 30);
    EXPECT_EQ(m[2].X, 100);
    EXPECT_EQ(m[0].Y, 22);
    // At the smallest zoom the tick count stays capped.
    view.SetZoom(0);
    EXPECT_LE(CanvasRulers::Top(view, 1e9, std::nullopt, true).Ticks.size(), 20000u);
}

TEST(CanvasMarksTest, GridNeedsThreePixels) {
    EXPECT_FALSE(CanvasRulers::GridStep(1, 0.5));  // 1.89 px
    ASSERT_TRUE(CanvasRulers::GridStep(1, 1));      // 3.78 px
    EXPECT_NEAR(*CanvasRulers::GridStep(1, 1), 3.7795275590551185, 1e-12);
    // NaN fails every ordered comparison, so a lone "below the limit" check would let it through.
    EXPECT_FALSE(CanvasRulers::GridStep(std::nan(""), 1));
    EXPECT_FALSE(CanvasRulers::GridStep(-5, 1));
}

TEST(CanvasMarksTest, GuidesFollowTheDocumentAndTheDrag) {
    CanvasView view(nullptr);
    const JsonValue doc = JsonReader::Parse(
        R"({"guides":[{"id":"a","orientation":"vertical","positionMM":10},)"
        R"({"id":"b","orientation":"horizontal","positionMM":5},)"
        R"({"id":"c","orientation":"sideways","positionMM":7},{"id":"d","orientation":"vertical"}]})");
    // The same state serves both halves of the test, so guide a is still the selected one when
    // Dragging is set further down.
    CanvasRulers::GuideState state;
    state.SelectedId = "a";
    auto lines = CanvasRulers::Guides(view, doc, state);
    ASSERT_EQ(lines.size(), 3u);  // a guide without a position is not drawn
    EXPECT_TRUE(lines[0].Vertical);
    EXPECT_EQ(lines[0].Width, 1.5);
    EXPECT_EQ(lines[0].Opacity, 1.0);
    EXPECT_FALSE(lines[1].Vertical);
    EXPECT_FALSE(lines[2].Vertical);  // any other orientation text is horizontal
    EXPECT_EQ(lines[2].Opacity, 0.78);
    EXPECT_NEAR(lines[0].Position, view.ToScreen(10, 0).X, 1e-9);

    // Hidden guides: the dragged guide and the snap lines are still drawn.
    const JsonValue hidden = JsonReader::Parse(R"({"guidesVisible":false,"guides":[{"id":"a","positionMM":1}]})");
    state.Dragging = true;
    state.DragMM = 3;
    state.SnapX = 4.0;
    lines = CanvasRulers::Guides(view, hidden, state);
    ASSERT_EQ(lines.size(), 2u);
    EXPECT_FALSE(lines[0].Smart);
    EXPECT_TRUE(lines[1].Smart);
    EXPECT_EQ(lines[1].Width, 1.0);
}

TEST(CanvasMarksTest, StatusLineReadsSizeZoomAndCount) {
    struct Case {
        double w, h, unit, zoom;
        int64_t count;
        const char* text;
    };
    // Sizes are divided by the unit and rounded to four decimals without trailing zeros: 100 /
    // 25.4 prints as 3,937. Percentages ending in a half go to the even neighbour: 12.5 gives 12,
    // 13.5 gives 14. The noun follows Russian plurals, so 21 takes the form of 1, while 0 and 5
    // share another.
    for (const Case c : {Case{58, 40, 1, 1.5, 3, "58 × 40 мм · 150% · 3 объекта"},
                         Case{58, 40, 1, 1.5, 1, "58 × 40 мм · 150% · 1 объект"},
                         Case{58, 40, 1, 1.5, 5, "58 × 40 мм · 150% · 5 объектов"},
                         Case{58, 40, 1, 1.5, 21, "58 × 40 мм · 150% · 21 объект"},
                         Case{58.5, 40, 10, 1, 0, "5,85 × 4 см · 100% · 0 объектов"},
                         Case{25.4, 50.8, 25.4, 0.125, 2, "1 × 2 дюйм · 12% · 2 объекта"},
                         Case{100, 30, 25.4, 0.135, 2, "3,937 × 1,1811 дюйм · 14% · 2 объекта"}}) {
        EXPECT_EQ(CanvasStatus::Text(CanvasStatus::Label{c.w, c.h, c.count}, c.unit, c.zoom), c.text);
    }
    EXPECT_EQ(CanvasStatus::Text(std::nullopt, 1, 1), "Нет открытого документа");
}

TEST(CanvasMarksTest, StatusLineTakesItsFormAndUnitFromTheTranslationTable) {
    const auto table = [](std::map<std::string, std::string> texts) {
        // The map is captured by copy because the parameter is gone once table returns. A text
        // without an entry comes back as its own key, which leaves the Russian wording in place.
        return [texts](std::string_view key) {
            const auto found = texts.find(std::string(key));
            return found == texts.end() ? std::string(key) : found->second;
        };
    };
    const CanvasStatus::Label label{58, 40, 3};
    struct Case {
        const char* name;
        std::map<std::string, std::string> texts;
        const char* text;
    } cases[] = {
        {"nothing translated", {}, "58 × 40 мм · 150% · 3 объекта"},
        {"unit", {{"мм", "mm"}}, "58 × 40 mm · 150% · 3 объекта"},
        // A form that still ends in the word takes its plural; another is left as it is.
        {"form ending in the word",
         {{"{0} × {1} {2} · {3}% · {4} объектов", "{2}: {0} на {1}, {3}% — {4} объектов"}},
         "мм: 58 на 40, 150% — 3 объекта"},
        {"form of another language",
         {{"{0} × {1} {2} · {3}% · {4} объектов", "{0}×{1} {2}, {3}%, {4} objects"}},
         "58×40 мм, 150%, 3 objects"},
        // A value is never read as a place of the form.
        {"unit that looks like a place", {{"мм", "{4}"}}, "58 × 40 {4} · 150% · 3 объекта"},
    };
    // Filling the places one after another would turn the unit "{4}" of the last case into the
    // count and print "58 × 40 3".
    for (const Case& c : cases) {
        EXPECT_EQ(CanvasStatus::Text(label, 1, 1.5, table(c.texts)), c.text) << c.name;
    }
}

TEST(CanvasMarksTest, BadgesStackAndTipsFindThem) {
    DataBadges badges;
    // Six pixels per byte, not per letter, so Cyrillic text in UTF-8 counts double; box sizes then
    // depend on no installed font.
    const auto width = [](const std::string& t) { return 6.0 * double(t.size()); };
    std::vector<DataBadges::Item> items{
        {{100, 100, 50, 20}, {"source-file", "Артикул", false}},
        {{100, 100, 40, 10}, {"source-honest", "Коды", true}},
        {{200, 50, 30, 30}, {"variable", "дата · номер", false}},
    };
    auto marks = badges.Layout(items, std::nullopt, width, true, 0);
    // Marks are ordered by the frame's height on screen: the item at y 50 leads though it is last
    // in the list, and the two at y 100 keep their list order.
    ASSERT_EQ(marks.size(), 3u);
    EXPECT_EQ(marks[0].Shape, DataBadges::Mark::Type::Variable);  // the topmost frame first
    // Two badges at one corner: one under the other, at least 2 px apart.
    EXPECT_EQ(marks[1].Cx, marks[2].Cx);
    EXPECT_GE(marks[2].Box.Y - (marks[1].Box.Y + marks[1].Box.Height), 2 - 1e-9);
    EXPECT_EQ(marks[1].Cx, 100 - 11.5);
    ASSERT_EQ(badges.Tips().size(), 3u);
    EXPECT_EQ(badges.Tips()[2].Kind, "bad");
    // Within 2 px outside a circle the tip is found; 3 px away it is not.
    const MmRect c = marks[1].Box;
    ASSERT_NE(badges.TipAt(c.X - 2, c.Y + 5), nullptr);
    EXPECT_EQ(badges.TipAt(c.X - 2, c.Y + 5)->Text, "Артикул");
    EXPECT_EQ(badges.TipAt(c.X - 3, c.Y + 5), nullptr);

    // The single selected element's badge is expanded above its frame, or below it when
    // the ruler would cover it.
    marks = badges.Layout({{{100, 100, 50, 20}, {"source-file", std::string(100, 'x'), false}}}, 0,
                          width, true, 0);
    ASSERT_EQ(marks.size(), 1u);
    EXPECT_EQ(marks[0].Shape, DataBadges::Mark::Type::Expanded);
    EXPECT_TRUE(marks[0].Above);
    // The text measures 100 × 6 = 600 px before the cut. The box ends 2 px above the frame: 100 −
    // 2 − 17 = 81.
    EXPECT_EQ(marks[0].Box, (MmRect{99, 81, 220 + 26, 17}));  // text cut at 220 px
    EXPECT_TRUE(badges.Tips().empty());
    // The same box at y 81 would now be covered, so it goes 2 px below the frame: 100 + 20 + 2 =
    // 122.
    marks = badges.Layout({{{100, 100, 50, 20}, {"source-file", "A", false}}}, 0, width, true, 75);
    EXPECT_FALSE(marks[0].Above);
    EXPECT_EQ(marks[0].Box.Y, 122);
}

TEST(CanvasMarksTest, OverflowAndChipGeometry) {
    const MmRect frame{10, 10, 20, 5};
    // An excess of 0.2 mm is tolerated, 0.4 mm is not. The third rectangle is far smaller than the
    // frame but starts 0.4 mm left of it, so position counts as well as size.
    EXPECT_FALSE(DataBadges::Overflows(frame, {10, 10, 20.2, 5}));
    EXPECT_TRUE(DataBadges::Overflows(frame, {10, 10, 20.4, 5}));
    EXPECT_TRUE(DataBadges::Overflows(frame, {9.6, 10, 1, 1}));
    // The chip is 10 px wider than the 20 px asked, ends at the frame's right edge and sits 3 px
    // above it: 50 − 3 − 15 = 32. For a frame at y 10 that would be −8, so it moves below: 10 + 20
    // + 3 = 33.
    EXPECT_EQ(DataBadges::Chip({100, 50, 60, 20}, 20), (MmRect{130, 32, 30, 15}));
    EXPECT_EQ(DataBadges::Chip({100, 10, 60, 20}, 20).Y, 33);
    DataBadges badges;
    const auto c = badges.OverflowMarker({100, 50, 60, 20}, "Текст не помещается");
    EXPECT_EQ(c.X, 169);
    EXPECT_EQ(c.Y, 51);
    EXPECT_EQ(DataBadges::Color(DataBadges::Role::BadInk, false), 0xFFC62828u);
    EXPECT_EQ(DataBadges::Color(DataBadges::Role::AutoBorder, true), 0xFF3E5D8Au);
    EXPECT_GT(DataBadges::Glyph("source-honest", 0, 0).PointCount(), 5);
}

}  // namespace
}  // namespace daduz

#include "canvas/CanvasScrolling.h"

namespace daduz {
namespace {

TEST(CanvasScrollingTest, ShiftsGatherAndClampPansStopAtZero) {
    CanvasScrolling scrolling;
    // True marks the first shift of a batch, the moment to post an adjustment; later shifts join
    // the sum. These two are what CanvasView sends when its viewport grows by 100 × 60.
    EXPECT_TRUE(scrolling.Add(100, 60));
    EXPECT_FALSE(scrolling.Add(-50, -30));  // one adjustment posted for both
    const auto shift = scrolling.Take();
    EXPECT_EQ(shift, (CanvasView::Point{50, 30}));
    EXPECT_FALSE(scrolling.Pending());
    using P = CanvasView::Point;
    // Offset plus shift is held between 0 and surface less viewport: 5010 stops at 2000 − 700 =
    // 1300. A surface smaller than the viewport has the limit 0, not a negative one.
    EXPECT_EQ(CanvasScrolling::Shifted({10, 10}, {-40, 5}, 2000, 1000, 700, 500), (P{0, 15}));
    EXPECT_EQ(CanvasScrolling::Shifted({10, 10}, {5000, 5000}, 2000, 1000, 700, 500), (P{1300, 500}));
    EXPECT_EQ(CanvasScrolling::Shifted({10, 10}, {5, 5}, 300, 200, 700, 500), (P{0, 0}));
    // Panning subtracts the movement: 20 − 30 stops at 0 and 20 + 5 = 25. A NaN movement leaves
    // its own axis alone while the other still moves.
    EXPECT_EQ(CanvasScrolling::Panned({20, 20}, 30, -5), (P{0, 25}));
    EXPECT_EQ(CanvasScrolling::Panned({20, 20}, std::nan(""), 1e308), (P{20, 0}));

    // One notch of 120 is 8 percent of the current zoom, so a notch up and one down do not cancel
    // out: 1.5 × 1.08 × 0.92 = 1.4904.
    EXPECT_DOUBLE_EQ(*CanvasScrolling::WheelZoom(1.5, 120, true, true), 1.62);
    EXPECT_DOUBLE_EQ(*CanvasScrolling::WheelZoom(1.5, -120, true, true), 1.38);
    EXPECT_FALSE(CanvasScrolling::WheelZoom(1.5, 120, false, true));  // a plain wheel scrolls
    EXPECT_FALSE(CanvasScrolling::WheelZoom(1.5, 120, true, false));  // a draft is pending
    EXPECT_FALSE(CanvasScrolling::WheelZoom(1.5, 0, true, true));
    EXPECT_DOUBLE_EQ(*CanvasScrolling::Magnify(2, 0.25, true), 2.5);
}

}  // namespace
}  // namespace daduz
