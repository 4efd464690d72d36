/*
 * Tests HonestCodeRules, which turns the text of a file line or a scan into a marking code or into
 * a message saying what is wrong with it. Parse is checked first, row by row, then the equality of
 * the different spellings of one code. OrderProblem and OutputCode build on the parsed form, and
 * HonestCodeStore::StoredKey must give the same key that Parse does.
 */
#include "codes/HonestCodeRules.h"

#include <gtest/gtest.h>

#include "codes/HonestCodeStore.h"
#include "core/base/Errors.h"

namespace daduz {
namespace {

// The last digit is the check digit: with weights 3 and 1 in turn from the left, 4 * 1 + 6 * 3 =
// 22, and 8 brings it to 30. The same number ending in 9 is used below as a wrong GTIN.
const std::string G = "04600000000008";
const std::string GS = "\x1D";
const std::string C88(88, 'A');
const std::string C44(44, 'B');
// (01) (21 of 13) (91) (92 of 88): shoes.
const std::string Shoes = "01" + G + "21" + "ABCDEFGHIJKLM" + GS + "91" + "EE07" + GS + "92" + C88;
// Differs from Shoes only in the length of (92), 44 characters and not 88. That length alone
// decides which product group the code suits and whether a separator at its end is tolerated.
const std::string Lp = "01" + G + "21" + "ABCDEFGHIJKLM" + GS + "91" + "EE07" + GS + "92" + C44;
const std::string Water = "01" + G + "21" + "ABCDEFGHIJKLM" + GS + "93" + "dGVz";

// Key matters only for accepted rows, so refused ones leave it at its default. Lenient is passed
// straight to Parse; in the table it makes a difference for (92) standing before (91).
struct Case {
    const char* Name;
    std::string Text;
    bool Lenient;
    std::string Problem;  // empty: accepted
    std::string Key = {};
};

TEST(HonestCodeRules, JudgesEveryFormTheFilesAndScannersGive) {
    // Length decides how a text without separators is judged. 29 characters are read as a pack
    // code: 14 digits of GTIN, 7 of serial, 8 of check part. So "01" + G + "21ABCDEFGHIJK", also 2
    // + 14 + 2 + 11 = 29, is refused for its check digit, because its first 14 characters are
    // taken as the GTIN. At 30 characters the text is called too short, at 31 the parser's own
    // message comes through, and at 32 the missing GS is reported.
    const Case cases[] = {
        {"empty", "", false, "пустая строка"},
        {"too long", std::string(513, '1'), false, "слишком длинная строка (513 символов)"},
        {"line break after a code", Water + "\n", false, "лишние символы после кода"},
        {"blank inside the serial", "01" + G + "21ABC DEFGHIJKLM" + GS + "93dGVz", false,
         "пробел внутри кода"},
        {"blank in front", " " + Water, false, "пробел внутри кода"},
        {"scanner prefix", "]d2" + Water, false, "", G + "/ABCDEFGHIJKLM"},
        {"bracket form", "(01)" + G + "(21)ABCDEFGHIJKLM(93)dGVz", false, "", G + "/ABCDEFGHIJKLM"},
        {"trailing GS after (92) of 88 with a 13-character serial", Shoes + GS, false, "",
         G + "/ABCDEFGHIJKLM"},
        {"trailing GS after (92) of 44", Lp + GS, false, "Лишний разделитель GS в конце кода"},
        {"30 characters the parser refuses", "0104600000000009" + std::string(14, 'A'), false,
         "слишком короткий код (30 символов)"},
        {"32 characters without GS", "0104600000000009" + std::string(16, 'A'), false,
         "нет разделителя GS между частями кода"},
        {"lost GS after the serial", "01" + G + "21ABCDEFGHIJKLM93dGVz", false,
         "потерян разделитель GS после серийного номера: (21) ABCDEFGHIJKLM и (93) dGVz"},
        {"(92) before (91), lenient", "01" + G + "21ABCDEFGHIJKLM" + GS + "92" + C88 + GS + "91EE07",
         true, "", G + "/ABCDEFGHIJKLM"},
        {"(92) before (91), strict", "01" + G + "21ABCDEFGHIJKLM" + GS + "92" + C88 + GS + "91EE07",
         false, "Неверный порядок частей кода маркировки"},
        {"weighed form", "01" + G + "21ABCDEF" + GS + "93dGVz" + GS + "3103000123", false, "",
         G + "/ABCDEF"},
        {"weighed form with a 7-character serial",
         "01" + G + "21ABCDEFG" + GS + "93dGVz" + GS + "3103000123", false,
         "Неверный порядок частей кода маркировки"},
        {"no serial", "01" + G + GS + "93dGVz" + std::string(10, '0'), false, ""},
        {"serial of 8", "01" + G + "21ABCDEFGH" + GS + "93dGVz", false,
         "серийный номер из 8 символов не подходит ни одной товарной группе"},
        {"both check parts", "01" + G + "21ABCDEFGHIJKLM" + GS + "93dGVz" + GS + "91EE07", false,
         "в коде сразу две проверочные части: (93) и (91)/(92)"},
        {"no check part", "01" + G + "21ABCDEFGHIJKLM" + GS + "8005000123", false,
         "нет проверочной части: нужна (93) или (91) вместе с (92)"},
        {"(92) of 40", "01" + G + "21ABCDEFGHIJKLM" + GS + "91EE07" + GS + "92" + std::string(40, 'x'),
         false, "часть (92) должна быть из 44 или 88 символов, сейчас 40"},
        {"31 characters: the parser's own words", "0104600000000009" + std::string(15, 'A'),
         false, "В позиции 17 ожидался идентификатор GS1, найдено «AAAA»"},
        {"pack code", G + "ABCDEFG" + "12345678", false, "", G + "/ABCDEFG"},
        {"pack code, letters in the GTIN", "0460000000000X" + std::string(15, 'A'), false,
         "код пачки должен начинаться с 14 цифр номера товара"},
        {"pack code, bad check digit", "04600000000009" + std::string(15, 'A'), false,
         "неверная контрольная цифра номера товара"},
        {"pack code, a character outside set 82", G + "ABCDEF#" + "12345678", false,
         "недопустимый символ в коде пачки"},
        {"29 characters that would be GS1", "01" + G + "21ABCDEFGHIJK", false,
         "неверная контрольная цифра номера товара"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.Name);
        const auto result = HonestCodeRules::Parse(c.Text, c.Lenient);
        // This row has an empty Problem, which elsewhere in the table means accepted, so it is
        // picked out by name and its message is checked here. Renaming the row would send it into
        // the branch for accepted codes.
        if (std::string(c.Name) == "no serial") {
            ASSERT_FALSE(result);
            EXPECT_EQ(*result.Problem, "нет серийного номера (21)");
            continue;
        }
        if (c.Problem.empty()) {
            // The message is streamed only when the assertion fails, which is when Problem holds a
            // value.
            ASSERT_TRUE(result) << *result.Problem;
            EXPECT_EQ(result.Value->Key(), c.Key);
            EXPECT_FALSE(result.Value->Text.starts_with("]d2"));
        } else {
            ASSERT_FALSE(result);
            EXPECT_EQ(*result.Problem, c.Problem);
        }
    }
}

TEST(HonestCodeRules, TheBracketFormAndThePrefixGiveTheRawCode) {
    const auto raw = HonestCodeRules::Parse(Water, false);
    ASSERT_TRUE(raw);
    EXPECT_EQ(raw.Value->Text, Water);
    // The bracket form has no GS, yet it must equal the raw code, which has one after the serial.
    // Parsing therefore puts the separator back, and the same code read in either form is not
    // stored as two.
    EXPECT_EQ(*HonestCodeRules::Parse("(01)" + G + "(21)ABCDEFGHIJKLM(93)dGVz", false).Value,
              *raw.Value);
    EXPECT_EQ(*HonestCodeRules::Parse("]d2" + Water, false).Value, *raw.Value);
    // The trailing GS is not part of the canonical text.
    EXPECT_EQ(HonestCodeRules::Parse(Shoes + GS, false).Value->Text, Shoes);
}

TEST(HonestCodeRules, OrderProblemsByProductGroup) {
    // Each value is copied out of the temporary result, so it can be used after that result is
    // gone.
    const auto shoes = *HonestCodeRules::Parse(Shoes, false).Value;
    const auto lp = *HonestCodeRules::Parse(Lp, false).Value;
    const auto water = *HonestCodeRules::Parse(Water, false).Value;
    const std::string structure = "Структура кода не соответствует товарной группе заказа";
    // This code has the right structure for shoes but another GTIN, so the GTIN message is what
    // must be reported.
    EXPECT_EQ(HonestCodeRules::OrderProblem(shoes, "04601234567893", "shoes"),
              "GTIN кода отличается от товара заказа");
    EXPECT_EQ(HonestCodeRules::OrderProblem(shoes, G, "shoes"), std::nullopt);
    EXPECT_EQ(HonestCodeRules::OrderProblem(lp, G, "shoes"), structure);
    EXPECT_EQ(HonestCodeRules::OrderProblem(shoes, G, "lp"), structure);
    EXPECT_EQ(HonestCodeRules::OrderProblem(lp, G, "lp"), std::nullopt);
    EXPECT_EQ(HonestCodeRules::OrderProblem(water, G, "water"), std::nullopt);
    EXPECT_EQ(HonestCodeRules::OrderProblem(shoes, G, "water"), structure);
    // For milk a code with (91) and (92) raises no objection, but the pack code at the end of the
    // test is refused.
    EXPECT_EQ(HonestCodeRules::OrderProblem(shoes, G, "milk"), std::nullopt);
    const auto pack = *HonestCodeRules::Parse(G + "ABCDEFG12345678", false).Value;
    EXPECT_EQ(HonestCodeRules::OrderProblem(pack, G, "milk"), structure);
}

// There are three outcomes: a parsed code, nothing for text that is no marking code, and an
// exception for one that looks like a marking code but is faulty. The last two long samples share
// a serial of 8 characters; followed by (10) it passes as ordinary GS1 data, followed by the check
// part (93) it is refused.
TEST(HonestCodeRules, OutputCodeRefusesOnlyWhatLooksLikeAMarkingCode) {
    EXPECT_EQ(HonestCodeRules::OutputCode(Water)->Key(), G + "/ABCDEFGHIJKLM");
    EXPECT_EQ(HonestCodeRules::OutputCode("4600000000008"), std::nullopt);
    EXPECT_EQ(HonestCodeRules::OutputCode("01" + G + "21ABCDEFGH" + GS + "10LOT1"), std::nullopt);
    try {
        HonestCodeRules::OutputCode("01" + G + "21ABCDEFGH" + GS + "93dGVz");
        FAIL();
    } catch (const InvalidDataError& e) {
        EXPECT_STREQ(e.what(), "серийный номер из 8 символов не подходит ни одной товарной группе");
    }
}

TEST(HonestCodeRules, StoredKeysComeFromTheRules) {
    EXPECT_EQ(HonestCodeStore::StoredKey(G + "ABCDEFG12345678"), G + "/ABCDEFG");
    EXPECT_EQ(HonestCodeStore::StoredKey(Shoes), G + "/ABCDEFGHIJKLM");
    EXPECT_EQ(HonestCodeStore::StoredKey("]d2" + Water), G + "/ABCDEFGHIJKLM");
    EXPECT_EQ(HonestCodeStore::StoredKey("(01)" + G + "(21)ABCDEFGHIJKLM(93)dGVz"),
              G + "/ABCDEFGHIJKLM");
    // Text that does not parse becomes its own key, so a caller gets a usable key for it and not
    // an error.
    EXPECT_EQ(HonestCodeStore::StoredKey("не код"), "не код");
}

}  // namespace
}  // namespace daduz
