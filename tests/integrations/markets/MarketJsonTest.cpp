/*
 * Checks the MarketJson helpers on fixed inputs: walking parsed answers, reading numbers,
 * escaping, splitting, cutting and comparing text. Nothing here needs a server or a fixture, and
 * the tests share no state, so they can run in any order. The lookups hand on a null pointer when
 * a step fails, which lets calls be nested with a single check at the end.
 */
#include "integrations/markets/MarketJson.h"

#include <gtest/gtest.h>

#include "core/json/JsonReader.h"
#include "integrations/base/IntegrationProblem.h"

namespace daduz {
namespace {

TEST(MarketJsonTest, AnswersAreReadWithoutTrustingAMembersKind) {
    const JsonValue answer = JsonReader::Parse(
        R"({"a":{"b":{"c":"x"}},"n":12.50,"t":true,"s":"true","list":{"0":1},"nil":null,"arr":[1]})");
    EXPECT_EQ(MarketJson::Text(MarketJson::At(&answer, {"a", "b"}), "c"), "x");
    // "x" is missing, and the further step to "c" from there is still null rather than an error.
    EXPECT_EQ(MarketJson::At(&answer, {"a", "x", "c"}), nullptr);
    EXPECT_EQ(MarketJson::At(&answer, {"n", "c"}), nullptr) << "a step into a number";
    EXPECT_EQ(MarketJson::Text(&answer, "n"), "12.50") << "a number as it was written";
    EXPECT_EQ(MarketJson::Text(&answer, "a"), "");
    EXPECT_TRUE(MarketJson::Array(&answer, "list").empty());
    EXPECT_EQ(MarketJson::Array(&answer, "arr").size(), 1u);
    // A JSON null reads just like an absent member.
    EXPECT_EQ(MarketJson::Member(&answer, "nil"), nullptr);
    EXPECT_EQ(MarketJson::Member(MarketJson::Member(&answer, "arr"), "0"), nullptr);
    EXPECT_TRUE(MarketJson::IsTrue(MarketJson::Member(&answer, "t")));
    EXPECT_FALSE(MarketJson::IsTrue(MarketJson::Member(&answer, "s")))
        << "the text true is not true";
    EXPECT_EQ(MarketJson::Integer(MarketJson::Member(&answer, "n")), std::nullopt);
}

TEST(MarketJsonTest, NumbersIdsAndEscapes) {
    // The whole text must be a number: one sign at most, no spaces, no exponent. One past
    // INT64_MAX gives nullopt instead of wrapping round.
    const struct {
        const char* text;
        std::optional<int64_t> value;
    } numbers[] = {{"123", 123},
                   {"-5", -5},
                   {"+7", 7},
                   {"9223372036854775807", INT64_MAX},
                   {"9223372036854775808", std::nullopt},
                   {"", std::nullopt},
                   {" 1", std::nullopt},
                   {"1 ", std::nullopt},
                   {"12a", std::nullopt},
                   {"+-1", std::nullopt},
                   {"1e3", std::nullopt}};
    for (const auto& c : numbers) {
        EXPECT_EQ(MarketJson::ParseInt64(c.text), c.value) << c.text;
    }
    EXPECT_THROW(MarketJson::ServiceNumber("x", "Ozon"), IntegrationProblem);
    EXPECT_TRUE(MarketJson::Digits("0123"));
    EXPECT_FALSE(MarketJson::Digits("-1"));
    EXPECT_FALSE(MarketJson::Digits(""));
    // Escaping goes by UTF-8 byte, so "л" becomes %D0%BB, and a space becomes %20, not "+".
    EXPECT_EQ(MarketJson::EscapeData("a-b_c.d~e f&g#h=i+j/k?л%"),
              "a-b_c.d~e%20f%26g%23h%3Di%2Bj%2Fk%3F%D0%BB%25");
    EXPECT_EQ(MarketJson::Split("a::b", ':'), (std::vector<std::string>{"a", "", "b"}));
    // An empty text splits into one empty part, not into none.
    EXPECT_EQ(MarketJson::Split("", ','), std::vector<std::string>{""});
}

TEST(MarketJsonTest, ACutCountsUtf16UnitsAndNeverSplitsAPair) {
    const std::string pair = "\xF0\x9F\x98\x80";  // U+1F600, two units
    // The ellipsis comes on top of the limit: 500 letters and "жжжжж" are 505 units, and a limit
    // of 502 keeps "жж" and then adds "…". With 999 letters before the pair the limit would fall
    // inside it, so the pair goes whole; with 998 the total is exactly 1000 and nothing is cut.
    const struct {
        std::string text;
        size_t limit;
        std::string cut;
    } cases[] = {
        {std::string(1000, 'a'), 1000, std::string(1000, 'a')},
        {std::string(1001, 'a'), 1000, std::string(1000, 'a') + "…"},
        {std::string(600, 'a') + std::string(400, 'a') + "ж", 1000, std::string(1000, 'a') + "…"},
        {std::string(500, 'a') + "жжжжж", 502, std::string(500, 'a') + "жж…"},
        {std::string(999, 'a') + pair, 1000, std::string(999, 'a') + "…"},
        {std::string(998, 'a') + pair, 1000, std::string(998, 'a') + pair},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(MarketJson::Cut(c.text, c.limit), c.cut) << c.text.size();
    }
}

TEST(MarketJsonTest, CaseIsIgnoredForCyrillicToo) {
    EXPECT_TRUE(MarketJson::EqualsIgnoreCase("цвет", "Цвет"));
    EXPECT_TRUE(MarketJson::EqualsIgnoreCase("ЦВЕТ ТОВАРА", "Цвет товара"));
    EXPECT_FALSE(MarketJson::EqualsIgnoreCase("Цвета", "Цвет"));
    EXPECT_FALSE(MarketJson::EqualsIgnoreCase("Цве", "Цвет"));
    EXPECT_TRUE(MarketJson::StartsWithIgnoreCase("цвет основной", "Цвет"));
    // A text shorter than the prefix does not match, even where all its letters agree.
    EXPECT_FALSE(MarketJson::StartsWithIgnoreCase("Цве", "Цвет"));
    EXPECT_FALSE(MarketJson::StartsWithIgnoreCase("Оцвет", "Цвет"));
}

}  // namespace
}  // namespace daduz
