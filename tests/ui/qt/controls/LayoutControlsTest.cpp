/*
 * Tests the controls that arrange others: adaptive regions, property rows, the quantity contour,
 * splitters, reorderable sections, column headers and viewport rulers. Most tests resize a control
 * and read back column texts, positions and clip rectangles, worked out from sizes the test itself
 * sets. Delayed rearranging runs on the fixture's manual clock and is stepped with Advance, while
 * redraws and theme changes need a pump of the event loop. Drags are sent as hand-made mouse moves
 * between a press and a release. The rulers are tested against a small canvas that keeps its
 * listeners in a set.
 */
#include <gtest/gtest.h>

#include <QApplication>
#include <QMouseEvent>
#include <QPainter>
#include <QTest>
#include <QVBoxLayout>

#include <set>
#include <string>

#include "ControlsFixture.h"
#include "core/base/Errors.h"
#include "ui/qt/controls/AdaptiveRegions.h"
#include "ui/qt/controls/DataTableViewport.h"
#include "ui/qt/controls/QtPaint.h"
#include "ui/qt/controls/ListColumnRows.h"
#include "ui/qt/controls/PropertyRow.h"
#include "ui/qt/controls/QtSection.h"
#include "ui/qt/controls/QuantityContour.h"
#include "ui/qt/controls/UButton.h"
#include "ui/qt/controls/UDaduz.h"
#include "ui/qt/controls/UField.h"
#include "ui/qt/controls/UScroll.h"
#include "ui/qt/controls/USplitter.h"
#include "ui/qt/controls/ViewportRulers.h"
#include "ui/qt/layouts/QtGridLayout.h"

namespace daduz::testing_controls {
namespace {

// Builds the grid an AdaptiveRegions works on and fills the window with its root. Regions take the
// even columns and dividers the odd ones between them, so four regions use columns 0, 2, 4 and 6
// and the wide text must describe seven columns.
struct Regions {
    QWidget* host = new QWidget;
    QtGridLayout* grid;
    std::vector<QWidget*> regions;
    std::vector<QWidget*> dividers;
    std::unique_ptr<AdaptiveRegions> adaptive;
    AdaptiveRegions* view = nullptr;
    Regions(Controls& c, const std::string& id, int count, const std::string& wide) {
        grid = new QtGridLayout(wide, "*", host);
        std::vector<std::string> captions;
        for (int i = 0; i < count; ++i) {
            regions.push_back(new QWidget);
            grid->Add(regions.back(), 0, i * 2);
            // The last region has no divider after it.
            if (i + 1 < count) {
                dividers.push_back(new QWidget);
                grid->Add(dividers.back(), 0, i * 2 + 1);
            }
            // The view needs one caption for each region and throws if the counts differ.
            captions.push_back("Панель " + std::to_string(i));
        }
        view = new AdaptiveRegions(c.builder, c.window, id, *host, regions, captions, wide);
        auto* fill = new QVBoxLayout(&c.window);
        fill->setContentsMargins(0, 0, 0, 0);
        fill->addWidget(view->Root());
    }
};

// Below a width that depends on the window, 1060 for sheets and 900 for templates, a single region
// is shown under a tab strip; from that width on all of them stand side by side. A change of width
// is applied after a wait, which Held can prolong.
TEST(LayoutControlsTest, AdaptiveRegionsSwitchByWidthAndWaitForThePicker) {
    Controls c("sheets");
    Regions r(c, "sheets", 4, "240,1,300,1,*,1,280");
    c.window.resize(1059, 600);
    c.ShowActive();
    // Arranges at once, so the narrow state can be checked without moving the clock.
    r.view->Arrange(false);
    EXPECT_TRUE(r.view->TabStrip()->isVisible());
    EXPECT_TRUE(r.regions[0]->isVisible());
    EXPECT_FALSE(r.regions[1]->isVisible());
    EXPECT_FALSE(r.dividers[0]->isVisible());
    // With tabs the grid is reduced to one stretching column, and the wide text comes back later.
    EXPECT_EQ(r.grid->Columns().Text(), "*");
    // Wider: the arrangement waits 250 ms after the size settles, longer while held.
    bool held = true;
    // Read again whenever the wait runs out, so changing the local variable is enough to release
    // it.
    r.view->Held = [&] { return held; };
    c.window.resize(1060, 600);
    Pump();
    const int before = r.view->Arrangements();
    c.clock.Advance(250);
    // Each wait that ends while held starts another 250 ms. After the release the current wait
    // still has to run its full length, so 249 is too early and 1 more arranges exactly once.
    c.clock.Advance(250);
    EXPECT_EQ(r.view->Arrangements(), before);
    held = false;
    c.clock.Advance(249);
    EXPECT_EQ(r.view->Arrangements(), before);
    c.clock.Advance(1);
    EXPECT_EQ(r.view->Arrangements(), before + 1);
    EXPECT_FALSE(r.view->TabStrip()->isVisible());
    EXPECT_TRUE(r.dividers[0]->isVisible());
    EXPECT_EQ(r.grid->Columns().Text(), "240,1,300,1,*,1,280");
    EXPECT_EQ(r.view->Tab(2)->Descriptor().Id(), "sheets.adaptive.tabs.2");
    // The order must name every region once. Here 1 appears twice and 2 is absent, so the call
    // throws and leaves the grid as it was.
    EXPECT_THROW(r.view->Configure({0, 1, 1, 3}, {true, true, true, true}), InvalidDataError);
    EXPECT_EQ(r.grid->Columns().Text(), "240,1,300,1,*,1,280");
    r.view->Configure({2, 0, 1, 3}, {true, true, true, true});
    // The order lists region indexes from left to right: region 2 stands first, in column 0, and
    // region 0 second, in column 2, past the divider's column.
    EXPECT_EQ(r.grid->CellOf(r.regions[2])->Column, 0);
    EXPECT_EQ(r.grid->CellOf(r.regions[0])->Column, 2);
    // Closed windows arrange no more.
    c.window.close();
    Pump();
    const int closed = r.view->Arrangements();
    r.view->OnDensity(true);
    EXPECT_EQ(r.view->Arrangements(), closed);
    // Four regions with a single caption are refused by the constructor.
    EXPECT_THROW(AdaptiveRegions(c.builder, c.window, "x", *r.host, r.regions, {"a"}, "*"),
                 std::invalid_argument);

    Controls t("templates");
    Regions tr(t, "templates", 2, "320,1,*");
    // One unit below this window's limit, to pin the switch to exactly 900.
    t.window.resize(899, 500);
    t.ShowActive();
    tr.view->Arrange(false);
    EXPECT_TRUE(tr.view->TabStrip()->isVisible());
    t.window.resize(900, 500);
    tr.view->Arrange(false);
    EXPECT_FALSE(tr.view->TabStrip()->isVisible());
}

// The value column narrows with the row and stays at its right edge; when the row is too narrow
// for a long caption, the value moves below it.
TEST(LayoutControlsTest, PropertyRowsAdaptTheValueColumnAndStack) {
    Controls c;
    c.ShowActive();
    UDaduz* caption = c.builder.Daduz("probe.caption", "Ширина", "", std::nullopt, "caption");
    UField* value = c.builder.Field("probe.value", "Ширина", "", "");
    auto* row = new PropertyRow(c.builder, caption, value, false, nullptr, false, &c.window);
    row->show();
    for (const auto& [width, column] : std::vector<std::pair<int, double>>{{400, 260}, {300, 184}, {200, 105}}) {
        row->resize(width, 32);
        Pump(2);
        EXPECT_EQ(row->ValueColumn(), column) << width;
        EXPECT_FALSE(row->Stacked());
        // The value starts where its column does: at 400 wide with a column of 260, x is 140.
        EXPECT_EQ(value->x(), width - column);
    }
    UDaduz* longCaption = c.builder.Daduz("probe.caption2", std::string(60, 'W'), "", std::nullopt, "caption");
    UField* other = c.builder.Field("probe.value2", "x", "", "");
    auto* narrow = new PropertyRow(c.builder, longCaption, other, false, nullptr, false, &c.window);
    narrow->show();
    narrow->resize(149, 60);
    Pump(2);
    EXPECT_TRUE(narrow->Stacked());
    // Stacked, the value lies under the caption and so no longer starts at the top.
    EXPECT_GT(other->y(), 0);
    // Field look fixes the value's width at 140.
    UField* look = c.builder.Field("probe.value3", "x", "", "");
    // The caption may be null. The true before the parent turns on the field look, which keeps the
    // column at 140 however wide the row is, and the field at 28 in a row of 32.
    auto* fixed = new PropertyRow(c.builder, nullptr, look, false, nullptr, true, &c.window);
    fixed->resize(400, 32);
    fixed->show();
    Pump(2);
    EXPECT_EQ(fixed->ValueColumn(), 140);
    EXPECT_EQ(look->height(), 28);
}

// The contour draws one rounded edge around a field and two stepper buttons, so the parts give up
// their own: the field becomes borderless, the buttons flat and clipped to the contour's inner
// area.
TEST(LayoutControlsTest, TheQuantityContourClipsItsButtonsAndRingsTheirFocus) {
    Controls c;
    UField* field = c.builder.Field("probe.quantity", "Количество", "1", "numericField");
    auto* contour = new QuantityContour(c.builder, field, &c.window);
    UButton* up = c.builder.Button("probe.quantity.up", "Больше", [] {}, std::nullopt, "stepper", "numericHalf", 11);
    UButton* down = c.builder.Button("probe.quantity.down", "Меньше", [] {}, std::nullopt, "stepper", "numericHalf", 11);
    // Joins the buttons to the contour; the looks and clips checked below come after this call.
    contour->Complete(up, down);
    contour->setGeometry(10, 10, 69, 28);
    c.ShowActive();
    Pump();
    EXPECT_TRUE(field->Looks().Borderless);
    EXPECT_TRUE(up->Looks().Flat);
    ASSERT_TRUE(up->Looks().Clip);
    // The inner area is (1, 1) with 67 by 26, the contour of 69 by 28 less 1 on each side. A clip
    // is in the button's own coordinates, so the button's position is subtracted: the upper one
    // starts at (48, 0), the lower one at (48, 14).
    EXPECT_EQ(*up->Looks().Clip, QRectF(1 - 48, 1, 67, 26));
    EXPECT_EQ(*down->Looks().Clip, QRectF(1 - 48, 1 - 14, 67, 26));
    EXPECT_EQ(contour->VerticalDivider()->height(), 26);
    const int redraws = contour->ButtonRedraws();
    contour->resize(69, 28);
    contour->setGeometry(10, 10, 69, 28);
    Pump();
    // Setting the size it already has must not redraw the buttons.
    EXPECT_EQ(contour->ButtonRedraws(), redraws);
    contour->resize(69, 1);
    Pump();
    // At height 1 the inner height would be 1 - 2 = -1; it is held at 0, so neither the divider
    // nor the clip turns negative.
    EXPECT_EQ(contour->VerticalDivider()->height(), 0);
    EXPECT_EQ(up->Looks().Clip->height(), 0);
    contour->resize(69, 28);
    EXPECT_EQ(contour->FocusedButton(), nullptr);
    up->setFocus();
    Pump();
    EXPECT_EQ(contour->FocusedButton(), up);
}

TEST(LayoutControlsTest, SplitterLinesSectionsAndColumnHeaders) {
    Controls c;
    auto* split = new USplitter(c.builder, "probe.split", Qt::Horizontal, &c.window);
    split->addWidget(new QWidget);
    split->addWidget(new QWidget);
    split->setGeometry(0, 0, 300, 100);
    c.ShowActive();
    Pump();
    // QSplitter keeps handle 0 for the place before the first widget and hides it, so the line
    // between two widgets is handle 1.
    UResizeHandle* handle = split->Handle(1);
    ASSERT_NE(handle, nullptr);
    EXPECT_EQ(handle->width(), 6);
    EXPECT_EQ(handle->Bound().Descriptor().Id(), "probe.split");
    const QColor styled = handle->LineColour();
    handle->DarkToken = "HeadLine";
    EXPECT_EQ(handle->LineColour(), styled);  // only the dark theme takes the token
    c.styles.SetTheme("Dark");
    Pump();
    EXPECT_EQ(handle->LineColour(), QtPaint::Token("HeadLine", "Dark"));
    // The theme goes back to Light so that the rest of the test runs under the fixture's default.
    c.styles.SetTheme("Light");
    Pump();

    // Sections: a click toggles, a drag of 4 units or more reorders without toggling.
    auto* stackHost = new QWidget(&c.window);
    auto* stack = new QVBoxLayout(stackHost);
    // Declared after the fixture and so destroyed before it: each section is deleted and leaves
    // its Qt parent before the window deletes its children.
    std::vector<std::unique_ptr<QtSection>> sections;
    std::vector<bool> toggled;
    for (int i = 0; i < 3; ++i) {
        auto* body = new QWidget;
        body->setFixedHeight(40);
        auto* s = new QtSection(c.builder, "probe.section" + std::to_string(i), "Раздел",
                                body, true, [&](bool e) { toggled.push_back(e); }, false, true);
        stack->addWidget(s->Root());
        sections.emplace_back(s);
    }
    stackHost->setGeometry(0, 110, 300, 400);
    stackHost->show();
    Pump();
    UButton* header = sections[0]->Header();
    QTest::mouseClick(header, Qt::LeftButton, {}, QPoint(20, 10));
    Pump();
    EXPECT_FALSE(sections[0]->State().Expanded);
    EXPECT_FALSE(sections[0]->Body()->isVisible());
    EXPECT_EQ(toggled, std::vector<bool>{false});
    // Changing the state and calling Sync updates the view without running the callback, which is
    // why the list checked after the drag holds only one new entry.
    sections[0]->State().Expanded = true;
    sections[0]->Sync();
    Pump();
    QTest::mousePress(header, Qt::LeftButton, {}, QPoint(20, 10));
    // Two units from the press, under the threshold of 4, so no insertion line may appear yet.
    QMouseEvent move(QEvent::MouseMove, QPointF(20, 12), header->mapToGlobal(QPointF(20, 12)),
                     Qt::NoButton, Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(header, &move);
    EXPECT_FALSE(sections[0]->Drag()->LineShown());
    // The target is chosen near the bottom of the host and converted to the header's coordinates,
    // because the header receives the mouse events.
    const QPoint below = header->mapFrom(stackHost, QPoint(20, stackHost->height() - 5));
    QMouseEvent far(QEvent::MouseMove, below, header->mapToGlobal(QPointF(below)), Qt::NoButton,
                    Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(header, &far);
    EXPECT_TRUE(sections[0]->Drag()->LineShown());
    QTest::mouseRelease(header, Qt::LeftButton, {}, below);
    Pump();
    // Dropped below the others, the first section is now the last of three, and the order is 1, 2,
    // 0.
    EXPECT_EQ(stack->itemAt(2)->widget(), sections[0]->Root());
    EXPECT_TRUE(sections[0]->State().Expanded);
    EXPECT_EQ(toggled, (std::vector<bool>{false, true}));  // the move tells the owner
    // Escape during a drag leaves the order as it was.
    UButton* second = sections[1]->Header();
    QTest::mousePress(second, Qt::LeftButton, {}, QPoint(20, 10));
    QMouseEvent up(QEvent::MouseMove, QPointF(20, -30), second->mapToGlobal(QPointF(20, -30)),
                   Qt::NoButton, Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(second, &up);
    EXPECT_TRUE(sections[1]->Drag()->LineShown());
    // The key goes to the window and not to the header, so the drag must notice Escape wherever
    // the focus is. The release that follows then finds no drag to finish.
    QTest::keyClick(&c.window, Qt::Key_Escape);
    EXPECT_FALSE(sections[1]->Drag()->LineShown());
    QTest::mouseRelease(second, Qt::LeftButton, {}, QPoint(20, -30));
    Pump();
    EXPECT_EQ(stack->itemAt(0)->widget(), sections[1]->Root());

    // Column headers: handles for resizable columns only; a width reaches every row.
    ListColumnRows list(c.builder, "probe-list", "16!,96,*,190", 8);
    QWidget* head = list.Header("probe.list", {"", "Имя", "Код", "Дата"}, {}, 28, &c.window);
    QWidget* row = list.Row(&c.window);
    int handles = 0;
    for (QWidget* w : head->findChildren<QWidget*>())
        handles += dynamic_cast<DataColumnResize*>(w) != nullptr;
    // The handles belong to the columns of 96 and 190; the one marked with an exclamation mark and
    // the stretching one get none.
    EXPECT_EQ(handles, 2);
    list.Columns().Set(1, false, 130);
    // Column 1 went from 96 to 130 in a row built earlier, so rows follow the shared columns. The
    // row's text shows the first width without its mark.
    EXPECT_EQ(ListColumnRows::Grid(row)->Columns().Text(), "16,130,*,190");
}

// A canvas that draws nothing and only counts paint requests. The listener set lets a test see who
// is subscribed at the moment.
class TestCanvas final : public QWidget, public RulerCanvas {
  public:
    void AddRulerListener(Listener* l) override { listeners.insert(l); }
    void RemoveRulerListener(Listener* l) override { listeners.erase(l); }
    void RenderViewportRulers(QPainter&) override { ++rulerPaints; }
    void RenderRulerExtension(QPainter&, bool, double, double) override { ++extensionPaints; }
    void Changed() {
        // Goes through a copy, because a listener may remove itself while it is being told, which
        // would invalidate an iterator into the live set.
        for (Listener* l : std::set<Listener*>(listeners))
            l->RulerFrameChanged();
    }
    std::set<Listener*> listeners;
    int rulerPaints = 0;
    int extensionPaints = 0;
};

// Every widget a section makes lives under its root: the root taken down leaves none
// behind, with or without a reorder handle's column.
TEST(LayoutControlsTest, ASectionsWidgetsAllGoWithItsRoot) {
    Controls c;
    Pump();
    // The count covers the whole process, the fixture's window included, so only its return to the
    // starting value matters.
    const qsizetype before = QApplication::allWidgets().size();
    for (const bool withHandle : {false, true}) {
        auto* body = new QWidget;
        auto* section = new QtSection(c.builder, "probe.gone" + std::to_string(withHandle), "Раздел", body,
                                      true, nullptr, withHandle, withHandle);
        // Makes sure the section did create widgets, without which the final comparison would
        // prove nothing.
        EXPECT_GT(QApplication::allWidgets().size(), before);
        delete section->Root();  // the section is the root's child and goes with it
    }
    Pump();
    EXPECT_EQ(QApplication::allWidgets().size(), before);
}

// Frame changes are collected into one redraw on the next turn of the event loop, and a hidden
// ruler or cap does not listen to the canvas at all.
TEST(LayoutControlsTest, RulersRedrawOncePerBurstAndOnlyWhileShown) {
    Controls c;
    auto* viewer = new UScroll(c.builder, "probe.workspace", &c.window);
    auto* canvas = new TestCanvas;
    canvas->resize(400, 400);
    viewer->setWidget(canvas);
    viewer->setGeometry(0, 0, 300, 200);
    auto* rulers = new ViewportRulers(*canvas, &c.window);
    rulers->setGeometry(0, 0, 300, 200);
    // The cap is given the viewer and finds the canvas through the widget shown there.
    auto* cap = new RulerExtension(*viewer, true, &c.window);
    cap->setGeometry(286, 0, 14, 14);
    c.ShowActive();
    Pump();
    EXPECT_EQ(canvas->listeners.size(), 2u);
    for (int i = 0; i < 50; ++i)
        canvas->Changed();
    EXPECT_TRUE(rulers->RefreshPending());
    Pump();
    // Fifty changes before the pump lead to one redraw in the rulers and one in the cap.
    EXPECT_EQ(rulers->Redraws(), 1);
    EXPECT_EQ(cap->Redraws(), 1);
    rulers->RulerFrameMoved();
    // RulerFrameMoved redraws at once: the count rises with no pump in between.
    EXPECT_EQ(rulers->Redraws(), 2);
    rulers->hide();
    cap->hide();
    // Hiding unsubscribes directly and showing subscribes again, so the set goes from two
    // listeners to none and back to two.
    EXPECT_TRUE(canvas->listeners.empty());
    rulers->show();
    cap->show();
    EXPECT_EQ(canvas->listeners.size(), 2u);
    // A viewer that shows something else: the cap draws nothing and listens to nothing.
    auto* plain = new UScroll(c.builder, "probe.other", &c.window);
    plain->setWidget(new QWidget);
    auto* none = new RulerExtension(*plain, false, &c.window);
    none->show();
    Pump();
    // The viewer's widget is no RulerCanvas, so the cap has none to follow, and the first canvas
    // keeps its two listeners.
    EXPECT_EQ(none->Canvas(), nullptr);
    EXPECT_EQ(canvas->listeners.size(), 2u);
}

}  // namespace
}  // namespace daduz::testing_controls
