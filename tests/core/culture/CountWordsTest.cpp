#include "core/culture/CountWords.h"

#include <gtest/gtest.h>

#include <limits>

using namespace daduz;

namespace {

// o = one ("строка"), f = few ("строки"), m = many ("строк"), in count order.
void ExpectForms(int64_t from, const char* forms) {
    // The position in the string is the distance from the first count: in a run from 101, the
    // second letter stands for 102.
    for (int64_t i = 0; forms[i] != '\0'; ++i) {
        const int64_t count = from + i;
        const std::string_view want = forms[i] == 'o' ? "o" : forms[i] == 'f' ? "f" : "m";
        EXPECT_EQ(CountWords::Word(count, "o", "f", "m"), want) << count;
        EXPECT_EQ(CountWords::Word(-count, "o", "f", "m"), want) << -count;
    }
}

TEST(CountWords, FormsByTheLastTwoDigits) {
    // 11 to 14 take the many form although they end in 1 to 4, while 21 to 24 go back to one and
    // few.
    ExpectForms(0, "mofffmmmmmmmmmmmmmmmmofffm");
    ExpectForms(101, "offfmmmmmmmmmmmmmmmmofffm");
    ExpectForms(1'000'011, "mmmmmmmmmmofffm");
    // This value has no positive counterpart in int64_t, so its form cannot be found by negating
    // the count first.
    EXPECT_EQ(CountWords::Word(std::numeric_limits<int64_t>::min(), "o", "f", "m"), "m");  // ...808
    EXPECT_EQ(CountWords::Word(std::numeric_limits<int64_t>::max(), "o", "f", "m"), "m");  // ...807
    EXPECT_EQ(CountWords::Word(std::numeric_limits<int64_t>::min() + 7, "o", "f", "o"), "o");
}

TEST(CountWords, RowsAndColumns) {
    struct Case {
        int64_t count;
        const char* rows;
        const char* columns;
    } cases[] = {
        {1, "1 строка", "1 столбец"},       {2, "2 строки", "2 столбца"},
        {3, "3 строки", "3 столбца"},       {5, "5 строк", "5 столбцов"},
        {11, "11 строк", "11 столбцов"},    {12, "12 строк", "12 столбцов"},
        {21, "21 строка", "21 столбец"},    {112, "112 строк", "112 столбцов"},
        {0, "0 строк", "0 столбцов"},       {1000011, "1000011 строк", "1000011 столбцов"},
        {-22, "-22 строки", "-22 столбца"},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(CountWords::Rows(c.count), c.rows);
        EXPECT_EQ(CountWords::Columns(c.count), c.columns);
    }
}

}  // namespace
