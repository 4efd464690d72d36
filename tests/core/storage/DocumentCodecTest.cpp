/*
 * Runs a real label file through the document codec, into a document's history, and out to disk
 * and back. Read takes JSON bytes, drops the members that the document itself declares in
 * featureNames, validates the rest and keeps what it dropped for LastStripped on the same thread.
 * Write refuses a tree whose written form is over kLimit. The validation comes from the host
 * configuration, so the fixture sets that up before each test.
 */
#include "core/storage/DocumentCodec.h"

#include <gtest/gtest.h>

#include <thread>

#include "core/json/JsonLength.h"
#include "core/json/JsonWriter.h"
#include "core/storage/DocumentPublication.h"
#include "core/storage/DocumentTarget.h"
#include "core/storage/DocumentHistory.h"
#include "core/storage/DocumentsConfiguration.h"
#include "core/storage/StorageFixture.h"

namespace daduz::testing {
namespace {

// Real labels through the program's own configuration: the complete validation and the
// compatibility strip of the document model.
class DocumentCodecTest : public StorageTest {
  protected:
    // The reset comes before Configure so that a test does not build on the configuration of the
    // one before it.
    void SetUp() override {
        StorageTest::SetUp();
        DocumentsHost::ResetForTesting();
        DocumentsConfiguration::Configure();
        label_ = Get(std::string(DADUZ_TEST_DATA) + "/labels/text.qx");
    }
    std::string label_;
};

// Joins code and field into one string, so an error without a field still ends in a colon and a
// space, as in "ROOT_OBJECT: ". An exception of another type is not caught here and fails the
// test.
std::string CodeOf(std::string_view bytes) {
    try {
        DocumentCodec::Read(bytes);
    } catch (const PraloError& e) {
        return e.Code() + ": " + e.Field();
    }
    return "ok";
}

TEST_F(DocumentCodecTest, ReadsStripsDeclaredFeaturesAndValidates) {
    const JsonValue document = DocumentCodec::Read(label_);
    EXPECT_TRUE(DocumentCodec::LastStripped().empty());

    JsonValue newer = document;
    // The key names the member to drop, and the value is the text that LastStripped reports for
    // it.
    newer.Set("featureNames", J("{\"weather\":\"погода на этикетке\"}"));
    newer.Set("weather", JsonValue::String("sunny"));
    const JsonValue read = DocumentCodec::Read(JsonWriter::Indented(newer));
    EXPECT_FALSE(read.Contains("weather"));
    EXPECT_EQ(DocumentCodec::LastStripped(), (std::vector<std::string>{"погода на этикетке"}));

    // The notes are per thread: a read elsewhere leaves this thread's alone.
    std::thread([&] { DocumentCodec::Read(label_); }).join();
    EXPECT_EQ(DocumentCodec::LastStripped().size(), 1u);

    JsonValue unknown = document;
    unknown.Set("weather", JsonValue::String("sunny"));
    EXPECT_EQ(CodeOf(JsonWriter::Compact(unknown)), "UNKNOWN_FIELD: document.weather");
    EXPECT_EQ(CodeOf("{\"id\":\"a\",\"id\":\"b\"}"), "DUPLICATE_KEY: id");
    EXPECT_EQ(CodeOf("[]"), "ROOT_OBJECT: ");
}

TEST_F(DocumentCodecTest, HistoryKeepsAndRestoresARealLabel) {
    const JsonValue document = DocumentCodec::Read(label_);
    const std::string id = document.Find("id")->AsString();
    DocumentHistory history(root_ + "/runtime/profile", id, 128);
    history.Append(document, "7d9e8f10-1111-4222-8333-944455556666", std::nullopt);
    const auto items = ManagedStore::SnapshotRows(history.Store().Index());
    ASSERT_EQ(items.size(), 1u);
    EXPECT_EQ(items[0].Find("title")->AsString(), "Молоко 3,2 %");
    EXPECT_EQ(history.Read(items[0]), document);

    JsonValue broken = document;
    broken.Set("weather", JsonValue::String("sunny"));
    // A document that fails validation must be refused before the index changes, so the count
    // below stays at one.
    EXPECT_THROW(history.Append(broken, "7d9e8f10-1111-4222-8333-944455556666", std::nullopt),
                 PraloError);
    EXPECT_EQ(ManagedStore::Rows(history.Store().Index()).size(), 1u);
}

TEST_F(DocumentCodecTest, WhatIsSavedCanAlwaysBeReadAgain) {
    // The limit holds for the written form: Cyrillic is six bytes a letter once escaped,
    // and the indentation adds to what the compact text counts.
    const JsonValue document = DocumentCodec::Read(label_);
    const auto withText = [&](size_t cyrillic, size_t ascii) {
        JsonValue copy = document;
        std::string text;
        // The letter takes two bytes in UTF-8, though six once it is written as an escape.
        text.reserve(cyrillic * 2 + ascii);
        for (size_t i = 0; i < cyrillic; ++i)
            text += "ж";
        text.append(ascii, 'a');
        copy.Find("elements")->Items()[0].Set("text", JsonValue::String(std::move(text)));
        return copy;
    };
    // Sizes with an empty text, so what is left up to the limit belongs to the text alone. With 20
    // bytes left, 20 / 6 gives three Cyrillic letters and 20 % 6 two ASCII ones: 3 * 6 + 2 = 20.
    const size_t indented = JsonLength::Indented(withText(0, 0));
    const size_t compact = JsonLength::Compact(withText(0, 0));
    const size_t limit = DocumentCodec::kLimit;
    struct Case {
        const char* name;
        size_t cyrillic;
        size_t ascii;
        bool saved;
    } cases[] = {
        // 30 MiB of raw text, 90 MiB written.
        {"raw Cyrillic", 15 * 1024 * 1024, 0, false},
        // Compact text within the limit, the indented one over it.
        {"indentation over", (limit - compact) / 6, 0, false},
        {"exactly the limit", (limit - indented) / 6, (limit - indented) % 6, true},
    };
    for (const Case& c : cases) {
        const JsonValue tree = withText(c.cyrillic, c.ascii);
        std::string bytes;
        try {
            bytes = DocumentCodec::Write(tree);
            EXPECT_TRUE(c.saved) << c.name;
        } catch (const PraloError& e) {
            EXPECT_FALSE(c.saved) << c.name;
            EXPECT_EQ(e.Code(), "OUTPUT_LIMIT") << c.name;
            continue;
        }
        // Refused cases have left through continue, so this is the tree cut to fit, and it must
        // fill the limit to the byte.
        EXPECT_EQ(bytes.size(), limit) << c.name;
        const std::string path = temp_ + "/Label.qx";
        const auto selection = Paths::Selection::Make(path, true);
        // Publishing and reading check sizes of their own, which must let a document this large
        // through too.
        DocumentPublication::Publish(selection, DocumentTarget::Capture(selection), bytes, [] {});
        EXPECT_EQ(DocumentCodec::Read(DocumentTarget::Read(path)), tree) << c.name;
    }
}

}  // namespace
}  // namespace daduz::testing
