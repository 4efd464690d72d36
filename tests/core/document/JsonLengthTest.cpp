/*
 * Compares lengths worked out by JsonLength with the size of the text JsonWriter really produces,
 * so the writer is the yardstick and no expected number is typed in. The first test measures whole
 * trees, compact and indented. The second hands CompactBeside an edited copy, the tree it came
 * from and that tree's compact length, and expects the copy's own length. A change to the writer's
 * escaping or layout has to be matched in JsonLength or these tests fail.
 */
#include "core/json/JsonLength.h"

#include <gtest/gtest.h>

#include <utility>

#include "core/DocumentTestSupport.h"
#include "core/json/JsonReader.h"
#include "core/json/JsonWriter.h"

using namespace daduz;

namespace {

TEST(JsonLength, CountsExactlyWhatTheWriterWrites) {
    const std::string strings[] = {
        "",
        "plain ASCII 123",
        "\"quoted\" \\ back",
        "<&'+>`",
        std::string("\x00\x01\x1f\x7f", 4),
        "\b\f\n\r\t",
        "Сыр «Российский»",
        "emoji \xF0\x9F\x98\x80 and \xE2\x82\xBD",
        "\xEF\xB7\x90marked\xEF\xB7\x91",
        "ill-formed \xC3 \xED\xA0\x80 \xF4\x90\x80\x80 \xFF",
    };
    JsonValue array = JsonValue::MakeArray();
    for (const auto& s : strings) {
        const JsonValue v = JsonValue::String(s);
        EXPECT_EQ(JsonLength::Compact(v), JsonWriter::Compact(v).size()) << s;
        EXPECT_EQ(JsonLength::Indented(v), JsonWriter::Indented(v).size()) << s;
        array.Push(v);
    }
    JsonValue object = JsonValue::MakeObject();
    // The key needs escaping rules too, so a length that treats keys as plain bytes would be
    // caught here.
    object.Set("ключ<", array);
    object.Set("n", JsonValue::NumberText("-1.50e+3"));
    object.Set("t", JsonValue::Bool(true));
    object.Set("f", JsonValue::Bool(false));
    object.Set("z", JsonValue::Null());
    object.Set("e", JsonValue::MakeObject());
    object.Set("a", JsonValue::MakeArray());
    JsonValue nested = JsonValue::MakeArray();
    // The object goes in before it gets its own "nested" member, so the same content stands at two
    // depths and the indented length has to follow the depth.
    nested.Push(object);
    nested.Push(JsonValue::MakeArray());
    object.Set("nested", nested);
    EXPECT_EQ(JsonLength::Compact(object), JsonWriter::Compact(object).size());
    EXPECT_EQ(JsonLength::Indented(object), JsonWriter::Indented(object).size());
    for (const char* file : {"labels/image.qx", "labels/variables.qx", "sample-label.qx"}) {
        const JsonValue label = daduz::testing::ReadLabel(file);
        EXPECT_EQ(JsonLength::Compact(label), JsonWriter::Compact(label).size()) << file;
        EXPECT_EQ(JsonLength::Indented(label), JsonWriter::Indented(label).size()) << file;
    }
}

// Measured beside a tree of known length, an edited copy gets the length its text has, for
// every kind of change a label's edit makes.
TEST(JsonLength, BesideAKnownTreeMeasuresTheTextTheCopyHas) {
    const std::string text =
        R"({"a":{"b":[1,{"c":"x"}],"d":2.50},"e":[[3],[4]],"f":"Сыр «Российский»","n":null,)"
        R"("g":[[5],{"h":6},[7,"ж"],[8]]})";
    using Change = void (*)(JsonValue&);
    const std::pair<const char*, Change> changes[] = {
        {"nothing", [](JsonValue&) {}},
        {"a number's text", [](JsonValue& v) { v.Find("a")->Set("d", JsonValue::NumberText("2.5")); }},
        {"a string", [](JsonValue& v) { v.Set("f", JsonValue::String("\"<\n")); }},
        {"a kind", [](JsonValue& v) { v.Set("n", JsonValue::MakeArray()); }},
        {"a member added", [](JsonValue& v) { v.Find("a")->Set("z", JsonValue::Bool(false)); }},
        {"a member gone", [](JsonValue& v) { v.Remove("e"); }},
        {"an item added", [](JsonValue& v) { v.Find("e")->Push(JsonValue::Integer(12345)); }},
        {"an item gone", [](JsonValue& v) { auto& i = v.Find("e")->Items(); i.erase(i.begin()); }},
        {"items swapped", [](JsonValue& v) { auto& i = v.Find("e")->Items(); std::swap(i[0], i[1]); }},
        {"members in another order", [](JsonValue& v) {
             // Swapping "a" and "e" leaves the total length alone but puts different keys at the
             // same position in the two trees.
             auto& m = v.Members();
             std::swap(m[0], m[1]);
         }},
        {"a key renamed", [](JsonValue& v) {
             // The value is copied out first because Find points into the tree that Remove is
             // about to change.
             JsonValue d = *v.Find("a")->Find("d");
             v.Find("a")->Remove("d");
             v.Find("a")->Set("длина", d);
         }},
        {"deep", [](JsonValue& v) { v.Find("a")->Find("b")->Items()[1].Set("c", JsonValue::String("")); }},
        // Lists of another length: what both share at either end is not measured again.
        {"an item put between", [](JsonValue& v) {
             auto& i = v.Find("g")->Items();
             i.insert(i.begin() + 2, JsonValue::String("«»"));
         }},
        {"an item put first", [](JsonValue& v) {
             auto& i = v.Find("g")->Items();
             i.insert(i.begin(), JsonValue::MakeArray());
         }},
        {"items gone between", [](JsonValue& v) {
             auto& i = v.Find("g")->Items();
             i.erase(i.begin() + 1, i.begin() + 3);
         }},
        {"items gone at the end", [](JsonValue& v) { v.Find("g")->Items().resize(1); }},
        {"every item gone", [](JsonValue& v) { v.Find("g")->Items().clear(); }},
        {"an item its twin follows", [](JsonValue& v) {
             // The list ends in two equal items, [8] and [8]. Matching from the front covers all
             // four known items and matching from the back could claim [8] again, so the two runs
             // must not overlap.
             auto& i = v.Find("g")->Items();
             i.insert(i.begin() + 3, JsonValue(i[3]));
         }},
        {"one gone, one changed", [](JsonValue& v) {
             // After the erase, i[1] is the former third item, [7,"ж"]. Only [8] at the end is
             // still shared.
             auto& i = v.Find("g")->Items();
             i.erase(i.begin());
             i[1].Items()[1] = JsonValue::String("longer text");
         }},
    };
    for (const auto& [name, change] : changes) {
        for (const bool settled : {false, true}) {
            // Parsed afresh each round so that no change carries over. Settle comes before the
            // copy, so the copy is taken from a settled tree in the second round.
            JsonValue known = JsonReader::Parse(text);
            if (settled) known.Settle();
            JsonValue copy = known;
            change(copy);
            const size_t length = JsonWriter::Compact(known).size();
            EXPECT_EQ(JsonLength::CompactBeside(copy, known, length), JsonWriter::Compact(copy).size())
                << name << " settled " << settled;
        }
    }
}

}  // namespace
