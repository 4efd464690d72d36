/*
 * Drives the editor's main window through a real Qt event loop and checks its element tree, error
 * line, start window, messages, settings file, theme and stored size. Tests build a window on a
 * private profile folder, look widgets up by id, act through clicks, events or direct calls, and
 * pump the loop before reading the result, because layout, dialogs and flows move on there. Files
 * a window should read at its start have to be in the profile before it is made. What it wrote is
 * read back from disk or through a second window.
 */
#include "app/window/PraloShell.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QLayout>
#include <QScrollBar>
#include <QTemporaryDir>
#include <QTest>
#include <QWheelEvent>

#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <map>
#include <optional>
#include <sstream>
#include <string>
#include <vector>

#include "authoring/ShellSettings.h"
#include "core/base/Errors.h"
#include "core/base/Task.h"
#include "core/document/Program.h"
#include "core/json/JsonWriter.h"
#include "core/json/StrictJson.h"
#include "core/storage/Paths.h"
#include "editor/StageEditor.h"
#include "ui/model/appearance/InterfaceStyles.h"
#include "ui/model/windows/Dialogs.h"
#include "ui/model/windows/WindowGeometryStore.h"
#include "ui/qt/PrivateDataRoot.h"
#include "ui/qt/QtTestSupport.h"
#include "ui/qt/base/QtExecutor.h"
#include "ui/qt/base/WidgetBinding.h"
#include "ui/qt/controls/QtSection.h"
#include "ui/qt/controls/UButton.h"
#include "ui/qt/controls/UDaduz.h"
#include "ui/qt/controls/UPanel.h"
#include "ui/qt/controls/UScroll.h"
#include "ui/qt/windows/QtDialogWindow.h"

namespace daduz {
namespace {

namespace fs = std::filesystem;
using testing_qt::Pump;
using testing_qt::PumpUntil;

using testing_qt::DataRoot;

// The id of the binding wins over the Qt object name. A widget with neither yields an empty
// string, which matches no id asked for here and fails the prefix test in Known.
std::string IdOf(const QWidget* widget) {
    if (const WidgetBinding* bound = WidgetBinding::Of(widget))
        return bound->Descriptor().Id();
    return widget->objectName().toStdString();
}

// Searching backwards from position 0 can match at the very start alone, so this is a "starts
// with" test: "editor.root" passes, while "home" and a bare "editor" do not.
bool Known(const std::string& id) {
    return id.rfind("editor.", 0) == 0;
}

// The element with that id in the window, or null.
QWidget* Find(QWidget& root, const std::string& id) {
    // findChildren returns descendants without the root itself, so the root is compared first. The
    // search goes through all levels, and if two widgets shared an id the first one found would be
    // the answer.
    if (IdOf(&root) == id)
        return &root;
    for (QWidget* child : root.findChildren<QWidget*>())
        if (IdOf(child) == id)
            return child;
    return nullptr;
}

// The nearest enclosing element with an id of the editor.
std::string ParentId(const QWidget* widget) {
    // The walk starts at the parent, so a widget is not reported as its own holder. With no match
    // up to the top the answer is empty, as the table below expects for "editor.root".
    for (QWidget* up = widget->parentWidget(); up; up = up->parentWidget()) {
        const std::string id = IdOf(up);
        // Both conditions count: an object name that starts with "editor." is not enough without a
        // binding, so plain layout holders are passed over and the walk goes on upwards.
        if (Known(id) && WidgetBinding::Of(up))
            return id;
    }
    return "";
}

// isVisible is also false when an ancestor is hidden, so the answer tells folded sections from
// open ones just while the window itself is on screen. With no sections at all it would be true.
bool Folded(PraloShell& shell) {
    for (auto& [key, section] : shell.InspectorSections())
        if (section->Body()->isVisible())
            return false;
    return true;
}

// The start window shown, then closed by the user.
void ShowAndCloseHome(PraloShell& shell) {
    // A failed ASSERT leaves this helper alone, not the test that called it. The pump after close
    // lets the closing finish, after which Home() is null and the toolbar is usable again.
    shell.ShowHome();
    Pump();
    ASSERT_TRUE(shell.Home());
    shell.Home()->close();
    Pump();
}

// The profile lies inside a temporary folder that belongs to the fixture object, so tests share no
// settings. Windows are locals of the test body and go before the fixture's members, so the folder
// outlives them. The "profile" subfolder is not made here: a test that writes into it before a
// window exists has to create it.
class PraloShellTest : public ::testing::Test {
  protected:
    // QTemporaryDir reports failure through isValid and does not throw. A fatal failure in SetUp
    // keeps the test body from running with a folder that is not there.
    void SetUp() override { ASSERT_TRUE(dir_.isValid()); }
    std::string Profile() const { return dir_.path().toStdString() + "/profile"; }

    // The size is fixed and lies above the window's minimum of 1100 by 560, so the positions and
    // widths the tests compare can be told beforehand. The pump lets showing and layout finish
    // before anything is measured.
    std::unique_ptr<PraloShell> Make() {
        auto shell = std::make_unique<PraloShell>(Profile());
        shell->resize(1280, 800);
        shell->Show();
        Pump();
        return shell;
    }

    // A label file put into the editor; opening tells the engine's listeners, as every open
    // does.
    static void OpenLabel(PraloShell& shell, const std::string& path) {
        // Binary mode hands the parser the file's bytes unchanged. A path that cannot be opened
        // gives empty text, not an error at this point.
        std::ifstream in(path, std::ios::binary);
        const std::string bytes{std::istreambuf_iterator<char>(in), {}};
        shell.author().CurrentDocument().New(StrictJson::ParseDocument(bytes), false);
        shell.author().Notify();
        Pump();
    }

    // QTemporaryDir makes the last folder of its path but not the ones above it, so the runtime
    // folder is created first. The six X are replaced by random letters. The member initialiser of
    // dir_ calls this before SetUp runs.
    static QString Runtime() {
        fs::create_directories(Paths::At("runtime"));
        return QString::fromStdString(Paths::At("runtime") + "/test-XXXXXX");
    }
    HeadlessDialogs headless_;
    // The profile's files are private files under the data root's runtime folder.
    QTemporaryDir dir_{Runtime()};
};

TEST_F(PraloShellTest, TheScreenHoldsEveryElementInItsPlace) {
    auto shell = Make();
    struct Case {
        const char* id;
        const char* parent;
        int width;   // 0: not fixed
        int height;  // 0: not fixed
    };
    // Bound elements only: the layout holders between them carry no id of their own.
    const Case cases[] = {
        {"editor.root", "", 0, 0},
        {"editor.toolbar.root", "editor.root", 0, 44},
        {"editor.toolbar.scroll", "editor.toolbar.root", 0, 0},
        {"editor.toolbar.new", "editor.toolbar.scroll", 32, 32},
        {"editor.toolbar.separator4", "editor.toolbar.scroll", 1, 0},
        {"editor.toolbar.settings", "editor.toolbar.root", 32, 32},
        {"editor.tab.root", "editor.root", 0, 38},
        {"editor.tab.active", "editor.tab.root", 0, 30},
        {"editor.tab.caption", "editor.tab.active", 0, 0},
        {"editor.tab.close", "editor.tab.active", 16, 16},
        {"editor.status.root", "editor.root", 0, 26},
        {"editor.status.separator", "editor.status.root", 0, 1},
        {"editor.status.content", "editor.status.root", 0, 0},
        {"editor.status", "editor.status.content", 0, 0},
        {"editor.error", "editor.status.content", 0, 0},
        {"editor.left.root", "editor.root", 0, 0},
        {"editor.left.title", "editor.left.root", 0, 36},
        {"editor.left.sheet.body", "editor.left.sheet.root", 0, 0},
        {"editor.left.sheet.root", "editor.left.root", 0, 0},
        {"editor.left.layers.root", "editor.left.scroll", 0, 0},
        {"editor.left.scroll", "editor.left.root", 0, 0},
        {"editor.left.layers.viewport", "editor.left.layers.root", 0, 0},
        {"editor.left.layers.well", "editor.left.layers.viewport", 0, 0},
        {"editor.left.divider", "editor.root", 1, 0},
        {"editor.workspace", "editor.root", 0, 0},
        {"editor.workspace.scroll", "editor.workspace", 0, 0},
        {"editor.tools.root", "editor.root", 0, 0},
        {"editor.tools.scroll", "editor.tools.root", 0, 0},
        {"editor.tools.select", "editor.tools.scroll", 32, 32},
        {"editor.tools.group-separator", "editor.tools.scroll", 36, 1},
        {"editor.tools.align0", "editor.tools.scroll", 32, 32},
        {"editor.tools.alignDistributeY", "editor.tools.scroll", 32, 32},
        {"editor.right.root", "editor.root", 0, 0},
        {"editor.right.title", "editor.right.root", 0, 32},
        {"editor.right.title.expand", "editor.right.root", 0, 0},
        {"editor.inspector.draft.root", "editor.right.root", 0, 0},
        {"editor.inspector.apply", "editor.inspector.draft.root", 0, 28},
        {"editor.inspector.cancel", "editor.inspector.draft.root", 0, 28},
        {"editor.right.scroll", "editor.right.root", 0, 0},
    };
    // A missing element ends the test, since the checks after it would use a null pointer; a wrong
    // parent or size is recorded and the loop goes on to the next row.
    for (const Case& c : cases) {
        QWidget* widget = Find(*shell, c.id);
        ASSERT_NE(widget, nullptr) << c.id;
        EXPECT_EQ(ParentId(widget), c.parent) << c.id;
        // Sizes are compared for visible widgets alone, because the layout does not size a hidden
        // one. A 0 in the table skips that dimension.
        if (widget->isVisible()) {
            if (c.width)
                EXPECT_EQ(widget->width(), c.width) << c.id;
            if (c.height)
                EXPECT_EQ(widget->height(), c.height) << c.id;
        }
    }
    EXPECT_EQ(shell->windowTitle().toStdString(), "Daduz Dorvane");
    EXPECT_EQ(shell->Tag(), "editor");
    EXPECT_EQ(shell->MinWidth(), 1100);
    EXPECT_EQ(shell->MinHeight(), 560);
    // Rows top to bottom: toolbar, tabs, the main grid, the status line at the bottom.
    auto top = [&](const char* id) { return Find(*shell, id)->mapTo(shell.get(), QPoint()).y(); };
    EXPECT_LT(top("editor.toolbar.root"), top("editor.tab.root"));
    EXPECT_LT(top("editor.tab.root"), top("editor.workspace"));
    EXPECT_LT(top("editor.workspace"), top("editor.status.root"));
    // The status row is 26 high and touches the bottom: in a window 800 high its top is at 774.
    EXPECT_EQ(top("editor.status.root") + 26, shell->height());
    // Columns left to right: 270 left panel, divider, workspace, 48 tools, divider, 370 right.
    auto x = [&](const char* id) { return Find(*shell, id)->mapTo(shell.get(), QPoint()).x(); };
    EXPECT_EQ(x("editor.left.root"), 0);
    EXPECT_EQ(Find(*shell, "editor.left.root")->width(), 270);
    // The left panel takes 0 to 269 and the divider one pixel at 270, so the workspace starts at
    // 271. In a window 1280 wide the right panel starts at 910.
    EXPECT_EQ(x("editor.workspace"), 271);
    EXPECT_EQ(Find(*shell, "editor.tools.root")->width(), 48);
    EXPECT_EQ(x("editor.right.root"), shell->width() - 370);
    // The tool column's stack sits 8 in from its edges.
    QWidget* tools = Find(*shell, "editor.tools.root");
    EXPECT_EQ(Find(*shell, "editor.tools.select")->mapTo(tools, QPoint()), QPoint(8, 8));
    EXPECT_EQ(Find(*shell, "editor.canvas")->focusPolicy(), Qt::StrongFocus);
    EXPECT_EQ(ParentId(Find(*shell, "editor.canvas")), "editor.workspace.scroll");
}

// Parts made before they are first shown are the window's from the start: the marking-code
// card heads the label section's rows, and the data status's message waits in its area.
TEST_F(PraloShellTest, PartsShownLaterAreInTheWindowFromTheStart) {
    auto shell = Make();
    QWidget* card = Find(*shell, "editor.left.data.honest.card");
    ASSERT_NE(card, nullptr);
    // isHidden asks about the widget itself. A negated isVisible would also hold when just some
    // ancestor is hidden, and would say less about the card.
    EXPECT_TRUE(card->isHidden());
    ASSERT_NE(card->parentWidget(), nullptr);
    ASSERT_NE(card->parentWidget()->layout(), nullptr);
    // The layout must have an entry before the first one is dereferenced. Position 0 then shows
    // that the card was put at the head of the rows and not appended when it is first needed.
    ASSERT_GT(card->parentWidget()->layout()->count(), 0);
    EXPECT_EQ(card->parentWidget()->layout()->itemAt(0)->widget(), card);
    EXPECT_EQ(ParentId(card), "editor.inspector.label.body");
    QWidget* message = Find(*shell, "editor.status.data.message");
    ASSERT_NE(message, nullptr);
    EXPECT_TRUE(message->isHidden());
    EXPECT_EQ(IdOf(message->parentWidget()), "editor.status.data.area");
}

TEST_F(PraloShellTest, TheToolbarKeepsItsOrderAndSeparators) {
    auto shell = Make();
    QWidget* group = Find(*shell, "editor.toolbar.new")->parentWidget();
    std::vector<std::pair<int, std::string>> seen;
    // Direct children are enough, as buttons and separators sit side by side in one holder.
    // isVisibleTo(group) leaves out those hidden on their own account, whatever the state of the
    // holder's ancestors.
    for (QWidget* child : group->findChildren<QWidget*>(Qt::FindDirectChildrenOnly))
        if (child->isVisibleTo(group))
            seen.emplace_back(child->x(), IdOf(child));
    // Qt lists children in stacking order, which need not be the order on screen. Pairs compare by
    // x first, so sorting gives the order from left to right.
    std::sort(seen.begin(), seen.end());
    std::vector<std::string> order;
    // The prefix is 15 characters long, so "editor.toolbar.new" becomes "new". A visible child
    // with a shorter id makes substr throw, which fails the test, so a nameless widget cannot slip
    // into the row unnoticed.
    for (const auto& [x, id] : seen)
        order.push_back(id.substr(std::string("editor.toolbar.").size()));
    const std::vector<std::string> expected{
        "new",     "open",         "save",          "export",     "separator4", "ready-templates",
        "prepare", "print-window", "print-express", "separator9", "guides",     "rulers",
        "grid",    "separator13",  "zoomOut",       "zoomIn",     "fit",        "separator17",
        "left",    "right"};
    EXPECT_EQ(order, expected);
    // The theme button is built, off the toolbar and hidden; pressed, it switches the theme.
    auto* theme = static_cast<UButton*>(Find(*shell, "editor.toolbar.theme"));
    ASSERT_NE(theme, nullptr);
    EXPECT_NE(theme->parentWidget(), group);
    EXPECT_FALSE(theme->isVisibleTo(shell.get()));
    EXPECT_EQ(theme->accessibleName().toStdString(), "Сменить тему");
    const std::string before = shell->Styles().Theme();
    theme->click();
    EXPECT_TRUE(PumpUntil([&] { return shell->Styles().Theme() != before; }));
    // The settings button stands apart at the right end.
    const int settings = Find(*shell, "editor.toolbar.settings")->mapTo(shell.get(), QPoint()).x();
    // The two buttons have different parents, so their own x values cannot be compared; both are
    // mapped to the window first.
    EXPECT_GT(settings, Find(*shell, "editor.toolbar.right")->mapTo(shell.get(), QPoint()).x());
    EXPECT_EQ(shell->CommandButtons().at("panel.left"),
              static_cast<UButton*>(Find(*shell, "editor.toolbar.left")));
    EXPECT_EQ(shell->DocumentButtons().size(), 9u);
    // Rulers on and grid off by default, as the buttons show.
    EXPECT_TRUE(static_cast<UButton*>(Find(*shell, "editor.toolbar.rulers"))->Selected());
    EXPECT_FALSE(static_cast<UButton*>(Find(*shell, "editor.toolbar.grid"))->Selected());
}

TEST_F(PraloShellTest, AnErrorTextTakesThePlaceOfTheStatusText) {
    auto shell = Make();
    auto* status = static_cast<UDaduz*>(Find(*shell, "editor.status"));
    auto* error = static_cast<UDaduz*>(Find(*shell, "editor.error"));
    QWidget* icon = Find(*shell, "editor.error.icon");
    EXPECT_EQ(status->Text(), "Нет открытого документа");
    EXPECT_TRUE(status->isVisible());
    EXPECT_FALSE(error->isVisible()) << error->Text();
    EXPECT_FALSE(icon->isVisible());

    // The text alone decides which part is seen: a non-empty one hides the status and shows the
    // error with its icon, and an empty one brings the status back without setting it again.
    shell->SetErrorText("Не удалось");
    EXPECT_FALSE(status->isVisible());
    EXPECT_TRUE(error->isVisible());
    EXPECT_TRUE(icon->isVisible());
    shell->SetErrorText("");
    EXPECT_TRUE(status->isVisible());
    EXPECT_FALSE(error->isVisible());
    EXPECT_FALSE(icon->isVisible());
}

TEST_F(PraloShellTest, FailuresOfActionsAreShownAndTheWindowStaysUsable) {
    auto shell = Make();
    struct Case {
        std::function<void()> action;
        std::string shown;
    };
    const Case cases[] = {
        {[] { throw std::logic_error("Сначала выберите объект"); }, "Сначала выберите объект"},
        {[] { throw InvalidDataError("Файл повреждён"); }, "Файл повреждён"},
        // An I/O failure's own message names paths: the general text is shown instead.
        {[] { throw IoError("Нет доступа к /home/user/secret.qx"); }, ""},
        {[] {}, ""},
    };
    // The four actions run one after another in the same window, so the order matters. An empty
    // expected text means no check inside the loop. The last action does nothing, and the empty
    // line after the loop shows that a successful Run clears the message left by the I/O failure
    // before it.
    for (const Case& c : cases) {
        shell->Run(c.action);
        if (!c.shown.empty())
            EXPECT_EQ(shell->ErrorText(), c.shown);
    }
    EXPECT_EQ(shell->ErrorText(), "");
    // Run a second time to look at the text itself: something has to be shown, yet no part of the
    // path from the exception may appear in it.
    shell->Run([] { throw IoError("Нет доступа к /home/user/secret.qx"); });
    EXPECT_FALSE(shell->ErrorText().empty());
    EXPECT_EQ(shell->ErrorText().find("/home/user"), std::string::npos) << shell->ErrorText();

    // A toolbar button whose action is not there yet says so in the error line.
    ShowAndCloseHome(*shell);
    // mouseClick sends real mouse events, so the button has to be enabled and wired up for the
    // error text to change.
    QTest::mouseClick(Find(*shell, "editor.toolbar.new"), Qt::LeftButton);
    Pump();
    EXPECT_NE(shell->ErrorText().find("«Шаблоны»"), std::string::npos) << shell->ErrorText();
    // The window goes on: the grid button still works and clears the line.
    QTest::mouseClick(Find(*shell, "editor.toolbar.grid"), Qt::LeftButton);
    Pump();
    EXPECT_EQ(shell->ErrorText(), "");
    EXPECT_TRUE(shell->Canvas().Grid);
}

TEST_F(PraloShellTest, TheHomeWindowLocksTheEditorUntilItCloses) {
    auto shell = Make();
    EXPECT_FALSE(shell->StartState());
    shell->ShowStart();
    Pump();
    // The pointer is kept to compare addresses: when ShowHome is called again, an equal address
    // shows that no second window was made. After close() it may dangle, so from there on the
    // window is asked for through Home() again.
    QtWindow* home = shell->Home();
    ASSERT_NE(home, nullptr);
    EXPECT_TRUE(home->isVisible());
    EXPECT_EQ(home->Tag(), "home");
    EXPECT_TRUE(shell->StartState());
    EXPECT_FALSE(Find(*shell, "editor.toolbar.root")->isEnabled());
    EXPECT_FALSE(Find(*shell, "editor.workspace")->isEnabled());
    EXPECT_FALSE(Find(*shell, "editor.tab.active")->isVisible());
    EXPECT_TRUE(Folded(*shell));
    EXPECT_FALSE(Find(*shell, "editor.right.title.expand")->isVisible());

    // Asked again, the same window comes to the front.
    shell->ShowHome();
    Pump();
    EXPECT_EQ(shell->Home(), home);

    home->close();
    Pump();
    EXPECT_EQ(shell->Home(), nullptr);
    EXPECT_FALSE(shell->StartState());
    EXPECT_TRUE(Find(*shell, "editor.toolbar.root")->isEnabled());
    EXPECT_TRUE(Find(*shell, "editor.workspace")->isEnabled());
    EXPECT_TRUE(shell->InspectorSections().at("left.layers")->Body()->isVisible());
    // Without a document the document's buttons stay off.
    EXPECT_FALSE(Find(*shell, "editor.toolbar.save")->isEnabled());
    EXPECT_TRUE(Find(*shell, "editor.toolbar.open")->isEnabled());

    // The editor hidden meanwhile comes back when the home window closes.
    shell->ShowHome();
    Pump();
    // Home() is still open while the editor is hidden, so it is the closing of the start window,
    // not a call of Show here, that has to bring the editor back.
    shell->hide();
    shell->Home()->close();
    Pump();
    EXPECT_TRUE(shell->isVisible());
}

// Qt's list of top-level widgets also holds hidden ones, hence the visibility test. The pointers
// are borrowed and hold just until the dialogs close. The function shares its name with the
// Dialogs that offers Message: before "::" C++ ignores functions in name lookup, so
// Dialogs::Message still finds the other one.
std::vector<QtDialogWindow*> Dialogs() {
    std::vector<QtDialogWindow*> found;
    for (QWidget* w : QApplication::topLevelWidgets())
        if (auto* d = dynamic_cast<QtDialogWindow*>(w); d && d->isVisible())
            found.push_back(d);
    return found;
}

TEST_F(PraloShellTest, WithALabelOpenTheEditorIsNotLockedAndACutHistoryIsToldOnce) {
    Program::LoadCoreDefinitions(DADUZ_BUILD_DIR);
    auto shell = Make();
    OpenLabel(*shell, std::string(DADUZ_TEST_DATA) + "/sample-label.qx");
    EXPECT_TRUE(shell->DocumentOpen());
    // The start window is open here as well, but with a document loaded StartState stays false.
    // The lock thus needs both: the start window on screen and no document.
    shell->ShowHome();
    Pump();
    EXPECT_FALSE(shell->StartState());
    EXPECT_TRUE(Find(*shell, "editor.toolbar.root")->isEnabled());
    EXPECT_TRUE(Find(*shell, "editor.toolbar.save")->isEnabled());
    EXPECT_TRUE(Find(*shell, "editor.tab.active")->isVisible());

    // Two notices come before the loop runs. One dialog must result, and it carries the 3 of the
    // first call; the 1 of the second is not shown.
    shell->HistoryShortenedNotice(3);
    shell->HistoryShortenedNotice(1);
    ASSERT_TRUE(PumpUntil([] { return !Dialogs().empty(); }));
    // PumpUntil returns as soon as one dialog is up. This further pump gives a second one the
    // chance to appear, without which a count of one would prove little.
    Pump();
    const auto shown = Dialogs();
    ASSERT_EQ(shown.size(), 1u);
    // The sample label holds no picture: its data is named.
    EXPECT_EQ(shown.front()->MessageText(), "В этикетке очень много данных.\nОтмена доступна только на 3 шага.");
    EXPECT_EQ(shown.front()->windowTitle().toStdString(), "Отмена действий");
    shown.front()->Close();
    Pump();
}

// Wraps a flow so that its end can be seen from outside. Both parameters are taken by value and so
// live in the coroutine's own frame, and the shared flag stays valid whichever side goes first. If
// the flow threw, the flag would stay false.
Task<void> Awaited(Task<void> flow, std::shared_ptr<bool> ended) {
    co_await std::move(flow);
    *ended = true;
}

// A message up over the window when the window goes (a test's end, the program quitting):
// the message closes with it and its flow ends, touching nothing of the window.
TEST_F(PraloShellTest, AMessageOverTheWindowClosesWithIt) {
    struct Case {
        const char* name;
        bool startupWarning;  // posted by the window itself as it opens
        bool shownFirst;      // the message is on screen before the window goes
        bool closedFirst;     // the user closed the window, destroyed before the flow resumed
    };
    const Case cases[] = {
        {"a message awaited by a flow", false, true, false},
        {"a message awaited, the window closed first", false, true, true},
        {"a start-up warning on screen", true, true, false},
        {"a start-up warning not yet shown", true, false, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const std::string geometry = Profile() + "/" + WindowGeometryStore::kFile;
        fs::create_directories(Profile());
        // Broken geometry text makes the window itself raise a warning at its start. The other
        // cases remove the file, since the profile is shared by all rounds and a leftover would
        // add a message of its own. The temporary stream is closed at the end of its statement,
        // before the window is built.
        if (c.startupWarning)
            std::ofstream(geometry, std::ios::trunc) << "{ not json";
        else
            fs::remove(geometry);
        // Built by hand, as Make would pump the loop and so could bring the start-up warning on
        // screen. The last case needs it still pending when the window goes.
        auto shell = std::make_unique<PraloShell>(Profile());
        shell->resize(1280, 800);
        shell->Show();
        auto ended = std::make_shared<bool>(false);
        if (!c.startupWarning) {
            Pump();
            Start(Awaited(Dialogs::Message(FlowContext{}, shell->Context(), *shell, "Готово.",
                                           std::nullopt, "Понятно"),
                          ended),
                  QtExecutor::Interface());
        }
        if (c.shownFirst) {
            ASSERT_TRUE(PumpUntil([] { return !Dialogs().empty(); }));
        }
        // No pump stands between Close and the reset, so the window is destroyed while the flow
        // has not yet resumed. A pump here would turn this into a different case.
        if (c.closedFirst)
            shell->Close();
        shell.reset();
        // The flow gets its turn after the window is gone. It has to end here without reaching for
        // the window, and no dialog may be left behind for the next round.
        Pump();
        EXPECT_TRUE(Dialogs().empty());
        // The flag belongs to the flow started by the test. For a start-up warning the window runs
        // the flow itself, so there is nothing to check beyond the closed dialog.
        if (!c.startupWarning) {
            EXPECT_TRUE(*ended);
        }
    }
}

TEST_F(PraloShellTest, SettingsAreReadAndTheirChangesSaved) {
    {
        auto shell = Make();
        // No file: the defaults.
        EXPECT_EQ(shell->Settings(), ShellSettingsValues{});
        EXPECT_EQ(shell->Styles().Theme(), "Dark");
        EXPECT_TRUE(shell->Canvas().Rulers);
        EXPECT_FALSE(shell->Canvas().Grid);
        EXPECT_EQ(shell->MeasurementUnits(), "mm");
        ShowAndCloseHome(*shell);
        QTest::mouseClick(Find(*shell, "editor.toolbar.grid"), Qt::LeftButton);
        Pump();
        EXPECT_EQ(shell->ErrorText(), "");
    }
    // The block above has ended and the first window with it, so the file holds what that window
    // left behind after the grid was switched on.
    std::ifstream in(Profile() + "/settings.json");
    std::stringstream saved;
    saved << in.rdbuf();
    EXPECT_NE(saved.str().find("\"grid\":true"), std::string::npos) << saved.str();

    // Nearly all values differ from the defaults checked above, so the second window can only show
    // them if it read the file. The stream is a temporary, closed at the semicolon before the
    // window is made.
    std::ofstream(Profile() + "/settings.json", std::ios::trunc)
        << R"({"version": 1, "qualityDPI": 0, "outputWarnings": true, "rulers": false,)"
        << R"( "grid": true, "smart": true, "sharedSheets": true, "captions": false,)"
        << R"( "units": "in", "theme": "Light", "language": "system"})";
    auto shell = Make();
    EXPECT_EQ(shell->ErrorText(), "");
    EXPECT_EQ(shell->Styles().Theme(), "Light");
    EXPECT_FALSE(shell->Canvas().Rulers);
    EXPECT_TRUE(shell->Canvas().Grid);
    EXPECT_EQ(shell->MeasurementUnits(), "in");
    // An inch is 25.4 mm, so 25.4 mm become 1 in the chosen unit, and 2 inches turn back into 50.8
    // mm.
    EXPECT_DOUBLE_EQ(shell->FromMM(25.4), 1);
    EXPECT_DOUBLE_EQ(shell->ToMM(2), 50.8);
    EXPECT_FALSE(static_cast<UButton*>(Find(*shell, "editor.toolbar.rulers"))->Selected());
    EXPECT_TRUE(static_cast<UButton*>(Find(*shell, "editor.toolbar.grid"))->Selected());
    // The theme command switches to the other theme and keeps it.
    shell->CycleApplicationTheme();
    EXPECT_EQ(shell->Styles().Theme(), "Dark");
    EXPECT_EQ(shell->Settings().theme, "Dark");
}

TEST_F(PraloShellTest, ASettingsFileThatCannotBeReadIsShownAndNeverOverwritten) {
    const std::string path = Profile() + "/settings.json";
    struct Case {
        const char* name;
        std::function<void()> make;
    };
    const std::string valid =
        R"({"version": 1, "qualityDPI": 203, "outputWarnings": true, "rulers": true,)"
        R"( "grid": false, "smart": true, "sharedSheets": true, "captions": false,)"
        R"( "units": "mm", "theme": "Light", "language": "system"})";
    auto write = [&](const std::string& text) { std::ofstream(path, std::ios::trunc) << text; };
    // Works on a copy, so the valid text stays whole for the other cases. The searched part must
    // occur in it: otherwise find gives npos and replace throws, and the case fails loudly instead
    // of testing a valid file.
    auto replace = [&](const std::string& from, const std::string& to) {
        std::string text = valid;
        text.replace(text.find(from), from.size(), to);
        write(text);
    };
    // The cases change one thing at a time. The oversized file is the valid text padded with
    // spaces to 16385 bytes, one more than 16 KiB; it is still correct JSON, so nothing but its
    // length can be the ground for refusing it.
    const Case cases[] = {
        {"too large", [&] { write(valid + std::string(16'385 - valid.size(), ' ')); }},
        {"not JSON", [&] { write("theme: Light"); }},
        {"duplicate keys", [&] { replace(R"("grid": false)", R"("grid": false, "grid": true)"); }},
        {"theme not text", [&] { replace(R"("theme": "Light")", R"("theme": 5)"); }},
        {"unknown unit", [&] { replace(R"("units": "mm")", R"("units": "furlong")"); }},
        {"link",
         [&] {
             // The valid file is moved aside and a link put in its place. Its content would load
             // without trouble, so the refusal rests on the entry being a link.
             write(valid);
             fs::rename(path, Profile() + "/elsewhere.json");
             fs::create_symlink(Profile() + "/elsewhere.json", path);
         }},
        {"folder", [&] { fs::create_directory(path); }},
        {"fifo", [&] { ASSERT_EQ(::mkfifo(path.c_str(), 0600), 0); }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Clears whatever the last case left, be it a file, link, folder or pipe, so that the next
        // one can create its own entry under the same name.
        fs::remove_all(Profile());
        fs::create_directories(Profile());
        c.make();
        std::string before;
        // symlink_status does not follow links, so just a real file is read here. Link, folder and
        // pipe leave the text empty and are judged by their kind below. Opening the pipe would
        // block, as nobody writes to it.
        if (fs::is_regular_file(fs::symlink_status(path))) {
            std::ifstream in(path, std::ios::binary);
            before.assign(std::istreambuf_iterator<char>(in), {});
        }
        auto shell = Make();
        EXPECT_EQ(shell->ErrorText(), "Не удалось загрузить настройки. Используются стандартные");
        // The valid text asks for "Light", so "Dark" shows that a refused file is dropped as a
        // whole and its readable values are not used.
        EXPECT_EQ(shell->Styles().Theme(), "Dark");
        EXPECT_FALSE(shell->Canvas().Grid);
        ShowAndCloseHome(*shell);
        // Switching the grid on is a change to be saved. The save is refused, and the message
        // about it takes the place of the one from loading.
        QTest::mouseClick(Find(*shell, "editor.toolbar.grid"), Qt::LeftButton);
        Pump();
        EXPECT_EQ(shell->ErrorText(),
                  "Изменения не сохранены. Восстановите файл настроек и повторите сохранение.");
        // The window is destroyed before the comparison, so a write made while it closes would be
        // caught too.
        shell.reset();
        if (!before.empty()) {
            std::ifstream in(path, std::ios::binary);
            const std::string after{std::istreambuf_iterator<char>(in), {}};
            EXPECT_EQ(after, before);
        }
        // Asked again without following links: a save that wrote a new file and renamed it over
        // the path would have left a regular file where the link, folder or pipe was.
        const fs::file_status status = fs::symlink_status(path);
        if (std::string(c.name) == "link")
            EXPECT_TRUE(fs::is_symlink(status));
        if (std::string(c.name) == "folder")
            EXPECT_TRUE(fs::is_directory(status));
        if (std::string(c.name) == "fifo")
            EXPECT_TRUE(fs::is_fifo(status));
    }
}

TEST_F(PraloShellTest, TheSystemThemeIsFollowedWhileItIsRequested) {
    testing_qt::PortalBus& bus = DataRoot::Bus();
    ASSERT_TRUE(bus.Running());
    // The theme source has to answer before the window is made, because the window asks for the
    // system's theme from its start. Later changes arrive through the event loop, hence PumpUntil
    // in place of a direct check.
    ASSERT_TRUE(bus.StartPeer("dark"));
    fs::create_directories(Profile());
    std::ofstream(Profile() + "/settings.json")
        << R"({"version": 1, "qualityDPI": 203, "outputWarnings": true, "rulers": true,)"
        << R"( "grid": false, "smart": true, "sharedSheets": true, "captions": false,)"
        << R"( "units": "mm", "theme": "System", "language": "system"})";
    auto shell = Make();
    EXPECT_TRUE(PumpUntil([&] { return shell->Styles().Theme() == "Dark"; }));
    ASSERT_TRUE(bus.Switch("light"));
    EXPECT_TRUE(PumpUntil([&] { return shell->Styles().Theme() == "Light"; }));
    ASSERT_TRUE(bus.Switch("dark"));
    EXPECT_TRUE(PumpUntil([&] { return shell->Styles().Theme() == "Dark"; }));

    // A theme of the user's own stays whatever the system does.
    shell->SetRequestedTheme("Light");
    ASSERT_TRUE(bus.Switch("dark"));
    Pump();
    // That nothing happens cannot be waited for with a condition, so a late signal gets a fixed
    // 200 ms to arrive, and the pump after it lets it take effect.
    QTest::qWait(200);
    Pump();
    EXPECT_EQ(shell->Styles().Theme(), "Light");
    bus.StopPeer();
}

TEST_F(PraloShellTest, TheWheelScrollsALongToolColumnByFortyAStep) {
    auto shell = Make();
    QWidget* tools = Find(*shell, "editor.tools.scroll");
    auto* scroll = static_cast<UScroll*>(tools);
    QWidget* select = Find(*shell, "editor.tools.select");
    // The event goes to a button inside the column, not to the scroll area, so it also checks that
    // the wheel works with the pointer over a tool. Qt counts 120 units for one notch, and a
    // negative angle scrolls down: -1 step moves the value up by 40.
    auto wheel = [&](int steps) {
        QWheelEvent event(QPointF(10, 10), select->mapToGlobal(QPointF(10, 10)), QPoint(),
                          QPoint(0, 120 * steps), Qt::NoButton, Qt::NoModifier, Qt::NoScrollPhase,
                          false);
        QApplication::sendEvent(select, &event);
        Pump();
    };
    // The column fits: nothing moves.
    shell->resize(1280, 1400);
    Pump();
    ASSERT_EQ(scroll->verticalScrollBar()->maximum(), 0);
    wheel(-1);
    EXPECT_EQ(scroll->verticalScrollBar()->value(), 0);

    // The minimum height of 560 would stop the window from shrinking to 400, and the column might
    // then still fit.
    shell->setMinimumSize(0, 0);
    shell->resize(1280, 400);
    Pump();
    const int maximum = scroll->verticalScrollBar()->maximum();
    // With more than 80 to scroll, the first step of 40 cannot be cut short by the end of the
    // range.
    ASSERT_GT(maximum, 80);
    wheel(-1);
    EXPECT_EQ(scroll->verticalScrollBar()->value(), 40);
    wheel(-2);
    // From 40, two notches of 40 lead to 120, or to the end if the range is shorter; a maximum of
    // 100, for example, gives 100.
    EXPECT_EQ(scroll->verticalScrollBar()->value(), 120 < maximum ? 120 : maximum);
    wheel(-100);
    EXPECT_EQ(scroll->verticalScrollBar()->value(), maximum);
    wheel(100);
    EXPECT_EQ(scroll->verticalScrollBar()->value(), 0);
}

TEST_F(PraloShellTest, TheWindowsSizeIsKeptWhenItClosesAndReadAtTheNextStart) {
    {
        auto shell = Make();
        // Slightly above the minimum of 1100 by 560, so the window takes this size as it is, and
        // different from the 1280 by 800 set by Make, so a stored start size would not pass.
        shell->resize(1150, 580);
        Pump();
        shell->close();
        Pump();
    }
    // A separate store reads the file from disk, so the check does not rest on anything the closed
    // window kept in memory.
    WindowGeometryStore store(Profile() + "/window-geometry.json", headless_);
    EXPECT_EQ(store.RestoredSize("editor"), std::make_pair(1150.0, 580.0));
    // This window is built but not shown: the stored size has to be there after construction
    // alone.
    PraloShell again(Profile());
    EXPECT_EQ(again.Geometry().RestoredSize("editor"), std::make_pair(1150.0, 580.0));
    EXPECT_EQ(again.Geometry().LoadError(), std::nullopt);
}

TEST_F(PraloShellTest, TheOwnerInterfacesAnswerForTheWindow) {
    auto shell = Make();
    // The calls go through references to the interfaces, the way the other windows would use the
    // shell, so they fail to compile or answer wrongly if an override is lost.
    ISheetWindowOwner& sheets = *shell;
    ITemplateWindowOwner& templates = *shell;
    IApplicationCommandOwner& commands = *shell;
    EXPECT_EQ(sheets.CommandCaption("no-such-command"), std::nullopt);
    EXPECT_EQ(templates.MeasurementUnits(), "mm");
    EXPECT_FALSE(commands.ConsumeUnavailableRecordShortcut("V", shell.get()));
    EXPECT_EQ(commands.ProfileFolder(), Profile());
    EXPECT_EQ(commands.CommandContext().Selected, 0);
    const bool shared = shell->Settings().sharedSheets;
    sheets.ToggleSharedSheets();
    EXPECT_EQ(shell->Settings().sharedSheets, !shared);
    shell.reset();
    // Started without a folder, the window keeps its files under the data root.
    PraloShell plain;
    // The variable has to be set, because a std::string cannot be built from a null pointer. The
    // folder exists although the window was not shown, so construction alone creates it.
    EXPECT_EQ(plain.ProfileFolder(),
              std::string(std::getenv("XDG_DATA_HOME")) + "/Daduz Dorvane/runtime/profile");
    EXPECT_TRUE(fs::is_directory(plain.ProfileFolder()));
}

}  // namespace
}  // namespace daduz

namespace daduz {
namespace {

// The inspector's rows are as wide as their caption and value want; in a narrower window
// they give way instead of running under the right edge, where the scroll viewer cuts them.
TEST_F(PraloShellTest, TheInspectorLiesWithinTheWindowAtEveryWidth) {
    Program::LoadCoreDefinitions(DADUZ_BUILD_DIR);
    auto shell = Make();
    OpenLabel(*shell, std::string(DADUZ_TEST_DATA) + "/labels/shapes.qx");
    // A start window may or may not be up at this point, so it is closed if present and the pump
    // settles the layout either way.
    if (shell->Home())
        shell->Home()->close();
    Pump();
    for (const int width : {1600, 1280, 1100, 1024}) {
        shell->resize(width, 800);
        Pump();
        auto* scroll = static_cast<UScroll*>(Find(*shell, "editor.right.scroll"));
        ASSERT_TRUE(scroll && scroll->isVisible()) << width;
        // This is the x just past the viewport's last pixel, in window coordinates. The rows' ends
        // are computed the same way, so a row that ends exactly at the edge is allowed.
        const int right = scroll->viewport()->mapTo(shell.get(), QPoint(scroll->viewport()->width(), 0)).x();
        // 1024 is below the window's minimum of 1100, so the window may stay wider than asked. The
        // limit is therefore its real width and not the loop's value.
        EXPECT_LE(right, shell->width()) << width;
        EXPECT_LE(Find(*shell, "editor.inspector.column")->width(), scroll->viewport()->width())
            << width;
        int rows = 0;
        for (QWidget* c : Find(*shell, "editor.inspector")->findChildren<QWidget*>()) {
            // Hidden rows may still carry the geometry of an earlier width, so they are left out.
            if (!c->isVisible())
                continue;
            // The comparison adds 1 for a row of the selected kind and 0 for others. The count
            // must end above zero, or the loop could pass with no object rows on screen.
            rows += IdOf(c).rfind("editor.inspector.object.", 0) == 0;
            EXPECT_LE(c->mapTo(shell.get(), QPoint(c->width(), 0)).x(), right)
                << width << " " << IdOf(c);
        }
        EXPECT_GT(rows, 0) << width;
    }
}

}  // namespace
}  // namespace daduz
