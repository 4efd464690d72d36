// Keeping a composition's sources in step with the open tabs: the debounced pass, edits
// reaching their source, closed tabs, one document in two tabs, removed sources that never
// come back, a same-file source taken over; and the data table behind a label source.
#include "sheetviews/SheetSources.h"

#include <chrono>

#include "data/TableData.h"
#include "sheetviews/SheetSourceSchedule.h"
#include "sheetviews/SheetViewsTestSupport.h"

namespace daduz {
namespace {

using test::Doc;
using test::FakeWorkspace;

// The document ids differ from the tab ids below in their first group, so an expected source id
// shows at once which of the two it was taken from.
const std::string kA = "aaaaaaaa-0000-4000-8000-000000000001";
const std::string kB = "bbbbbbbb-0000-4000-8000-000000000002";
// Tab identifiers are GUIDs too.
const std::string kTab1 = "cccccccc-0000-4000-8000-000000000001";
const std::string kTab2 = "cccccccc-0000-4000-8000-000000000002";
const std::string kTab9 = "cccccccc-0000-4000-8000-000000000009";

// The result points into the composition's own tree, so read it before the next change to the
// composition. It is null when no source carries the id, and the callers below dereference it only
// where an earlier check or pass has put the source there.
const JsonValue* SourceOf(const Composition& c, const std::string& id) {
    for (const JsonValue& s : c.Tree().Find("imported")->Items()) {
        if (ValueRules::S(s, "id") == id) {
            return &s;
        }
    }
    return nullptr;
}

// Newest first in the tree; compared as a set.
std::set<std::string> SourceIds(const Composition& c) {
    std::set<std::string> ids;
    for (const JsonValue& s : c.Tree().Find("imported")->Items()) {
        ids.insert(ValueRules::S(s, "id"));
    }
    return ids;
}

// A one-shot timer whose clock the test moves.
struct ManualTimer final : SheetSourceSchedule::Timer {
    // A restart overwrites the earlier due time, so each new call pushes the moment further out.
    void Start(std::chrono::milliseconds delay) override { due = now + delay; }
    void Stop() override { due.reset(); }
    // Moves the clock; fires the timer when it comes due.
    void Advance(std::chrono::milliseconds step, SheetSourceSchedule& schedule) {
        // Fires at most once per step, however far the clock jumps. The due time is not cleared
        // here: after a pass it is up to the schedule to stop the timer or to ignore a further
        // Fire.
        now += step;
        if (due && *due <= now) {
            schedule.Fire();
        }
    }
    std::chrono::milliseconds now{0};
    std::optional<std::chrono::milliseconds> due;
};

TEST(SheetSourceSchedule, OnePassAFifthOfASecondAfterTheLastChange) {
    ManualTimer timer;
    int passes = 0;
    SheetSourceSchedule schedule(timer, [&] { ++passes; });
    // The changes come at 0, 150, 300, 450 and 600 ms, each before the 200 ms of the previous one
    // are over. The loop ends at 750 with the pass due at 600 + 200 = 800, so 799 must still show
    // none and 800 exactly one.
    for (int key = 0; key < 5; ++key) {
        schedule.Schedule();
        timer.Advance(std::chrono::milliseconds(150), schedule);
    }
    EXPECT_EQ(passes, 0);
    timer.Advance(std::chrono::milliseconds(49), schedule);
    EXPECT_EQ(passes, 0);
    timer.Advance(std::chrono::milliseconds(1), schedule);
    EXPECT_EQ(passes, 1);
    timer.Advance(std::chrono::milliseconds(1000), schedule);
    EXPECT_EQ(passes, 1) << "one pass per scheduling";
}

TEST(SheetSources, EditsReachTheirSourceOnce) {
    Composition c(test::kValidator);
    FakeWorkspace w;
    w.Tabs.push_back({kTab1, "/labels/a.qx", Doc(kA, "Первая"), 1});
    SheetSources::Sync(c, w);
    // The document id was free, so the source takes it as its own, and the link records which tab
    // feeds it.
    ASSERT_EQ(SourceIds(c), std::set<std::string>{kA});
    EXPECT_EQ(c.WorkspaceLinks().at(kTab1), kA);
    const int64_t revision = c.Revision();

    // Unchanged: nothing happens.
    SheetSources::Sync(c, w);
    EXPECT_EQ(c.Revision(), revision);

    // The tab keeps generation 1, so the pass has to notice the change from the document itself.
    w.Tabs[0].Document = Doc(kA, "Переименована", 70, 30);
    SheetSources::Sync(c, w);
    const JsonValue& s = *SourceOf(c, kA);
    EXPECT_EQ(ValueRules::S(s, "name"), "Переименована");
    EXPECT_EQ(ValueRules::N(s, "sourceWidthMM"), 70);
    EXPECT_EQ(ValueRules::N(s, "sourceHeightMM"), 30);
    EXPECT_EQ(ValueRules::S(s, "sourceFilePath"), "/labels/a.qx");
    // New name, size and document count as one change together, not one revision per field.
    EXPECT_EQ(c.Revision(), revision + 1);
}

TEST(SheetSources, AnUnsavedDocumentIsRewrittenAsANoOp) {
    Composition c(test::kValidator);
    FakeWorkspace w;
    // Without a path there is no file to match on, so the second pass has to recognise its source
    // through the tab or the document.
    w.Tabs.push_back({kTab1, std::nullopt, Doc(kA, "Без файла"), 1});
    SheetSources::Sync(c, w);
    const int64_t revision = c.Revision();
    const size_t undo = c.UndoCount();
    SheetSources::Sync(c, w);
    EXPECT_EQ(c.Revision(), revision);
    // Passes run after every pause in typing; one that left an undo step behind would fill the
    // undo list with steps that change nothing.
    EXPECT_EQ(c.UndoCount(), undo);
}

TEST(SheetSources, ClosedTabsKeepOnlyPlacedSources) {
    Composition c(test::kValidator);
    FakeWorkspace w;
    w.Tabs.push_back({kTab1, "/a.qx", Doc(kA, "Размещена"), 1});
    w.Tabs.push_back({kTab2, "/b.qx", Doc(kB, "Не размещена"), 1});
    SheetSources::Sync(c, w);
    // Placing uses the marked source and the selected cells, so both are set before the call. Only
    // kA reaches a sheet; kB stays a source that no cell uses.
    c.SelectedSource() = kA;
    c.MarkedSources() = {kA};
    c.Selection({0});
    c.PlaceSelected(false);

    w.Tabs.clear();
    SheetSources::Sync(c, w);
    // Both tabs are gone, so both links go. kA survives because a cell still shows it, now without
    // a tab to update it.
    EXPECT_EQ(SourceIds(c), std::set<std::string>{kA});
    EXPECT_TRUE(c.WorkspaceLinks().empty());
}

TEST(SheetSources, OneDocumentInTwoTabsGivesTwoSources) {
    Composition c(test::kValidator);
    FakeWorkspace w;
    w.Tabs.push_back({kTab1, "/a.qx", Doc(kA, "Одна"), 1});
    w.Tabs.push_back({kTab2, "/a-copy.qx", Doc(kA, "Одна"), 1});
    SheetSources::Sync(c, w);
    // The first tab's source takes the document id. The second finds kA in use and falls back to
    // its tab id, which keeps the source ids unique.
    EXPECT_EQ(SourceIds(c), (std::set<std::string>{kA, kTab2}));
    EXPECT_EQ(c.WorkspaceLinks().at(kTab2), kTab2);
    // Closing the first tab keeps the second one's source; the first, unplaced, goes.
    w.Tabs.erase(w.Tabs.begin());
    SheetSources::Sync(c, w);
    EXPECT_EQ(SourceIds(c), std::set<std::string>{kTab2});
}

TEST(SheetSources, RemovedSourcesNeverComeBack) {
    Composition c(test::kValidator);
    FakeWorkspace w;
    w.Tabs.push_back({kTab1, "/a.qx", Doc(kA, "Убрана"), 1});
    SheetSources::Sync(c, w);
    // The tab is still open when its source is removed. The removal has to be remembered, or the
    // next pass would find a tab without a source and add it again.
    SheetSources::Remove(c, w, {kA});
    EXPECT_TRUE(SourceIds(c).empty());

    w.Tabs[0].Document = Doc(kA, "Правка после удаления");
    SheetSources::Sync(c, w);
    EXPECT_TRUE(SourceIds(c).empty());

    // The same document reopened in a new tab stays hidden by its document id.
    w.Tabs.clear();
    // This pass runs with no tabs at all, so nothing tied to kTab1 can help afterwards: under
    // kTab9 only the document id is left to recognise the removed source by.
    SheetSources::Sync(c, w);
    w.Tabs.push_back({kTab9, "/a.qx", Doc(kA, "Открыта снова"), 1});
    SheetSources::Sync(c, w);
    EXPECT_TRUE(SourceIds(c).empty());
}

TEST(SheetSources, ASameFileSourceIsTakenOver) {
    Composition c(test::kValidator);
    FakeWorkspace w;
    // Left from earlier in the run: a source of the same document and file, unlinked, its
    // id not the document's.
    const std::string earlier =
        c.AddSource(Doc(kA, "Ранее"), "Ранее", std::string("/a.qx"), "native", std::nullopt,
                    test::Id(7));
    w.Tabs.push_back({kTab1, "/a.qx", Doc(kA, "Теперь"), 1});
    SheetSources::Sync(c, w);
    // Document id and path both match, so the tab is linked to the existing source instead of
    // getting a second one. The source keeps its id, Id(7), and takes the new name.
    EXPECT_EQ(SourceIds(c), std::set<std::string>{earlier});
    EXPECT_EQ(c.WorkspaceLinks().at(kTab1), earlier);
    EXPECT_EQ(ValueRules::S(*SourceOf(c, earlier), "name"), "Теперь");

    // Another path is another file: a source of its own.
    Composition d(test::kValidator);
    d.AddSource(Doc(kA, "Ранее"), "Ранее", std::string("/other.qx"), "native", std::nullopt,
                test::Id(7));
    SheetSources::Sync(d, w);
    // Id(7) has neither a link nor a placement and still stays: being unplaced does not remove a
    // source by itself, losing its tab does.
    EXPECT_EQ(SourceIds(d), (std::set<std::string>{test::Id(7), kA}));
}

TEST(SheetSources, ResolveNeedsTheSameTabDocumentAndGeneration) {
    const std::vector<WorkspaceSource> tabs{{kTab1, std::nullopt, kA, "A", 3}};
    struct Case {
        WorkspaceSource source;
        bool found;
    } cases[] = {
        {{kTab1, std::nullopt, kA, "A", 3}, true},
        {{kTab1, std::nullopt, kA, "A", 2}, false},  // another document opened since
        {{kTab1, std::nullopt, kB, "A", 3}, false},
        {{kTab2, std::nullopt, kA, "A", 3}, false},  // the tab was closed
    };
    for (const Case& c : cases) {
        // ErrorOf gives the message of what was thrown, or "no error". The title is the same in
        // every case, so it decides nothing here.
        const std::string error = test::ErrorOf([&] { SheetSources::Resolve(tabs, c.source); });
        EXPECT_EQ(error, c.found ? "no error" : "Исходная вкладка закрыта или заменена.");
    }
}

TEST(SheetSourceTable, OnlyNativeLabelsThatUseARowedTable) {
    const TableData table =
        TableData::Make({"Название", "Цена"}, {{"Чай", "100"}, {"Кофе", "200"}}, {1, 2}, {});
    const TableData empty = TableData::Make({"Название"}, {}, {}, {});
    JsonValue bound = test::Label(58, 40);
    // The placeholder in the text and the column variable below belong together: the variable ties
    // the name in braces to a column of the table.
    bound.Set("elements", test::Parse(R"([{"id":"t","kind":"text","text":"{Название}"}])"));
    bound.Set("variables",
              test::Parse(R"([{"id":"1","name":"Название","kind":"column","column":"Название"}])"));
    // The conflicts are keyed by row index and written with 1 before 0, so taking the first one as
    // written would report "Строка 3" instead of "Строка 2".
    const TableData conflicted = table.WithJoin(
        table.SharedRowList(),
        std::make_shared<const TableData::ConflictMap>(TableData::ConflictMap{
            {1, "Строка 3: две строки справочника"}, {0, "Строка 2: две строки справочника"}}),
        nullptr);
    const auto source = [](const std::string& category, JsonValue doc) {
        JsonValue s = test::SourceObject(test::Id(1), 58, 40, category);
        s.Set("document", std::move(doc));
        return s;
    };
    // Each case that finds nothing breaks one condition and keeps the others, so a failure points
    // at the condition that was lost.
    struct Case {
        std::string name;
        JsonValue source;
        const TableData* table;
        bool found;
    } cases[] = {
        {"pdf", source("pdf", bound), &table, false},
        {"raster", source("raster", bound), &table, false},
        {"no document", source("native", JsonValue::String("x")), &table, false},
        {"no table", source("native", bound), nullptr, false},
        {"no rows", source("native", bound), &empty, false},
        {"no bound column", source("native", test::Label(58, 40)), &table, false},
        {"bound", source("native", bound), &table, true},
    };
    for (const Case& c : cases) {
        // Null means that the label has no rows to fill it, which is not an error; the lookup may
        // return null as well.
        const TableData* got =
            SheetSourceTable::Of(c.source, [&](const JsonValue&) { return c.table; });
        EXPECT_EQ(got != nullptr, c.found) << c.name;
    }
    // A join conflict is the one failure: the lowest conflicting row's.
    const JsonValue s = source("native", bound);
    EXPECT_EQ(test::ErrorOf([&] {
                  SheetSourceTable::Of(s, [&](const JsonValue&) { return &conflicted; });
              }),
              "Строка 2: две строки справочника");
    // The rows are the label filled in from each row, in order.
    const auto rows = SheetSourceTable::Rows(s, [&](const JsonValue&) { return &table; });
    ASSERT_NE(rows, nullptr);
    ASSERT_EQ(rows->Count(), 2);
    // Document indices start at 0, so 1 is the second row, and {Название} has become its "Кофе".
    EXPECT_EQ(ValueRules::S(rows->Document(1).Find("elements")->Items().at(0), "text"), "Кофе");
}

}  // namespace
}  // namespace daduz
