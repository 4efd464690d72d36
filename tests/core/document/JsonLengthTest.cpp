#include "core/json/JsonLength.h"

#include <gtest/gtest.h>

#include "core/DocumentTestSupport.h"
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
    object.Set("ключ<", array);
    object.Set("n", JsonValue::NumberText("-1.50e+3"));
    object.Set("t", JsonValue::Bool(true));
    object.Set("f", JsonValue::Bool(false));
    object.Set("z", JsonValue::Null());
    object.Set("e", JsonValue::MakeObject());
    object.Set("a", JsonValue::MakeArray());
    JsonValue nested = JsonValue::MakeArray();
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

}  // namespace
