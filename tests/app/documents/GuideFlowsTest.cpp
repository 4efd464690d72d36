/*
 * Drives the guide commands, menus and dialogs through a shell window and checks what they leave
 * in the label's tree and on the canvas. The fixture opens a private copy of a sample label; the
 * tests then reach the flows through menu commands, menu rows or a direct call. Flows are
 * coroutines, so a test starts one, pumps the Qt event loop until a dialog appears or a flag is
 * set, and only then looks at the result. A digest of the whole tree, taken before and after,
 * shows that a refused step changed nothing.
 */
#include "app/window/GuideFlows.h"

#include <gtest/gtest.h>

#include <QAction>
#include <QApplication>
#include <QContextMenuEvent>
#include <QTimer>
#include <QImage>
#include <QMenu>
#include <QPointer>
#include <QTemporaryDir>

#include <filesystem>
#include <functional>
#include <string>

#include "app/authoring/GuideLayoutWindow.h"
#include "app/canvas/PaperCanvas.h"
#include "app/commands/AppCommands.h"
#include "app/documents/ShellDocuments.h"
#include "app/window/ObjectFlows.h"
#include "app/window/ShellObjects.h"
#include "app/window/ShellGuides.h"
#include "authoring/GuideRules.h"
#include "core/document/Program.h"
#include "core/json/ValueRules.h"
#include "core/storage/DocumentsConfiguration.h"
#include "core/storage/DocumentsHost.h"
#include "core/storage/Paths.h"
#include "editor/StageEditor.h"
#include "ui/model/windows/MessageDialogs.h"
#include "ui/qt/QtTestSupport.h"
#include "ui/qt/controls/UButton.h"
#include "ui/qt/controls/UField.h"
#include "ui/qt/windows/QtDialogWindow.h"

namespace daduz {
namespace {

// The texts as the user reads them, written out: a changed text fails here.
const std::string kLimitMessageText =
    "В документе уже 1 000 направляющих. Удалите ненужную направляющую, чтобы добавить новую.";

namespace fs = std::filesystem;
using testing_qt::Pump;
using testing_qt::PumpUntil;

// Points the data folders at a temporary directory for the whole run, so the tests do not touch
// the user's own profile.
class DataRoot final : public ::testing::Environment {
  public:
    // The variables are set before the storage is configured, so that paths derived from them
    // during configuration land in the temporary folder. The check below keeps the configuration
    // from being made twice.
    void SetUp() override {
        ::setenv("XDG_DATA_HOME", dir_.path().toUtf8().constData(), 1);
        ::setenv("HOME", dir_.path().toUtf8().constData(), 1);
        if (!DocumentsHost::Configured())
            DocumentsConfiguration::Configure();
    }

  private:
    // Removed with this object, which googletest owns and deletes at the end of the run, so the
    // folder outlasts the fixtures.
    QTemporaryDir dir_;
};
// Registered while static objects are initialised, before the tests run. The bool exists only to
// give the lambda a place to run; googletest takes ownership of the environment.
const bool kDataRoot = [] {
    ::testing::AddGlobalTestEnvironment(new DataRoot);
    return true;
}();

// Runs a flow to its end and turns a thrown std::exception into text. The flag is set after the
// catch, so a waiting test wakes up on failure too and can compare the message. Both pointers must
// stay valid until the flow ends.
Task<void> Keep(Task<void> task, bool* done, std::string* failure) {
    try {
        co_await std::move(task);
    } catch (const std::exception& e) {
        *failure = e.what();
    }
    *done = true;
}

// Null when no visible dialog has exactly this title, which lets callers poll it and also use it
// to assert that no dialog opened.
QtDialogWindow* Dialog(const std::string& title) {
    for (QWidget* w : QApplication::topLevelWidgets())
        if (auto* d = dynamic_cast<QtDialogWindow*>(w);
            d && d->isVisible() && d->windowTitle().toStdString() == title)
            return d;
    return nullptr;
}

// Searches the whole subtree by the descriptor's id, not by Qt's objectName; null when nothing
// matches.
template <class T>
T* Named(QWidget* root, const std::string& id) {
    for (T* w : root->findChildren<T*>())
        if (w->Descriptor().Id() == id)
            return w;
    return nullptr;
}

class GuideFlowsTest : public ::testing::Test {
  protected:
    void SetUp() override {
        Program::LoadCoreDefinitions(DADUZ_BUILD_DIR);
        // The extensions are shared by all shells, so they are installed just for the construction
        // of this one and put back right after. Without the copy, installs would carry over from
        // test to test.
        const PraloShell::Extensions saved = PraloShell::Extend();
        ShellObjects::Install(PraloShell::Extend());
        ShellDocuments::Install(PraloShell::Extend());
        ShellGuides::Install(PraloShell::Extend());
        shell = std::make_unique<PraloShell>(dir.path().toStdString() + "/profile");
        PraloShell::Extend() = saved;
        shell->resize(1280, 800);
        shell->Show();
        Pump();
        label = dir.path().toStdString() + "/shapes.qx";
        // The tests edit the label, so they work on a copy and the shared test data stays as it
        // is.
        fs::copy_file(std::string(DADUZ_TEST_DATA) + "/labels/shapes.qx", label);
        bool done = false;
        std::string failure;
        // These locals hide the members of the same name, leaving the members free for flows that
        // open dialogs.
        Start(Keep(shell->OpenDocument(label), &done, &failure));
        ASSERT_TRUE(PumpUntil([&] { return done; }));
        ASSERT_EQ(failure, "");
        canvas = dynamic_cast<PaperCanvas*>(shell->CanvasControl());
        ASSERT_NE(canvas, nullptr);
        if (shell->Home())
            shell->Home()->close();
        Pump();
    }
    // A test that stopped at a failed assertion may leave a dialog open with its flow waiting.
    // Closing the dialogs and pumping lets such flows finish while the shell still exists; the
    // last pump handles what its destruction queued.
    void TearDown() override {
        for (QWidget* w : QApplication::topLevelWidgets())
            if (auto* d = dynamic_cast<QtDialogWindow*>(w); d && d->isVisible())
                d->Close();
        Pump();
        shell.reset();
        Pump();
    }
    const JsonValue& Root() const { return *shell->author().DocumentBase().View(); }
    const JsonValue::Array& Guides() const { return Root().Find("guides")->Items(); }
    std::string Digest() const { return ValueRules::Digest(Root()); }
    // A guide command of the menu bar, to its end.
    std::string Command(const std::string& id) {
        // Minus one means "not finished yet", so the wait ends at any real result. Zero becomes an
        // empty string; any other value, or a wait that ran out, becomes "refused".
        int result = -1;
        Start([](Task<int> task, int* out) -> Task<void> { *out = co_await std::move(task); }(
            shell->Commands().Invoke(id, shell.get(), "menu"), &result));
        PumpUntil([&] { return result >= 0; });
        return result == 0 ? "" : "refused";
    }
    // Starts a flow that opens a dialog; the dialog once it is on screen.
    QtDialogWindow* Open(Task<void> flow, const std::string& title) {
        // Uses the members, since the flow goes on after this function returns and Keep still
        // writes to them. Press waits on the same flag, so one such flow can be followed at a
        // time.
        done = false;
        failure.clear();
        Start(Keep(std::move(flow), &done, &failure));
        QtDialogWindow* found = nullptr;
        PumpUntil([&] { return (found = Dialog(title)) != nullptr; }, 3000);
        return found;
    }
    // Belongs after Open: it clicks and then waits for the flow that Open started, so the tree can
    // be checked as soon as it returns.
    void Press(QtDialogWindow* dialog, const std::string& button) {
        UButton* b = Named<UButton>(dialog, button);
        ASSERT_NE(b, nullptr) << button;
        b->click();
        ASSERT_TRUE(PumpUntil([&] { return done; }, 3000));
    }
    // The canvas pixel nearest to a point 30 mm across and yMM down the label, wherever the view
    // has scrolled or zoomed to.
    QPoint OnGuide(double yMM) {
        const auto p = canvas->View().ToScreen(30, yMM);
        return QPoint(int(std::lround(p.X)), int(std::lround(p.Y)));
    }

    // QTemporaryDir does not create missing parent folders, so "runtime" is made first. Declared
    // before the shell, the folder is also destroyed after it.
    QTemporaryDir dir{[] {
        fs::create_directories(Paths::At("runtime"));
        return QString::fromStdString(Paths::At("runtime") + "/guides-XXXXXX");
    }()};
    HeadlessDialogs headless;
    std::unique_ptr<PraloShell> shell;
    // Taken from the shell in SetUp and not owned here; not to be used once the shell is reset.
    PaperCanvas* canvas = nullptr;
    std::string label;
    bool done = false;
    std::string failure;
};

TEST_F(GuideFlowsTest, MenuCommandsToggleLockAndClearInOneUndoableEditEach) {
    ASSERT_EQ(Guides().size(), 1u);
    EXPECT_EQ(Command("guide.visible"), "");
    EXPECT_FALSE(GuideRules::Visible(Root()));
    EXPECT_EQ(Command("guide.visible"), "");
    EXPECT_TRUE(GuideRules::Visible(Root()));

    // Locked: clearing is refused by the menu bar and does nothing as an action.
    EXPECT_EQ(Command("guide.locked"), "");
    EXPECT_TRUE(GuideRules::Locked(Root()));
    EXPECT_FALSE(shell->CanCommand(*shell->Commands().Commands().Find("guide.clear"), shell.get(), false));
    const std::string locked = Digest();
    bool finished = false;
    std::string error;
    // Calls the flow directly, past the menu bar's check, so the refusal has to come from the flow
    // itself.
    Start(Keep(GuideFlows::Execute(ShellGuides::Owner(*shell), "clear"), &finished, &error));
    PumpUntil([&] { return finished; });
    EXPECT_EQ(Digest(), locked);
    EXPECT_EQ(Command("guide.locked"), "");
    EXPECT_EQ(Command("guide.clear"), "");
    EXPECT_EQ(Guides().size(), 0u);
    // A single undo brings the guide back, which shows that clearing was one edit.
    shell->author().CurrentDocument().Undo();
    EXPECT_EQ(Guides().size(), 1u);

    // Smart guides are the canvas's and the settings', not the label's.
    const std::string before = Digest();
    const bool smart = shell->Canvas().Smart;
    EXPECT_EQ(Command("guide.smart"), "");
    EXPECT_NE(shell->Canvas().Smart, smart);
    EXPECT_EQ(canvas->View().SmartGuides(), shell->Canvas().Smart);
    EXPECT_EQ(shell->Settings().smart, shell->Canvas().Smart);
    EXPECT_EQ(Digest(), before);
}

TEST_F(GuideFlowsTest, TheCanvasDrawsTheGuidesAsTheyAreNow) {
    // Just left of the label, where a horizontal guide crosses the desk.
    const auto pixel = [&](double yMM) {
        // Two millimetres left of the label's edge, so the label's own content cannot colour the
        // sample. Rounding down picks the pixel that contains the point.
        const auto at = canvas->View().ToScreen(-2, yMM);
        const QPoint p(int(std::floor(at.X)), int(std::floor(at.Y)));
        // The part on screen, whose corner lands at the image's corner.
        Pump();
        const QRect shown = canvas->visibleRegion().boundingRect();
        QImage frame(shown.size(), QImage::Format_RGB32);
        frame.fill(Qt::black);
        canvas->render(&frame, QPoint(), QRegion(shown));
        return frame.pixel(p - shown.topLeft());
    };
    Pump();
    // Reference colours taken while the guide is at 20: one with a guide, one without. The later
    // frames are compared with them, so the test needs no fixed colour values.
    const QRgb at20 = pixel(20), empty30 = pixel(30);
    // Moved, hidden, shown again: each frame follows the label, never an older drawing.
    shell->author().Edit([](JsonValue& tree) {
        tree.Find("guides")->Items()[0].Set("positionMM", JsonValue::Number(30));
    });
    const QRgb empty20 = pixel(20), at30 = pixel(30);
    EXPECT_NE(at20, empty20);
    EXPECT_NE(at30, empty30);
    EXPECT_EQ(Command("guide.visible"), "");
    EXPECT_EQ(pixel(30), empty30);
    EXPECT_EQ(Command("guide.visible"), "");
    EXPECT_EQ(pixel(30), at30);
    EXPECT_EQ(pixel(20), empty20);
}

TEST_F(GuideFlowsTest, TheToolbarMenuShowsTheSwitchesAndRunsItsRows) {
    const auto rows = [&](QMenu* menu) {
        std::map<std::string, std::pair<bool, bool>> out;  // enabled, checked
        for (QAction* a : menu->actions())
            if (!a->isSeparator())
                out[a->objectName().toStdString().substr(std::string("editor.guides.").size())] = {
                    a->isEnabled(), a->isChecked()};
        return out;
    };
    // With no guide selected, the "delete" row is expected to be off below.
    canvas->Gesture().SelectGuide(std::nullopt);
    QMenu* menu = GuideFlows::OpenMenu(ShellGuides::Owner(*shell));
    ASSERT_NE(menu, nullptr);
    using Row = std::pair<bool, bool>;
    const bool smart = shell->Canvas().Smart;
    EXPECT_EQ(rows(menu), (std::map<std::string, Row>{{"visible", {true, true}},
                                                      {"locked", {true, false}},
                                                      {"smart", {true, smart}},
                                                      {"new", {true, false}},
                                                      {"layout", {true, false}},
                                                      {"delete", {false, false}},
                                                      {"clear", {true, false}}}));
    // A row acts on the label it was opened for.
    menu->findChild<QAction*>("editor.guides.visible")->trigger();
    ASSERT_TRUE(PumpUntil([&] { return !GuideRules::Visible(Root()); }, 2000));
    // After another edit the rows of an old menu do nothing.
    menu = GuideFlows::OpenMenu(ShellGuides::Owner(*shell));
    ASSERT_NE(menu, nullptr);
    // The edit has nothing to do with guides: any change to the label since the menu opened is
    // enough to make its rows stale.
    shell->author().Edit([](JsonValue& tree) { tree.Set("title", JsonValue::String("другая")); });
    const std::string edited = Digest();
    // The menu may be deleted once a row was triggered; the QPointer then turns null and the close
    // below is skipped.
    QPointer<QMenu> open(menu);
    menu->findChild<QAction*>("editor.guides.clear")->trigger();
    Pump();
    EXPECT_EQ(Digest(), edited);
    if (open)
        open->close();
}

TEST_F(GuideFlowsTest, TheMenuOfAGuideSelectsItAndItsRowsFollowTheLock) {
    EXPECT_EQ(GuideFlows::OpenGuideMenu(ShellGuides::Owner(*shell), OnGuide(35).x(), OnGuide(35).y()), nullptr)
        << "no guide there: the object menu's turn";
    QMenu* menu = GuideFlows::OpenGuideMenu(ShellGuides::Owner(*shell), OnGuide(20).x(), OnGuide(20).y());
    ASSERT_NE(menu, nullptr);
    EXPECT_EQ(menu->objectName(), "editor.guides.context");
    EXPECT_EQ(canvas->Gesture().SelectedGuide(), ValueRules::S(Guides()[0], "id"));
    std::map<std::string, bool> enabled;
    for (QAction* a : menu->actions())
        if (!a->isSeparator())
            enabled[a->objectName().toStdString()] = a->isEnabled();
    EXPECT_EQ(enabled, (std::map<std::string, bool>{{"editor.guides.context.edit", true},
                                                     {"editor.guides.context.locked", true},
                                                     {"editor.guides.context.delete", true},
                                                     {"editor.guides.context.clear", true}}));
    menu->close();
    Pump();

    // A secondary click on the guide opens its menu, not the object menu, which waits in its
    // own loop: a stray one is closed after a while so the test goes on to fail.
    QTimer::singleShot(3000, [] {
        if (QWidget* popup = QApplication::activePopupWidget())
            popup->close();
    });
    QContextMenuEvent click(QContextMenuEvent::Mouse, OnGuide(20), canvas->mapToGlobal(OnGuide(20)));
    QApplication::sendEvent(canvas, &click);
    QMenu* shown = nullptr;
    PumpUntil([&] {
        shown = qobject_cast<QMenu*>(QApplication::activePopupWidget());
        return shown != nullptr;
    }, 2000);
    ASSERT_NE(shown, nullptr);
    EXPECT_EQ(shown->objectName(), "editor.guides.context");
    shown->close();
    Pump();

    // "Изменить направляющую": the position shown in millimetres, a new one kept.
    QtDialogWindow* dialog = Open(GuideFlows::Execute(ShellGuides::Owner(*shell), "edit"), "Изменить направляющую");
    ASSERT_NE(dialog, nullptr);
    UField* position = Named<UField>(dialog, "guide-dialog.position");
    ASSERT_NE(position, nullptr);
    EXPECT_EQ(position->Text(), "20");
    // Typed with a decimal comma; the label stores the number 12.5.
    position->SetQText("12,5");
    Press(dialog, "guide-dialog.apply");
    ASSERT_EQ(Guides().size(), 1u);
    EXPECT_DOUBLE_EQ(ValueRules::N(Guides()[0], "positionMM"), 12.5);

    // Locked: the rows that change guides are off and editing does nothing.
    EXPECT_EQ(Command("guide.locked"), "");
    // Selected again so that the rows can be off only because of the lock, not for want of a
    // selection.
    canvas->Gesture().SelectGuide(ValueRules::S(Guides()[0], "id"));
    menu = GuideFlows::OpenGuideMenu(ShellGuides::Owner(*shell), OnGuide(12.5).x(), OnGuide(12.5).y());
    ASSERT_NE(menu, nullptr);
    for (QAction* a : menu->actions()) {
        if (a->objectName().endsWith(".locked")) {
            EXPECT_EQ(a->text().toStdString(), "Разблокировать направляющие");
        } else if (!a->isSeparator()) {
            EXPECT_FALSE(a->isEnabled()) << a->objectName().toStdString();
        }
    }
    menu->close();
    const std::string before = Digest();
    bool finished = false;
    // Goes around the disabled rows: the flow must end by itself, with no dialog shown and the
    // label unchanged.
    Start(Keep(GuideFlows::GuideDialog(ShellGuides::Owner(*shell), true), &finished, &failure));
    PumpUntil([&] { return finished; });
    EXPECT_EQ(Dialog("Изменить направляющую"), nullptr);
    EXPECT_EQ(Digest(), before);
}

TEST_F(GuideFlowsTest, ANewGuideShowsGuidesAndAResultForAChangedLabelIsDropped) {
    EXPECT_EQ(Command("guide.visible"), "");
    ASSERT_FALSE(GuideRules::Visible(Root()));
    QtDialogWindow* dialog = Open(GuideFlows::Execute(ShellGuides::Owner(*shell), "new"), "Новая направляющая");
    ASSERT_NE(dialog, nullptr);
    Press(dialog, "guide-dialog.apply");
    ASSERT_EQ(Guides().size(), 2u);
    // A reference into the tree, read only before the next edit.
    const JsonValue& made = Guides()[1];
    EXPECT_EQ(ValueRules::S(made, "orientation"), "vertical");
    EXPECT_DOUBLE_EQ(ValueRules::N(made, "positionMM"), 0);
    EXPECT_EQ(ValueRules::S(made, "id").size(), 36u);
    EXPECT_TRUE(GuideRules::Visible(Root()));
    EXPECT_EQ(canvas->Gesture().SelectedGuide(), ValueRules::S(made, "id"));

    // Edited elsewhere while the dialog was open: its result is dropped without a word.
    dialog = Open(GuideFlows::Execute(ShellGuides::Owner(*shell), "new"), "Новая направляющая");
    ASSERT_NE(dialog, nullptr);
    shell->author().Edit([](JsonValue& tree) { tree.Set("title", JsonValue::String("другая")); });
    const std::string edited = Digest();
    Press(dialog, "guide-dialog.apply");
    EXPECT_EQ(Digest(), edited);
    EXPECT_EQ(failure, "");
}

TEST_F(GuideFlowsTest, ALayoutIsOneEditAndTheThousandthGuideStopsIt) {
    // Starts from no guides, so the list afterwards holds just what the layout made.
    shell->author().Edit([](JsonValue& tree) { tree.Set("guides", JsonValue::MakeArray()); });
    QtDialogWindow* dialog = Open(GuideFlows::Execute(ShellGuides::Owner(*shell), "layout"), "Новый макет направляющих");
    ASSERT_NE(dialog, nullptr);
    Named<UField>(dialog, "guide-layout.fields.columns")->SetQText("3");
    Named<UField>(dialog, "guide-layout.fields.gapX")->SetQText("2");
    // Counted after the clearing edit, so the difference is the layout's alone.
    const size_t undo = shell->author().CurrentDocument().UndoCount();
    Press(dialog, "guide-layout.apply");
    EXPECT_EQ(failure, "");
    // 60 × 40: margins at 5 and 55, 5 and 35, then the inner edges of three columns.
    std::vector<std::pair<std::string, double>> got;
    for (const JsonValue& g : Guides())
        got.emplace_back(ValueRules::S(g, "orientation"), ValueRules::N(g, "positionMM"));
    // Width 60 less two margins of 5 and two gaps of 2 leaves 46, or 15.333 a column. The inner
    // edges fall at 20.333, 22.333, 37.667 and 39.667.
    const double w = (60 - 10 - 4) / 3.0;
    const std::vector<std::pair<std::string, double>> want = {
        {"vertical", 5}, {"vertical", 55}, {"horizontal", 5}, {"horizontal", 35},
        {"vertical", 5 + w}, {"vertical", 7 + w}, {"vertical", 7 + 2 * w}, {"vertical", 9 + 2 * w}};
    ASSERT_EQ(got.size(), want.size());
    for (size_t i = 0; i < want.size(); ++i) {
        EXPECT_EQ(got[i].first, want[i].first) << i;
        // Thirds have no exact binary form, hence the tolerance.
        EXPECT_NEAR(got[i].second, want[i].second, 1e-9) << i;
    }
    EXPECT_EQ(shell->author().CurrentDocument().UndoCount(), undo + 1);

    // 999 guides and a layout of four new ones: refused, all 999 kept.
    shell->author().Edit([](JsonValue& tree) {
        JsonValue guides = JsonValue::MakeArray();
        // One more guide would still fit, but four make 1,003. The layout is refused whole instead
        // of being filled up to the limit.
        for (int i = 0; i < 999; ++i)
            guides.Push(GuideRules::NewGuide("vertical", 0.01 * i));
        tree.Set("guides", std::move(guides));
    });
    const std::string full = Digest();
    dialog = Open(GuideFlows::Execute(ShellGuides::Owner(*shell), "layout"), "Новый макет направляющих");
    ASSERT_NE(dialog, nullptr);
    Press(dialog, "guide-layout.apply");
    EXPECT_EQ(failure, kLimitMessageText);
    EXPECT_EQ(Digest(), full);
}

}  // namespace
}  // namespace daduz
