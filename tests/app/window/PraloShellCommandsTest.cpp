/*
 * Runs the window's commands the way its menu, keys and buttons do, and checks the label, the
 * settings file and the dialogs that follow. The fixture opens a sample label, hands activation to
 * the window and puts the focus on the canvas, since who has the focus decides where some commands
 * go. Commands are coroutines: Store keeps the result code while the test pumps the event loop.
 * Where a dialog is going to ask something, a timer is set beforehand to press the answer, because
 * the code that opens the dialog may not return until it is answered. Several tests leave a typed,
 * unapplied width in the inspector and check who gets to keep or drop it.
 */
#include "app/window/PraloShell.h"
#include "core/storage/ManagedStore.h"
#include "templates/TemplateLibrary.h"
#include "ui/qt/controls/RecycledRowsPanel.h"

#include <gtest/gtest.h>

#include <QAbstractButton>
#include <QApplication>
#include <QLineEdit>
#include <QTest>
#include <QTimer>
#include <QTemporaryDir>

#include <filesystem>
#include <fstream>
#include <string>

#include "app/commands/AppCommands.h"
#include "app/commands/ValuePicker.h"
#include "core/document/CompleteValues.h"
#include "core/document/Program.h"
#include "core/json/StrictJson.h"
#include "core/json/ValueRules.h"
#include "core/storage/DocumentsHost.h"
#include "core/storage/Paths.h"
#include "editor/StageEditor.h"
#include "ui/model/appearance/InterfaceStyles.h"
#include "ui/model/appearance/MyColorStore.h"
#include "ui/model/windows/MessageDialogs.h"
#include "ui/qt/QtTestSupport.h"
#include "ui/qt/base/InterfaceOwner.h"
#include "ui/qt/base/WidgetBinding.h"
#include "ui/qt/controls/UField.h"
#include "ui/qt/windows/QtDialogWindow.h"

namespace daduz {
namespace {

namespace fs = std::filesystem;
using testing_qt::Pump;
using testing_qt::PumpUntil;

// Gives the test program a data folder and a home folder of its own, removed with this object at
// the end. It has to be set up before Paths is first used, or files would land in the user's
// folders.
class DataRoot final : public ::testing::Environment {
  public:
    void SetUp() override {
        ::setenv("XDG_DATA_HOME", dir_.path().toUtf8().constData(), 1);
        ::setenv("HOME", dir_.path().toUtf8().constData(), 1);
    }

  private:
    QTemporaryDir dir_;
};
// Registers the environment before the tests start; the value itself is of no interest.
const bool kDataRoot = [] {
    ::testing::AddGlobalTestEnvironment(new DataRoot);
    return true;
}();

// Lists the dialogs visible at this moment. Closed ones drop out on the next call, so callers ask
// again each time and do not keep the pointers.
std::vector<QtDialogWindow*> Dialogs() {
    std::vector<QtDialogWindow*> found;
    for (QWidget* w : QApplication::topLevelWidgets())
        if (auto* d = dynamic_cast<QtDialogWindow*>(w); d && d->isVisible())
            found.push_back(d);
    return found;
}

// Writes the command's code to `out` when the task ends. The tests start from -1, so 0 or more
// means finished.
Task<void> Store(Task<int> task, int* out) {
    *out = co_await std::move(task);
}

// One window per test, open on the sample label, with a profile folder of its own where the
// settings and saved colours are written.
class PraloShellCommandsTest : public ::testing::Test {
  protected:
    void SetUp() override {
        Program::LoadCoreDefinitions(DADUZ_BUILD_DIR);
        // As the program's start does: saves report to the host and check complete values.
        DocumentsHost::ResetForTesting();
        DocumentsHost::Configure([](const DiagnosticRecord&) {},
                                 [](const JsonValue& doc) { CompleteValues::Validate(doc); });
        shell = std::make_unique<PraloShell>(dir.path().toStdString() + "/profile");
        shell->resize(1280, 800);
        shell->Show();
        Pump();
        std::ifstream in(std::string(DADUZ_TEST_DATA) + "/labels/shapes.qx", std::ios::binary);
        const std::string bytes{std::istreambuf_iterator<char>(in), {}};
        // The window starts on a fresh document with the sample's content, and Notify brings the
        // views up to date before anything is clicked.
        shell->author().CurrentDocument().New(StrictJson::ParseDocument(bytes), false);
        shell->author().Notify();
        if (shell->Home())
            shell->Home()->close();
        Pump();
        // Offscreen, the closed home window keeps the activation unless it is handed over.
        QApplication::setActiveWindow(shell.get());
        PumpUntil([&] { return shell->isActiveWindow(); });
        // With the focus on the canvas, commands such as undo and delete go to the label. A
        // focused text field would take them as its own.
        shell->CanvasControl()->setFocus();
        Pump();
    }
    void TearDown() override {
        // The window is destroyed while the host is still configured and the profile folder still
        // exists.
        shell.reset();
        DocumentsHost::ResetForTesting();
    }
    size_t Count() const {
        return shell->author().DocumentBase().View()->Find("elements")->Items().size();
    }

    // Types into the label width field over what it showed (kept in `shown`); the field.
    QLineEdit* TypeWidth(const char* text);
    // Filled by TypeWidth, and overwritten by each further call. Tests that type twice copy it or
    // use it first.
    QString shown;

    HeadlessDialogs headless;
    // Makes the parent folder and returns the pattern for the profile's name. It is static because
    // it runs in a member initialiser, before the fixture is complete.
    static QString Runtime() {
        fs::create_directories(Paths::At("runtime"));
        return QString::fromStdString(Paths::At("runtime") + "/test-XXXXXX");
    }
    // The profile is a private folder under the data root.
    QTemporaryDir dir{Runtime()};
    // Declared after `dir`, so the window is also destroyed ahead of its folder if TearDown has
    // not already done it.
    std::unique_ptr<PraloShell> shell;
};

TEST_F(PraloShellCommandsTest, DuplicateInTheSheetLayoutsWindowCopiesItsLayout) {
    const size_t elements = Count();
    // Two levels: the outer optional says whether the window has ended, the inner one holds what
    // it returned, which may be nothing.
    std::optional<std::optional<TemplateWindow::Result>> result;
    // Window and result are passed as parameters because the lambda itself is gone after this
    // statement, while the coroutine goes on until the window closes.
    Start([](PraloShell& s, std::optional<std::optional<TemplateWindow::Result>>& out) -> Task<void> {
        Task<std::optional<TemplateWindow::Result>> choose =
            s.ChooseSheetFormat(s, std::string("avery-6873"));
        out = co_await std::move(choose);
    }(*shell, result));
    TemplateWindow* window = nullptr;
    ASSERT_TRUE(PumpUntil([&] {
        for (QWidget* top : QApplication::topLevelWidgets())
            if (auto* w = dynamic_cast<TemplateWindow*>(top); w && w->isVisible())
                window = w;
        return window != nullptr;
    }));
    // The focus is put on the list of layouts, so the command applies to the row selected there.
    window->Rows()->setFocus();
    Pump();
    int code = -1;
    // The command is given the layouts window as its origin, not the main one, which is how a key
    // pressed there arrives.
    Start(Store(shell->Commands().Invoke("duplicate", window, "key"), &code));
    ASSERT_TRUE(PumpUntil([&] { return code >= 0; }));
    EXPECT_EQ(code, 0);
    // The copy is read from the store itself, so it counts as kept and not merely listed. Exactly
    // one own layout is expected, as the profile is new.
    const std::vector<JsonValue> own = ManagedStore::SnapshotRows(shell->Templates().Store().Index());
    ASSERT_EQ(own.size(), 1u);
    EXPECT_EQ(own[0].Find("name")->AsString(), "Avery 6873 копия");
    EXPECT_EQ(window->Section(), "own");
    // The command went to the window, not to the label behind it.
    EXPECT_EQ(Count(), elements);
    window->Close();
    // The coroutine still holds a reference to `result`, so the test waits for it to end before
    // that local goes away.
    ASSERT_TRUE(PumpUntil([&] { return result.has_value(); }));
}

TEST_F(PraloShellCommandsTest, MenuRowsRunOnTheOpenLabel) {
    const size_t elements = Count();
    ASSERT_GT(elements, 1u);
    // Runs one menu row to its end and returns its code. In the checks below 0 stands for done and
    // 1 for a command that had nothing it could do.
    const auto run = [&](const char* id) {
        int result = -1;
        Start(Store(shell->Commands().Invoke(id, shell.get(), "menu"), &result));
        PumpUntil([&] { return result >= 0; });
        return result;
    };
    EXPECT_EQ(run("duplicate"), 1);  // nothing selected yet
    EXPECT_EQ(run("all"), 0);
    EXPECT_EQ(shell->author().SelectedIds().size(), elements);
    EXPECT_EQ(run("delete-key"), 0);
    EXPECT_EQ(Count(), 0u);
    // The undo brings the elements back. Everything is then selected again before duplicating, so
    // the test does not depend on what undo does to the selection.
    EXPECT_EQ(run("undo"), 0);
    EXPECT_EQ(Count(), elements);
    EXPECT_EQ(run("all"), 0);
    EXPECT_EQ(run("duplicate"), 0);
    EXPECT_EQ(Count(), 2 * elements);
    EXPECT_EQ(run("print"), 1);  // print mode is not built yet
    EXPECT_TRUE(shell->ErrorText().empty());
}

TEST_F(PraloShellCommandsTest, DiagnosticsFromTheMenuShowsItsLinesAndLeavesNothing) {
    int result = -1;
    Start(Store(shell->Commands().Invoke("diagnostics", shell.get(), "menu"), &result));
    QtDialogWindow* shown = nullptr;
    // The checks run before their result is shown, so the dialog gets up to 20 seconds.
    ASSERT_TRUE(PumpUntil([&] {
        for (QtDialogWindow* d : Dialogs())
            if (d->windowTitle().toStdString() == "Диагностика")
                shown = d;
        return shown != nullptr;
    }, 20000));
    EXPECT_EQ(shown->windowTitle().toStdString(), "Диагностика");
    const std::string text = shown->MessageText();
    for (const char* line : {"✓ Сохранение и открытие", "✓ Генерация Code 128", "✓ Генерация QR",
                             "✓ Экспорт PDF", "✓ Папка шаблонов доступна"})
        EXPECT_NE(text.find(line), std::string::npos) << line << " in " << text;
    // The command is still waiting on its dialog; once that is closed it can return its code.
    shown->Close();
    ASSERT_TRUE(PumpUntil([&] { return result >= 0; }));
    EXPECT_EQ(result, 0);
    // The checks write files of their own while they run. None with their prefix may be left
    // anywhere under the data root.
    for (const auto& entry : fs::recursive_directory_iterator(Paths::Root()))
        EXPECT_EQ(entry.path().filename().string().find("diagnostic-"), std::string::npos)
            << entry.path();
}

// A theme chosen from the menu or by its key is the one the next start opens with.
TEST_F(PraloShellCommandsTest, ThemeCommandsKeepTheChosenThemeInTheSettingsFile) {
    const std::string settings = dir.path().toStdString() + "/profile/settings.json";
    // Runs a theme command and then reads the settings file back from disk, so the pair shows both
    // the code and what was really saved.
    const auto run = [&](const char* id) {
        int result = -1;
        Start(Store(shell->Commands().Invoke(id, shell.get(), "menu"), &result));
        PumpUntil([&] { return result >= 0; });
        std::ifstream in(settings, std::ios::binary);
        const std::string text{std::istreambuf_iterator<char>(in), {}};
        // The searched text is 9 characters long, so the value starts at `at + 9`. Five characters
        // are enough for Light, and for Dark they include the closing quote, which is why the
        // table expects it. If the key is missing, the whole text is returned and shows up in the
        // failure message.
        const size_t at = text.find("\"theme\":\"");
        return std::pair{result, at == std::string::npos ? text : text.substr(at + 9, 5)};
    };
    struct Case {
        const char* id;
        const char* shown;
        const char* saved;
    };
    // The rows build on each other: after Dark, the next-theme command gives Light, and the
    // previous-theme command then goes back to Dark.
    const Case cases[] = {{"theme.light", "Light", "Light"}, {"theme.dark", "Dark", "Dark\""},
                          {"theme", "Light", "Light"},       {"theme-previous", "Dark", "Dark\""}};
    for (const Case& c : cases) {
        const auto [result, saved] = run(c.id);
        EXPECT_EQ(result, 0) << c.id;
        EXPECT_EQ(shell->Styles().Theme(), c.shown) << c.id;
        EXPECT_EQ(shell->Settings().theme, c.shown) << c.id;
        EXPECT_EQ(saved, c.saved) << c.id;
    }
}

// The first widget under `root` with the interface id `id`.
template <class T>
T* ById(QObject* root, const std::string& id) {
    // Children are searched by type, and the cast across to InterfaceOwner passes over those that
    // carry no interface id. Null means that no such widget exists.
    for (T* w : root->findChildren<T*>())
        if (auto* owner = dynamic_cast<InterfaceOwner*>(w); owner && owner->Bound().Descriptor().Id() == id)
            return w;
    return nullptr;
}

// Leaves the value typed but not applied, as no Enter is sent. Selecting the old text first makes
// the keys replace it instead of adding to it. Without the field the result is null and `shown`
// keeps its earlier value.
QLineEdit* PraloShellCommandsTest::TypeWidth(const char* text) {
    auto* field = ById<UField>(shell.get(), "editor.inspector.daduz.widthMM");
    if (!field)
        return nullptr;
    QLineEdit* edit = field->LineEditor();
    shown = edit->text();
    edit->setFocus();
    edit->selectAll();
    QTest::keyClicks(edit, text);
    return edit;
}

// Presses the first widget named `id` in a shown dialog once one appears: the inspector
// waits for its popups and questions inside the click that opened them.
void PressWhenShown(const std::string& id, bool* pressed) {
    // Must be called before the click that opens the dialog, since that click may not return until
    // the dialog is answered; the timer fires inside the dialog's own event loop. `pressed` has to
    // outlive the timer, which keeps looking every 20 ms until the button turns up.
    auto* timer = new QTimer;
    QObject::connect(timer, &QTimer::timeout, timer, [timer, id, pressed] {
        for (QtDialogWindow* d : Dialogs())
            if (auto* button = ById<QAbstractButton>(d, id)) {
                // The timer is stopped before the click, because the click can run an event loop
                // of its own and a live timer would press again from inside it.
                timer->deleteLater();
                timer->stop();
                *pressed = true;
                button->click();
                // Leaves at once: the click may have closed or destroyed dialogs that are still in
                // the list being walked.
                return;
            }
    });
    timer->start(20);
}

TEST_F(PraloShellCommandsTest, TheInspectorPicksFromThePopupAndAsksInADialog) {
    auto* shape = ById<QAbstractButton>(shell.get(), "editor.daduz.shape.choose");
    ASSERT_NE(shape, nullptr);
    bool pressed = false;
    // The popup's row for the circle is pressed as soon as it is shown, while the click below is
    // still being handled.
    PressWhenShown(ValuePicker::RowId("editor.daduz.shape.menu", "circle"), &pressed);
    const auto shapeNow = [&] {
        return shell->author().DocumentBase().View()->Find("daduz")->Find("shape")->AsString();
    };
    shape->click();
    // Waits for the document as well as the press, as the new shape may be written a little after
    // the click.
    EXPECT_TRUE(PumpUntil([&] { return pressed && shapeNow() == "circle"; }, 10000)) << shapeNow();
    EXPECT_TRUE(shell->ErrorText().empty()) << shell->ErrorText();

    // A typed value pending: a toolbar button asks in the draft dialog; "Отменить ввод"
    // refills the field and lets the click through.
    QLineEdit* name = TypeWidth("33");
    ASSERT_NE(name, nullptr);
    const QString before = shown;
    auto* rulers = ById<QAbstractButton>(shell.get(), "editor.toolbar.rulers");
    ASSERT_NE(rulers, nullptr);
    // The flag is still true from the shape popup, so it is cleared before it is used for the next
    // dialog.
    pressed = false;
    PressWhenShown("inspector-draft.actions.discard", &pressed);
    rulers->click();
    // The field is refilled once the answer is taken, which may be a moment after the dialog goes.
    EXPECT_TRUE(PumpUntil([&] { return pressed && !Dialogs().size() && name->text() == before; },
                          10000));
    EXPECT_EQ(name->text(), before);
    // The discarded 33 must not have reached the label on its way out.
    EXPECT_NE(ValueRules::N(*shell->author().DocumentBase().View()->Find("daduz"), "widthMM"), 33);
}

TEST_F(PraloShellCommandsTest, TheSavedColoursAreReadOnFirstUseAndKept) {
    const std::string file = dir.path().toStdString() + "/profile/my-colors.json";
    // Opening the window alone creates no colour file; the first saved colour does.
    EXPECT_FALSE(fs::exists(file));
    MyColorStore& colors = shell->MyColors();
    // Both calls have to give the same object, so a colour added through one is seen through the
    // other.
    EXPECT_EQ(&colors, &shell->MyColors());
    EXPECT_TRUE(colors.Colors().empty());
    colors.Add({0.2, 0.4, 0.6, 1});
    ASSERT_TRUE(fs::exists(file));
    // A second window reads what the first saved.
    PraloShell other(dir.path().toStdString() + "/profile");
    // This store has read the file for itself, which shows that Add wrote it at once and not when
    // the first window closes.
    ASSERT_EQ(other.MyColors().Colors().size(), 1u);
    EXPECT_TRUE(MyColorStore::Same(other.MyColors().Colors()[0], {0.2, 0.4, 0.6, 1}));
}

TEST_F(PraloShellCommandsTest, EscapeOutsideTheFieldsDiscardsTypedValues) {
    QLineEdit* edit = TypeWidth("33");
    ASSERT_NE(edit, nullptr);
    const QString before = shown;
    auto* apply = ById<QAbstractButton>(shell.get(), "editor.inspector.apply");
    ASSERT_NE(apply, nullptr);
    // The button becomes visible once a typed value is pending, so this also confirms that the
    // typing was noticed.
    ASSERT_TRUE(PumpUntil([&] { return apply->isVisible(); }));
    // The focus leaves the field, so Escape is handled by the inspector and not by the field's own
    // editing.
    apply->setFocus();
    Pump();
    QTest::keyClick(apply, Qt::Key_Escape);
    EXPECT_TRUE(PumpUntil([&] { return edit->text() == before; })) << edit->text().toStdString();
    // Escape is already a clear answer, so no apply-or-discard question may follow it.
    EXPECT_TRUE(Dialogs().empty());
    EXPECT_NE(ValueRules::N(*shell->author().DocumentBase().View()->Find("daduz"), "widthMM"), 33);
}

// An object command with typed values pending asks the apply-or-discard question first,
// once: "Отмена" stops it with the values kept, "Отменить ввод" drops them and the command
// runs without a second question, even the deletion that would ask on its own.
TEST_F(PraloShellCommandsTest, ObjectCommandsSettleTypedValuesFirstAndAskOnce) {
    const JsonValue* tree = shell->author().DocumentBase().View();
    // The fourth element of the sample label is the one to be deleted. Its id is copied out
    // because later edits may replace the tree.
    const std::string plate = ValueRules::S(tree->Find("elements")->Items()[3], "id");
    shell->author().Select(plate);
    Pump();
    const size_t elements = Count();
    QLineEdit* edit = TypeWidth("33");
    ASSERT_NE(edit, nullptr);
    auto* apply = ById<QAbstractButton>(shell.get(), "editor.inspector.apply");
    ASSERT_TRUE(PumpUntil([&] { return apply->isVisible(); }));
    // Off the field (a field would take the command as its own), still in the inspector.
    apply->setFocus();
    Pump();
    std::vector<std::string> questions;
    // Sends the delete command, answers the question with the given button and returns the code.
    // On the way it notes the text of the dialogs that appear.
    const auto deleteAnswering = [&](const std::string& answer) {
        bool pressed = false;
        PressWhenShown("inspector-draft.actions." + answer, &pressed);
        auto* seen = new QTimer;
        // Looks every 5 ms, more often than the 20 ms of the pressing timer, so a question is seen
        // before it is answered. A text equal to the last one noted is not added again, so one
        // dialog on screen over many ticks counts once.
        QObject::connect(seen, &QTimer::timeout, seen, [&questions] {
            for (QtDialogWindow* d : Dialogs())
                if (questions.empty() || questions.back() != d->MessageText())
                    questions.push_back(d->MessageText());
        });
        seen->start(5);
        int result = -1;
        Start(Store(shell->Commands().Invoke("delete", shell.get(), "menu"), &result));
        EXPECT_TRUE(PumpUntil([&] { return result >= 0; }, 10000));
        // Stopped here, because the timer writes to `questions` and must not go on after the
        // command has ended.
        seen->deleteLater();
        seen->stop();
        EXPECT_TRUE(pressed) << answer;
        return result;
    };
    deleteAnswering("cancel");
    EXPECT_EQ(questions, std::vector<std::string>{"Применить введённые свойства?"});
    EXPECT_EQ(Count(), elements);
    EXPECT_EQ(edit->text(), "33");
    EXPECT_TRUE(Dialogs().empty());

    // Starts a new record for the second round. The single entry expected below shows that the
    // deletion did not ask again.
    questions.clear();
    EXPECT_EQ(deleteAnswering("discard"), 0);
    EXPECT_EQ(questions, std::vector<std::string>{"Применить введённые свойства?"});
    EXPECT_EQ(Count(), elements - 1);
    EXPECT_TRUE(Dialogs().empty());
    // The element is gone and the field no longer shows 33, so the draft was dropped and not
    // carried over.
    EXPECT_NE(edit->text(), "33");
    EXPECT_NE(ValueRules::N(*shell->author().DocumentBase().View()->Find("daduz"), "widthMM"), 33);
}

// Rows that leave the label (the home window) ask too; a command the focused field takes
// as its own does not.
TEST_F(PraloShellCommandsTest, LeavingForTheHomeWindowAsksButTheFieldsOwnUndoDoesNot) {
    QLineEdit* edit = TypeWidth("33");
    ASSERT_NE(edit, nullptr);
    int result = -1;
    // Sent as a key while the field still has the focus. The field undoes its own typing, so there
    // is nothing left to ask about.
    Start(Store(shell->Commands().Invoke("undo", shell.get(), "key"), &result));
    ASSERT_TRUE(PumpUntil([&] { return result >= 0; }));
    EXPECT_TRUE(Dialogs().empty());
    // `shown` is compared before the next TypeWidth overwrites it.
    EXPECT_EQ(edit->text(), shown);

    TypeWidth("34");
    auto* apply = ById<QAbstractButton>(shell.get(), "editor.inspector.apply");
    ASSERT_TRUE(PumpUntil([&] { return apply->isVisible(); }));
    // Moves the focus off the field, so the command below belongs to the window and the pending
    // value has to be settled first.
    apply->setFocus();
    Pump();
    // Asks for the home window and gives the chosen answer. It waits for the command to end, so
    // the checks after it see the final state.
    const auto home = [&](const std::string& answer) {
        bool pressed = false;
        PressWhenShown("inspector-draft.actions." + answer, &pressed);
        int done = -1;
        Start(Store(shell->Commands().Invoke("home", shell.get(), "menu"), &done));
        EXPECT_TRUE(PumpUntil([&] { return done >= 0; }, 10000));
        EXPECT_TRUE(pressed) << answer;
    };
    home("cancel");
    // The cancelled question stops the whole command: no home window is open and the typed 34
    // stays in the field.
    EXPECT_EQ(shell->Home(), nullptr);
    EXPECT_EQ(edit->text(), "34");
    // Applied: the width is written, then the home window shows.
    home("apply");
    EXPECT_NE(shell->Home(), nullptr);
    EXPECT_EQ(ValueRules::N(*shell->author().DocumentBase().View()->Find("daduz"), "widthMM"), 34);
}

}  // namespace
}  // namespace daduz
