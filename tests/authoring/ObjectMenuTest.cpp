/*
 * Checks the context menu of the selected objects and the clipboard commands next to it.
 * ObjectMenu::Build derives the items from the selected elements and the document's variables,
 * while Unbind and SetFrameMode change the document tree directly. The clipboard tests run against
 * an editor with an open label: Copy yields a payload, Paste inserts it and counts the pastes in a
 * PasteSeries, and a cut is a Copy followed by FinishCut. Paste and FinishCut are given an editor
 * context, by which they refuse to act on a label that has changed meanwhile.
 */
#include "authoring/ObjectMenu.h"

#include <gtest/gtest.h>

#include "authoring/ClipboardCommands.h"
#include "core/base/Errors.h"
#include "editor/EditorTestSupport.h"
#include "editor/ObjectClipboard.h"

namespace daduz {
namespace {

using test::Element;
using test::Label;

// Writes a menu as one line so that a case can compare it whole: the ids in order, "!" after a
// disabled item and "*" after a checked one. Separators appear as "-" and get no "!", whatever
// their Enabled says.
std::string Shape(const std::vector<ObjectMenu::Item>& items) {
    std::string out;
    for (const auto& item : items) {
        if (!out.empty())
            out += ' ';
        out += item.Id;
        if (!item.Separator() && !item.Enabled)
            out += '!';
        if (item.Checked)
            out += '*';
    }
    return out;
}

// Takes the element by value, so the elements shared between the cases keep their original fields.
JsonValue With(JsonValue e, const char* key, JsonValue value) {
    e.Set(key, std::move(value));
    return e;
}

TEST(ObjectMenuTest, ItemsFollowTheSelection) {
    test::Definitions();
    const JsonValue doc = Label(58, 40);
    const JsonValue text = Element("text", 1, 1, 10, 5);
    const JsonValue autoText = With(text, "frameAuto", JsonValue::Bool(true));
    const JsonValue locked = With(Element("rectangle", 1, 1, 5, 5), "locked", JsonValue::Bool(true));
    // Frame items need a selection made up of texts; with both modes in it, neither is checked.
    // One locked element is enough to turn "lock" into "unlock" and to disable what would change
    // the selection, while copy, paste and duplicate stay enabled. A disabled frame item keeps its
    // check mark.
    const struct {
        const char* name;
        std::vector<JsonValue> selected;
        const char* shape;
    } cases[] = {
        {"nothing", {}, "paste"},
        {"one qr", {Element("qr", 1, 1, 10, 10)},
         "barcode-value qr-template - cut copy paste duplicate delete - front back - lock"},
        {"one ean", {Element("ean13", 1, 1, 30, 20)},
         "barcode-value - cut copy paste duplicate delete - front back - lock"},
        {"text and rectangle", {text, Element("rectangle", 1, 1, 5, 5)},
         "cut copy paste duplicate delete - front back - lock"},
        {"mixed frames", {text, autoText},
         "frame-auto frame-fixed - cut copy paste duplicate delete - front back - lock"},
        {"automatic", {autoText}, "frame-auto* frame-fixed - cut copy paste duplicate delete - front back - lock"},
        {"fixed", {text}, "frame-auto frame-fixed* - cut copy paste duplicate delete - front back - lock"},
        {"locked among", {text, locked},
         "cut! copy paste duplicate delete! - front! back! - unlock"},
        {"locked qr", {With(Element("qr", 1, 1, 10, 10), "locked", JsonValue::Bool(true))},
         "barcode-value! qr-template! - cut! copy paste duplicate delete! - front! back! - unlock"},
        {"locked text", {With(text, "locked", JsonValue::Bool(true))},
         "frame-auto! frame-fixed!* - cut! copy paste duplicate delete! - front! back! - unlock"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(Shape(ObjectMenu::Build(c.selected, doc)), c.shape) << c.name;
}

TEST(ObjectMenuTest, ShortcutsAndUnbindItemsForTheTokensUsed) {
    test::Definitions();
    JsonValue doc = JsonReader::Parse(R"({"variables":[
        {"id":"v-col","kind":"column","name":"Артикул","column":"Артикул поставщика"},
        {"id":"v-cnt","kind":"counter","name":"Номер"},
        {"id":"v-unused","kind":"counter","name":"Другой"}]})");
    JsonValue text = Element("text", 1, 1, 10, 5);
    // The counter comes first in the text but second among the variables, and the third token
    // differs from the first by case alone.
    text.Set("text", JsonValue::String("№{Номер} · {Артикул} · {номер}"));
    const auto items = ObjectMenu::Build({text}, doc);
    std::vector<std::string> titles;
    for (const auto& item : items) {
        if (item.Does == ObjectMenu::Action::Unbind) {
            titles.push_back(item.Title);
            // The id is the prefix of 7 characters and 12 more, so what follows the prefix is not
            // the variable's own id, which has 5.
            EXPECT_EQ(item.Id.rfind("unbind.", 0), 0u);
            EXPECT_EQ(item.Id.size(), 7u + 12u);
        }
        if (item.Id == "delete")
            EXPECT_FALSE(item.Shortcut);
        if (item.Id == "copy" || item.Id == "paste" || item.Id == "lock")
            EXPECT_TRUE(item.Shortcut);
    }
    // In the variables' order; "{номер}" is another name.
    EXPECT_EQ(titles, (std::vector<std::string>{"Убрать данные «Артикул поставщика»",
                                                "Убрать переменную «Номер»"}));
}

class ClipboardCommandsTest : public test::StageFixture {};

TEST_F(ClipboardCommandsTest, PastesOfOneCopyLandTwoFourSixMillimetresOff) {
    JsonValue text = Element("text", 10, 10, 20, 5);
    text.Set("text", JsonValue::String("Чай зелёный"));
    JsonValue picture = test::Picture(test::NoisePng(4, 4, 1), 30, 10, 5, 5);
    const auto ids = Open(Label(58, 40, {text, picture}));
    // The count of pastes lives here and not in the payload, which is the same text for the three
    // pastes below.
    PasteSeries series;
    editor->SelectSet({ids[0], ids[1]}, ids[0]);
    const auto copied = ClipboardCommands::Copy(*editor, series, false);
    ASSERT_TRUE(copied);
    // Plain text for other programs: the visible text, never the picture's bytes.
    EXPECT_EQ(copied->Text, "Чай зелёный");
    for (int i = 1; i <= 3; ++i) {
        // Paste selects what it inserted, so the selection read next holds the new elements and
        // not the originals. Their offset is 2 mm per paste, the same for both, which keeps their
        // places relative to each other: the third paste puts the text at x 16 and the picture at
        // 36.
        ClipboardCommands::Paste(*editor, series, copied->Payload, editor->Context());
        ASSERT_EQ(editor->SelectedIds().size(), 2u);
        const auto selection = editor->Selection();
        for (const JsonValue& e : selection) {
            const double base = e.Find("kind")->AsString() == "text" ? 10 : 30;
            EXPECT_DOUBLE_EQ(test::Num(e, "xMM"), base + 2.0 * i);
            EXPECT_DOUBLE_EQ(test::Num(e, "yMM"), 10 + 2.0 * i);
        }
    }
    // Two originals and three pastes of two make 8.
    EXPECT_EQ(test::Elements(Tree()).Size(), 8u);
    // Copying again starts the series again.
    editor->SelectSet({ids[0]}, ids[0]);
    const auto again = ClipboardCommands::Copy(*editor, series, false);
    ClipboardCommands::Paste(*editor, series, again->Payload, editor->Context());
    EXPECT_DOUBLE_EQ(test::Num(editor->Selection()[0], "xMM"), 12);
}

TEST_F(ClipboardCommandsTest, ForeignOrStalePastesChangeNothing) {
    const auto ids = Open(Label(58, 40, {Element("rectangle", 1, 1, 5, 5)}));
    PasteSeries series;
    editor->Select(ids[0]);
    const auto copied = ClipboardCommands::Copy(*editor, series, false);
    // The digest and the undo count together show that a refused paste leaves neither a change nor
    // an empty undo step behind.
    const std::string before = Digest();
    const size_t undo = editor->CurrentDocument().UndoCount();
    // 33 arrays nested in each other; the next payload is one byte over the size limit.
    std::string deep(33, '[');
    deep += std::string(33, ']');
    std::string tooBig(ObjectClipboard::kMaxBytes + 1, ' ');
    // A payload of nullopt stands for a clipboard without our objects. Where the message is null,
    // the case asks for a refusal but not for its wording.
    const struct {
        const char* name;
        std::optional<std::string> payload;
        bool stale;
        const char* message;
    } cases[] = {
        {"plain text", std::nullopt, false,
         "В буфере нет поддерживаемых объектов Daduz Dorvane. Текст вставляйте в текстовое поле."},
        {"label changed", copied->Payload, true, "Этикетка изменилась во время чтения буфера."},
        {"damaged", std::string("{\"version\":1,\"elements\":["), false,
         "Объекты в буфере обмена повреждены: вставить их нельзя."},
        {"duplicate key", std::string("{\"version\":1,\"version\":1,\"elements\":[]}"), false, nullptr},
        {"too deep", deep, false, nullptr},
        {"over the cap", tooBig, false, nullptr},
        {"unknown kind", std::string(R"({"version":1,"elements":[{"id":"a","kind":"hologram"}]})"), false,
         nullptr},
    };
    for (const auto& c : cases) {
        // A context other than the editor's own makes the paste stale, even though the payload
        // itself is good.
        const std::string context = c.stale ? "another" : editor->Context();
        try {
            ClipboardCommands::Paste(*editor, series, c.payload, context);
            ADD_FAILURE() << c.name << " was pasted";
        } catch (const std::exception& e) {
            if (c.message)
                EXPECT_EQ(std::string(e.what()), c.message) << c.name;
        }
        EXPECT_EQ(Digest(), before) << c.name;
        EXPECT_EQ(editor->CurrentDocument().UndoCount(), undo) << c.name;
    }
    // A refused paste does not count in the series.
    ClipboardCommands::Paste(*editor, series, copied->Payload, editor->Context());
    // The rectangle was at 1, so the first successful paste lands at 3. Had the seven refusals
    // counted, this would be the eighth step, at 17.
    EXPECT_DOUBLE_EQ(test::Num(editor->Selection()[0], "xMM"), 3);
}

TEST_F(ClipboardCommandsTest, CutDeletesUnlessLockedOrChanged) {
    JsonValue locked = Element("rectangle", 1, 1, 5, 5);
    locked.Set("locked", JsonValue::Bool(true));
    const auto ids = Open(Label(58, 40, {Element("rectangle", 10, 1, 5, 5), locked}));
    PasteSeries series;
    EXPECT_FALSE(ClipboardCommands::Copy(*editor, series, false));  // nothing selected
    editor->SelectSet({ids[0], ids[1]}, ids[0]);
    // The last argument asks for a cut. One locked element among the selected refuses the whole
    // cut, while a plain copy of the same selection works.
    EXPECT_FALSE(ClipboardCommands::Copy(*editor, series, true));
    EXPECT_TRUE(ClipboardCommands::Copy(*editor, series, false));

    editor->Select(ids[0]);
    // Copy for a cut deletes nothing yet. The deletion is a second step, and the context remembers
    // what the editor held when the cut began, so that a change in between can be noticed.
    const std::string context = editor->Context();
    ASSERT_TRUE(ClipboardCommands::Copy(*editor, series, true));
    editor->Select(ids[1]);
    try {
        ClipboardCommands::FinishCut(*editor, context);
        ADD_FAILURE() << "cut after a change";
    } catch (const InvalidDataError& e) {
        EXPECT_STREQ(e.what(), "Объекты изменились. Вырезание отменено, копия осталась в буфере.");
    }
    // The refused cut left both elements in place.
    EXPECT_EQ(test::Elements(Tree()).Size(), 2u);
    editor->Select(ids[0]);
    // With the first rectangle selected again and a fresh context the deletion goes through, and
    // the locked one stays.
    ClipboardCommands::FinishCut(*editor, editor->Context());
    EXPECT_EQ(Order(), (std::vector<std::string>{ids[1]}));
}

}  // namespace
}  // namespace daduz

namespace daduz {
namespace {

TEST(ObjectMenuTest, UnbindLeavesTheShownValueAndFrameModesSkipLockedTexts) {
    test::Definitions();
    JsonValue doc = JsonReader::Parse(R"({"variables":[
        {"id":"v-col","kind":"column","name":"Артикул","column":"Артикул поставщика","sample":"A-1"},
        {"id":"v-cnt","kind":"counter","name":"Номер"}],
        "elements":[{"id":"t","kind":"text","text":"{Номер}/{Артикул}/{Номер}"},
                    {"id":"l","kind":"text","text":"{Номер}","locked":true}]})");
    // The column variable has an empty value here, so that its sample has to be used further down.
    const std::map<std::string, std::string, std::less<>> values{{"Номер", "7"}, {"Артикул", ""}};
    // The calls work on one tree, each on what the last one left. Unbind returns the heading or
    // name of the variable it removed, or nothing if there was no change.
    EXPECT_EQ(ObjectMenu::Unbind(doc, "t", "v-cnt", values).value_or(""), "Номер");
    // Both occurrences of the counter are replaced, and the other token stays.
    EXPECT_EQ(doc.Find("elements")->Items()[0].Find("text")->AsString(), "7/{Артикул}/7");
    EXPECT_EQ(ObjectMenu::Unbind(doc, "t", "v-col", values).value_or(""), "Артикул поставщика");
    // The current value is empty, so the sample "A-1" takes the token's place instead of leaving a
    // gap.
    EXPECT_EQ(doc.Find("elements")->Items()[0].Find("text")->AsString(), "7/A-1/7");
    EXPECT_FALSE(ObjectMenu::Unbind(doc, "t", "v-col", values));  // nothing left to remove
    EXPECT_FALSE(ObjectMenu::Unbind(doc, "l", "v-cnt", values));  // locked
    EXPECT_FALSE(ObjectMenu::Unbind(doc, "t", "missing", values));

    // The locked text is passed in too, and is skipped without an error.
    ObjectMenu::SetFrameMode(doc, {"t", "l"}, true);
    EXPECT_TRUE(doc.Find("elements")->Items()[0].Find("frameAuto")->AsBool());
    EXPECT_FALSE(doc.Find("elements")->Items()[1].Contains("frameAuto"));
    ObjectMenu::SetFrameMode(doc, {"t"}, false);
    // The fixed mode is stored as a missing key, not as false, which matches the menu: a text
    // without frameAuto has "frame-fixed" checked.
    EXPECT_FALSE(doc.Find("elements")->Items()[0].Contains("frameAuto"));
}

}  // namespace
}  // namespace daduz
