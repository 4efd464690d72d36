// The editable composition: one validated edit per change, undo and redo of (tree, page
// identifiers), the selections kept consistent with the sheets, and every refused edit
// leaving the whole state as it was.
#include "sheets/Composition.h"

#include <gtest/gtest.h>

#include "core/base/Guid.h"
#include "core/json/JsonLength.h"
#include "sheets/SheetsTestSupport.h"

namespace daduz {
namespace {

using test::ErrorOf;
using test::ExpectRefusedUnchanged;

// Each test makes its own composition, so history, selections and revision start afresh.
Composition New() {
    return Composition(test::kValidator);
}

// Adds all n sheets in one edit, which makes one revision and one undo step. Sheets and ids must
// grow together, or the edit is refused. The ids start at Id(500) on each call, so a second call
// on the same composition would repeat them and be refused too.
void AddSheets(Composition& c, int n) {
    c.Edit([&](JsonValue& tree, std::vector<std::string>& ids) {
        for (int i = 0; i < n; ++i) {
            tree.Find("sheets")->Push(SheetLayout::Empty());
            ids.push_back(test::Id(500 + i));
        }
    });
}

TEST(CompositionTest, ANewCompositionHasOneEmptyDefaultSheet) {
    Composition c = New();
    EXPECT_EQ(test::Text(c.Tree()), R"({"format":"zid.eruvezadude.sheet","version":2,"sheets":[)" +
                                        test::Text(SheetLayout::Empty()) + R"(],"imported":[]})");
    ASSERT_EQ(c.PageIds().size(), 1u);
    EXPECT_TRUE(Guid::ParseHyphenated(c.PageIds()[0]));
    // Parsing the id and writing it back gives the same text, so page ids are already in the form
    // that Hyphenated() writes and can be compared as plain strings.
    EXPECT_EQ(c.PageIds()[0], Guid::ParseHyphenated(c.PageIds()[0])->Hyphenated());
    // The token begins with the revision and the id of the active page. The five bars after them
    // set off the cells, marked pages, selected source, marked sources and quantities, all still
    // empty.
    EXPECT_EQ(c.OperationContext(), "0|" + c.PageIds()[0] + "|||||");
    EXPECT_EQ(c.Revision(), 0);
    // The copies are the caller's.
    JsonValue v = c.Value();
    v.Find("sheets")->Items().clear();
    JsonValue s = c.Sheet();
    s.Set("landscape", JsonValue::Bool(true));
    EXPECT_EQ(c.Tree().Find("sheets")->Size(), 1u);
    EXPECT_FALSE(c.CurrentSheet().Find("landscape")->AsBool());

    // Undo(false) steps back and Undo(true) steps forward. With nothing recorded both do nothing:
    // no notification and no new revision.
    test::ChangeCounter changes(c);
    c.Undo(false);
    c.Undo(true);
    EXPECT_EQ(changes.count, 0);
    EXPECT_EQ(c.Revision(), 0);
}

TEST(CompositionTest, EditsUndoAndRedo) {
    Composition c = New();
    const std::string first = c.PageIds()[0];
    const std::string firstTree = test::Text(c.Tree());
    test::ChangeCounter changes(c);

    // An edit that changes nothing records nothing.
    c.Edit([](JsonValue& tree, std::vector<std::string>&) {
        tree.Find("sheets")->Items()[0].Set("landscape", JsonValue::Bool(false));
    });
    EXPECT_EQ(c.Revision(), 0);
    EXPECT_EQ(c.UndoCount(), 0u);
    EXPECT_EQ(changes.count, 0);

    // The edit changes the tree and the page id together, so the undo and redo below have to bring
    // back both halves of the state.
    c.Edit([](JsonValue& tree, std::vector<std::string>& ids) {
        tree.Find("sheets")->Items()[0] = SheetLayout::Empty();
        tree.Find("sheets")->Items()[0].Set("printsCutBorder", JsonValue::Bool(true));
        ids[0] = test::Id(1);
    });
    EXPECT_EQ(c.Revision(), 1);
    EXPECT_EQ(changes.count, 1);
    EXPECT_EQ(c.PageIds(), std::vector<std::string>{test::Id(1)});
    EXPECT_EQ(c.HistoryBytes(c.Tree(), c.PageIds()),
              4 * int64_t(JsonLength::Compact(c.Tree())) + 128);

    // The old content returns but the revision goes on to 2. It counts changes and does not name a
    // state, so equal trees can have different revisions.
    c.Undo(false);
    EXPECT_EQ(test::Text(c.Tree()), firstTree);
    EXPECT_EQ(c.PageIds(), std::vector<std::string>{first});
    EXPECT_EQ(c.Revision(), 2);
    c.Undo(true);
    EXPECT_EQ(c.PageIds(), std::vector<std::string>{test::Id(1)});
    EXPECT_EQ(c.Revision(), 3);
    EXPECT_EQ(changes.count, 3);

    // A new edit after an undo empties the redo history.
    c.Undo(false);
    EXPECT_EQ(c.RedoCount(), 1u);
    // This is the fifth change, after an edit, an undo, a redo and another undo. The redo that
    // follows finds an empty history, which is why revision and notifications both stay at 5.
    AddSheets(c, 1);
    EXPECT_EQ(c.RedoCount(), 0u);
    c.Undo(true);
    EXPECT_EQ(c.Revision(), 5);

    // Dropping the history leaves the tree alone, so it raises no notification.
    c.ForgetHistory();
    EXPECT_EQ(c.UndoCount(), 0u);
    EXPECT_EQ(changes.count, 5);
}

TEST(CompositionTest, RefusedEditsChangeNothing) {
    Composition c = New();
    // Three sheets are needed, as the cases below reach for ids[1] and ids[2]. The steps that
    // follow fill in the other parts of the state, so that a refused edit would have something to
    // disturb.
    AddSheets(c, 2);
    c.Activate(1);
    c.Selection({2, 4});
    c.SelectPages({c.PageIds()[0]});
    c.Quantities()["q"] = 3;
    c.MarkedSources().insert("m");
    c.Undo(false);
    c.Undo(true);

    ExpectRefusedUnchanged(
        c,
        [&] {
            // Removes a sheet but not its id, leaving two sheets for three ids. The next two cases
            // keep the counts equal and break the ids themselves, once by a repeat and once by an
            // empty one.
            c.Edit([](JsonValue& tree, std::vector<std::string>&) {
                tree.Find("sheets")->Items().pop_back();
            });
        },
        "Несовместимые идентификаторы страниц.");
    ExpectRefusedUnchanged(
        c, [&] { c.Edit([](JsonValue&, std::vector<std::string>& ids) { ids[1] = ids[0]; }); },
        "Несовместимые идентификаторы страниц.");
    ExpectRefusedUnchanged(
        c, [&] { c.Edit([](JsonValue&, std::vector<std::string>& ids) { ids[2] = ""; }); },
        "Несовместимые идентификаторы страниц.");
    ExpectRefusedUnchanged(
        c,
        [&] {
            // Version 1 is upgraded only when a file is decoded; in the tree being edited it is
            // simply an unsupported version.
            c.Edit([](JsonValue& tree, std::vector<std::string>&) {
                tree.Set("version", JsonValue::Integer(1));
            });
        },
        "Неподдерживаемая компоновка");
    ExpectRefusedUnchanged(
        c,
        [&] {
            // The sheet is changed before the exception is thrown, so a composition that let the
            // edit work on its live tree would be left in landscape.
            c.Edit([](JsonValue& tree, std::vector<std::string>&) {
                tree.Find("sheets")->Items()[0].Set("landscape", JsonValue::Bool(true));
                throw InvalidDataError("прервано");
            });
        },
        "прервано");
    // Valid, but more than the file may hold.
    ExpectRefusedUnchanged(
        c,
        [&] {
            // The name alone is as long as the 64 MiB a file may hold, and the rest of the tree
            // takes it over. Size is therefore checked at the edit, not just when the file is
            // written.
            c.Edit([](JsonValue& tree, std::vector<std::string>&) {
                JsonValue source = test::SourceObject(test::Id(9), 58, 40);
                source.Set("name", JsonValue::String(std::string(67'108'864, 'a')));
                tree.Find("imported")->Push(std::move(source));
            });
        },
        "Слишком много данных");
}

TEST(CompositionTest, SelectionsFollowTheSheets) {
    Composition c = New();
    AddSheets(c, 2);
    c.Activate(2);
    // Marks the sheet about to be removed and one that stays, to show that just the former leaves
    // the selection.
    c.SelectPages({c.PageIds()[2], c.PageIds()[0]});
    // Removing the active last sheet: the new last is active, its id leaves the selection.
    c.Edit([](JsonValue& tree, std::vector<std::string>& ids) {
        tree.Find("sheets")->Items().pop_back();
        ids.pop_back();
    });
    EXPECT_EQ(c.ActiveIndex(), 1);
    EXPECT_EQ(c.SelectedPages(), std::set<std::string>{c.PageIds()[0]});

    test::ChangeCounter changes(c);
    c.Activate(2);  // no such sheet
    EXPECT_EQ(c.ActiveIndex(), 1);
    EXPECT_EQ(changes.count, 0);
    c.Activate(1);  // already active: still a notification
    EXPECT_EQ(changes.count, 1);

    // The sheet has 21 cells, so -1 and 500 are dropped without an error and 2 is kept.
    c.Selection({-1, 2, 500});
    EXPECT_EQ(c.SelectedCells(), std::set<int32_t>{2});
    // Undo clears the cells although the restored tree has the same sheets.
    c.Undo(false);
    EXPECT_TRUE(c.SelectedCells().empty());

    // Cells past a smaller grid leave the selection with the edit.
    c.Selection({3, 20});
    c.Edit([&](JsonValue& tree, std::vector<std::string>&) {
        JsonValue t = SheetLayout::Default();
        t.Set("rows", JsonValue::Integer(2));
        tree.Find("sheets")->Items()[size_t(c.ActiveIndex())].Set("template", std::move(t));
    });
    EXPECT_EQ(c.SelectedCells(), std::set<int32_t>{3});
}

TEST(CompositionTest, CellClicks) {
    struct Case {
        const char* what;
        std::vector<int32_t> before;
        int32_t anchor;
        int32_t cell;
        bool additive, range;
        std::set<int32_t> after;
    };
    // A plain click on an unselected cell replaces the selection, but on a selected one it takes
    // out that cell alone: {5, 6} with a click on 6 gives {5}. A range works in either direction,
    // includes both ends and drops what was selected before.
    const Case cases[] = {
        {"range from 7 to 3 replaces", {0, 12}, 7, 3, false, true, {3, 4, 5, 6, 7}},
        {"plain click on the only selected", {5}, 0, 5, false, false, {}},
        {"plain click on another", {5, 6}, 0, 8, false, false, {8}},
        {"plain click on one of several", {5, 6}, 0, 6, false, false, {5}},
        {"additive adds", {5}, 0, 8, true, false, {5, 8}},
        {"additive removes", {5, 8}, 0, 8, true, false, {5}},
        {"outside the sheet", {5}, 0, 21, false, false, {5}},
        {"negative", {5}, 0, -1, true, true, {5}},
    };
    for (const Case& k : cases) {
        Composition c = New();
        // The click is made for its anchor. The cell it selects is overwritten by the next call,
        // which leaves the anchor where it is. The counter comes after both, so it sees the tested
        // click alone.
        c.ToggleCell(k.anchor, false, false);
        c.Selection(k.before);
        test::ChangeCounter changes(c);
        c.ToggleCell(k.cell, k.additive, k.range);
        EXPECT_EQ(c.SelectedCells(), k.after) << k.what;
        // A click outside the 21 cells changes neither cells nor anchor and raises nothing,
        // whatever the additive and range flags say.
        const bool inside = k.cell >= 0 && k.cell < 21;
        EXPECT_EQ(c.Anchor(), inside ? k.cell : k.anchor) << k.what;
        EXPECT_EQ(changes.count, inside ? 1 : 0) << k.what;
    }
}

TEST(CompositionTest, TheStateToken) {
    Composition c = New();
    AddSheets(c, 1);
    c.Selection({9, 2});
    c.SelectPages({c.PageIds()[1], c.PageIds()[0]});
    c.SelectedSource() = "s";
    c.MarkedSources() = {"b", "a"};
    c.Quantities() = {{"z", 2}, {"y", 10}};
    // The token lists marked pages in sorted order, while page ids are generated and may come in
    // another, so the expected text has to sort them. Cells, marked sources and quantities were
    // likewise given out of order and are expected sorted.
    std::vector<std::string> pages = c.PageIds();
    std::sort(pages.begin(), pages.end());
    EXPECT_EQ(c.OperationContext(),
              "1|" + c.PageIds()[0] + "|2,9|" + pages[0] + "," + pages[1] + "|s|a,b|y:10;z:2");
}

// Marks are no edit (no revision, no undo step), but what acts on the marked sheets
// subscribes to the changes: a different set of marks raises one, the same set none.
TEST(CompositionTest, MarkingSheetsRaisesAChangeOnlyWhenTheMarksDiffer) {
    Composition c = New();
    AddSheets(c, 2);
    const std::vector<std::string> ids = c.PageIds();
    const int64_t revision = c.Revision();
    const size_t undo = c.UndoCount();
    test::ChangeCounter changes(c);
    // The cases build on each other: each starts with the marks the previous one left, so their
    // order matters. Unknown ids are dropped before the comparison, which is why asking for ids[0]
    // and "not a sheet" after ids[0] alone raises nothing.
    const struct {
        std::set<std::string> asked;
        std::set<std::string> kept;
        int raised;
    } cases[] = {
        {{ids[0]}, {ids[0]}, 1},
        {{ids[0], "not a sheet"}, {ids[0]}, 0},
        {{ids[2], ids[1]}, {ids[1], ids[2]}, 1},
        {{ids[1], ids[2]}, {ids[1], ids[2]}, 0},
        {{}, {}, 1},
        {{"not a sheet"}, {}, 0},
    };
    for (const auto& each : cases) {
        const int before = changes.count;
        c.SelectPages(each.asked);
        EXPECT_EQ(c.SelectedPages(), each.kept) << each.asked.size();
        EXPECT_EQ(changes.count - before, each.raised) << each.asked.size();
    }
    EXPECT_EQ(c.Revision(), revision);
    EXPECT_EQ(c.UndoCount(), undo);
}

TEST(CompositionTest, TheAnchorStaysOnTheSheetAndRaisesNothing) {
    Composition c(test::kValidator);
    test::ChangeCounter changes(c);
    const int64_t revision = c.Revision();
    // Each pair is the cell asked for and the anchor afterwards, run in order on one composition.
    // 21 and -1 lie outside the sheet and leave the 20 set just before them.
    for (const auto& [cell, anchor] : std::vector<std::pair<int32_t, int32_t>>{
             {5, 5}, {20, 20}, {21, 20}, {-1, 20}, {0, 0}}) {
        c.SetAnchor(cell);
        EXPECT_EQ(c.Anchor(), anchor) << cell;
    }
    EXPECT_EQ(changes.count, 0);
    EXPECT_EQ(c.Revision(), revision);
    // Unlike a click, setting the anchor selects no cell.
    EXPECT_TRUE(c.SelectedCells().empty());
}

}  // namespace
}  // namespace daduz
