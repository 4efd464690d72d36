#include <gtest/gtest.h>

#include <string>

#include "pralozint.h"

// Built with a rectangle budget of 19 instead of a million, the same sources reach both
// sides of the budget with ordinary symbols.
namespace {

qx_zint_result* Encode(const std::string& data) {
    return qx_zint_encode(20, reinterpret_cast<const uint8_t*>(data.data()),
                          static_cast<int32_t>(data.size()), 0, 0, 0, 0, 0x2800, 0, 0);
}

TEST(PralozintBudget, ASymbolAtTheBudgetIsIndexed) {
    qx_zint_result* h = Encode("ABC");  // 19 bars
    EXPECT_EQ(qx_zint_status(h), 0);
    EXPECT_EQ(qx_zint_rectangle_count(h), 19);
    EXPECT_EQ(qx_zint_rectangle(h, 18, nullptr, nullptr, nullptr, nullptr), 1);
    qx_zint_delete(h);
}

TEST(PralozintBudget, OneRectanglePastTheBudgetRefusesTheIndex) {
    qx_zint_result* h = Encode("ABCDEFGH");
    EXPECT_EQ(qx_zint_status(h), 11);
    EXPECT_EQ(qx_zint_rectangle_count(h), 20);
    EXPECT_STREQ(qx_zint_error(h), "Rectangle index budget exceeded");
    float x = 5;
    EXPECT_EQ(qx_zint_rectangle(h, 0, &x, nullptr, nullptr, nullptr), 0);
    EXPECT_EQ(x, 5.0f);
    qx_zint_delete(h);
}

}  // namespace
