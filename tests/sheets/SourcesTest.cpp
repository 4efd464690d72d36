// Sources and sheets of a composition: adding (in front, focused, hidden ids forgotten),
// dropping what nothing uses, removing and hiding, publishing for a print run; adding,
// duplicating and deleting sheets; merging other compositions in.
#include <gtest/gtest.h>

#include "core/base/Guid.h"
#include "core/json/ValueRules.h"
#include "sheets/Composition.h"
#include "sheets/SheetsTestSupport.h"

namespace daduz {
namespace {

using test::ExpectRefusedUnchanged;
using test::Id;
using test::Parse;

// Checks how a Composition changes its lists of sources and sheets, and what it leaves alone when
// it refuses. Add puts a 58 × 40 native label in, with the title also used as the source's name,
// so the title "bad" brings out the validator's refusal. SourceIds and Hidden read the outcome
// back from the composition, while ExpectRefusedUnchanged compares its whole state around an
// operation that must have no effect. Edit is used where a test needs a tree that the ordinary
// operations would not produce directly. Each test builds its own composition, so the tests may
// run in any order.
std::string Add(Composition& c, const std::string& title, const std::string& category = "native",
                const std::optional<std::string>& id = std::nullopt,
                const std::optional<std::string>& key = std::nullopt) {
    // AddSource takes the key before the id, while this helper takes the id first. Both are
    // optional strings, so swapping them would still compile.
    return c.AddSource(test::Label(58, 40, title), title, std::nullopt, category, key, id);
}

// The ids come in list order, front first, so comparing the vectors checks the position of the
// sources too.
std::vector<std::string> SourceIds(const Composition& c) {
    std::vector<std::string> ids;
    for (const JsonValue* s : c.CurrentSources()) {
        ids.push_back(ValueRules::S(*s, "id"));
    }
    return ids;
}

// "none" means that the tree has no such member, which differs from an empty list, written "[]".
std::string Hidden(const Composition& c) {
    const JsonValue* h = c.Tree().Find("hiddenSourceIDs");
    return h != nullptr ? test::Text(*h) : "none";
}

TEST(SourcesTest, AddingPutsTheSourceInFrontAndFocusesIt) {
    Composition c(test::kValidator);
    const std::string a = Add(c, "A");
    // The id was left out, so it is generated. The round trip through Guid shows that it is
    // already in the spelling Hyphenated gives.
    EXPECT_EQ(a, Guid::ParseHyphenated(a)->Hyphenated());
    EXPECT_EQ(SourceIds(c), std::vector<std::string>{a});
    EXPECT_EQ(c.SelectedSource(), a);
    EXPECT_EQ(c.MarkedSources(), std::set<std::string>{a});
    EXPECT_EQ(c.Quantities().at(a), 1);
    // The whole object is compared as text, so a missing or extra member fails as well. The name
    // and document title replace the helper's defaults, and a source without a file carries an
    // explicit null path rather than no member.
    JsonValue expected = test::SourceObject(a, 58, 40);
    expected.Set("name", JsonValue::String("A"));
    expected.Set("document", test::Label(58, 40, "A"));
    expected.Set("sourceFilePath", JsonValue::Null());
    EXPECT_EQ(test::Text(*c.CurrentSources()[0]), test::Text(expected));

    const std::string b =
        c.AddSource(test::Label(10, 20), "B", "/tmp/b.pdf", "pdf", "tab-1", std::nullopt);
    // The newer source goes before the older one, and the mark moves to it instead of being added
    // to the first.
    EXPECT_EQ(SourceIds(c), (std::vector<std::string>{b, a}));
    EXPECT_EQ(c.MarkedSources(), std::set<std::string>{b});
    EXPECT_EQ(ValueRules::S(*c.CurrentSources()[0], "kind"), "PDF");
    EXPECT_EQ(ValueRules::S(*c.CurrentSources()[0], "sourceFilePath"), "/tmp/b.pdf");
    EXPECT_EQ(c.WorkspaceLinks().at("tab-1"), b);
    // The kind shown is derived from the category: "pdf" gave "PDF" above, and "raster" gives the
    // word for an image.
    Add(c, "C", "raster");
    EXPECT_EQ(ValueRules::S(*c.CurrentSources()[0], "kind"), "Изображение");

    // The validator's refusal, and an id the format refuses, change nothing.
    ExpectRefusedUnchanged(
        c, [&] { Add(c, "bad"); }, "INVALID_DOCUMENT: title");
    // The id of a source already in the list is refused; it does not replace that source.
    ExpectRefusedUnchanged(
        c, [&] { Add(c, "D", "native", a); }, "Повторный источник");
    ExpectRefusedUnchanged(
        c, [&] { Add(c, "D", "native", "d1"); }, "Неверный идентификатор: id");
}

TEST(SourcesTest, AddingAHiddenSourceBringsItBack) {
    Composition c(test::kValidator);
    c.Edit([](JsonValue& tree, std::vector<std::string>&) {
        // Three ids are hidden: the one the new source will take, an unrelated one, and the one
        // test::Label writes into its documents. Adding must remove the first and third and keep
        // the second.
        tree.Set("hiddenSourceIDs", Parse(R"([")" + Id(1) + R"(",")" + Id(2) + R"(",")" +
                                          "9a8b7c6d-5e4f-4a3b-8c2d-1e0f9a8b7c6d" + R"("])"));
    });
    // The accessor returns a reference to the live set, so this assignment changes the composition
    // itself.
    c.HiddenWorkspaceKeys() = {"tab-2"};
    Add(c, "A", "native", Id(1), "tab-2");  // its own id and its document's are forgotten
    EXPECT_EQ(Hidden(c), "[\"" + Id(2) + "\"]");
    EXPECT_TRUE(c.HiddenWorkspaceKeys().empty());
}

TEST(SourcesTest, DroppingAndRemoving) {
    Composition c(test::kValidator);
    const std::string a = Add(c, "A"), b = Add(c, "B"), d = Add(c, "D");
    c.Edit([&](JsonValue& tree, std::vector<std::string>&) {
        // Placements are keyed by the cell index as text. This one names a as its source, which is
        // what counts as using it.
        test::SheetAt(tree, 0).Find("placements")->Set("0", test::Placed(Id(50), 58, 40, a));
        // The selection is also stored in the tree, so the test can check that the stored value
        // follows when d goes.
        tree.Set("selectedSourceID", JsonValue::String(d));
    });
    // One link leads to b and the other to an id that no source has, to tell which keys a removal
    // hides.
    c.WorkspaceLinks() = {{"tab-b", b}, {"tab-x", Id(77)}};

    // Nothing to drop: no edit, no notification.
    ExpectRefusedUnchanged(
        c,
        [&] {
            // a is placed on a sheet and Id(99) is no source, so neither request has anything to
            // do.
            c.DropUnplacedSources({a, Id(99)});
        },
        "no error");
    c.DropUnplacedSources({a, d});  // a is placed, so only d goes
    EXPECT_EQ(SourceIds(c), (std::vector<std::string>{b, a}));
    // d was selected and is gone, so the selection falls to b, the first source left, both in the
    // composition and in the tree.
    EXPECT_EQ(c.SelectedSource(), b);
    EXPECT_EQ(ValueRules::S(c.Tree(), "selectedSourceID"), b);
    EXPECT_FALSE(c.Quantities().contains(d));

    ExpectRefusedUnchanged(
        c, [&] { c.RemoveSources({}, std::nullopt); }, "no error");
    // The second argument names further ids to hide along with the removed source, even though
    // Id(3) was never in the list.
    c.RemoveSources({b}, std::vector<std::string>{Id(3)});
    EXPECT_EQ(SourceIds(c), std::vector<std::string>{a});
    EXPECT_EQ(c.SelectedSource(), a);
    std::vector<std::string> hidden = {b, Id(3)};
    // b is generated, so its place relative to Id(3) is not known beforehand; the expected list is
    // sorted because the hidden ids are kept in order.
    std::sort(hidden.begin(), hidden.end());
    EXPECT_EQ(Hidden(c), "[\"" + hidden[0] + "\",\"" + hidden[1] + "\"]");
    // "tab-b" is hidden because its link leads to the removed b; "tab-x" leads elsewhere and stays
    // visible.
    EXPECT_EQ(c.HiddenWorkspaceKeys(), std::set<std::string>{"tab-b"});
    EXPECT_EQ(c.WorkspaceLinks().size(), 2u);  // the links stay
    // Unlike dropping, removing takes a out although cell 0 still uses it. With no source left the
    // stored selection becomes null, and the member remains.
    c.RemoveSources({a}, std::nullopt);
    EXPECT_FALSE(c.SelectedSource());
    EXPECT_TRUE(c.Tree().Find("selectedSourceID")->IsNull());
}

TEST(SourcesTest, RemovingASourceHiddenInOtherCaseKeepsOneHiddenId) {
    // A file may spell a hidden id in upper case; the removed source's id is the same GUID.
    const std::string upper = "ABCDEF01-2345-4678-9ABC-DEF012345678";
    const std::string lower = "abcdef01-2345-4678-9abc-def012345678";
    JsonValue tree = test::Tree(1);
    tree.Find("imported")->Push(test::SourceObject(lower, 58, 40));
    tree.Set("hiddenSourceIDs", Parse("[\"" + upper + "\"]"));
    Composition c = Composition::FromTree(std::move(tree), test::kValidator);
    // The ids match as GUIDs, not as text, so nothing is added and the file's own spelling is
    // kept.
    c.RemoveSources({lower}, std::nullopt);
    EXPECT_TRUE(c.CurrentSources().empty());
    EXPECT_EQ(Hidden(c), "[\"" + upper + "\"]");
}

TEST(SourcesTest, PublishingForAPrintRun) {
    Composition c(test::kValidator);
    const std::string a = Add(c, "A");
    // These are the nearest values outside the accepted range of 1 to 999'999; the upper end
    // itself is published below.
    for (const int q : {0, 1'000'000}) {
        ExpectRefusedUnchanged(
            c,
            [&] {
                // The first item is valid and the second is not, so an unchanged state shows that
                // nothing is published until the whole batch has been checked.
                c.PublishSources({{test::Label(58, 40), "ok", 1}, {test::Label(58, 40), "x", q}});
            },
            "Неверное количество");
    }
    ExpectRefusedUnchanged(
        c,
        [&] {
            c.PublishSources({{test::Label(1, 1, "bad"), "x", 1}});
        },
        "INVALID_DOCUMENT: title");
    // Publishing appends in the order given and leaves the selection and marks alone, whereas
    // AddSource puts its source in front and focuses it.
    c.PublishSources({{test::Label(58, 40), "P", 999'999}, {test::Label(40, 58), "Q", 2}});
    const std::vector<std::string> ids = SourceIds(c);
    ASSERT_EQ(ids.size(), 3u);
    EXPECT_EQ(ids[0], a);  // appended
    EXPECT_EQ(c.Quantities().at(ids[1]), 999'999);
    EXPECT_EQ(c.Quantities().at(ids[2]), 2);
    EXPECT_EQ(c.SelectedSource(), a);
    EXPECT_EQ(c.MarkedSources(), std::set<std::string>{a});
    EXPECT_EQ(ValueRules::N(*c.CurrentSources()[2], "sourceWidthMM"), 40);
}

TEST(SourcesTest, AddingDuplicatingAndDeletingSheets) {
    Composition c(test::kValidator);
    c.Edit([](JsonValue& tree, std::vector<std::string>&) {
        JsonValue& sheet = test::SheetAt(tree, 0);
        // The sheet gets both format settings and contents, because a new sheet must take over the
        // first and not the second.
        sheet.Set("landscape", JsonValue::Bool(true));
        sheet.Set("printsCutBorder", JsonValue::Bool(true));
        sheet.Find("placements")->Set("1", test::Placed(Id(1)));
        sheet.Set("blockedIndices", Parse("[2]"));
    });
    c.AddPage();
    EXPECT_EQ(c.ActiveIndex(), 1);
    // This is a copy of the sheet, so emptying it does not touch the composition. It is the
    // expected blank: same format, no placements, no blocked cells.
    JsonValue blank = c.Tree().Find("sheets")->Items()[0];
    blank.Set("placements", JsonValue::MakeObject());
    blank.Set("blockedIndices", JsonValue::MakeArray());
    EXPECT_EQ(test::Text(c.CurrentSheet()), test::Text(blank));
    c.AddPage();
    c.AddPage();
    // With true the scope is the active sheet alone, with false it is the whole composition.
    EXPECT_EQ(c.Scope(true), std::vector<int32_t>{3});
    EXPECT_EQ(c.Scope(false), (std::vector<int32_t>{0, 1, 2, 3}));

    // Sheets 0 and 2 of 4: copies at 3 and 4, the last copy active, the selection cleared.
    const std::vector<std::string> before = c.PageIds();
    c.SelectPages({before[0], before[2]});
    c.DuplicatePages();
    ASSERT_EQ(c.PageIds().size(), 6u);
    EXPECT_EQ(c.ActiveIndex(), 4);
    EXPECT_TRUE(c.SelectedPages().empty());
    // The copies go in after the last selected sheet, index 2, so the old sheet 3 moves to index
    // 5.
    EXPECT_EQ(c.PageIds()[5], before[3]);
    EXPECT_NE(c.PageIds()[3], before[0]);
    const JsonValue& copy = *test::Placements(c, 3).Find("1");
    // A copied placement needs an id of its own, or two placements in one composition would share
    // it.
    EXPECT_NE(ValueRules::S(copy, "id"), Id(1));
    EXPECT_TRUE(Guid::ParseHyphenated(ValueRules::S(copy, "id")));
    EXPECT_EQ(test::Text(*c.Tree().Find("sheets")->Items()[3].Find("blockedIndices")), "[2]");

    // Deleting every sheet leaves one blank of the active sheet's format.
    std::set<std::string> all(c.PageIds().begin(), c.PageIds().end());
    c.SelectPages(all);
    // A cell is selected first so that the empty selection checked at the end is a result of the
    // deletion.
    c.Selection({0});
    c.DeletePages();
    ASSERT_EQ(c.PageIds().size(), 1u);
    EXPECT_FALSE(all.contains(c.PageIds()[0]));
    // The six sheets share one format, so this blank is expected whichever of them was active.
    EXPECT_EQ(test::Text(c.CurrentSheet()), test::Text(blank));
    EXPECT_TRUE(c.SelectedPages().empty());
    EXPECT_TRUE(c.SelectedCells().empty());
}

TEST(SourcesTest, NoMoreThan512Sheets) {
    Composition c(test::kValidator);
    // The callback must keep the page ids in step with the sheets: one sheet exists already, and
    // 511 more with 511 ids make 512.
    c.Edit([](JsonValue& tree, std::vector<std::string>& ids) {
        for (int i = 1; i < 512; ++i) {
            tree.Find("sheets")->Push(SheetLayout::Empty());
            ids.push_back(Id(i));
        }
    });
    // The limit is reported differently by the two operations: adding has its own message, while
    // duplicating gives the general one for an unsupported layout.
    ExpectRefusedUnchanged(
        c, [&] { c.AddPage(); }, "Более 512 листов");
    ExpectRefusedUnchanged(
        c, [&] { c.DuplicatePages(); }, "Неподдерживаемая компоновка");
}

TEST(SourcesTest, ImportingOtherCompositions) {
    JsonValue file = test::Tree(2);
    test::SheetAt(file, 0).Find("placements")->Set("0", test::Placed(Id(1)));
    test::SheetAt(file, 1).Find("placements")->Set("0", test::Placed(Id(2)));
    file.Find("imported")->Push(test::SourceObject(Id(100), 58, 40));
    // Id(100) is both a source of this file and hidden in it. Import resolves that in favour of
    // the source, so only Id(7) stays hidden.
    file.Set("hiddenSourceIDs", Parse("[\"" + Id(100) + "\",\"" + Id(7) + "\"]"));
    file.Set("selectedSourceID", JsonValue::String(Id(100)));

    Composition c(test::kValidator);
    c.Import({file});
    // The untouched start sheet is replaced.
    ASSERT_EQ(c.PageIds().size(), 2u);
    // Nothing in the composition has this id yet, so the first import keeps it; the second must
    // replace it.
    EXPECT_EQ(ValueRules::S(*test::Placements(c, 0).Find("0"), "id"), Id(1));
    EXPECT_EQ(c.SelectedSource(), Id(100));
    EXPECT_EQ(Hidden(c), "[\"" + Id(7) + "\"]");
    // The file's stored selection is not taken into the tree, although the composition does select
    // that source.
    EXPECT_EQ(c.Tree().Find("selectedSourceID"), nullptr);

    // The same file again: its sheets twice with fresh placement ids, one copy of its source.
    c.Import({file});
    ASSERT_EQ(c.PageIds().size(), 4u);
    EXPECT_NE(ValueRules::S(*test::Placements(c, 2).Find("0"), "id"), Id(1));
    EXPECT_EQ(ValueRules::S(*test::Placements(c, 3).Find("0"), "id").size(), 36u);
    EXPECT_EQ(c.CurrentSources().size(), 1u);

    // A source whose id another writer spelt in upper case is the same source.
    JsonValue lower = test::Tree(1), upper = test::Tree(1);
    lower.Find("imported")
        ->Push(test::SourceObject("abcdef01-2345-4678-9abc-def012345678", 58, 40));
    upper.Find("imported")
        ->Push(test::SourceObject("ABCDEF01-2345-4678-9ABC-DEF012345678", 40, 58));
    Composition merged(test::kValidator);
    merged.Import({lower, upper});
    ASSERT_EQ(merged.CurrentSources().size(), 1u);
    // The width tells which copy won: the later one is 40 × 58, the earlier 58 × 40, so the later
    // import replaces the source.
    EXPECT_EQ(ValueRules::N(*merged.CurrentSources()[0], "sourceWidthMM"), 40);

    // An invalid tree among them is refused before anything changes.
    JsonValue broken = file;
    broken.Set("version", JsonValue::Integer(3));
    ExpectRefusedUnchanged(
        c,
        [&] {
            // The valid file comes first, so merging one file at a time would already have changed
            // the composition before the broken one was reached.
            c.Import({file, broken});
        },
        "Неподдерживаемая компоновка");
}

}  // namespace
}  // namespace daduz
