// The data card's texts: the source paragraph or problem per field kind, the printed value
// as shown, the verdicts, the pager and the parts of a marking code.
#include <gtest/gtest.h>

#include "core/document/DocumentFields.h"
#include "datapanel/DataCards.h"

namespace daduz {
namespace {

using Run = DataCards::Run;
using Origin = DataCards::Origin;

// Each case settles into either a paragraph or a problem, and the loop compares both members. A
// case that expects a paragraph therefore also proves that Problem stays empty, and the reverse.
// Positions are passed from zero and printed from one: row 0 reads "строка 1" and shop row 4 reads
// "товар 5".
TEST(DataCardsTest, SourceParagraphOrProblemByFieldKind) {
    const struct {
        DataCards::Source got;
        // The flag of a run is true for the source's name, the product's name and the count of
        // free codes. It is false for the surrounding wording, including the field's name and the
        // total.
        DataCards::Paragraph text;
        // A problem is held without its opening words and without a final stop, because
        // Unavailable adds both.
        std::string problem;
    } cases[] = {
        {DataCards::Column("Артикул", "Цены", Origin::Table, 0),
         {{"Поле «Артикул» из ", false}, {"Цены", true}, {", строка 1.", false}}, ""},
        {DataCards::Column("Цена", "Мой магазин", Origin::Market, 4),
         {{"Поле «Цена» из ", false}, {"Мой магазин", true}, {", товар 5.", false}}, ""},
        // A joined column has no position in the main table.
        {DataCards::Column("Вес", "Склад", Origin::Joined, 7),
         {{"Поле «Вес» из ", false}, {"Склад", true}, {".", false}}, ""},
        {DataCards::NoSource("Артикул"), {}, "нет источника с полем «Артикул». Подключите источник данных"},
        {DataCards::Unreadable("Цены"), {}, "не удалось прочитать источник «Цены». Подключите его заново"},
        {DataCards::MissingColumn("Цены", "Артикул"), {},
         "в источнике «Цены» нет столбца «Артикул». Выберите другой столбец"},
        {DataCards::Codes("Чай", 3, 10, "A-1"),
         {{"Коды «Честного знака» товара «", false}, {"Чай", true}, {"». Свободно: ", false},
          {"3", true}, {" из 10.", false}}, ""},
        {DataCards::Codes("Чай", 0, 10, "A-1"), {}, "нет свободных кодов для A-1"},
        {DataCards::Codes("04601234567893", 0, 0, ""), {}, "нет свободных кодов для товара 04601234567893"},
        {DataCards::Other("Дата", "сегодня, 14.03.2026"),
         {{"Поле «Дата»: сегодня, 14.03.2026. Значение ставится при печати.", false}}, ""},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(c.got.Text, c.text) << c.problem;
        EXPECT_EQ(c.got.Problem, c.problem);
    }
    // Names from a table show their controls instead of obeying them.
    EXPECT_EQ(DataCards::MissingColumn("a\u202Eb", "c\nd").Problem,
              "в источнике «a\uFFFDb» нет столбца «c\uFFFDd». Выберите другой столбец");
    // Text[1] is the run with the source's name, so the replacement is checked in the paragraph as
    // well as in the problems above. U+202E would otherwise reverse the direction of the text
    // after it.
    EXPECT_EQ(DataCards::Column("x", "a\u202Eb", Origin::Joined, 0).Text[1].Text, "a\uFFFDb");
    EXPECT_EQ(DataCards::PagerText(0, 1, "A\tB", {}), "Строка 1 из 1 · A\uFFFDB");
    EXPECT_EQ(DataCards::Unavailable(DataCards::MissingColumn("Цены", "Артикул").Problem),
              "Печать недоступна: в источнике «Цены» нет столбца «Артикул». Выберите другой столбец.");
    // A failure text already ending in stops is not doubled.
    EXPECT_EQ(DataCards::Unavailable("Файл повреждён..."), "Печать недоступна: Файл повреждён.");
    // An empty reason still gives a full sentence frame, so a caller has to test for a problem
    // before it asks for this text.
    EXPECT_EQ(DataCards::Unavailable(""), "Печать недоступна: .");
}

// The first column wins wherever it stands, then the first marking code, then simply the first
// field. {"printDate", "honestSign", "column"} gives 2 although two fields come before the column,
// and of two columns the earlier one leads.
TEST(DataCardsTest, LeadingFieldPrefersColumnThenMarkingCode) {
    const struct {
        std::vector<std::string> kinds;
        // An index into kinds, or -1 when the element has no fields.
        int32_t leading;
    } cases[] = {
        {{}, -1},
        {{"printDate"}, 0},
        {{"printDate", "honestSign", "column"}, 2},
        {{"counter", "honestSign", "bestBefore"}, 1},
        {{"column", "column"}, 0},
    };
    for (const auto& c : cases)
        EXPECT_EQ(DataCards::Leading(c.kinds), c.leading) << c.kinds.size();
}

TEST(DataCardsTest, KeyChangesWithEverythingTheCardShows) {
    const std::string base = DataCards::Key("d1", 4, "e1", "s1", 2, 0, "{}", "Light");
    // The first number follows the document's id directly and the second follows the source's id,
    // so "d1" with 4 reads "d14" and "s1" with 2 reads "s12". Bars separate the remaining parts.
    EXPECT_EQ(base, "d14|e1|s12|0|{}|Light");
    // Without a source its number is left out too: the 2 passed here does not appear between the
    // bars.
    EXPECT_EQ(DataCards::Key("d1", 4, "e1", "", 2, 0, "{}", "Light"), "d14|e1||0|{}|Light");
    // Each entry differs from the base in one argument, so an argument dropped from the key makes
    // exactly its own entry equal to the base.
    const std::string others[] = {
        DataCards::Key("d1", 5, "e1", "s1", 2, 0, "{}", "Light"),
        DataCards::Key("d1", 4, "e2", "s1", 2, 0, "{}", "Light"),
        DataCards::Key("d1", 4, "e1", "s1", 3, 0, "{}", "Light"),
        DataCards::Key("d1", 4, "e1", "s1", 2, 1, "{}", "Light"),
        DataCards::Key("d1", 4, "e1", "s1", 2, 0, "{\"a\":1}", "Light"),
        DataCards::Key("d1", 4, "e1", "s1", 2, 0, "{}", "Dark"),
    };
    for (const std::string& other : others)
        EXPECT_NE(other, base);
    // No document or no single element: no card.
    EXPECT_EQ(DataCards::Key("", 4, "e1", "s1", 2, 0, "{}", "Light"), "");
    EXPECT_EQ(DataCards::Key("d1", 4, "", "s1", 2, 0, "{}", "Light"), "");
}

TEST(DataCardsTest, PagerWrapsAroundAndNamesTheRow) {
    // Stepping is circular: 0 with -1 of 5 rows gives 4, and 4 with 1 gives 0. With zero rows the
    // result is 0 whatever the row was, so an emptied table leaves no stale position.
    const struct {
        int64_t row, delta, rows, next;
    } steps[] = {
        {0, -1, 5, 4}, {4, 1, 5, 0}, {2, 1, 5, 3}, {0, 1, 1, 0}, {0, -1, 1, 0}, {3, 1, 0, 0},
    };
    for (const auto& s : steps)
        EXPECT_EQ(DataCards::Step(s.row, s.delta, s.rows), s.next) << s.row << " " << s.delta;
    // A title given by the caller wins over the row's cells, so "x" is not shown.
    EXPECT_EQ(DataCards::PagerText(0, 3, "A-1", {"x"}), "Строка 1 из 3 · A-1");
    // With an empty title the first cell that is not blank names the row; "" and "  " are passed
    // over.
    EXPECT_EQ(DataCards::PagerText(2, 3, "", {"", "  ", "Чай"}), "Строка 3 из 3 · Чай");
    // When nothing can name the row the " · " separator is dropped as well.
    EXPECT_EQ(DataCards::PagerText(1, 3, "", {" "}), "Строка 2 из 3");
}

TEST(DataCardsTest, ValueShownAndVerdicts) {
    // The literal is split after \x1D because a hex escape takes in every hex digit that follows,
    // and "93d" would become part of it. The separator has no glyph of its own, so a visible
    // symbol stands in for it.
    EXPECT_EQ(DataCards::Shown("0104601234567893215abc\x1D" "93dGVz"), "0104601234567893215abc␝93dGVz");
    EXPECT_EQ(DataCards::Shown("Чай"), "Чай");
    const struct {
        // Without a code the verdict names only the symbology; with one it adds the length, whose
        // noun must agree with the number: 20 знаков, 21 знак, 22 знака.
        std::optional<std::string_view> code;
        std::string text;
    } passed[] = {
        {std::nullopt, "Проверка пройдена: EAN-13."},
        {std::string_view("12345678901234567890"), "Проверка пройдена: EAN-13, 20 знаков."},
        {std::string_view("123456789012345678901"), "Проверка пройдена: EAN-13, 21 знак."},
        {std::string_view("1234567890123456789012"), "Проверка пройдена: EAN-13, 22 знака."},
        // Characters are counted, not bytes.
        {std::string_view("ЧайЧай"), "Проверка пройдена: EAN-13, 6 знаков."},
    };
    for (const auto& p : passed)
        EXPECT_EQ(DataCards::Passed("EAN-13", p.code), p.text);
    // The row is passed from zero, so 0 prints as "Строка 1". Without a row the reason stands
    // alone.
    EXPECT_EQ(DataCards::Failed(0, "Неверная контрольная цифра."), "Строка 1: Неверная контрольная цифра.");
    EXPECT_EQ(DataCards::Failed(std::nullopt, "Пустое значение."), "Пустое значение.");
}

TEST(DataCardsTest, MarkingCodePartsOrWhyNot) {
    const std::string sample = DocumentFields::HonestSample("04601234567893");
    const auto parts = DataCards::CodeParts(sample);
    ASSERT_TRUE(parts.has_value()) << sample;
    // Stops the test before the subscripts below would read past the end.
    ASSERT_GE(parts->size(), 2u);
    EXPECT_EQ((*parts)[0], (DataCards::CodePart{"(01)", "Код товара (GTIN)", "14 цифр"}));
    EXPECT_EQ((*parts)[1].Ai, "(21)");
    EXPECT_EQ((*parts)[1].Title, "Серийный номер");

    const auto bracketed = DataCards::CodeParts("(01)04601234567893(21)ABC(91)EE06(92)abcd(10)L1");
    ASSERT_TRUE(bracketed.has_value());
    // The form with brackets is accepted too, and the parts keep the order of the code. The GTIN
    // is counted in digits and the others in characters. An identifier without a title of its own,
    // here (10), is named by its number.
    const std::vector<DataCards::CodePart> expected = {
        {"(01)", "Код товара (GTIN)", "14 цифр"}, {"(21)", "Серийный номер", "3 знака"},
        {"(91)", "Ключ проверки", "4 знака"},     {"(92)", "Криптоподпись", "4 знака"},
        {"(10)", "Часть (10)", "2 знака"},
    };
    EXPECT_EQ(*bracketed, expected);

    // Empty text, text that is no code, a GTIN of three digits and an unclosed bracket each give
    // no parts at all rather than a partial list.
    for (const char* bad : {"", "Чай", "(01)123", "(99"})
        EXPECT_FALSE(DataCards::CodeParts(bad).has_value()) << bad;
}

}  // namespace
}  // namespace daduz
