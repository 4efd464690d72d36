#include <gtest/gtest.h>

#include <QApplication>
#include <QClipboard>
#include <QInputMethodEvent>
#include <QMimeData>
#include <QTest>

#include "app/canvas/CanvasFixture.h"
#include "app/canvas/InlineTextEditor.h"
#include "app/canvas/PaperCanvas.h"
#include "authoring/TextFrames.h"
#include "core/json/JsonWriter.h"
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

JsonValue WithText(bool locked = false, bool automatic = false) {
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
    if (automatic) {
        t.Set("frameAuto", JsonValue::Bool(true));
    }
    std::vector<JsonValue> elements = doc.Find("elements")->Items();
    elements.push_back(t);
    return WithElements(std::move(doc), std::move(elements));
}

struct Inline : Stage {
    explicit Inline(bool locked = false, bool automatic = false)
        : Stage(WithText(locked, automatic)), editing(*canvas, [this](std::exception_ptr failure) {
              try {
                  std::rethrow_exception(failure);
              } catch (const std::exception& e) {
                  reports.push_back(e.what());
              }
          }) {
        canvas->Gesture().TextEditRequested.Subscribe([this](std::string id) { editing.Begin(id); });
        editing.FollowText = [](const JsonValue& document, const JsonValue& element, std::u16string_view typed) {
            return TextFrames::FollowTyped(document, element, typed, testing_canvas::Shaper());
        };
        editing.DataMessage = [this](const std::string& text) { messages.push_back(text); };
        Pump();
    }
    std::vector<std::string> messages;
    const JsonValue* Variable(const std::string& name) {
        const JsonValue* variables = editor.CurrentDocument().View()->Find("variables");
        if (!variables) {
            return nullptr;
        }
        for (const JsonValue& v : variables->Items()) {
            if (ValueRules::S(v, "name") == name) {
                return &v;
            }
        }
        return nullptr;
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
    // A paste goes in as plain text at the caret.
    QGuiApplication::clipboard()->setText("e\r\nf");
    QTest::keyClick(field, Qt::Key_V, Qt::ControlModifier);
    QTest::keyClick(field, Qt::Key_Return, Qt::ControlModifier);
    EXPECT_FALSE(s.editing.Open());
    EXPECT_EQ(s.TextNow(), "abc\nde\nf");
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
    // Escape keeps the text, so it is refused as well and the field stays for mending; a
    // text changed since is tried again, and a second Escape over the refused text leaves
    // it out: the element keeps its text and the label can be saved and closed.
    const size_t reported = s.reports.size();
    QTest::keyClick(field, Qt::Key_Escape);
    EXPECT_TRUE(s.editing.Open());
    EXPECT_EQ(s.reports.size(), reported + 1);
    field->SetText(QString(100'002, QChar('a')));
    QTest::keyClick(field, Qt::Key_Escape);
    EXPECT_TRUE(s.editing.Open());
    EXPECT_EQ(s.reports.size(), reported + 2);
    QTest::keyClick(field, Qt::Key_Escape);
    EXPECT_FALSE(s.editing.Open());
    EXPECT_EQ(s.Digest(), before);
    EXPECT_EQ(s.TextNow(), "ab");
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

// An automatic frame follows the typing before anything reaches the document: the field
// and the edit frame around the typed ink grow with the text; a fixed frame keeps its size.
TEST(InlineEditing, AnAutomaticFrameFollowsTheTypedTextAndTheEditFrameHugsIt) {
    Inline s(false, true);
    const std::string before = s.Digest();
    s.DoubleClickText();
    InlineTextEditor* field = s.editing.Field();
    ASSERT_NE(field, nullptr);
    field->SetText("");
    QTest::keyClicks(field, "W");
    ASSERT_TRUE(s.canvas->InlinePreview().has_value());
    const double one = ValueRules::N(*s.canvas->InlinePreview(), "widthMM");
    const double placedOne = field->Placement().Width;
    const std::optional<QRectF> inkOne = field->Ink();
    ASSERT_TRUE(inkOne.has_value());
    QTest::keyClicks(field, "WWW");
    const double four = ValueRules::N(*s.canvas->InlinePreview(), "widthMM");
    EXPECT_GT(four, one * 3);
    EXPECT_GT(field->Placement().Width, placedOne * 3);
    const std::optional<QRectF> ink = field->Ink();
    ASSERT_TRUE(ink.has_value());
    EXPECT_GT(ink->width(), inkOne->width() * 3);
    // The ink lies in the field, which lies on the canvas.
    EXPECT_TRUE(field->geometry().adjusted(-1, -1, 1, 1).contains(ink->toAlignedRect()));
    const MmRect frame = s.canvas->EditFrame(*s.canvas->InlinePreview());
    EXPECT_NEAR(frame.X, ink->x() - 4, 1e-9);
    EXPECT_NEAR(frame.Width, ink->width() + 8, 1e-9);
    EXPECT_EQ(s.Digest(), before);
    // Nothing typed: no ink, and the frame is the selection frame again.
    field->SetText("");
    EXPECT_EQ(field->Ink(), std::nullopt);
    EXPECT_NE(s.canvas->EditFrame(*s.canvas->InlinePreview()).Width, frame.Width);
    QTest::keyClicks(field, "WW");
    QTest::keyClick(field, Qt::Key_Return, Qt::ControlModifier);
    EXPECT_FALSE(s.canvas->InlinePreview().has_value());
    EXPECT_EQ(s.TextNow(), "WW");

    Inline fixed;
    fixed.DoubleClickText();
    ASSERT_TRUE(fixed.editing.Open());
    QTest::keyClicks(fixed.editing.Field(), "WWWWWWWWWWWWWWWWWWWW");
    EXPECT_FALSE(fixed.canvas->InlinePreview().has_value());
    EXPECT_DOUBLE_EQ(fixed.editing.Field()->Placement().Width, fixed.View().ScreenFrame(5, 20, 40, 8).Width);
}

// Fields dragged into the text: a chip at the drop point; a field made by the drop joins
// the label with the text only when the text still uses it; refusals change nothing.
TEST(InlineEditing, AFieldDroppedIntoTheTextIsAChipAndJoinsTheLabelOnlyIfKept) {
    Inline s;
    s.DoubleClickText();
    InlineTextEditor* field = s.editing.Field();
    ASSERT_NE(field, nullptr);
    // Dropped at the far left of the field: index 0, before "ab".
    // The drop as the widget's drop handler gets it (a real drag needs the platform's).
    const auto drop = [&](QMimeData* data, QPoint at, bool fromHere = true) {
        field->Drop(data, at, fromHere);
        Pump();
    };
    const auto fieldDrag = [](const std::string& key, const std::string& sample) {
        auto* data = new QMimeData;
        JsonValue payload = JsonValue::MakeObject();
        payload.Set("key", JsonValue::String(key));
        payload.Set("sample", JsonValue::String(sample));
        data->setData(InlineTextEditor::kFieldMime, QByteArray::fromStdString(JsonWriter::Compact(payload)));
        return data;
    };
    const QPoint left(int(field->Placement().X - field->x() + 2), int(field->Placement().Y - field->y() + 4));
    std::unique_ptr<QMimeData> price(fieldDrag("Цена", "99"));
    drop(price.get(), left);
    EXPECT_EQ(field->Text(), "{Цена}ab");
    EXPECT_EQ(field->Chips(), (std::vector<InlineText::Range>{{0, 6}}));
    EXPECT_EQ(s.editing.Pending().size(), 1u);
    // The label's own column: its field, no new one.
    std::unique_ptr<QMimeData> article(fieldDrag("Артикул", ""));
    drop(article.get(), left);
    EXPECT_EQ(field->Text(), "{Артикул}{Цена}ab");
    EXPECT_EQ(s.editing.Pending().size(), 1u);
    // Text from another program stays text unless it names a field of this label, and it
    // cannot bring field keys that would make fields.
    std::unique_ptr<QMimeData> plain(new QMimeData);
    plain->setText("{Нет}");
    drop(plain.get(), left);
    EXPECT_EQ(field->Text(), "{Нет}{Артикул}{Цена}ab");
    EXPECT_EQ(field->Chips().size(), 2u);
    std::unique_ptr<QMimeData> foreign(fieldDrag("Вес", ""));
    EXPECT_FALSE(field->Drop(foreign.get(), left, false));
    EXPECT_EQ(field->Text(), "{Нет}{Артикул}{Цена}ab");
    EXPECT_EQ(s.editing.Pending().size(), 1u);
    // Refusals: a marking code, a bad column name; the text stays.
    std::unique_ptr<QMimeData> code(fieldDrag("\x01honest:04600000000000", ""));
    drop(code.get(), left);
    std::unique_ptr<QMimeData> bad(fieldDrag(std::string(300, 'x'), ""));
    drop(bad.get(), left);
    EXPECT_EQ(field->Text(), "{Нет}{Артикул}{Цена}ab");
    EXPECT_EQ(s.messages, std::vector<std::string>{"Код маркировки ставится только на штрихкод GS1 DataMatrix"});
    ASSERT_FALSE(s.reports.empty());
    EXPECT_EQ(s.reports.back(), "Название столбца слишком длинное для поля этикетки.");
    // A drop outside the field does nothing.
    drop(price.get(), QPoint(-5, -5));
    EXPECT_EQ(field->Text(), "{Нет}{Артикул}{Цена}ab");

    QTest::keyClick(field, Qt::Key_Return, Qt::ControlModifier);
    EXPECT_EQ(s.TextNow(), "{Нет}{Артикул}{Цена}ab");
    ASSERT_NE(s.Variable("Цена"), nullptr);
    EXPECT_EQ(ValueRules::S(*s.Variable("Цена"), "column"), "Цена");
    EXPECT_EQ(ValueRules::S(*s.Variable("Цена"), "sample"), "99");
    EXPECT_EQ(s.Undo(), 1u);

    // Made by a drop and deleted again before the commit: the label gets no field.
    s.DoubleClickText();
    field = s.editing.Field();
    s.editing.DropField("Вес", "1 кг", 0);
    EXPECT_EQ(field->Text().left(5), "{Вес}");
    field->SetText("plain");
    QTest::keyClick(field, Qt::Key_Return, Qt::ControlModifier);
    EXPECT_EQ(s.TextNow(), "plain");
    EXPECT_EQ(s.Variable("Вес"), nullptr);
    // A pick for another element is left to its caller.
    s.DoubleClickText();
    EXPECT_FALSE(s.editing.InsertPicked("another", "Вес", ""));
    EXPECT_TRUE(s.editing.InsertPicked(kText, "Артикул", ""));
    EXPECT_TRUE(s.editing.Field()->Text().endsWith("{Артикул}"));
}

}  // namespace
}  // namespace daduz
