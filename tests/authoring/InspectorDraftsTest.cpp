/*
 * Covers the state of text typed into the inspector but not yet applied. Filled sets the rows and
 * their shown values, Typed compares each new text with them, and the draft is pending while a
 * visible row differs. While it is pending, gestures are blocked and GateAsks and FocusAsks decide
 * whether leaving the input must first put a question to the user.
 */
#include "authoring/InspectorDrafts.h"

#include <gtest/gtest.h>

namespace daduz {
namespace {

// Each row holds a key, its text and the shown value. The last row passes false to mark it hidden.
InspectorDraft Filled() {
    InspectorDraft draft;
    draft.Filled({{"daduz.name", "Этикетка", "Этикетка"},
                  {"daduz.widthMM", "58", "58"},
                  {"object.barcodeFitMM", "", "", false}});
    return draft;
}

TEST(InspectorDraftsTest, TypingBeginsAndEndsTheDraft) {
    InspectorDraft draft = Filled();
    draft.Typed("daduz.widthMM", "58", true, "ctx");  // a fill writing the field
    EXPECT_FALSE(draft.Pending());
    // A key that was not among the filled rows is ignored, so it cannot start a draft.
    draft.Typed("daduz.unknown", "1", false, "ctx");
    EXPECT_FALSE(draft.Pending());

    draft.Typed("daduz.widthMM", "581", false, "ctx1");
    EXPECT_TRUE(draft.Pending());
    EXPECT_FALSE(draft.GesturesAllowed());
    EXPECT_EQ(draft.Context(), "ctx1");
    // The context is kept from the first differing keystroke. Later typing under ctx2 does not
    // move it, and that is how Stale can tell that the selection has changed since.
    draft.Typed("daduz.widthMM", "5810", false, "ctx2");
    EXPECT_EQ(draft.Context(), "ctx1");  // taken when the draft began
    EXPECT_TRUE(draft.Stale("ctx2"));
    EXPECT_FALSE(draft.Stale("ctx1"));

    draft.Typed("daduz.widthMM", "58", false, "ctx2");  // back to the shown value
    EXPECT_FALSE(draft.Pending());
    EXPECT_TRUE(draft.GesturesAllowed());
    EXPECT_EQ(draft.Context(), "");

    // A hidden row's text does not make a draft.
    draft.Typed("object.barcodeFitMM", "3", false, "ctx");
    EXPECT_FALSE(draft.Pending());
}

TEST(InspectorDraftsTest, LettersInANumericFieldMakeTheDraftInvalid) {
    InspectorDraft draft = Filled();
    draft.Typed("daduz.name", "abc", false, "c");
    EXPECT_TRUE(draft.Valid());
    EXPECT_EQ(draft.Status(), "Введённые свойства");
    draft.Typed("daduz.widthMM", "abc", false, "c");
    // One unreadable number spoils the whole draft, even with a good name beside it. The choices
    // then leave out apply and offer to discard the input or cancel.
    EXPECT_FALSE(draft.Valid());
    EXPECT_EQ(draft.Status(), "Неверное число. Исправьте значение");
    EXPECT_EQ(InspectorDraft::QuestionChoices(draft.Valid()),
              (std::vector<std::pair<std::string, std::string>>{{"discard", "Отменить ввод"},
                                                                 {"cancel", "Отмена"}}));
    EXPECT_EQ(InspectorDraft::QuestionChoices(true).front().first, "apply");

    // A new fill replaces the rows and drops what was typed, so the draft is neither pending nor
    // invalid afterwards.
    draft.Filled({{"daduz.widthMM", "60", "60"}});
    EXPECT_FALSE(draft.Pending());
    EXPECT_TRUE(draft.Valid());
}

TEST(InspectorDraftsTest, WhichButtonsAskFirst) {
    struct Case {
        const char* id;
        bool pending;
        bool save;
        bool asks;
    } cases[] = {
        {"editor.toolbar.bold", true, false, true},
        {"editor.property.fillEnabled", true, false, true},
        {"home.open", true, false, true},
        {"editor.inspector.apply", true, false, false},
        {"editor.inspector.daduz.widthMM.up", true, false, false},
        {"editor.save", true, true, false},
        {"data.refresh", true, false, false},
        {"editor.toolbar.bold", false, false, false},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(InspectorDraft::GateAsks(c.id, c.pending, c.save), c.asks) << c.id;
    }
    // Each later call changes one thing from the first, which asks. An inspector id anywhere in
    // the list, an id among the saves, either of the next two flags, or no pending draft is enough
    // to stop the question.
    const std::vector<std::string> saves = {"editor.save"};
    EXPECT_TRUE(InspectorDraft::FocusAsks({"editor.data.list", "editor.data"}, true, false, false, false, saves));
    EXPECT_FALSE(InspectorDraft::FocusAsks({"x", "editor.inspector.transform.body"}, true, false, false, false, saves));
    EXPECT_FALSE(InspectorDraft::FocusAsks({"editor.save"}, true, false, false, false, saves));
    EXPECT_FALSE(InspectorDraft::FocusAsks({"editor.data"}, true, true, false, false, saves));
    EXPECT_FALSE(InspectorDraft::FocusAsks({"editor.data"}, true, false, true, false, saves));
    EXPECT_FALSE(InspectorDraft::FocusAsks({"editor.data"}, false, false, false, false, saves));
}

}  // namespace
}  // namespace daduz
