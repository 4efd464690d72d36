// The sidebar's command table and cell menu, the paste check of the clipboard's bytes, the
// consent to shrink with its stale-state guards, and reading files for an import.
#include "sheetviews/SheetGridCommands.h"

#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>

#include "core/base/Executor.h"
#include "sheets/SheetCells.h"
#include "sheetviews/CompositionImport.h"
#include "sheetviews/SheetConsent.h"
#include "sheetviews/SheetViewsTestSupport.h"

namespace daduz {
namespace {

using A = SheetGridCommands::Action;

// Checks the sidebar's logic without a window: command names become actions, a composition's state
// decides which menu items are enabled, and clipboard bytes are tested before a paste is offered.
// The consent tests run an operation that would shrink labels, answer its question through a
// coroutine, and check that a yes is honoured only for the composition the question was about. The
// import test reads a mixed set of files and separates the usable ones from the problems. Within a
// test the selection and placements carry over from step to step, so the order of the calls
// matters.
TEST(SheetGridCommands, TableAndRouting) {
    // Action and routing are independent. "auto" has an action yet is not routed, while
    // "grid.unknown" is routed with no action. Names are case-sensitive, so "Grid.place" is
    // neither.
    struct Case {
        std::string name;
        A action;
        bool routed;
    } cases[] = {
        {"grid.place", A::Place, true},         {"grid.add", A::AddFromTab, true},
        {"all", A::SelectAll, true},            {"grid.all", A::SelectAll, true},
        {"grid.free", A::SelectFree, true},     {"sheet.resetSelection", A::Deselect, true},
        {"grid.deselect", A::Deselect, true},   {"delete", A::Clear, true},
        {"delete-key", A::Clear, true},         {"grid.clear", A::Clear, true},
        {"grid.clearAll", A::ClearAll, true},   {"auto", A::AutomaticOn, false},
        {"automatic.enable", A::AutomaticOn, false},
        {"automatic.disable", A::AutomaticOff, false},
        {"cut", A::Clipboard, true},            {"paste", A::Clipboard, true},
        {"undo", A::Undo, true},                {"redo", A::Redo, true},
        {"grid.unknown", A::None, true},        {"Grid.place", A::None, false},
        {"print", A::None, false},              {"", A::None, false},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(SheetGridCommands::Of(c.name), c.action) << c.name;
        EXPECT_EQ(SheetGridCommands::Routed(c.name), c.routed) << c.name;
    }
}

TEST(SheetGridCommands, FreeCellsAndQuestions) {
    Composition c(test::kValidator);
    // The call is needed for what it leaves in the composition: a marked source, which
    // PlaceSelected then puts in the selected cells.
    const std::string id = test::MarkedSource(c);
    std::vector<int32_t> all;
    for (int32_t i = 0; i < 21; ++i) {
        all.push_back(i);
    }
    c.Selection({0, 1});
    c.PlaceSelected(false);
    c.Selection({2});
    c.Block(true);
    const auto free = SheetGridCommands::FreeCells(c.CurrentSheet());
    // The default sheet has 21 cells; two are taken and one is blocked, which leaves 18, the first
    // of them at index 3.
    EXPECT_EQ(free.size(), 18u);
    EXPECT_EQ(free.front(), 3);
    c.Selection(free);
    c.PlaceSelected(false);
    EXPECT_TRUE(SheetGridCommands::FreeCells(c.CurrentSheet()).empty());

    // The reason and the ending are joined into one sentence, so dots closing the reason are
    // trimmed: "50%..." followed by ". Уменьшить" gives a single dot, as the next check shows.
    EXPECT_EQ(SheetGridCommands::Reduction("Масштаб 80%", ". Уменьшить и разместить?"),
              "Этикетка не помещается в ячейку.\nМасштаб 80%. Уменьшить и разместить?");
    EXPECT_EQ(SheetGridCommands::Reduction("Уменьшение до 50%...", ". Уменьшить содержимое?"),
              "Этикетка не помещается в ячейку.\nУменьшение до 50%. Уменьшить содержимое?");
    EXPECT_EQ(SheetGridCommands::ClearQuestion(true),
              "Очистить все ячейки листа, включая блокировки?");
    EXPECT_EQ(SheetGridCommands::ClearQuestion(false),
              "Очистить выбранные ячейки, включая блокировки?");
}

// Maps command names to their enabled state, leaving separators out. Indexing the map with a name
// the menu does not have gives false, so a positive check is what proves that an item exists.
std::map<std::string, bool> Enabled(const std::vector<SidebarCellMenu::Item>& items) {
    std::map<std::string, bool> out;
    for (const auto& i : items) {
        if (!i.Separator) {
            out[i.Command] = i.Enabled;
        }
    }
    return out;
}

TEST(SidebarCellMenu, EnablingFollowsTheSelection) {
    Composition c(test::kValidator);
    const std::string id = test::MarkedSource(c);
    const std::vector<WorkspaceSource> tabs{{test::Id(1), std::nullopt, test::Id(2), "Вкладка", 1}};

    // Nothing selected on an empty sheet.
    auto e = Enabled(SidebarCellMenu::Items(c, true, tabs, false));
    // A document is open, so it is the empty selection that disables placing, from the document
    // and from the tabs alike.
    EXPECT_FALSE(e["grid.place"]);
    EXPECT_FALSE(e["tabs"]);
    EXPECT_TRUE(e["grid.free"]);
    EXPECT_TRUE(e["grid.all"]);
    EXPECT_FALSE(e["grid.deselect"]);
    EXPECT_FALSE(e["cut"]);
    // Clearing the whole sheet needs something to clear, and this sheet is empty.
    EXPECT_FALSE(e["grid.clearAll"]);

    // A placed automatic label selected with a blocked cell.
    c.Selection({0});
    c.PlaceSelected(false);
    c.Selection({1});
    c.Block(true);
    // The mixed selection lets commands for the label and for the blocked cell be enabled
    // together.
    c.Selection({0, 1});
    e = Enabled(SidebarCellMenu::Items(c, false, tabs, true));
    EXPECT_FALSE(e["grid.place"]) << "no document open";
    // Placing from another tab depends on the tabs and the selection, not on a document being
    // open.
    EXPECT_TRUE(e["tabs"]);
    EXPECT_TRUE(e["grid.unlock"]);
    // The placed label still rotates automatically, so the menu offers to switch that off and not
    // on.
    EXPECT_TRUE(e["automatic.disable"]);
    EXPECT_FALSE(e["automatic.enable"]);
    EXPECT_TRUE(e["grid.rotateLeft"]);
    EXPECT_TRUE(e["copy"]);
    EXPECT_TRUE(e["paste"]);
    EXPECT_TRUE(e["grid.clear"]);
    EXPECT_TRUE(e["grid.clearAll"]);

    // A manual rotation turns the switch around; no tabs, no submenu.
    c.Rotate(1, false, true);
    e = Enabled(SidebarCellMenu::Items(c, true, {}, false));
    EXPECT_TRUE(e["automatic.enable"]);
    EXPECT_FALSE(e["automatic.disable"]);
    // The selection is the same as before, so it is the empty list of tabs that disables the
    // submenu.
    EXPECT_FALSE(e["tabs"]);
    EXPECT_FALSE(e["paste"]);

    // Only the blocked cell selected: nothing usable.
    c.Selection({1});
    e = Enabled(SidebarCellMenu::Items(c, true, tabs, false));
    EXPECT_FALSE(e["grid.place"]);
    // The cell is already blocked, so blocking is off. Clearing stays on because it removes blocks
    // too.
    EXPECT_FALSE(e["grid.lock"]);
    EXPECT_TRUE(e["grid.unlock"]);
    EXPECT_FALSE(e["copy"]);
    EXPECT_TRUE(e["grid.clear"]);

    // Every cell placed (one blocked): "Выбрать свободные" is off.
    c.Selection({1});
    // Cell 1 is unblocked first so that it can take a label; with cell 0 already filled, cells 1
    // to 20 complete the sheet.
    c.Block(false);
    std::vector<int32_t> rest;
    for (int32_t i = 1; i < 21; ++i) {
        rest.push_back(i);
    }
    c.Selection(rest);
    c.PlaceSelected(false);
    c.Selection({5});
    c.Block(true);
    EXPECT_FALSE(Enabled(SidebarCellMenu::Items(c, true, tabs, false))["grid.free"]);

    const auto items = SidebarCellMenu::Items(c, true, tabs, false);
    EXPECT_EQ(items.front().Caption, "Разместить текущую этикетку");
    // The second item is the submenu and carries the tabs as they were passed in.
    EXPECT_EQ(items[1].Tabs, tabs);
    for (const auto& i : items) {
        if (i.Command == "cut") {
            EXPECT_EQ(i.Hint, "Ctrl+X");
        }
    }
}

TEST(SidebarCellMenu, PasteCheck) {
    Composition c(test::kValidator);
    const std::string id = test::MarkedSource(c);
    c.Selection({0, 1});
    c.PlaceSelected(false);
    c.Selection({0, 1});
    const std::optional<std::string> copied = SheetCells::Document(c);
    ASSERT_TRUE(copied.has_value());
    const std::string good = *copied;
    // The unmodified bytes must pass first; otherwise the variants below could be refused for a
    // reason they share.
    ASSERT_TRUE(SidebarCellMenu::PasteAvailable(good));

    // The variants differ from the good document in one member, so a refusal can be traced to that
    // member.
    JsonValue v2 = test::Parse(good);
    v2.Set("version", JsonValue::Integer(2));
    JsonValue empty = test::Parse(good);
    empty.Set("cells", JsonValue::MakeArray());
    JsonValue other = test::Parse(good);
    other.Set("format", JsonValue::String("application/json"));
    std::string big = good;
    // Spaces before the last character keep the JSON valid, so size alone decides. The padding is
    // the limit plus one minus the present size, which makes the text exactly one byte too long.
    big.insert(big.size() - 1, std::string(SheetCells::kMaxBytes + 1 - good.size(), ' '));
    ASSERT_EQ(big.size(), SheetCells::kMaxBytes + 1);
    std::string atCap = good;
    // The same padding with one space fewer lands exactly on the limit, which is still accepted.
    atCap.insert(atCap.size() - 1, std::string(SheetCells::kMaxBytes - good.size(), ' '));
    struct Case {
        std::string name;
        std::string bytes;
        bool available;
    };
    const std::vector<Case> cases{
        {"empty", std::string(), false},
        {"version 2", test::Text(v2), false},
        {"no cells", test::Text(empty), false},
        {"another format", test::Text(other), false},
        {"4 MiB + 1", big, false},
        {"4 MiB", atCap, true},
        {"not JSON", "cells", false},
        {"duplicate keys", R"({"version":1,"version":1})", false},
    };
    // No value means that the clipboard holds nothing of this kind, unlike the empty string among
    // the cases.
    EXPECT_FALSE(SidebarCellMenu::PasteAvailable(std::nullopt));
    for (const Case& k : cases) {
        EXPECT_EQ(SidebarCellMenu::PasteAvailable(k.bytes), k.available) << k.name;
    }

    // The anchor must be selected and unblocked before the clipboard is looked at.
    c.Selection({3});
    c.ToggleCell(3, false, false);
    c.Selection({3});
    // The test does not fix where the anchor ends up after the toggle; it requires the answer to
    // agree with the anchor, given that cell 3 is selected and unblocked.
    EXPECT_EQ(SidebarCellMenu::AnchorTakesPaste(c), c.Anchor() == 3);
    c.Block(true);
    EXPECT_FALSE(SidebarCellMenu::AnchorTakesPaste(c));
    c.Selection({});
    EXPECT_FALSE(SidebarCellMenu::AnchorTakesPaste(c));
}

// A composition whose one source is a 100 × 70 label: in portrait its 58 × 40 cells want
// it shrunk.
struct Wide {
    // Upright, 100 × 70 in a 58 × 40 cell needs a scale of about 0.57 (40/70); turned, it needs
    // 0.4 (40/100). Neither way fits, so placing it has to ask.
    Wide() {
        id = test::MarkedSource(c, 100, 70, "Широкая");
        c.Selection({0});
    }
    Composition c{test::kValidator};
    std::string id;
};

TEST(SheetConsent, PlacingAsksOnceAndHonoursTheAnswer) {
    struct Case {
        const char* what;
        bool yes;
        bool changeMeanwhile;
        size_t placed;
    } cases[] = {
        {"agreed", true, false, 1},
        {"declined", false, false, 0},
        {"agreed after a change", true, true, 0},
    };
    for (const Case& k : cases) {
        // A new composition for each case keeps a label placed by one answer out of the next
        // count.
        Wide w;
        std::vector<std::string> asked;
        WorkQueue queue;
        // The answer is a coroutine lambda, whose captures live in the lambda and not in the
        // coroutine's frame. The locals it refers to must last until the task has ended, which
        // RunToEnd ensures by finishing it here.
        RunToEnd(queue, SheetConsent::Place(w.c, [&](std::string text) -> Task<bool> {
                     asked.push_back(text);
                     // The selection ends where it began, but cell 1 is now blocked. The
                     // composition is no longer the one asked about, so the yes places nothing.
                     if (k.changeMeanwhile) {
                         w.c.Selection({1});
                         w.c.Block(true);
                         w.c.Selection({0});
                     }
                     co_return k.yes;
                 }));
        ASSERT_EQ(asked.size(), 1u) << k.what;
        EXPECT_TRUE(asked[0].starts_with("Этикетка не помещается в ячейку.\n")) << asked[0];
        EXPECT_TRUE(asked[0].ends_with(". Уменьшить и разместить?")) << asked[0];
        // After a change Place simply leaves the sheet alone; Reduction, tested below, reports an
        // error in the same situation.
        EXPECT_EQ(test::Placements(w.c, 0).Size(), k.placed) << k.what;
    }
    // A label that fits asks nothing.
    Composition c(test::kValidator);
    const std::string id = test::MarkedSource(c, 58, 40, "Впору");
    c.Selection({0});
    WorkQueue queue;
    int asks = 0;
    RunToEnd(queue, SheetConsent::Place(c, [&](std::string) -> Task<bool> {
                 ++asks;
                 co_return true;
             }));
    EXPECT_EQ(asks, 0);
    EXPECT_EQ(test::Placements(c, 0).Size(), 1u);
}

TEST(SheetConsent, ReductionRefusesAStaleYes) {
    // A 58 × 40 label placed upright with its rotation fixed: in landscape's 40 × 58 cells
    // it would have to shrink.
    Wide w;
    Composition& c = w.c;
    // The 58 × 40 label becomes the marked source, so the next call places it and not the wide
    // one, in cell 0, which Wide left selected.
    const std::string id = test::MarkedSource(c, 58, 40, "Впору");
    c.PlaceSelected(false);
    c.Selection({0});
    // Rotating by hand ends the automatic rotation. Otherwise the label could turn to fit the
    // landscape cells and no question would arise.
    c.Rotate(0, false, false);
    // The operation takes the consent as its argument, so the same call serves for the attempt
    // that finds the problem and for the one made after a yes.
    const auto turn = [&](bool allow) { w.c.ChangeGeometry(nullptr, true, allow); };
    struct Case {
        const char* what;
        bool yes;
        bool changeMeanwhile;
        std::string error;
        bool turned;
    } cases[] = {
        {"declined", false, false, "no error", false},
        {"stale", true, true, "Компоновка изменилась; повторите действие", false},
        {"agreed", true, false, "no error", true},
    };
    struct Later {
        // The coroutine takes the operation by value, so its frame keeps a copy and does not
        // depend on the caller's lambda while it runs.
        static Task<void> Apply(std::function<void(bool)> apply, bool allow) {
            apply(allow);
            co_return;
        }
    };
    // Each case over the operation called in place and over the same one run as a task.
    for (const bool later : {false, true})
    for (const Case& k : cases) {
        const test::State before = test::StateOf(w.c);
        std::string text;
        WorkQueue queue;
        const SheetConsent::Ask ask = [&](std::string t) -> Task<bool> {
            text = t;
            if (k.changeMeanwhile) {
                // Moving the selection is enough to make the answer stale, even though the tree
                // stays the same, as the comparison below confirms.
                w.c.Selection({4});
            }
            co_return k.yes;
        };
        // A declined question is not an error and gives "no error"; a stale yes is reported with a
        // message.
        const std::string error = test::ErrorOf([&] {
            RunToEnd(queue, later ? SheetConsent::ReductionLater(
                                        w.c, [&](bool allow) { return Later::Apply(turn, allow); }, ask)
                                  : SheetConsent::Reduction(w.c, turn, ask));
        });
        EXPECT_EQ(error, k.error) << k.what;
        EXPECT_TRUE(text.ends_with(". Уменьшить содержимое?")) << text;
        EXPECT_EQ(w.c.CurrentSheet().Find("landscape")->AsBool(), k.turned) << k.what;
        if (!k.turned) {
            EXPECT_EQ(test::Text(w.c.Tree()), before.tree) << k.what;
        } else {
            // Takes the turn back, so the second pass of the outer loop starts from a portrait
            // sheet again.
            w.c.Undo(false);
        }
        // The stale case moved the selection to cell 4; the next case must start from cell 0.
        w.c.Selection({0});
    }
}

TEST(CompositionImport, EveryFileReadBeforeAnythingMerges) {
    test::TempFolder temp;
    const std::string good = std::string(DADUZ_TEST_DATA) + "/sheets/one-label.qxsheet";
    const std::string copy = temp.At("good.qxsheet");
    std::filesystem::copy_file(good, copy);
    test::WriteText(temp.At("damaged.qxsheet"), "{\"format\":");
    test::WriteText(temp.At("v3.qxsheet"),
                    R"({"format":"zid.eruvezadude.sheet","version":3,"sheets":[]})");
    ASSERT_EQ(::mkfifo(temp.At("pipe.qxsheet").c_str(), 0600), 0);
    // The link leads to the good copy, so it can be refused only for being a link.
    std::filesystem::create_symlink(copy, temp.At("link.qxsheet"));
    test::WriteText(temp.At("big.qxsheet"), "");
    // The file is one byte over the limit, made by extending it without writing data.
    ASSERT_EQ(::truncate(temp.At("big.qxsheet").c_str(), off_t(CompositionImport::kLimit) + 1), 0);

    // Reading goes on past a bad file: of the eight paths one is decoded and seven give a problem.
    const auto read = CompositionImport::Files(
        {copy, temp.At("damaged.qxsheet"), temp.At("v3.qxsheet"), temp.At("pipe.qxsheet"),
         temp.At("link.qxsheet"), temp.At("big.qxsheet"), "", temp.At("missing.qxsheet")},
        test::kValidator);
    EXPECT_EQ(read.Decoded.size(), 1u);
    ASSERT_EQ(read.Problems.size(), 7u);
    // The problems come in the order of the paths, so they are matched by position with the good
    // file left out.
    const char* names[] = {"damaged.qxsheet", "v3.qxsheet",  "pipe.qxsheet",
                           "link.qxsheet",    "big.qxsheet", "",
                           "missing.qxsheet"};
    for (size_t i = 0; i < 7; ++i) {
        EXPECT_TRUE(read.Problems[i].starts_with(std::string(names[i]) + ": "))
            << read.Problems[i];
        // The two extra characters are the colon and space, so a longer text proves that a reason
        // follows the name.
        EXPECT_GT(read.Problems[i].size(), std::string(names[i]).size() + 2) << read.Problems[i];
    }
    EXPECT_EQ(read.Problems[4], "big.qxsheet: Файл слишком большой");
    // An empty path has no file name, so its line begins with the colon.
    EXPECT_EQ(read.Problems[5], ": Локальный файл");
    // The number is the count of files that can still be imported; this 2 is a sample value,
    // unrelated to the result read above.
    EXPECT_EQ(CompositionImport::Question(2),
              "Не все компоновки можно импортировать.\nИмпортировать остальные: 2? Проблемы "
              "перечислены ниже.");
}

}  // namespace
}  // namespace daduz
