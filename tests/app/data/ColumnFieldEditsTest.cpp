/*
 * Checks that removing or replacing a column's field changes the label's elements and variables in
 * a single undo step and tells the user about it. Each test keeps the whole document as text,
 * makes one edit, looks at the resulting tree and the last message, then undoes once and compares
 * the text again. The data state reports through hooks that write into the fixture's message list
 * and rebuild counter.
 */
#include "app/data/ColumnFieldEdits.h"

#include <gtest/gtest.h>

#include <QTemporaryDir>

#include "core/json/JsonWriter.h"
#include "core/json/StrictJson.h"
#include "data/DataWindowState.h"
#include "editor/EditableDocument.h"

namespace daduz {
namespace {

// The document template needs a scene type; these tests read only the tree, so an empty one will
// do.
struct NoScene {};

class ColumnFieldEditsTest : public ::testing::Test {
  protected:
    void SetUp() override {
        DataHooks hooks;
        // The hooks capture the fixture and write to `messages_` and `rebuilds_`. Both are
        // declared before `state_`, so they outlive it.
        hooks.showDataMessage = [this](const std::string& m) { messages_.push_back(m); };
        hooks.rebuildPanel = [this] { ++rebuilds_; };
        state_ = std::make_unique<DataWindowState>(folder_.path().toStdString(), hooks);
        // The first text has no token, the second has one after a space, and the barcode is
        // nothing but the token. The variable's name "price" differs from its column "Цена", so a
        // mix-up of the two would show.
        doc_.New(StrictJson::ParseComposition(R"({"elements":[
            {"kind":"text","text":"  two spaces first"},
            {"kind":"text","text":"Цена {price}"},
            {"kind":"code128","barcodeValue":"{price}"}],
          "variables":[{"id":"1","name":"price","kind":"column","column":"Цена"}]})"),
                 false);
    }
    std::string Text() const { return JsonWriter::Compact(*doc_.View()); }

    QTemporaryDir folder_;
    std::vector<std::string> messages_;
    int rebuilds_ = 0;
    std::unique_ptr<DataWindowState> state_;
    EditableDocument<NoScene> doc_{[](const JsonValue&) { return NoScene{}; },
                                   [](const JsonValue&) {}, [] { return int64_t{0}; }};
};

TEST_F(ColumnFieldEditsTest, RemovingTheLastFieldIsOneUndoStep) {
    const std::string before = Text();
    ASSERT_TRUE(ColumnFieldEdits::RemoveColumnField(doc_, *state_, "Цена"));
    const JsonValue& after = *doc_.View();
    // With its last entry gone, the list itself is removed instead of staying as an empty array.
    EXPECT_EQ(after.Find("variables"), nullptr);
    EXPECT_EQ(after.Find("elements")->Items()[0].Find("text")->AsString(), "  two spaces first");
    // "Цена {price}" loses the token together with the space before it, while the leading spaces
    // of the untouched text stay.
    EXPECT_EQ(after.Find("elements")->Items()[1].Find("text")->AsString(), "Цена");
    EXPECT_EQ(after.Find("elements")->Items()[2].Find("barcodeValue")->AsString(), "");
    EXPECT_EQ(messages_.back(), "Поле «Цена» убрано с этикетки. Отменить — Ctrl+Z.");
    EXPECT_EQ(rebuilds_, 1);
    // One Undo must bring back the text, the barcode value and the variable list together.
    doc_.Undo();
    EXPECT_EQ(Text(), before);
    EXPECT_FALSE(ColumnFieldEdits::RemoveColumnField(doc_, *state_, "Нет такого"));
}

TEST_F(ColumnFieldEditsTest, ReplacingKeepsTokensAndIsOneUndoStep) {
    const std::string before = Text();
    ASSERT_TRUE(ColumnFieldEdits::ReplaceColumn(doc_, *state_, "Цена", "Стоимость"));
    // Only the column binding changes. The name stays "price", so the {price} tokens in the
    // elements still resolve without being rewritten.
    const JsonValue& variable = doc_.View()->Find("variables")->Items()[0];
    EXPECT_EQ(variable.Find("column")->AsString(), "Стоимость");
    EXPECT_EQ(variable.Find("name")->AsString(), "price");
    EXPECT_EQ(messages_.back(), "Вместо «Цена» теперь «Стоимость». Отменить — Ctrl+Z.");
    doc_.Undo();
    EXPECT_EQ(Text(), before);
}

}  // namespace
}  // namespace daduz
