#include "core/json/JsonReader.h"

#include <gtest/gtest.h>

#include "core/base/Errors.h"
#include "core/json/JsonWriter.h"

using namespace daduz;

namespace {

std::string Nested(char open, char close, int depth) {
    return std::string(depth, open) + std::string(depth, close);
}

TEST(JsonReader, RefusesMalformedText) {
    const char* cases[] = {
        "",
        "   ",
        "{",
        "{\"a\":1,}",           // trailing comma
        "[1,2,]",
        "{\"a\":1} x",          // trailing data
        "{} {}",
        "// c\n{}",             // comment
        "{\"a\":1 /* c */}",
        "{'a':1}",
        "{\"a\":01}",           // leading zero
        "{\"a\":1.}",
        "{\"a\":.5}",
        "{\"a\":1e}",
        "{\"a\":+1}",
        "{\"a\":NaN}",
        "{\"a\":Infinity}",
        "{\"a\":tru}",
        "{\"a\":\"x\ty\"}",     // raw control character
        "{\"a\":\"\\x\"}",      // unknown escape
        "{\"a\":\"\\u12\"}",
        "{\"a\":\"\\uD800\"}",  // lone high surrogate
        "{\"a\":\"\\uDC00\"}",  // lone low surrogate
        "{\"a\":\"\xC3\"}",     // cut UTF-8
        "{\"a\":\"\xC0\xAF\"}", // overlong form
        "{\"a\":\"\xED\xA0\x80\"}", // encoded surrogate
        "{\"a\" 1}",
        "{1:2}",
    };
    for (const char* text : cases) {
        EXPECT_THROW(JsonReader::Parse(text), JsonFormatError) << text;
    }
}

// The tools print the reason after the Russian text of a damaged file: it is Russian too.
TEST(JsonReader, TellsWhyInRussian) {
    const struct {
        const char* text;
        const char* message;
    } cases[] = {
        {"{\"a\":NaN}", "ошибка JSON в байте 5: неожиданный символ"},
        {"{\"a\":-Infinity}", "ошибка JSON в байте 6: неверное число"},
        {"{\"a\":01}", "ошибка JSON в байте 6: ноль в начале числа"},
        {"{\"a\":0x1F}", "ошибка JSON в байте 6: ожидалось «,» или «}»"},
        {"{\"a\":\"\xC3\"}", "ошибка JSON в байте 6: неверная кодировка UTF-8"},
        {"{\"a\":1} x", "ошибка JSON в байте 8: лишние данные после значения"},
        {"", "ошибка JSON в байте 0: пустой текст"},
    };
    for (const auto& c : cases) {
        try {
            JsonReader::Parse(c.text);
            ADD_FAILURE() << c.text;
        } catch (const JsonFormatError& e) {
            EXPECT_STREQ(e.what(), c.message) << c.text;
        }
    }
}

TEST(JsonReader, DepthLimitCountsContainers) {
    EXPECT_NO_THROW(JsonReader::Parse(Nested('[', ']', 64)));
    EXPECT_THROW(JsonReader::Parse(Nested('[', ']', 65)), JsonFormatError);
    // A deep hostile input fails on depth, not by exhausting the stack.
    EXPECT_THROW(JsonReader::Parse(std::string(1'000'000, '[')), JsonFormatError);
}

TEST(JsonReader, KeepsMemberOrderAndNumberText) {
    const JsonValue v = JsonReader::Parse(R"({"z":1.50,"a":-0,"m":1E+2,"k":[true,false,null]})");
    ASSERT_EQ(v.Size(), 4u);
    EXPECT_EQ(*v.Members()[0].first, "z");
    EXPECT_EQ(*v.Members()[1].first, "a");
    EXPECT_EQ(v.Find("z")->NumberText(), "1.50");
    EXPECT_EQ(v.Find("m")->NumberText(), "1E+2");
    EXPECT_EQ(*v.Find("m")->ToDouble(), 100.0);
    EXPECT_EQ(JsonWriter::Compact(v), R"({"z":1.50,"a":-0,"m":1E+2,"k":[true,false,null]})");
}

TEST(JsonReader, UnescapesStrings) {
    const JsonValue v =
        JsonReader::Parse(R"({"s":"a\"b\\c\/d\b\f\n\r\t\u0041\u00e9\uD83D\uDE00Ж"})");
    EXPECT_EQ(v.Find("s")->AsString(), "a\"b\\c/d\b\f\n\r\tAé\xF0\x9F\x98\x80Ж");
}

TEST(JsonReader, ToleratesByteOrderMark) {
    EXPECT_TRUE(JsonReader::Parse("\xEF\xBB\xBF{}").IsObject());
}

TEST(JsonReader, NumberConversions) {
    struct Case {
        const char* text;
        std::optional<double> value;
    } cases[] = {
        {"0", 0.0},       {"-1.25", -1.25}, {"1e308", 1e308}, {"1e400", std::nullopt},
        {"-1e400", std::nullopt}, {"1e-400", 0.0}, {"0.000001e-400", 0.0},
        {"123456789012345678901234567890", 1.2345678901234568e29},
    };
    for (const auto& c : cases) {
        const JsonValue v = JsonValue::NumberText(c.text);
        EXPECT_EQ(v.ToDouble(), c.value) << c.text;
    }
    EXPECT_EQ(JsonValue::NumberText("42").ToInt64(), 42);
    EXPECT_EQ(JsonValue::NumberText("4.0").ToInt64(), std::nullopt);
    EXPECT_EQ(JsonValue::NumberText("99999999999999999999").ToInt64(), std::nullopt);
}

}  // namespace

namespace {

TEST(JsonReader, RaisedDepthOptionsStopWhereTheStackStillHolds) {
    JsonReader::Options deep{100'000};
    const int most = JsonReader::kDeepestLimit;
    JsonValue v = JsonReader::Parse(Nested('[', ']', most), deep);
    JsonValue copy = v;  // copies and destroys recursively
    EXPECT_EQ(JsonWriter::Compact(copy).size(), 2u * most);
    EXPECT_THROW(JsonReader::Parse(Nested('[', ']', most + 1), deep), JsonFormatError);
    EXPECT_THROW(JsonReader::Parse(Nested('[', ']', 100'000), deep), JsonFormatError);
    EXPECT_THROW(JsonReader::Parse("[]", JsonReader::Options{0}), JsonFormatError);
    EXPECT_NO_THROW(JsonReader::Parse("0", JsonReader::Options{0}));
}

TEST(JsonReader, ContainersOfEveryShapeReadBackAsWritten) {
    // Empty and full containers side by side and nested, strings holding brackets,
    // commas, quotes and backslashes: the sizes counted ahead of the parse must match.
    const char* texts[] = {
        R"([])",
        R"({})",
        R"([[],[1,[2,3],{}],{"a":[4],"b":{}},[[[]]],5])",
        R"({"a":"[,]{,}\u0022","b":[",",{"c":"\\"},[]],"d":{"e":{"f":[null,true,false]}}})",
        R"([{"k":[]},{"k":{}},{"k":[{}]},{"k":"x,y"}])",
        R"("just a string")",
        R"(-0.5e-7)",
    };
    for (const char* text : texts) {
        EXPECT_EQ(JsonWriter::Compact(JsonReader::Parse(text)), text);
    }
    EXPECT_EQ(JsonWriter::Compact(JsonReader::Parse(R"([["\"],[",[1],"\\"],2])")),
              R"([["\u0022],[",[1],"\\"],2])");
    // White space anywhere a token may stand.
    EXPECT_EQ(JsonWriter::Compact(JsonReader::Parse(" [ 1 , [ ] , { \"a\" : [ 2 ] } ] ")),
              R"([1,[],{"a":[2]}])");
}

TEST(JsonReader, BrokenTextStillFailsWhereItBreaks) {
    struct Case {
        const char* text;
        size_t offset;
    } cases[] = {
        {"[1,,2]", 3},
        {"[1 2]", 3},
        {"{\"a\":1,,}", 7},
        {"[[1,2],[3,", 10},
        {"{\"a\":[1,2}", 9},
        {"[\"a,b\",", 7},
    };
    for (const auto& c : cases) {
        try {
            JsonReader::Parse(c.text);
            ADD_FAILURE() << c.text;
        } catch (const JsonFormatError& e) {
            EXPECT_EQ(e.Offset(), c.offset) << c.text << ": " << e.what();
        }
    }
}


// A reader of the top of a tree keeps only that top, yet every left-out part is checked.
TEST(JsonReader, KeepsOnlyTheTopItIsAskedFor) {
    JsonReader::Options top;
    top.keepDepth = 1;
    top.keepItems = 2;
    const struct {
        const char* text;
        const char* kept;
    } cases[] = {
        {R"({"a":{"b":{"c":1}},"d":[1,2,3,[4]],"e":"x"})", R"({"a":{"b":null},"d":[1,2],"e":"x"})"},
        {R"([[1,2,3],[[5]],{"k":[6]},7])", R"([[1,2],[null]])"},
        {R"([{"a":"\u00e9","b":[[],{}]},{}])", R"([{"a":"\u00E9","b":null},{}])"},
        {R"({"a":[],"b":{},"c":[{"d":[]}]})", R"({"a":[],"b":{},"c":[null]})"},
        {R"("text")", R"("text")"},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(JsonWriter::Compact(JsonReader::Parse(c.text, top)), c.kept) << c.text;
    }
    const char* broken[] = {
        R"({"a":{"b":{"c":01}}})",       // a number past the kept depth
        R"([1,2,3,"\x"])",              // an escape past the kept items
        R"([1,2,[3,]])",
        R"({"a":[1,2,{"b" 1}]})",
        R"({"a":{"b":{"\uD800":1}}})",  // a member name past the kept depth
        "[1,2,\"\xC3\"]",               // cut UTF-8 in a dropped string
        R"([1,2,3,])",
        R"({"a":{"b":{"c":1},}})",
    };
    for (const char* text : broken) {
        EXPECT_THROW(JsonReader::Parse(text, top), JsonFormatError) << text;
    }
    // The depth refused is still the whole text's.
    JsonReader::Options shallow = top;
    shallow.maxDepth = 3;
    EXPECT_THROW(JsonReader::Parse(Nested('[', ']', 4), shallow), JsonFormatError);
    EXPECT_EQ(JsonWriter::Compact(JsonReader::Parse(Nested('[', ']', 3), shallow)), "[[null]]");
    // An array of a million items keeps two.
    std::string many = "[";
    for (int i = 0; i < 1'000'000; ++i) {
        many += i ? ",0" : "0";
    }
    many += "]";
    EXPECT_EQ(JsonReader::Parse(many, top).Size(), 2u);

    // Of the texts only those of the members asked for; an array's are asked with "".
    JsonReader::Options named;
    named.keepString = [](std::string_view member) { return member == "k"; };
    EXPECT_EQ(JsonWriter::Compact(JsonReader::Parse(
                  R"({"k":"a","x":"b","n":[{"k":"c","kk":"d"},"e"],"y":1,"k2":{"k":true}})", named)),
              R"({"k":"a","x":null,"n":[{"k":"c","kk":null},null],"y":1,"k2":{"k":true}})");
    named.keepString = [](std::string_view member) { return member.empty(); };
    EXPECT_EQ(JsonWriter::Compact(JsonReader::Parse(R"(["a",{"b":"c"}])", named)), R"(["a",{"b":null}])");
    EXPECT_EQ(JsonWriter::Compact(JsonReader::Parse(R"("root")", named)), R"("root")");
    EXPECT_THROW(JsonReader::Parse(R"({"x":"\q"})", named), JsonFormatError);
}

}  // namespace
