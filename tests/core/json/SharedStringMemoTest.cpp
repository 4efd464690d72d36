#include "core/json/SharedStringMemo.h"

#include <gtest/gtest.h>

#include "core/json/JsonLength.h"
#include "core/json/JsonWriter.h"

namespace daduz {
namespace {

JsonString Text(const std::string& s) {
    return std::make_shared<const std::string>(s);
}

TEST(SharedStringMemoTest, EntriesBelongToOneStringObject) {
    SharedStringMemo<int> memo(8);
    const JsonString a = Text("picture");
    memo.Put(a, 1);
    EXPECT_EQ(memo.Find(a), 1);
    EXPECT_EQ(memo.Find(JsonString(a)), 1);    // another handle of the same object
    EXPECT_FALSE(memo.Find(Text("picture")));  // equal content, another object
    // A dropped string's entry never answers for a later one, wherever it lives.
    JsonString b = Text("other");
    memo.Put(b, 2);
    b.reset();
    for (int i = 0; i < 100; ++i) {
        EXPECT_FALSE(memo.Find(Text("other")));
    }
}

TEST(SharedStringMemoTest, AFullMemoPurgesDroppedStringsFirst) {
    SharedStringMemo<int> memo(3);
    const JsonString kept = Text("kept");
    memo.Put(kept, 1);
    memo.Put(Text("gone 1"), 2);
    memo.Put(Text("gone 2"), 3);
    memo.Put(Text("new"), 4);
    EXPECT_EQ(memo.Size(), 2u);
    EXPECT_EQ(memo.Find(kept), 1);
}

TEST(SharedStringMemoTest, RememberedLengthsMatchTheWriter) {
    // Long enough to be remembered, with characters the writer escapes.
    std::string long_text(5000, 'a');
    long_text += "<\\u00e9\xD0\xAF\"";
    const JsonValue value = JsonValue::MakeArray({JsonValue::String(long_text)});
    const JsonValue copy = value;  // shares the string
    EXPECT_EQ(JsonLength::Compact(value), JsonWriter::Compact(value).size());
    EXPECT_EQ(JsonLength::Compact(copy), JsonWriter::Compact(copy).size());
}

}  // namespace
}  // namespace daduz
