#include "core/json/Json.h"

#include <gtest/gtest.h>

#include <string>

#include "core/json/JsonReader.h"

namespace daduz {
namespace {

// An object of `n` members "k0".."k{n-1}" in the given order of indexes, followed by the
// extra text (more members, possibly repeating a name).
std::string Object(int n, bool reversed, const std::string& extra = "") {
    std::string text = "{";
    for (int i = 0; i < n; ++i) {
        const int k = reversed ? n - 1 - i : i;
        text += (i ? "," : "") + std::string("\"k") + std::to_string(k) + "\":" + std::to_string(k);
    }
    return text + extra + "}";
}

TEST(JsonValue, DeepEqualityAlsoWithRepeatedNames) {
    struct Case {
        std::string a;
        std::string b;
        bool equal;
    } cases[] = {
        {R"({"a":1,"b":[1,2.0]})", R"({"b":[1.0,2],"a":1})", true},
        {R"({"a":1})", R"({"a":"1"})", false},
        // Names in the same order pair up by place; any value apart still differs.
        {R"({"a":1,"b":2})", R"({"a":1,"b":3})", false},
        {R"({"a":{"x":[1,{"y":2}]},"b":2})", R"({"a":{"x":[1,{"y":3}]},"b":2})", false},
        {R"({"a":{"x":[1,{"y":2}]},"b":2})", R"({"a":{"x":[1.0,{"y":2}]},"b":2})", true},
        // A lenient parse keeps repeated names: matched occurrence by occurrence.
        {R"({"a":1,"a":2})", R"({"a":1,"a":2})", true},
        {R"({"a":1,"a":2})", R"({"a":2,"a":1})", false},
        {R"({"a":1,"a":1})", R"({"a":1,"b":1})", false},
        {R"({"a":1,"b":1})", R"({"a":1,"a":1})", false},
        {R"({"x":0,"a":1,"a":2})", R"({"a":1,"x":0,"a":2})", true},
        // Past 16 members the comparison takes an index; the same rules hold.
        {Object(20, false), Object(20, true), true},
        {Object(20, false, R"(,"k3":9)"), Object(20, false, R"(,"k3":9)"), true},
        {Object(20, false, R"(,"k3":9)"), Object(20, true, R"(,"k3":9)"), true},
        {Object(20, false, R"(,"k3":9)"), Object(20, false, R"(,"k20":20)"), false},
        {Object(20, false, R"(,"k20":20)"), Object(20, false, R"(,"k3":9)"), false},
        {Object(20, false, R"(,"k3":3)"), Object(20, false, R"(,"k20":3)"), false},
    };
    for (const Case& c : cases) {
        const JsonValue a = JsonReader::Parse(c.a);
        const JsonValue b = JsonReader::Parse(c.b);
        EXPECT_TRUE(JsonValue::DeepEquals(a, a)) << c.a;
        EXPECT_TRUE(JsonValue::DeepEquals(b, b)) << c.b;
        EXPECT_EQ(JsonValue::DeepEquals(a, b), c.equal) << c.a << " / " << c.b;
        EXPECT_EQ(JsonValue::DeepEquals(b, a), c.equal) << c.b << " / " << c.a;
    }
}

}  // namespace
}  // namespace daduz
