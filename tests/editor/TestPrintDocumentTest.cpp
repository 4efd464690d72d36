/*
 * Checks the label that Make builds for a test print. One test runs the document check on it and
 * compares its title, size and elements with written-out values. The other calls Make twice and
 * shows that the ids are new while the rest, once ids and times are removed, is equal.
 */
#include "editor/TestPrintDocument.h"

#include <gtest/gtest.h>

#include "core/document/CompleteValues.h"
#include "editor/EditorTestSupport.h"

namespace daduz {
namespace {

// Every member but the ids and times, which each call makes afresh.
JsonValue WithoutIds(JsonValue document) {
    // The document is taken by value, so the caller's label keeps its ids and can still be
    // compared by them.
    for (const char* key : {"id", "createdAt", "modifiedAt"})
        document.Remove(key);
    for (JsonValue& element : document.Find("elements")->Items())
        element.Remove("id");
    return document;
}

class TestPrintDocumentTest : public test::EditorFixture {};

TEST_F(TestPrintDocumentTest, TheTestLabelHoldsATextACode128AndAQrCode) {
    const JsonValue label = TestPrintDocument::Make();
    // The check throws on an incomplete document, so Make has to fill in all that a label needs.
    EXPECT_NO_THROW(CompleteValues::Validate(label));
    EXPECT_EQ(label.Find("title")->AsString(), "Тестовая этикетка");
    EXPECT_EQ(test::Num(*label.Find("daduz"), "widthMM"), 58);
    EXPECT_EQ(test::Num(*label.Find("daduz"), "heightMM"), 40);
    // The blank label's own defaults stay.
    EXPECT_EQ(label.Find("daduz")->Find("name")->AsString(), "58 × 40 мм");
    EXPECT_TRUE(label.Find("createdAt")->IsString());
    // The key names the member that holds the value: text for the text element, barcodeValue for
    // the two codes.
    struct Expected {
        const char* kind;
        int x, y, width, height;
        const char* key;
        const char* value;
    } expected[] = {
        {"text", 5, 5, 30, 8, "text", "Новый текст"},
        {"code128", 5, 10, 42, 18, "barcodeValue", "ABC-001"},
        {"qr", 5, 5, 22, 22, "barcodeValue", "https://example.com/daduz-test"},
    };
    const JsonValue& elements = test::Elements(label);
    // This is an assertion because the loop below indexes three elements and must not run on a
    // shorter list.
    ASSERT_EQ(elements.Items().size(), 3u);
    for (size_t i = 0; i < 3; ++i) {
        const JsonValue& e = elements[i];
        const Expected& x = expected[i];
        EXPECT_EQ(e.Find("kind")->AsString(), x.kind);
        // Whole millimetres stored as integers.
        for (const auto& [key, value] :
             {std::pair{"xMM", x.x}, {"yMM", x.y}, {"widthMM", x.width}, {"heightMM", x.height}})
            EXPECT_EQ(e.Find(key)->NumberText(), std::to_string(value)) << x.kind << " " << key;
        EXPECT_EQ(e.Find(x.key)->AsString(), x.value);
    }
    EXPECT_TRUE(elements[2].Find("keepAspect")->AsBool());
    EXPECT_EQ(elements[1].Find("name")->AsString(), "Code 128");
}

TEST_F(TestPrintDocumentTest, EachCallMakesNewIdsAndTheSameLabel) {
    const JsonValue first = TestPrintDocument::Make();
    const JsonValue second = TestPrintDocument::Make();
    EXPECT_NE(first.Find("id")->AsString(), second.Find("id")->AsString());
    // Elements are paired by position, which works because both calls build them in the same
    // order.
    for (size_t i = 0; i < 3; ++i)
        EXPECT_NE(test::Id(test::Elements(first)[i]), test::Id(test::Elements(second)[i]));
    EXPECT_TRUE(JsonValue::DeepEquals(WithoutIds(first), WithoutIds(second)));
}

}  // namespace
}  // namespace daduz
