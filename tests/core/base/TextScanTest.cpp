#include "core/base/TextScan.h"

#include <gtest/gtest.h>
#include <unicode/uchar.h>

#include <string>

namespace daduz {
namespace {

TEST(TextScanTest, WhiteSpaceIsUnicodesWhiteSpaceForEveryCodePoint) {
    for (char32_t c = 0; c <= 0x10FFFF; ++c) {
        ASSERT_EQ(TextScan::IsWhiteSpace(c), u_isUWhiteSpace(static_cast<UChar32>(c)) != 0)
            << std::hex << static_cast<uint32_t>(c);
    }
    // A byte is its Latin-1 code point, signed char or not.
    for (int b = 0; b < 256; ++b) {
        EXPECT_EQ(TextScan::IsWhiteSpaceByte(static_cast<char>(b)), TextScan::IsWhiteSpace(b)) << b;
    }
}

TEST(TextScanTest, DigitsAreAsciiOnly) {
    for (char32_t c : {U'0', U'9'}) {
        EXPECT_TRUE(TextScan::IsDigit(c));
    }
    // The character before and after, the Arabic-Indic and full-width zeros.
    for (char32_t c : {U'/', U':', U'\u0660', U'\uFF10'}) {
        EXPECT_FALSE(TextScan::IsDigit(c));
    }
    EXPECT_FALSE(TextScan::IsDigitByte(static_cast<char>(0xB0)));  // as a negative char
}

TEST(TextScanTest, SkipsRunsFromAnIndex) {
    struct Case {
        std::string text;
        size_t from;
        size_t space, digits;
    };
    const Case cases[] = {
        {" \t\r\n12 x", 0, 4, 0},
        {" \t\r\n12 x", 4, 4, 6},
        {"\xA0\x85"
         "7",
         0, 2, 0},  // Latin-1 no-break space and next line
        {"", 0, 0, 0},
        {"12", 2, 2, 2},  // at the end
    };
    for (const Case& c : cases) {
        EXPECT_EQ(TextScan::SkipSpace(c.text, c.from), c.space) << c.text;
        EXPECT_EQ(TextScan::SkipDigits(c.text, c.from), c.digits) << c.text;
    }
}

}  // namespace
}  // namespace daduz
