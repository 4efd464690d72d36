/*
 * Pins the exact text the writer produces for strings, whole trees in compact and indented form,
 * and numbers made from doubles. Parsed numbers keep their source spelling, so only
 * JsonValue::Number has to choose one.
 */
#include "core/json/JsonWriter.h"

#include <gtest/gtest.h>

#include <cmath>

#include "core/json/JsonReader.h"

using namespace daduz;

namespace {

TEST(JsonWriter, DefaultEscaping) {
    struct Case {
        const char* in;
        const char* out;
    } cases[] = {
        {"plain text 123", "\"plain text 123\""},
        {"\"", "\"\\u0022\""},
        {"\\", "\"\\\\\""},
        {"&'+<>`", "\"\\u0026\\u0027\\u002B\\u003C\\u003E\\u0060\""},
        {"\n\r\t\b\f", "\"\\n\\r\\t\\b\\f\""},
        {"\x01\x1F\x7F", "\"\\u0001\\u001F\\u007F\""},
        {"Ёж", "\"\\u0401\\u0436\""},
        {"\xC2\xA0", "\"\\u00A0\""},
        {"\xF0\x9F\x98\x80", "\"\\uD83D\\uDE00\""},
        {"/", "\"/\""},
    };
    for (const auto& c : cases) {
        std::string out;
        JsonWriter::String(c.in, out);
        EXPECT_EQ(out, c.out) << c.in;
    }
}

// The literal already uses the writer's own escapes, so reading and writing must return it
// unchanged.
TEST(JsonWriter, RoundTripThroughReader) {
    const std::string text = R"({"a":"\u0416\uD83D\uDE00\u0022","b":[1,2.5,{"c":null}],"d":{}})";
    EXPECT_EQ(JsonWriter::Compact(JsonReader::Parse(text)), text);
}

TEST(JsonWriter, IndentedForm) {
    const JsonValue v = JsonReader::Parse(R"({"a":1,"b":[true,{"c":"x"}],"e":[],"o":{}})");
    EXPECT_EQ(JsonWriter::Indented(v),
              "{\n"
              "  \"a\": 1,\n"
              "  \"b\": [\n"
              "    true,\n"
              "    {\n"
              "      \"c\": \"x\"\n"
              "    }\n"
              "  ],\n"
              "  \"e\": [],\n"
              "  \"o\": {}\n"
              "}");
}

TEST(JsonWriter, ProgramNumbersUseShortestRoundTrip) {
    struct Case {
        double value;
        const char* text;
    } cases[] = {
        {1.0, "1"}, {0.1, "0.1"}, {-2.5, "-2.5"}, {1.0 / 3.0, "0.3333333333333333"},
        {2.834645669291339, "2.834645669291339"}, {1e21, "1e+21"}, {0.0, "0"},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(JsonWriter::Compact(JsonValue::Number(c.value)), c.text);
        // Exact equality is intended: the shortest text must still read back as the same double.
        EXPECT_EQ(*JsonValue::Number(c.value).ToDouble(), c.value);
    }
    // JSON has no spelling for these values, so they are refused on creation, before any writer
    // sees them.
    EXPECT_THROW(JsonValue::Number(NAN), std::invalid_argument);
    EXPECT_THROW(JsonValue::Number(INFINITY), std::invalid_argument);
}

}  // namespace
