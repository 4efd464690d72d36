/*
 * Checks the exact text a record is written as, and which texts are read back, read with zero for
 * a missing key, or treated as no record.
 */
#include "app/shell/InstanceRecord.h"

#include <gtest/gtest.h>

using namespace daduz;

namespace {

TEST(InstanceRecord, WrittenCompactInKeyOrder) {
    EXPECT_EQ((InstanceRecord{4242, 638400000000000000}).Text(),
              R"({"pid":4242,"started":638400000000000000})");
}

TEST(InstanceRecord, ReadOrTreatedAsAbsent) {
    // The text up to the 9 is 20 bytes; 1,003 spaces and the closing brace make 1,024, the largest
    // size read.
    const std::string padded = R"({"pid":7,"started":9)" + std::string(1024 - 20 - 1, ' ') + "}";
    ASSERT_EQ(padded.size(), 1024u);
    // The number cases sit at the limits: 2147483648 is one past the 32-bit maximum, while
    // -2147483648 still fits.
    struct Case {
        std::string text;
        std::optional<InstanceRecord> expected;
    } cases[] = {
        {R"({"pid":7,"started":9})", InstanceRecord{7, 9}},
        {padded, InstanceRecord{7, 9}},
        {padded + " ", std::nullopt},  // 1,025 bytes
        {R"({"started":9})", InstanceRecord{0, 9}},
        {R"({"pid":7})", InstanceRecord{7, 0}},
        {R"({})", InstanceRecord{0, 0}},
        {R"({"pid":"7","started":9})", std::nullopt},
        {R"({"pid":7.5,"started":9})", std::nullopt},
        {R"({"pid":2147483648,"started":9})", std::nullopt},
        {R"({"pid":-2147483648,"started":9})", InstanceRecord{-2147483648, 9}},
        {R"({"pid":7,"started":9223372036854775808})", std::nullopt},
        {R"([7,9])", std::nullopt},
        {R"({"pid":7,)", std::nullopt},
        {"", std::nullopt},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(InstanceRecord::Parse(c.text), c.expected) << c.text.substr(0, 60);
    }
}

}  // namespace
