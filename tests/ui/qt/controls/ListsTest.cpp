/*
 * Exercises a virtualised table and a recycled row list inside a real Qt window: scrolling, focus,
 * column widths, refused input and rebuilds. Table and Rows build the control under test in the
 * window of a Controls object, hand it factories for its widgets and keep pointers for the checks.
 * A test shows the window, drives the control with keys, mouse events or direct calls, and pumps
 * the event loop where rows or focus may arrive only in a later pass. Column widths outlive a
 * table through ListColumns, so the fixture gives each test its own data root.
 */
#include <gtest/gtest.h>

#include <QApplication>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QPointer>
#include <QTest>
#include <QVBoxLayout>

#include <QTimer>

#include <chrono>
#include <filesystem>
#include <set>
#include <stdexcept>
#include <string>
#include <thread>

#include "ControlsFixture.h"
#include "core/base/Errors.h"
#include "core/storage/Paths.h"
#include "ui/model/layout/ListColumns.h"
#include "ui/qt/controls/DataTableViewport.h"
#include "ui/qt/controls/RecycledRowsPanel.h"
#include "ui/qt/controls/UButton.h"
#include "ui/qt/controls/UScroll.h"

namespace daduz::testing_controls {
namespace {

namespace fs = std::filesystem;

// A data root of the test's own, so remembered widths land in its folder.
class ListsTest : public ::testing::Test {
  protected:
    void SetUp() override {
        // A failed ASSERT in SetUp makes gtest skip the test body, so no test runs against the
        // real home folder when the temporary one can't be made.
        ASSERT_TRUE(root_.isValid());
        ::setenv("HOME", root_.path().toUtf8().constData(), 1);
        ::setenv("XDG_DATA_HOME", (root_.path() + "/share").toUtf8().constData(), 1);
        // The resets follow the setenv calls, so that a root looked up from here on is worked out
        // from the new folder and not from one remembered earlier.
        Paths::ResetRootForTesting();
        ListColumns::ResetForTesting();
    }
    // Nothing remembered here may leak into the next test of the process. The folder still exists
    // at this point, because root_ is destroyed with the fixture, after TearDown.
    void TearDown() override {
        ListColumns::ResetForTesting();
        Paths::ResetRootForTesting();
    }
    QTemporaryDir root_;
};

// Puts one table into the test window and records the row ranges it reports. The callbacks given
// to the view hold `this`, so a Table must stay at its address while the view can still call them.
struct Table {
    Controls& c;
    DataTableViewport* view;
    // Half-open pairs of first row and end row, one for each report; the last entry is the current
    // range.
    std::vector<std::pair<int64_t, int64_t>> ranges;
    explicit Table(Controls& controls, int64_t rows, int columns = 8, bool buttons = false)
        : c(controls) {
        auto* fill = new QVBoxLayout(&c.window);
        fill->setContentsMargins(0, 0, 0, 0);
        view = new DataTableViewport(c.builder, "probe.table", true, 0, 70, 32);
        fill->addWidget(view);
        // Has to be set before Fill, since this key is what a column's remembered width is stored
        // under: column 1 is "probe|1".
        view->ColumnKey = [](int32_t col) { return "probe|" + std::to_string(col); };
        Fill(rows, columns, buttons);
    }
    // Starts every column at 100 px and may be called again on the same view, which replaces the
    // header and the rows while the view itself stays.
    void Fill(int64_t rows, int columns, bool buttons) {
        view->Set(
            rows, std::vector<double>(static_cast<size_t>(columns), 100),
            [this](const std::vector<DataTableColumn>& cols) {
                auto* head = new QWidget;
                for (const DataTableColumn& col : cols) {
                    DataTableColumn shown = col;
                    DataRowLayout::AddCell(head, "Столбец", shown, 32);
                    // The handle starts 4 px before the column's right edge: with X 100 and width
                    // 100 it sits at 196. Its id carries the column index, which lets a test find
                    // it again after the header is rebuilt.
                    view->ResizeHandle("probe.table.h" + std::to_string(col.Index) + ".resize",
                                       col.Index, head)
                        ->move(static_cast<int>(col.X + col.Width) - 4, 0);
                }
                return head;
            },
            [this, buttons](int32_t j, const std::vector<DataTableColumn>& cols) {
                auto* row = new QWidget;
                for (const DataTableColumn& col : cols) {
                    if (buttons) {
                        // The id holds row and column, so a cell made anew for the same place can
                        // be recognised by id although it is another widget.
                        UButton* b = c.builder.Button(
                            "probe.cell." + std::to_string(j) + "." + std::to_string(col.Index),
                            "ячейка", [] {}, std::nullopt, "button", "", 32, row);
                        b->setGeometry(static_cast<int>(col.X), 0, static_cast<int>(col.Width), 32);
                        b->setFocusPolicy(Qt::StrongFocus);
                    } else {
                        DataRowLayout::AddCell(row, "x", col, 32);
                    }
                }
                return row;
            },
            [this](const std::vector<int32_t>& r, const std::vector<int32_t>&) {
                // Turns the inclusive row list into a half-open range: rows 0 to 12 become (0,
                // 13), and an empty list becomes (0, 0), which spares front() and back() a call on
                // an empty vector.
                ranges.emplace_back(r.empty() ? 0 : r.front(), r.empty() ? 0 : r.back() + 1);
            });
    }
    void Key(int key) {
        // The press goes straight to the view, whichever widget has the focus, and the pump lets
        // the work it causes finish before the caller looks.
        QKeyEvent press(QEvent::KeyPress, key, Qt::NoModifier);
        QApplication::sendEvent(view, &press);
        Pump();
    }
};

TEST_F(ListsTest, TheTableRealisesOnlyTheViewAndReachesTheLastOfAMillionRows) {
    // At 32 px a row, 100,000 rows need 3,200,000 px and fit in one widget, while 1,000,000 rows
    // need 32,000,000 px, more than Qt's widget limit of 16,777,215. The second count therefore
    // fails if the content is simply one tall widget.
    for (int64_t rows : {100'000, 1'000'000}) {
        Controls c;
        c.window.resize(640, 400);
        Table t(c, rows);
        c.ShowActive();
        Pump();
        ASSERT_FALSE(t.ranges.empty());
        EXPECT_EQ(t.ranges.back().first, 0);
        const int live = t.view->LiveRows();
        // Division rounded up, so a partly visible row counts: a height of 370 gives 401 / 32 = 12
        // rows. The check below allows five more.
        const int fit = (t.view->Scroll()->viewport()->height() + 31) / 32;
        EXPECT_LE(live, fit + 5);
        t.Key(Qt::Key_End);
        EXPECT_EQ(t.ranges.back().second, rows);
        EXPECT_LE(t.view->LiveRows(), live);
        // The last row lies inside the view, at its bottom.
        const QWidget* viewport = t.view->Scroll()->viewport();
        // The row's lower edge in viewport coordinates: its top in the content plus its 32 px
        // height, less the scroll offset. The 1 px tolerance below absorbs rounding.
        const double bottom = t.view->Layout().RowTop(rows - 1) + 32 - t.view->OffsetY();
        EXPECT_NEAR(bottom, viewport->height(), 1.0);
        EXPECT_EQ(t.view->Scroll()->verticalScrollBar()->value(),
                  t.view->Scroll()->verticalScrollBar()->maximum());
        for (int i = 0; i < 3; ++i)
            t.Key(Qt::Key_PageUp);
        EXPECT_LT(t.ranges.back().second, rows);
        // A window 400 px high shows at most about 13 rows, so three page steps stay well inside
        // the 60 rows allowed, while a jump to a far place does not.
        EXPECT_GT(t.ranges.back().second, rows - 60);
        // The scroll bar reaches the end as well.
        t.Key(Qt::Key_Home);
        // Home first moves away from the end, so that setting the bar to its maximum is a real
        // change and not a repeat of the present value.
        t.view->Scroll()->verticalScrollBar()->setValue(
            t.view->Scroll()->verticalScrollBar()->maximum());
        Pump();
        EXPECT_EQ(t.ranges.back().second, rows);
    }
}

TEST_F(ListsTest, FocusSurvivesARefillAndScrollingHandsItToTheViewport) {
    Controls c;
    c.window.resize(640, 400);
    Table t(c, 1000, 8, true);
    c.ShowActive();
    Pump();
    auto* cell = c.window.findChild<UButton*>("");
    QWidget* focused = nullptr;
    for (UButton* b : c.window.findChildren<UButton*>()) {
        if (b->Descriptor().Id() == "probe.cell.3.1")
            focused = b;
    }
    (void)cell;
    ASSERT_NE(focused, nullptr);
    focused->setFocus();
    Pump();
    // The refill makes new buttons, so `focused` must not be used after this call; the checks
    // below compare the id of whatever has the focus.
    t.Fill(1000, 8, true);
    PumpUntil([] { return QApplication::focusWidget() != nullptr; }, 500);
    Pump();
    ASSERT_NE(QApplication::focusWidget(), nullptr);
    ASSERT_NE(WidgetBinding::Of(QApplication::focusWidget()), nullptr);
    EXPECT_EQ(WidgetBinding::Of(QApplication::focusWidget())->Descriptor().Id(), "probe.cell.3.1");
    // Out of view horizontally: the viewport takes it.
    t.view->ScrollTo(500, 0);
    Pump();
    // Focus goes back to the cell only where it is still shown after the sideways scroll, so the
    // loop may do nothing.
    for (UButton* b : c.window.findChildren<UButton*>()) {
        if (b->isVisible() && b->Descriptor().Id() == "probe.cell.3.1")
            b->setFocus();
    }
    Pump();
    // An offset of 2000 px puts row 62 at the top (2000 / 32 = 62.5), far past row 3, which ends
    // at 128 px. The focused cell goes out of range, and the view has to hold the focus for keys
    // to keep working.
    t.view->ScrollTo(0, 2000);
    Pump();
    EXPECT_EQ(QApplication::focusWidget(), t.view);
}

TEST_F(ListsTest, ColumnDragsStopAtTheMinimumRestoreOnEscapeAndAreRemembered) {
    Controls c;
    c.window.resize(640, 400);
    Table t(c, 100);
    c.ShowActive();
    Pump();
    // Leaves the drag running, so each caller ends it in its own way. The local position stays 0
    // and only the global x changes, which is what the width follows. A failed ASSERT in here
    // leaves the lambda, not the test.
    auto drag = [&](double from, double to) {
        ASSERT_TRUE(t.view->BeginResize(1, from));
        QMouseEvent move(QEvent::MouseMove, QPointF(0, 0), QPointF(to, 0), Qt::NoButton,
                         Qt::LeftButton, Qt::NoModifier);
        QApplication::sendEvent(t.view, &move);
        Pump();
    };
    // The pointer moves 200 px left, which would make 100 - 200 = -100, so the width stops at the
    // minimum of 70 given to the constructor.
    drag(300, 100);
    EXPECT_EQ(t.view->Widths()[1], 70);
    t.Key(Qt::Key_Escape);
    EXPECT_EQ(t.view->Widths()[1], 100);
    EXPECT_FALSE(t.view->ResizeRunning());
    // Starts from the restored 100, so 100 + (355 - 300) = 155.
    drag(300, 355);
    EXPECT_EQ(t.view->Widths()[1], 155);
    // Released at the x of the last move, so the release itself adds no change to the 155.
    QMouseEvent up(QEvent::MouseButtonRelease, QPointF(0, 0), QPointF(355, 0), Qt::LeftButton,
                   Qt::NoButton, Qt::NoModifier);
    QApplication::sendEvent(t.view, &up);
    Pump();
    // The dragged width is remembered, so a new table takes it back.
    ListColumns::ResetForTesting();
    EXPECT_EQ(ListColumns::OneWidth("probe|1", 1), 155);
    // Window deactivation ends a drag and keeps the width.
    drag(300, 330);
    QEvent deactivate(QEvent::ActivationChange);
    c.window.hide();
    // Sent by hand, so the check doesn't wait for the window system to report the change. The
    // width kept is 155 + (330 - 300) = 185.
    QApplication::sendEvent(t.view, &deactivate);
    Pump();
    EXPECT_FALSE(t.view->ResizeRunning());
    EXPECT_EQ(t.view->Widths()[1], 185);
    // Columns run from 0 to 7, so 8 is the first index past the end.
    EXPECT_FALSE(t.view->BeginResize(8, 0));
    EXPECT_FALSE(t.view->BeginResize(-1, 0));
}

TEST_F(ListsTest, ArrowKeysOnAHandleChangeByTenAndPersist) {
    Controls c;
    c.window.resize(640, 400);
    Table t(c, 10);
    c.ShowActive();
    Pump();
    ASSERT_NE(t.view->Header(), nullptr);
    // Looks the handle up anew on each call, because a width change replaces the header and an
    // earlier pointer would dangle. The cast on the null return gives both returns the same type,
    // as the lambda's deduction requires.
    auto handle = [&] {
        for (QWidget* w : t.view->Header()->findChildren<QWidget*>()) {
            auto* h = dynamic_cast<DataColumnResize*>(w);
            if (h && h->Bound().Descriptor().Id() == "probe.table.h2.resize")
                return h;
        }
        return static_cast<DataColumnResize*>(nullptr);
    };
    ASSERT_NE(handle(), nullptr);
    handle()->setFocus();
    QTest::keyClick(handle(), Qt::Key_Right);
    Pump();
    EXPECT_EQ(t.view->Widths()[2], 110);
    // The header was rebuilt; focus is on the new handle of the same column.
    ASSERT_NE(QApplication::focusWidget(), nullptr);
    EXPECT_EQ(QApplication::focusWidget(), handle());
    // Two steps from 110 give 90. The focus widget is asked for again before each press, since the
    // first may already have replaced the handle.
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_Left);
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_Left);
    Pump();
    EXPECT_EQ(t.view->Widths()[2], 90);
    // With Shift held the arrow is not a resize step, so the width stays at 90.
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_Left, Qt::ShiftModifier);
    Pump();
    EXPECT_EQ(t.view->Widths()[2], 90);
    const std::string file = Paths::Root() + "/" + ListColumns::kFile;
    ASSERT_TRUE(fs::exists(file));
    ListColumns::ResetForTesting();
    EXPECT_EQ(ListColumns::OneWidth("probe|2", 1), 90);
    // A new table over the same keys takes the remembered width.
    t.Fill(10, 8, false);
    EXPECT_EQ(t.view->Widths()[2], 90);
}

TEST_F(ListsTest, TableRefusalsKeepWhatWasSet) {
    Controls c;
    Table t(c, 10);
    // Not a number, infinity, and a width one below the minimum of 70.
    for (double bad : {std::nan(""), 1.0 / 0.0, 69.0}) {
        EXPECT_THROW(t.view->Set(10, {bad}, {}, {}, {}), InvalidDataError);
    }
    // 2^31 is one more than the largest int32_t, the type in which the row factories receive their
    // index.
    EXPECT_THROW(t.view->Set(int64_t{1} << 31, {100}, {}, {}, {}), InvalidDataError);
    EXPECT_EQ(t.view->Widths().size(), 8u);
    EXPECT_THROW(DataTableViewport(c.builder, "probe.bad", true, -1, 70, 32), std::out_of_range);
    // A row factory that throws leaves the viewport working.
    bool thrown = false;
    c.ShowActive();
    // The window is already shown, so Set makes rows during the call and the factory's exception
    // comes out of it. Rows 0 to 2 exist by then, hence the three live rows below.
    EXPECT_THROW(t.view->Set(
        10, {100}, [](const std::vector<DataTableColumn>&) { return new QWidget; },
        [&](int32_t j, const std::vector<DataTableColumn>&) -> QWidget* {
            if (j == 3 && !thrown) {
                thrown = true;
                throw std::runtime_error("row");
            }
            return new QWidget;
        },
        {}), std::runtime_error);
    EXPECT_EQ(t.view->LiveRows(), 3);
    Pump();
    // `thrown` lets row 3 fail only once, so this pass can make it and the rest of the ten.
    t.view->Update(true);
    EXPECT_GE(t.view->LiveRows(), 10);
}

// Puts a scrolled list of recycled rows into the test window. Rows are 36 px high with a gap of 4,
// so row j starts at j * 40.
struct Rows {
    Controls& c;
    UScroll* scroll;
    RecycledRowsPanel* panel;
    std::vector<std::string> focus;
    explicit Rows(Controls& controls, int count, int height = 36) : c(controls) {
        auto* fill = new QVBoxLayout(&c.window);
        fill->setContentsMargins(0, 0, 0, 0);
        scroll = new UScroll(c.builder, "probe.rows");
        scroll->setWidgetResizable(true);
        panel = new RecycledRowsPanel(c.builder, false, 4, height);
        scroll->setWidget(panel);
        fill->addWidget(scroll);
        std::vector<std::string> keys;
        for (int i = 0; i < count; ++i)
            keys.push_back("probe.rows." + std::to_string(i));
        panel->Set(keys, [this](int32_t j) { return Row(j); }, [](const auto&) {});
    }
    // Each row has two focus stops, "a" and "b", so a walk by Tab has to move within a row as well
    // as between rows. The ids come from the index passed in, not from the row's key.
    QWidget* Row(int32_t j) {
        auto* row = new QWidget;
        auto* line = new QHBoxLayout(row);
        line->setContentsMargins(2, 2, 2, 2);
        for (const char* part : {"a", "b"}) {
            UButton* b = c.builder.Button(
                "probe.rows." + std::to_string(j) + "." + part, part, [] {});
            b->setFocusPolicy(Qt::StrongFocus);
            line->addWidget(b);
        }
        return row;
    }
    // Gives an empty string when there is no binding for the focus widget, so a test can compare
    // ids without a null check.
    std::string Focused() const {
        const WidgetBinding* b = WidgetBinding::Of(QApplication::focusWidget());
        return b ? b->Descriptor().Id() : "";
    }
};

TEST_F(ListsTest, TabWalksPastTheRealisedRows) {
    Controls c;
    c.window.resize(300, 200);
    Rows r(c, 5000);
    c.ShowActive();
    Pump();
    const auto [first, end] = r.panel->Realised();
    EXPECT_EQ(first, 0);
    EXPECT_LT(end, 12);
    r.panel->FocusKey("probe.rows.0");
    PumpUntil([&] { return r.Focused() == "probe.rows.0.a"; }, 1000);
    EXPECT_EQ(r.Focused(), "probe.rows.0.a");
    std::vector<std::string> walked;
    for (int i = 0; i < 40; ++i) {
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
        // The next row may have to be made before it can take the focus, so this waits until the
        // focus leaves the last recorded stop. On the first round `walked` is empty and the full
        // 300 ms pass.
        PumpUntil([&] { return !walked.empty() && r.Focused() != walked.back(); }, 300);
        Pump();
        walked.push_back(r.Focused());
    }
    EXPECT_EQ(walked.back(), "probe.rows.20.a");
    // The walk starts on 0.a, so step 0 reaches 0.b, step 1 reaches 1.a, and step 39 reaches row
    // 40 / 2 = 20, stop a.
    for (int i = 0; i < 40; ++i)
        EXPECT_EQ(walked[static_cast<size_t>(i)],
                  "probe.rows." + std::to_string((i + 1) / 2) + ((i % 2 == 0) ? ".b" : ".a"));
    // Rows left behind must be given up: more than 20 were visited, yet at most 14 may be alive.
    EXPECT_LE(r.panel->LiveRows(), 14);
    for (int i = 0; i < 3; ++i) {
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_Backtab, Qt::ShiftModifier);
        Pump();
        Pump();
    }
    // Back from 20.a the stops are 19.b, 19.a and 18.b.
    EXPECT_EQ(r.Focused(), "probe.rows.18.b");
    // FocusKey far below reveals the row at the viewport's bottom.
    r.panel->FocusKey("probe.rows.4000");
    PumpUntil([&] { return r.Focused() == "probe.rows.4000.a"; }, 1000);
    EXPECT_EQ(r.Focused(), "probe.rows.4000.a");
}

TEST_F(ListsTest, RowsRefuseDuplicatesAndSetCancelsAFocusRequest) {
    Controls c;
    c.window.resize(300, 200);
    Rows r(c, 100);
    c.ShowActive();
    Pump();
    const auto before = r.panel->Layout().Keys();
    try {
        r.panel->Set({"a", "b", "a"}, [](int32_t) { return new QWidget; }, [](const auto&) {});
        // Reached only if Set accepts the repeated "a"; FAIL returns from the test and throws
        // nothing for the catch below.
        FAIL();
    } catch (const InvalidDataError& e) {
        EXPECT_STREQ(e.what(), "Повторные строки интерфейса");
    }
    EXPECT_EQ(r.panel->Layout().Keys(), before);
    r.panel->FocusKey("probe.rows.50");
    // Comes before any pump, while the request for row 50, some 2000 px down, is still waiting.
    // Without the cancelling the focus would arrive during the pumps below.
    r.panel->Set(before, [&](int32_t j) { return r.Row(j); }, [](const auto&) {});
    Pump();
    Pump();
    EXPECT_NE(r.Focused(), "probe.rows.50.a");
    // A factory that throws leaves the rows made so far and the panel working.
    int made = 0;
    EXPECT_THROW(r.panel->Set(before,
                 [&](int32_t j) -> QWidget* {
                     // Only the third call throws, leaving two rows. The counter then moves past
                     // 3, so later calls succeed and Update can fill the range.
                     if (++made == 3)
                         throw std::runtime_error("row");
                     return r.Row(j);
                 },
                 [](const auto&) {}), std::runtime_error);
    EXPECT_EQ(r.panel->LiveRows(), 2);
    Pump();
    r.panel->Update();
    EXPECT_GT(r.panel->LiveRows(), 2);
}

// A rebuild through Set with reuse: the rows whose keys stay and that it accepts are the
// same widgets at their new places, focus in one stays; a refused row and a row whose key
// went are gone at once, the refused one made again.
TEST_F(ListsTest, RowsKeptByKeyOverASetMoveToTheirNewPlaces) {
    Controls c;
    c.window.resize(300, 200);
    Rows r(c, 100);
    c.ShowActive();
    ASSERT_TRUE(PumpUntil([&] { return r.panel->RowAt(3) != nullptr; }, 1000));
    // QPointer turns null when its widget is deleted, which is how the test tells kept rows from
    // dropped ones without touching freed memory.
    std::vector<QPointer<QWidget>> before;
    for (int64_t i = 0; i < 4; ++i)
        before.emplace_back(r.panel->RowAt(i));
    QWidget* focused = before[2]->findChildren<UButton*>().front();
    focused->setFocus(Qt::OtherFocusReason);
    ASSERT_EQ(QApplication::focusWidget(), focused);

    // Without the first key each remaining row moves up by one: old row 1 becomes 0 and old row 2
    // becomes 1.
    std::vector<std::string> keys(r.panel->Layout().Keys().begin() + 1, r.panel->Layout().Keys().end());
    int made = 0;
    std::vector<std::pair<int32_t, QWidget*>> asked;
    r.panel->Set(
        RecycledRowsLayout::MakeKeys(keys),
        [&](int32_t j) {
            ++made;
            // The offset keeps the ids of new rows apart from those of kept ones, which still
            // carry their old index: new row 2 gets 1002.
            return r.Row(j + 1000);
        },
        [](const auto&) {},
        [&](int32_t j, QWidget* row) {
            asked.emplace_back(j, row);
            return row != before[3].data();
        });
    // Checked before any pump, so a deletion put off to the event loop would fail here.
    EXPECT_TRUE(before[0].isNull());  // its key went
    EXPECT_TRUE(before[3].isNull());  // refused
    ASSERT_GE(asked.size(), 3u);
    EXPECT_EQ(asked[0], std::make_pair(int32_t(0), before[1].data()));
    ASSERT_TRUE(PumpUntil([&] { return r.panel->RowAt(2) != nullptr; }, 1000));
    EXPECT_EQ(r.panel->RowAt(0), before[1].data());
    EXPECT_EQ(r.panel->RowAt(1), before[2].data());
    EXPECT_NE(r.panel->RowAt(2), nullptr);
    EXPECT_EQ(r.panel->RowAt(0)->y(), 0);
    EXPECT_EQ(r.panel->RowAt(1)->y(), r.panel->RowAt(0)->height() + 4);
    EXPECT_EQ(QApplication::focusWidget(), focused);
    EXPECT_GE(made, 1);
}

// Rows slow to make come over several items of the loop: the panels of one screen share one
// budget a pass, the loop's timers run between the items, and in the end every row of the
// range is made, each at its place.
TEST_F(ListsTest, SlowRowsComeOverSeveralPassesOfTheLoop) {
    Controls c;
    c.window.resize(600, 420);
    auto* line = new QHBoxLayout(&c.window);
    line->setContentsMargins(0, 0, 0, 0);
    std::vector<RecycledRowsPanel*> panels;
    auto keys = [](const std::string& list) {
        std::vector<std::string> out;
        for (int i = 0; i < 200; ++i)
            out.push_back("probe." + list + "." + std::to_string(i));
        return out;
    };
    for (const char* name : {"left", "right"}) {
        auto* scroll = new UScroll(c.builder, std::string("probe.") + name);
        scroll->setWidgetResizable(true);
        auto* panel = new RecycledRowsPanel(c.builder, false, 4, 36);
        scroll->setWidget(panel);
        line->addWidget(scroll);
        panel->Set(keys(name), [](int32_t) { return new QWidget; }, [](const auto&) {});
        panels.push_back(panel);
    }
    c.ShowActive();
    Pump();
    // Quick rows fill more than six places, so the lower counts further down come from the slow
    // factory and not from a small viewport.
    ASSERT_GT(panels[1]->LiveRows(), 6);

    int ticks = 0;
    std::vector<int> madeAt;
    // The sleep blocks the loop, so `ticks` can't change while a row is being made. Rows from one
    // uninterrupted pass thus record the same number.
    auto slow = [&](int32_t) {
        std::this_thread::sleep_for(std::chrono::milliseconds(2));
        madeAt.push_back(ticks);
        auto* row = new QWidget;
        row->setFixedHeight(36);
        return row;
    };
    // A set of new keys on a shown panel makes its rows at once, as far as the budget goes.
    panels[0]->Set(keys("left.new"), slow, [](const auto&) {});
    const int left = panels[0]->LiveRows();
    panels[1]->Set(keys("right.new"), slow, [](const auto&) {});
    EXPECT_GE(left, 1);
    EXPECT_LT(left, 6);
    // One row is made even with the budget spent, so a panel can't be starved by its neighbour.
    EXPECT_EQ(panels[1]->LiveRows(), 1);  // the same pass: the budget was spent

    // Started after both Set calls, so the rows made inside them are recorded under tick 0.
    QTimer tick;
    QObject::connect(&tick, &QTimer::timeout, [&] { ++ticks; });
    tick.start(1);
    auto complete = [&](RecycledRowsPanel* panel) {
        const auto [first, end] = panel->Realised();
        // An empty range counts as unfinished; otherwise the wait could end before the panel has
        // worked out its rows.
        if (end <= first)
            return false;
        for (int64_t j = first; j < end; ++j)
            if (!panel->RowAt(j))
                return false;
        return true;
    };
    ASSERT_TRUE(PumpUntil([&] { return complete(panels[0]) && complete(panels[1]); }, 5000));
    // At least three different tick values mean the timer fired between rows more than once, which
    // a single blocking fill could not give.
    EXPECT_GT(std::set<int>(madeAt.begin(), madeAt.end()).size(), 2u);
    for (RecycledRowsPanel* panel : panels) {
        const auto [first, end] = panel->Realised();
        EXPECT_EQ(first, 0);
        EXPECT_GT(end, 8);
        // A height of 36 plus the gap of 4 puts row 3 at 120, whatever pass it was made in.
        for (int64_t j = first; j < end; ++j)
            EXPECT_EQ(panel->RowAt(j)->y(), j * 40) << j;
    }
}

}  // namespace
}  // namespace daduz::testing_controls
