/*
 * Checks how labels are arranged and drawn on print sheets, and how source records become a page
 * plan. Arrange turns a label count, a selection and copies into sheets of label indices; Grid and
 * Cell decide where a label goes; Compose draws the labels into one page scene, which the tests
 * read back by path id and bounds. Sizes are written in millimetres and compared in points. The
 * plan tests run PrintSourcePlan as a task on their fixture's queue and watch the size callback to
 * see when records are read.
 */
#include "print/sheets/PrintPageLayout.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <map>

#include "core/base/Errors.h"
#include "print/sheets/PrintSourcePlan.h"
#include "render/budget/OperationBudget.h"

namespace daduz {
namespace {

// Multiplying by it turns millimetres into points; dividing a length in points by it gives
// millimetres, as in 4 / kPt for the mark's side.
constexpr double kPt = PrintPageLayout::kPointsPerMm;
using Pages = std::vector<std::vector<int32_t>>;

// A label scene of w × h points: its paper, and a small mark at its top-left corner, so a
// half turn or a mirror shows.
Scene Label(double w, double h, const std::string& digest = "label") {
    Scene::Members m;
    m.Digest = digest;
    m.WidthPt = w;
    m.HeightPt = h;
    // std::to_string keeps six decimals, so the outline differs from w × h by far less than the
    // 0.01 pt that ExpectNear allows.
    const std::string paper = "M0 0H" + std::to_string(w) + "V" + std::to_string(h) + "H0Z";
    m.Paths = std::make_shared<const std::vector<ScenePath>>(std::vector<ScenePath>{
        {"$paper", "paper", paper, 0, std::string("#FFFFFFFF"), false},
        {"mark", "shape", "M0 0H4V4H0Z", 0, std::nullopt, false}});
    m.Order = std::make_shared<const std::vector<std::string>>(
        std::vector<std::string>{"$paper", "mark"});
    return Scene(std::move(m));
}

// Gives the bounds of the first path with this id, so it suits ids that occur once, not the
// repeated "$frames". A missing id is recorded as a failure and an empty rectangle returned, and
// the test goes on.
RectF BoundsOf(const Scene& scene, const std::string& id) {
    for (const ScenePath& p : scene.Paths()) {
        if (p.ElementId == id) {
            return p.Parse().TightBounds();
        }
    }
    ADD_FAILURE() << "no path " << id;
    return {};
}

void ExpectNear(const RectF& r, double l, double t, double w, double h, const std::string& what) {
    EXPECT_NEAR(r.Left, l, 0.01) << what;
    EXPECT_NEAR(r.Top, t, 0.01) << what;
    EXPECT_NEAR(r.Width(), w, 0.01) << what;
    EXPECT_NEAR(r.Height(), h, 0.01) << what;
}

// By default the sheet is not fitted and the paper is A4. The paper size counts once fit is set;
// without it the page has the media size.
PrintSheetOptions Options(int32_t perSheet, int32_t order, int32_t border, bool rotate,
                          bool mirror, double mediaW, double mediaH, bool fit = false,
                          double paperW = 210, double paperH = 297, bool downOnly = false) {
    return PrintSheetOptions(perSheet, order, border, rotate, mirror, mediaW, mediaH, fit, paperW,
                             paperH, downOnly);
}

TEST(PrintPageLayoutTest, ArrangeGroupsSelectionsCopiesAndSides) {
    struct Case {
        const char* what;
        int32_t count;
        // No value means all labels in order; a list gives the labels by index, in its own order
        // and with its repeats.
        std::optional<std::vector<int32_t>> selected;
        int32_t copies;
        bool collate;
        int32_t perSheet;
        const char* which;
        bool reverse;
        Pages expected;
    };
    // Five labels in two collated copies make the run 0–4, 0–4, cut into sheets of 4, 4 and 2.
    // "even" then keeps the second sheet and "odd" the first and third, and reversing comes after
    // that choice. The sides are matched by exact case, so "Odd" keeps all. In the selection 7 and
    // -1 lie outside the five labels and are dropped, while the repeated 2 stays twice. A
    // per-sheet count of 0 works as 1.
    const Case cases[] = {
        {"collated", 5, std::nullopt, 2, true, 4, "", false, {{0, 1, 2, 3}, {4, 0, 1, 2}, {3, 4}}},
        {"uncollated", 5, std::nullopt, 2, false, 4, "", false,
         {{0, 0, 1, 1}, {2, 2, 3, 3}, {4, 4}}},
        {"even pages", 5, std::nullopt, 2, true, 4, "even", false, {{4, 0, 1, 2}}},
        {"odd pages", 5, std::nullopt, 2, true, 4, "odd", false, {{0, 1, 2, 3}, {3, 4}}},
        {"other sides keep all", 3, std::nullopt, 1, true, 2, "Odd", false, {{0, 1}, {2}}},
        {"reversed", 5, std::nullopt, 2, true, 4, "odd", true, {{3, 4}, {0, 1, 2, 3}}},
        {"selection", 5, std::vector<int32_t>{7, 2, -1, 2}, 1, true, 4, "", false, {{2, 2}}},
        {"copies below 2 are one", 2, std::nullopt, -3, false, 0, "", false, {{0}, {1}}},
        {"no labels", 0, std::nullopt, 5, true, 4, "", false, {}},
        {"negative count", -4, std::nullopt, 5, true, 4, "", false, {}},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(PrintPageLayout::Arrange(c.count, c.selected, c.copies, c.collate, c.perSheet,
                                           c.which, c.reverse),
                  c.expected)
            << c.what;
    }
}

TEST(PrintPageLayoutTest, ArrangeRefusesPastAMillionLabels) {
    // The message groups its digits with no-break spaces, so plain spaces in the expected text
    // would not match.
    const std::string nbsp = "\u00A0";
    try {
        // 500 001 labels in 2 copies are 1 000 002, the number the message has to state.
        PrintPageLayout::Arrange(500'001, std::nullopt, 2, true, 1, "", false);
        // FAIL records the failure and returns from the test; it throws nothing, so the handler
        // below does not catch it.
        FAIL();
    } catch (const InvalidDataError& e) {
        EXPECT_EQ(std::string(e.what()), "Слишком много этикеток: 1" + nbsp + "000" + nbsp +
                                             "002. За одну печать — не больше 1" + nbsp + "000" +
                                             nbsp + "000. Уменьшите количество.");
    }
    // The whole 32-bit range of labels with 32-bit copies: refused before any list is made.
    EXPECT_THROW(PrintPageLayout::Arrange(std::numeric_limits<int32_t>::max(), std::nullopt,
                                          std::numeric_limits<int32_t>::max(), false, 1, "",
                                          false),
                 InvalidDataError);
    // Exactly a million is still allowed: 1 000 labels × 1 000 copies, at 1 000 a sheet, make 1
    // 000 sheets.
    EXPECT_EQ(PrintPageLayout::Arrange(1'000, std::nullopt, 1'000, true, 1'000, "", false).size(),
              1'000u);
    // Dropped indices do not count towards the limit.
    EXPECT_EQ(PrintPageLayout::Arrange(2, std::vector<int32_t>(1'000'001, 9), 1, true, 1, "", false),
              Pages{});
}

TEST(PrintPageLayoutTest, GridPicksTheDivisorPairThatShowsLabelsLargest) {
    struct Case {
        int32_t n;
        double w, h, W, H;
        // Columns first, then rows.
        std::pair<int32_t, int32_t> expected;
    };
    // The scale of a pair is the smaller of cell width / label width and cell height / label
    // height. For 24 labels of 70 × 37 on A4, 3 × 8 gives min(1, 1.003) = 1, against about 0.67
    // for 2 × 12 and 0.75 for 4 × 6. Counts below 1 give a single cell. The last case is the
    // largest 32-bit value, where squaring a trial divisor in 32 bits would overflow from 46 341
    // on.
    const Case cases[] = {
        {6, 50, 30, 210, 297, {2, 3}},  // scales 1.65, 2.1, 1.4, 0.7
        {2, 10, 10, 20, 20, {2, 1}},    // a tie goes to more columns
        {7, 50, 30, 210, 297, {1, 7}},  // never a layout that is no divisor pair
        {24, 70, 37, 210, 297, {3, 8}},
        {1, 50, 30, 210, 297, {1, 1}},
        {0, 50, 30, 210, 297, {1, 1}},
        {-5, 50, 30, 210, 297, {1, 1}},
        // A prime: only 1 × n and n × 1, alike here, so the columns win.
        {2'147'483'647, 1, 1, 1, 1, {2'147'483'647, 1}},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(PrintPageLayout::Grid(c.n, c.w, c.h, c.W, c.H), c.expected) << c.n;
    }
}

TEST(PrintPageLayoutTest, CellsFollowThePlacementOrder) {
    // Labels 0..5 on 3 columns × 2 rows, (column, row) for each order.
    const std::map<int32_t, std::vector<std::pair<int32_t, int32_t>>> orders = {
        {0, {{0, 0}, {1, 0}, {2, 0}, {0, 1}, {1, 1}, {2, 1}}},
        {1, {{2, 0}, {1, 0}, {0, 0}, {2, 1}, {1, 1}, {0, 1}}},
        {2, {{0, 0}, {0, 1}, {1, 0}, {1, 1}, {2, 0}, {2, 1}}},
        {3, {{2, 0}, {2, 1}, {1, 0}, {1, 1}, {0, 0}, {0, 1}}},
        {9, {{0, 0}, {1, 0}, {2, 0}, {0, 1}, {1, 1}, {2, 1}}},
    };
    for (const auto& [order, cells] : orders) {
        for (int32_t i = 0; i < 6; ++i) {
            EXPECT_EQ(PrintPageLayout::Cell(i, 3, 2, order), cells[size_t(i)])
                << "order " << order << " label " << i;
        }
    }
    // An empty grid has no cell to give. Row order is tried with no columns and column order with
    // no rows, in each case the number by which the label index would be divided.
    EXPECT_THROW(PrintPageLayout::Cell(1, 0, 2, 0), std::domain_error);
    EXPECT_THROW(PrintPageLayout::Cell(1, 3, 0, 2), std::domain_error);
}

TEST(PrintPageLayoutTest, ComposePlacesReducesNeverEnlargesAndFrames) {
    OperationBudget budget;
    std::vector<Scene> labels;
    for (int i = 0; i < 6; ++i) {
        labels.push_back(Label(50 * kPt, 30 * kPt));
    }
    // Six 50 × 30 mm labels on A4: 2 × 3 cells of 105 × 99 mm, at scale 1 (not 2.1).
    Scene page = PrintPageLayout::Compose(labels, Options(6, 0, 2, false, false, 210, 297),
                                          &budget, "run", 0);
    // The digest is the name passed to Compose with "|sheet" added; a sheet fitted onto paper ends
    // in "|paper" instead.
    EXPECT_EQ(page.Digest(), "run|sheet");
    EXPECT_NEAR(page.WidthPt(), 210 * kPt, 1e-9);
    for (int i = 0; i < 6; ++i) {
        // The centre of the label's cell. Label 3 is in column 1, row 1, so its centre is (157.5,
        // 148.5) mm and its top-left corner (132.5, 133.5) mm.
        const double cx = 105 * (i % 2 + 0.5), cy = 99 * (i / 2 + 0.5);
        ExpectNear(BoundsOf(page, "page" + std::to_string(i) + "/$paper"), (cx - 25) * kPt,
                   (cy - 15) * kPt, 50 * kPt, 30 * kPt, "label " + std::to_string(i));
    }
    // Two frames a label, the second 2 pt inside, 0.75 pt wide.
    int frames = 0;
    // All frames share one id, so they are told apart by their order: even ones lie on the label's
    // edge, odd ones are 2 pt in on each side and so 4 pt narrower. They follow the 50 mm label,
    // not its 105 mm cell.
    for (const ScenePath& p : page.Paths()) {
        if (p.ElementId == "$frames") {
            EXPECT_EQ(p.StrokeWidth, 0.75f);
            const RectF r = p.Parse().TightBounds();
            EXPECT_NEAR(r.Width(), frames % 2 == 0 ? 50 * kPt : 50 * kPt - 4, 0.01);
            ++frames;
        }
    }
    EXPECT_EQ(frames, 12);

    // Too many for the sheet: reduced to fit the cells.
    std::vector<Scene> big;
    big.push_back(Label(150 * kPt, 100 * kPt));
    big.push_back(Label(150 * kPt, 100 * kPt));
    // Two rows of 148.5 mm: the second label is centred at 222.75 mm, so its top is at 172.75 mm
    // and its left edge at (210 − 150) / 2 = 30 mm, at full size.
    Scene reduced = PrintPageLayout::Compose(big, Options(2, 0, 1, false, false, 210, 297),
                                             &budget, "big", 0);
    // 1 × 2 cells of 210 × 148.5: scale min(1.4, 1.485) > 1 is 1; 2 × 1: 0.7. 1 × 2 wins.
    ExpectNear(BoundsOf(reduced, "page1/$paper"), 30 * kPt, (148.5 * 1.5 - 50) * kPt, 150 * kPt,
               100 * kPt, "second big label");

    // One label a sheet is never enlarged, however large the sheet.
    std::vector<Scene> one;
    one.push_back(Label(20 * kPt, 10 * kPt));
    Scene single = PrintPageLayout::Compose(one, Options(1, 0, 0, false, false, 210, 297),
                                            &budget, "one", 0);
    // Centred on the sheet: (210 − 20) / 2 = 95 mm and (297 − 10) / 2 = 143.5 mm.
    ExpectNear(BoundsOf(single, "page0/$paper"), 95 * kPt, 143.5 * kPt, 20 * kPt, 10 * kPt, "one");
    for (const ScenePath& p : single.Paths()) {
        EXPECT_NE(p.ElementId, "$frames");  // no border asked
    }
}

TEST(PrintPageLayoutTest, ComposeTurnsMirrorsAndStartsAtTheFirstIndex) {
    OperationBudget budget;
    std::vector<Scene> labels;
    labels.push_back(Label(100 * kPt, 50 * kPt));
    struct Case {
        bool rotate, mirror;
        double markLeft, markTop;  // mm, in a 100 × 50 label placed at (0, 0)
    };
    // A half turn takes the mark from the top-left corner to the bottom-right and a mirror takes
    // it to the top-right; both together leave it at the bottom-left. The expected values are the
    // mark's own left and top edges, hence the 4 pt taken off on the far sides.
    const Case cases[] = {
        {false, false, 0, 0},
        {true, false, 100 - 4 / kPt, 50 - 4 / kPt},
        {false, true, 100 - 4 / kPt, 0},
        {true, true, 0, 50 - 4 / kPt},
    };
    for (const Case& c : cases) {
        // One label on a sheet of exactly its size.
        Scene page = PrintPageLayout::Compose(labels, Options(1, 0, 0, c.rotate, c.mirror, 100, 50),
                                              &budget, "t", 0);
        // The paper's bounds are the same in all four cases, so the mark has to tell them apart.
        const RectF mark = BoundsOf(page, "page0/mark");
        EXPECT_NEAR(mark.Left, c.markLeft * kPt, 0.01) << c.rotate << c.mirror;
        EXPECT_NEAR(mark.Top, c.markTop * kPt, 0.01) << c.rotate << c.mirror;
    }
    // Labels 4 and 5 of a 2 × 3 sheet filled in column order: the third column.
    std::vector<Scene> two;
    two.push_back(Label(50 * kPt, 30 * kPt));
    two.push_back(Label(50 * kPt, 30 * kPt));
    // The grid comes from the six labels a sheet, not from the two passed in: 3 × 2 cells of 50 ×
    // 30 mm. The last argument is the index of the first label, so the two fall in column 4 / 2 =
    // 2, rows 0 and 1. Path ids still count from page0, by place in the list.
    Scene page = PrintPageLayout::Compose(two, Options(6, 2, 0, false, false, 150, 60), &budget,
                                          "cols", 4);
    ExpectNear(BoundsOf(page, "page0/$paper"), 100 * kPt, 0, 50 * kPt, 30 * kPt, "label 4");
    ExpectNear(BoundsOf(page, "page1/$paper"), 100 * kPt, 30 * kPt, 50 * kPt, 30 * kPt, "label 5");
}

TEST(PrintPageLayoutTest, ComposeFitsTheSheetOntoThePaper) {
    OperationBudget budget;
    std::vector<Scene> labels;
    labels.push_back(Label(100 * kPt, 150 * kPt));
    struct Case {
        bool downOnly;
        double paperW, paperH, scale;
    };
    // The scale is the smaller of paper width / sheet width and paper height / sheet height. With
    // downOnly it stops at 1, so A4 leaves the sheet at its own size, while 50 × 50 mm paper gives
    // min(0.5, 1/3) = 1/3.
    const Case cases[] = {
        {false, 210, 297, 1.98},  // min(2.1, 1.98)
        {true, 210, 297, 1},
        {true, 50, 50, 1.0 / 3},
    };
    for (const Case& c : cases) {
        Scene page = PrintPageLayout::Compose(
            labels, Options(1, 0, 0, false, false, 100, 150, true, c.paperW, c.paperH, c.downOnly),
            &budget, "fit", 0);
        EXPECT_EQ(page.Digest(), "fit|paper");
        EXPECT_NEAR(page.WidthPt(), c.paperW * kPt, 1e-9);
        const double w = 100 * c.scale, h = 150 * c.scale;
        // Fitting puts "sheet/" before the ids the sheet already had. The result is centred: at
        // 1.98 the sheet is 198 × 297 mm, so it starts 6 mm from the left and 0 from the top.
        ExpectNear(BoundsOf(page, "sheet/page0/$paper"), (c.paperW - w) / 2 * kPt,
                   (c.paperH - h) / 2 * kPt, w * kPt, h * kPt, "fit");
    }
    EXPECT_EQ(Options(1, 0, 0, false, false, 100, 150, true, 210, 297).PageMm(),
              std::make_pair(210.0, 297.0));
    EXPECT_EQ(Options(1, 0, 0, false, false, 100, 150).PageMm(), std::make_pair(100.0, 150.0));
}

TEST(PrintPageLayoutTest, ComposeFailsWhenTheBudgetRunsOut) {
    OperationAccounting accounting;
    // Leaves 100 units below the cap before the budget is made on this accounting, so even one
    // small label cannot be composed.
    accounting.Reserve(OperationAccounting::kCap - 100);
    OperationBudget budget(accounting);
    std::vector<Scene> labels;
    labels.push_back(Label(50 * kPt, 30 * kPt));
    EXPECT_THROW(PrintPageLayout::Compose(labels, Options(1, 0, 0, false, false, 210, 297),
                                          &budget, "x", 0),
                 PraloError);
}

// Source plans run on a queue of their own thread.
class PrintSourcePlanTest : public ::testing::Test {
  protected:
    PrintSourcePlanTest() : scope_(queue_) {}
    // Declared before scope_, which is built from it: members are constructed in this order and
    // destroyed in reverse, so the queue outlives the scope.
    WorkQueue queue_;
    Executor::Scope scope_;
};

TEST_F(PrintSourcePlanTest, EachRecordGivesItsQuantityOfPages) {
    std::vector<int32_t> read;
    const PreparedSourcePrint plan = RunToEnd(
        queue_, PrintSourcePlan::Build(
                    {2, 1, 3},
                    [&](int32_t i) {
                        read.push_back(i);
                        return PrintSourcePlan::PageSize{58.0 + i, 40};
                    },
                    {}));
    EXPECT_EQ(read, (std::vector<int32_t>{0, 1, 2}));  // one size a record
    // One entry a page, naming its record: quantities 2, 1 and 3 give six pages, though each size
    // was read once.
    EXPECT_EQ(*plan.SourceIndices(), (std::vector<int32_t>{0, 0, 1, 2, 2, 2}));
    const SoftwarePrintPlan& p = plan.Plan();
    EXPECT_EQ(p.Purpose(), "data-label");
    EXPECT_EQ(p.Scale(), "100%");
    EXPECT_EQ(p.MarginMM(), 0);
    ASSERT_EQ((*p.Pages())->size(), 6u);
    const PrintPagePlan& last = (*p.Pages())->back();
    // The last page belongs to record 2, so its width is 58 + 2 = 60 mm.
    EXPECT_NEAR(last.WidthMM(), 60, 1e-9);
    EXPECT_NEAR(last.HeightMM(), 40, 1e-9);
    // A quantity becomes repeated pages, so each page itself asks for one copy.
    EXPECT_EQ(last.Copies(), 1);
}

TEST_F(PrintSourcePlanTest, QuantitiesAndTotalsOutOfRangeReadNothing) {
    struct Case {
        std::vector<int32_t> quantities;
        const char* message;  // null: planned
    };
    const char* kQuantity = "Количество источника должно быть 1–999999";
    const char* kTooBig = "План печати слишком большой; выберите меньшую группу строк или копий";
    // Two limits are tried: each quantity must be 1–999 999, and together they must make 1–131 072
    // pages. 100 000 + 31 072 is just allowed and one more is refused. An empty list breaks no
    // quantity rule but plans no page, and gets the message for the total.
    const Case cases[] = {
        {{0}, kQuantity},
        {{3, 1'000'000}, kQuantity},
        {{-1}, kQuantity},
        {{}, kTooBig},
        {{131'073}, kTooBig},
        {{100'000, 31'073}, kTooBig},
        {{999'999, 999'999}, kTooBig},
        {{131'072}, nullptr},
        {{100'000, 31'072}, nullptr},
    };
    for (const Case& c : cases) {
        int sizes = 0;
        try {
            const auto plan = RunToEnd(queue_, PrintSourcePlan::Build(
                                                   c.quantities,
                                                   [&](int32_t) {
                                                       ++sizes;
                                                       return PrintSourcePlan::PageSize{10, 10};
                                                   },
                                                   {}));
            EXPECT_EQ(c.message, nullptr);
            EXPECT_EQ(static_cast<int64_t>((*plan.Plan().Pages())->size()), 131'072);
        } catch (const InvalidDataError& e) {
            ASSERT_NE(c.message, nullptr) << e.what();
            EXPECT_STREQ(e.what(), c.message);
            // A refusal comes before the first size is read, so a plan that is too large costs no
            // reading.
            EXPECT_EQ(sizes, 0);
        }
    }
}

TEST_F(PrintSourcePlanTest, CancellationAndReaderFailuresEndThePlan) {
    std::stop_source stop;
    int read = 0;
    const auto sizeOf = [&](int32_t i) {
        // The stop is asked for during the third read, which still returns its size; the count
        // staying at 3 shows that the token is looked at before a fourth.
        if (++read == 3) {
            stop.request_stop();
        }
        if (i == 40) {
            throw InvalidDataError("Поле не заполнено");
        }
        return PrintSourcePlan::PageSize{10, 10};
    };
    EXPECT_THROW(RunToEnd(queue_, PrintSourcePlan::Build(std::vector<int32_t>(50, 1), sizeOf,
                                                         stop.get_token())),
                 OperationCancelled);
    EXPECT_EQ(read, 3);
    read = 0;
    // No token is passed this time, so the stop already requested has no effect. Record 40 is the
    // 41st read, and its error comes out of the plan with its type kept.
    EXPECT_THROW(RunToEnd(queue_, PrintSourcePlan::Build(std::vector<int32_t>(50, 1), sizeOf, {})),
                 InvalidDataError);
    EXPECT_EQ(read, 41);
}

TEST_F(PrintSourcePlanTest, TheFlowGivesWayAfterEvery1024thRecord) {
    int read = 0;
    std::optional<size_t> pages;
    // The closure is kept in a named variable because the coroutine reaches read and pages through
    // it after being suspended; a temporary closure would be gone by then.
    auto flow = [&]() -> Task<void> {
        const auto plan = co_await PrintSourcePlan::Build(
            std::vector<int32_t>(3000, 1),
            [&](int32_t) {
                ++read;
                return PrintSourcePlan::PageSize{10, 10};
            },
            {});
        pages = (*plan.Plan().Pages())->size();
    };
    // Start runs the flow at once, up to its first pause, so 1024 records are read before the
    // queue has run anything.
    Start(flow(), queue_);
    EXPECT_EQ(read, 1024);  // then the rest waits its turn on the queue
    // Running the queue resumes the flow for the other 1976 records; pages gets its value once the
    // plan is complete.
    queue_.RunUntil([&] { return pages.has_value(); });
    EXPECT_EQ(read, 3000);
    EXPECT_EQ(pages, 3000u);
}

}  // namespace
}  // namespace daduz
