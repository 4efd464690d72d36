// Automatic layout: wanted copies fill free cells sheet by sheet from the active one, rows of
// a data-bound source in turn (asked for only as they are placed), progress every 64
// placements with the thread given back, and every failure, cancellation or change made
// meanwhile leaving the composition as it was.
#include <gtest/gtest.h>

#include <map>

#include "core/base/Task.h"
#include "core/json/ValueRules.h"
#include "sheets/Composition.h"
#include "sheets/SheetsTestSupport.h"

namespace daduz {
namespace {

using test::ErrorOf;
using test::ExpectRefusedUnchanged;
using test::Id;

using Reports = std::vector<std::pair<int32_t, int32_t>>;

// Runs one layout to its end on a queue of its own, so tests can treat it as a plain call. Without
// a reports list the progress is dropped. The list is filled during the call, so it can be
// inspected even after a failure.
void Lay(Composition& c, bool existingOnly = false, Reports* reports = nullptr, bool allow = false,
         std::stop_token stop = {}) {
    WorkQueue queue;
    RunToEnd(queue, c.Automatic(
                        existingOnly, std::move(stop),
                        [reports](int32_t placed, int32_t total) {
                            if (reports) {
                                reports->emplace_back(placed, total);
                            }
                        },
                        allow));
}

// The quantity is set directly and adds no undo step; adding the source is one. The default 58 ×
// 40 mm fills a cell without turning or scaling.
std::string Add(Composition& c, const std::string& name, int32_t quantity, double w = 58,
                double h = 40, const std::string& category = "native") {
    const std::string id = c.AddSource(test::Label(w, h, name), name, std::nullopt, category,
                                       std::nullopt, std::nullopt);
    c.Quantities()[id] = quantity;
    return id;
}

// Counts placements per sheet in page order, so an empty sheet appears as 0 and a missing one
// shortens the list.
std::vector<size_t> PerSheet(const Composition& c) {
    std::vector<size_t> counts;
    for (size_t i = 0; i < c.PageIds().size(); ++i) {
        counts.push_back(test::Placements(c, i).Size());
    }
    return counts;
}

// "name@cell" for each placement of a sheet, in key order.
std::string Cells(const Composition& c, size_t sheet) {
    std::string out;
    for (const auto& [key, p] : test::Placements(c, sheet).Members()) {
        out += (out.empty() ? "" : " ") + ValueRules::S(p, "sourceName") + "@" + *key;
    }
    return out;
}

// A sheet here has 21 cells, so 30 copies need a second sheet with 9, which the layout adds
// itself.
TEST(AutomaticTest, CopiesFillTheSheetsFromTheActiveOne) {
    Composition c(test::kValidator);
    Add(c, "A", 30);
    Reports reports;
    Lay(c, false, &reports);
    EXPECT_EQ(PerSheet(c), (std::vector<size_t>{21, 9}));
    EXPECT_EQ(reports, (Reports{{30, 30}}));
    EXPECT_EQ(c.UndoCount(), 2u);  // the source, then the layout as one step
    // One undo removes the placements and the added sheet together.
    c.Undo(false);
    EXPECT_EQ(PerSheet(c), std::vector<size_t>{0});

    // Restricted to existing sheets, the layout fills the one there is and leaves the other 9
    // copies out without an error.
    Lay(c, true);
    EXPECT_EQ(PerSheet(c), std::vector<size_t>{21});
    // Copies already placed count: 30 wanted, 21 there.
    c.AddPage();
    // Goes back to the first sheet, because the layout starts from the active one.
    c.Activate(0);
    Lay(c);
    EXPECT_EQ(PerSheet(c), (std::vector<size_t>{21, 9}));
}

TEST(AutomaticTest, SourcesTakeTheFreeCellsInTheirOrder) {
    Composition c(test::kValidator);
    // Sources are added in front, so A comes first.
    Add(c, "B", 2);
    // Upright, 40 × 58 does not fit a 58 × 40 cell at full size; a quarter turn makes it fit,
    // which the rotation below confirms.
    Add(c, "A", 2, 40, 58);
    Lay(c);
    EXPECT_EQ(Cells(c, 0), "A@0 A@1 B@2 B@3");
    EXPECT_EQ(ValueRules::N(*test::Placements(c, 0).Find("0"), "resolvedRotationQuarterTurns"), 1);

    // Blocked and occupied cells are skipped; a sheet before the active one stays empty.
    Composition d(test::kValidator);
    const std::string a = Add(d, "A", 5);
    d.AddPage();
    // Sets up the second sheet by hand: cell 1 is blocked, and cells 2, 4 and 6 already hold
    // copies of A.
    d.Edit([&](JsonValue& tree, std::vector<std::string>&) {
        JsonValue& sheet = test::SheetAt(tree, 1);
        sheet.Set("blockedIndices", test::Parse("[1]"));
        sheet.Find("placements")->Set("2", test::Placed(Id(1), 58, 40, a));
        sheet.Find("placements")->Set("4", test::Placed(Id(2), 58, 40, a));
        sheet.Find("placements")->Set("6", test::Placed(Id(3), 58, 40, a));
    });
    Lay(d);
    EXPECT_EQ(PerSheet(d), (std::vector<size_t>{0, 5}));
    // Of 5 wanted copies 3 are there, so 2 remain. They go to cell 0 and, past the blocked 1 and
    // the occupied 2, to cell 3.
    EXPECT_EQ(Cells(d, 1), "Этикетка@2 Этикетка@4 Этикетка@6 A@0 A@3");
}

// 130 copies give two full batches of 64 and a remainder of 2, which is reported at the end.
TEST(AutomaticTest, ProgressEvery64PlacementsWithTheThreadGivenBack) {
    Composition c(test::kValidator);
    Add(c, "A", 130);
    WorkQueue queue;
    Executor::Scope scope(queue);
    Reports reports;
    int turns = 0;  // work that ran while the layout paused
    bool done = false;
    // The coroutine takes what it needs as parameters, because those are kept in its frame,
    // whereas the captures of a temporary lambda would be gone once it resumes. The flag is a
    // reference and must outlive the run.
    struct Runner {
        static Task<void> Go(Task<void> layout, bool& done) {
            co_await std::move(layout);
            done = true;
        }
    };
    Start(Runner::Go(c.Automatic(
                         false, {},
                         [&](int32_t placed, int32_t total) {
                             reports.emplace_back(placed, total);
                             // Work posted from a progress report can run only when the layout
                             // gives up the thread, or after it has ended.
                             queue.Post([&] { ++turns; });
                         },
                         false),
                     done),
          queue);
    // The final checks run on the pool: the queue waits for them.
    queue.RunUntil([&] { return done; });
    // Runs what the last report posted if it is still waiting when the layout finishes; otherwise
    // the count of turns could fall short of 3.
    queue.RunPending();
    EXPECT_EQ(reports, (Reports{{64, 130}, {128, 130}, {130, 130}}));
    EXPECT_EQ(turns, 3);
    // Six full sheets take 126 copies, and the seventh gets the remaining 4.
    EXPECT_EQ(PerSheet(c), (std::vector<size_t>{21, 21, 21, 21, 21, 21, 4}));
}

// A total of zero still gives one report, 0 of 0, so a progress display sees an end, but it leaves
// no undo step.
TEST(AutomaticTest, NothingWantedChangesNothing) {
    Composition c(test::kValidator);
    Add(c, "A", 0);
    const size_t undo = c.UndoCount();
    Reports reports;
    Lay(c, false, &reports);
    EXPECT_EQ(reports, (Reports{{0, 0}}));
    EXPECT_EQ(c.UndoCount(), undo);
}

// Each refused call is checked for its message and for an unchanged composition, so the cases can
// follow one another on the same object.
TEST(AutomaticTest, FailuresLeaveTheCompositionAsItWas) {
    Composition c(test::kValidator);
    const std::string a = Add(c, "A", 999'999);
    Reports reports;
    ExpectRefusedUnchanged(
        c, [&] { Lay(c, false, &reports); },
        "В раскладке больше 100 000 размещений. Уменьшите число этикеток или "
        "разделите раскладку на части.");
    EXPECT_TRUE(reports.empty());  // before anything is placed
    // The two values just outside the allowed range, which is 0 to 999999 inclusive.
    for (const int32_t q : {-1, 1'000'000}) {
        c.Quantities()[a] = q;
        ExpectRefusedUnchanged(
            c, [&] { Lay(c); }, "Количество источника должно быть 0–999999");
    }
    c.Quantities()[a] = 30;
    // 100 × 70 would have to shrink to fit 58 × 40: the width allows 58% and the height 40 / 70 =
    // 57.14%, and the smaller one counts. Shrinking such a source is refused because allow is
    // false.
    const std::string big = Add(c, "B", 3, 100, 70);
    ExpectRefusedUnchanged(
        c, [&] { Lay(c); }, "REDUCTION_REQUIRED: 100 × 70 → 58 × 40 мм, 57,14%");
    // Takes B out again, so that the last case fails through cancellation and not through the
    // reduction.
    c.Quantities()[big] = 0;

    std::stop_source stopped;
    // Stopped before the start, so the layout must notice the request without having reported
    // progress first.
    stopped.request_stop();
    ExpectRefusedUnchanged(
        c, [&] { Lay(c, false, nullptr, false, stopped.get_token()); }, "other: Операция отменена");
}

// 100 copies are enough for a report at 64 and a pause, during which the posted selection change
// gets its turn. The layout must then give up rather than write over a composition that has
// changed.
TEST(AutomaticTest, AChangeWhileItPausesEndsIt) {
    Composition c(test::kValidator);
    Add(c, "A", 100);
    const test::State before = test::StateOf(c);
    WorkQueue queue;
    std::string failure = "no error";
    bool done = false;
    struct Runner {
        static Task<void> Go(Composition& c, WorkQueue& queue, std::string& failure, bool& done) {
            try {
                co_await c.Automatic(
                    false, {},
                    [&](int32_t, int32_t) {
                        queue.Post([&] { c.Selection({5}); });  // a click while it waits
                    },
                    false);
            } catch (const InvalidDataError& e) {
                failure = e.what();
            }
            done = true;
        }
    };
    Executor::Scope scope(queue);
    Start(Runner::Go(c, queue, failure, done), queue);
    queue.RunUntil([&] { return done; });
    EXPECT_EQ(failure, "Лист изменился. Повторите действие");
    test::State after = test::StateOf(c);
    // The click itself rightly stays in effect, so the selected cells are evened out first; the
    // rest of the state must match what it was before the layout.
    after.cells = before.cells;
    EXPECT_TRUE(after == before);
}

// A 29 × 20 image is enlarged to the 58 × 40 cell, a scale of 2 in both directions, although allow
// is false.
TEST(AutomaticTest, ImagesAreScaledWithoutAQuestion) {
    Composition c(test::kValidator);
    Add(c, "I", 2, 29, 20, "raster");
    Lay(c);
    EXPECT_EQ(ValueRules::N(*test::Placements(c, 0).Find("1"), "contentScale"), 2);
}

// 512 sheets of 21 make 10752 placements, far below the limit on placements, so the limit on
// sheets is the one that is reached.
TEST(AutomaticTest, FiveHundredTwelveFullSheets) {
    JsonValue tree = test::Tree(0);
    for (int i = 0; i < 512; ++i) {
        JsonValue full = SheetLayout::Empty();
        for (int cell = 0; cell < 21; ++cell) {
            // The running number i * 21 + cell gives each placement an id different from those of
            // the other placements.
            full.Find("placements")->Set(std::to_string(cell), test::Placed(Id(i * 21 + cell)));
        }
        tree.Find("sheets")->Push(std::move(full));
    }
    tree.Find("imported")->Push(test::SourceObject(Id(100), 58, 40));
    Composition c = Composition::FromTree(std::move(tree), test::kValidator);
    // One copy is enough: no cell is free, so it would need sheet 513.
    c.Quantities()[Id(100)] = 1;
    ExpectRefusedUnchanged(
        c, [&] { Lay(c); },
        "В раскладке больше 512 листов. Уменьшите число листов или разделите "
        "раскладку на части.");
    Lay(c, true);  // within the existing sheets there is no room, and that is no failure
}

// Rows of a table, counting what is asked of them.
struct CountedRows : SourceRows {
    explicit CountedRows(int32_t rows) : rows(rows) {}
    int32_t rows;
    mutable int documents = 0;
    int32_t Count() const override { return rows; }
    JsonValue Document(int32_t row) const override {
        ++documents;
        return test::Label(58, 40, "row " + std::to_string(row + 1));
    }
};

// Two copies of 100,000 rows are 200,000 placements, over the limit. That follows from Count
// alone, so the refusal comes before a single document is requested.
TEST(AutomaticTest, DataBoundSourcesAskOnlyForTheRowsTheyPlace) {
    Composition c(test::kValidator);
    const std::string a = Add(c, "A", 2);
    auto three = std::make_shared<CountedRows>(3);
    auto many = std::make_shared<CountedRows>(100'000);
    std::shared_ptr<CountedRows> rows = many;
    // Captures rows by reference, so assigning another table later changes what the source is
    // bound to. A null result marks a source without rows.
    c.Rows() = [&](const JsonValue& source) -> std::shared_ptr<const SourceRows> {
        return ValueRules::S(source, "id") == a ? rows : nullptr;
    };
    ExpectRefusedUnchanged(
        c, [&] { Lay(c); },
        "В раскладке больше 100 000 размещений. Уменьшите число этикеток или "
        "разделите раскладку на части.");
    EXPECT_EQ(many->documents, 0);

    rows = three;
    Lay(c);
    // Three rows with two copies each: one document is requested for each of the 6 placements.
    EXPECT_EQ(three->documents, 6);
    std::string titles;
    for (const auto& [key, p] : test::Placements(c, 0).Members()) {
        // Drops the leading "row " and keeps the number.
        titles += ValueRules::S(*p.Find("document"), "title").substr(4);
    }
    // The rows are gone through in full before they repeat: 123123, not 112233.
    EXPECT_EQ(titles, "123123");
}

// The row titles of every placement of every sheet, each with its number of copies.
std::map<std::string, int> Titles(const Composition& c) {
    std::map<std::string, int> titles;
    for (size_t i = 0; i < c.PageIds().size(); ++i) {
        for (const auto& [key, p] : test::Placements(c, i).Members()) {
            ++titles[ValueRules::S(*p.Find("document"), "title")];
        }
    }
    return titles;
}

// Copies are counted per row, not per source: after a sheet is cleared, the layout has to find out
// which rows are missing.
TEST(AutomaticTest, AClearedSheetGetsBackTheRowsItHeldAndEqualRowsShareTheirCopies) {
    Composition c(test::kValidator);
    const std::string a = Add(c, "A", 1);
    auto rows = std::make_shared<CountedRows>(50);
    c.Rows() = [&](const JsonValue& source) -> std::shared_ptr<const SourceRows> {
        return ValueRules::S(source, "id") == a ? rows : nullptr;
    };
    Lay(c);
    ASSERT_EQ(PerSheet(c), (std::vector<size_t>{21, 21, 8}));
    c.Activate(0);
    // True empties the whole active sheet; with false, as used further down, the selected cells
    // are cleared.
    c.Clear(true);
    ASSERT_EQ(PerSheet(c), (std::vector<size_t>{0, 21, 8}));
    Lay(c);
    EXPECT_EQ(PerSheet(c), (std::vector<size_t>{21, 21, 8}));
    std::map<std::string, int> titles = Titles(c);
    // 50 different titles with one copy each mean that no row was lost and none was placed twice.
    EXPECT_EQ(titles.size(), 50u);
    for (const auto& [title, copies] : titles) {
        EXPECT_EQ(copies, 1) << title;
    }
    // The cleared sheet holds rows 1–21 again, in row order.
    EXPECT_EQ(ValueRules::S(*test::Placements(c, 0).Find("0")->Find("document"), "title"), "row 1");
    EXPECT_EQ(ValueRules::S(*test::Placements(c, 0).Find("20")->Find("document"), "title"), "row 21");

    // Two copies each: the rows already there once get one more, in row order.
    c.Quantities()[a] = 2;
    Lay(c);
    titles = Titles(c);
    EXPECT_EQ(titles.size(), 50u);
    for (const auto& [title, copies] : titles) {
        EXPECT_EQ(copies, 2) << title;
    }
}

// Rows whose documents are alike: row r shows label r / 2, so rows 0 and 1 are one label.
struct PairedRows : SourceRows {
    int32_t Count() const override { return 6; }
    JsonValue Document(int32_t row) const override {
        return test::Label(58, 40, "pair " + std::to_string(row / 2));
    }
};

TEST(AutomaticTest, RowsGivingEqualDocumentsCountTheirCopiesTogether) {
    Composition c(test::kValidator);
    const std::string a = Add(c, "A", 1);
    c.Rows() = [&](const JsonValue& source) -> std::shared_ptr<const SourceRows> {
        // Makes a new object on each call, which is fine because the rows hold no state.
        return ValueRules::S(source, "id") == a ? std::make_shared<PairedRows>() : nullptr;
    };
    Lay(c);
    ASSERT_EQ(PerSheet(c), (std::vector<size_t>{6}));
    // Cells 0, 1 show pair 0; removing cell 1 leaves one copy of pair 0 for rows 0 and 1.
    c.Selection({1, 4});
    c.Clear(false);
    Lay(c);
    const std::map<std::string, int> titles = Titles(c);
    // Two rows with one copy each want 2 of every label. Pairs 0 and 2 get one back and pair 1
    // gets none; counting by row alone could not tell which of two equal rows a remaining copy
    // belongs to.
    EXPECT_EQ(titles, (std::map<std::string, int>{{"pair 0", 2}, {"pair 1", 2}, {"pair 2", 2}}));
}

}  // namespace
}  // namespace daduz
