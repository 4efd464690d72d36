/*
 * Checks how extra tables are joined to a main table and how one barcode claimed by different
 * products is withheld. Small semicolon-separated texts become tables through Csv, Source wraps a
 * table with its title and id, and Join runs the join over the main table's own columns. Conflicts
 * come back inside the joined table, as message texts by row and as cells whose value was taken
 * out, so the tests compare both with the rows. ByPasses is a second, slower answer to the
 * conflict question, which the random test holds against TableJoin::ConflictingClaims.
 */
#include "data/TableJoin.h"

#include <gtest/gtest.h>

#include <random>
#include <set>

#include "core/json/StrictJson.h"
#include "data/DataTestSupport.h"
#include "data/TableReader.h"

namespace daduz {
namespace {

using Rows = std::vector<TableData::Row>;

// The header is record 1, so the first data row has source number 2. That is why the expected
// messages start at "Строка 2" while row indexes start at 0.
TableData Csv(std::string_view text) {
    return TableReader::CSV(text, ';', "auto", true, {}, nullptr, 1);
}

JoinSource Source(TableData table, std::string title, std::string id) {
    // The table is copied, not moved: the members of a braced list are evaluated left to right, so
    // a move in the first one would leave table.Columns() reading a moved-from table.
    return JoinSource{table, std::move(title), std::move(id), table.Columns()};
}

JoinResult Join(const TableData& main, const std::vector<JoinSource>& sources = {}) {
    return TableJoin::JoinTables(main, main.Columns(), sources);
}

// Drops the row index and keeps the texts, since each text already names its source row.
std::vector<std::string> Messages(const TableData& table) {
    std::vector<std::string> out;
    for (const auto& [row, text] : table.JoinConflicts())
        out.push_back(text);
    return out;
}

// The same question answered the way it is first described: linking name groups by
// repeated passes over the rest. The join itself uses a union over the links.
ClaimConflict ByPasses(const std::vector<BarcodeClaim>& claims) {
    // The list must hold at least one claim, because front() is read before any check.
    Variant merged = claims.front().Product;
    bool anyName = false;
    for (size_t i = 0; i < claims.size(); ++i) {
        // Each claim is tested against everything merged so far, and a partner is looked for only
        // on a miss. The lowest j that by itself disagrees with claim i is reported; if no single
        // claim does, the scan goes on.
        if (!Variant::Fits(merged, claims[i].Product, false)) {
            for (size_t j = 0; j <= i; ++j)
                if (!Variant::Fits(claims[j].Product, claims[i].Product, false))
                    return {true, j, i};
        }
        merged = Variant::Fill(merged, claims[i].Product);
        anyName = anyName || !claims[i].Product.Name.empty();
    }
    // Without a name in any claim there are no name groups to compare, so the answer rests on the
    // Fits scan alone.
    if (!anyName)
        return {};
    std::vector<std::string> names;
    std::vector<std::vector<size_t>> groups;
    for (size_t i = 0; i < claims.size(); ++i) {
        if (claims[i].Product.Name.empty())
            continue;
        // Names are grouped by key, so "Платье" and " платье " fall in one group. Groups stand in
        // order of first appearance, and each lists its claims in ascending order, which makes
        // element 0 the earliest claim of that name.
        const std::string key = ProductIdentity::Key(claims[i].Product.Name);
        const auto at = std::find(names.begin(), names.end(), key);
        if (at == names.end()) {
            names.push_back(key);
            groups.push_back({i});
        } else {
            groups[static_cast<size_t>(at - names.begin())].push_back(i);
        }
    }
    if (groups.size() < 2)
        return {};
    // Collects what can tie two names together: articles and card codes. Each value carries its
    // kind in front, so article "1" and nm_id "1" stay different links.
    const auto links = [&](const std::vector<size_t>& group) {
        std::set<std::string> out;
        for (size_t i : group) {
            const Variant& p = claims[i].Product;
            if (!p.Sku.empty())
                out.insert("SKU" + ProductIdentity::Key(p.Sku));
            for (const auto& [h, v] : ProductIdentity::Cards(p.Card))
                out.insert(h + ProductIdentity::kUnit + ProductIdentity::Key(v));
        }
        return out;
    };
    // The first name's group is the starting point. A later group is tied to it as soon as it
    // shares one link, and then adds its own links to the set.
    std::set<std::string> linked = links(groups[0]);
    std::vector<size_t> rest;
    for (size_t g = 1; g < groups.size(); ++g)
        rest.push_back(g);
    bool removed = true;
    // One pass may not be enough, because a group taken in late can bring the link an earlier one
    // needed. With Платье A1, Юбка card 9 and Сарафан A1 with card 9, the first pass skips Юбка
    // and takes Сарафан, and the second pass takes Юбка.
    while (removed && !rest.empty()) {
        removed = false;
        // The pass walks a copy because rest is erased from inside the loop.
        const std::vector<size_t> copy = rest;
        for (size_t g : copy) {
            const auto own = links(groups[g]);
            if (std::any_of(own.begin(), own.end(),
                            [&](const std::string& l) { return linked.count(l); })) {
                linked.insert(own.begin(), own.end());
                rest.erase(std::find(rest.begin(), rest.end(), g));
                removed = true;
            }
        }
    }
    if (rest.empty())
        return {};
    // Erasing keeps rest in ascending order, so its front is the earliest name that stayed untied.
    // It is reported with the first named claim.
    return {true, groups[0][0], groups[rest.front()][0]};
}

// Neither row wins the barcode: both cells are emptied, both rows get a message, and the old
// values are kept aside by {row, column}, from which WithWithheldCells puts them back.
// RequireJoinedRow(1) takes a row index, so it fails with the text for source row 3.
TEST(TableJoinTest, OneBarcodeForTwoSizesIsWithheldInBothRows) {
    const TableData main = Csv("Артикул;Штрихкод;Размер\nA1;4600000000008;S\nA2;4600000000008;M\n");
    const TableData joined = Join(main).Table;
    EXPECT_EQ(Messages(joined),
              (std::vector<std::string>{
                  "Строка 2: штрихкод «4600000000008» подходит разным вариантам (строки 2, 3).",
                  "Строка 3: штрихкод «4600000000008» подходит разным вариантам (строки 2, 3)."}));
    EXPECT_EQ(joined.Rows(), (Rows{{"A1", "", "S"}, {"A2", "", "M"}}));
    EXPECT_EQ(joined.WithheldCells(),
              (TableData::CellMap{{{0, 1}, "4600000000008"}, {{1, 1}, "4600000000008"}}));
    EXPECT_EQ(joined.WithWithheldCells().Rows(), main.Rows());
    EXPECT_EQ(test::FailureOf([&] { joined.RequireJoinedRow(1); }),
              "Строка 3: штрихкод «4600000000008» подходит разным вариантам (строки 2, 3).");
    // The input is left as it was.
    EXPECT_TRUE(main.JoinConflicts().empty());
    EXPECT_EQ(main.Rows()[0][1], "4600000000008");
}

TEST(TableJoinTest, WithoutExtraTablesOrBarcodesTheMainTableComesBack) {
    const TableData main = Csv("Артикул;Цена\nA1;10\n");
    EXPECT_EQ(Join(main).Table, main);
    // The second argument chooses which main columns come out: asking for "Цена" alone drops the
    // article column.
    const TableData projected = TableJoin::JoinTables(main, {"Цена"}, {}).Table;
    EXPECT_EQ(projected.Columns(), (std::vector<std::string>{"Цена"}));
    EXPECT_EQ(projected.Rows(), (Rows{{"10"}}));
}

TEST(TableJoinTest, NamesDifferingInCaseOrSpacesDoNotConflictOtherNamesDo) {
    // The count is one message per row that holds the disputed barcode, so two unrelated names
    // give 2. In the third case the names differ too, but A1 and a1 are the same article and tie
    // them.
    struct Case {
        const char* csv;
        size_t messages;
    } cases[] = {
        {"Название;Штрихкод\nПлатье;46\n платье ;46\n", 0},
        {"Название;Штрихкод\nПлатье;46\nЮбка;46\n", 2},
        {"Название;Артикул;Штрихкод\nПлатье;A1;46\nЮбка;a1;46\n", 0},
        // Tied through a third name that shares an article with each.
        {"Название;Артикул;nm_id;Штрихкод\nПлатье;A1;;46\nСарафан;A1;9;46\nЮбка;;9;46\n", 0},
    };
    for (const Case& c : cases)
        EXPECT_EQ(Join(Csv(c.csv)).Table.JoinConflicts().size(), c.messages) << c.csv;
}

// The sources are given as stock, prices, barcodes, yet the barcode list must run first: the price
// list has no article column, and the main table has no barcode until that list fills it in. A1
// gets 4600000000008 and through it price 100, although that price stands second in its table, so
// rows are matched by value and not by position.
TEST(TableJoinTest, AnIdentityListJoinsFirstAndBringsTheBarcodeForAPriceList) {
    const TableData main = Csv("Артикул;Название\nA1;Платье\nA2;Юбка\n");
    const TableData barcodes = Csv("Артикул;Штрихкод\nA1;4600000000008\nA2;4600000000015\n");
    const TableData byArticle = Csv("Артикул;Остаток\na1;5\nA2;6\n");
    const TableData byBarcode = Csv("Штрихкод;Цена\n4600000000015;200\n4600000000008;100\n");
    const std::vector<JoinSource> sources = {Source(byArticle, "Остатки", "s"),
                                             Source(byBarcode, "Цены", "p"),
                                             Source(barcodes, "Штрихкоды", "b")};
    const JoinPlan plan = TableJoin::PlanJoins(main, main.Columns(), sources);
    ASSERT_EQ(plan.Plan.size(), 3u);
    EXPECT_EQ(plan.Plan[0].Title, "Штрихкоды");
    EXPECT_EQ(plan.Plan[1].Title, "Остатки");
    EXPECT_EQ(plan.Plan[2].Title, "Цены");
    EXPECT_EQ(plan.Plan[2].Key, (JoinField{1, 1}));

    const JoinResult result = TableJoin::JoinTables(main, main.Columns(), sources);
    EXPECT_EQ(result.Table.Columns(),
              (std::vector<std::string>{"Артикул", "Название", "Штрихкод", "Остаток", "Цена"}));
    EXPECT_EQ(result.Table.Rows(), (Rows{{"A1", "Платье", "4600000000008", "5", "100"},
                                         {"A2", "Юбка", "4600000000015", "6", "200"}}));
    EXPECT_TRUE(result.Table.JoinConflicts().empty());
    EXPECT_EQ(result.Table.SourceRows(), main.SourceRows());
    // The map names the source id behind each added column. Columns the main table already had are
    // not in it.
    EXPECT_EQ(result.JoinMap, (std::map<std::string, std::string>{
                                  {"Штрихкод", "b"}, {"Остаток", "s"}, {"Цена", "p"}}));
}

TEST(TableJoinTest, UnsettledAndUnknownKeys) {
    // The source numbers 7 and 8 differ from the row indexes 0 and 1, so the message shows which
    // of the two it uses.
    const TableData main =
        TableData::Make({"Артикул", "Цена"}, {{"art-1", ""}, {"ZZZ", ""}}, {7, 8});
    // Two rows answer for one article with different prices, so nothing is filled in and the user
    // is asked to choose. ZZZ has no row at all, which leaves its cell empty without a message.
    const TableData prices = Csv("Артикул;Цена;Остаток\nART-1;10;1\nART-1;12;2\n");
    const TableData joined = Join(main, {Source(prices, "Цены", "p")}).Table;
    EXPECT_EQ(Messages(joined),
              (std::vector<std::string>{
                  "Строка 7: уточните соответствие для «ART-1» в таблице «Цены»."}));
    EXPECT_EQ(joined.Rows(), (Rows{{"art-1", "", ""}, {"ZZZ", "", ""}}));

    // A message the main table already holds wins.
    const TableData marked = main.WithJoin(main.SharedRowList(),
                                           std::make_shared<const TableData::ConflictMap>(
                                               TableData::ConflictMap{{0, "Строка 7: своя."}}),
                                           nullptr);
    EXPECT_EQ(Messages(Join(marked, {Source(prices, "Цены", "p")}).Table),
              (std::vector<std::string>{"Строка 7: своя."}));
}

// With no article in the main row, nm_id 123 finds the source row. The join then fills the empty
// article with A9 as well as adding the price.
TEST(TableJoinTest, ACardCodeStandsInForAMissingArticle) {
    const TableData main = Csv("Артикул;nm_id\n;123\n");
    const TableData prices = Csv("Артикул;nm_id;Цена\nA9;123;55\n");
    const TableData joined = Join(main, {Source(prices, "Цены", "p")}).Table;
    ASSERT_EQ(joined.Rows().size(), 1u);
    EXPECT_EQ(joined.Rows()[0], (TableData::Row{"A9", "123", "55"}));
}

// The barcode in the main row is withheld even though no other main row uses it: the catalogue
// gives 46 to B7 in size L, while the main row is A1 in size S. The message names the source table
// here instead of row numbers.
TEST(TableJoinTest, ABarcodeOfAnExtraTableForAnotherProductIsWithheld) {
    const TableData main = Csv("Артикул;Размер;Штрихкод\nA1;S;46\n");
    const TableData list = Csv("Артикул;Размер;Штрихкод\nB7;L;46\n");
    const TableData joined = Join(main, {Source(list, "Каталог", "c")}).Table;
    EXPECT_EQ(Messages(joined),
              (std::vector<std::string>{
                  "Строка 2: штрихкод «46» подходит разным вариантам (таблица «Каталог»)."}));
    EXPECT_EQ(joined.Rows()[0][2], "");
}

TEST(TableJoinTest, SourcesWithoutAKeyAndHugeHeadersAreHandled) {
    const TableData main = Csv("Артикул;Цена\nA1;1\n");
    // No column of this table can serve as a key, so the plan leaves it out and the join returns
    // the main rows unchanged instead of failing.
    const TableData unrelated = Csv("Город;Склад\nМосква;1\n");
    const JoinResult result = Join(main, {Source(unrelated, "Склады", "w")});
    EXPECT_TRUE(TableJoin::PlanJoins(main, main.Columns(), {Source(unrelated, "Склады", "w")})
                    .Plan.empty());
    EXPECT_EQ(result.Table.Rows(), main.Rows());
    EXPECT_TRUE(result.Table.JoinConflicts().empty());

    // Repeated column names collapse to one in the result, while the input table keeps its 16,384
    // columns.
    const std::vector<std::string> same(16'384, "артикул");
    const TableData wide = TableData::Make(same, {TableData::Row(16'384, "A1")}, {2});
    const JoinResult joined = Join(wide, {Source(wide, "Копия", "x")});
    EXPECT_EQ(joined.Table.Columns(), (std::vector<std::string>{"артикул"}));
    EXPECT_EQ(wide.Columns().size(), 16'384u);

    // The two rows differ under blank headings only. Such columns do not describe a product, so
    // sharing barcode 4 is no conflict.
    const TableData blank =
        TableData::Make({"", " ", "Штрихкод"}, {{"a", "b", "4"}, {"c", "d", "4"}}, {2, 3});
    EXPECT_TRUE(Join(blank).Table.JoinConflicts().empty());
}

TEST(TableJoinTest, ColumnChoiceHelpers) {
    const TableData table = Csv("Штрихкод;SKU;Цвет\n46;A1;red\n");
    // The answer is spelled as in the first argument, not as in the table. An article is preferred
    // to a barcode even when it is listed later.
    EXPECT_EQ(TableJoin::JoinColumn({"barcode", "Артикул"}, table), "Артикул");
    EXPECT_EQ(TableJoin::JoinColumn({"Цена"}, table), std::nullopt);
    EXPECT_EQ(TableJoin::JoinColumn({"colour", "barcode"}, table), "colour");
    // A name column comes before a barcode column, wherever each stands.
    EXPECT_EQ(TableJoin::JoinColumn({"Штрихкод", "Наименование"},
                                    Csv("Артикул;Наименование;Штрихкод\nA;Вода;46\n")),
              "Наименование");
    // A column of no kind joins by its name alone.
    EXPECT_EQ(TableJoin::JoinColumn({"Склад"}, Csv("Склад;Цена\n1;2\n")), "Склад");
    // Column 0 is an article column too, but a heading that equals the asked name apart from case
    // goes before one of the same kind. The next check has no such heading and falls back to the
    // kind, so "article" finds SKU.
    EXPECT_EQ(TableJoin::MatchingColumn(Csv("Артикул; sku \n1;2\n"), "SKU"), 1);
    EXPECT_EQ(TableJoin::MatchingColumn(table, "article"), 1);
    EXPECT_EQ(TableJoin::MatchingColumn(table, "Цена"), -1);
    EXPECT_EQ(TableJoin::MatchingColumn(Csv("nm_id\n1\n"), "NMID"), 0);
    // Both nm_id and card hold card codes, but they are separate codes and do not match each
    // other.
    EXPECT_EQ(TableJoin::MatchingColumn(Csv("card\n1\n"), "nmid"), -1);

    const TableData twice = TableData::Make({"a", "a", "b"}, {{"1", "2"}}, {2});
    // For a repeated heading the first cell counts. A missing cell, or a row index past the end,
    // still gives every column, with an empty value.
    EXPECT_EQ(TableJoin::RowValues(twice, 0),
              (std::map<std::string, std::string>{{"a", "1"}, {"b", ""}}));
    EXPECT_EQ(TableJoin::RowValues(twice, 1),
              (std::map<std::string, std::string>{{"a", ""}, {"b", ""}}));
}

TEST(TableJoinTest, LabelRowsFillColumnFieldsOnly) {
    const JsonValue label = StrictJson::ParseDocument(R"({"id":"l","elements":[
        {"id":"t","kind":"text","text":"{Цена} {Дата}"}],
        "variables":[{"id":"v1","name":"Цена","kind":"column","column":"Цена"},
                     {"id":"v2","name":"Нет","kind":"column","column":"Нет"},
                     {"id":"v3","name":"Цена","kind":"column","column":"Цена"}]})");
    const TableData table = TableData::Make({"Цена"}, {{"{x}"}}, {2});
    // Columns come in order of first use and once each: v1 and v3 both use "Цена". "Нет" is listed
    // although the table has no such column.
    EXPECT_EQ(TableJoin::ColumnsUsed(&label), (std::vector<std::string>{"Цена", "Нет"}));
    EXPECT_TRUE(TableJoin::ColumnsUsed(nullptr).empty());
    const JsonValue filled = TableJoin::WithRow(label, table, 0);
    // The braces that came from the cell are turned into U+FDD0 and U+FDD1, so they stay distinct
    // from the braces of a field. {Дата} has no column variable and is left as it stands.
    EXPECT_EQ((*filled.Find("elements"))[0].Find("text")->AsString(),
              "\xEF\xB7\x90x\xEF\xB7\x91 {Дата}");
    EXPECT_EQ(TableJoin::WithRow(label, table, 5), label);
}

TEST(TableJoinTest, UnionOfLinksAnswersAsThePasses) {
    // The seed is fixed and mt19937 gives a standard sequence, so a reported round can be repeated
    // exactly.
    std::mt19937 random(7);
    const auto pick = [&](std::vector<std::string> options) {
        return options[random() % options.size()];
    };
    for (int round = 0; round < 400; ++round) {
        std::vector<BarcodeClaim> claims;
        // One to eight claims, never none, because ByPasses reads the first claim unconditionally.
        const size_t count = 1 + random() % 8;
        for (size_t i = 0; i < count; ++i) {
            Variant v;
            // The short lists make names, articles and cards meet often, and the repeated empty
            // strings make gaps common. Spellings such as "A1" and "a1" exercise the keys.
            v.Name = pick({"", "Платье", " платье", "Юбка", "Сарафан", "Шорты"});
            v.Sku = pick({"", "", "A1", "a1", "B2", "C3"});
            v.Size = pick({"", "", "", "S"});
            v.Card = ProductIdentity::PackCards(
                {{"nm_id", pick({"", "", "1", "2"})}, {"card", pick({"", "x", "y"})}});
            v.Barcode = "46";
            claims.push_back({v, "", static_cast<int32_t>(i)});
        }
        const ClaimConflict fast = TableJoin::ConflictingClaims(claims);
        const ClaimConflict slow = ByPasses(claims);
        ASSERT_EQ(fast.Found, slow.Found) << round;
        if (fast.Found) {
            EXPECT_EQ(claims[fast.First], claims[slow.First]) << round;
            EXPECT_EQ(claims[fast.Second], claims[slow.Second]) << round;
        }
    }
}

// Each row has its own name and shares no link with another, so all 100,000 conflict. Comparing
// them pair by pair would take about five billion steps. Each message still names just the first
// two rows, and index 99,999 has source number 100,001.
TEST(TableJoinTest, OneBarcodeOnAHundredThousandNamedRows) {
    Rows rows;
    TableData::Numbers numbers;
    for (int i = 0; i < 100'000; ++i) {
        rows.push_back({"Товар " + std::to_string(i), "4600000000008"});
        numbers.push_back(i + 2);
    }
    const TableData main =
        TableData::Make({"Название", "Штрихкод"}, std::move(rows), std::move(numbers));
    const TableData joined = Join(main).Table;
    ASSERT_EQ(joined.JoinConflicts().size(), 100'000u);
    EXPECT_EQ(joined.JoinConflicts().at(99'999),
              "Строка 100001: штрихкод «4600000000008» подходит разным вариантам (строки 2, 3).");
    EXPECT_EQ(joined.WithheldCells().size(), 100'000u);
}

}  // namespace
}  // namespace daduz
