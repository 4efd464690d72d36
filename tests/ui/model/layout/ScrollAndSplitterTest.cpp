/*
 * Checks the rules for scroll bars, their thumbs, the sidebar lane and the splitter line, mostly
 * through static functions that need no window. The lane is the part with state: it copies the
 * extent and offset of the viewer it follows into a bar, and passes the bar's changes back to that
 * viewer. Two small fakes close this loop, so the tests can see whether a change comes back to
 * where it started. The last test checks thumb position and scroll value as inverse calculations.
 */
#include <gtest/gtest.h>

#include <vector>

#include "ui/model/layout/SidebarLane.h"
#include "ui/model/layout/UResize.h"
#include "ui/model/layout/ScrollRules.h"
#include "ui/model/layout/ThumbRules.h"

namespace daduz {
namespace {

TEST(ScrollTest, IdsAndAdaptation) {
    EXPECT_EQ(ScrollRules::TrackId("home.recents.scroll", true), "home.recents.scroll.vertical.track");
    EXPECT_EQ(ScrollRules::ThumbId("home.recents.scroll", false),
              "home.recents.scroll.horizontal.thumb");
    EXPECT_EQ(ScrollRules::RulerCapId("editor.workspace.scroll", true),
              "editor.workspace.scroll.vertical.ruler-cap");
    EXPECT_TRUE(ScrollRules::HasRulerCaps("editor.workspace.scroll"));
    EXPECT_FALSE(ScrollRules::HasRulerCaps("editor.left.scroll"));
    // Each bar once, and only by its nearest viewer.
    EXPECT_TRUE(ScrollRules::Adapts(std::nullopt, "a.scroll", true));
    // A bar already adapted under another id is taken over, while one that carries the viewer's
    // own id is not adapted twice.
    EXPECT_TRUE(ScrollRules::Adapts(std::string("b.scroll"), "a.scroll", true));
    EXPECT_FALSE(ScrollRules::Adapts(std::string("a.scroll"), "a.scroll", true));
    EXPECT_FALSE(ScrollRules::Adapts(std::nullopt, "a.scroll", false));
    EXPECT_TRUE(ScrollRules::RulerCapVisible(true, true));
    EXPECT_FALSE(ScrollRules::RulerCapVisible(true, false));
    EXPECT_FALSE(ScrollRules::RulerCapVisible(false, true));
}

TEST(ScrollTest, ThumbSizesAndDrawing) {
    // Orientation 1 is vertical and 0 horizontal; the minimum of 24 applies along the direction of
    // travel only.
    EXPECT_EQ(ThumbRules::MinimumSize(1), (UiSize{0, 24}));
    EXPECT_EQ(ThumbRules::MinimumSize(0), (UiSize{24, 0}));
    // The drawn thumb is inset by 4 on each side across the track and by 2 at each end along it:
    // 14 - 8 = 6 and 100 - 4 = 96. A length of 3 would give -1 and is held at 0.
    struct Case {
        int orientation;
        double width, height;
        ThumbRules::Rect rect;
    } cases[] = {
        {1, 14, 100, {4, 2, 6, 96}},
        {0, 100, 14, {2, 4, 96, 6}},
        {1, 14, 3, {4, 2, 6, 0}},  // shorter than 4: zero length
        {0, 2, 14, {2, 4, 0, 6}},
    };
    for (const Case& c : cases)
        EXPECT_EQ(ThumbRules::DrawnRect(c.orientation, c.width, c.height), c.rect);
    // Disabled wins over pressed, and pressed over hover, whichever flags are set together.
    EXPECT_EQ(ThumbRules::PaintState(false, true, true), "disabled");
    EXPECT_EQ(ThumbRules::PaintState(true, true, true), "pressed");
    EXPECT_EQ(ThumbRules::PaintState(true, false, true), "hover");
    EXPECT_EQ(ThumbRules::PaintState(true, false, false), "normal");
    EXPECT_FALSE(ThumbRules::Draws(false));
    EXPECT_TRUE(ThumbRules::Draws(true));
    // An absent value counts as drawn; only an explicit false hides the thumb.
    EXPECT_TRUE(ThumbRules::Draws(std::nullopt));
}

class Viewer : public SidebarLane::Viewer {
  public:
    double ExtentHeight() const override { return extent; }
    double ViewportHeight() const override { return viewport; }
    double OffsetX() const override { return x; }
    double OffsetY() const override { return y; }
    void SetOffset(double newX, double newY) override {
        x = newX;
        y = newY;
        ++writes;
    }
    void HideVerticalBarKeepScrolling() override { barHidden = true; }
    void DisableHorizontalScrolling() override { horizontalOff = true; }
    double extent = 1000, viewport = 400, x = 7, y = 0;
    int writes = 0;
    bool barHidden = false, horizontalOff = false;
};

// A bar that, like the toolkit's, reports every change of its value.
class Bar : public SidebarLane::Bar {
  public:
    void SetMaximum(double m) override { maximum = m; }
    void SetViewportSize(double s) override { viewport = s; }
    // The value is stored first and then reported at once, so while the lane is syncing it is
    // called back from inside its own call. It has to recognise that echo and not write it to the
    // viewer.
    void SetValue(double v) override {
        value = v;
        if (lane)
            lane->BarValueChanged(v);
    }
    void SetEnabled(bool e) override { enabled = e; }
    // Null until the test sets it, because the lane needs an existing bar for its construction.
    SidebarLane* lane = nullptr;
    double maximum = -1, viewport = -1, value = -1;
    bool enabled = true;
};

TEST(ScrollTest, Descriptors) {
    const UiDescriptor scroll = ScrollRules::Describe("home.recents.scroll");
    EXPECT_EQ(scroll.Name(), "Прокручиваемая область");
    EXPECT_EQ(scroll.Family(), "panel");
    EXPECT_EQ(scroll.Role(), "scrollHost");
    EXPECT_EQ(scroll.Parts()->size(), 1u);  // borderless: the backing only

    const UiDescriptor thumb = ThumbRules::Describe("home.recents.scroll.vertical.thumb");
    EXPECT_EQ(thumb.Window(), "home");
    EXPECT_EQ(thumb.Role(), "scrollThumb");
    // An assertion that ends the test, since front() on an empty list is undefined. The null check
    // on StatesOf below guards the dereference in the same way.
    ASSERT_EQ(thumb.Parts()->size(), 1u);
    const PartContract& part = thumb.Parts()->front();
    EXPECT_EQ(part.Id(), "backing");
    EXPECT_EQ(part.Name(), "Ползунок");
    for (const char* property : {"color", "visible"}) {
        ASSERT_NE(part.StatesOf(property), nullptr) << property;
        EXPECT_EQ(*part.StatesOf(property),
                  (StringArray{"normal", "hover", "pressed", "disabled"}));
    }

    const UiDescriptor splitter = UResize::Describe("home.divider", 1);
    EXPECT_EQ(splitter.Name(), "Граница ширины панели");
    EXPECT_EQ(splitter.Family(), "separator");
    EXPECT_EQ(splitter.Role(), "");
}

TEST(ScrollTest, TheLaneFollowsAndDrivesItsViewer) {
    Viewer left;
    Bar bar;
    SidebarLane lane("editor.left", left, bar, "leftBody");
    bar.lane = &lane;
    // Construction alone takes over the viewer: its own bar is hidden and horizontal scrolling is
    // turned off.
    EXPECT_TRUE(left.barHidden && left.horizontalOff);
    EXPECT_EQ(SidebarLane::PanelId("editor.left"), "editor.left.lane");
    EXPECT_EQ(SidebarLane::ThumbId("editor.left"), "editor.left.lane.thumb");

    left.y = 120;
    lane.Changed(left);
    // The bar's maximum is the distance that can be scrolled, 1000 - 400 = 600, not the full
    // extent.
    EXPECT_EQ(bar.maximum, 600);
    EXPECT_EQ(bar.viewport, 400);
    EXPECT_EQ(bar.value, 120);
    EXPECT_TRUE(bar.enabled);
    EXPECT_EQ(left.writes, 0);  // the change Sync made is not written back

    // Dragging the lane's thumb scrolls vertically and keeps the horizontal offset.
    lane.BarValueChanged(300);
    // Outside a sync the bar's value does go to the viewer. SetOffset takes both offsets, so the
    // lane has to pass the current X of 7 along.
    EXPECT_EQ(left.y, 300);
    EXPECT_EQ(left.x, 7);

    // Content that fits: no room to scroll, the bar is disabled.
    left.extent = 300;
    lane.Sync();
    // 300 - 400 would be negative; the maximum is held at 0.
    EXPECT_EQ(bar.maximum, 0);
    EXPECT_FALSE(bar.enabled);

    Viewer data;
    data.extent = 2000;
    data.y = 50;
    const int before = left.writes;
    lane.Follow(left);  // the same viewer: nothing
    EXPECT_EQ(left.writes, before);
    lane.Follow(data);
    EXPECT_EQ(&lane.Followed(), &data);
    EXPECT_TRUE(data.barHidden);
    // Following a new viewer syncs the bar immediately, without waiting for a change: 2000 - 400 =
    // 1600, with the viewer's offset of 50.
    EXPECT_EQ(bar.maximum, 1600);
    EXPECT_EQ(bar.value, 50);
    // The old viewer's scrolling no longer reaches the lane.
    left.extent = 5000;
    lane.Changed(left);
    // If the old viewer were still heard, its new extent would make this 4600.
    EXPECT_EQ(bar.maximum, 1600);
}

TEST(SplitterTest, TheLineSitsOnAWholePixelInTheMiddle) {
    // The line is centred and rounded down to a whole pixel: (6 - 1) / 2 = 2.5 becomes 2, and a
    // width of 7 gives 3. Orientations 0 and 2 both draw a horizontal line.
    EXPECT_EQ(UResize::Line(1, 6, 300, true), (UResize::Rect{2, 0, 1, 300}));
    EXPECT_EQ(UResize::Line(1, 7, 300, true), (UResize::Rect{3, 0, 1, 300}));
    EXPECT_EQ(UResize::Line(0, 500, 6, true), (UResize::Rect{0, 2, 500, 1}));
    EXPECT_EQ(UResize::Line(2, 500, 6, true), (UResize::Rect{0, 2, 500, 1}));
    EXPECT_EQ(UResize::Line(1, 6, 300, false), std::nullopt);
    EXPECT_EQ(UResize::Name(1), "Граница ширины панели");
    EXPECT_EQ(UResize::Name(0), "Граница высоты панели");
    EXPECT_EQ(UResize::ColourToken(std::string("HeadLine"), "Dark"), "HeadLine");
    // The given token is used in the "Dark" theme only; the other two themes get no token.
    EXPECT_EQ(UResize::ColourToken(std::string("HeadLine"), "Light"), std::nullopt);
    EXPECT_EQ(UResize::ColourToken(std::string("HeadLine"), "Gray"), std::nullopt);
    EXPECT_EQ(UResize::ColourToken(std::nullopt, "Dark"), std::nullopt);
}

}  // namespace
}  // namespace daduz

namespace daduz {
namespace {

TEST(ThumbRulesTest, ThumbSpansAtThreeExtents) {
    // Thumb length is track * viewport / (maximum + viewport), but at least 24 and at most the
    // track. For a maximum of 200 that is 200 * 200 / 400 = 100, and value 100 sits halfway along
    // the free 100, at 50. For 9800 the result of 4 is raised to 24, which puts the end position
    // at 176. A NaN track gives an empty span.
    struct Case {
        double track, maximum, viewport, value;
        ThumbRules::Span span;
    } cases[] = {
        {200, 0, 200, 0, {0, 200}},        // everything fits: the thumb fills the track
        {200, 200, 200, 100, {50, 100}},   // twice the viewport
        {200, 9800, 200, 9800, {176, 24}}, // fifty times: the minimum length, at the end
        {200, 9800, 200, -5, {0, 24}},     // a value below the range stays at the start
        {10, 100, 10, 50, {0, 10}},        // a track shorter than the minimum
        {NAN, 100, 10, 50, {0, 0}},
    };
    for (const Case& c : cases)
        EXPECT_EQ(ThumbRules::Place(c.track, 0, c.maximum, c.viewport, c.value), c.span)
            << c.track << " " << c.maximum << " " << c.value;
    // Inverse of Place: position 50 of the 100 free pixels is half of the maximum 200. Positions
    // beyond the track stop at the maximum, and with nothing to scroll the answer is 0.
    EXPECT_EQ(ThumbRules::ValueAt(200, 0, 200, 200, 50), 100);
    EXPECT_EQ(ThumbRules::ValueAt(200, 0, 200, 200, 1e9), 200);
    EXPECT_EQ(ThumbRules::ValueAt(200, 0, 0, 200, 50), 0);
}

}  // namespace
}  // namespace daduz
