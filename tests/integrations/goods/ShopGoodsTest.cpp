/*
 * Checks the rules that turn a shop's loaded cards into products, rows and offered fields, all on
 * cards built in memory. Cards are grouped into products by article and size, and a choice of
 * switched-off products and picked barcodes then decides which card gives each row. Rows can be
 * made from the product records or straight from the cards, and one case holds the two ways to the
 * same result. Other cases cover older choices with other keys, which characteristics are offered
 * or preselected, picking barcodes in bulk, search, and the check behind the fields dialog.
 */
#include <gtest/gtest.h>

#include <map>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include "integrations/goods/GoodsTestSupport.h"
#include "integrations/goods/ShopGoods.h"

namespace daduz {
namespace {

using testing::Card;
using testing::K;

// Keeps the order of the products, so a comparison of keys checks their order as well.
std::vector<std::string> Keys(const std::vector<ShopProduct>& products) {
    std::vector<std::string> keys;
    for (const ShopProduct& p : products)
        keys.push_back(p.Key);
    return keys;
}

// Products come in the order of their first cards. A in size 42 gathers cards 0, 3, 4 and 5, yet
// has only two barcodes: the repeated 111 counts once and the empty one not at all.
TEST(ShopGoods, CardsGroupIntoProductsByArticleAndSize) {
    const std::vector<IntegrationProduct> cards = {
        Card("A", "42", "111"), Card("B", "", "222"), Card("A", "44", "333"),
        Card("A", "42", "444"), Card("A", "42", "111"), Card("A", "42", ""),
        Card("C", " ", "", {{"Размер", "42"}}),
    };
    const std::vector<ShopProduct> products = ShopGoods::Products(cards);
    EXPECT_EQ(Keys(products), (std::vector<std::string>{K("A", "42"), K("B", ""), K("A", "44"), K("C", "42")}));
    EXPECT_EQ(products[0].Barcodes, (std::vector<std::string>{"111", "444"}));
    EXPECT_EQ(products[0].Cards, (std::vector<size_t>{0, 3, 4, 5}));
    // C's own size is blank, so the characteristic gives 42 and that goes into the product key.
    // The legacy key keeps the blank size as it came.
    EXPECT_EQ(ShopGoods::GoodsValue(cards[6], "Размер"), "42");
    EXPECT_EQ(ShopGoods::LegacyKey(cards[6]), K("C", " "));
}

// Cards are placed a block at a time: products whose cards lie far apart and across
// blocks still gather every card, in load order.
TEST(ShopGoods, ProductsGatherCardsAcrossALongLoad) {
    std::vector<IntegrationProduct> cards;
    std::vector<size_t> expected[3];
    // The three articles take turns, so each product's cards lie three apart: A has cards 0, 3 up
    // to 39, B has 1, 4 up to 37, and C has 2, 5 up to 38.
    for (size_t i = 0; i < 40; ++i) {
        const size_t p = i % 3;
        // A: one barcode on every card; B: another on each; C: none.
        cards.push_back(Card(std::string(1, static_cast<char>('A' + p)), "", p == 0 ? "100" : p == 1 ? std::to_string(200 + i) : ""));
        expected[p].push_back(i);
    }
    const std::vector<ShopProduct> products = ShopGoods::Products(cards);
    ASSERT_EQ(Keys(products), (std::vector<std::string>{K("A"), K("B"), K("C")}));
    for (size_t p = 0; p < 3; ++p)
        EXPECT_EQ(products[p].Cards, expected[p]) << p;
    // B's barcodes are 200 plus the card's index, all different, so there are as many as B has
    // cards.
    EXPECT_EQ(products[1].Barcodes.size(), expected[1].size());

    // B needs a pick; an empty pick is none, one of its later cards' barcodes takes that card.
    const struct {
        const char* name;
        std::optional<std::string> pick;
        size_t bCard;
        bool bMissing;
    } cases[] = {{"no pick", std::nullopt, 1, true}, {"empty pick", "", 1, true}, {"late card", "237", 37, false}};
    // Barcode 237 belongs to card 37, the last of B's, so that pick moves the row from B's first
    // card to its last. Without a usable pick the row stays on card 1 and is marked as lacking a
    // barcode.
    for (const auto& c : cases) {
        ShopChoice choice;
        if (c.pick)
            choice.Barcodes[K("B")] = *c.pick;
        const ShopGoods::Rows rows = ShopGoods::RowsOf(cards, choice);
        ASSERT_EQ(rows.Chosen.size(), 3u) << c.name;
        EXPECT_EQ(rows.Chosen[0].Card, 0u) << c.name;
        EXPECT_FALSE(rows.Chosen[0].NoBarcode) << c.name;
        EXPECT_EQ(rows.Chosen[1].Card, c.bCard) << c.name;
        EXPECT_EQ(rows.Chosen[1].NoBarcode, c.bMissing) << c.name;
        // C has no barcode on any card, so there is nothing to pick and it is not counted as
        // missing.
        EXPECT_EQ(rows.Chosen[2].Card, 2u) << c.name;
        EXPECT_FALSE(rows.Chosen[2].NoBarcode) << c.name;
        EXPECT_EQ(rows.Missing, c.bMissing ? 1 : 0) << c.name;
        EXPECT_EQ(rows.Products, 3u) << c.name;
    }
}

TEST(ShopGoods, FieldValuesTakeBlankSizeAndColourFromTheCharacteristics) {
    // The size is only a tab and no characteristic replaces it, so the value is empty and not the
    // tab.
    IntegrationProduct card = Card("ART", "\t", "460", {{"Цвет", "синий"}, {"Вес", "1 кг"}}, "Чай");
    card.Color = "красный";
    // Characteristic names are matched with their case: "Вес" finds 1 кг and "вес" finds nothing.
    // The card's own colour hides the characteristic until it is blanked below.
    const std::vector<std::pair<std::string, std::string>> cases = {
        {"Площадка", "Ozon"}, {"Артикул", "ART"}, {"Название", "Чай"}, {"Размер", ""},
        {"Цвет", "красный"},  {"Штрихкод", "460"}, {"Вес", "1 кг"},    {"вес", ""},
    };
    for (const auto& [field, value] : cases)
        EXPECT_EQ(ShopGoods::GoodsValue(card, field), value) << field;
    card.Color = " ";
    EXPECT_EQ(ShopGoods::GoodsValue(card, "Цвет"), "синий");
}

TEST(ShopGoods, EffectiveBarcodeAndRowsOfAChoice) {
    // Same article and size with two barcodes: one product that needs a pick.
    const std::vector<IntegrationProduct> cards = {
        Card("A", "42", "111", {}, "первый"), Card("A", "42", "222", {}, "второй"),
        Card("B", "", ""),                    Card("C", "", "333"),
        Card("D", "", "444"),                 Card("D", "", "555"), Card("D", "", "555", {}, "ещё"),
    };
    ShopChoice choice;
    // Starts at a value no count can have, so a call that left it unset would be noticed.
    int64_t missing = -1;
    std::vector<IntegrationProduct> rows = ShopGoods::Chosen(cards, choice, missing);
    // A and D each have two different barcodes and no pick, so both are missing one and their rows
    // have an empty barcode. B has none and C has one, so neither needs a pick.
    EXPECT_EQ(missing, 2);
    ASSERT_EQ(rows.size(), 4u);
    EXPECT_EQ(rows[0].Title, "первый");
    EXPECT_EQ(rows[0].Barcode, "");
    EXPECT_EQ(rows[1].Barcode, "");
    EXPECT_EQ(rows[2].Barcode, "333");
    EXPECT_EQ(rows[3].Barcode, "");

    // B is switched off, which leaves the rows of A, C and D. The pick for C names a barcode it
    // does not have.
    choice.Barcodes = {{K("A", "42"), "222"}, {K("D", ""), "555"}, {K("C", ""), "999"}};
    choice.Off = {K("B", "")};
    rows = ShopGoods::Chosen(cards, choice, missing);
    EXPECT_EQ(missing, 0);
    ASSERT_EQ(rows.size(), 3u);
    EXPECT_EQ(rows[0].Title, "второй");
    EXPECT_EQ(rows[1].Barcode, "333");  // one barcode: a stale pick does not matter
    EXPECT_EQ(rows[2].Barcode, "555");  // the first card with the picked barcode
    EXPECT_EQ(rows[2].Title, "Товар");

    // A pick that is not among the product's barcodes leaves it needing one.
    choice.Barcodes[K("A", "42")] = "333";
    rows = ShopGoods::Chosen(cards, choice, missing);
    EXPECT_EQ(missing, 1);
}

// The rows made straight from the cards are those the products' records give, for every
// kind of choice: nothing picked, picks (stale, absent, not among the barcodes), products
// switched off, a size from the characteristics and a legacy choice.
TEST(ShopGoods, RowsStraightFromTheCardsAreThoseOfTheProducts) {
    // Kept awkward on purpose: cards of A and of B come back after other products, and E's two
    // cards have different blank sizes but the same size characteristic, so they make one product.
    const std::vector<IntegrationProduct> cards = {
        Card("A", "42", "111", {}, "первый"), Card("A", "42", "222", {}, "второй"),
        Card("B", "", ""),                    Card("C", "", "333"),
        Card("D", "", "444"),                 Card("D", "", "555"), Card("D", "", "555", {}, "ещё"),
        Card("A", "42", "111"),               Card("E", " ", "", {{"Размер", "42"}}),
        Card("E", "", "666", {{"Размер", "42"}}), Card("B", "", "777"),
    };
    ShopChoice picks;
    // Z in the picks and Y in the switched-off keys match no card.
    picks.Barcodes = {{K("A", "42"), "222"}, {K("D", ""), "555"}, {K("C", ""), "999"}, {K("Z", ""), "1"}};
    picks.Off = {K("B", ""), K("Y", "")};
    ShopChoice stale = picks;
    stale.Barcodes[K("A", "42")] = "333";
    ShopChoice legacy;
    legacy.LegacyKeys = true;
    // The key has E's raw blank size, as legacy keys do, and not the 42 that the product key takes
    // from the characteristics.
    legacy.Off = {K("E", " ")};
    legacy.Barcodes = {{K("D", ""), "444"}};
    const std::vector<std::pair<const char*, ShopChoice>> cases = {
        {"nothing", ShopChoice{}}, {"picks", picks}, {"stale", stale}, {"legacy", legacy}};
    for (const auto& [name, choice] : cases) {
        const std::vector<ShopProduct> products = ShopGoods::Products(cards);
        int64_t missing = -1;
        // The slower way through the product records serves as the reference for RowsOf.
        const std::vector<ShopRow> expected = ShopGoods::ChosenRows(products, cards, choice, missing);
        const ShopGoods::Rows got = ShopGoods::RowsOf(cards, choice);
        ASSERT_EQ(got.Chosen.size(), expected.size()) << name;
        for (size_t i = 0; i < expected.size(); ++i) {
            EXPECT_EQ(got.Chosen[i].Card, expected[i].Card) << name << " " << i;
            EXPECT_EQ(got.Chosen[i].NoBarcode, expected[i].NoBarcode) << name << " " << i;
        }
        EXPECT_EQ(got.Missing, missing) << name;
        // Switched-off products count here too, though they give no row.
        EXPECT_EQ(got.Products, products.size()) << name;
        // Named must hold exactly those loaded products that the choice speaks of once its keys
        // are brought up to date. Keys without a product, such as Y and Z, must not appear in it.
        const ShopChoice moved = ShopGoods::VariantChoices(cards, choice);
        std::set<std::string> named;
        for (const ShopProduct& product : products)
            if (moved.Off.contains(product.Key) || moved.Barcodes.contains(product.Key))
                named.insert(product.Key);
        EXPECT_EQ(got.Named, named) << name;
    }
}

TEST(ShopGoods, LegacyChoicePassesToTheNewKeys) {
    const std::vector<IntegrationProduct> cards = {
        Card("A", "", "111", {{"Размер", "42"}}), Card("A", "", "222", {{"Размер", "42"}}),
        Card("B", "", "333", {{"Размер", "S"}}),  Card("C", "M", "444"),
    };
    // Legacy keys use the size field alone. It is empty for A and B, whose sizes are only among
    // the characteristics.
    ShopChoice legacy;
    legacy.Fields = {"Артикул"};
    legacy.LegacyKeys = true;
    legacy.Off = {K("B", ""), K("X", "")};
    legacy.Barcodes = {{K("A", ""), "222"}, {K("C", "M"), "999"}};
    const ShopChoice moved = ShopGoods::VariantChoices(cards, legacy);
    EXPECT_FALSE(moved.LegacyKeys);
    EXPECT_EQ(moved.Fields, legacy.Fields);
    // B's key gains the size S from its characteristics. X has no card in the load and is dropped.
    EXPECT_EQ(moved.Off, (std::set<std::string>{K("B", "S")}));
    // The barcode passes only while the item still has it.
    EXPECT_EQ(moved.Barcodes, (std::map<std::string, std::string>{{K("A", "42"), "222"}}));

    // A choice that already has the new keys comes back unchanged, even with keys that match no
    // loaded product.
    ShopChoice current = legacy;
    current.LegacyKeys = false;
    EXPECT_EQ(ShopGoods::VariantChoices(cards, current), current);
}

TEST(ShopGoods, OfferedFieldsHideTechnicalCharacteristics) {
    // A field is hidden for its name, or for a value that looks like markup or JSON. One such
    // value is enough: "Страна" is empty on A but has a tag on B. "<- влево" begins with the same
    // sign without being a tag, so it stays.
    const std::vector<IntegrationProduct> cards = {
        Card("A", "", "", {{"Бренд", "Лавка"}, {"rich_description", "просто текст"},
                           {"Описание", "<p>абзац</p>"}, {"Данные", "  {\"a\":1}"},
                           {"Список", "[1,2]"}, {"HTML-текст", "x"}, {"Стрелка", "<- влево"},
                           {"Цвет", "синий"}, {"Страна", ""}}),
        Card("B", "", "", {{"Бренд", "Лавка"}, {"Страна", "<b>Китай</b>"}, {"Материал", "стекло"},
                           {"Вес", "1"}}),
        Card("C", "", "", {{"Вес", "2"}, {"Бренд", "x"}}),
    };
    // The five standard fields come first, then the characteristics by how many cards carry them:
    // Бренд on three, Вес on two, then Материал and Стрелка on one each, by name. The
    // characteristic "Цвет" is not listed again beside the standard field.
    EXPECT_EQ(ShopGoods::AllFields(cards),
              (std::vector<std::string>{"Артикул", "Название", "Размер", "Цвет", "Штрихкод", "Бренд",
                                        "Вес", "Материал", "Стрелка"}));
    // "RICH" and "Json-поле" are on no card, so the name alone decides, whatever its case. A
    // harmless name that no card has is not technical.
    const std::vector<std::pair<std::string, bool>> cases = {
        {"rich_description", true}, {"RICH", true}, {"Json-поле", true}, {"HTML-текст", true},
        {"Описание", true},         {"Данные", true}, {"Список", true},  {"Страна", true},
        {"Стрелка", false},         {"Бренд", false}, {"Нет такой", false},
    };
    for (const auto& [name, technical] : cases)
        EXPECT_EQ(ShopGoods::Technical(cards, name), technical) << name;
}

TEST(ShopGoods, DefaultFieldsTakeCharacteristicsHalfTheCardsCarry) {
    std::vector<IntegrationProduct> cards;
    // "Три" is on 3 of 6 cards, exactly half, and is preselected. "Два" is on 2 and is only
    // offered.
    for (int i = 0; i < 6; ++i) {
        std::map<std::string, std::string> p;
        if (i < 3)
            p["Три"] = "x";
        if (i < 2)
            p["Два"] = "x";
        cards.push_back(Card("A" + std::to_string(i), "", "", p));
    }
    std::vector<std::string> offered = ShopGoods::AllFields(cards);
    EXPECT_EQ(ShopGoods::DefaultFields(offered, cards),
              (std::vector<std::string>{"Артикул", "Название", "Цвет", "Штрихкод", "Три"}));
    // Six frequent characteristics: the four most frequent (names break ties).
    for (size_t i = 0; i < cards.size(); ++i) {
        std::map<std::string, std::string> p;
        for (const char* name : {"П1", "П2", "П3", "П4", "П5", "П6"})
            p[name] = "x";
        if (i == 0)
            p.erase("П1");
        if (i == 1)
            p.erase("П2");
        cards[i] = Card("A" + std::to_string(i), "", "", p);
    }
    offered = ShopGoods::AllFields(cards);
    // Skips the five standard fields. П1 and П2 are each absent from one card, so they fall behind
    // the four that all six carry, and the limit of four then cuts them off.
    EXPECT_EQ(std::vector<std::string>(offered.begin() + 5, offered.end()),
              (std::vector<std::string>{"П3", "П4", "П5", "П6", "П1", "П2"}));
    EXPECT_EQ(ShopGoods::DefaultFields(offered, cards),
              (std::vector<std::string>{"Артикул", "Название", "Цвет", "Штрихкод", "П3", "П4", "П5",
                                        "П6"}));
    // Without characteristics: everything standard but the size.
    const std::vector<IntegrationProduct> plain = {Card("A", "", "")};
    EXPECT_EQ(ShopGoods::DefaultFields(ShopGoods::AllFields(plain), plain),
              (std::vector<std::string>{"Артикул", "Название", "Цвет", "Штрихкод"}));
}

TEST(ShopGoods, BulkPickByBarcodePrefix) {
    // A and C have one barcode of each kind, B has two that begin with 46, and D has two that
    // begin with OZN. A bulk pick settles a product only when exactly one of its barcodes fits.
    const std::vector<IntegrationProduct> cards = {
        Card("A", "", "OZN123"), Card("A", "", "4601"), Card("B", "", "4601"), Card("B", "", "4602"),
        Card("C", "", "2900"),   Card("C", "", "x"),    Card("D", "", "OZN1"), Card("D", "", "OZN2"),
        Card("E", "", "9999"),  // one barcode: offers nothing
    };
    const std::vector<ShopProduct> products = ShopGoods::Products(cards);
    // The two-digit options come from barcodes of products that have something to pick, so 29 and
    // 46 are there and E's 99 is not.
    EXPECT_EQ(ShopGoods::BulkOptions(products),
              (std::vector<ShopBulkOption>{{"ozn", "Начинается с OZN"},
                                           {"digits", "Начинается с цифр"},
                                           {"nn29", "Начинается с 29"},
                                           {"nn46", "Начинается с 46"}}));
    std::map<std::string, std::string> picked;
    // The result counts the products settled by this call, and their picks are added to the map.
    EXPECT_EQ(ShopGoods::ApplyBulk(products, picked, "nn46"), 1);  // B has two matches
    EXPECT_EQ(picked, (std::map<std::string, std::string>{{K("A", ""), "4601"}}));
    picked.clear();
    EXPECT_EQ(ShopGoods::ApplyBulk(products, picked, "ozn"), 1);  // not D: OZN1 and OZN2
    EXPECT_EQ(picked, (std::map<std::string, std::string>{{K("A", ""), "OZN123"}}));
    // The map still has A's pick from the call before. A also has the barcode 4601, but a settled
    // product is neither changed nor counted; B again has two that fit.
    EXPECT_EQ(ShopGoods::ApplyBulk(products, picked, "digits"), 1);  // C; A is settled
    EXPECT_EQ(picked[K("C", "")], "2900");
    // An unknown option settles nothing.
    EXPECT_EQ(ShopGoods::ApplyBulk(products, picked, "other"), 0);

    // The letters must be capitals in the barcode, and "OZ" is too short. The digits after "nn"
    // are the wanted beginning: with none, as in "nn", 46 fits, while "n" is no option at all.
    const std::vector<std::tuple<std::string, std::string, bool>> matches = {
        {"OZ", "ozn", false}, {"OZN", "ozn", true}, {"ozn1", "ozn", false}, {"", "digits", false},
        {"0a", "digits", true}, {"4601", "nn46", true}, {"4701", "nn46", false}, {"46", "nn", true},
        {"46", "n", false},     {"46", "", false},
    };
    for (const auto& [barcode, option, match] : matches)
        EXPECT_EQ(ShopGoods::BulkMatch(barcode, option), match) << barcode << " " << option;
    EXPECT_TRUE(ShopGoods::BulkOptions(ShopGoods::Products({Card("E", "", "1")})).empty());
}

TEST(ShopGoods, GoodsWordAndSearch) {
    // Numbers that end in 1 take "товара", except those that end in 11: 21 and 101 do, 11 and 111
    // do not.
    const std::vector<std::pair<int64_t, std::string>> words = {
        {1, "товара"}, {2, "товаров"}, {5, "товаров"}, {11, "товаров"}, {21, "товара"},
        {101, "товара"}, {111, "товаров"}, {0, "товаров"},
    };
    for (const auto& [n, word] : words)
        EXPECT_EQ(ShopGoods::GoodsWord(n), word) << n;

    ShopProduct product;
    product.Article = "ABC-1";
    product.Title = "Ёлочная ИГРУШКА";
    product.Barcodes = {"4600"};
    // The filter is trimmed and matched without regard to case, anywhere in the article or the
    // title. Barcodes are not searched, so 4600 finds nothing, and an empty filter finds every
    // product.
    const std::vector<std::pair<std::string, bool>> searches = {
        {"abc", true}, {"  bc-1 ", true}, {"ёлочная", true}, {"игрушка", true},
        {"4600", false}, {"", true}, {"xyz", false}, {"STRASSE", false},
    };
    for (const auto& [filter, found] : searches)
        EXPECT_EQ(ShopGoods::Finds(product, filter), found) << filter;
    // Folding turns ß into ss, which simple lowercasing would not, so the filter that failed on
    // the earlier title matches this one.
    product.Title = "Straße";
    EXPECT_TRUE(ShopGoods::Finds(product, "STRASSE"));  // full case folding
}

TEST(ShopGoods, FieldsDialogCheck) {
    const std::vector<std::string> offered = {"Артикул", "Название", "Цвет", "Штрихкод"};
    const std::set<std::string> chosen = {"Артикул", "Штрихкод"};
    const std::vector<std::string> used = {"Цвет", "Остаток", "Название"};
    struct Case {
        int64_t products, needing;
        size_t fields;
        std::vector<std::string> used;
        std::string problem;
        bool save;
    };
    // The order of the checks shows here: with no product chosen that is the message, even though
    // barcodes are missing too, and missing barcodes come before the warning about a used column.
    // With no fields, saving is refused without any message.
    const std::vector<Case> cases = {
        {0, 2, 2, used, "Выберите хотя бы один товар", false},
        {3, 2, 2, used, "Осталось выбрать штрихкод для 2 товаров.", false},
        {3, 21, 2, {}, "Осталось выбрать штрихкод для 21 товара.", false},
        // A used column left unchosen only warns; a column not offered is not named.
        {3, 0, 2, used, "Поле используется на этикетке: «Цвет», «Название»", true},
        {3, 0, 2, {"Артикул", "Остаток"}, "", true},
        {3, 0, 0, {}, "", false},
    };
    for (const Case& c : cases) {
        // `offered` and `chosen` are the same for every case. The number of fields is passed
        // separately, so the last case can say 0 while `chosen` holds two names.
        const ShopFieldsCheck check = ShopGoods::Check(c.products, c.needing, c.fields, c.used, offered, chosen);
        EXPECT_EQ(check.Problem, c.problem) << c.products << " " << c.needing;
        EXPECT_EQ(check.CanSave, c.save) << c.products << " " << c.needing;
    }
    // The result follows the order of the offered fields, not that of the choice, and a name no
    // longer offered is left out.
    EXPECT_EQ(ShopGoods::InOrder(offered, {"Штрихкод", "Артикул", "Старое"}),
              (std::vector<std::string>{"Артикул", "Штрихкод"}));
}

TEST(ShopGoods, OutsideTextsGoIntoRowsAsTheyCame) {
    // The null character is added as a counted string, because a literal would end at it. A value
    // cut short there would lose the closing tag and fail the comparisons below.
    const std::string hostile = std::string("\xE2\x80\xAE") + "<b>" + std::string(10'000, 'x') +
                                std::string(1, '\0') + "</b>";
    std::map<std::string, std::string> properties;
    for (int i = 0; i < 200; ++i)
        properties["П" + std::to_string(i)] = hostile;
    properties["Артикул"] = "подмена";  // named like a standard field
    const std::vector<IntegrationProduct> cards = {Card(hostile, "", hostile, properties, hostile)};
    const std::vector<std::string> fields = ShopGoods::AllFields(cards);
    // There are 201 characteristics, but the one named "Артикул" adds no field, and the standard
    // field keeps the card's own article. The other 200 are offered although their values contain
    // a tag, which here comes after other characters.
    EXPECT_EQ(fields.size(), 5u + 200u);
    EXPECT_EQ(std::count(fields.begin(), fields.end(), "Артикул"), 1);
    EXPECT_EQ(ShopGoods::GoodsValue(cards[0], "Артикул"), hostile);
    int64_t missing = 0;
    EXPECT_EQ(ShopGoods::Chosen(cards, {}, missing).front().Title, hostile);
}

}  // namespace
}  // namespace daduz
