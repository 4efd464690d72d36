/*
 * Checks how table headers are recognised as product columns, how cells become keys that can be
 * compared, and how two product variants are matched and merged. A header word maps to a
 * ProductColumnKind, VariantColumns uses the kinds to find the columns of a table and reads a row
 * into a Variant, and Variant::Fits and Variant::Fill then compare and combine such variants. Card
 * codes pass through these steps as one packed string of header and value pairs, which PackCards
 * writes and Cards reads back.
 */
#include "data/ProductIdentity.h"

#include <gtest/gtest.h>

namespace daduz {
namespace {

using K = ProductColumnKind;
// Kept as one-character strings because adding a char to a literal such as "NMID" would move a
// pointer instead of joining text.
const std::string kUnit(1, ProductIdentity::kUnit);
const std::string kRecord(1, ProductIdentity::kRecord);

TEST(ProductIdentityTest, EveryHeaderWordIsRecognisedTrimmedAndInAnyCase) {
    const std::vector<std::pair<K, std::vector<std::string>>> words = {
        {K::Sku, {"sku", "article", "артикул", "offer_id"}},
        {K::Card,
         {"card", "card id", "card_id", "card code", "nmid", "nm_id", "product id", "product_id",
          "product code", "id товара", "код товара", "код карточки"}},
        {K::Name,
         {"name", "product", "product name", "товар", "название", "наименование", "название товара",
          "наименование товара"}},
        {K::Size, {"size", "размер"}},
        {K::Color, {"color", "colour", "цвет"}},
        {K::Barcode, {"barcode", "штрихкод"}},
        {K::Supplier, {"supplier", "supplierid", "supplier_id", "поставщик", "код поставщика"}},
        {K::Marketplace, {"marketplace", "маркетплейс", "площадка"}},
    };
    // Three forms per word: as listed, wrapped in a space, a tab and a no-break space, and already
    // turned into a key. The second needs trimming that knows U+00A0, the third lets a caller pass
    // a header or its key and get the same kind.
    for (const auto& [kind, list] : words) {
        for (const std::string& word : list) {
            EXPECT_EQ(ProductIdentity::ColumnIdentity(word), kind) << word;
            EXPECT_EQ(ProductIdentity::ColumnIdentity(" \t" + word + "\u00A0 "), kind) << word;
            EXPECT_EQ(ProductIdentity::ColumnIdentity(ProductIdentity::Key(word)), kind) << word;
        }
    }
    // Near misses matter as much as matches. The whole header is compared after trimming, so
    // "Артикул продавца" is not taken for "артикул", and blanks inside stay significant: "card
    // id" with two spaces differs from "card id".
    const std::vector<std::pair<std::string, K>> cases = {
        {"  Артикул ", K::Sku},
        {"АРТИКУЛ", K::Sku},
        {"Цвет", K::Color},
        {"Код поставщика", K::Supplier},
        {"Артикул продавца", K::None},
        {"штрих-код", K::None},
        {"card  id", K::None},
        {"", K::None},
        {"   ", K::None},
        // The dotless and dotted i of Turkish change nothing in the root mapping.
        {"S\u0130ZE", K::None},
        {"s\u0131ze", K::None},
        {"SIZE", K::Size},
    };
    for (const auto& [header, kind] : cases)
        EXPECT_EQ(ProductIdentity::ColumnIdentity(header), kind) << header;
}

// The last argument asks for the raw cell. Raw keeps the blanks of " 123 ", yet a cell of nothing
// but blanks still becomes "". Without it the cell is trimmed and upper-cased, Cyrillic included.
TEST(ProductIdentityTest, JoinValuesRawAndAsKeys) {
    const TableData::Row row = {" 123 ", " abc ", "", "  ", "ёлка"};
    EXPECT_EQ(ProductIdentity::JoinValue(&row, 0, true), " 123 ");
    EXPECT_EQ(ProductIdentity::JoinValue(&row, 0, false), "123");
    EXPECT_EQ(ProductIdentity::JoinValue(&row, 1, false), "ABC");
    EXPECT_EQ(ProductIdentity::JoinValue(&row, 2, true), "");
    EXPECT_EQ(ProductIdentity::JoinValue(&row, 3, true), "");
    EXPECT_EQ(ProductIdentity::JoinValue(&row, 4, false), "ЁЛКА");
    // The row has five cells, so 5 is one past the end. -1 is what VariantColumns holds for a
    // column it did not find, so a lookup of an absent column gives "" without a check by the
    // caller.
    EXPECT_EQ(ProductIdentity::JoinValue(&row, 5, false), "");
    EXPECT_EQ(ProductIdentity::JoinValue(&row, -1, false), "");
    EXPECT_EQ(ProductIdentity::JoinValue(nullptr, 0, false), "");
}

TEST(ProductIdentityTest, CardsPackUnpackAndLookUp) {
    // Spaces and underscores are dropped and letters upper-cased, so different spellings of one
    // header fall together.
    EXPECT_EQ(ProductIdentity::CardHeader("nm_id"), "NMID");
    EXPECT_EQ(ProductIdentity::CardHeader("NM ID"), "NMID");
    EXPECT_EQ(ProductIdentity::CardHeader("Код карточки"), "КОДКАРТОЧКИ");

    // " 123 " is trimmed, the card with an empty value is dropped, and "nm_id" and "NM ID" are
    // then the same pair, so one record is left of three.
    const std::string one =
        ProductIdentity::PackCards({{"nm_id", " 123 "}, {"Код карточки", ""}, {"NM ID", "123"}});
    EXPECT_EQ(one, "NMID" + kUnit + "123");
    EXPECT_EQ(ProductIdentity::PackCards(ProductIdentity::Cards(one)), one);
    // Records come out ordered by header and then value, whatever the input order: CARD b, NMID 1,
    // NMID 9. The value "b" keeps its case, unlike the header.
    const std::string two =
        ProductIdentity::PackCards({{"nm_id", "9"}, {"card", "b"}, {"nm_id", "1"}});
    EXPECT_EQ(two, "CARD" + kUnit + "b" + kRecord + "NMID" + kUnit + "1" + kRecord + "NMID" +
                       kUnit + "9");
    // Two cards share this header; the first in packed order wins, so the answer is 1 although 9
    // was given first.
    EXPECT_EQ(ProductIdentity::CardValue(two, "NM ID"), "1");
    EXPECT_EQ(ProductIdentity::CardValue(two, "артикул"), "");

    EXPECT_TRUE(ProductIdentity::Cards("").empty());
    // A record without the unit separator is not skipped but becomes an empty pair, so the number
    // of items still equals the number of records.
    const auto odd = ProductIdentity::Cards("broken" + kRecord + "A" + kUnit + "1");
    ASSERT_EQ(odd.size(), 2u);
    EXPECT_EQ(odd[0], (ProductIdentity::CardItem{"", ""}));
    EXPECT_EQ(odd[1], (ProductIdentity::CardItem{"A", "1"}));
}

TEST(ProductIdentityTest, VariantsFitAndFill) {
    const auto card = [](std::string header, std::string value) {
        return ProductIdentity::PackCards({{std::move(header), std::move(value)}});
    };
    // Cards clash when the same header carries different values. Different headers have nothing to
    // disagree about, and the case of a value is ignored.
    EXPECT_TRUE(Variant::FitsCards(card("NMID", "1"), card("SKUCODE", "2")));
    EXPECT_FALSE(Variant::FitsCards(card("NMID", "1"), card("NMID", "2")));
    EXPECT_TRUE(Variant::FitsCards(card("NMID", "abc"), card("NMID", "ABC")));
    // An empty text is treated as unknown and fits anything; other texts are compared trimmed and
    // without regard to case.
    EXPECT_TRUE(Variant::FitsText("", "x"));
    EXPECT_TRUE(Variant::FitsText(" Red ", "RED"));
    EXPECT_FALSE(Variant::FitsText("red", "blue"));

    // The two agree on the SKU once trimmed and case-folded, differ in name, and otherwise fill
    // different fields. They therefore fit until the last argument of Fits asks for names to be
    // compared too.
    Variant a;
    a.Sku = "A1";
    a.Name = "Платье";
    a.Barcode = "123";
    a.Card = card("NMID", "1");
    Variant b;
    b.Sku = "a1 ";
    b.Name = "Юбка";
    b.Size = "M";
    b.Card = card("CARD", "7");
    b.Marketplace = "";
    EXPECT_TRUE(Variant::Fits(a, b, false));
    EXPECT_FALSE(Variant::Fits(a, b, true));
    // Barcodes are compared as text, so a leading zero makes 0123 a different code from 123.
    b.Barcode = "0123";
    EXPECT_FALSE(Variant::Fits(a, b, false));
    b.Barcode.clear();

    // The first argument wins where both have a value ("A1", not "a1 "), the second fills the gaps
    // (size M), and the cards of both are united.
    const Variant merged = Variant::Fill(a, b);
    EXPECT_EQ(merged.Name, "Платье");
    EXPECT_EQ(merged.Sku, "A1");
    EXPECT_EQ(merged.Size, "M");
    EXPECT_EQ(merged.Card, ProductIdentity::PackCards({{"NMID", "1"}, {"CARD", "7"}}));
    // Marketplace tells unset from empty: a has none, b has "", and the merge takes over the empty
    // one.
    ASSERT_TRUE(merged.Marketplace);
    EXPECT_EQ(*merged.Marketplace, "");
    EXPECT_EQ(merged.Value(K::Marketplace), "");
    // Value gives "" for cards even though merged.Card holds two of them; they have to be read
    // from the packed string.
    EXPECT_EQ(merged.Value(K::Card), "");
    EXPECT_EQ(Variant::Fill(Variant{}, a).Marketplace, std::nullopt);
}

TEST(ProductIdentityTest, ColumnsOfATableAndTheirVariants) {
    const TableData table =
        TableData::Make({"Артикул", "nm_id", "Штрихкод", "Код карточки", "barcode", "Площадка",
                         "marketplace", "Цена"},
                        {{"A1", "11", " 46 ", "K", "47", "ozon", " OZON ", "100"},
                         {"A2", "", "", "", "48", "ozon", "wb", "200"}},
                        {2, 3});
    // Several columns of one kind are kept in lists, while the single Barcode index is the first
    // of them. A kind without a column gets -1, and "Цена" is no known kind.
    const VariantColumns columns(table);
    EXPECT_EQ(columns.Sku, 0);
    EXPECT_EQ(columns.Cards, (std::vector<int32_t>{1, 3}));
    EXPECT_EQ(columns.Barcode, 2);
    EXPECT_EQ(columns.Barcodes, (std::vector<int32_t>{2, 4}));
    EXPECT_EQ(columns.Marketplaces, (std::vector<int32_t>{5, 6}));
    EXPECT_EQ(columns.Supplier, -1);

    // The barcode is read with its blanks, but marketplaces are compared as keys: "ozon" and "
    // OZON " agree on "OZON".
    const Variant first = columns.Read(table.Rows()[0]);
    EXPECT_EQ(first.Barcode, " 46 ");
    EXPECT_EQ(first.Card, ProductIdentity::PackCards({{"КОДКАРТОЧКИ", "K"}, {"NMID", "11"}}));
    EXPECT_EQ(first.Marketplace, "OZON");
    // ReadAt takes the barcode from the given column if it is a barcode column. Column 7 is the
    // price, so the first barcode column is used instead.
    EXPECT_EQ(columns.ReadAt(table.Rows()[0], 4).Barcode, "47");
    EXPECT_EQ(columns.ReadAt(table.Rows()[0], 7).Barcode, " 46 ");
    // Two marketplace columns that disagree give "".
    EXPECT_EQ(columns.Marketplace(table.Rows()[1]), "");

    // One variant per filled barcode cell: the first row has 46 and 47, the second has just 48.
    const auto claims = columns.Claims(table.Rows()[0]);
    ASSERT_EQ(claims.size(), 2u);
    EXPECT_EQ(claims[0].Barcode, " 46 ");
    EXPECT_EQ(claims[1].Barcode, "47");
    EXPECT_EQ(columns.Claims(table.Rows()[1]).size(), 1u);

    // The check of a row in place answers as reading the row and fitting it.
    const TableData items = TableData::Make({"sku", "name", "size", "color", "barcode", "barcode"},
                                            {{"A1", "Платье", "S", " red", "46", "47"},
                                             {" a1 ", "платье ", "", "RED", "", "47"},
                                             {"B2", "Юбка", "M", "", "46 ", ""},
                                             {"", "", "", "", "", ""}},
                                            {2, 3, 4, 5});
    const VariantColumns itemColumns(items);
    // Compares 4 rows with 4 rows over 3 columns, with and without names, 96 checks in all. Column
    // 0 is not a barcode column, which brings in the fallback to the first one, and the blank
    // cells bring in the rule that empty fits anything.
    for (const auto& row : items.Rows())
        for (const auto& other : items.Rows())
            for (int32_t column : {0, 4, 5})
                for (bool withName : {false, true})
                    EXPECT_EQ(
                        itemColumns.FitsRow(row, column, itemColumns.ReadAt(other, 4), withName),
                        Variant::Fits(itemColumns.ReadAt(row, column), itemColumns.ReadAt(other, 4),
                                      withName));

    // Without a marketplace column the field stays unset, which differs from the "" of two columns
    // that disagree.
    const VariantColumns plain(TableData::Make({"Цена"}, {{"1"}}, {2}));
    EXPECT_EQ(plain.Read(plain.Table.Rows()[0]).Marketplace, std::nullopt);
}

}  // namespace
}  // namespace daduz
