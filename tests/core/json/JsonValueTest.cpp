#include "core/json/Json.h"

#include <gtest/gtest.h>

#include <set>
#include <string>
#include <thread>
#include <vector>

#include "core/json/JsonOwnCopy.h"
#include "core/json/JsonReader.h"
#include "core/json/JsonWriter.h"

using namespace daduz;

namespace {

TEST(JsonValue, NumberTextIsKeptAtEveryLength) {
    // 22 characters sit inside the value, 23 and more are held apart.
    const std::string texts[] = {"0", "-1.50e+3", "1234567890.12345678901",
                                 "1234567890.123456789012",
                                 "-12345678901234567890123456789.5e-300"};
    for (const std::string& text : texts) {
        const JsonValue n = JsonValue::NumberText(text);
        JsonValue copy = n;
        JsonValue moved = std::move(copy);
        EXPECT_EQ(moved.NumberText(), text);
        EXPECT_EQ(JsonValue(n).NumberText(), text);
        EXPECT_TRUE(copy.IsNull());
        const JsonValue read = JsonReader::Parse("[" + text + "]");
        EXPECT_EQ(read[0].NumberText(), text);
    }
}

TEST(JsonValue, CopiesAreDeepForContainersAndShareStrings) {
    JsonValue doc =
        JsonReader::Parse(R"({"s":"a long text that is not shared by accident","l":[],"o":{}})");
    JsonValue copy = doc;
    EXPECT_EQ(copy.Find("s")->SharedString(), doc.Find("s")->SharedString());
    copy.Find("l")->Push(JsonValue::Integer(1));
    copy.Find("o")->Set("k", JsonValue::Bool(true));
    EXPECT_EQ(doc.Find("l")->Size(), 0u);
    EXPECT_EQ(doc.Find("o")->Size(), 0u);
    EXPECT_EQ(JsonWriter::Compact(copy),
              R"({"s":"a long text that is not shared by accident","l":[1],"o":{"k":true}})");
    EXPECT_EQ(JsonWriter::Compact(doc),
              R"({"s":"a long text that is not shared by accident","l":[],"o":{}})");
}

// An own copy is equal to its tree at every kind of value; it shares only the strings
// longer than its limit, keys included, so its copies change no count of the tree's.
TEST(JsonValue, AnOwnCopyIsEqualAndSharesOnlyLongStrings) {
    const std::string big(300, 'x');
    const JsonValue doc = JsonReader::Parse(
        R"({"id":"a","n":1.5,"long":12345678901234567890.123456789,"t":true,"z":null,)"
        R"("l":[],"o":{},"e":[{"id":"a","k":"text"},[1,"b"]],"img":")" + big + R"("})");
    const JsonValue own = JsonOwnCopy(doc);
    EXPECT_TRUE(own == doc);
    EXPECT_EQ(JsonWriter::Compact(own), JsonWriter::Compact(doc));
    for (size_t i = 0; i < doc.Members().size(); ++i)
        EXPECT_NE(own.Members()[i].first, doc.Members()[i].first) << *doc.Members()[i].first;
    EXPECT_NE(own.Find("id")->SharedString(), doc.Find("id")->SharedString());
    EXPECT_NE((*own.Find("e"))[0].Find("k")->SharedString(), (*doc.Find("e"))[0].Find("k")->SharedString());
    EXPECT_EQ(own.Find("img")->SharedString(), doc.Find("img")->SharedString());
    // A container of its own, too.
    JsonValue changed = JsonOwnCopy(doc);
    changed.Find("e")->Push(JsonValue::Integer(2));
    EXPECT_EQ(doc.Find("e")->Size(), 2u);
    EXPECT_TRUE(JsonOwnCopy(JsonValue::MakeArray()) == JsonValue::MakeArray());
}

TEST(JsonValue, EachThreadGetsOneCopyOfItsOwnOfEachTree) {
    const JsonValue a = JsonReader::Parse(R"({"id":"a","e":[{"k":"text"}]})");
    const JsonValue b = JsonReader::Parse(R"({"id":"b"})");
    JsonThreadCopies<int> copies;
    constexpr int kThreads = 12;
    std::vector<const JsonValue*> first(kThreads), again(kThreads), other(kThreads);
    std::vector<std::thread> threads;
    for (int t = 0; t < kThreads; ++t) {
        threads.emplace_back([&, t] {
            first[size_t(t)] = &copies.Of(1, a);
            other[size_t(t)] = &copies.Of(2, b);
            for (int k = 0; k < 200; ++k) again[size_t(t)] = &copies.Of(1, a);
        });
    }
    for (std::thread& thread : threads) thread.join();
    std::set<const JsonValue*> distinct;
    for (int t = 0; t < kThreads; ++t) {
        EXPECT_EQ(again[size_t(t)], first[size_t(t)]) << "a thread's copy is made once";
        EXPECT_TRUE(*first[size_t(t)] == a);
        EXPECT_TRUE(*other[size_t(t)] == b);
        EXPECT_NE(first[size_t(t)]->Find("id")->SharedString(), a.Find("id")->SharedString());
        distinct.insert(first[size_t(t)]);
        distinct.insert(other[size_t(t)]);
    }
    EXPECT_EQ(distinct.size(), size_t(2 * kThreads)) << "no thread is handed another's copy";
    // A copy of the holder starts with none.
    const JsonValue* mine = &copies.Of(1, a);
    JsonThreadCopies<int> fresh = copies;
    EXPECT_NE(&fresh.Of(1, a), mine);
    EXPECT_EQ(&copies.Of(1, a), mine);
}

TEST(JsonValue, AssigningAPartOfItselfKeepsThePart) {
    JsonValue v = JsonReader::Parse(R"([[1,[2]],"x"])");
    v = v[0];
    EXPECT_EQ(JsonWriter::Compact(v), "[1,[2]]");
    v = std::move(v[1]);
    EXPECT_EQ(JsonWriter::Compact(v), "[2]");
    JsonValue o = JsonReader::Parse(R"({"a":{"b":"c"}})");
    o = std::move(*o.Find("a"));
    EXPECT_EQ(JsonWriter::Compact(o), R"({"b":"c"})");
}

TEST(JsonValue, ShortStringsOfOneParseAreOneObject) {
    const JsonValue v = JsonReader::Parse(R"([{"id":"ab"},{"id":"ab"},"",""])");
    EXPECT_EQ(v[0].Members()[0].first, v[1].Members()[0].first);
    EXPECT_EQ(v[0].Find("id")->SharedString(), v[1].Find("id")->SharedString());
    EXPECT_EQ(v[2].SharedString(), v[3].SharedString());
    EXPECT_EQ(v[2].AsString(), "");
}

}  // namespace
