#include <gtest/gtest.h>

#include <QApplication>
#include <QInputMethodEvent>
#include <QTest>

#include "app/canvas/CanvasFixture.h"
#include "app/canvas/InlineTextEditor.h"
#include "app/canvas/PaperCanvas.h"
#include "core/json/ValueRules.h"
#include "editor/ElementOperations.h"
#include "ui/qt/QtTestSupport.h"

namespace daduz {
namespace {

using testing_canvas::ReadLabel;
using testing_canvas::Stage;
using testing_canvas::WithElements;
using testing_qt::Pump;

const std::string kText = "0c1a0000-0000-4000-8000-0000000000c1";

JsonValue WithText(bool locked = false) {
    JsonValue doc = ReadLabel(DADUZ_TEST_DATA "/labels/shapes.qx");
    doc.Set("guides", JsonValue::MakeArray({}));
    // The column field "Артикул" of the variables label.
    const JsonValue variables = ReadLabel(DADUZ_TEST_DATA "/labels/variables.qx");
    for (const JsonValue& v : variables.Find("variables")->Items()) {
        if (ValueRules::S(v, "kind") == "column") {
            doc.Set("variables", JsonValue::MakeArray({v}));
        }
    }
    JsonValue t = testing_canvas::Element(kText, "text", 5, 20, 40, 8);
    t.Set("text", JsonValue::String("ab"));
    if (locked) {
        t.Set("locked", JsonValue::Bool(true));
    }
    std::vector<JsonValue> elements = doc.Find("elements")->Items();
    elements.push_back(t);
    return WithElements(std::move(doc), std::move(elements));
}

struct Inline : Stage {
    explicit Inline(bool locked = false)
        : Stage(WithText(locked)), editing(*canvas, [this](std::exception_ptr failure) {
              try {
                  std::rethrow_exception(failure);
              } catch (const std::exception& e) {
                  reports.push_back(e.what());
              }
          }) {
        canvas->Gesture().TextEditRequested.Subscribe([this](std::string id) { editing.Begin(id); });
        Pump();
    }
    std::string TextNow(const std::string& id = kText) {
        for (const JsonValue& e : editor.CurrentDocument().View()->Find("elements")->Items()) {
            if (ElementOperations::IdOf(e) == id) {
                return ValueRules::S(e, "text");
            }
        }
        return "<gone>";
    }
    std::string Digest() { return ValueRules::Digest(*editor.CurrentDocument().View()); }
    size_t Undo() { return editor.CurrentDocument().UndoCount(); }
    // A text just drawn with the tool: one engine step.
    std::string Drawn() {
        JsonValue e = editor.NewElement("text");
        const std::string id(ElementOperations::IdOf(e));
        editor.Add(std::move(e));
        return id;
    }
    void DoubleClickText() {
        const CanvasView::Point p = View().ToScreen(25, 24);
        QTest::mouseDClick(canvas, Qt::LeftButton, {}, QPoint(int(p.X), int(p.Y)));
        Pump();
    }
    InlineEditing editing;
};

TEST(InlineEditing, ReturnBreaksALineAndControlReturnCommitsInOneStep) {
    Inline s;
    s.DoubleClickText();
    ASSERT_TRUE(s.editing.Open());
    InlineTextEditor* field = s.editing.Field();
    EXPECT_EQ(field->Text(), "ab");
    QTest::keyClicks(field, "c");
    QTest::keyClick(field, Qt::Key_Return);
    QTest::keyClicks(field, "d");
    EXPECT_EQ(s.TextNow(), "ab");  // nothing reaches the document while typing
    QTest::keyClick(field, Qt::Key_Return, Qt::ControlModifier);
    EXPECT_FALSE(s.editing.Open());
    EXPECT_EQ(s.TextNow(), "abc\nd");
    EXPECT_EQ(s.Undo(), 1u);
    Pump();
}

TEST(InlineEditing, ChipsGoWholeUnderBackspaceAndTheArrows) {
    Inline s;
    s.DoubleClickText();
    InlineTextEditor* field = s.editing.Field();
    ASSERT_NE(field, nullptr);
    field->SetText("x{Артикул}y");
    field->SetCaret(10);
    QTest::keyClick(field, Qt::Key_Left);
    EXPECT_EQ(field->Caret(), 1);
    QTest::keyClick(field, Qt::Key_Right);
    EXPECT_EQ(field->Caret(), 10);
    QTest::keyClick(field, Qt::Key_Backspace);
    EXPECT_EQ(field->Text(), "xy");
    EXPECT_EQ(field->Caret(), 1);
    // A token of a field the label lacks is plain text, one character at a time.
    field->SetText("{nope}");
    field->SetCaret(6);
    QTest::keyClick(field, Qt::Key_Backspace);
    EXPECT_EQ(field->Text(), "{nope");
}

TEST(InlineEditing, ACompositionBlocksTheCommitAndBadTextIsRefusedWithTheFieldKept) {
    Inline s;
    s.DoubleClickText();
    InlineTextEditor* field = s.editing.Field();
    ASSERT_NE(field, nullptr);
    const std::string before = s.Digest();
    QInputMethodEvent preedit("при", {});
    QApplication::sendEvent(field, &preedit);
    EXPECT_TRUE(field->Composing());
    QTest::keyClick(field, Qt::Key_Return, Qt::ControlModifier);  // the input method's key
    EXPECT_TRUE(s.editing.Open());
    EXPECT_FALSE(s.editing.End(false));  // a command that needs the text settled
    EXPECT_TRUE(s.editing.Open());
    EXPECT_EQ(s.Digest(), before);
    ASSERT_FALSE(s.reports.empty());
    EXPECT_NE(s.reports.back().find("TEXT_COMPOSITION"), std::string::npos);
    // The input method commits half a surrogate pair: refused at commit, nothing lost.
    QInputMethodEvent commit;
    commit.setCommitString(QString(QChar(0xD83D)));
    QApplication::sendEvent(field, &commit);
    EXPECT_FALSE(field->Composing());
    EXPECT_FALSE(s.editing.End(false));
    EXPECT_NE(s.reports.back().find("TEXT_ENCODING"), std::string::npos);
    EXPECT_TRUE(s.editing.Open());
    EXPECT_EQ(s.Digest(), before);
    // 100,000 characters: the document's own limit refuses them, the field stays.
    field->SetText(QString(100'001, QChar('a')));
    EXPECT_FALSE(s.editing.End(false));
    EXPECT_TRUE(s.editing.Open());
    EXPECT_EQ(s.Digest(), before);
    EXPECT_EQ(s.Undo(), 0u);
}

TEST(InlineEditing, EscapeOnAFreshEmptyTextRemovesItInOneStep) {
    Inline s;
    const std::string before = s.Digest();
    const std::string id = s.Drawn();
    s.editing.Begin(id, true);
    ASSERT_TRUE(s.editing.Open());
    s.editing.Field()->SetText("");
    QTest::keyClick(s.editing.Field(), Qt::Key_Escape);
    EXPECT_FALSE(s.editing.Open());
    EXPECT_EQ(s.Digest(), before);
    // With something typed, Escape keeps the text.
    const std::string kept = s.Drawn();
    s.editing.Begin(kept, true);
    s.editing.Field()->SetText("");
    QTest::keyClicks(s.editing.Field(), "Hi");
    QTest::keyClick(s.editing.Field(), Qt::Key_Escape);
    EXPECT_EQ(s.TextNow(kept), "Hi");
}

TEST(InlineEditing, ALockedTextOpensNoEditorAndAPressOnTheCanvasCommits) {
    {
        Inline s(true);
        s.DoubleClickText();
        EXPECT_FALSE(s.editing.Open());
    }
    Inline s;
    s.DoubleClickText();
    ASSERT_TRUE(s.editing.Open());
    QTest::keyClicks(s.editing.Field(), "Z");
    const CanvasView::Point away = s.View().ToScreen(55, 35);
    QTest::mouseClick(s.canvas, Qt::LeftButton, {}, QPoint(int(away.X), int(away.Y)));
    EXPECT_FALSE(s.editing.Open());
    EXPECT_EQ(s.TextNow(), "abZ");
}

}  // namespace
}  // namespace daduz
