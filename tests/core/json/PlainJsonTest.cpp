/*
 * Checks the typed helpers that turn plain C++ values into JSON text and back. Writing is compared
 * by exact text and round trips by value, while malformed text, wrong types and numbers out of
 * range must all end in JsonFormatError.
 */
#include "core/json/PlainJson.h"

#include <gtest/gtest.h>

#include "core/base/Errors.h"

using namespace daduz;

namespace {

TEST(PlainJson, WritesCompactWithDefaultEscaping) {
    EXPECT_EQ(PlainJson::StringArray::Write({"a", "Ж", "<"}), R"(["a","\u0416","\u003C"])");
    // Integer keys become quoted names, and they come out in ascending order although 2 was given
    // first.
    EXPECT_EQ(PlainJson::DictionaryInt32String::Write({{2, "b"}, {-1, "a"}}),
              R"({"-1":"a","2":"b"})");
    EXPECT_EQ(PlainJson::DictionaryStringDoubleArray::Write({{"k", {1.0, 0.5}}}),
              R"({"k":[1,0.5]})");
    EXPECT_EQ(PlainJson::DictionaryStringDictionaryStringString::Write({{"o", {{"a", "b"}}}}),
              R"({"o":{"a":"b"}})");
    EXPECT_EQ(PlainJson::Int32Array::WriteNullable(std::nullopt), "null");
    EXPECT_EQ(PlainJson::Double::Write(2.5), "2.5");
}

TEST(PlainJson, RoundTrips) {
    // The empty row and the newline are the edge cases: one must not vanish, the other must
    // survive escaping.
    const std::vector<std::vector<std::string>> rows{{"a", "b"}, {}, {"\n"}};
    EXPECT_EQ(PlainJson::StringArrayArray::Read(PlainJson::StringArrayArray::Write(rows)), rows);
    const std::map<std::string, std::string> map{{"x", "1"}, {"Ключ", "значение"}};
    EXPECT_EQ(PlainJson::DictionaryStringString::Read(PlainJson::DictionaryStringString::Write(map)),
              map);
    EXPECT_EQ(PlainJson::Int32::Read("-2147483648"), INT32_MIN);
    EXPECT_EQ(PlainJson::String::Read(R"("\u0416")"), "Ж");
    EXPECT_EQ(PlainJson::DoubleArray::ReadNullable("null"), std::nullopt);
}

// Nothing is converted to fit: 1.0 is no Int32 although it is whole, 2147483648 is one past the
// largest Int32, and 1e400 exceeds the range of a double.
TEST(PlainJson, RefusesWrongShapes) {
    const std::function<void()> cases[] = {
        [] { PlainJson::Double::Read(R"("1.5")"); },   // quoted number
        [] { PlainJson::Int32::Read("1.0"); },
        [] { PlainJson::Int32::Read("2147483648"); },
        [] { PlainJson::Int32Array::Read("[1,\"2\"]"); },
        [] { PlainJson::StringArray::Read("[1]"); },
        [] { PlainJson::DictionaryInt32String::Read(R"({"x":"a"})"); },
        [] { PlainJson::DictionaryStringString::Read(R"({"a":1})"); },
        [] { PlainJson::StringList::Read("[\"a\",]"); },  // trailing comma
        [] { PlainJson::Double::Read("1e400"); },
    };
    for (const auto& f : cases) {
        EXPECT_THROW(f(), JsonFormatError);
    }
}

}  // namespace
