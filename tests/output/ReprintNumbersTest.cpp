/*
 * Checks the rules for printing a range of counter numbers again: which number is suggested, which
 * typed ranges are accepted and how the confirmation words them. Check takes both ends as typed
 * text along with the counter field, the next number to hand out and a limit on the count, and
 * gives either a range or an error text. The confirmation is then worded from that range and the
 * same field.
 */
#include "output/ReprintNumbers.h"

#include <gtest/gtest.h>

namespace daduz {
namespace {

// The digits value pads the shown number with zeros: with 4, number 7 reads 0007.
JsonValue Counter(int64_t start, int64_t step, int digits = 0) {
    JsonValue field = JsonValue::MakeObject();
    field.Set("id", JsonValue::String("n"));
    field.Set("name", JsonValue::String("Номер"));
    field.Set("kind", JsonValue::String("counter"));
    field.Set("start", JsonValue::Integer(start));
    field.Set("step", JsonValue::Integer(step));
    field.Set("digits", JsonValue::Integer(digits));
    return field;
}

// The arguments are start, next and step, and the last printed number is next minus step: 35 - 5 =
// 30. Before the first print next equals start, so 1 - 1 = 0 is raised to 1.
TEST(ReprintNumbersTest, TheSuggestionIsTheLastPrintedNumberNotBelowStart) {
    EXPECT_EQ(ReprintNumbers::Suggested(1, 1, 1), 1);
    EXPECT_EQ(ReprintNumbers::Suggested(1, 101, 1), 100);
    EXPECT_EQ(ReprintNumbers::Suggested(10, 35, 5), 30);
}

TEST(ReprintNumbersTest, RangesAreCheckedAgainstTheLimitAndWhatWasPrinted) {
    const std::string notNumber("Номер: целое число от 0");
    const std::string range1000 = "Укажите от 1 до 1\u00A0000 номеров, «по» не меньше «с»";
    struct Case {
        const char* name;
        int64_t step;
        int64_t next;
        int32_t limit;
        std::string first, last;
        std::vector<int64_t> numbers;  // empty: refused with `error`
        std::string error;
    } cases[] = {
        {"step 5", 5, 35, 1000, "10", "30", {10, 15, 20, 25, 30}, ""},
        {"step 5 past the grid", 5, 35, 1000, "10", "32", {10, 15, 20, 25, 30}, ""},
        {"one number", 1, 101, 1000, "100", "100", {100}, ""},
        {"negative", 1, 101, 1000, "-1", "5", {}, notNumber},
        {"leading space", 1, 101, 1000, " 5", "5", {}, notNumber},
        {"exponent", 1, 101, 1000, "1e3", "5", {}, notNumber},
        {"empty", 1, 101, 1000, "", "5", {}, notNumber},
        {"13 digits", 1, 101, 1000, "1", "1000000000000", {}, notNumber},
        {"last below first", 1, 101, 1000, "9", "8", {}, range1000},
        {"1001 without a route", 1, 5000, 1000, "1", "1001", {}, range1000},
        // Numbers the counter hands out next were never printed.
        {"printed range", 1, 101, 1000, "90", "100", {}, ""},
        {"past the last printed", 1, 101, 1000, "90", "101", {}, "Номера после 100 ещё не печатались"},
        {"nothing printed", 1, 1, 1000, "1", "1", {}, "Номера после 0 ещё не печатались"},
    };
    // Steps are counted from the typed first number, not from the counter's start of 1: 10 to 32
    // by 5 gives 10, 15, 20, 25, 30. The printed check looks at that 30, so 32 passes although the
    // last printed number is 35 - 5 = 30. In the 1001 case next is 5000, which leaves the limit as
    // the only reason to refuse.
    for (const Case& c : cases) {
        const auto checked =
            ReprintNumbers::Check(c.first, c.last, Counter(1, c.step), c.next, c.limit);
        if (c.error.empty()) {
            ASSERT_TRUE(checked.Value) << c.name << ": " << checked.Error;
            // The "printed range" case is accepted with an empty list, so its numbers are not
            // compared.
            if (!c.numbers.empty()) EXPECT_EQ(checked.Value->Numbers(), c.numbers) << c.name;
        } else {
            EXPECT_FALSE(checked.Value) << c.name;
            EXPECT_EQ(checked.Error, c.error) << c.name;
        }
    }
    // Next is 20,000, so the whole range counts as printed and the limit alone separates 10,000
    // from 10,001.
    const auto routed = ReprintNumbers::Check("1", "10000", Counter(1, 1), 20'000,
                                              ReprintNumbers::Limit(true));
    ASSERT_TRUE(routed.Value);
    EXPECT_EQ(routed.Value->Count, 10'000);
    EXPECT_FALSE(ReprintNumbers::Check("1", "10001", Counter(1, 1), 20'000,
                                       ReprintNumbers::Limit(true))
                     .Value);
}

TEST(ReprintNumbersTest, TheConfirmationNamesTheTypedRangeAndThePrinter) {
    // With step 5 the range 10 to 32 holds five numbers and ends at 30, yet the text repeats the
    // typed end as 0032.
    const JsonValue counter = Counter(1, 5, 4);
    const auto range = ReprintNumbers::Check("10", "32", counter, 40, 1000).Value;
    ASSERT_TRUE(range);
    EXPECT_EQ(ReprintNumbers::Confirm(*range, counter, "Label_2"),
              "Напечатать ещё раз 5 шт., номера 0010–0032?\nНа «Label_2». Счётчик не изменится.");
    const auto one = ReprintNumbers::Check("7", "7", counter, 40, 1000).Value;
    ASSERT_TRUE(one);
    // The right-to-left override in the printer name is replaced by U+FFFD, so it cannot reorder
    // the text around it.
    EXPECT_EQ(ReprintNumbers::Confirm(*one, counter, "P\u202Eq"),
              "Напечатать ещё раз 1 шт., номер 0007?\nНа «P\uFFFDq». Счётчик не изменится.");
    EXPECT_EQ(ReprintNumbers::Title(counter), "Повторить печать номеров «Номер»");
}

}  // namespace
}  // namespace daduz
