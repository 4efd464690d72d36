/*
 * Tests the inspector panel and the layer list together on one editor, with the popups and
 * questions behind InspectorServices replaced by recorders that give prepared answers. A test
 * opens a label, selects elements, types or clicks, and then reads the document, the undo count
 * and the widgets. Both views refresh from the editor's Changed event, so an edit made in one
 * place reaches the other. Much turns on the draft, a typed value not yet in the document, which
 * other actions must apply, discard or ask about. Clicks may finish in queued events or
 * coroutines, so tests pump before they read.
 */
#include "app/authoring/InspectorPanel.h"

#include <QApplication>
#include <QLineEdit>
#include <QMouseEvent>
#include <QScrollArea>
#include <QTest>
#include <QVBoxLayout>

#include <algorithm>
#include <random>

#include <dlfcn.h>

#include <gtest/gtest.h>

#include "app/authoring/LayerList.h"
#include "ui/qt/controls/UDaduz.h"
#include "authoring/BarcodeStatus.h"
#include "render/build/BarcodePolicy.h"
#include "ui/qt/windows/DesignKit.h"
#include "authoring/WorkingColors.h"
#include "core/storage/UiMeasurement.h"
#include "ui/model/text/UiLanguage.h"
#include "core/base/HeapMemory.h"
#include "core/json/JsonReader.h"
#include "editor/EditorTestSupport.h"
#include "ui/qt/base/QtExecutor.h"
#include "ui/qt/controls/ControlsFixture.h"
#include "ui/qt/controls/PropertyRow.h"
#include "ui/qt/controls/QtSection.h"
#include "ui/qt/controls/UButton.h"
#include "ui/qt/controls/UDaduz.h"
#include "ui/qt/controls/UField.h"
#include "ui/qt/windows/WindowKit.h"
#include "ui/qt/base/QtChildren.h"

namespace daduz {
namespace {

using namespace daduz::test;
using testing_controls::Controls;
using testing_qt::Pump;

// Wraps a prepared answer as a task. The value is a by-value parameter and so lives in the
// coroutine's frame: a test may change the member it came from without touching an answer already
// given.
template <class T>
Task<T> Ready(T value) {
    co_return value;
}

// Turns the end of a task into something a pump loop can watch: either out gets a value or failure
// gets the exception's text. An exception is caught here so that it reaches the test as a readable
// message.
template <class T>
Task<void> Into(Task<T> task, std::optional<T>* out, std::string* failure) {
    try {
        T value = co_await std::move(task);
        *out = std::move(value);
    } catch (const std::exception& e) {
        *failure = e.what();
    }
}

// RunCommand has to return a task, and this one has no work to wait for.
Task<void> Nothing() {
    co_return;
}

// A void task leaves no value to look for, so done is set on both paths, after failure has been
// written. A waiter can rely on the flag alone and then read failure.
Task<void> Done(Task<void> task, bool* done, std::string* failure) {
    try {
        co_await std::move(task);
    } catch (const std::exception& e) {
        *failure = e.what();
    }
    *done = true;
}

class InspectorPanelTest : public StageFixture {
  protected:
    void SetUp() override {
        // The base comes first: the panel and the layer list built below take a reference to its
        // editor.
        StageFixture::SetUp();
        c = std::make_unique<Controls>("editor");
        InspectorServices services;
        // The services read the fixture's members when they are called, not now. A test can
        // therefore change units, pick, answer or confirm after the panel has been built.
        services.Units = [this] { return units; };
        services.Error = [this](const std::string& e) { errors.push_back(e); };
        // Clearing empties the record too, so a list with one entry means one error since the
        // panel last cleared it, not one in the whole test.
        services.ClearError = [this] { errors.clear(); };
        services.Pick = [this](QWidget*, const std::string& id, const std::string&,
                               const InspectorServices::Options&) {
            // The id of the menu is noted, so a test can tell which chooser was opened. An empty
            // pick stands for a chooser closed without a choice.
            picks.push_back(id);
            return Ready(pick);
        };
        services.Confirm = [this](const std::string&, const std::string& text, const std::string&) {
            asked.push_back(text);
            return Ready(confirm);
        };
        services.PickKind = [this](const std::optional<std::string>& current) {
            // A dash records that the chooser was opened with no current kind.
            kindAsked.push_back(current.value_or("-"));
            return Ready(kindPick);
        };
        services.Dpi = [this] { return quality; };
        services.SetDpi = [this](int32_t dpi) { quality = dpi; };
        services.AutomaticDpi = [this] { return automatic; };
        services.Ask = [this](const std::string&, const std::string& text, const InspectorServices::Options& choices) {
            asked.push_back(text);
            // Kept so that a test can check which answers were offered, not just the question's
            // text.
            lastChoices = choices;
            return Ready(answer);
        };
        // Plays the whole life of the colour popup in one call: the live steps, then whatever
        // happens while it is open, then the result. The lambda is no coroutine itself, so the
        // steps have run by the time it returns; the answer alone comes as a task.
        services.EditColor = [this](QWidget*, const std::string& title, const JsonValue& initial,
                                    const InspectorServices::Live& live) -> Task<std::optional<JsonValue>> {
            colourTitles.push_back(title);
            colourInitial = initial;
            for (const JsonValue& step : liveSteps) {
                // The panel may pass no live callback, as it does for working colours; then
                // paintShown stays empty, which a test relies on.
                if (live) {
                    live(step);
                    // While a preview is up, the scene on screen is a different one from the scene
                    // of the document; this notes whether that was so at the step.
                    paintShown.push_back(editor->VisibleScene() != editor->CurrentDocument().CurrentScene());
                }
            }
            if (duringPopup) duringPopup();
            return Ready(chosen);
        };
        services.BeginPaint = [this] { editor->BeginPaintPreview(); };
        services.Paint = [this](const std::function<void(JsonValue&)>& edit) { editor->PreviewPaint(edit); };
        services.EndPaint = [this] { editor->EndPaintPreview(true); };
        services.ArmedTool = [this] { return armed; };
        services.Working = &working;
        // Records the command without running it, so the tests check which id the panel asked for
        // and not what the command does.
        services.RunCommand = [this](std::string id) -> Task<void> {
            commandsRun.push_back(std::move(id));
            return Nothing();
        };
        auto* host = new QWidget(&c->window);
        auto* layout = new QVBoxLayout(host);
        panel = std::make_unique<InspectorPanel>(c->builder, *editor, services);
        layout->addWidget(panel->Root());
        LayerList::Services layerServices;
        layerServices.Workspace = [this] { return workspace; };
        // Layer actions go through the panel's Run, so both views share one way of running an
        // action and reporting its errors.
        layerServices.Run = [this](const std::function<void()>& a) { panel->Run(a); };
        // The layer list wants a yes or no, while ApplyFields reports a refusal by throwing, so
        // the exception becomes false here.
        layerServices.ApplyPending = [this] {
            try {
                panel->ApplyFields();
                return true;
            } catch (const std::exception&) {
                return false;
            }
        };
        layers = std::make_unique<LayerList>(c->builder, *editor, layerServices);
        layout->addWidget(layers->Root());
        // The callback uses both views without a check, so a test that destroys one of them must
        // not change the document afterwards.
        editor->Changed.Subscribe([this] {
            panel->Refresh();
            layers->Refresh();
        });
        c->window.resize(360, 1600);
        host->resize(360, 1600);
        c->ShowActive();
    }
    // Takes things down in the reverse of their building: the views refer to the builder in c and
    // to the editor of the base, so they have to go before both.
    void TearDown() override {
        layers.reset();
        panel.reset();
        c.reset();
        StageFixture::TearDown();
    }

    UField* FieldOf(const char* key) { return panel->FieldOf(key)->Edit; }
    void Type(const char* key, const std::string& text) {
        UField* f = FieldOf(key);
        // With everything selected, the first key replaces the old text; without this the typing
        // would be added to the value shown.
        f->LineEditor()->selectAll();
        if (text.size() > 40) {  // a paste
            // One insert stands in for thousands of key events, which would make the 10000-digit
            // case slow.
            f->LineEditor()->insert(QString::fromStdString(text));
        } else {
            QTest::keyClicks(f->LineEditor(), QString::fromStdString(text));
        }
    }
    void Key(const char* key, Qt::Key k) { QTest::keyClick(FieldOf(key)->LineEditor(), k); }
    // The gate's answer once its question (answered at once here) is settled.
    bool Gate(const std::string& id) {
        std::optional<bool> passed;
        std::string failure;
        Start(Into(panel->Gate(id), &passed, &failure), QtExecutor::Interface());
        // Ends on a failure as well as on an answer; waiting for the answer alone would hang when
        // the gate throws. A failure is reported and then counts as not passed.
        testing_qt::PumpUntil([&] { return passed.has_value() || !failure.empty(); });
        EXPECT_EQ(failure, "");
        return passed.value_or(false);
    }
    void DeleteSelected() {
        bool done = false;
        std::string failure;
        Start(Done(panel->DeleteSelected(), &done, &failure), QtExecutor::Interface());
        testing_qt::PumpUntil([&] { return done; });
        // A thrown failure joins the errors from the service, so tests look in one place for both.
        if (!failure.empty())
            errors.push_back(failure);
    }
    size_t Undos() const { return editor->CurrentDocument().UndoCount(); }

    std::unique_ptr<Controls> c;
    std::unique_ptr<InspectorPanel> panel;
    std::unique_ptr<LayerList> layers;
    std::string units = "mm";
    std::string workspace = "w1";
    std::vector<std::string> errors;
    std::vector<std::string> picks;
    std::optional<std::string> pick;
    std::vector<std::string> asked;
    InspectorServices::Options lastChoices;
    // The answers start as refusals: cancel here, false for confirm and no choice for the pickers.
    // A test that forgets to set one changes nothing in the document.
    std::string answer = "cancel";
    bool confirm = false;
    std::vector<std::string> kindAsked;
    std::optional<std::string> kindPick;
    // Zero stands for automatic: the resolution button then shows the automatic value beside the
    // word, as in the menu test.
    int32_t quality = 0;
    int32_t automatic = 203;
    // The colour popup stand-in: the live steps it shows, then its result.
    std::vector<std::string> colourTitles;
    JsonValue colourInitial;
    std::vector<JsonValue> liveSteps;
    std::vector<bool> paintShown;
    std::optional<JsonValue> chosen;
    std::function<void()> duringPopup;
    std::string armed;
    WorkingColors working;
    std::vector<std::string> commandsRun;
};

TEST_F(InspectorPanelTest, TypedWidthAppliesOnReturnAsOneUndoStep) {
    auto ids = Open(Label(58, 40, {Element("rectangle", 5, 5, 10, 8)}));
    editor->Select(ids[0]);
    EXPECT_EQ(FieldOf("object.widthMM")->Text(), "10");
    EXPECT_EQ(panel->FieldOf("object.widthMM")->Unit->Text(), "мм");
    const size_t before = Undos();

    // Typing makes a draft and leaves the document alone. While it is pending, the bar with its
    // buttons is shown and gestures are not allowed.
    Type("object.widthMM", "25,5");
    EXPECT_TRUE(panel->DraftPending());
    EXPECT_TRUE(panel->DraftBar()->isVisible());
    EXPECT_FALSE(panel->GesturesAllowed());
    Pump();
    EXPECT_TRUE(panel->DraftButtonsBeside());
    c->window.resize(200, 1600);
    // The host is resized by hand along with the window, since it is the width of the panel's
    // parent that the bar has to fit into.
    panel->Root()->parentWidget()->resize(200, 1600);
    testing_qt::PumpUntil([&] { return !panel->DraftButtonsBeside(); }, 2000);
    EXPECT_FALSE(panel->DraftButtonsBeside());  // too narrow: below the status
    Key("object.widthMM", Qt::Key_Return);
    EXPECT_TRUE(errors.empty()) << errors.front();
    EXPECT_DOUBLE_EQ(Num(At(0), "widthMM"), 25.5);
    // However many keys were typed, the document gets one edit, so a single undo brings back the
    // width of 10.
    EXPECT_EQ(Undos(), before + 1);
    EXPECT_FALSE(panel->DraftPending());
    EXPECT_FALSE(panel->DraftBar()->isVisible());
    EXPECT_EQ(FieldOf("object.widthMM")->Text(), "25,5");

    // False steps back in the history, and the field has to follow the document to 10.
    editor->History(false);
    EXPECT_DOUBLE_EQ(Num(At(0), "widthMM"), 10);
    EXPECT_EQ(FieldOf("object.widthMM")->Text(), "10");

    // Inches: the wider unit is laid out whole in the field, not cut to "…".
    units = "in";
    // Changing the member raises no event, so the panel has to be told to fill its fields again in
    // the new unit.
    panel->Fill();
    Pump();
    const auto* unit = panel->FieldOf("object.widthMM")->Unit;
    EXPECT_EQ(unit->Text(), "дюйм");
    // A label narrower than its size hint would have to cut its text.
    EXPECT_GE(unit->width(), unit->sizeHint().width());
}

TEST_F(InspectorPanelTest, BadInputKeepsTheDraftAndTheDocument) {
    auto ids = Open(Label(58, 40, {Element("rectangle", 5, 5, 10, 8)}));
    editor->Select(ids[0]);
    const std::string digest = Digest();
    // valid says whether the text reads as a number, not whether it may be applied. -0 and
    // 10000,0001 read well and so enable the button, yet applying them is refused like the rest.
    // 1e999 and the 10000 sevens are too large for a double.
    struct Case {
        const char* key;
        std::string text;
        bool valid;  // reads as a number (the bar's state)
    } cases[] = {
        {"object.widthMM", "abc", false},     {"object.widthMM", "1 2", false},
        {"object.widthMM", "1e999", false},   {"object.widthMM", "NaN", false},
        {"object.widthMM", "-0", true},       {"object.widthMM", "10000,0001", true},
        {"object.widthMM", std::string(10000, '7'), false},
    };
    for (const Case& k : cases) {
        SCOPED_TRACE(k.text.substr(0, 20));
        Type(k.key, k.text);
        EXPECT_TRUE(panel->DraftPending());
        EXPECT_EQ(panel->ApplyButton()->isEnabled(), k.valid);
        EXPECT_EQ(panel->DraftStatus()->Text(),
                  k.valid ? "Введённые свойства" : "Неверное число. Исправьте значение");
        Key(k.key, Qt::Key_Return);
        // One error per case although the loop runs on, because the record is emptied when the
        // panel clears its message.
        EXPECT_EQ(errors.size(), 1u);
        EXPECT_TRUE(panel->DraftPending());
        // The digest covers the whole document, so this also catches a change to something other
        // than the width.
        EXPECT_EQ(Digest(), digest);
    }
    // Width 0 of a rectangle: the note under the field stays until the field is typed into.
    Type("object.widthMM", "0");
    Key("object.widthMM", Qt::Key_Return);
    ASSERT_TRUE(panel->FieldOf("object.widthMM")->Problem);
    EXPECT_EQ(panel->FieldOf("object.widthMM")->Problem->Text(), "Ширина должна быть не меньше 0,1 мм");
    EXPECT_TRUE(FieldOf("object.widthMM")->Invalid());
    Type("object.widthMM", "3");
    EXPECT_FALSE(panel->FieldOf("object.widthMM")->Problem);

    // Escape discards and refills.
    Key("object.widthMM", Qt::Key_Escape);
    EXPECT_FALSE(panel->DraftPending());
    EXPECT_EQ(FieldOf("object.widthMM")->Text(), "10");
    EXPECT_EQ(Digest(), digest);
}

TEST_F(InspectorPanelTest, ADraftOutlivesRefreshesButNotAChangedDocument) {
    auto ids = Open(Label(58, 40, {Element("rectangle", 5, 5, 10, 8), Element("oval", 20, 5, 10, 8)}));
    editor->Select(ids[0]);
    Type("object.heightMM", "12");
    // The nudge changes the document under the draft. The refresh it causes must not overwrite the
    // 12 that was typed.
    editor->Nudge(1, 0);  // a change made elsewhere
    EXPECT_EQ(FieldOf("object.heightMM")->Text(), "12");
    EXPECT_TRUE(panel->DraftPending());
    const std::string digest = Digest();
    // The draft was begun on an earlier state of the document, so applying it is refused instead
    // of mixed into the newer one. The text stays, so nothing typed is lost.
    Key("object.heightMM", Qt::Key_Return);
    EXPECT_EQ(errors, std::vector<std::string>{"Не удалось применить значение. Повторите действие"});
    EXPECT_TRUE(panel->DraftPending());
    EXPECT_EQ(Digest(), digest);

    // After discarding, an open composition in a field survives a fill too.
    Key("object.heightMM", Qt::Key_Escape);
    UField* width = FieldOf("object.widthMM");
    EXPECT_FALSE(panel->DraftPending());
    // An input method is part way through a character here: the 2 is not yet in the field's text.
    // Refilling the field now would break the composition, so it keeps 10 although the edit below
    // sets 20.
    width->Composing(true, "2");
    editor->Edit([&](JsonValue& tree) { tree.Find("elements")->Items()[0].Set("widthMM", JsonValue::Number(20)); });
    EXPECT_EQ(width->Text(), "10");
    EXPECT_EQ(FieldOf("object.heightMM")->Text(), "8");  // the others are filled
    width->Composing(false, "");
}

TEST_F(InspectorPanelTest, ButtonsAskBeforeOvertakingADraft) {
    auto ids = Open(Label(58, 40, {Element("rectangle", 5, 5, 10, 8)}));
    editor->Select(ids[0]);
    EXPECT_TRUE(Gate("editor.toolbar.bold"));  // nothing pending
    Type("object.xMM", "7");
    // The apply button is what settles a draft, so it passes with one pending and no question is
    // asked.
    EXPECT_TRUE(Gate("editor.inspector.apply"));
    EXPECT_TRUE(asked.empty());

    answer = "cancel";
    // Cancel means two things: the button's action does not go on, and the draft stays as it was,
    // with the document still at 5.
    EXPECT_FALSE(Gate("editor.toolbar.bold"));
    EXPECT_EQ(asked, std::vector<std::string>{"Применить введённые свойства?"});
    EXPECT_EQ(lastChoices.front().first, "apply");
    EXPECT_TRUE(panel->DraftPending());
    EXPECT_DOUBLE_EQ(Num(At(0), "xMM"), 5);
    // The label section is closed when built: focus goes back to the first field on screen.
    EXPECT_EQ(panel->FirstEnabledField(), FieldOf("object.xMM"));

    // Saving applies pending values itself: the save buttons pass without a question.
    for (const char* save : {"editor.toolbar.save", "editor.menu.file.save", "editor.menu.file.saveas"})
        EXPECT_TRUE(Gate(save)) << save;
    EXPECT_EQ(asked.size(), 1u);

    answer = "apply";
    // Choosing apply writes the 7 first and lets the action pass after that, so the action works
    // on the new value.
    EXPECT_TRUE(Gate("editor.property.fillEnabled"));
    EXPECT_DOUBLE_EQ(Num(At(0), "xMM"), 7);
    EXPECT_FALSE(panel->DraftPending());

    Type("object.xMM", "abc");
    answer = "discard";
    EXPECT_TRUE(Gate("home.open"));
    EXPECT_EQ(lastChoices.size(), 2u);  // no "apply" for an unreadable number
    EXPECT_FALSE(panel->DraftPending());
    // Discarding goes back to what the document holds, which is now the 7 applied above and not
    // the first value of 5.
    EXPECT_EQ(FieldOf("object.xMM")->Text(), "7");
}

// A canvas stand-in that counts the presses it sees.
class PressCounter final : public QWidget {
  public:
    int presses = 0;

  protected:
    // Does not call the base, so the event stays accepted and goes no further up the parents.
    void mousePressEvent(QMouseEvent*) override { ++presses; }
};

TEST_F(InspectorPanelTest, TurningAwayFromTheInspectorAsksFirst) {
    auto* elsewhere = new QLineEdit(&c->window);
    // The object names are what the panel goes by: this one is an ordinary control, while the one
    // below carries the id of a save action.
    elsewhere->setObjectName("editor.data.search");
    auto* save = new QLineEdit(&c->window);
    save->setObjectName("editor.toolbar.save");
    auto* canvas = new PressCounter;
    canvas->setParent(&c->window);
    canvas->setObjectName("editor.canvas");
    canvas->setFocusPolicy(Qt::ClickFocus);
    auto* inner = new QWidget(canvas);
    for (QWidget* w : {static_cast<QWidget*>(elsewhere), static_cast<QWidget*>(save), static_cast<QWidget*>(canvas)}) {
        w->setGeometry(0, 1500, 100, 40);
        w->show();
    }
    // A plain child ignores presses and Qt passes them on to its parent, so without the panel's
    // guard a press on inner would be counted by the canvas.
    inner->setGeometry(0, 0, 20, 20);
    inner->show();
    bool busy = false;
    // The canvas and the busy state are handed over as functions, asked when an event comes in, so
    // setting busy later in the test takes effect.
    panel->WatchBoundary({&c->window, [canvas] { return canvas; }, [&busy] { return busy; }, nullptr});
    auto ids = Open(Label(58, 40, {Element("rectangle", 5, 5, 10, 8)}));
    editor->Select(ids[0]);

    // Nothing pending: focus and presses go where they go.
    elsewhere->setFocus();
    QTest::mouseClick(canvas, Qt::LeftButton);
    Pump();
    EXPECT_TRUE(asked.empty());
    EXPECT_EQ(canvas->presses, 1);

    // Focus on a control outside the inspector asks once the focus event is over; "Отмена"
    // sends the focus back to the first field.
    Type("object.xMM", "7");
    answer = "cancel";
    elsewhere->setFocus();
    // Nothing has been asked yet: a question raised inside the focus event would open a dialog
    // while Qt is still moving the focus. It follows once the loop runs.
    EXPECT_TRUE(asked.empty());
    Pump();
    EXPECT_EQ(asked.size(), 1u);
    EXPECT_TRUE(panel->DraftPending());
    EXPECT_EQ(QApplication::focusWidget(), FieldOf("object.xMM")->Editor());

    // The save actions and a running action do not ask.
    save->setFocus();
    // The focus goes back into the inspector first, so that the next step is again a move out of
    // it.
    FieldOf("object.xMM")->Editor()->setFocus();
    busy = true;
    elsewhere->setFocus();
    // The pump comes before busy is cleared, so the queued part of the focus change still sees the
    // running action.
    Pump();
    busy = false;
    EXPECT_EQ(asked.size(), 1u);

    // A press on the canvas, or inside it, starts nothing and asks; after "Применить" the
    // canvas has the focus.
    answer = "apply";
    QTest::mouseClick(inner, Qt::LeftButton);
    Pump();
    // Still the one press from the start of the test: the press that raised the question is
    // swallowed and not replayed after the answer.
    EXPECT_EQ(canvas->presses, 1);
    EXPECT_EQ(asked.size(), 2u);
    EXPECT_FALSE(panel->DraftPending());
    EXPECT_DOUBLE_EQ(Num(At(0), "xMM"), 7);
    EXPECT_EQ(QApplication::focusWidget(), canvas);
    QTest::mouseClick(canvas, Qt::LeftButton);
    // With the draft applied, the canvas gets its presses again, which shows that the guard does
    // not stay on.
    EXPECT_EQ(canvas->presses, 2);
}

TEST_F(InspectorPanelTest, DeletingWithADraftAsksFirst) {
    auto ids = Open(Label(58, 40, {Element("rectangle", 5, 5, 10, 8), Element("oval", 20, 5, 10, 8)}));
    editor->Select(ids[0]);
    Type("object.xMM", "9");
    // A refusal has to keep both the object and the draft; deleting asks one question that covers
    // the two.
    confirm = false;
    DeleteSelected();
    EXPECT_EQ(asked, std::vector<std::string>{"Удалить объект вместе с неприменёнными изменениями свойств?"});
    EXPECT_EQ(Order().size(), 2u);
    EXPECT_TRUE(panel->DraftPending());
    confirm = true;
    DeleteSelected();
    // Once confirmed, the draft goes with its object. Were it kept, the bar would offer to apply a
    // position to an element that no longer exists.
    EXPECT_EQ(Order(), std::vector<std::string>{ids[1]});
    EXPECT_FALSE(panel->DraftPending());
    EXPECT_FALSE(panel->DraftBar()->isVisible());
}

TEST_F(InspectorPanelTest, ControlsChangeTheSelectionDirectly) {
    JsonValue filled = Element("rectangle", 5, 5, 10, 8);
    filled.Set("fillEnabled", JsonValue::Bool(true));
    JsonValue empty = Element("rectangle", 20, 5, 10, 8);
    empty.Set("fillEnabled", JsonValue::Bool(false));
    auto ids = Open(Label(58, 40, {filled, empty, Element("text", 1, 20, 20, 6)}));
    // One rectangle is filled and the other is not, so the toggle is mixed and counts as not
    // selected.
    editor->SelectSet({ids[0], ids[1]}, ids[0]);
    UButton* fill = panel->Control("editor.property.fillEnabled");
    EXPECT_FALSE(fill->Selected());
    EXPECT_TRUE(fill->Mixed());
    // A click on a mixed toggle turns the property on for both instead of flipping each one, which
    // would leave them different.
    fill->click();
    Pump();
    EXPECT_TRUE(At(0).Find("fillEnabled")->AsBool());
    EXPECT_TRUE(At(1).Find("fillEnabled")->AsBool());

    // "Перенос строк" reaches only the text; its default is on.
    editor->SelectSet({ids[0], ids[2]}, ids[2]);
    // A copy taken before the click, to show that the rectangle in the selection is left as it
    // was.
    const JsonValue rectangle = At(0);
    UButton* wraps = panel->Control("editor.property.wraps");
    // The text carries no such key from the test, so the toggle shows the default, and the click
    // writes false.
    EXPECT_TRUE(wraps->Selected());
    wraps->click();
    Pump();
    EXPECT_FALSE(At(2).Find("wraps")->AsBool());
    EXPECT_EQ(At(0), rectangle);

    // A choice picked through the value popup.
    editor->Select(ids[0]);
    pick = "dashed";
    panel->Control("editor.property.strokeStyle")->click();
    Pump();
    EXPECT_EQ(At(0).Find("strokeStyle")->AsString(), "dashed");
    EXPECT_EQ(panel->Control("editor.property.strokeStyle")->Daduz(), "Штриховая");
    // With no selection there is no value to show: a dash replaces the last one and the button is
    // off.
    editor->Select(std::nullopt);
    EXPECT_EQ(panel->Control("editor.property.strokeStyle")->Daduz(), "—");
    EXPECT_FALSE(panel->Control("editor.property.strokeStyle")->isEnabled());
}

// The alignment segments are icon toggles: without their icons they showed nothing but the
// chosen one as a blank patch.
TEST_F(InspectorPanelTest, AlignmentSegmentsShowTheirIconsAndSetTheTextsOnly) {
    struct Segment {
        std::string key, value, icon;
        double width;
    };
    const std::vector<Segment> segments = {
        {"horizontalAlignment", "left", "text-left", 33.25},
        {"horizontalAlignment", "center", "text-center", 33.25},
        {"horizontalAlignment", "right", "text-right", 33.25},
        {"horizontalAlignment", "justify", "text-justify", 33.25},
        {"verticalAlignment", "top", "align-top", 33.33},
        {"verticalAlignment", "middle", "align-middle", 33.33},
        {"verticalAlignment", "bottom", "align-bottom", 33.33},
    };
    auto ids = Open(Label(58, 40, {Element("text", 1, 1, 20, 6), Element("rectangle", 5, 20, 10, 8)}));
    // A rectangle is selected along with the text, to show that aligning reaches the text alone.
    editor->SelectSet({ids[0], ids[1]}, ids[0]);
    const JsonValue rectangle = At(1);
    // The segments are clicked one after another on the same label, so each round also shows that
    // the choice moves on from the one before.
    for (const Segment& s : segments) {
        SCOPED_TRACE(s.key + "." + s.value);
        UButton* b = panel->Control("editor.property." + s.key + "." + s.value);
        ASSERT_NE(b, nullptr);
        EXPECT_EQ(b->Icon(), std::optional<std::string>(s.icon));
        EXPECT_DOUBLE_EQ(b->WidthValue(), s.width);
        EXPECT_TRUE(b->isEnabled());
        b->click();
        Pump();
        EXPECT_EQ(At(0).Find(s.key)->AsString(), s.value);
        EXPECT_TRUE(b->Selected());
        EXPECT_EQ(At(1), rectangle);
    }
    // Without a text among the selection nothing is there to align.
    editor->Select(ids[1]);
    EXPECT_FALSE(panel->Control("editor.property.horizontalAlignment.left")->isEnabled());
}

TEST_F(InspectorPanelTest, FontsAndTheOrderOfTheTextSection) {
    // The rows of the text section in reading order.
    std::vector<std::string> rows;
    // The section's body is reached from a row known to be in it. Layout items without a widget,
    // such as spacers, are passed over.
    QWidget* body = panel->FieldOf("object.fontSizePt")->Row->parentWidget();
    for (int i = 0; i < body->layout()->count(); ++i) {
        if (QWidget* w = body->layout()->itemAt(i)->widget()) {
            rows.push_back(w->objectName().toStdString());
        }
    }
    EXPECT_EQ(rows, (std::vector<std::string>{
                        "editor.property.text.foreground", "editor.inspector.object.fontSizePt",
                        "editor.property.shrinkToFit", "editor.inspector.object.lineSpacing", "editor.inspector.object.kerningPt",
                        "editor.property.fontFamily", "editor.property.fontName", "editor.property.styles",
                        "editor.property.horizontalAlignment", "editor.property.verticalAlignment",
                        "editor.property.wraps"}));

    JsonValue lacking = Element("text", 1, 1, 20, 6);
    lacking.Set("fontFamily", JsonValue::String("Нет такого шрифта"));
    auto ids = Open(Label(58, 40, {Element("text", 1, 10, 20, 6), lacking}));
    editor->Select(ids[1]);
    const std::string digest = Digest();
    // The family is not installed, so there are no faces to choose from: the click gives an error
    // that names the family and leaves the document alone.
    panel->Control("editor.property.fontName")->click();
    Pump();
    ASSERT_EQ(errors.size(), 1u);
    EXPECT_EQ(errors[0], "Шрифт «Нет такого шрифта» не найден в системе");
    EXPECT_EQ(Digest(), digest);

    // A family picked while the selection changed is dropped.
    editor->SelectSet({ids[0], ids[1]}, ids[0]);
    // The two texts have different families, so the button names neither, and a face cannot be
    // chosen while it is unclear which family it belongs to.
    EXPECT_EQ(panel->Control("editor.property.fontFamily")->Daduz(), "Разные значения");
    EXPECT_FALSE(panel->Control("editor.property.fontName")->isEnabled());
}

// Shrinking the font acts on the selected fixed texts only; its caption clicks it too.
TEST_F(InspectorPanelTest, TheShrinkRowSwitchesFixedTextsOnly) {
    // Three texts that differ in one point: the first shrinks already, the second has no setting,
    // and the third sizes its own frame, so there is nothing for its font to be fitted to.
    JsonValue one = Element("text", 1, 1, 20, 6), two = Element("text", 1, 10, 20, 6),
              automatic = Element("text", 1, 20, 20, 6);
    one.Set("shrinkToFit", JsonValue::Bool(true));
    automatic.Set("frameAuto", JsonValue::Bool(true));
    auto ids = Open(Label(58, 40, {one, two, automatic}));
    UButton* toggle = panel->Control("editor.property.shrinkToFit");
    ASSERT_NE(toggle, nullptr);
    // The caption of the row the toggle sits in.
    UDaduz* caption = nullptr;
    // Climbs from the toggle until some parent has a caption among its children, so the test does
    // not depend on how deeply the row is nested.
    for (QWidget* w = toggle->parentWidget(); w && !caption; w = w->parentWidget()) {
        caption = ChildOf<UDaduz>(*w);
    }
    ASSERT_NE(caption, nullptr);
    EXPECT_EQ(caption->Text(), "Автоподбор размера шрифта");
    editor->SelectSet({ids[2]}, ids[2]);
    EXPECT_FALSE(toggle->isEnabled());
    EXPECT_FALSE(caption->isEnabled());
    QTest::mouseClick(caption, Qt::LeftButton);  // a disabled toggle is not clicked
    Pump();
    // The click on the caption of a disabled row must not slip past the toggle and make an edit.
    EXPECT_EQ(Undos(), 0u);

    // The third text does not count towards the state: the first two disagree, hence mixed, and
    // the row is on because they can be changed.
    editor->SelectSet({ids[0], ids[1], ids[2]}, ids[0]);
    EXPECT_TRUE(toggle->isEnabled());
    EXPECT_TRUE(toggle->Mixed());
    EXPECT_FALSE(toggle->Selected());
    QTest::mouseClick(caption, Qt::LeftButton);
    Pump();
    EXPECT_TRUE(At(0).Find("shrinkToFit")->AsBool());
    EXPECT_TRUE(At(1).Find("shrinkToFit")->AsBool());
    // The text with its own frame size was selected too and still gets no key.
    EXPECT_EQ(At(2).Find("shrinkToFit"), nullptr);
    EXPECT_TRUE(toggle->Selected());
    // Both texts were changed in one edit, so one undo takes back the whole click.
    EXPECT_EQ(Undos(), 1u);
    toggle->click();
    Pump();
    // Turning it off removes the key instead of writing false, so the element is left as if it had
    // never been set.
    EXPECT_EQ(At(0).Find("shrinkToFit"), nullptr);
    EXPECT_EQ(At(1).Find("shrinkToFit"), nullptr);
    EXPECT_FALSE(toggle->Selected());
}

TEST_F(InspectorPanelTest, LabelShapeAndOrientation) {
    Open(Label(58, 40));
    editor->Notify();
    // Finds a segment by its id on each call and gives null when there is none, so no pointer is
    // kept across a refresh.
    auto segment = [&](const char* value) {
        for (UButton* b : panel->OrientationHolder()->findChildren<UButton*>()) {
            if (b->Descriptor().Id() == "editor.daduz.orientation." + WindowKit::Short(value)) {
                return b;
            }
        }
        return static_cast<UButton*>(nullptr);
    };
    ASSERT_NE(segment("landscape"), nullptr);
    EXPECT_TRUE(segment("landscape")->Selected());
    // A typed width decides before anything is applied.
    Type("daduz.widthMM", "30");
    EXPECT_TRUE(segment("portrait")->Selected());
    Key("daduz.widthMM", Qt::Key_Escape);
    EXPECT_TRUE(segment("landscape")->Selected());

    const size_t before = Undos();
    // Choosing the other orientation swaps the sides: 58 × 40 becomes 40 × 58.
    segment("portrait")->click();
    testing_qt::PumpUntil([&] { return Undos() == before + 1; });
    EXPECT_DOUBLE_EQ(Num((*Tree().Find("daduz")), "widthMM"), 40);
    EXPECT_DOUBLE_EQ(Num((*Tree().Find("daduz")), "heightMM"), 58);

    pick = "circle";
    panel->Control("editor.daduz.shape.choose")->click();
    Pump();
    EXPECT_EQ((*Tree().Find("daduz")).Find("shape")->AsString(), "circle");
    // A circle needs equal sides, so the height of 58 comes down to the width of 40; a corner
    // radius has no meaning for it and its field is off.
    EXPECT_DOUBLE_EQ(Num((*Tree().Find("daduz")), "heightMM"), 40);
    EXPECT_EQ(panel->Control("editor.daduz.shape.choose")->Daduz(), "Круг");
    EXPECT_FALSE(FieldOf("daduz.cornerRadiusMM")->isEnabled());
}

// Asks the engine for the element, so it has the defaults a barcode gets when a user adds one; the
// size and value checks in these tests build on them.
JsonValue Barcode(EditorEngineBase& engine, const char* kind, double x, double y) {
    JsonValue e = engine.NewElement(kind);
    e.Set("xMM", JsonValue::Number(x));
    e.Set("yMM", JsonValue::Number(y));
    return e;
}

// Widget names in layout order, which is the reading order of the section; spacers and nested
// layouts have no widget and are skipped.
std::vector<std::string> RowsOf(QWidget* body) {
    std::vector<std::string> rows;
    for (int i = 0; i < body->layout()->count(); ++i) {
        if (QWidget* w = body->layout()->itemAt(i)->widget()) {
            rows.push_back(w->objectName().toStdString());
        }
    }
    return rows;
}

TEST_F(InspectorPanelTest, BarcodeControlsFollowTheSelection) {
    EXPECT_EQ(RowsOf(panel->FieldOf("object.barcodeBarWidthMM")->Row->parentWidget()),
              (std::vector<std::string>{
                  "editor.barcode.kind.row", "editor.property.foreground", "editor.property.barcodeUseCustomSize",
                  "editor.inspector.object.barcodeBarWidthMM", "editor.inspector.object.barcodeBarHeightMM",
                  "editor.inspector.object.barcodeFitMM", "editor.inspector.object.barcodeSpacing",
                  "editor.inspector.object.barcodeBottomOffsetMM", "editor.barcode.reset.holder",
                  "editor.property.showHumanReadable", "editor.barcode.dpi.row", "editor.barcode.status"}));

    Open(Label(58, 40));  // new elements take their defaults from an open document
    JsonValue locked = Barcode(*editor, "code128", 2, 20);
    locked.Set("locked", JsonValue::Bool(true));
    // Opens a second label over the first. The mix covers a plain barcode, a locked one, a text,
    // and the barcode used for the reset below.
    auto ids = Open(Label(58, 40, {Barcode(*editor, "ean13", 2, 2), locked, Element("text", 30, 30, 20, 6),
                                   Barcode(*editor, "code128", 2, 30)}));
    UButton* kind = panel->Control("editor.barcode.kind");
    UButton* reset = panel->Control("editor.barcode.reset");
    QWidget* resetRow = reset->parentWidget();
    struct Case {
        // Indices into ids, followed by what is expected: whether the check is shown, whether the
        // buttons can be used, and the caption of the kind button.
        std::vector<size_t> Selected;
        bool Status;
        bool Enabled;
        std::string Caption;
    };
    const Case cases[] = {
        {{0}, true, true, "EAN-13"},
        {{1}, true, false, "Code 128"},  // locked: shown, not changed
        {{0, 1}, false, false, "—"},
        {{2}, false, false, "—"},
        {{}, false, false, "—"},
    };
    for (const Case& k : cases) {
        std::vector<std::string> chosen;
        for (size_t i : k.Selected) {
            chosen.push_back(ids[i]);
        }
        // The first chosen element is the main one; an empty selection has none, hence the empty
        // optional.
        editor->SelectSet(chosen, chosen.empty() ? std::nullopt : std::optional<std::string>(chosen[0]));
        SCOPED_TRACE(k.Caption);
        EXPECT_EQ(panel->BarcodeStatusStack()->isVisibleTo(panel->Root()), k.Status);
        EXPECT_EQ(kind->isEnabled(), k.Enabled);
        EXPECT_EQ(reset->isEnabled(), k.Enabled);
        // The table names Code 128 in short, and the full title is taken from BarcodePolicy; the
        // other captions are compared as written.
        EXPECT_EQ(kind->Daduz(), k.Caption == "Code 128" ? BarcodePolicy::Title("code128") : k.Caption);
        // None of these barcodes uses custom sizes, so there is nothing to reset and the row stays
        // hidden.
        EXPECT_FALSE(resetRow->isVisibleTo(panel->Root()));
    }

    // "Свои размеры" shows the reset; reset brings the defaults back in one edit.
    editor->Select(ids[3]);
    panel->Control("editor.property.barcodeUseCustomSize")->click();
    Pump();
    ASSERT_TRUE(resetRow->isVisibleTo(panel->Root()));
    // Sets two values apart from their defaults directly in the document, so the reset has
    // something to bring back.
    editor->Edit([&](JsonValue& t) {
        for (JsonValue& e : t.Find("elements")->Items()) {
            if (Id(e) == ids[3]) {
                e.Set("barcodeBarWidthMM", JsonValue::Number(0.5));
                e.Set("barcodeCaptionFontAuto", JsonValue::Bool(false));
            }
        }
    });
    // Counted after that edit, so the comparison below measures the reset alone.
    const size_t before = Undos();
    reset->click();
    Pump();
    EXPECT_EQ(Undos(), before + 1);
    // Null is the default bar width and means that no own value is set, so a reset writes null and
    // not some number.
    EXPECT_TRUE(ById(ids[3])->Find("barcodeBarWidthMM")->IsNull());
    EXPECT_TRUE(ById(ids[3])->Find("barcodeCaptionFontAuto")->AsBool());
}

// The barcode section is there while a barcode is among the selected elements (a locked
// one too: its check stays readable); with none it is not shown, not even with its rows off.
TEST_F(InspectorPanelTest, TheBarcodeSectionShowsOnlyWithABarcodeSelected) {
    Open(Label(58, 40));
    JsonValue locked = Barcode(*editor, "code128", 2, 20);
    locked.Set("locked", JsonValue::Bool(true));
    auto ids = Open(Label(58, 40, {Element("rectangle", 2, 2, 20, 10), Barcode(*editor, "ean13", 2, 2),
                                   locked, Element("text", 30, 30, 20, 6)}));
    // The section as a whole is watched, not its rows: the rows may be off while the section is
    // still shown.
    QWidget* barcode = panel->Section("barcode")->Root();
    const struct {
        const char* name;
        std::vector<size_t> selected;
        bool shown;
    } cases[] = {
        {"a rectangle", {0}, false},
        {"a text", {3}, false},
        {"nothing", {}, false},
        {"a barcode", {1}, true},
        {"a rectangle and a barcode", {0, 1}, true},
        {"a locked barcode", {2}, true},
    };
    for (const auto& k : cases) {
        SCOPED_TRACE(k.name);
        std::vector<std::string> chosen;
        for (size_t i : k.selected)
            chosen.push_back(ids[i]);
        editor->SelectSet(chosen, chosen.empty() ? std::nullopt : std::optional<std::string>(chosen[0]));
        // Visibility is asked relative to the panel's root, so the answer does not depend on
        // whether the window itself is on screen.
        EXPECT_EQ(barcode->isVisibleTo(panel->Root()), k.shown);
        for (const char* other : {"label", "transform", "graphics", "text"})
            EXPECT_TRUE(panel->Section(other)->Root()->isVisibleTo(panel->Root())) << other;
    }
}

TEST_F(InspectorPanelTest, KindButtonChangesTheKindOnce) {
    Open(Label(58, 40));
    auto ids = Open(Label(58, 40, {Barcode(*editor, "ean13", 2, 2)}));
    editor->Select(ids[0]);
    // The value is remembered because a change of kind is expected to carry it over.
    const std::string digits = ById(ids[0])->Find("barcodeValue")->AsString();
    UButton* kind = panel->Control("editor.barcode.kind");
    // Closing the chooser, the same kind and the QR template change nothing.
    for (std::optional<std::string> choice :
         {std::optional<std::string>(), std::optional<std::string>("ean13"), std::optional<std::string>("qrTemplate")}) {
        kindPick = choice;
        const std::string digest = Digest();
        kind->click();
        Pump();
        EXPECT_EQ(Digest(), digest) << choice.value_or("none");
    }
    // The chooser was opened with the same current kind three times, which also shows that none of
    // the choices had changed it in between.
    EXPECT_EQ(kindAsked, (std::vector<std::string>{"ean13", "ean13", "ean13"}));
    kindPick = "qr";
    const size_t before = Undos();
    kind->click();
    // The change finishes later than the click, so the test waits for its undo step; exactly one
    // more is expected.
    testing_qt::PumpUntil([&] { return Undos() == before + 1; });
    EXPECT_EQ(ById(ids[0])->Find("kind")->AsString(), "qr");
    EXPECT_EQ(ById(ids[0])->Find("barcodeValue")->AsString(), digits);
    // A QR code is square, so its sides have to stay in proportion from now on.
    EXPECT_TRUE(ById(ids[0])->Find("keepAspect")->AsBool());
    EXPECT_EQ(kind->Daduz(), BarcodePolicy::Title("qr"));
    EXPECT_TRUE(errors.empty());
}

TEST_F(InspectorPanelTest, BarcodeStatusListsTheProblemsOfTheSelectedBarcode) {
    Open(Label(58, 40));
    // It starts at 50 on a label 58 mm wide, so just 8 mm of it can lie inside.
    JsonValue off = Barcode(*editor, "ean13", 50, 30);  // mostly past the label's edge
    JsonValue turned = Barcode(*editor, "qr", 2, 2);
    turned.Set("rotation", JsonValue::Number(45));
    // Overlapped by a plate of a long name: an issue that takes more than one line.
    auto ids = Open(Label(58, 40,
                          {Barcode(*editor, "qr", 30, 2), off, turned,
                           Element("rectangle", 45, 25, 13, 15, "Плашка с длинным названием")}));
    editor->Select(ids[0]);
    UButton* disclosure = panel->Control("editor.barcode.status.disclosure");
    EXPECT_EQ(panel->BarcodeStatusTitle()->Text(), "Проверка пройдена");
    EXPECT_EQ(panel->Control("editor.barcode.status.icon")->Icon(), "validation-success");
    EXPECT_FALSE(disclosure->isVisibleTo(panel->Root()));
    EXPECT_FALSE(panel->BarcodePrintNote()->isVisibleTo(panel->Root()));

    editor->Select(ids[1]);
    EXPECT_EQ(panel->BarcodeStatusTitle()->Text(), "Штрихкод некорректен");
    EXPECT_EQ(panel->Control("editor.barcode.status.icon")->Icon(), "validation-error");
    ASSERT_TRUE(disclosure->isVisibleTo(panel->Root()));
    // The list starts folded; the issues can still be counted, because findChildren finds hidden
    // widgets too.
    EXPECT_FALSE(panel->BarcodeIssueList()->isVisibleTo(panel->Root()));
    auto issues = panel->BarcodeIssueList()->findChildren<TokenText*>();
    ASSERT_FALSE(issues.empty());
    EXPECT_EQ(issues[0]->objectName().toStdString(), "editor.barcode.status.issue.0");
    // rfind with position 0 looks at the start of the text alone, so this checks for the leading
    // bullet.
    EXPECT_EQ(issues[0]->Text().rfind("• ", 0), 0u);
    EXPECT_EQ(disclosure->Daduz(), BarcodeStatus::Disclosure(static_cast<int64_t>(issues.size()), true));
    disclosure->click();
    Pump();
    EXPECT_TRUE(panel->BarcodeIssueList()->isVisibleTo(panel->Root()));
    EXPECT_EQ(disclosure->Icon(), "chevron-down");
    // Each issue wraps onto whole lines of its own: none is squeezed into one line's height.
    int wrapped = 0, below = -1;
    // Three checks on the layout: an issue is at least as high as its text needs at this width, it
    // starts no higher than the end of the one before, and at least one of them is long enough to
    // wrap, or the first check would prove little.
    for (TokenText* issue : issues) {
        const int line = issue->fontMetrics().lineSpacing();
        EXPECT_GE(issue->height(), issue->heightForWidth(issue->width())) << issue->Text();
        wrapped += issue->heightForWidth(issue->width()) > line;
        EXPECT_GE(issue->y(), below) << issue->Text();
        below = issue->y() + issue->height();
    }
    EXPECT_GT(wrapped, 0) << "no issue long enough to wrap at this width";
    // A refresh of the same barcode keeps the list open; another barcode folds it.
    editor->Notify();
    EXPECT_TRUE(panel->BarcodeIssuesExpanded());
    editor->Select(ids[2]);
    EXPECT_FALSE(panel->BarcodeIssuesExpanded());
    EXPECT_EQ(disclosure->Icon(), "chevron-right");
    // This barcode is turned by 45°, which is not a multiple of 90, so the note on printing
    // appears even though the list is folded.
    ASSERT_TRUE(panel->BarcodePrintNote()->isVisibleTo(panel->Root()));
    EXPECT_EQ(panel->BarcodePrintNote()->Text(), "Под углом, не кратным 90°, штрихи печатаются лесенкой.");
}

TEST_F(InspectorPanelTest, ResolutionMenuAndInfoPopover) {
    Open(Label(58, 40));
    auto ids = Open(Label(58, 40, {Barcode(*editor, "qr", 2, 2), Barcode(*editor, "qr", 30, 2)}));
    editor->Select(ids[0]);
    UButton* dpi = panel->Control("editor.barcode.dpi");
    // No resolution has been chosen, so the button shows the automatic one, 203.
    EXPECT_EQ(dpi->Daduz(), "Авто · 203");
    pick = "600";
    // Choosing a resolution has to count as a change, or views that depend on it would not be
    // refreshed.
    const int before = changes;
    dpi->click();
    testing_qt::PumpUntil([&] { return quality == 600; });
    EXPECT_EQ(picks.back(), "editor.barcode.dpi.menu");
    EXPECT_GT(changes, before);
    EXPECT_EQ(dpi->Daduz(), "600");
    // A choice from outside the menu is dropped without effect, so 600 stays.
    pick = "42";  // not one of the offered resolutions
    dpi->click();
    Pump();
    EXPECT_EQ(quality, 600);

    // The popover's trace records: each press, its opening with where it is, its closing.
    std::vector<std::string> traced;
    // The observer writes into a local of this test and therefore has to be removed again before
    // the test ends, as is done below.
    UiMeasurement::ObserveForTesting([&](const UiTraceRecord& record) {
        // Other parts of the interface may trace as well, so records of other kinds are skipped
        // and the order check sees the popover alone.
        const std::string kind = record.Text("kind");
        if (kind.rfind("barcode-info-", 0) != 0)
            return;
        if (kind == "barcode-info-action")
            traced.push_back(kind + (std::get<bool>(*record.Find("open")) ? " open" : " shut"));
        else
            traced.push_back(kind + (record.Find("bounds") && record.Find("screen") ? " at" : ""));
    });
    UButton* info = panel->Control("editor.barcode.info");
    info->click();
    // A click leaves two records, the press and what came of it, so the waits are for two and then
    // for four.
    testing_qt::PumpUntil([&] { return traced.size() >= 2; });
    Pump();
    ASSERT_NE(panel->BarcodeInfo(), nullptr);
    EXPECT_TRUE(panel->BarcodeInfo()->isVisible());
    auto* body = panel->BarcodeInfo()->findChild<TokenText*>("editor.barcode.info.body");
    ASSERT_NE(body, nullptr);
    EXPECT_EQ(body->Text().rfind("Проверка охватывает значение", 0), 0u);
    info->click();
    testing_qt::PumpUntil([&] { return traced.size() >= 4; });
    Pump();
    EXPECT_EQ(panel->BarcodeInfo(), nullptr);
    UiMeasurement::ObserveForTesting(nullptr);
    // The press is traced with the state before it took effect: shut comes before the opening and
    // open before the closing.
    EXPECT_EQ(traced, (std::vector<std::string>{"barcode-info-action shut", "barcode-info-opened at",
                                                "barcode-info-action open", "barcode-info-closed"}));

    // Escape in the popover closes it and the info button has the keyboard again.
    info->click();
    // Escape is sent to the focused widget, so the test has to wait until the focus has moved into
    // the popover; sent earlier, it would go to whatever had the focus before.
    testing_qt::PumpUntil([&] { return panel->BarcodeInfo() && QApplication::focusWidget() &&
                                       panel->BarcodeInfo()->isAncestorOf(QApplication::focusWidget()); });
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_Escape);
    Pump();
    EXPECT_EQ(panel->BarcodeInfo(), nullptr);
    // Giving the focus back lets a keyboard user go on from where the popover was opened.
    EXPECT_TRUE(info->hasFocus());

    // Another barcode closes it.
    info->click();
    Pump();
    ASSERT_NE(panel->BarcodeInfo(), nullptr);
    // The popover belongs to the barcode it was opened for, so a new selection closes it.
    editor->Select(ids[1]);
    Pump();
    EXPECT_EQ(panel->BarcodeInfo(), nullptr);

    // A change of the interface language refreshes the status; a closed panel hears no more.
    quality = 300;
    UiLanguage::Set("en");
    EXPECT_EQ(dpi->Daduz(), "300");
    // Destroyed before the next change of language: a panel still subscribed would be called after
    // its end.
    panel.reset();
    UiLanguage::Set("ru");
    UiLanguage::ResetForTesting();
}

TEST_F(InspectorPanelTest, LayerRowsSelectHideAndReorder) {
    JsonValue grouped = Element("text", 1, 20, 20, 6, "<b>Надпись</b>");
    grouped.Set("groupID", JsonValue::String(Guid::New().Hyphenated()));
    auto ids = Open(Label(58, 40, {Element("rectangle", 5, 5, 10, 8, "Рамка"), Element("oval", 20, 5, 10, 8, "Круг"),
                                   grouped}));
    editor->Notify();
    // A name from the file is shown as it stands, never as markup.
    EXPECT_EQ(layers->RowButton(0)->Daduz(), "<b>Надпись</b>");
    // Qt reads a tooltip that looks like markup as rich text, so the name is escaped there, while
    // the caption is drawn as it is.
    EXPECT_TRUE(layers->RowButton(0)->toolTip().contains("&lt;b&gt;"));
    ASSERT_EQ(layers->Rows().size(), 3u);
    // Rows run from the top of the stack down, and the document lists elements from the bottom up,
    // so row 0 is the last element.
    EXPECT_EQ(layers->Rows()[0].ElementId, ids[2]);
    // The count is taken now and compared later: a rebuild would replace the buttons and could
    // lose a drag or the focus.
    const int rebuilds = layers->Rebuilds();
    editor->Select(ids[0]);
    editor->Nudge(1, 1);
    EXPECT_EQ(layers->Rebuilds(), rebuilds);  // selection and moves change no row
    // The first element is the lowest in the stack and so stands in the last row.
    EXPECT_TRUE(layers->RowButton(2)->Selected());

    // Shift-click selects the run between the rows.
    QTest::mouseClick(layers->RowButton(0), Qt::LeftButton, Qt::ShiftModifier, QPoint(40, 14));
    // The run goes from row 2, selected before, up to row 0, so three elements are selected in the
    // end.
    testing_qt::PumpUntil([&] { return editor->SelectedIds().size() == 3; });
    EXPECT_EQ(editor->SelectedIds().size(), 3u);

    // The eye hides that element alone, and only its row's look follows: the rows stay.
    UButton* eye = layers->Visibility(1);
    eye->click();
    EXPECT_TRUE(testing_qt::PumpUntil([&] { return layers->Rows()[1].Hidden; }));
    EXPECT_TRUE(ById(ids[1])->Find("hidden")->AsBool());
    // The same button as before the click: the row was updated in place and not made anew.
    EXPECT_EQ(layers->Visibility(1), eye);
    EXPECT_EQ(eye->Icon(), std::optional<std::string>("hidden"));
    EXPECT_FALSE(layers->Visibility(0)->Icon() == std::optional<std::string>("hidden"));
    // So does a name; a lock keeps the rows too.
    editor->Edit([&](JsonValue& tree) { tree.Find("elements")->Items()[1].Set("name", JsonValue::String("Овал")); });
    EXPECT_EQ(layers->RowButton(1)->Daduz(), "Овал");
    layers->Lock(1)->click();
    EXPECT_TRUE(testing_qt::PumpUntil([&] { return layers->Rows()[1].Locked; }));
    EXPECT_EQ(layers->Lock(1)->Icon(), std::optional<std::string>("lock-filled"));
    EXPECT_EQ(layers->Rebuilds(), rebuilds);
    // The lock is taken off again before the rows are dragged.
    editor->Flag("locked", false, ids[1]);

    // Dragging the bottom row onto the top row's upper half brings it to the front.
    editor->Select(std::nullopt);
    UButton* bottom = layers->RowButton(2);
    UButton* top = layers->RowButton(0);
    QPoint start(40, 14);
    QTest::mousePress(bottom, Qt::LeftButton, {}, start);
    // Mouse events go on to the widget that was pressed, so the target is given in the bottom
    // row's own coordinates and lies outside it. Four pixels from the top edge is in the upper
    // half of the target row, which means above it.
    QPoint target = bottom->mapFromGlobal(top->mapToGlobal(QPoint(40, 4)));
    // Built by hand so that it carries the held left button; without that button the move would
    // not count as a drag.
    QMouseEvent move(QEvent::MouseMove, QPointF(target), bottom->mapToGlobal(QPointF(target)), Qt::NoButton,
                     Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(bottom, &move);
    EXPECT_TRUE(layers->Dragging());
    QTest::mouseRelease(bottom, Qt::LeftButton, {}, target);
    testing_qt::PumpUntil([&] { return Order().back() == ids[0]; });
    // The rows changed from 2, 1, 0 to 0, 2, 1 by element index, read from the top; the document
    // holds the reverse, so the dragged element is now last.
    EXPECT_EQ(Order(), (std::vector<std::string>{ids[1], ids[2], ids[0]}));

    // A drop after switching tabs changes nothing.
    const std::vector<std::string> order = Order();
    bottom = layers->RowButton(2);
    QTest::mousePress(bottom, Qt::LeftButton, {}, start);
    QMouseEvent again(QEvent::MouseMove, QPointF(target), bottom->mapToGlobal(QPointF(target)), Qt::NoButton,
                      Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(bottom, &again);
    // The switch falls between press and release: the drag began in one workspace and must not
    // reorder the other.
    workspace = "w2";
    QTest::mouseRelease(bottom, Qt::LeftButton, {}, target);
    Pump();
    EXPECT_EQ(Order(), order);
}

// A list of many layers holds the layer signature once, not once per row: the memory of a
// large label's list grows with its objects, not with their square.
// Each row still acts on its own element.
TEST_F(InspectorPanelTest, ManyLayerRowsHoldOneSignatureAndActOnTheirOwnElements) {
    constexpr size_t kCount = 200;
    std::vector<JsonValue> elements;
    // Names of more than a thousand characters make the signature large enough to stand out from
    // the rest of the memory in use.
    for (size_t i = 0; i < kCount; ++i)
        elements.push_back(Element("rectangle", 1, 1, 2, 2, "Рамка " + std::to_string(i) + " " + std::string(1000, 'x')));
    // mallctl is jemalloc's own function, so finding it in the running program tells that this
    // allocator is in use.
    const bool jemalloc = ::dlsym(RTLD_DEFAULT, "mallctl") != nullptr;
    const size_t before = HeapMemory::InUse();
    auto ids = Open(Label(58, 40, std::move(elements)));
    editor->Notify();
    const size_t after = HeapMemory::InUse();
    // The sizes are unsigned, so a heap that shrank would give a huge number; zero is taken
    // instead.
    const size_t held = after > before ? after - before : 0;
    ASSERT_EQ(layers->Rows().size(), kCount);
    const size_t signature = LayerRows::Signature(workspace, editor->DocumentBase().View()).size();
    // 200 names of over 1000 characters make more than 200,000 bytes. A smaller signature would
    // mean that the names are not in it, and the limit below would say nothing.
    ASSERT_GT(signature, kCount * 1000);
    // One copy per row and closure would be 600 signatures; the document, its rows and
    // their widgets some two dozen.
    if (jemalloc) {  // the only allocator whose count takes in its large blocks
        EXPECT_LT(held, 100 * signature) << held << " bytes held for a signature of " << signature;
    }

    // The rows act on the elements they show, topmost first.
    struct Case {
        const char* name;
        size_t row;
        std::function<void()> act;
        std::function<bool()> done;
    };
    // Row r shows element 199 - r: row 7 is element 192, row 150 is element 49 and row 0 is
    // element 199. Different rows for the actions catch a closure that holds the wrong index.
    const Case cases[] = {
        {"click", 7, [&] { QTest::mouseClick(layers->RowButton(7), Qt::LeftButton, {}, QPoint(40, 14)); },
         [&] { return editor->SelectedIds().size() == 1 && editor->SelectedIds().contains(ids[kCount - 1 - 7]); }},
        {"lock", 150, [&] { layers->Lock(150)->click(); },
         [&] { return ById(ids[kCount - 1 - 150])->Find("locked")->AsBool(); }},
        {"hide", 0, [&] { layers->Visibility(0)->click(); },
         [&] { return ById(ids[kCount - 1])->Find("hidden")->AsBool(); }},
    };
    // c names the case inside this loop and hides the fixture's controls of the same name.
    for (const Case& c : cases) {
        c.act();
        EXPECT_TRUE(testing_qt::PumpUntil(c.done)) << c.name;
        EXPECT_EQ(layers->Rows()[c.row].ElementId, ids[kCount - 1 - c.row]) << c.name;
    }
    // Counts over the whole document, since the checks above look at the expected element alone
    // and would miss a second one changed by the same click.
    size_t locked = 0, hidden = 0;
    for (const std::string& id : ids) {
        const JsonValue* e = ById(id);
        locked += e->Find("locked") && e->Find("locked")->AsBool();
        hidden += e->Find("hidden") && e->Find("hidden")->AsBool();
    }
    EXPECT_EQ(locked, 1u);
    EXPECT_EQ(hidden, 1u);
}

// A name longer than the panel is cut with "…" at the row's accessories: the eye and the
// lock stay inside the panel to be clicked, and the name is shown as plain text.
TEST_F(InspectorPanelTest, ALongLayerNameIsCutAndKeepsItsEyeAndLockInThePanel) {
    const std::string longName(3000, 'W');
    const std::string markup = "<b>" + std::string(1000, 'M') + "</b>";
    auto ids = Open(Label(58, 40, {Element("rectangle", 5, 5, 10, 8, longName), Element("oval", 20, 5, 10, 8, markup),
                                   Element("text", 1, 20, 20, 6, "Круг")}));
    // In a scrolled panel as narrow as the data panel, which never scrolls sideways.
    auto* panel = new QScrollArea(&c->window);
    panel->setWidgetResizable(true);
    // No sideways scrolling, so a row wider than the view would push its eye and lock where they
    // cannot be reached.
    panel->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    panel->setWidget(layers->Root());
    panel->setGeometry(0, 0, 260, 400);
    panel->show();
    editor->Notify();
    ASSERT_EQ(layers->Rows().size(), 3u);
    Pump();
    QWidget* view = panel->viewport();
    // Compares the widget's whole rectangle in the view's coordinates; a widget that is merely
    // partly visible fails.
    const auto inView = [view](QWidget* w) {
        return view->rect().contains(QRect(w->mapTo(view, QPoint(0, 0)), w->size()));
    };
    struct Case {
        size_t row;
        std::string name;
        bool cut;
    };
    // Rows are the reverse of the elements, so the long name, which is the first element, stands
    // in row 2. The short name is the control: it has to be shown in full.
    const Case cases[] = {{2, longName, true}, {1, markup, true}, {0, "Круг", false}};
    for (const Case& c : cases) {
        UButton* row = layers->RowButton(c.row);
        EXPECT_EQ(row->Daduz(), c.name) << c.row;
        EXPECT_TRUE(inView(row)) << c.row;
        for (UButton* accessory : {layers->Visibility(c.row), layers->Lock(c.row)}) {
            EXPECT_TRUE(accessory->isVisible()) << c.row;
            EXPECT_TRUE(inView(accessory)) << c.row;
        }
        (void)row->grab();
        // Read after the grab above has painted the row, so it tells how the caption was really
        // drawn.
        EXPECT_EQ(row->CaptionCut(), c.cut) << c.row;
    }
    // Still reachable: the eye hides the long-named element.
    layers->Visibility(2)->click();
    EXPECT_TRUE(testing_qt::PumpUntil([&] { return ById(ids[0])->Find("hidden")->AsBool(); }));

    // A new stacking order moves the rows with their elements, shown in the panel as before
    // and walked by the keyboard in the order shown; nothing is built again.
    const int rebuilds = layers->Rebuilds();
    UButton* first = layers->RowButton(0);
    UButton* last = layers->RowButton(2);
    editor->Edit([&](JsonValue& tree) {
        auto& items = tree.Find("elements")->Items();
        // Swaps the lowest and the topmost element; the middle one stays in row 1.
        std::swap(items[0], items[2]);
    });
    Pump();
    EXPECT_EQ(layers->Rebuilds(), rebuilds);
    // The button moved with its element: the one that stood in row 2 is now in row 0 and still
    // carries the long name.
    EXPECT_EQ(layers->RowButton(0), last);
    EXPECT_EQ(layers->RowButton(2), first);
    EXPECT_EQ(layers->RowButton(0)->Daduz(), longName);
    const auto shownInOrder = [&] {
        for (size_t row = 0; row < layers->Rows().size(); ++row) {
            EXPECT_TRUE(layers->RowButton(row)->isVisible()) << row;
            EXPECT_TRUE(inView(layers->RowButton(row))) << row;
            EXPECT_TRUE(inView(layers->Visibility(row))) << row;
            // Positions are taken relative to the list's root, because rows may sit in different
            // containers and their own y values could not be compared.
            const int y = layers->RowButton(row)->mapTo(layers->Root(), QPoint()).y();
            if (row > 0)
                EXPECT_GT(y, layers->RowButton(row - 1)->mapTo(layers->Root(), QPoint()).y()) << row;
        }
        // Each row, its eye and its lock, then the next row.
        const auto next = [](QWidget* w) {
            do
                w = w->nextInFocusChain();
            while (w->focusPolicy() == Qt::NoFocus);
            return w;
        };
        for (size_t row = 0; row < layers->Rows().size(); ++row) {
            EXPECT_EQ(next(layers->RowButton(row)), layers->Visibility(row)) << "row " << row;
            EXPECT_EQ(next(layers->Visibility(row)), layers->Lock(row)) << "row " << row;
            if (row + 1 < layers->Rows().size())
                EXPECT_EQ(next(layers->Lock(row)), layers->RowButton(row + 1)) << "row " << row;
        }
    };
    shownInOrder();
    // The moved row's eye still hides its own element.
    layers->Visibility(2)->click();
    EXPECT_TRUE(testing_qt::PumpUntil([&] { return layers->Rows()[2].Hidden; }));
    // Asks the list which element row 2 stands for and then the document, so both have to agree
    // after the move.
    EXPECT_TRUE(ById(layers->Rows()[2].ElementId)->Find("hidden")->AsBool());

    // An element added or removed adds or removes its row alone.
    editor->Edit([&](JsonValue& tree) {
        // Added at the end of the document and therefore on top: it takes row 0 and the others
        // move down by one.
        tree.Find("elements")->Push(Element("rectangle", 30, 30, 5, 5, "Новый"));
    });
    Pump();
    ASSERT_EQ(layers->Rows().size(), 4u);
    EXPECT_EQ(layers->RowButton(0)->Daduz(), "Новый");
    EXPECT_EQ(layers->RowButton(1), last);
    shownInOrder();
    editor->Edit([&](JsonValue& tree) {
        auto& items = tree.Find("elements")->Items();
        // Index 1 of four is the oval in row 2. It goes, and the two rows above it keep their
        // places and their buttons.
        items.erase(items.begin() + 1);
    });
    Pump();
    ASSERT_EQ(layers->Rows().size(), 3u);
    EXPECT_EQ(layers->RowButton(0)->Daduz(), "Новый");
    EXPECT_EQ(layers->RowButton(1), last);
    EXPECT_EQ(layers->Rebuilds(), rebuilds);
    shownInOrder();
    // Many new rows at once (a paste) are laid out in blocks of their own, shown once filled.
    editor->Edit([&](JsonValue& tree) {
        // 70 new elements on top make 73 rows, so the button that stood in row 1 is now in row 71,
        // and row 0 shows the element added last, number 69.
        for (int i = 0; i < 70; ++i)
            tree.Find("elements")->Push(Element("oval", 1, 1, 2, 2, "Точка " + std::to_string(i)));
    });
    Pump();
    ASSERT_EQ(layers->Rows().size(), 73u);
    EXPECT_EQ(layers->RowButton(71), last);
    EXPECT_EQ(layers->Rebuilds(), rebuilds);
    EXPECT_TRUE(layers->RowButton(0)->isVisible());
    EXPECT_EQ(layers->RowButton(0)->Daduz(), "Точка 69");
    editor->Edit([&](JsonValue& tree) {
        auto& items = tree.Find("elements")->Items();
        // Keeps the three lowest elements, which are the ones from before the paste.
        items.resize(3);
    });
    Pump();
    ASSERT_EQ(layers->Rows().size(), 3u);
    shownInOrder();

    // Many edits of many rows in turn (pastes, deletes, moves, new orders): after each the
    // rows stand in the document's order, below one another, and the keyboard walks them so.
    const auto ordered = [&](const std::string& step) {
        // The same promise as shownInOrder, but with ASSERT, so a long list that has gone wrong
        // gives one message instead of hundreds. ASSERT leaves just this lambda, so the caller has
        // to check for a fatal failure itself.
        const JsonValue::Array& items = editor->DocumentBase().View()->Find("elements")->Items();
        ASSERT_EQ(layers->Rows().size(), items.size()) << step;
        int y = -1;
        for (size_t row = 0; row < items.size(); ++row) {
            // Row 0 has to be the last item, row 1 the one before it, and so on down to item 0.
            ASSERT_EQ(layers->Rows()[row].ElementId, items[items.size() - 1 - row].Find("id")->AsString()) << step;
            UButton* button = layers->RowButton(row);
            ASSERT_TRUE(button->isVisible()) << step << " row " << row;
            const int top = button->mapTo(layers->Root(), QPoint()).y();
            ASSERT_GT(top, y) << step << " row " << row;
            // The last pixel line of this row. The next row has to start below it, so the rows may
            // not overlap even by a line.
            y = top + button->height() - 1;
            const auto next = [](QWidget* w) {
                do
                    w = w->nextInFocusChain();
                while (w->focusPolicy() == Qt::NoFocus);
                return w;
            };
            ASSERT_EQ(next(button), layers->Visibility(row)) << step << " row " << row;
            ASSERT_EQ(next(layers->Visibility(row)), layers->Lock(row)) << step << " row " << row;
            if (row + 1 < items.size())
                ASSERT_EQ(next(layers->Lock(row)), layers->RowButton(row + 1)) << step << " row " << row;
        }
    };
    // A fixed seed makes the run repeatable: a step that fails will fail again with the same
    // edits.
    std::mt19937 random(20270103);
    // Counts across the steps, so a pasted element has a name of its own throughout the run.
    int made = 0;
    panel->window()->activateWindow();
    // A widget gets the application's focus while its window is active, and the focus checks in
    // the loop depend on that.
    QApplication::setActiveWindow(panel->window());
    for (int step = 0; step < 60; ++step) {
        const int kind = int(random() % 4);
        // A row that has the keyboard keeps it when it moves to another block.
        const size_t focusedRow = random() % layers->Rows().size();
        const std::string focusedId = layers->Rows()[focusedRow].ElementId;
        layers->RowButton(focusedRow)->setFocus();
        // Notes whether the focus was really taken; where it was not, the check after the edit is
        // left out instead of failing.
        const bool focusable = QApplication::focusWidget() == layers->RowButton(focusedRow);
        editor->Edit([&](JsonValue& tree) {
            auto& items = tree.Find("elements")->Items();
            const size_t n = items.size();
            // A short list is filled up whatever the kind, so the other edits have at least four
            // elements to work on.
            if (kind == 0 || n < 4) {  // a paste of up to 80 at a place
                // From 0 to n, both included, so a paste may also land below the first or above
                // the last element.
                const size_t at = random() % (n + 1);
                const int count = 1 + int(random() % 80);
                std::vector<JsonValue> added;
                for (int i = 0; i < count; ++i)
                    added.push_back(Element("oval", 1, 1, 2, 2, "Новая " + std::to_string(made++)));
                items.insert(items.begin() + long(at), added.begin(), added.end());
            } else if (kind == 1) {  // a delete of a run
                const size_t at = random() % n;
                // At least one, at most 40, and no more than there are from at to the end, so the
                // erased range stays inside the list.
                const size_t count = 1 + random() % std::min<size_t>(n - at, 40);
                items.erase(items.begin() + long(at), items.begin() + long(at + count));
            } else if (kind == 2) {  // one moved to another place
                const size_t from = random() % n, to = random() % n;
                // Copied before the erase, which would destroy it. Afterwards the list has n - 1
                // items, and to is at most n - 1, so the insert position is still valid, at worst
                // the end.
                JsonValue moved = items[from];
                items.erase(items.begin() + long(from));
                items.insert(items.begin() + long(to), std::move(moved));
            } else {  // a new order of a stretch
                const size_t at = random() % n;
                // A stretch of 1 to 50 elements, cut off at the end of the list; a stretch of one
                // changes nothing, and the list has to cope with that too.
                const size_t end = std::min(n, at + 1 + random() % 50);
                std::shuffle(items.begin() + long(at), items.begin() + long(end), random);
            }
        });
        Pump();
        ordered("step " + std::to_string(step) + " kind " + std::to_string(kind));
        // Stops at the first broken step, since the steps after it would build on a state already
        // wrong.
        if (HasFatalFailure())
            return;
        // Looks the element up by id, since its row may have changed. An element deleted in this
        // step matches no row, so nothing is expected of the focus then.
        for (size_t row = 0; focusable && row < layers->Rows().size(); ++row)
            if (layers->Rows()[row].ElementId == focusedId)
                EXPECT_EQ(QApplication::focusWidget(), layers->RowButton(row)) << "step " << step;
    }
    // Sixty mixed edits and still no full rebuild: rows were added, removed and moved in place
    // throughout.
    EXPECT_EQ(layers->Rebuilds(), rebuilds);
    editor->Edit([&](JsonValue& tree) { tree.Find("elements")->Items().resize(3); });
    Pump();
    ASSERT_EQ(layers->Rows().size(), 3u);
    shownInOrder();
    // A click on a moved row selects its own element.
    QTest::mouseClick(layers->RowButton(1), Qt::LeftButton, {}, QPoint(40, 14));
    EXPECT_TRUE(testing_qt::PumpUntil([&] {
        return editor->SelectedIds().size() == 1 &&
               editor->SelectedIds().contains(layers->Rows()[1].ElementId);
    }));
}

TEST_F(InspectorPanelTest, ColourButtonsPreviewLiveAndChangeTheDocumentOnlyWhenConfirmed) {
    JsonValue qr = Element("qr", 30, 5, 10, 10);
    // The QR code gets a text colour of its own, so the test can show that it is left alone; it
    // has no caption line for that colour to apply to.
    qr.Set("barcodeTextColor", JsonReader::Parse(R"({"r": 0, "g": 0, "b": 0, "a": 1})"));
    auto ids = Open(Label(58, 40, {Element("text", 5, 5, 20, 8), Element("ean13", 5, 15, 30, 15), qr}));
    const JsonValue red = JsonReader::Parse(R"({"r": 1, "g": 0, "b": 0, "a": 1})");
    const JsonValue green = JsonReader::Parse(R"({"r": 0, "g": 1, "b": 0, "a": 1})");
    editor->SelectSet(ids, ids[0]);
    UButton* text = panel->Control("editor.property.text.foreground");
    ASSERT_TRUE(text->isEnabled());

    // Live steps, then cancel: no edit, no undo step, the preview gone.
    const std::string digest = Digest();
    const size_t undos = Undos();
    // chosen is still empty, so the popup shows its two colours and then ends as if cancelled.
    liveSteps = {red, green};
    text->click();
    Pump();
    EXPECT_EQ(colourTitles.back(), "Цвет текста");
    EXPECT_EQ(paintShown, (std::vector<bool>{true, true}));
    EXPECT_EQ(Digest(), digest);
    EXPECT_EQ(Undos(), undos);
    // The very scene of the document is back on screen, so the preview left nothing behind.
    EXPECT_EQ(editor->VisibleScene(), editor->CurrentDocument().CurrentScene());

    // Confirmed: one edit; the text's foreground and the linear code's text colour, the QR untouched.
    chosen = green;
    text->click();
    Pump();
    EXPECT_TRUE(errors.empty()) << errors.front();
    // The two live steps ran again before the answer, and still there is one new undo step:
    // previews are not edits.
    EXPECT_EQ(Undos(), undos + 1);
    EXPECT_EQ(*At(0).Find("foreground"), green);
    EXPECT_EQ(*At(1).Find("barcodeTextColor"), green);
    EXPECT_EQ(*At(2).Find("barcodeTextColor"), *qr.Find("barcodeTextColor"));

    // A selection changed while the popup is open drops the colour.
    chosen = red;
    // Runs after the live steps and before the answer, which is the moment when a click elsewhere
    // would change the selection.
    duringPopup = [&] { editor->Select(ids[2]); };
    editor->SelectSet(ids, ids[0]);
    const std::string before = Digest();
    text->click();
    Pump();
    // Dropping the colour matters because the question was about the old selection; red must go
    // neither to that nor to the QR code now selected.
    EXPECT_EQ(Digest(), before);
}

TEST_F(InspectorPanelTest, WithNothingSelectedFillGoesToTheWorkingColour) {
    Open(Label(58, 40, {Element("rectangle", 5, 5, 10, 8)}));
    editor->SelectSet({}, std::nullopt);
    panel->Refresh();
    const JsonValue blue = JsonReader::Parse(R"({"r": 0.18, "g": 0.48, "b": 0.95, "a": 1})");
    chosen = blue;
    liveSteps = {blue};
    const std::string digest = Digest();
    UButton* fill = panel->Control("editor.property.fill");
    ASSERT_TRUE(fill->isEnabled());
    // The fill has a working colour to set when nothing is selected, while the text colour has no
    // target and stays off.
    EXPECT_FALSE(panel->Control("editor.property.text.foreground")->isEnabled());
    fill->click();
    Pump();
    EXPECT_TRUE(paintShown.empty());  // no live preview of working colours
    EXPECT_EQ(Digest(), digest);
    EXPECT_EQ(working.Working("fill"), blue);
    // One step for one confirmed colour; the live step before it was not counted as a change.
    EXPECT_EQ(working.Revision(), 1u);
    // A new element starts with its default fill, and ApplyTo is what puts the chosen colour on
    // it.
    JsonValue rect = editor->NewElement("rectangle");
    working.ApplyTo(rect);
    EXPECT_EQ(*rect.Find("fill"), blue);
}

TEST_F(InspectorPanelTest, ColourAndStyleButtonsSayWhatTheyStandForAndStylesRunTheirCommands) {
    const JsonValue red = JsonReader::Parse(R"({"r": 1, "g": 0, "b": 0, "a": 1})");
    const JsonValue blue = JsonReader::Parse(R"({"r": 0, "g": 0, "b": 1, "a": 1})");
    // The first two rectangles share a fill and the third differs, so pairs of them give either
    // one colour or a mixed one.
    JsonValue a = Element("rectangle", 5, 5, 10, 8), b = Element("rectangle", 20, 5, 10, 8);
    a.Set("fill", red);
    b.Set("fill", red);
    JsonValue other = Element("rectangle", 35, 5, 10, 8);
    other.Set("fill", blue);
    auto ids = Open(Label(58, 40, {a, b, other, Element("text", 1, 20, 20, 6)}));
    UButton* fill = panel->Control("editor.property.fill");
    const auto tip = [&] {
        // Arming a tool in the fixture raises no event, so the panel is refreshed before the
        // tooltip is read.
        panel->Refresh();
        return fill->toolTip().toStdString();
    };
    // The last case repeats the selection of the one before it; the armed tool alone changes the
    // text, since the button then stands for what will be drawn and not for what is selected.
    struct Case {
        const char* name;
        std::vector<std::string> selected;
        std::string armedTool;
        std::string tip;
    } cases[] = {
        {"nothing selected: the working colour", {}, "", "Цвет заливки новых объектов"},
        {"one colour", {ids[0], ids[1]}, "", "Цвет заливки"},
        {"two colours", {ids[0], ids[2]}, "", "Цвет заливки · Разные значения"},
        {"a shape tool armed", {ids[0], ids[2]}, "rectangle", "Цвет заливки новых объектов"},
    };
    for (const Case& c : cases) {
        armed = c.armedTool;
        editor->SelectSet(c.selected, c.selected.empty()
                                          ? std::nullopt
                                          : std::optional<std::string>(c.selected[0]));
        EXPECT_EQ(tip(), c.tip) << c.name;
    }
    // Disarmed again, so the steps below act on the selection.
    armed.clear();

    // The style buttons: the command's title with its key, and the command runs, the typed
    // value applied first.
    editor->Select(ids[3]);
    UButton* bold = panel->Control("editor.property.bold");
    EXPECT_EQ(bold->toolTip().toStdString(),
              "Полужирный (Ctrl+B) · если начертания нет в шрифте, используется имитация");
    EXPECT_EQ(panel->Control("editor.property.strikethrough")->toolTip().toStdString(),
              "Зачёркнутый (Ctrl+Shift+X) · если начертания нет в шрифте, используется имитация");
    // A draft is left pending on purpose. The style button applies it on the way instead of
    // asking, so the command works on a document that holds the typed value.
    Type("object.xMM", "3");
    bold->click();
    Pump();
    EXPECT_EQ(commandsRun, std::vector<std::string>{"bold"});
    EXPECT_EQ(Num(At(3), "xMM"), 3);
    EXPECT_FALSE(panel->DraftPending());
}

}  // namespace
}  // namespace daduz
