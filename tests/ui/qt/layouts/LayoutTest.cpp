/*
 * Checks the grid, dock, stack and flow layouts and the grouping of long rows by exact pixel
 * geometry. Boxes with a fixed preferred size are added to a host, the host is resized, and the
 * layout's setGeometry or activate is called directly, so no window has to be shown and no event
 * loop run. The rectangles are then compared with sums written out by hand, with the grid solver's
 * result, or with a plain column holding the same rows. The size hints are checked as well, since
 * an outer layout relies on them.
 */
#include <gtest/gtest.h>

#include <QVBoxLayout>
#include <QWidget>

#include <algorithm>
#include <string>
#include <vector>

#include "ui/qt/QtTestSupport.h"
#include "ui/model/layout/GridSolver.h"
#include "ui/qt/layouts/QtDockLayout.h"
#include "ui/qt/layouts/QtFlowLayout.h"
#include "ui/qt/layouts/QtGridLayout.h"
#include "ui/qt/layouts/QtStackLayout.h"
#include "ui/qt/layouts/RowGroups.h"

namespace daduz {
namespace {

// A child that asks for a fixed preferred size.
class Box final : public QWidget {
  public:
    // Reports a preferred size but no minimum hint, so a Box may shrink to nothing unless a test
    // sets a minimum on it.
    Box(int w, int h, QWidget* parent = nullptr) : QWidget(parent), hint_(w, h) {}
    QSize sizeHint() const override { return hint_; }

  private:
    QSize hint_;
};

// Halves go up: 14.5 becomes 15. Rounding both edges, and taking the width as their difference,
// lets neighbouring cells meet without a hole or an overlap.
int Edge(double value) {
    return static_cast<int>(std::floor(value + 0.5));
}

TEST(GridLayoutTest, PlacesChildrenAtTheSolversPixelsAtEveryWidth) {
    QWidget host;
    auto* grid = new QtGridLayout("20,*,16!", "48,21", &host);
    std::vector<Box*> boxes;
    for (int row = 0; row < 2; ++row) {
        // Boxes are stored row by row, so the cell in row 1, column 2 is found again at index 1 ×
        // 3 + 2 = 5.
        for (int column = 0; column < 3; ++column) {
            boxes.push_back(new Box(5, 5));
            grid->Add(boxes.back(), row, column);
        }
    }
    const GridSpec columns = GridSpec::Parse("20,*,16!");
    for (const int width : {100, 333, 1201}) {
        host.resize(width, 69);
        grid->setGeometry(host.rect());
        const GridLayout solved = GridSolver::Solve(columns, {}, width);
        // The star takes what the two pixel tracks leave.
        EXPECT_EQ(solved.Sizes[1], width - 36);
        for (int row = 0; row < 2; ++row) {
            for (int column = 0; column < 3; ++column) {
                const QRect at = boxes[static_cast<size_t>(row * 3 + column)]->geometry();
                const int left = Edge(solved.Offsets[static_cast<size_t>(column)]);
                const int right = Edge(solved.Offsets[static_cast<size_t>(column)] +
                                       solved.Sizes[static_cast<size_t>(column)]);
                EXPECT_EQ(at, QRect(left, row == 0 ? 0 : 48, right - left, row == 0 ? 48 : 21))
                    << "width " << width << " cell " << row << "," << column;
            }
        }
    }
}

TEST(GridLayoutTest, MarginsAlignmentsSpansAndAutoTracks) {
    QWidget host;
    auto* grid = new QtGridLayout("Auto,*,2*", "Auto,*", &host);
    grid->SetTrackSpacing(4, 2);
    auto* wide = new Box(50, 10);
    auto* centred = new Box(10, 10);
    auto* spanning = new Box(1, 1);
    auto* margined = new Box(1, 1);
    grid->Add(wide, 0, 0);
    grid->Add(centred, 0, 1, 1, 1, {QMargins(), Qt::AlignCenter});
    grid->Add(spanning, 1, 0, 1, 2);
    grid->Add(margined, 1, 2, 1, 1, {QMargins(3, 4, 5, 6), Qt::Alignment()});
    // The auto column, the two gaps of 4 and 300 for the stars, which share it one to two.
    host.resize(50 + 4 + 300 + 4, 100);
    grid->setGeometry(host.rect());
    // Auto column 50; stars 100 and 200 after the spacing; Auto row 10, the rest 88.
    EXPECT_EQ(wide->geometry(), QRect(0, 0, 50, 10));
    // The cell starts at 50 + 4 = 54 and is 100 wide; a box of 10 in its middle leaves 45 on
    // either side.
    EXPECT_EQ(centred->geometry(), QRect(54 + 45, 0, 10, 10));
    // A span takes in the gap between its columns: 50 + 4 + 100. Without an alignment the child
    // fills its cells, however small its hint.
    EXPECT_EQ(spanning->geometry(), QRect(0, 12, 154, 88));
    EXPECT_EQ(margined->geometry(), QRect(158 + 3, 12 + 4, 200 - 8, 88 - 10));
    // For the hint a star column asks for what its child wants, here 10 and 1 + 3 + 5 = 9, and the
    // weights play no part. The second row asks for 1 + 4 + 6 = 11.
    EXPECT_EQ(grid->sizeHint(), QSize(50 + 4 + 10 + 4 + 9, 10 + 2 + 11));
    EXPECT_EQ(grid->minimumSize(), QSize(50 + 8, 10 + 2)) << "stars may shrink to nothing";
}

TEST(GridLayoutTest, CellsPastTheLastTrackAndHiddenChildren) {
    QWidget host;
    auto* grid = new QtGridLayout("30,40", "10", &host);
    // More children than columns: the later ones are held in the last column, as are
    // spans that run past the end and negative cells.
    auto* a = new Box(1, 1);
    auto* b = new Box(1, 1);
    auto* c = new Box(1, 1);
    auto* d = new Box(1, 1);
    grid->Add(a, 0, 0);
    grid->Add(b, 0, 1);
    grid->Add(c, 0, 5);
    // Row -3 and column -1 are held at 0, and the spans of 9 are cut at the last track, so the
    // child covers the whole grid of 70 by 10.
    grid->Add(d, -3, -1, 9, 9);
    auto* gone = new Box(500, 500);
    grid->Add(gone, 0, 0);
    gone->hide();
    host.resize(70, 10);
    grid->setGeometry(host.rect());
    EXPECT_EQ(c->geometry(), QRect(30, 0, 40, 10));
    EXPECT_EQ(d->geometry(), QRect(0, 0, 70, 10));
    EXPECT_EQ(grid->sizeHint(), QSize(70, 10)) << "a hidden child asks for nothing";
    // Holding the cell inside the grid affects the placement alone; the stored cell still says 5.
    EXPECT_EQ(grid->CellOf(c)->Column, 5) << "the cell given is kept";
}

TEST(GridLayoutTest, ARefusedGridTextFailsAndChangesNothing) {
    EXPECT_THROW(QtGridLayout("20,,*", "*"), GridSpecError);
    try {
        QtGridLayout("*", "48,2x");
        FAIL();
    } catch (const GridSpecError& e) {
        // The error carries the whole text that was refused, here the rows, and a position counted
        // from 0: the x in "48,2x" is at 4.
        EXPECT_EQ(e.Text(), "48,2x");
        EXPECT_EQ(e.Position(), 4u) << "the first character it could not read";
    }
    QtGridLayout grid("20,*", "*");
    // A text is accepted whole or not at all: after a refusal the former tracks must still be
    // there, so a caller that catches the error keeps a working grid.
    EXPECT_THROW(grid.SetColumns("Auto*"), GridSpecError);
    EXPECT_THROW(grid.SetRows("1e3"), GridSpecError);
    EXPECT_EQ(grid.Columns().Text(), "20,*");
    EXPECT_EQ(grid.Rows().Text(), "*");
}

TEST(DockLayoutTest, SidesInOrderAndTheLastChildFills) {
    QWidget host;
    auto* dock = new QtDockLayout(&host);
    auto* left = new Box(30, 5);
    auto* top = new Box(5, 20);
    auto* right = new Box(10, 5);
    auto* bottom = new Box(5, 15);
    auto* fill = new Box(1, 1);
    dock->Add(left, QtDockLayout::Side::Left);
    dock->Add(top, QtDockLayout::Side::Top, {QMargins(1, 2, 3, 4), Qt::Alignment()});
    dock->Add(right, QtDockLayout::Side::Right);
    dock->Add(bottom, QtDockLayout::Side::Bottom);
    // The side given here has no effect while the last child fills; it counts once that is
    // switched off below.
    dock->Add(fill, QtDockLayout::Side::Left);
    host.resize(200, 100);
    dock->setGeometry(host.rect());
    // Each child cuts a strip from what the earlier ones left, so the order decides who gets the
    // corners. Left takes the full height, top then has 170 of width less its margins 1 + 3, and
    // right starts below the 26 that top uses with its margins.
    EXPECT_EQ(left->geometry(), QRect(0, 0, 30, 100));
    EXPECT_EQ(top->geometry(), QRect(31, 2, 170 - 4, 20));
    EXPECT_EQ(right->geometry(), QRect(190, 26, 10, 74));
    EXPECT_EQ(bottom->geometry(), QRect(30, 85, 160, 15));
    // What is left over: 200 - 30 - 10 = 160 wide and 100 - 26 - 15 = 59 high.
    EXPECT_EQ(fill->geometry(), QRect(30, 26, 160, 59));
    EXPECT_EQ(dock->sizeHint(), QSize(30 + 10 + 5, 26 + 15 + 1))
        << "the bottom child lies beside the right one";

    // Now the last child is docked to the left like the others, with its own width of 1 and the
    // height that remains.
    dock->SetLastChildFill(false);
    dock->setGeometry(host.rect());
    EXPECT_EQ(fill->geometry(), QRect(30, 26, 1, 59));
}

TEST(StackLayoutTest, ChildrenFollowEachOtherWithTheGap) {
    QWidget host;
    auto* stack = new QtStackLayout(Qt::Vertical, &host);
    auto* a = new Box(20, 10);
    auto* hidden = new Box(20, 50);
    auto* b = new Box(30, 11);
    auto* c = new Box(15, 12);
    stack->Add(a);
    stack->Add(hidden);
    stack->Add(b, {QMargins(), Qt::AlignRight});
    stack->Add(c);
    // A hidden child takes neither its length nor a gap, so just two gaps count: 10 + 4.5 + 11 +
    // 4.5 + 12 = 42.
    hidden->hide();
    stack->SetGap(4.5);
    host.resize(100, 100);
    stack->setGeometry(host.rect());
    EXPECT_EQ(a->geometry(), QRect(0, 0, 100, 10));
    EXPECT_EQ(b->geometry(), QRect(70, 15, 30, 11)) << "14.5 to 25.5 rounds to 15..26";
    EXPECT_EQ(c->geometry(), QRect(0, 30, 100, 12));
    EXPECT_EQ(stack->sizeHint(), QSize(30, 42));
    // A gap that is not a number would spoil each position after the first child, so it is taken
    // as 0.
    stack->SetGap(std::nan(""));
    EXPECT_EQ(stack->Gap(), 0);
}

// A stack in a narrow room: across, a child's wide preference gives way down to its
// minimum, so the stack fits a scroll viewer instead of running past its right edge;
// along, each child keeps its preferred length.
TEST(StackLayoutTest, AcrossOnlyTheChildrensMinimumsBoundTheStack) {
    QWidget host;
    auto* stack = new QtStackLayout(Qt::Vertical, &host);
    auto* wide = new Box(375, 20);
    wide->setMinimumWidth(28);
    auto* firm = new Box(60, 10);
    firm->setMinimumSize(50, 10);
    stack->Add(wide);
    stack->Add(firm, {QMargins(4, 0, 4, 0), {}});
    stack->SetGap(2);
    EXPECT_EQ(stack->sizeHint(), QSize(375, 32));
    // Across, the larger minimum counts with its margins: 50 + 4 + 4 = 58 against 28. Along, the
    // preferred 20 + 2 + 10 stays, although the wide box has no minimum height.
    EXPECT_EQ(stack->minimumSize(), QSize(58, 32));
    host.resize(355, 100);
    stack->setGeometry(host.rect());
    EXPECT_EQ(wide->geometry(), QRect(0, 0, 355, 20));
    EXPECT_EQ(firm->geometry(), QRect(4, 22, 347, 10));

    auto* row = new QtStackLayout(Qt::Horizontal);
    QWidget line;
    line.setLayout(row);
    auto* tall = new Box(10, 80);
    tall->setMinimumHeight(24);
    row->Add(tall);
    row->Add(new Box(12, 30));
    // The same rule turned round: the widths 10 + 12 are kept in both sizes, while the height may
    // go from 80 down to the minimum of 24.
    EXPECT_EQ(row->sizeHint(), QSize(22, 80));
    EXPECT_EQ(row->minimumSize(), QSize(22, 24));
}

// Children on lines: each at its preferred size, on to the next line when it does not fit,
// centred in a line as high as its highest; one wider than the room is narrowed to it.
TEST(FlowLayoutTest, ChildrenGoOnToFurtherLinesWhenTheyDoNotFit) {
    QWidget host;
    auto* flow = new QtFlowLayout(&host);
    // 6 between children on a line, 4 between lines. The margins take 4 off the width, so a host
    // 200 wide has room for 196.
    flow->SetGaps(6, 4);
    flow->setContentsMargins(2, 1, 2, 1);
    auto* a = new Box(50, 20);
    auto* hidden = new Box(40, 40);
    auto* b = new Box(80, 30);
    auto* c = new Box(120, 20);
    auto* wide = new Box(300, 10);
    for (QWidget* box : {static_cast<QWidget*>(a), static_cast<QWidget*>(hidden), static_cast<QWidget*>(b),
                         static_cast<QWidget*>(c), static_cast<QWidget*>(wide)})
        flow->addWidget(box);
    // Hidden, it must not use up a place on the line or raise it: at 40 it would be higher than
    // all the others.
    hidden->hide();
    struct Case {
        int width;
        QRect a, b, c, wide;
        int height;
    };
    for (const Case& k : std::vector<Case>{
             // All on one line when there is room for them.
             {2 + 50 + 6 + 80 + 6 + 120 + 6 + 300 + 2, {2, 6, 50, 20}, {58, 1, 80, 30}, {144, 6, 120, 20},
              {270, 11, 300, 10}, 32},
             // a and b share a line; c and the wide one have lines of their own, the wide one
             // narrowed to the room.
             {200, {2, 6, 50, 20}, {58, 1, 80, 30}, {2, 35, 120, 20}, {2, 59, 196, 10}, 1 + 30 + 4 + 20 + 4 + 10 + 1},
             // Exactly a and b wide: still one line for both.
             {2 + 50 + 6 + 80 + 2, {2, 6, 50, 20}, {58, 1, 80, 30}, {2, 35, 120, 20}, {2, 59, 136, 10}, 70},
             {137, {2, 1, 50, 20}, {2, 25, 80, 30}, {2, 59, 120, 20}, {2, 83, 133, 10}, 94},
         }) {
        // The first line is 30 high because of b, so a, 20 high, stands at 1 + 5 = 6. At 140 the
        // room of 136 is just 50 + 6 + 80; at 137 it is 133, so b moves down to 1 + 20 + 4 = 25.
        host.resize(k.width, 200);
        flow->setGeometry(host.rect());
        EXPECT_EQ(a->geometry(), k.a) << k.width;
        EXPECT_EQ(b->geometry(), k.b) << k.width;
        EXPECT_EQ(c->geometry(), k.c) << k.width;
        EXPECT_EQ(wide->geometry(), k.wide) << k.width;
        // The height is asked for by width alone and must agree with the placement, or a parent
        // would reserve the wrong room. For 137 the last line starts at 83 and ends at 93, and the
        // lower margin makes 94.
        EXPECT_EQ(flow->heightForWidth(k.width), k.height) << k.width;
    }
    EXPECT_TRUE(flow->hasHeightForWidth());
    EXPECT_EQ(flow->sizeHint(), QSize(2 + 50 + 6 + 80 + 6 + 120 + 6 + 300 + 2, 32));
    flow->SetGaps(-5, -1);
    // Room for 130, which is 50 + 80 with no gap at all; b then starts right after a, at 2 + 50.
    host.resize(134, 200);
    flow->setGeometry(host.rect());
    EXPECT_EQ(b->geometry(), QRect(52, 1, 80, 30)) << "a gap below 0 counts as 0";
}

// The most children any widget under `root` holds, `root` included.
int MostChildren(const QWidget& root) {
    int most = static_cast<int>(root.findChildren<QWidget*>(Qt::FindDirectChildrenOnly).size());
    for (const QWidget* child : root.findChildren<QWidget*>())
        most = std::max(most, static_cast<int>(
                                  child->findChildren<QWidget*>(Qt::FindDirectChildrenOnly).size()));
    return most;
}

TEST(RowGroupsTest, RowsStandWhereOneColumnWouldPutThemWithFewSiblingsEach) {
    const int fan = static_cast<int>(RowGroups::kFanOut);
    // The counts lie at the edges of grouping: a single row, one full group, one row too many for
    // it, and more than two levels of kFanOut can hold.
    for (const int count : {1, fan, fan + 1, fan * fan + 3}) {
        SCOPED_TRACE(count);
        QWidget flat, grouped;
        auto* flatColumn = new QVBoxLayout(&flat);
        auto* groupedColumn = new QVBoxLayout(&grouped);
        for (QVBoxLayout* column : {flatColumn, groupedColumn}) {
            column->setContentsMargins(3, 5, 3, 5);
            column->setSpacing(4);
            // A row before the long run, which keeps its place too.
            column->addWidget(new Box(10, 12));
        }
        std::vector<QWidget*> rows;
        for (int i = 0; i < count; ++i) {
            // Heights of 20, 21 and 22 in turn make a swapped or misplaced row show up in the
            // positions. Both columns get the same sequence.
            flatColumn->addWidget(new Box(10, 20 + i % 3));
            rows.push_back(new Box(10, 20 + i % 3));
        }
        // The spacing passed is the column's own 4; with another value the rows inside a group
        // would drift away from the flat column.
        RowGroups::Add(*groupedColumn, rows, 4);
        ASSERT_EQ(grouped.sizeHint(), flat.sizeHint());
        for (QWidget* host : {&flat, &grouped}) {
            host->resize(200, host->sizeHint().height());
            // Hidden widgets lay out on request: each level in turn, from the top.
            host->layout()->activate();
            for (QWidget* child : host->findChildren<QWidget*>())
                if (child->layout())
                    child->layout()->activate();
        }
        for (int i = 0; i < count; ++i) {
            // Item 0 is the row before the run, hence i + 1. Positions are mapped to the outer
            // host, since a grouped row's own position is relative to its group.
            const QWidget* expected = flatColumn->itemAt(i + 1)->widget();
            ASSERT_EQ(rows[static_cast<size_t>(i)]->mapTo(&grouped, QPoint(0, 0)),
                      expected->mapTo(&flat, QPoint(0, 0)))
                << "row " << i;
            ASSERT_EQ(rows[static_cast<size_t>(i)]->size(), expected->size()) << "row " << i;
        }
        // The groups hold at most kFanOut children; the one more is the leading row beside them in
        // the outer column.
        EXPECT_LE(MostChildren(grouped), fan + 1);
    }
}

}  // namespace
}  // namespace daduz
