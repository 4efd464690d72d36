// Labels into cells: the quarter turn that shows a label larger, the fitting scale, the
// consent before shrinking (REDUCTION_REQUIRED with its Russian detail, whatever the process
// locale), turning, a new format or orientation, moving, placing the marked sources,
// blocking and clearing.
#include <gtest/gtest.h>

#include <clocale>

#include "core/base/Guid.h"
#include "core/json/ValueRules.h"
#include "sheets/Composition.h"
#include "sheets/SheetsTestSupport.h"

namespace daduz {
namespace {

using test::ErrorOf;
using test::ExpectRefusedUnchanged;
using test::Id;

double N(const JsonValue& p, const char* key) {
    return ValueRules::N(p, key);
}

// The cell must hold a placement, since Find's result is dereferenced unchecked; empty cells are
// tested through Placements(...).Find instead. It reads the active sheet, and the tests call it
// again after every edit rather than keep the reference.
const JsonValue& At(const Composition& c, int cell) {
    return *test::Placements(c, size_t(c.ActiveIndex())).Find(std::to_string(cell));
}

// A composition whose active sheet holds `placed` (cell → placement) and blocks `blocked`.
Composition With(const std::vector<std::pair<int, JsonValue>>& placed,
                 const std::vector<int>& blocked = {}) {
    JsonValue tree = test::Tree(1);
    JsonValue& sheet = test::SheetAt(tree, 0);
    for (const auto& [cell, p] : placed) {
        JsonValue own = p;
        // One placement value may be passed for several cells, as `square` is below, so each copy
        // gets an id made from its cell: cell 3 gets Id(1003). The fixed ids also let two
        // compositions built from the same list be compared as text.
        own.Set("id", JsonValue::String(Id(1000 + cell)));
        sheet.Find("placements")->Set(std::to_string(cell), std::move(own));
    }
    JsonValue list = JsonValue::MakeArray();
    for (int b : blocked) {
        list.Push(JsonValue::Integer(b));
    }
    sheet.Set("blockedIndices", std::move(list));
    return Composition::FromTree(std::move(tree), test::kValidator);
}

// A placement as Placement makes it for a w × h label in a 58 × 40 cell.
JsonValue Made(double w, double h, bool allow = true, const std::string& category = "native") {
    // `allow` is the consent to shrink. It defaults to true so that a test can build an already
    // shrunk label, such as 100 × 70, without meeting REDUCTION_REQUIRED.
    return Composition::Placement(test::SourceObject(Id(1), w, h, category), SheetLayout::Empty(),
                                  0, allow);
}

TEST(PlacingTest, APlacementTurnsAndScalesIntoItsCell) {
    struct Case {
        const char* what;
        double w, h;
        const char* category;
        int turns;
        double scale;
    };
    // The scale is the smaller of the two side ratios, taken for the better turn. 40 × 58 gives
    // min(58/40, 40/58) = 0.69 upright and min(58/58, 40/40) = 1 turned, so it turns once. A
    // raster may grow, 58/29 = 40/20 = 2, where a native label of that size stops at 1. The last
    // case needs a scale 0.0000005 below 1, which is too little to ask about but is still stored
    // exactly.
    const Case cases[] = {
        {"the cell's own size", 58, 40, "native", 0, 1},
        {"turned to the cell", 40, 58, "native", 1, 1},
        {"smaller stays at its size", 29, 20, "native", 0, 1},
        {"an image is enlarged", 29, 20, "raster", 0, 2},
        {"an image is shrunk without a question", 100, 70, "raster", 0, 40.0 / 70},
        {"within the threshold", 58 / 0.9999995, 40, "pdf", 0, 0.9999995},
    };
    for (const Case& c : cases) {
        // Consent is withheld in every case, so a case that passes also shows that no question was
        // asked.
        const JsonValue p = Made(c.w, c.h, false, c.category);
        EXPECT_EQ(N(p, "resolvedRotationQuarterTurns"), c.turns) << c.what;
        EXPECT_NEAR(N(p, "contentScale"), c.scale, 1e-12) << c.what;
    }
    // Every member, in order.
    JsonValue p = Made(40, 58);
    // The id is new on each call, so its form is checked first and a fixed text put in its place
    // before the exact comparison.
    EXPECT_TRUE(Guid::ParseHyphenated(ValueRules::S(p, "id")));
    p.Set("id", JsonValue::String("x"));
    EXPECT_EQ(
        test::Text(p),
        R"({"id":"x","sourceDocumentID":")" + Id(1) +
            R"(","sourceName":"\u0418\u0441\u0442\u043E\u0447\u043D\u0438\u043A 0001",)"
            R"("colorHex":"#008EFF","document":)" +
            test::Text(test::Label(40, 58)) +
            R"(,"previewPNGBase64":"","manualRotationQuarterTurns":null,)"
            R"("resolvedRotationQuarterTurns":1,"sourceCategory":"native","sourceWidthMM":40,)"
            R"("sourceHeightMM":58,"contentScale":1})");
    // The default grid of 3 × 7 has cells 0 to 20, so 21 is the first index outside it.
    EXPECT_EQ(ErrorOf([] {
                  Composition::Placement(test::SourceObject(Id(1), 58, 40), SheetLayout::Empty(),
                                         21, false);
              }),
              "Ячейка вне листа");
}

TEST(PlacingTest, ShrinkingALabelWantsConsentInRussianWhateverTheLocale) {
    // 100 × 70 in 58 × 40: upright min(0.58, 0.5714) against turned min(0.8286, 0.4).
    std::setlocale(LC_ALL, "C");
    // The decimal comma must come from the message code itself, as the "C" locale would give a
    // point. 40/70 = 0.571428… is shown as 57,14%.
    EXPECT_EQ(ErrorOf([] { Made(100, 70, false); }),
              "REDUCTION_REQUIRED: 100 × 70 → 58 × 40 мм, 57,14%");
    // A pdf asks like a native label, unlike a raster. The limiting side is 40/70.25 = 0.56940,
    // shown as 56,94%.
    EXPECT_EQ(ErrorOf([] { Made(100, 70.25, false, "pdf"); }),
              "REDUCTION_REQUIRED: 100 × 70,25 → 58 × 40 мм, 56,94%");
    const JsonValue allowed = Made(100, 70, true);
    EXPECT_EQ(N(allowed, "resolvedRotationQuarterTurns"), 0);
    EXPECT_NEAR(N(allowed, "contentScale"), 40.0 / 70, 1e-12);
    EXPECT_FALSE(Composition::AutoTurns(40, 40, 58, 40));  // equal scales stay upright
}

TEST(PlacingTest, Turning) {
    // A 40 × 40 label fits its 58 × 40 cell at scale 1 in every turn.
    const JsonValue square = Made(40, 40);
    JsonValue manual3 = square;
    manual3.Set("manualRotationQuarterTurns", JsonValue::Integer(3));
    JsonValue bare = square;  // neither a scale nor a turn of its own
    bare.Remove("contentScale");
    bare.Remove("resolvedRotationQuarterTurns");
    // Cell 2 is blocked but will be selected, to show that turning skips it. Cell 3 holds the
    // shrunk label and stays out of the first selection, because a quarter turn there asks for
    // consent.
    Composition c =
        With({{0, manual3}, {1, square}, {2, square}, {3, Made(100, 70)}, {4, bare}}, {2});
    c.Selection({0, 1, 2, 4});
    // The arguments are the quarter turns to add, whether to return to the automatic turn, and the
    // consent to shrink.
    c.Rotate(1, false, false);
    EXPECT_EQ(N(At(c, 0), "manualRotationQuarterTurns"), 0);  // 3 + 1
    EXPECT_EQ(N(At(c, 0), "resolvedRotationQuarterTurns"), 0);
    EXPECT_EQ(N(At(c, 1), "manualRotationQuarterTurns"), 1);
    EXPECT_EQ(N(At(c, 1), "contentScale"), 1);
    EXPECT_TRUE(At(c, 2).Find("manualRotationQuarterTurns")->IsNull());  // blocked
    EXPECT_EQ(N(At(c, 4), "manualRotationQuarterTurns"), 1);
    // A placement without a resolved turn counts from 0, so its manual turn becomes 1, and the
    // absent member is not added.
    EXPECT_EQ(At(c, 4).Find("resolvedRotationQuarterTurns"), nullptr);
    c.Selection({0});
    c.Rotate(-1, false, false);
    EXPECT_EQ(N(At(c, 0), "manualRotationQuarterTurns"), 3);  // 0 − 1
    // Returning to the automatic turn stores null, not 0: a manual 0 is a choice that a new
    // orientation would keep.
    c.Rotate(0, true, true);
    EXPECT_TRUE(At(c, 0).Find("manualRotationQuarterTurns")->IsNull());
    EXPECT_EQ(N(At(c, 0), "resolvedRotationQuarterTurns"), 0);

    // A turn that needs a smaller scale asks; one that would allow a larger keeps the scale.
    c.Selection({3});
    // Turned once, the source is 70 × 100, so the scale is min(58/70, 40/100) = 0.4 and the result
    // 28 × 40 mm. The refusal must come before anything is written.
    ExpectRefusedUnchanged(
        c, [&] { c.Rotate(1, false, false); },
        "REDUCTION_REQUIRED: Источник 0001: источник 100 × 70 мм; ячейка 58 × 40 мм; результат "
        "28 × 40 мм (40%).");
    c.Rotate(1, false, true);
    EXPECT_NEAR(N(At(c, 3), "contentScale"), 0.4, 1e-12);
    // The second turn is upright again and could hold 0.5714, but a manual step does not enlarge,
    // so 0.4 stays and no consent is needed.
    c.Rotate(1, false, false);
    EXPECT_EQ(N(At(c, 3), "manualRotationQuarterTurns"), 2);
    EXPECT_NEAR(N(At(c, 3), "contentScale"), 0.4, 1e-12);
    // Back to the automatic turn: the fitting scale, at most 1.
    c.Rotate(0, true, false);
    // The scale goes up from 0.4 to 0.5714, so this passes without consent although the label is
    // still below its own size.
    EXPECT_NEAR(N(At(c, 3), "contentScale"), 40.0 / 70, 1e-12);
    // The given scale is used as it is, here with one turn: 70 × 0.123456 = 8.64192 and 100 ×
    // 0.123456 = 12.3456. Millimetres are rounded to three decimals and the percentage to two,
    // while whole numbers, as in the message above, carry no decimals.
    EXPECT_EQ(Composition::Reduction(At(c, 3), 1, SheetLayout::Cell(c.CurrentSheet(), 3), 0.123456),
              "Источник 0001: источник 100 × 70 мм; ячейка 58 × 40 мм; результат 8,642 × 12,346 мм "
              "(12,35%).");
}

// The turn made on the pool gives what Rotate gives, asks for the same consent, and is
// dropped when the tree changed before it came back.
TEST(PlacingTest, TurningOnThePoolAppliesOnlyToTheTreeItWasMadeFrom) {
    // Each call drives its task to the end on a queue of its own and returns the error text, or
    // "no error", so a background turn can be checked like a direct one.
    const auto run = [](Task<void> work) {
        WorkQueue queue;
        return ErrorOf([&] { RunToEnd(queue, std::move(work)); });
    };
    JsonValue manual = Made(40, 40);
    manual.Set("manualRotationQuarterTurns", JsonValue::Integer(3));
    const std::vector<std::pair<int, JsonValue>> placed{{0, manual}, {1, Made(40, 40)}, {3, Made(100, 70)}};
    Composition direct = With(placed), pooled = With(placed);
    for (Composition* c : {&direct, &pooled}) {
        c->Selection({0, 1});
    }
    direct.Rotate(1, false, false);
    EXPECT_EQ(run(pooled.RotateInBackground(1, false, false, {})), "no error");
    EXPECT_EQ(test::Text(pooled.Tree()), test::Text(direct.Tree()));
    EXPECT_EQ(pooled.UndoCount(), direct.UndoCount());
    // Nothing to change: no undo step.
    pooled.Selection({2});
    // Cell 2 is empty, so the turn succeeds with nothing to do; the undo count must still equal
    // that of `direct`, which was turned once.
    EXPECT_EQ(run(pooled.RotateInBackground(1, false, false, {})), "no error");
    EXPECT_EQ(pooled.UndoCount(), direct.UndoCount());

    pooled.Selection({3});
    const std::string before = test::Text(pooled.Tree());
    EXPECT_TRUE(run(pooled.RotateInBackground(1, false, false, {})).starts_with("REDUCTION_REQUIRED: "));
    EXPECT_EQ(test::Text(pooled.Tree()), before);

    // The tree changes while the turn is made: the turn is dropped, the change stays.
    struct Meanwhile {
        // A static function with reference parameters has no lambda captures that could die while
        // the coroutine is suspended. The referenced objects must outlive it, which holds because
        // RunUntil waits for `done` before the block ends.
        static Task<void> Turn(Composition& c, std::string& failure, bool& done) {
            try {
                Task<void> turning = c.RotateInBackground(1, false, true, {});
                co_await std::move(turning);
            } catch (const std::exception& e) {
                failure = e.what();
            }
            // Set after the try block, so that both success and failure end the wait in RunUntil.
            done = true;
        }
    };
    {
        WorkQueue queue;
        Executor::Scope scope(queue);
        std::string failure;
        bool done = false;
        // The order matters. Start lets the turn begin from the present tree, Block then changes
        // that tree, and only afterwards does RunUntil drive the queue and let the result come
        // back. Blocking before Start would make the turn from the new tree, and nothing would be
        // dropped.
        Start(Meanwhile::Turn(pooled, failure, done), queue);
        pooled.Block(true);
        queue.RunUntil([&] { return done; });
        EXPECT_EQ(failure, "Лист изменился. Повторите действие");
    }
    EXPECT_EQ(Composition::Blocked(pooled.CurrentSheet()), std::set<int32_t>{3});
    // Consent was given, so an applied turn would have left 0.4; the old 0.5714 shows that the
    // result was thrown away whole.
    EXPECT_NEAR(N(At(pooled, 3), "contentScale"), N(Made(100, 70), "contentScale"), 1e-12);

    // A stop asked before it comes back applies nothing.
    pooled.Block(false);
    // Read after unblocking, so that only a change made by the stopped turn could alter it.
    const int64_t revision = pooled.Revision();
    std::stop_source stop;
    stop.request_stop();
    EXPECT_EQ(run(pooled.RotateInBackground(1, false, true, stop.get_token())), "other: Операция отменена");
    EXPECT_EQ(pooled.Revision(), revision);
}

TEST(PlacingTest, ANewFormatOrOrientation) {
    JsonValue manual = Made(40, 40);
    manual.Set("manualRotationQuarterTurns", JsonValue::Integer(2));
    Composition c = With({{0, Made(58, 40)}, {1, manual}});
    // A null template keeps the present one and a nullopt orientation, used below, keeps the
    // present orientation. The 58 × 40 label fits the 40 × 58 cell at scale 1 once turned, so
    // withheld consent does no harm here.
    c.ChangeGeometry(nullptr, true, false);
    // The automatic turn follows the 40 × 58 cells; the chosen one stays.
    EXPECT_EQ(N(At(c, 0), "resolvedRotationQuarterTurns"), 1);
    EXPECT_EQ(N(At(c, 0), "contentScale"), 1);
    EXPECT_EQ(N(At(c, 1), "resolvedRotationQuarterTurns"), 2);
    EXPECT_EQ(N(At(c, 1), "manualRotationQuarterTurns"), 2);
    EXPECT_TRUE(c.CurrentSheet().Find("landscape")->AsBool());

    // 3 × 7 to 2 × 5 with cell 12 in use.
    JsonValue small = SheetLayout::Default();
    small.Set("columns", JsonValue::Integer(2));
    small.Set("rows", JsonValue::Integer(5));
    Composition placed = With({{12, Made(58, 40)}});
    ExpectRefusedUnchanged(
        placed, [&] { placed.ChangeGeometry(&small, std::nullopt, true); },
        "Новый формат не вмещает размещённые ячейки; сначала перенесите их");
    Composition blocked = With({}, {12});
    ExpectRefusedUnchanged(
        blocked, [&] { blocked.ChangeGeometry(&small, std::nullopt, true); },
        "Новый формат не вмещает заблокированные ячейки");
    // 4 × 5 = 20 cells would have room for cell 12, so the refusal now comes from the width: 4 ×
    // 58 = 232 mm alone is wider than the 210 mm page.
    small.Set("columns", JsonValue::Integer(4));
    ExpectRefusedUnchanged(
        blocked, [&] { blocked.ChangeGeometry(&small, false, true); },
        "Сетка не помещается на листе");
    // Smaller cells shrink a label only with consent.
    JsonValue tight = SheetLayout::Default();
    tight.Set("cellWidthMM", JsonValue::Integer(50));
    Composition fitted = With({{0, Made(58, 40)}});
    ExpectRefusedUnchanged(
        fitted, [&] { fitted.ChangeGeometry(&tight, std::nullopt, false); },
        "REDUCTION_REQUIRED: Источник 0001: источник 58 × 40 мм; ячейка 50 × 40 мм; результат "
        "50 × 34,483 мм (86,21%).");
}

TEST(PlacingTest, Moving) {
    Composition c = With({{0, Made(58, 40)}, {1, Made(58, 40)}}, {5});
    const std::string id = ValueRules::S(At(c, 0), "id");
    {
        test::ChangeCounter changes(c);
        // A stale revision is ignored without an error, even though cell 3 is free. A move onto
        // the same cell is ignored too; neither may notify.
        c.MoveCell(0, 3, c.Revision() - 1);  // drawn from an older state
        c.MoveCell(0, 0, c.Revision());
        EXPECT_EQ(changes.count, 0);
    }
    // In turn: onto an occupied cell, onto a blocked one, from a blocked empty cell, from an empty
    // cell, and past either end of the range 0 to 20.
    for (const auto& [from, to] : {std::pair{0, 1}, {0, 5}, {5, 3}, {2, 3}, {0, 21}, {0, -1}}) {
        ExpectRefusedUnchanged(
            c, [&, from = from, to = to] { c.MoveCell(from, to, c.Revision()); },
            "Перенос возможен только в свободную незаблокированную ячейку");
    }
    c.MoveCell(0, 7, c.Revision());
    EXPECT_EQ(ValueRules::S(At(c, 7), "id"), id);
    // The moved label is now the last member, after "1"; renaming its key in place would have left
    // it first.
    EXPECT_EQ(*test::Placements(c, 0).Members().back().first, "7");
    EXPECT_EQ(test::Placements(c, 0).Find("0"), nullptr);
    EXPECT_EQ(c.SelectedCells(), std::set<int32_t>{7});
    EXPECT_EQ(c.Anchor(), 7);
}

// A stand-in for a table: its rows are counted, never read, when placing by hand.
struct CountedRows : SourceRows {
    // Mutable because Count is const in the interface, yet each call has to be recorded.
    mutable int counts = 0;
    bool fail = false;
    int32_t Count() const override {
        ++counts;
        if (fail) {
            throw InvalidDataError("Таблица недоступна");
        }
        return 3;
    }
    // ADD_FAILURE marks the test as failed without stopping it, so a label is still returned and
    // the caller can finish.
    JsonValue Document(int32_t) const override {
        ADD_FAILURE() << "a row was read";
        return test::Label(58, 40);
    }
};

TEST(PlacingTest, PlacingTheMarkedSources) {
    Composition c = With({{4, Made(58, 40)}}, {3});
    const std::string a = c.AddSource(test::Label(58, 40, "A"), "A", std::nullopt, "native",
                                      std::nullopt, std::nullopt);
    const std::string b = c.AddSource(test::Label(40, 58, "B"), "B", std::nullopt, "native",
                                      std::nullopt, std::nullopt);
    auto rows = std::make_shared<CountedRows>();
    // Every request gets the same object, so the test can switch `fail` from outside while the
    // composition uses it.
    c.Rows() = [rows](const JsonValue&) { return rows; };

    // Both are emptied because either can name a source: the next step gets past this refusal with
    // a selected source and no marks.
    c.MarkedSources().clear();
    c.SelectedSource().reset();
    ExpectRefusedUnchanged(
        c, [&] { c.PlaceSelected(false); }, "Выберите источник");
    c.SelectedSource() = a;
    c.Selection({3});
    ExpectRefusedUnchanged(
        c, [&] { c.PlaceSelected(false); }, "Выберите незаблокированные ячейки");
    // Only blocked cell 3 is still selected, yet the table's error is the one expected: the rows
    // are counted before the cells are checked.
    rows->fail = true;
    ExpectRefusedUnchanged(
        c, [&] { c.PlaceSelected(false); }, "Таблица недоступна");
    rows->fail = false;

    // Marked sources go in the order of the list (B was added in front), cells ascending.
    c.MarkedSources() = {a, b};
    c.Selection({8, 1, 3, 4, 0, 2});
    // Created after the selection is set, so it counts just the notifications of PlaceSelected,
    // two for the one call.
    test::ChangeCounter changes(c);
    c.PlaceSelected(false);
    EXPECT_EQ(changes.count, 2);
    std::string order;
    for (int cell : {0, 1, 2, 4, 8}) {
        order += ValueRules::S(At(c, cell), "sourceName");
    }
    // The sources alternate over the free cells, and blocked cell 3 uses up no turn: B, A, B, A, B
    // for 0, 1, 2, 4, 8. The A in cell 4 also shows that the label already there was replaced.
    EXPECT_EQ(order, "BABAB");
    EXPECT_EQ(N(At(c, 1), "resolvedRotationQuarterTurns"), 0);
    EXPECT_EQ(N(At(c, 0), "resolvedRotationQuarterTurns"), 1);
    EXPECT_EQ(test::Placements(c, 0).Find("3"), nullptr);
    EXPECT_TRUE(c.SelectedCells().empty());
    EXPECT_GT(rows->counts, 0);
}

TEST(PlacingTest, BlockingAndClearing) {
    Composition c = With({{1, Made(58, 40)}, {2, Made(58, 40)}}, {9});
    c.Selection({2, 7, 1});
    c.Block(true);
    // The new blocks are merged with the existing 9 and kept ascending, whatever the order of
    // selection.
    EXPECT_EQ(test::Text(*c.CurrentSheet().Find("blockedIndices")), "[1,2,7,9]");
    EXPECT_EQ(test::Placements(c, 0).Size(), 2u);  // blocked labels stay
    EXPECT_EQ(c.SelectedCells().size(), 3u);
    c.Selection({1});
    c.Block(false);
    EXPECT_EQ(test::Text(*c.CurrentSheet().Find("blockedIndices")), "[2,7,9]");
    // Clearing one blocked empty cell unblocks it; the selection stays.
    c.Selection({7, 1});
    // False limits clearing to the selection: cell 7 loses its block and cell 1 its label, while
    // cell 2 keeps both.
    c.Clear(false);
    EXPECT_EQ(test::Text(*c.CurrentSheet().Find("blockedIndices")), "[2,9]");
    EXPECT_EQ(test::Placements(c, 0).Find("1"), nullptr);
    EXPECT_EQ(c.SelectedCells(), (std::set<int32_t>{1, 7}));
    // True clears the whole sheet regardless of the selection, including the label in blocked cell
    // 2.
    c.Clear(true);
    EXPECT_EQ(test::Text(*c.CurrentSheet().Find("blockedIndices")), "[]");
    EXPECT_EQ(test::Placements(c, 0).Size(), 0u);
}

}  // namespace
}  // namespace daduz
