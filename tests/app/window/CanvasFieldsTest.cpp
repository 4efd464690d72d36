#include "app/window/CanvasAuthoring.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QMenu>
#include <QTest>
#include <QTimer>

#include <string>

#include "app/canvas/InlineTextEditor.h"
#include "app/data/DataPanelHooks.h"
#include "app/window/DataPanelCanvas.h"
#include "app/window/ShellOnShapes.h"
#include "authoring/TextFrames.h"
#include "codes/FieldCounterStore.h"
#include "core/json/ValueRules.h"
#include "render/text/TextFit.h"
#include "ui/qt/QtTestSupport.h"

namespace daduz {
namespace {

using testing_qt::PumpUntil;

const std::string kCounterKey = std::string(FieldDrop::kVariablePrefix) + "new:counter";

Task<void> Flagged(Task<void> task, std::shared_ptr<bool> ended) {
    co_await std::move(task);
    *ended = true;
}

// The main window with its canvas authoring over shapes.qx (60 × 40), and a data panel
// wired to its canvas as the window wires its own.
class CanvasFieldsTest : public testing_shell::ShellOnShapes {
  protected:
    void SetUp() override {
        CanvasAuthoring::Install(PraloShell::Extend());
        ShellOnShapes::SetUp();
        DataPanel::Label label;
        PraloShell* s = shell.get();
        label.tree = [s]() -> const JsonValue* { return s->author().DocumentBase().View(); };
        label.document = [s]() -> EditableDocumentBase* { return &s->author().DocumentBase(); };
        label.engine = [s]() -> EditorEngineBase* { return &s->author(); };
        label.run = [s](const std::function<void()>& action) { s->Run(action); };
        DataPanelCanvas::Connect([s] { return s->CanvasControl(); }, label.tree, label);
        data = std::make_unique<ProgramDataWindows>(shell->Builder(), *shell,
                                                    dir.path().toStdString() + "/profile",
                                                    DataPanelHooks{}, std::move(label));
    }
    void TearDown() override {
        data.reset();
        ShellOnShapes::TearDown();
    }
    InlineEditing& editing() { return CanvasAuthoring::Of(*shell)->Inline(); }
    // A new text element on the label; its id.
    std::string AddText(const std::string& text, bool automatic) {
        JsonValue e = editor().NewElement("text");
        e.Set("text", JsonValue::String(text));
        if (automatic)
            e.Set("frameAuto", JsonValue::Bool(true));
        editor().Add(e);
        return ValueRules::S(e, "id");
    }
    const JsonValue& Element(const std::string& id) {
        for (const JsonValue& e : editor().DocumentBase().View()->Find("elements")->Items())
            if (ValueRules::S(e, "id") == id)
                return e;
        static const JsonValue none = JsonValue::MakeObject();
        return none;
    }

    std::unique_ptr<ProgramDataWindows> data;
};

// A field picked for the text being typed goes in at its caret and joins the label with the
// typed text; picked for another element, or with no typing, it goes onto that element in
// one undo step.
TEST_F(CanvasFieldsTest, APickedFieldGoesIntoTheTypingOfItsElementElseOntoTheElement) {
    const std::string typed = AddText("Партия ", false);
    const std::string other = AddText("Код ", false);
    editing().Begin(typed);
    ASSERT_TRUE(editing().Open());
    editing().Field()->SetCaret(editing().Field()->Text().size());
    const size_t steps = Steps();
    EXPECT_TRUE(data->Panel().Pick(typed, kCounterKey));
    EXPECT_EQ(editing().Field()->Text().toStdString(), "Партия {Счётчик}");
    EXPECT_EQ(Steps(), steps);  // nothing reaches the label while typing
    EXPECT_EQ(ValueRules::S(Element(typed), "text"), "Партия ");

    // The other element takes it as a drop does, while the typing goes on.
    EXPECT_TRUE(data->Panel().Pick(other, kCounterKey));
    EXPECT_EQ(Steps(), steps + 1);
    EXPECT_EQ(ValueRules::S(Element(other), "text").find("{Счётчик}") != std::string::npos, true);
    EXPECT_TRUE(editing().Open());

    ASSERT_TRUE(editing().End(false)) << shell->ErrorText();
    EXPECT_EQ(ValueRules::S(Element(typed), "text"), "Партия {Счётчик}");
    // Both picks made "Счётчик": the label keeps one such field, which both texts use.
    EXPECT_EQ(editor().DocumentBase().View()->Find("variables")->Size(), 1u);
    EXPECT_EQ(shell->ErrorText(), "");
}

// The pick menu lists the label's variables by kind; a choice lands as Pick does, closing it
// without one gives the focus back to the typing.
TEST_F(CanvasFieldsTest, ThePickMenuOffersTheVariablesAndHandsBackTheFocus) {
    const std::string typed = AddText("", false);
    const std::vector<FieldPicks::Group> groups = data->Panel().PickGroups(typed, "text");
    ASSERT_EQ(groups.size(), 1u);
    EXPECT_EQ(groups[0].title, "Переменные");
    std::vector<std::string> texts;
    for (const FieldPicks::Item& item : groups[0].items)
        texts.push_back(item.text);
    EXPECT_EQ(texts, (std::vector<std::string>{"Дата печати", "Время печати", "Годен до", "Счётчик"}));

    editing().Begin(typed);
    ASSERT_TRUE(editing().Open());
    const auto choose = [this, typed](const std::string& text) {
        std::vector<std::string> shown;
        QTimer::singleShot(50, [&shown, text] {
            auto* menu = qobject_cast<QMenu*>(QApplication::activePopupWidget());
            ASSERT_NE(menu, nullptr);
            QAction* chosen = nullptr;
            for (QAction* action : menu->actions()) {
                shown.push_back(action->text().toStdString());
                // Items stand indented under their group's heading.
                if (!text.empty() && action->text().trimmed().toStdString() == text)
                    chosen = action;
            }
            if (chosen) {
                menu->setActiveAction(chosen);
                QTest::keyClick(menu, Qt::Key_Return);
            } else {
                menu->close();
            }
        });
        // The menu runs inside the task: it has to be started and waited for.
        auto ended = std::make_shared<bool>(false);
        Start(Flagged(data->Panel().PickMenu(shell->CanvasControl(), typed, "text"), ended));
        EXPECT_TRUE(PumpUntil([ended] { return *ended; }));
        return shown;
    };
    const std::vector<std::string> shown = choose("Время печати");
    ASSERT_FALSE(shown.empty()) << "no menu";
    EXPECT_EQ(shown.front(), "Переменные");
    EXPECT_EQ(editing().Field()->Text().toStdString(), "{Время печати}");
    choose("");  // closed without a choice
    EXPECT_TRUE(PumpUntil([this] { return editing().Field()->hasFocus(); }, 2000) ||
                !shell->isActiveWindow());
    EXPECT_EQ(editing().Field()->Text().toStdString(), "{Время печати}");
}

// An automatic frame holding a counter is sized for the number the counter prints next.
TEST_F(CanvasFieldsTest, AnAutomaticCounterFrameIsSizedForTheStoresNextNumber) {
    const std::string id = AddText("", true);
    ASSERT_TRUE(data->Panel().Pick(id, kCounterKey));
    const JsonValue* variables = editor().DocumentBase().View()->Find("variables");
    ASSERT_TRUE(variables && variables->Size() == 1);
    const JsonValue counter = variables->Items()[0];
    FieldCounterStore::Default().Set({{ValueRules::S(counter, "id"), 123456789}});
    // A font change fits the frame again.
    editor().Edit([&id](JsonValue& tree) {
        for (JsonValue& e : tree.Find("elements")->Items())
            if (ValueRules::S(e, "id") == id)
                e.Set("fontSizePt", JsonValue::Number(14));
    });
    EXPECT_EQ(ValueRules::S(Element(id), "text"), "{Счётчик}");
    const JsonValue& text = Element(id);
    const TextFit::Extent expected =
        TextFit::Size(editor().Shaper(), text, u"123456789", TextFrames::kWidthLimitMM);
    EXPECT_NEAR(ValueRules::N(text, "widthMM"), expected.Width, 1e-9);
}

}  // namespace
}  // namespace daduz
