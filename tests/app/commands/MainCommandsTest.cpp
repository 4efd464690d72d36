/*
 * Drives editor commands as a running window would: keys are sent to the focused widget and menu
 * requests go through the router. The router asks its owner whether a command can run and then to
 * run it, and the owner passes both on to MainCommands. That object works on the stage fixture's
 * editor or on callbacks supplied by this fixture. Tests then read the label's tree, the log of
 * callbacks and the integer result of a run.
 */
#include "app/commands/MainCommands.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QKeyEvent>
#include <QLineEdit>
#include <QVBoxLayout>

#include "app/commands/AppCommands.h"
#include "editor/EditorTestSupport.h"
#include "ui/model/commands/CommandList.h"
#include "ui/qt/controls/ControlsFixture.h"
#include "ui/qt/controls/UField.h"
#include "ui/qt/windows/QtDialogs.h"

namespace daduz {
namespace {

using namespace testing_controls;
using test::Element;
using test::Label;

// The router's owner in the program is the main window; here it hands everything over.
struct Owner : IApplicationCommandOwner {
    // The overrides below use this pointer unchecked, so it is set before the router is built and
    // must stay valid for as long as the router can call its owner.
    MainCommands* commands = nullptr;
    std::string folder;
    std::vector<AppCommand> DefineCommands() override { return CommandList::Define(); }
    bool CanCommand(const AppCommand& c, QWidget* w, bool key) override {
        return commands->Can(c, w, key);
    }
    Task<void> ExecuteCommand(const AppCommand& c, QWidget* w) override {
        return commands->Execute(c, w);
    }
    bool CancelCommand(QWidget* w, const std::string& s) override { return commands->Cancel(w, s); }
    Task<void> ExecuteRecentMenu(std::string) override { co_return; }
    std::string ProfileFolder() override { return folder; }
};

// Turns a task with a result into one that Start can take. The target is written only when the
// task finishes normally, so a caller can preset -1 and read it as "still running". The task is
// taken by value and so lives in this coroutine's frame.
Task<void> Store(Task<int> task, int* out) {
    *out = co_await std::move(task);
}

// The gate is taken by value so that the coroutine keeps its own copy while it waits; SetResult on
// the test's copy still releases it.
Task<void> WaitFor(CompletionSource<> gate) {
    co_await gate.Wait();
}

Task<void> Done() {
    co_return;
}

// Counts the Escape presses that reach a widget.
struct Escapes : QObject {
    int seen = 0;
    // Returning false lets the event go on to the widget, so counting changes nothing. Releases
    // are not counted, because Press() sends one after each press.
    bool eventFilter(QObject*, QEvent* event) override {
        if (event->type() == QEvent::KeyPress &&
            static_cast<QKeyEvent*>(event)->key() == Qt::Key_Escape)
            ++seen;
        return false;
    }
};

// The co_return is never reached, but it makes this a coroutine, so the error travels in the
// returned task and not out of the callback that created it.
template <class E>
Task<void> Throw(E error) {
    throw error;
    co_return;
}

class MainCommandsTest : public test::StageFixture {
  protected:
    // Builds upwards: controls, dialogs, host callbacks, commands, the owner's pointer and then
    // the router. The host callbacks capture the fixture and read its members when called, which
    // is why the canvas may be created after the commands that ask for it.
    void SetUp() override {
        test::StageFixture::SetUp();
        c = std::make_unique<Controls>("editor");
        dialogs = std::make_unique<QtDialogs>(c->builder);
        c->context.SetDialogHost(dialogs.get());
        owner.folder = Paths::Root() + "/runtime/profile";
        std::filesystem::create_directories(owner.folder);
        MainCommands::Host host;
        host.Builder = &c->builder;
        host.Main = &c->window;
        host.Editor = editor.get();
        host.DocumentOpen = [this] { return editor->DocumentBase().View() != nullptr; };
        host.Canvas = [this] { return canvas; };
        // Looks up the clipboard member at each call, so a test can swap in another outcome
        // without rebuilding the commands.
        host.ClipboardObjects = [this](std::string id) { return clipboard(id); };
        host.DraftPending = [this] { return draft; };
        host.DiscardDraft = [this] {
            draft = false;
            canvasCalls.push_back("discard draft");
        };
        // The inspector's deletion, which would ask about typed values first.
        host.DeleteSelected = [this]() -> Task<void> {
            // This lambda is not a coroutine: the elements are deleted during the call itself, and
            // Done() only supplies a task to await.
            ++deletions;
            editor->Delete();
            return Done();
        };
        commands = std::make_unique<MainCommands>(host);
        owner.commands = commands.get();
        router = std::make_unique<AppCommands>(owner, c->builder);
        c->builder.SetRouter(router.get());
        c->builder.AttachWindow(c->window);
        auto* layout = new QVBoxLayout(&c->window);
        field = new QLineEdit(&c->window);
        canvas = new QWidget(&c->window);
        canvas->setFocusPolicy(Qt::StrongFocus);
        canvas->setMinimumSize(200, 100);
        layout->addWidget(field);
        layout->addWidget(canvas);
        c->ShowActive();
        ids = Open(Label(58, 40, {Element("rectangle", 5, 5, 10, 10),
                                  Element("oval", 20, 5, 10, 10)}));
    }
    // Undoes SetUp from the top down. The builder lets go of the router before it is destroyed,
    // and the router goes before the commands it reaches through the owner. The base fixture comes
    // last, because the host holds a plain pointer to its editor.
    void TearDown() override {
        c->builder.SetRouter(nullptr);
        router.reset();
        commands.reset();
        c->context.SetDialogHost(nullptr);
        dialogs.reset();
        c.reset();
        test::StageFixture::TearDown();
    }
    // Sends the press and release to the window's focus widget, or to the window when nothing in
    // it has focus. sendEvent delivers at once; the Pump afterwards lets a task started by the key
    // go on.
    void Press(int key, Qt::KeyboardModifiers mods = {}) {
        QWidget* to = c->window.focusWidget() ? c->window.focusWidget() : &c->window;
        QKeyEvent press(QEvent::KeyPress, key, mods);
        QApplication::sendEvent(to, &press);
        QKeyEvent release(QEvent::KeyRelease, key, mods);
        QApplication::sendEvent(to, &release);
        Pump();
    }
    // Gives 0 for a run that is done, 1 for refused, 2 for cancelled and 3 for failed, or -1 when
    // the run has not ended within the wait. The task writes into a local variable, so use this
    // only for runs that end by themselves. A run that waits for a dialog or a gate is started
    // with Store and a variable of the test's own.
    int Invoke(const std::string& id) {
        int result = -1;
        Start(Store(router->Invoke(id, &c->window, "menu"), &result));
        PumpUntil([&] { return result >= 0; }, 2000);
        return result;
    }
    size_t Count() const { return test::Elements(Tree()).Items().size(); }

    std::unique_ptr<Controls> c;
    std::unique_ptr<QtDialogs> dialogs;
    Owner owner;
    std::unique_ptr<MainCommands> commands;
    std::unique_ptr<AppCommands> router;
    QLineEdit* field = nullptr;
    QWidget* canvas = nullptr;
    std::vector<std::string> ids;
    bool draft = false;
    int deletions = 0;
    std::vector<std::string> canvasCalls;
    std::function<Task<void>(std::string)> clipboard = [](std::string) -> Task<void> {
        co_return;
    };
};

TEST_F(MainCommandsTest, KeysOnTheCanvasSelectDeleteUndoAndNudge) {
    canvas->setFocus();
    Pump();
    Press(Qt::Key_A, Qt::ControlModifier);
    EXPECT_EQ(editor->SelectedIds().size(), 2u);
    const double y = At(0).Find("yMM")->ToDouble().value();
    Press(Qt::Key_Up, Qt::ShiftModifier);
    // With Shift a step is 1, so y goes from 5 to 4; without it the step is 0.1, so x goes from 5
    // to 4.9.
    EXPECT_NEAR(At(0).Find("yMM")->ToDouble().value(), y - 1, 1e-9);
    Press(Qt::Key_Left);
    EXPECT_NEAR(At(0).Find("xMM")->ToDouble().value(), 4.9, 1e-9);
    Press(Qt::Key_Delete);
    EXPECT_EQ(Count(), 0u);
    Press(Qt::Key_Z, Qt::ControlModifier);
    // One undo brings back both elements, so deleting a selection is a single step in the history,
    // and one redo removes both again.
    EXPECT_EQ(Count(), 2u);
    Press(Qt::Key_Z, Qt::ControlModifier | Qt::ShiftModifier);
    EXPECT_EQ(Count(), 0u);
}

TEST_F(MainCommandsTest, AFocusedFieldKeepsItsKeys) {
    field->setText("абв");
    field->setFocus();
    field->setCursorPosition(3);
    Pump();
    Press(Qt::Key_A, Qt::ControlModifier);
    EXPECT_EQ(field->selectedText().toStdString(), "абв");
    EXPECT_TRUE(editor->SelectedIds().empty());
    // Bare keys stay with the field: no tool, no delete of label objects.
    editor->SelectSet({ids[0]}, ids[0]);
    // An element is selected at this point, so a Delete that got past the field would bring the
    // count down to 1.
    Press(Qt::Key_Delete);
    EXPECT_EQ(Count(), 2u);
    // The menu's delete deletes a whole emoji in the field.
    field->setText(QString::fromUtf8("x👍🏽"));
    field->setCursorPosition(field->text().size());
    // The emoji is a thumb and a skin tone, two surrogate pairs, so the text is five UTF-16 units
    // long with the cursor at 5. The command has to remove four units at once; taking one unit or
    // one code point would leave part of the emoji behind.
    EXPECT_EQ(Invoke("delete-key"), 0);
    EXPECT_EQ(field->text().toStdString(), "x");
    EXPECT_EQ(Count(), 2u);
}

// The text typed on the canvas sits inside the canvas: its keys are typing, not the
// canvas's nudges, deletes and panning.
TEST_F(MainCommandsTest, ATextInputOnTheCanvasKeepsItsKeys) {
    auto* typing = new QWidget(canvas);
    typing->setFocusPolicy(Qt::StrongFocus);
    // The property is what marks this bare QWidget as a text input, so the test needs no real text
    // editor.
    typing->setProperty(UField::kTextInputProperty, true);
    typing->show();
    editor->SelectSet({ids[0]}, ids[0]);
    typing->setFocus();
    Pump();
    // The digest is taken of the whole tree, so a moved, deleted or added element would show up in
    // one comparison.
    const std::string before = ValueRules::Digest(Tree());
    // Left, Up and Delete do change the label when the canvas itself has the focus, as the first
    // test shows.
    for (const int key : {int(Qt::Key_Left), int(Qt::Key_Up), int(Qt::Key_Delete), int(Qt::Key_Backspace),
                          int(Qt::Key_Space), int(Qt::Key_T)}) {
        Press(key);
    }
    EXPECT_EQ(ValueRules::Digest(Tree()), before);
}

TEST_F(MainCommandsTest, RunsEndDoneRefusedCancelledOrFailed) {
    canvas->setFocus();
    Pump();
    editor->SelectSet({ids[0], ids[1]}, ids[0]);
    EXPECT_EQ(Invoke("group"), 0);
    EXPECT_EQ(Invoke("distribute.x"), 1);  // two elements
    // An unknown, an empty and a very long id must end as an ordinary refusal, without an
    // exception.
    for (const std::string& bad : {std::string("no-such"), std::string(), std::string(10'000, 'x')}) {
        EXPECT_EQ(Invoke(bad), 1);
    }
    clipboard = [](std::string) { return Throw(OperationCancelled()); };
    EXPECT_EQ(Invoke("copy"), 2);
    // A run that ends by an exception must free the runner too, or later commands would be
    // refused.
    EXPECT_FALSE(commands->Runner().Busy());
    clipboard = [](std::string) { return Throw(std::runtime_error("сбой")); };
    // Not started through Invoke(): this run stays open until its dialog is closed, so the test
    // has to go on while the result is still -1.
    int failed = -1;
    Start(Store(router->Invoke("copy", &c->window, "menu"), &failed));
    // The failure is shown over the window until the user closes it.
    QWidget* dialog = nullptr;
    // Takes a visible top-level widget other than the main window to be the failure dialog.
    PumpUntil([&] {
        for (QWidget* w : QApplication::topLevelWidgets())
            if (w != &c->window && w->isVisible())
                dialog = w;
        return dialog != nullptr;
    }, 2000);
    ASSERT_NE(dialog, nullptr);
    dialog->close();
    PumpUntil([&] { return failed >= 0; }, 2000);
    EXPECT_EQ(failed, 3);
    EXPECT_FALSE(commands->Runner().Busy());

    // While one run waits, another command runs nothing.
    CompletionSource<> gate;
    clipboard = [gate](std::string) { return WaitFor(gate); };
    int first = -1;
    Start(Store(router->Invoke("copy", &c->window, "menu"), &first));
    Pump();
    EXPECT_TRUE(commands->Runner().Busy());
    const size_t before = Count();
    // The second command is refused at once and not queued: it returns 1 while the first is still
    // waiting, and no element is added.
    EXPECT_EQ(Invoke("duplicate"), 1);
    EXPECT_EQ(Count(), before);
    gate.SetResult();
    PumpUntil([&] { return first >= 0; }, 2000);
    EXPECT_EQ(first, 0);
}

TEST_F(MainCommandsTest, EscapeEndsTheFirstThingGoingOnAndDeleteGoesThroughTheInspector) {
    bool inlineText = false, armed = false, ongoing = false;
    // The callbacks refer to local variables of this test, so no key may reach the commands once
    // the test body has ended.
    MainCommands::CanvasKeys keys;
    keys.Inline = [&] { return inlineText; };
    keys.EndInline = [&] {
        inlineText = false;
        canvasCalls.push_back("end inline");
    };
    keys.Armed = [&] { return armed; };
    keys.Ongoing = [&] { return ongoing; };
    keys.Disarm = [&] {
        armed = false;
        canvasCalls.push_back("disarm");
    };
    keys.StopPanning = [&] { canvasCalls.push_back("stop panning"); };
    commands->SetCanvasKeys(keys);
    Escapes reached;
    canvas->installEventFilter(&reached);
    canvas->setFocus();
    Pump();
    editor->SelectSet({ids[0]}, ids[0]);
    // Each row leaves the states that come later switched on, which proves the order: with all
    // four on, only "end inline" is called. The order tested is inline text, armed tool, draft,
    // ongoing action, which differs from the order of the fields.
    struct Step {
        const char* name;
        bool inlineText, armed, ongoing, draft;
        std::vector<std::string> calls;
        // The last two rows make the same calls, "stop panning" and "disarm". They differ only
        // here: Escape is used up while something is ongoing and reaches the canvas when nothing
        // is.
        bool reachesCanvas;
    } steps[] = {
        {"text edited in place first", true, true, true, true, {"end inline"}, false},
        {"then the armed tool", false, true, true, true, {"disarm"}, false},
        {"then the draft", false, false, true, true, {"discard draft"}, false},
        {"then a drag, a guide or the rotate tool",
         false,
         false,
         true,
         false,
         {"stop panning", "disarm"},
         false},
        {"nothing going on: the key goes on",
         false,
         false,
         false,
         false,
         {"stop panning", "disarm"},
         true},
    };
    for (const Step& step : steps) {
        // The flags are set anew for each row, because the callbacks of the row before may have
        // cleared them.
        inlineText = step.inlineText;
        armed = step.armed;
        ongoing = step.ongoing;
        draft = step.draft;
        canvasCalls.clear();
        const int before = reached.seen;
        Press(Qt::Key_Escape);
        EXPECT_EQ(canvasCalls, step.calls) << step.name;
        EXPECT_EQ(reached.seen - before, step.reachesCanvas ? 1 : 0) << step.name;
    }
    EXPECT_EQ(editor->SelectedIds().size(), 1u);  // Escape leaves the selection alone

    // Both delete commands go to the inspector's deletion.
    EXPECT_EQ(Invoke("delete"), 0);
    // The first element is already gone, so the second is selected to give the Delete key
    // something to remove. The menu command and the key then account for one deletion each.
    editor->SelectSet({ids[1]}, ids[1]);
    Press(Qt::Key_Delete);
    EXPECT_EQ(deletions, 2);
    EXPECT_EQ(Count(), 0u);
    canvas->removeEventFilter(&reached);
}

}  // namespace
}  // namespace daduz
