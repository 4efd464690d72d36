#include "render/text/ElementKey.h"

#include <gtest/gtest.h>

#include <string>

#include "core/json/JsonReader.h"

namespace daduz {
namespace {

// The drawing caches take an element's work by this key: trees that differ in anything
// the drawing or the rules read must never share it.
TEST(ElementKeyTest, EqualExactlyForTreesEqualToTheLetter) {
    struct Case {
        const char* a;
        const char* b;
        bool same;
    };
    for (const Case& c : {
             Case{R"({"x":1,"s":"ab","n":null,"t":[true,{}]})",
                  R"({"x":1,"s":"ab","n":null,"t":[true,{}]})", true},
             Case{R"({"x":1})", R"({"x":1.0})", false},            // number texts count
             Case{R"({"x":1,"y":2})", R"({"y":2,"x":1})", false},  // member order counts
             Case{R"({"s":"Строка"})", R"({"s":"Строкa"})", false},
             Case{R"(["ab","c"])", R"(["a","bc"])", false},  // lengths keep strings apart
             Case{R"({"ab":"c"})", R"({"a":"bc"})", false},
             Case{R"({"v":null})", R"({"v":false})", false},
             Case{R"({"v":"1"})", R"({"v":1})", false},
             Case{R"({"v":[]})", R"({"v":{}})", false},
             Case{R"({"v":[[1],2]})", R"({"v":[[1,2]]})", false},
             Case{R"({})", R"([])", false},
         }) {
        const JsonValue a = JsonReader::Parse(c.a), b = JsonReader::Parse(c.b);
        EXPECT_EQ(ElementKey::Of(a) == ElementKey::Of(b), c.same) << c.a << " " << c.b;
        EXPECT_EQ(ElementKey::Same(a, b), c.same) << c.a << " " << c.b;
    }
    // Lengths past one byte of the key.
    const std::string a200(200, 'a');
    const JsonValue longer = JsonReader::Parse(R"([")" + a200 + R"(","b"])");
    const JsonValue shorter = JsonReader::Parse(R"([")" + a200.substr(1) + R"(","ab"])");
    EXPECT_NE(ElementKey::Of(longer), ElementKey::Of(shorter));
    EXPECT_EQ(ElementKey::Of(longer),
              ElementKey::Of(JsonReader::Parse(R"([")" + a200 + R"(","b"])")));
    // A member changed in place changes the key of the same tree.
    JsonValue e = JsonReader::Parse(R"({"kind":"rectangle","xMM":10,"fill":"#FF000000"})");
    const std::string before = ElementKey::Of(e);
    e.Set("fill", JsonValue::String("#FF0000FF"));
    EXPECT_NE(ElementKey::Of(e), before);
    e.Set("fill", JsonValue::String("#FF000000"));
    EXPECT_EQ(ElementKey::Of(e), before);
}

}  // namespace
}  // namespace daduz
