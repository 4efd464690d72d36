/*
 * Checks the texts and groupings behind the template list: a layout's detail line, its search text
 * and row captions, then sections, the row menu and category names. The helpers build whole JSON
 * records, the tests adjust single members, and TemplateTexts or TemplateSections turn them into
 * text, filtered lists or changed records. No test here opens the template library, so nothing
 * depends on stored templates. Most expected strings are compared whole, so a changed space,
 * separator or plural form fails a test.
 */
#include <gtest/gtest.h>

#include "TemplatesTestSupport.h"
#include "core/json/ValueRules.h"
#include "templates/TemplateSections.h"
#include "templates/TemplateTexts.h"

namespace daduz::test {
namespace {

// The record is taken by value, so the caller's own copy keeps its state. With the flag set, the
// detail line loses its "Мой шаблон" prefix.
JsonValue Builtin(JsonValue record) {
    record.Set("builtin", JsonValue::Bool(true));
    return record;
}

TEST_F(TemplatesTest, ListDetailsReadAsRussianUsersCountThem) {
    struct Case {
        JsonValue record;
        std::string detail;
    };
    // The grids are picked for the Russian plural forms: 1 and 21 take the singular, 2, 3 and 24
    // the form for a few, 5, 8 and 10 the form for many. The label count is columns times rows, so
    // 3 × 8 gives 24 этикетки. A width of 58.5 is written with a decimal comma.
    const std::vector<Case> cases{
        {Builtin(OwnThermal("Рулон", false)), "Универсальная термоэтикетка"},
        {OwnThermal("Рулон", false), "Мой шаблон · 58 × 40 мм"},
        {OwnThermal("Рулон", false, 58.5, 40), "Мой шаблон · 58,5 × 40 мм"},
        {Builtin(OwnSheet("Лист", 1, 1)), "1 столбец × 1 ряд · 1 этикетка"},
        {Builtin(OwnSheet("Лист", 2, 5)), "2 столбца × 5 рядов · 10 этикеток"},
        {OwnSheet("Лист", 3, 8), "Мой шаблон · 3 столбца × 8 рядов · 24 этикетки"},
        {Builtin(OwnSheet("Лист", 1, 21)), "1 столбец × 21 ряд · 21 этикетка"},
    };
    for (const Case& c : cases)
        EXPECT_EQ(TemplateTexts::ListDetail(c.record), c.detail);
    // Even a sheet layout, whose detail line speaks of its grid, is refused when its document is
    // missing.
    JsonValue bare = OwnSheet();
    bare.Remove("document");
    EXPECT_EQ(ErrorOf([&] { TemplateTexts::ListDetail(bare); }), "В шаблоне нет документа этикетки");
}

TEST_F(TemplatesTest, ASearchFindsSizesWrittenWithTheSignOrTheLetterAndIgnoresCase) {
    JsonValue record = Builtin(OwnSheet("Универсальные 58 × 40 мм", 3, 7));
    record.Find("sheet")->Set("manufacturer", JsonValue::String("Avery"));
    record.Find("sheet")->Set("number", JsonValue::Integer(6873));
    record.Find("document")->Find("daduz")->Set("name", JsonValue::String("Ячейка"));
    // The parts stand in a fixed order: name, detail, the document's own name, the size with a
    // plain x, manufacturer, number and kind of paper.
    EXPECT_EQ(TemplateTexts::SearchText(record),
              "Универсальные 58 × 40 мм 3 столбца × 7 рядов · 21 этикетка Ячейка 58x40 Avery 6873 "
              "A4 лист");
    // A roll has no manufacturer or number, but their separators remain, hence three spaces in a
    // row before the last word.
    EXPECT_EQ(TemplateTexts::SearchText(OwnThermal("Рулон", false)),
              "Рулон Мой шаблон · 58 × 40 мм 58 × 40 мм 58x40   термоэтикетка");
    // Query and text are normalized alike, so spaces, letter case and the choice between × and x
    // make no difference. An empty query matches.
    for (const char* query : {"58 × 40", "58x40", "58 x 40", "58 X 40", "  58×40 ", "AVERY", "ячейка",
                              ""})
        EXPECT_TRUE(TemplateTexts::Matches(record, query)) << query;
    // The order of the sides counts, so 40x58 does not find 58 × 40. A no-break space is not
    // dropped as an ordinary space is, so it keeps "Avery" and "6873" from matching.
    for (const char* query : {"58 x 41", "40x58", "Avery\u00A06873"})
        EXPECT_FALSE(TemplateTexts::Matches(record, query)) << query;
    EXPECT_EQ(TemplateTexts::Normalize("58 × 40"), TemplateTexts::Normalize("58x40"));
    EXPECT_EQ(TemplateTexts::Normalize("Мой ШАБЛОН"), "мойшаблон");
}

TEST_F(TemplatesTest, RowsKeepSizesTogetherAndLeaveOutAGridTheNameGives) {
    const JsonValue plain = OwnSheet("Наклейки 70 × 37 мм", 3, 8);
    // Only the spaces inside the size become no-break ones; the space after the first word stays
    // ordinary, so a line can still wrap there.
    EXPECT_EQ(TemplateTexts::RowName(plain), "Наклейки 70\u00A0×\u00A037\u00A0мм");
    EXPECT_EQ(TemplateTexts::RowDetail(plain), "3 × 8 · 24 шт.");
    // The name already says 3 × 8, so repeating the grid would add nothing and the detail is
    // empty.
    EXPECT_EQ(TemplateTexts::RowDetail(OwnSheet("Наклейки (3 × 8)", 3, 8)), "");
    EXPECT_EQ(TemplateTexts::RowDetail(OwnThermal("Рулон", false)), "Мой шаблон · 58 × 40 мм");
    EXPECT_EQ(TemplateTexts::RowCaption(OwnSheet("Наклейки", 3, 8)), "Наклейки\n58 × 40 мм");
}

TEST_F(TemplatesTest, SectionsSortLayoutsWhileCountsIgnoreTheSearch) {
    const JsonValue full = Builtin(OwnSheet("Целый лист", 1, 1));
    const JsonValue many = Builtin(OwnSheet("Наклейки 70 × 37", 3, 8));
    JsonValue own = OwnSheet("Мой 58 × 40", 3, 7);
    const std::string category = "9a8b7c6d-5e4f-4a3b-8c2d-1e0f9a8b7c6d";
    own.Set("categoryIDs", Parse("[\"" + category + "\"]"));
    JsonValue ready = OwnThermal("Готовый", true);
    // Five records go in and three come out: both rolls are left out, the ready document and the
    // plain format alike.
    const std::vector<JsonValue> listed =
        TemplateSections::Listed({full, many, own, ready, OwnThermal("Рулон", false)}, nullptr);
    ASSERT_EQ(listed.size(), 3u);
    const std::set<std::string> favorites{TemplateSections::Id(many)};
    struct Case {
        std::string section;
        size_t count;
    };
    // An own layout counts under "own" and not under "a4", and a single-cell sheet under "full".
    // An unknown category holds nothing, while an unknown section name behaves like "all".
    for (const Case& c : std::vector<Case>{{"all", 3}, {"favorites", 1}, {"a4", 1}, {"full", 1},
                                           {"own", 1}, {"cat:" + category, 1}, {"cat:other", 0},
                                           {"anything", 3}})
        EXPECT_EQ(TemplateSections::Count(listed, c.section, favorites), c.count) << c.section;
    EXPECT_TRUE(TemplateSections::InSection(full, "full", favorites));
    EXPECT_FALSE(TemplateSections::InSection(full, "a4", favorites));
    EXPECT_EQ(TemplateSections::Shown(listed, "all", "70 x 37", favorites).size(), 1u);
    EXPECT_EQ(TemplateSections::Shown(listed, "a4", "70×37", favorites).size(), 1u);
    EXPECT_EQ(TemplateSections::Count(listed, "all", favorites), 3u);
    // Section and query must both hold: the 70 × 37 layout exists, but it is built in and so not
    // among the own ones.
    EXPECT_TRUE(TemplateSections::Shown(listed, "own", "70 x 37", favorites).empty());

    // A temporary layout is listed even when there are no stored records at all.
    const JsonValue temporary = OwnSheet("Новый");
    EXPECT_EQ(TemplateSections::Listed({}, &temporary).size(), 1u);

    // A query decides the text before the section does; the wording for favorites appears only
    // when the query is empty.
    EXPECT_EQ(TemplateSections::EmptyList("x", "favorites"),
              (TemplateSections::EmptyTexts{"Ничего не найдено", "Измените запрос или раздел."}));
    EXPECT_EQ(TemplateSections::EmptyList("", "favorites").Title, "В избранном нет шаблонов");
    EXPECT_EQ(TemplateSections::EmptyList("", "own"),
              (TemplateSections::EmptyTexts{"Нет шаблонов", "Добавьте шаблон"}));
}

TEST_F(TemplatesTest, TheRowMenuMarksTheLayoutsCategoriesAndTogglesThem) {
    const std::string a = "11111111-1111-4111-8111-111111111111";
    const std::string b = "22222222-2222-4222-8222-222222222222";
    JsonValue own = OwnSheet("Мой");
    EXPECT_EQ(TemplateSections::RowMenu(own, {}).size(), 3u);
    own.Set("categoryIDs", Parse("[\"" + b + "\"]"));
    const std::vector<JsonValue> categories{Parse("{\"id\":\"" + a + "\",\"name\":\"Кухня\"}"),
                                            Parse("{\"id\":\"" + b + "\",\"name\":\"Склад\"}")};
    const std::vector<TemplateSections::MenuItem> items = TemplateSections::RowMenu(own, categories);
    // The three basic items are followed by a separator, a disabled heading and one item for each
    // of the two categories: 3 + 1 + 1 + 2 = 7.
    ASSERT_EQ(items.size(), 7u);
    EXPECT_EQ(items[3].Id, "-");
    EXPECT_FALSE(items[4].Enabled);
    // Spaces stand in for the check mark when the layout is not in the category.
    EXPECT_EQ(items[5].Caption, "     Кухня");
    EXPECT_EQ(items[6].Caption, "✓ Склад");
    EXPECT_EQ(items[5].Id, "category." + ValueRules::Hash(a).substr(0, 12));
    // Each call returns a changed record and leaves the given one alone, so all three start from a
    // list holding only b. Toggling a appends it after b, toggling b empties the list, and
    // removing the absent a changes nothing.
    EXPECT_EQ(JsonWriter::Compact(*TemplateSections::ToggledCategory(own, a).Find("categoryIDs")),
              "[\"" + b + "\",\"" + a + "\"]");
    EXPECT_EQ(JsonWriter::Compact(*TemplateSections::ToggledCategory(own, b).Find("categoryIDs")), "[]");
    EXPECT_EQ(JsonWriter::Compact(*TemplateSections::WithoutCategory(own, a).Find("categoryIDs")),
              "[\"" + b + "\"]");
    const JsonValue renamed = TemplateSections::Renamed(own, "Другой");
    // Renaming must reach the sheet's own name as well.
    EXPECT_EQ(ValueRules::S(*renamed.Find("sheet"), "name"), "Другой");

    EXPECT_EQ(TemplateSections::CategoryName(std::string("  Кухня  ")), "Кухня");
    EXPECT_EQ(TemplateSections::CategoryName(std::string(" \t")), std::nullopt);
    EXPECT_EQ(TemplateSections::CategoryName(std::nullopt), std::nullopt);
    // The limit applies after trimming: 122 characters go in and the 120 that remain are accepted,
    // while 121 without spaces are refused.
    EXPECT_EQ(TemplateSections::CategoryName(" " + std::string(120, 'a') + " ")->size(), 120u);
    EXPECT_EQ(ErrorOf([] { TemplateSections::CategoryName(std::string(121, 'a')); }),
              "Название категории слишком длинное");
    EXPECT_EQ(TemplateSections::DeleteCategoryQuestion("Кухня", false), "Удалить категорию «Кухня»?");
    EXPECT_EQ(TemplateSections::DeleteCategoryQuestion("Кухня", true),
              "Удалить категорию «Кухня»?\nШаблоны из неё останутся в «Мои шаблоны».");
}

}  // namespace
}  // namespace daduz::test
