/*
 * Checks the texts and preview steps of the print queue, and the tally they can be worked out
 * from. Entries are built in memory with a piece count and a warning mark, QueueState supplies the
 * switches and the preview position, and the expected texts are compared whole. Footer and
 * navigation can count the entries themselves or take a QueueTally already counted, and the tally
 * tests hold both ways to the same answers. The column tests use entries with a label document and
 * a table, because the columns shown depend on both.
 */
#include "queue/QueueTexts.h"

#include "core/json/StrictJson.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <memory>
#include <string>
#include <vector>

namespace daduz {
namespace {

// All entries share the tab "t", so within a list the row is what sets them apart. The tests pass
// row -1 for an entry that is a tab's own and not a row of a data set.
QueueDaduz Entry(int32_t row, int64_t pieces, bool warn = false) {
    QueueDaduz entry;
    entry.TabId = "t";
    entry.Row = row;
    entry.Article = "A" + std::to_string(row);
    entry.Pieces = pieces;
    entry.Warn = warn;
    return entry;
}

TEST(QueueFooterTest, SummaryAndStartCaption) {
    // Entry 4 is switched off, so 4 of 5 are marked. Of those, entry 2 has no pieces and entry 3
    // has a warning, which makes the 2 that will not print. The total is 5 + 7 = 12.
    const std::vector<QueueDaduz> entries = {Entry(0, 5), Entry(1, 7), Entry(2, 0),
                                             Entry(3, 4, true), Entry(4, 9)};
    QueueState state;
    // Only the switched-off entry needs a record here; the four with no record in switches count
    // as on.
    state.source = "S";
    state.switches[entries[4].Id()] = false;
    struct Case {
        const char* name;
        std::optional<std::string> conflict;
        std::string summary;
        std::string caption;
        bool startable;
    } cases[] = {
        {"ready", std::nullopt,
         "Отмечено: 4 из 5 · 2 с предупреждением не напечатается · всего 12 шт.",
         "Печатать 12 этикеток", true},
        {"conflict", "Две строки «B»", "Печать остановлена. Две строки «B»", "Печатать", false},
    };
    for (const Case& c : cases) {
        // State and entries are the same in both cases. A conflict alone replaces the counts with
        // its own text, takes the number out of the caption and makes the footer not startable,
        // though 12 labels are ready.
        const QueueFooterText footer = QueueFooterText::Of(state, entries, c.conflict);
        EXPECT_EQ(footer.summary, c.summary) << c.name;
        EXPECT_EQ(footer.caption, c.caption) << c.name;
        EXPECT_EQ(footer.startable, c.startable) << c.name;
    }
    // The part about warnings is left out when no marked entry is held back.
    const QueueFooterText tabs = QueueFooterText::Of(QueueState{}, {Entry(-1, 1)}, std::nullopt);
    EXPECT_EQ(tabs.summary, "Отмечено: 1 из 1 · всего 1 шт.");
    // With no entries there is nothing to print, so the start is refused even without a conflict.
    EXPECT_EQ(QueueFooterText::Of(QueueState{}, {}, std::nullopt).startable, false);
}

TEST(QueueNavigationTest, WalksTheLabelsOfAllPrintedRows) {
    // The pieces add up to 3 + 0 + 2 = 5 labels. previewStep counts from zero within one entry, so
    // step 2 of entry 0 is label 3 of 5.
    const std::vector<QueueDaduz> entries = {Entry(0, 3), Entry(1, 0), Entry(2, 2)};
    QueueState state;
    state.source = "S";
    state.currentRow = 0;
    state.previewStep = 2;
    EXPECT_EQ(QueueNavigation::Of(state, entries, 0).text, "Этикетка 3 из 5");

    // Next from the third label moves to the next printed row, skipping the empty one.
    ASSERT_TRUE(QueueNavigation::Move(state, entries, 0, +1));
    // Row, id and step must change together: a step left at 2 would point past the two labels of
    // the new entry. The first label of entry 2 comes after the three of entry 0, so it is label
    // 4.
    EXPECT_EQ(state.currentRow, 2);
    EXPECT_EQ(state.current, entries[2].Id());
    EXPECT_EQ(state.previewStep, 0);
    QueueNavigation nav = QueueNavigation::Of(state, entries, 2);
    EXPECT_EQ(nav.text, "Этикетка 4 из 5");
    EXPECT_TRUE(nav.previous);
    EXPECT_TRUE(nav.next);

    // This step stays inside entry 2, from step 0 to step 1. That is the last label of the last
    // printed entry, so a further Move returns false.
    ASSERT_TRUE(QueueNavigation::Move(state, entries, 2, +1));
    nav = QueueNavigation::Of(state, entries, 2);
    EXPECT_EQ(nav.text, "Этикетка 5 из 5");
    EXPECT_FALSE(nav.next);
    EXPECT_FALSE(QueueNavigation::Move(state, entries, 2, +1));

    // Back over the start of the row lands on the last label of the one before.
    state.previewStep = 0;
    ASSERT_TRUE(QueueNavigation::Move(state, entries, 2, -1));
    EXPECT_EQ(state.currentRow, 0);
    // Entry 0 has 3 pieces, so its last label is step 2.
    EXPECT_EQ(state.previewStep, 2);

    // An entry that does not print is walked alone.
    nav = QueueNavigation::Of(state, entries, 1);
    EXPECT_EQ(nav.text, "Не печатается");
    EXPECT_FALSE(nav.previous);
    EXPECT_FALSE(nav.next);
    // Once switched off, entry 2 is counted by its own 2 labels instead of within the 5 of the
    // whole run.
    state.switches[entries[2].Id()] = false;
    state.previewStep = 0;
    EXPECT_EQ(QueueNavigation::Of(state, entries, 2).text, "Этикетка 1 из 2 · не печатается");
}

TEST(QueueNavigationTest, TabsWalkTheEntryAloneAndAStaleStepIsClamped) {
    const std::vector<QueueDaduz> entries = {Entry(-1, 3), Entry(-1, 2)};
    QueueState state;
    // A step can outlive the quantity it was chosen for. Step 40 of an entry with 2 pieces is read
    // as its last label, step 1.
    state.previewStep = 40;
    EXPECT_EQ(QueueNavigation::Of(state, entries, 1).text, "Этикетка 2 из 2");
    state.previewStep = 1;
    EXPECT_FALSE(QueueNavigation::Move(state, entries, 1, +1));  // no walking into other tabs
    EXPECT_EQ(state.currentRow, -1);
    // An index past the end of the entries gives an empty text instead of a failure.
    EXPECT_EQ(QueueNavigation::Of(state, entries, 5).text, "");
}

// The tally kept over the same entries from one rebuild to the next equals one counted
// afresh after each change: a switch flipped, set back, dropped, turned more often than
// the switches keep, many switched at once, a quantity worked out again at a named place or
// everywhere.
TEST(QueueTallyTest, KeptOverTheSameEntriesItCountsAsIfAfresh) {
    // The pieces by row are 1, 2, 0, 4, 5, 0. The two empty entries can be switched like the
    // others but add no labels, so the count of entries on and the label total can move apart.
    std::vector<QueueDaduz> entries;
    for (int32_t row = 0; row < 6; ++row) {
        entries.push_back(Entry(row, row % 3 == 2 ? 0 : row + 1));
        entries.back().Key = entries.back().Id();
    }
    QueueState state;
    state.source = "S";
    QueueTally tally;
    QueueCopies copies;
    // The first count passes false because there are no earlier entries to keep a tally over; the
    // steps below pass true.
    tally.Update(state, entries, false, copies);
    // One change and what the tally is told about it. Switch changes leave redone empty, so the
    // tally has to find them from the state; changes to an entry itself are named by place or
    // covered by all.
    struct Step {
        const char* name;
        std::function<void()> change;
        std::vector<size_t> redone;  // the places worked out again
        bool all = false;
    };
    // The steps build on each other and their order matters. The label total starts at 1 + 2 + 4 +
    // 5 = 12, falls to 10 with entry 1 off, returns to 12 when it is back on, and becomes 16 when
    // entry 4 goes from 5 to 9 pieces.
    const std::vector<Step> steps = {
        {"one off", [&] { state.switches[entries[1].Id()] = false; }, {}},
        {"an empty one off", [&] { state.switches[entries[2].Id()] = false; }, {}},
        {"back on", [&] { state.switches[entries[1].Id()] = true; }, {}},
        {"dropped", [&] { state.switches.erase(entries[2].Id()); }, {}},
        {"quantity", [&] { entries[4].Pieces = 9; }, {4}},
        {"quantity of an off one", [&] {
             // Both the switch and the quantity of entry 0 change before one update. Its 7 pieces
             // must not reach the total, which drops from 16 to 15 because its former single piece
             // goes.
             state.switches[entries[0].Id()] = false;
             entries[0].Pieces = 7;
         }, {0}},
        {"all off", [&] {
             for (const QueueDaduz& entry : entries)
                 state.switches[entry.Id()] = false;
         }, {}},
        {"more turns than the switches keep", [&] {
             // Even turns set entry 3 and odd turns entry 5. The last even turn is 20, and 20 % 4
             // = 0 leaves entry 3 on; turn 19 gives 3 and leaves entry 5 off. The total is then
             // the 4 pieces of entry 3.
             for (int turn = 0; turn < 21; ++turn)
                 state.switches[entries[turn % 2 == 0 ? 3 : 5].Id()] = turn % 4 < 2;
         }, {}},
        {"taken from a copy turned apart", [&] {
             // The whole state is replaced by a copy with its own changes, so the tally cannot
             // rely on having seen each change made on the state it counted last. Dropping the
             // record of entry 5 turns it on again.
             QueueState copy = state;
             copy.switches[entries[3].Id()] = true;
             copy.switches.erase(entries[5].Id());
             state = copy;
         }, {}},
        {"every one set at once", [&] {
             std::vector<std::string> ids;
             for (const QueueDaduz& entry : entries)
                 ids.push_back(entry.Id());
             // The ids are handed to SetAll in sorted order, not in the order of the entries.
             std::sort(ids.begin(), ids.end());
             state.switches.SetAll(ids, false);
         }, {}},
        {"all on, a warning everywhere", [&] {
             // Clearing the switches turns all entries on. The loop writes Warn on each of them
             // but leaves it true on row 3 alone, so every place is announced as worked out again
             // and the total is 7 + 2 + 9 = 18.
             state.switches.clear();
             for (QueueDaduz& entry : entries)
                 entry.Warn = entry.Row == 3;
         }, {}, true},
    };
    for (const Step& step : steps) {
        step.change();
        // The copies must describe this step before Update reads them; values left from the step
        // before would name the wrong places.
        copies.allRedone = step.all;
        copies.redone = step.redone;
        tally.Update(state, entries, true, copies);
        // Counted from nothing but the current state and entries, this is the reference the kept
        // tally is held to.
        const QueueTally fresh = QueueTally::Of(state, entries);
        ASSERT_EQ(tally.Size(), entries.size()) << step.name;
        for (size_t i = 0; i < entries.size(); ++i) {
            EXPECT_EQ(tally.On(i), fresh.On(i)) << step.name << " " << i;
            EXPECT_EQ(tally.Labels(i), fresh.Labels(i)) << step.name << " " << i;
        }
        EXPECT_EQ(tally.OnCount(), fresh.OnCount()) << step.name;
        EXPECT_EQ(tally.Ready(), fresh.Ready()) << step.name;
        EXPECT_EQ(tally.Total(), fresh.Total()) << step.name;
        EXPECT_EQ(tally.PrintedPlaces(), fresh.PrintedPlaces()) << step.name;
        EXPECT_EQ(QueueFooterText::Of(tally, std::nullopt).summary,
                  QueueFooterText::Of(state, entries, std::nullopt).summary) << step.name;
        for (size_t i = 0; i < entries.size(); ++i) {
            EXPECT_EQ(QueueNavigation::Of(state, entries, tally, i).text, QueueNavigation::Of(state, entries, i).text)
                << step.name << " " << i;
            // A step of the preview from each entry, each way, from its first and last label.
            for (const int d : {-1, 1}) {
                // Step 8 is the last label of an entry with 9 pieces and lies past the end of the
                // shorter ones, so the clamping is compared too.
                for (const int64_t at : {int64_t{0}, int64_t{8}}) {
                    // Move changes the state it is given, so each side walks on its own copy and
                    // the state of the steps stays as it was.
                    QueueState kept = state, counted = state;
                    kept.previewStep = counted.previewStep = at;
                    EXPECT_EQ(QueueNavigation::Move(kept, entries, tally, i, d),
                              QueueNavigation::Move(counted, entries, fresh, i, d))
                        << step.name << " " << i << " " << d;
                    EXPECT_EQ(kept.currentRow, counted.currentRow) << step.name << " " << i << " " << d;
                    EXPECT_EQ(kept.current, counted.current) << step.name << " " << i << " " << d;
                    EXPECT_EQ(kept.previewStep, counted.previewStep) << step.name << " " << i << " " << d;
                }
            }
        }
    }
    // Other entries of the same count are counted afresh, whatever the copies say.
    std::vector<QueueDaduz> other;
    for (int32_t row = 10; row < 16; ++row)
        other.push_back(Entry(row, 1));
    state.switches[other[0].Id()] = false;
    tally.Update(state, other, false, copies);
    EXPECT_EQ(tally.OnCount(), 5u);
    EXPECT_EQ(tally.Total(), 5);
}

// A table with a join conflict among the entries' tables is seen by the tally, so the
// footer still asks which switched-on row has it.
TEST(QueueTallyTest, AJoinConflictInAnyTableIsSeen) {
    std::vector<QueueDaduz> entries = {Entry(0, 1), Entry(1, 1)};
    // Both entries start with tables that have no conflict. Only the second one's table is
    // replaced below, so looking at the first table alone would miss it.
    const TableData clean = TableData::Make({"A"}, {{"a"}, {"b"}}, {2, 3});
    for (QueueDaduz& entry : entries)
        entry.Table = std::make_shared<const TableData>(clean);
    EXPECT_TRUE(QueueTally::Of(QueueState{}, entries).ConflictFree());
    entries[1].Table = std::make_shared<const TableData>(
        clean.WithJoin(clean.SharedRowList(),
                       std::make_shared<const TableData::ConflictMap>(
                           TableData::ConflictMap{{1, "Две строки «b»"}}),
                       clean.SharedWithheldCells()));
    EXPECT_FALSE(QueueTally::Of(QueueState{}, entries).ConflictFree());
}

// A tab's entry whose label uses the columns named, over a table of its own.
QueueDaduz TabEntry(const std::string& tab, const std::string& source,
                    const std::vector<std::string>& used, TableData::Texts columns,
                    std::vector<TableData::Row> rows) {
    // The JSON is put together as plain text without escaping, so tab, source and column names
    // must hold no quotes or backslashes. For Цена and Вес the label text becomes "{Цена}{Вес}",
    // with the variable ids 0 and 1.
    std::string variables;
    std::string text;
    for (size_t i = 0; i < used.size(); ++i) {
        variables += std::string(i ? "," : "") + R"({"id":")" + std::to_string(i) + R"(","name":")" +
                     used[i] + R"(","kind":"column","column":")" + used[i] + R"("})";
        text += "{" + used[i] + "}";
    }
    QueueDaduz entry;
    entry.TabId = tab;
    entry.Doc = std::make_shared<const JsonValue>(StrictJson::ParseDocument(
        R"({"id":")" + tab + R"(","title":"T","elements":[{"id":"t","kind":"text","text":")" + text +
        R"("}],"variables":[)" + variables + "]}"));
    JsonValue record = JsonValue::MakeObject();
    record.Set("id", JsonValue::String(source));
    entry.Source = std::make_shared<const JsonValue>(std::move(record));
    // The size is read before rows is moved into the table below. The parentheses make one number
    // 2 per row; braces would make a list of two numbers.
    TableData::Numbers sourceRows(rows.size(), 2);
    entry.Table = std::make_shared<const TableData>(
        TableData::Make(std::move(columns), std::move(rows), std::move(sourceRows)));
    // The label is filled from the first row of its table, which is also the row the cells are
    // read from.
    entry.TabRow = 0;
    return entry;
}

TEST(QueueColumnsTest, ShowsTheUsedDataColumnsOnceAndNoQuantity) {
    const std::vector<QueueDaduz> tabs = {
        TabEntry("a", "S1", {"Цена", "Кол-во"}, {"Цена", "Кол-во", "Лишний"}, {{"10", "2", "x"}}),
        TabEntry("b", "S2", {"Вес", "Цена", " qty "}, {"Вес", "Цена", " qty "}, {{"1\nкг", "20", "3"}})};
    QueueState state;
    using Column = QueueColumns::Column;
    // Shared "Цена" once with the first data set; unused and quantity columns never.
    EXPECT_EQ(QueueColumns::Of(state, tabs, 0),
              (std::vector<Column>{{"Цена", "S1"}, {"Вес", "S2"}}));
    EXPECT_EQ(QueueColumns::Cell(tabs[1], "Цена"), "20");
    EXPECT_EQ(QueueColumns::Cell(tabs[1], "Вес"), "1 кг");  // one line
    // The table of the first tab has no such column, which reads as an empty cell.
    EXPECT_EQ(QueueColumns::Cell(tabs[0], "Вес"), "");

    // A data set's rows show every column of the current entry's table but the quantity
    // column "col" reads.
    state.source = "S1";
    EXPECT_EQ(QueueColumns::Of(state, tabs, 0),
              (std::vector<Column>{{"Цена", "S1"}, {"Лишний", "S1"}}));
    // Лишний now supplies the quantity and is hidden for that reason, while Кол-во stays hidden by
    // its name.
    state.mode = "col";
    state.column = "Лишний";
    EXPECT_EQ(QueueColumns::Of(state, tabs, 0), (std::vector<Column>{{"Цена", "S1"}}));
    // Index -1 means no current entry, so there is no table to take columns from.
    EXPECT_TRUE(QueueColumns::Of(state, tabs, -1).empty());
}

}  // namespace
}  // namespace daduz
