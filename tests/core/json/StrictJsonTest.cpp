/*
 * Tests the parsing entry points that add a size cap, an object root and unique member names to
 * ordinary JSON. The order of the checks is part of the behaviour: size comes first, then syntax
 * and depth, then the root type and repeated names. ParseDocument and ParseComposition report the
 * same refusals through different error types, while ParseObject takes its limit and errors from
 * the caller. The duplicate check can also be run on a tree that is already built.
 */
#include "core/json/StrictJson.h"

#include <gtest/gtest.h>

#include "core/base/Errors.h"
#include "core/json/JsonReader.h"

using namespace daduz;

namespace {

struct Refusal {
    std::string text;
    std::string documentText;     // PraloError text
    std::string compositionText;  // InvalidDataError message
};

TEST(StrictJson, BothFacesRefuseWithTheirOwnErrors) {
    const Refusal cases[] = {
        {R"({"a":1,"a":1})", "DUPLICATE_KEY: a", "Повторное поле компоновки"},
        {R"({"a":1,"\u0061":2})", "DUPLICATE_KEY: a", "Повторное поле компоновки"},
        {R"({"x":[{"k":1},{"k":2,"k":3}]})", "DUPLICATE_KEY: k", "Повторное поле компоновки"},
        {R"([1,2])", "ROOT_OBJECT: ", "Неверная компоновка"},
        {R"("text")", "ROOT_OBJECT: ", "Неверная компоновка"},
        {R"(null)", "ROOT_OBJECT: ", "Неверная компоновка"},
    };
    for (const auto& c : cases) {
        try {
            // Returning normally is recorded as a failure without stopping the loop, so the
            // remaining cases still run.
            StrictJson::ParseDocument(c.text);
            ADD_FAILURE() << c.text;
        } catch (const PraloError& e) {
            EXPECT_EQ(std::string(e.what()), c.documentText) << c.text;
        }
        try {
            StrictJson::ParseComposition(c.text);
            ADD_FAILURE() << c.text;
        } catch (const InvalidDataError& e) {
            EXPECT_EQ(std::string(e.what()), c.compositionText) << c.text;
        }
    }
}

TEST(StrictJson, DuplicateWalkChecksAnObjectsNamesBeforeItsValues) {
    // The inner duplicate comes first in the text, but the root's own names are checked
    // before any member value is walked.
    try {
        StrictJson::ParseDocument(R"({"a":{"k":1,"k":2},"a":3})");
        FAIL();
    } catch (const PraloError& e) {
        EXPECT_EQ(e.Field(), "a");
    }
}

TEST(StrictJson, AcceptsSameKeyInDifferentObjectsAndEmptyObject) {
    EXPECT_EQ(StrictJson::ParseDocument(R"({"a":{"k":1},"b":{"k":2}})").Size(), 2u);
    EXPECT_TRUE(StrictJson::ParseDocument("{}").IsObject());
}

TEST(StrictJson, SyntaxFailuresAreFormatErrorsNotCodedOnes) {
    // Syntax comes before the duplicate walk: the format error wins.
    EXPECT_THROW(StrictJson::ParseDocument(R"({"a":1,"a":2,})"), JsonFormatError);
    EXPECT_THROW(StrictJson::ParseComposition("{\"a\":1 // c\n}"), JsonFormatError);
}

TEST(StrictJson, DepthLimit) {
    // Counts the outer object as one level: nested(64) is one object around 63 arrays. The depth
    // must be at least 1.
    auto nested = [](int depth) {
        return "{\"a\":" + std::string(depth - 1, '[') + std::string(depth - 1, ']') + "}";
    };
    EXPECT_NO_THROW(StrictJson::ParseDocument(nested(64)));
    EXPECT_THROW(StrictJson::ParseDocument(nested(65)), JsonFormatError);
    // 64 nested arrays pass the reader and are then refused as a non-object root.
    try {
        StrictJson::ParseDocument(std::string(64, '[') + std::string(64, ']'));
        FAIL();
    } catch (const PraloError& e) {
        EXPECT_EQ(e.Code(), "ROOT_OBJECT");
    }
}

TEST(StrictJson, SizeCapIsCheckedBeforeParsing) {
    // Exactly the limit is accepted; one byte more is refused even though the text is
    // not JSON at all (so no parse was attempted).
    std::string atLimit = "{\"a\":\"" + std::string(StrictJson::kDefaultLimit - 8, 'x') + "\"}";
    // The wrapper takes 8 bytes, six before the filler and two after it. This guards the
    // arithmetic, since a text one byte short would no longer test the limit itself.
    ASSERT_EQ(atLimit.size(), StrictJson::kDefaultLimit);
    EXPECT_NO_THROW(StrictJson::ParseDocument(atLimit));
    const std::string over(StrictJson::kDefaultLimit + 1, '!');
    try {
        StrictJson::ParseDocument(over);
        FAIL();
    } catch (const PraloError& e) {
        EXPECT_EQ(std::string(e.what()), "INPUT_LIMIT: ");
    }
    try {
        StrictJson::ParseComposition(over);
        FAIL();
    } catch (const InvalidDataError& e) {
        EXPECT_STREQ(e.what(), "Слишком много данных");
    }
}

TEST(StrictJson, ParseObjectUsesCallersLimitAndErrors) {
    // The three factories stand for too large, repeated key and wrong root, in that order. They
    // return exception pointers, so the caller decides which type is thrown.
    StrictJson::Errors errors{
        [] { return std::make_exception_ptr(std::runtime_error("big")); },
        [](const std::string& k) { return std::make_exception_ptr(std::runtime_error("dup " + k)); },
        [] { return std::make_exception_ptr(std::runtime_error("root")); },
    };
    auto message = [&](std::string_view text) {
        try {
            StrictJson::ParseObject(text, 16, errors);
        } catch (const std::runtime_error& e) {
            return std::string(e.what());
        }
        return std::string("ok");
    };
    // The text before the digits takes 6 bytes, the nine digits 9 and the closing brace 1, which
    // makes 16. The tenth digit below goes over the limit.
    EXPECT_EQ(message("{\"bb\":123456789}"), "ok");  // exactly 16 bytes
    EXPECT_EQ(message("{\"bb\":1234567890}"), "big");
    EXPECT_EQ(message("{\"q\":0,\"q\":1}"), "dup q");
    EXPECT_EQ(message("[0]"), "root");
}

TEST(StrictJson, RejectDuplicateKeysOnBuiltTree) {
    JsonValue tree = JsonValue::MakeObject();
    JsonValue inner = JsonValue::MakeObject();
    // Members are appended by hand because Set would replace the first "x" instead of adding a
    // second one.
    inner.Members().emplace_back(std::make_shared<const std::string>("x"), JsonValue::Integer(1));
    inner.Members().emplace_back(std::make_shared<const std::string>("x"), JsonValue::Integer(2));
    // Placing the object inside an array shows that the walk goes through lists as well as
    // objects.
    tree.Set("list", JsonValue::MakeArray({inner}));
    EXPECT_THROW(StrictJson::RejectDuplicateKeys(
                     tree, [](const std::string& k) {
                         return std::make_exception_ptr(PraloError("DUPLICATE_KEY", k));
                     }),
                 PraloError);
    EXPECT_EQ(StrictJson::FirstDuplicateKey(tree), "x");
}

}  // namespace

namespace {

// The names share their first eight bytes and differ only in the ninth or in length, so a
// comparison that stopped there would report a false repeat. The true repeat is the first and
// fourth name.
TEST(StrictJson, NamesAlikeInTheirFirstBytesAreTold) {
    EXPECT_EQ(StrictJson::FirstDuplicateKey(JsonReader::Parse(
                  R"({"abcdefghX":1,"abcdefghY":2,"abcdefgh":3,"abcdefghX":4})")),
              "abcdefghX");
    // Zero bytes count as part of a name: these have lengths 1, 2, 3 and 0, so none repeats
    // another.
    EXPECT_EQ(StrictJson::FirstDuplicateKey(
                  JsonReader::Parse(R"({"a":1,"a\u0000":2,"a\u0000\u0000":3,"":4})")),
              std::nullopt);
}

}  // namespace
