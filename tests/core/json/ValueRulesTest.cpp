/*
 * Tests strict reading of single fields, hashing of JSON trees and the shared schema definitions.
 * Refusals arrive as PraloError, whose text is a code, a colon and a field name that may be empty,
 * so most cases compare that text through CodeOf. The definitions are state that outlives a single
 * test: they are installed once, then handed out by name as policies and sets of optional fields.
 * Tests that touch them therefore use a fixture that resets them.
 */
#include "core/json/ValueRules.h"

#include <gtest/gtest.h>

#include "core/base/Errors.h"
#include "core/json/JsonReader.h"
#include "core/json/JsonWriter.h"

using namespace daduz;

namespace {

// Gives "ok" when nothing is thrown, so success and refusal can be compared the same way.
// Exceptions of other types pass through and fail the test.
std::string CodeOf(const std::function<void()>& f) {
    try {
        f();
    } catch (const PraloError& e) {
        return e.what();
    }
    return "ok";
}

TEST(ValueRules, StringReader) {
    const JsonValue node =
        JsonReader::Parse(R"({"empty":"","num":12,"nul":null,"obj":{},"arr":[],"flag":true})");
    // An empty string is a present value and is returned as it is. Null, in contrast, is reported
    // as missing, just like an absent key, and not as a wrong type.
    EXPECT_EQ(ValueRules::S(node, "empty"), "");
    struct Case {
        const char* key;
        const char* error;
    } cases[] = {
        {"num", "INVALID_STRING: num"},  {"obj", "INVALID_STRING: obj"},
        {"arr", "INVALID_STRING: arr"},  {"flag", "INVALID_STRING: flag"},
        {"nul", "MISSING_STRING: nul"},  {"absent", "MISSING_STRING: absent"},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(CodeOf([&] { ValueRules::S(node, c.key); }), c.error);
    }
}

TEST(ValueRules, NumberReader) {
    const JsonValue node = JsonReader::Parse(
        R"({"x":1.5,"neg":-3e2,"str":"1.5","flag":true,"nul":null,"obj":{},"huge":1e400})");
    EXPECT_EQ(ValueRules::N(node, "x"), 1.5);
    EXPECT_EQ(ValueRules::N(node, "neg"), -300.0);
    // The number reader uses one code for every refusal, whether the field is absent, null or of
    // another type. A quoted "1.5" is not converted, and 1e400 parses as JSON but does not fit a
    // double.
    for (const char* key : {"str", "flag", "nul", "obj", "absent", "huge"}) {
        EXPECT_EQ(CodeOf([&] { ValueRules::N(node, key); }), std::string("INVALID_NUMBER: ") + key);
    }
}

TEST(ValueRules, HashAndDigest) {
    // These are the well-known SHA-256 results for empty input and "abc", written in lower-case
    // hex.
    EXPECT_EQ(ValueRules::Hash(""),
              "e3b0c44298fc1c149afbf4c8996fb92427ae41e4649b934ca495991b7852b855");
    EXPECT_EQ(ValueRules::Hash("abc"),
              "ba7816bf8f01cfea414140de5dae2223b00361a396177a9cb410ff61f20015ad");
    // Digest covers the compact text in stored order, with numbers as read.
    const JsonValue a = JsonReader::Parse("{ \"b\" : 1.0, \"a\": \"Ж\" }");
    // The spaces of the source are gone, 1.0 keeps its spelling, and the Cyrillic letter is hashed
    // as its six-character escape, not as its UTF-8 bytes.
    EXPECT_EQ(ValueRules::Digest(a), ValueRules::Hash("{\"b\":1.0,\"a\":\"\\u0416\"}"));
    const JsonValue b = JsonReader::Parse(R"({"a":"Ж","b":1.0})");
    // The same members in another order give another digest, so a digest cannot stand in for a
    // comparison by content.
    EXPECT_NE(ValueRules::Digest(a), ValueRules::Digest(b));
}

TEST(ValueRules, DigestOfLargeTreeMatchesHashOfItsText) {
    // Larger than the writer's hashing chunks, with a single string bigger than one chunk.
    JsonValue doc = JsonValue::MakeObject();
    JsonValue list = JsonValue::MakeArray();
    for (int i = 0; i < 5000; ++i) {
        JsonValue item = JsonValue::MakeObject();
        item.Set("n", JsonValue::Integer(i));
        item.Set("s", JsonValue::String("Ж<" + std::to_string(i)));
        list.Push(std::move(item));
    }
    // The many small items come before the large string, so the digest meets both short pieces and
    // one piece longer than a chunk in a single run.
    doc.Set("list", std::move(list));
    doc.Set("big", JsonValue::String(std::string(300000, 'q')));
    // However the text is split while hashing, the result must match hashing the whole text at
    // once.
    EXPECT_EQ(ValueRules::Digest(doc), ValueRules::Hash(JsonWriter::Compact(doc)));
}

// Resets on both sides of each test: definitions left over from an earlier one would make a
// different install fail as changed, and would hide the missing state.
class DefinitionsTest : public ::testing::Test {
protected:
    void SetUp() override { ValueRules::ResetDefinitionsForTesting(); }
    void TearDown() override { ValueRules::ResetDefinitionsForTesting(); }

    // The "extra" member is not one of the required sections, and its presence must not stop the
    // install.
    static JsonValue Sample() {
        return JsonReader::Parse(R"({
            "document": {"format": "x", "version": 1},
            "daduz": {"widthMM": 58},
            "element": {"kind": "text", "locked": false},
            "optional": {"document": ["note"], "daduz": [], "element": ["locked"]},
            "extra": 1
        })");
    }
};

TEST_F(DefinitionsTest, MissingBeforeInstall) {
    EXPECT_EQ(CodeOf([] { ValueRules::Definitions(); }), "SCHEMA_DEFINITIONS_MISSING: ");
    EXPECT_EQ(CodeOf([] { ValueRules::Policy("element"); }), "SCHEMA_DEFINITIONS_MISSING: ");
    EXPECT_EQ(CodeOf([] { ValueRules::Optional("element"); }), "SCHEMA_DEFINITIONS_MISSING: ");
}

TEST_F(DefinitionsTest, InstallIsOnceAndCopies) {
    JsonValue defs = Sample();
    ValueRules::InitializeDefinitions(defs);
    // The change comes after the install, so the value 58 read back below proves that the stored
    // definitions do not follow the caller's tree.
    defs.Find("daduz")->Set("widthMM", JsonValue::Integer(99));  // caller's tree only
    EXPECT_EQ(ValueRules::Policy("daduz").Find("widthMM")->NumberText(), "58");

    // Equal content, other member order: kept.
    JsonValue reordered = JsonReader::Parse(R"({
        "optional": {"element": ["locked"], "daduz": [], "document": ["note"]},
        "element": {"locked": false, "kind": "text"},
        "daduz": {"widthMM": 58.0},
        "document": {"version": 1, "format": "x"},
        "extra": 1
    })");
    // Installing again is accepted when the content is equal: member order does not count, and
    // 58.0 equals 58.
    EXPECT_NO_THROW(ValueRules::InitializeDefinitions(reordered));

    JsonValue changed = Sample();
    changed.Find("element")->Set("kind", JsonValue::String("image"));
    EXPECT_EQ(CodeOf([&] { ValueRules::InitializeDefinitions(changed); }),
              "SCHEMA_DEFINITIONS_CHANGED: ");
    // The refused install must leave the first definitions in force.
    EXPECT_EQ(ValueRules::Policy("element").Find("kind")->AsString(), "text");
}

TEST_F(DefinitionsTest, PolicyCopiesAreFreeToChangeAndOptionalIsExact) {
    ValueRules::InitializeDefinitions(Sample());
    // Each call hands out a value of its own, so setting "line" here must not reach the next
    // caller, who still reads "text".
    JsonValue element = ValueRules::Policy("element");
    element.Set("kind", JsonValue::String("line"));
    EXPECT_EQ(ValueRules::Policy("element").Find("kind")->AsString(), "text");
    const auto optional = ValueRules::Optional("element");
    EXPECT_EQ(optional.size(), 1u);
    EXPECT_TRUE(optional.count("locked"));
    // Names of optional fields match by exact case.
    EXPECT_FALSE(optional.count("Locked"));
}

// The cases break one thing each: a missing or non-object section, a missing or non-object
// "optional", a missing list inside it, an entry that is not a string, and a list that is an
// object. All share one code with an empty field.
TEST_F(DefinitionsTest, WrongShapesAreRefused) {
    const char* cases[] = {
        R"({"daduz":{},"element":{},"optional":{"document":[],"daduz":[],"element":[]}})",
        R"({"document":[],"daduz":{},"element":{},"optional":{"document":[],"daduz":[],"element":[]}})",
        R"({"document":{},"daduz":{},"element":{}})",
        R"({"document":{},"daduz":{},"element":{},"optional":[]})",
        R"({"document":{},"daduz":{},"element":{},"optional":{"document":[],"daduz":[]}})",
        R"({"document":{},"daduz":{},"element":{},"optional":{"document":[1],"daduz":[],"element":[]}})",
        R"({"document":{},"daduz":{},"element":{},"optional":{"document":{},"daduz":[],"element":[]}})",
    };
    for (const char* text : cases) {
        EXPECT_EQ(CodeOf([&] { ValueRules::InitializeDefinitions(JsonReader::Parse(text)); }),
                  "SCHEMA_DEFINITIONS: ")
            << text;
    }
    // None of the refused attempts may leave anything installed, not even the sections that were
    // well formed.
    EXPECT_EQ(CodeOf([] { ValueRules::Definitions(); }), "SCHEMA_DEFINITIONS_MISSING: ");
}

}  // namespace
