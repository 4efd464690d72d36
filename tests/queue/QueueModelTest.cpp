#include "queue/QueueModel.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "core/json/StrictJson.h"

namespace daduz {
namespace {

std::shared_ptr<const JsonValue> Label(const char* text) {
    return std::make_shared<const JsonValue>(StrictJson::ParseDocument(
        std::string(R"({"id":"L1","title":"Чай","elements":[{"id":"t","kind":"text","text":")") +
        text + R"("}],"variables":[{"id":"1","name":"Цена","kind":"column","column":"Цена"}]})"));
}

std::shared_ptr<const JsonValue> Source(const char* id = "S1") {
    JsonValue value = JsonValue::MakeObject();
    value.Set("id", JsonValue::String(id));
    value.Set("sha256", JsonValue::String("aa"));
    return std::make_shared<const JsonValue>(std::move(value));
}

TableData Goods(std::vector<TableData::Row> rows) {
    TableData::Numbers sourceRows;
    for (size_t i = 0; i < rows.size(); ++i) {
        sourceRows.push_back(static_cast<int32_t>(i + 2));
    }
    return TableData::Make({"Артикул", "Цена", "Кол-во"}, std::move(rows), std::move(sourceRows));
}

QueueTab Tab(std::shared_ptr<const JsonValue> doc, std::optional<TableData> table,
             int32_t currentRow = 0) {
    return {"tab1", std::move(doc), table ? Source() : nullptr, std::move(table), currentRow};
}

std::shared_ptr<PrintChoices> ChoicesOf(const QueueTab& tab) {
    return PrintTable::NewTableChoices(*tab.doc, *tab.source, *tab.table);
}

// The copies of each entry, in order.
std::vector<int64_t> Pieces(const std::vector<QueueDaduz>& entries) {
    std::vector<int64_t> out;
    for (const QueueDaduz& entry : entries)
        out.push_back(entry.Pieces);
    return out;
}

TEST(QueueWarningsTest, QuantityWarningAndEntryStates) {
    struct Warning {
        const char* problem;
        const char* warning;
    } warnings[] = {
        {"в столбце «Кол-во» пусто", "Нет количества"},
        {"в столбце «Кол-во» не число («x»)", "Количество — не число"},
        {"нет столбца «Кол-во»", "Нет столбца количества"},
        {"в столбце «Кол-во» отрицательное число («-1»)", "Неверное количество"},
        {"в столбце «Кол-во» дробное число («2,5»)", "Неверное количество"},
        {"в столбце «Кол-во» больше 100 000 («100001»)", "Неверное количество"},
        // the value's own text never decides: a cell "пусто" is not a number
        {"в столбце «пусто» не число («не число»)", "Количество — не число"},
    };
    for (const Warning& w : warnings) {
        EXPECT_EQ(QueueModel::QuantityWarning(w.problem), w.warning) << w.problem;
    }

    struct State {
        const char* name;
        bool warn;
        bool on;
        int64_t pieces;
        const char* sent;
        QueuePill pill;
    } states[] = {
        {"warning first", true, false, 0, "sent", {"⚠ Нет количества", "WarnText", "WarnBack"}},
        {"off", false, false, 3, "sent", {"Не печатается", "TextMuted", ""}},
        {"zero", false, true, 0, "sent", {"Количество 0 — не печатается", "TextMuted", ""}},
        {"sent", false, true, 3, "sent", {"Отправлено", "OkText", "ok"}},
        {"waiting", false, true, 3, "wait", {"В очереди", "TextMuted", ""}},
        {"new", false, true, 3, nullptr, {"В очереди", "TextMuted", ""}},
    };
    for (const State& s : states) {
        QueueDaduz entry;
        entry.TabId = "tab1";
        entry.Warn = s.warn;
        entry.WarnText = s.warn ? "Нет количества" : "";
        entry.Pieces = s.pieces;
        QueueState state;
        if (!s.on) {
            state.switches[entry.Id()] = false;
        }
        if (s.sent) {
            state.entryStates[entry.Id()] = s.sent;
        }
        EXPECT_EQ(QueueModel::QueueStateOf(state, entry), s.pill) << s.name;
        EXPECT_EQ(QueueModel::QueueOn(state, entry), s.on) << s.name;
    }
}

TEST(QueueEntriesTest, DocumentEntriesOfTabs) {
    QueueState state;
    state.tabCopies["tab1"] = 4;
    const auto never = []() -> std::shared_ptr<PrintChoices> {
        ADD_FAILURE() << "no choices wanted";
        return nullptr;
    };

    // A label that uses no column of its table: the tab's copies, no table, no warning.
    const QueueDaduz unbound =
        QueueModel::DocumentEntry(state, Tab(Label("без полей"), Goods({{"A", "1", "2"}})), never);
    EXPECT_EQ(unbound.Pieces, 4);
    EXPECT_FALSE(unbound.Warn);
    EXPECT_FALSE(unbound.Table);
    EXPECT_EQ(unbound.Source, nullptr);
    EXPECT_EQ(unbound.Id(), "tab1");
    EXPECT_EQ(unbound.Name(), "Чай");

    // An empty table: the label unfilled with the tab's copies.
    const QueueDaduz empty = QueueModel::DocumentEntry(state, Tab(Label("{Цена}"), Goods({})), never);
    EXPECT_EQ(empty.Pieces, 4);
    EXPECT_EQ(empty.TabRow, -1);
    EXPECT_TRUE(empty.Table);
    EXPECT_EQ(QueueModel::QueueDocument(empty).Find("elements")->Items()[0].Find("text")->AsString(),
              "{Цена}");

    state.tabCopies.clear();
    const QueueDaduz plain = QueueModel::DocumentEntry(state, Tab(Label("x"), std::nullopt), never);
    EXPECT_EQ(plain.Pieces, 1);

    // A bound table: the tab's row (clamped) with its copies from the column.
    const QueueTab bound = Tab(Label("{Цена}"), Goods({{"A", "10", "2"}, {"B", "20", "3"}}), 7);
    const auto choices = ChoicesOf(bound);
    choices->Off = {1};
    choices->Repeat = 5;
    state.mode = "col";
    state.column = "Кол-во";
    const QueueDaduz row = QueueModel::DocumentEntry(state, bound, [&] { return choices; });
    EXPECT_EQ(row.TabRow, 1);
    EXPECT_EQ(row.Pieces, 3);
    EXPECT_EQ(row.Row, -1);
    EXPECT_TRUE(choices->Off.empty());
    EXPECT_EQ(choices->Repeat, 1);
    EXPECT_EQ(QueueModel::QueueDocument(row).Find("elements")->Items()[0].Find("text")->AsString(),
              "20");
}

TEST(QueueEntriesTest, RowEntriesWithCopiesWarningsAndIds) {
    const TableData table = Goods({{"A", "1", "2"}, {"A", "1", ""}, {"", "1", "0"}, {"C", "1", "x"}});
    const QueueTab tab = Tab(Label("{Цена}"), table);
    QueueState state;
    state.mode = "col";
    state.column = "Кол-во";
    const auto choices = ChoicesOf(tab);
    const std::vector<QueueDaduz> entries = QueueModel::RowEntries(state, tab, choices);
    ASSERT_EQ(entries.size(), 4u);
    struct Want {
        std::string id;
        int64_t pieces;
        std::string pill;
    } want[] = {
        {"tab1#S1#A#0", 2, "В очереди"},
        {"tab1#S1#A#1", 0, "⚠ Нет количества"},  // same article, another entry
        {"tab1#S1#Строка 3#2", 0, "Количество 0 — не печатается"},
        {"tab1#S1#C#3", 0, "⚠ Количество — не число"},
    };
    for (size_t i = 0; i < entries.size(); ++i) {
        EXPECT_EQ(entries[i].Id(), want[i].id);
        EXPECT_EQ(entries[i].Pieces, want[i].pieces) << want[i].id;
        EXPECT_EQ(QueueModel::QueueStateOf(state, entries[i]).text, want[i].pill) << want[i].id;
        EXPECT_EQ(entries[i].CanPrepare(), i == 0) << want[i].id;
        // One table for all the rows: a long queue holds it once, not a copy a row.
        ASSERT_TRUE(entries[i].Table);
        EXPECT_EQ(entries[i].Table.get(), entries[0].Table.get());
        EXPECT_TRUE(*entries[i].Table == table);
    }

    // The print table's order and filters give the entries' order.
    choices->SortColumn = "Артикул";
    choices->Ascending = false;
    const auto sorted = QueueModel::RowEntries(state, tab, choices);
    EXPECT_EQ(sorted.front().Row, 3);

    // A label bound to nothing of the table warns on every row.
    const QueueTab unbound = Tab(Label("нет"), table);
    for (const QueueDaduz& e : QueueModel::RowEntries(state, unbound, ChoicesOf(unbound))) {
        EXPECT_EQ(e.WarnText, "Этикетка не связана с таблицей");
    }
    EXPECT_TRUE(QueueModel::RowEntries(state, Tab(Label("{Цена}"), std::nullopt), nullptr).empty());
}

// A large table's entries made in parts side by side are the ones made in one piece: the
// same rows in the same order, with the same ids, copies and warnings, in each mode, sorted,
// and over a label bound to nothing of the table.
TEST(QueueEntriesTest, EntriesMadeInPartsAreTheEntriesMadeInOnePiece) {
    std::vector<TableData::Row> rows;
    const char* quantities[] = {"2", "", "x", "-1", "0", "3,0", "7"};
    for (int i = 0; i < 20'003; ++i)
        rows.push_back({i % 11 == 0 ? "" : "A-" + std::to_string(i % 5000), std::to_string(i), quantities[i % 7]});
    const TableData table = Goods(std::move(rows));
    struct Case {
        const char* name;
        const char* mode;
        const char* label;
        bool sorted;
    } cases[] = {
        {"from the column", "col", "{Цена}", false},
        {"by hand", "hand", "{Цена}", false},
        {"sorted", "col", "{Цена}", true},
        {"unbound", "col", "нет", false},
    };
    for (const Case& c : cases) {
        const QueueTab tab = Tab(Label(c.label), table);
        QueueState state;
        state.mode = c.mode;
        state.column = "Кол-во";
        const auto one = ChoicesOf(tab);
        const auto parts = ChoicesOf(tab);
        if (c.sorted)
            for (const auto& choices : {one, parts}) {
                choices->SortColumn = "Артикул";
                choices->Ascending = false;
            }
        const std::vector<QueueDaduz> whole = QueueModel::RowEntries(state, tab, one);
        QueueCopies copies;
        const std::vector<QueueDaduz> split = QueueModel::RowEntries(state, tab, parts, {}, &copies, true);
        ASSERT_EQ(split.size(), whole.size()) << c.name;
        ASSERT_EQ(whole.size(), 20'003u) << c.name;
        for (size_t i = 0; i < whole.size(); ++i) {
            ASSERT_EQ(split[i].Key, whole[i].Key) << c.name << " " << i;
            ASSERT_EQ(split[i].Row, whole[i].Row) << c.name << " " << i;
            ASSERT_EQ(split[i].Article, whole[i].Article) << c.name << " " << i;
            ASSERT_EQ(split[i].Pieces, whole[i].Pieces) << c.name << " " << i;
            ASSERT_EQ(split[i].Warn, whole[i].Warn) << c.name << " " << i;
            ASSERT_EQ(split[i].WarnText, whole[i].WarnText) << c.name << " " << i;
            ASSERT_EQ(split[i].Choices, parts) << c.name << " " << i;
            ASSERT_TRUE(split[i].Table) << c.name << " " << i;
            ASSERT_EQ(split[i].Table.get(), split[0].Table.get()) << c.name << " " << i;
        }
        EXPECT_TRUE(one->RowCopies == parts->RowCopies) << c.name;
        EXPECT_TRUE(copies.done) << c.name;
        EXPECT_EQ(copies.order.size(), whole.size()) << c.name;
    }
}

TEST(QueueEntriesTest, JoinConflictsWarnAndAreNeverPrinted) {
    const TableData base = Goods({{"A", "1", "2"}, {"B", "1", "2"}});
    const TableData table = base.WithJoin(
        base.SharedRowList(),
        std::make_shared<const TableData::ConflictMap>(TableData::ConflictMap{{1, "Две строки «B»"}}),
        std::make_shared<const TableData::CellMap>());
    const QueueTab tab = Tab(Label("{Цена}"), table);
    const auto entries = QueueModel::RowEntries(QueueState{}, tab, ChoicesOf(tab));
    EXPECT_TRUE(entries[0].CanPrepare());
    EXPECT_EQ(entries[1].WarnText, "Две строки «B»");
    EXPECT_FALSE(entries[1].CanPrepare());

    // The conflict stops the whole queue while its row is switched on.
    QueueState state;
    EXPECT_EQ(QueueModel::QueueJoinConflict(state, entries), "Две строки «B»");
    state.switches[entries[1].Id()] = false;
    EXPECT_EQ(QueueModel::QueueJoinConflict(state, entries), std::nullopt);
    // A document entry looks at its tab's row.
    QueueDaduz document = entries[0];
    document.Row = -1;
    document.TabRow = 1;
    EXPECT_EQ(QueueModel::QueueJoinConflict(state, {document}), "Две строки «B»");
}

TEST(QueueModeTest, ColumnModeAndFreezingBackToHand) {
    const TableData table = Goods({{"A", "1", "5"}, {"B", "1", "2,5"}, {"C", "1", ""}});
    PrintChoices choices;
    choices.RowCopies = {{0, 9}};
    QueueState state;
    state.mode = "col";  // no column chosen: the choices stay by row
    QueueModel::QueueModeOf(state, choices, table);
    EXPECT_EQ(choices.CopiesMode, "row");
    EXPECT_EQ(PrintTable::CopiesOf(choices, table, 0).second, 9);

    state.column = "Кол-во";
    QueueModel::QueueModeOf(state, choices, table);
    EXPECT_EQ(choices.CopiesMode, "column");
    EXPECT_EQ(PrintTable::CopiesOf(choices, table, 0).second, 5);

    state.mode = "hand";  // the column's values become per-row copies, problems 0
    QueueModel::QueueModeOf(state, choices, table);
    EXPECT_EQ(choices.CopiesMode, "row");
    EXPECT_EQ(choices.RowCopies, (std::map<int32_t, int32_t>{{0, 5}, {1, 0}, {2, 0}}));
}

// Copies worked out anew from the column are exactly those whose mode or column the quantity
// mode changes.
TEST(QueueModeTest, CopiesFromTheColumnAnewWhenTheModeChangesThem) {
    const TableData table = Goods({{"A", "1", "5"}, {"B", "1", "2"}});
    struct Case {
        const char* mode;
        const char* column;
        const char* copiesMode;
        const char* copiesColumn;
        bool anew;
    };
    const std::vector<Case> cases = {
        {"col", "Кол-во", "row", "", true},           // back to a column
        {"col", "Кол-во", "column", "Кол-во", false},  // the same column
        {"col", "Кол-во", "column", "Цена", true},     // another column
        {"col", "", "row", "", false},                 // no column chosen: by row
        {"col", "", "column", "Кол-во", false},
        {"hand", "", "column", "Кол-во", true},        // frozen into the rows
        {"same", "Кол-во", "column", "Кол-во", true},
        {"hand", "", "row", "", false},                // by row already
    };
    for (const Case& c : cases) {
        QueueState state;
        state.mode = c.mode;
        state.column = c.column;
        PrintChoices choices;
        choices.CopiesMode = c.copiesMode;
        choices.CopiesColumn = c.copiesColumn;
        const std::string where = std::string(c.mode) + " " + c.column + " / " + c.copiesMode;
        EXPECT_EQ(QueueModel::CopiesFromColumn(state, choices), c.anew) << where;
        PrintChoices after = choices;
        QueueModel::QueueModeOf(state, after, table);
        EXPECT_EQ(after.CopiesMode != choices.CopiesMode || after.CopiesColumn != choices.CopiesColumn, c.anew)
            << where;
    }
}

TEST(QueueEntriesTest, GatheringFollowsTheCurrentLabelsSource) {
    const TableData table = Goods({{"A", "1", "2"}, {"B", "1", "3"}, {"C", "1", "1"}});
    std::vector<QueueTab> tabs = {Tab(Label("{Цена}"), table), Tab(Label("x"), std::nullopt),
                                  {"empty", nullptr, nullptr, std::nullopt, 0}};
    tabs[1].id = "tab2";
    std::map<std::string, std::shared_ptr<PrintChoices>> kept;
    const auto choicesFor = [&](const QueueTab& tab) {
        return PrintTable::ChoicesFor(kept[tab.id], *tab.doc, *tab.source, *tab.table);
    };
    struct Case {
        const char* name;
        std::string source;
        int32_t current;
        std::string after;
        size_t entries;
    } cases[] = {
        {"tabs: one per tab with a label", "tabs", 0, "tabs", 2},
        {"a data set: the rows", "S9", 0, "S1", 3},
        {"a label without a source sends it back", "S1", 1, "tabs", 2},
        {"no current tab", "S1", -1, "tabs", 2},
        {"shipments stay and list nothing", "ship:wb", 0, "ship:wb", 0},
        {"no shop after the prefix is still shipments", "ship:", 1, "ship:", 0},
        {"a name without the colon is a data set", "ship", 0, "S1", 3},
    };
    for (const Case& c : cases) {
        QueueState state;
        state.source = c.source;
        EXPECT_EQ(QueueModel::QueueLabels(state, tabs, c.current, choicesFor).size(), c.entries)
            << c.name;
        EXPECT_EQ(state.source, c.after) << c.name;
    }
}

TEST(QueueCurrentTest, PickFollowsTheTabOrTheRowAndRestartsThePreview) {
    std::vector<QueueDaduz> tabs(2);
    tabs[0].TabId = "a";
    tabs[1].TabId = "b";
    QueueState state;
    state.previewStep = 3;
    EXPECT_EQ(QueueModel::PickCurrent(state, tabs, "b"), 1);
    EXPECT_EQ(state.current, "b");
    EXPECT_EQ(state.previewStep, 0);
    state.previewStep = 2;
    EXPECT_EQ(QueueModel::PickCurrent(state, tabs, "b"), 1);
    EXPECT_EQ(state.previewStep, 2);  // the same entry keeps its step
    EXPECT_EQ(QueueModel::PickCurrent(state, tabs, "gone"), 0);
    EXPECT_EQ(QueueModel::PickCurrent(state, {}, "a"), -1);

    std::vector<QueueDaduz> rows(2);
    rows[0].TabId = rows[1].TabId = "a";
    rows[0].Row = 4;
    rows[1].Row = 7;
    rows[0].Article = rows[1].Article = "X";
    state.source = "S1";
    state.currentRow = 7;
    EXPECT_EQ(QueueModel::PickCurrent(state, rows, "a"), 1);
    EXPECT_EQ(state.currentRow, 7);
}

// A rebuild over the same label, table and order keeps the last build's entries and works
// out again only what the choices changed: a hand-set quantity reaches its row, a change of
// the quantity column reaches every row, and another table builds the entries anew.
TEST(QueueRowEntriesTest, ARebuildKeepsItsEntriesAndTakesOnlyTheChangedCopies) {
    QueueState state;
    state.source = "S1";
    state.mode = "col";
    state.column = "Кол-во";
    const QueueTab tab = Tab(Label("{Цена}"), Goods({{"A", "1", "2"}, {"B", "2", "x"}, {"C", "3", "4"}}));
    const std::shared_ptr<PrintChoices> choices = ChoicesOf(tab);
    QueueCopies copies;
    std::vector<QueueDaduz> entries = QueueModel::RowEntries(state, tab, choices, {}, &copies);
    EXPECT_EQ(Pieces(entries), (std::vector<int64_t>{2, 0, 4}));
    EXPECT_TRUE(entries[1].Warn);
    const QueueDaduz* kept = entries.data();

    state.mode = "hand";  // frozen into hand-set copies, the bad cell as 0
    entries = QueueModel::RowEntries(state, tab, choices, std::move(entries), &copies);
    EXPECT_EQ(entries.data(), kept);
    EXPECT_EQ(Pieces(entries), (std::vector<int64_t>{2, 0, 4}));
    EXPECT_FALSE(entries[1].Warn);
    choices->RowCopies[1] = 7;
    entries = QueueModel::RowEntries(state, tab, choices, std::move(entries), &copies);
    EXPECT_EQ(entries.data(), kept);
    EXPECT_EQ(Pieces(entries), (std::vector<int64_t>{2, 7, 4}));
    choices->RowCopies.erase(2);  // a row without hand-set copies has 1
    entries = QueueModel::RowEntries(state, tab, choices, std::move(entries), &copies);
    EXPECT_EQ(Pieces(entries), (std::vector<int64_t>{2, 7, 1}));
    EXPECT_EQ(entries[2].Id(), QueueModel::RowEntries(state, tab, choices)[2].Id());

    // Another order or table: made anew.
    choices->SortColumn = "Артикул";
    choices->Ascending = false;
    entries = QueueModel::RowEntries(state, tab, choices, std::move(entries), &copies);
    EXPECT_EQ(entries.front().Article, "C");
    const QueueTab other = Tab(tab.doc, Goods({{"A", "1", "2"}, {"B", "2", "3"}, {"D", "3", "4"}}));
    entries = QueueModel::RowEntries(state, other, choices, std::move(entries), &copies);
    EXPECT_EQ(entries.front().Article, "D");
}

// The rows a caller names as the only copies it changed are the only ones compared and
// worked out again, and the stamp takes them, so a later build comparing every row finds
// nothing to redo; the row order kept with the entries gives way to a filter.
TEST(QueueRowEntriesTest, NamedRowsAloneAreComparedAndTheKeptOrderGivesWayToAFilter) {
    QueueState state;
    state.source = "S1";
    state.mode = "hand";
    const QueueTab tab =
        Tab(Label("{Цена}"), Goods({{"A", "1", "2"}, {"B", "2", "3"}, {"C", "3", "4"}, {"D", "4", "5"}}));
    const std::shared_ptr<PrintChoices> choices = ChoicesOf(tab);
    QueueCopies copies;
    std::vector<QueueDaduz> entries = QueueModel::RowEntries(state, tab, choices, {}, &copies);
    EXPECT_EQ(Pieces(entries), (std::vector<int64_t>{2, 3, 4, 5}));

    choices->RowCopies[2] = 9;
    choices->RowCopies[0] = 2;  // named, but as it was
    copies.touched = std::vector<int32_t>{2, 0, 2};
    entries = QueueModel::RowEntries(state, tab, choices, std::move(entries), &copies);
    EXPECT_EQ(Pieces(entries), (std::vector<int64_t>{2, 3, 9, 5}));
    EXPECT_FALSE(copies.allRedone);
    EXPECT_EQ(copies.redone, (std::vector<size_t>{2}));
    EXPECT_FALSE(copies.touched);
    entries = QueueModel::RowEntries(state, tab, choices, std::move(entries), &copies);
    EXPECT_FALSE(copies.allRedone);
    EXPECT_TRUE(copies.redone.empty());
    EXPECT_EQ(Pieces(entries), (std::vector<int64_t>{2, 3, 9, 5}));

    choices->Filters["Артикул"] = {"B", "D"};
    entries = QueueModel::RowEntries(state, tab, choices, std::move(entries), &copies);
    ASSERT_EQ(entries.size(), 2u);
    EXPECT_EQ(entries[0].Article, "B");
    EXPECT_EQ(entries[1].Article, "D");
    EXPECT_EQ(Pieces(entries), (std::vector<int64_t>{3, 5}));
}

// A table's row is looked for outwards from the hinted place, on either side; a hint out of
// the list or on no match walks from the first.
TEST(QueueCurrentTest, APickLooksOutFromItsHint) {
    std::vector<QueueDaduz> rows(6);
    for (size_t i = 0; i < rows.size(); ++i) {
        rows[i].TabId = "a";
        rows[i].Row = static_cast<int32_t>(10 + i);
    }
    QueueState state;
    state.source = "S1";
    struct Case {
        int32_t row;
        int32_t hint;
        int32_t pick;
    } cases[] = {{11, 4, 1}, {14, 0, 4}, {15, 5, 5}, {10, 99, 0}, {12, -1, 2}, {99, 3, 0}};
    for (const Case& c : cases) {
        state.currentRow = c.row;
        EXPECT_EQ(QueueModel::PickCurrent(state, rows, "a", c.hint), c.pick) << c.row << " from " << c.hint;
    }
}

}  // namespace
}  // namespace daduz
