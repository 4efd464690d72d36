/*
 * Drives the settings window, the choice dialogs, the update popover and the editor's panel layout
 * through a real PraloShell, then checks both what the widgets show and what lands in
 * settings.json and editor-layout.json. The fixture's SetUp fills process-wide service and
 * extension hooks, so a shell is built after it and is gone before TearDown clears them. A test of
 * what survives a restart destroys its shell and makes a second one on the same profile folder.
 * Much of the work finishes in later event loop passes, so steps are followed by Pump or PumpUntil
 * before their results are read.
 */
#include "app/settings/SettingsWindow.h"

#include <gtest/gtest.h>

#include <QLineEdit>
#include <QScrollBar>
#include <QTest>
#include <QTimer>

#include <QAction>
#include <QFontMetrics>
#include <QApplication>
#include <QKeyEvent>
#include <QLayout>
#include <QMenu>
#include <QTemporaryDir>

#include <filesystem>
#include <fstream>
#include <functional>
#include <sstream>

#include "app/authoring/InspectorPanel.h"
#include "app/commands/ShellCommands.h"
#include "app/settings/AutoPrintBlock.h"
#include "app/settings/EditorAdaptive.h"
#include "app/settings/EditorSettings.h"
#include "app/window/SettingChoiceDialog.h"
#include "app/settings/UpdateNotices.h"
#include "app/window/PraloShell.h"
#include "core/base/Errors.h"
#include "core/json/JsonReader.h"
#include "core/json/StrictJson.h"
#include "core/document/Program.h"
#include "editor/StageEditor.h"
#include "core/storage/Paths.h"
#include "ui/qt/QtTestSupport.h"
#include "ui/model/density/DensityManager.h"
#include "ui/qt/controls/DataTableViewport.h"
#include "ui/qt/controls/QtSection.h"
#include "ui/qt/controls/UButton.h"
#include "ui/qt/controls/UiBuilder.h"
#include "ui/qt/controls/UField.h"
#include "ui/qt/controls/UScroll.h"
#include "ui/qt/controls/UPanel.h"
#include "ui/qt/base/QtExecutor.h"
#include "ui/qt/windows/DesignKit.h"
#include "ui/qt/windows/QtDialogWindow.h"
#include "ui/qt/base/QtChildren.h"

namespace daduz {
namespace {

// The texts as the user reads them, written out: a changed text fails here.
const std::string kNotLoadedText =
    "Не удалось загрузить расположение панелей. Используется стандартное";

namespace fs = std::filesystem;
using testing_qt::Pump;
using testing_qt::PumpUntil;

// Sends the process's home and data folders to a temporary directory, so that code which looks
// them up in the environment does not touch the real ones. The directory lives as long as this
// object, which googletest deletes after the run.
class DataRoot final : public ::testing::Environment {
  public:
    void SetUp() override {
        ::setenv("XDG_DATA_HOME", dir_.path().toUtf8().constData(), 1);
        ::setenv("HOME", dir_.path().toUtf8().constData(), 1);
    }

  private:
    QTemporaryDir dir_;
};
// The lambda runs during static initialisation, before the tests start, which is when googletest
// wants environments registered. The bool exists to give the call somewhere to run. googletest
// owns the environment, so nothing here deletes it.
const bool kDataRoot = [] {
    ::testing::AddGlobalTestEnvironment(new DataRoot);
    return true;
}();

// An update service whose state the test sets.
class FedUpdates final : public IUpdateSource {
  public:
    // A test may assign this directly before a shell exists, when nobody has subscribed yet; later
    // changes go through Set so that the subscribers hear of them.
    UpdateSnapshot state;
    // Live subscriptions by the id that Subscribe returned.
    std::map<int, std::function<void()>> handlers;
    int next = 0;
    // The user's actions in the order they arrived, by name. The bool passed to InstallOnExit and
    // Relaunch is not recorded.
    std::vector<std::string> calls;
    void Set(UpdateSnapshot s) {
        // The new state is stored before anyone is told, so a handler that calls Snapshot() reads
        // it and not the previous one.
        state = std::move(s);
        // Walks a copy: a handler may subscribe or unsubscribe while it runs, which would break
        // iteration over the live map. A handler erased halfway through is therefore still called
        // once from the copy.
        for (auto& [id, handler] : std::map(handlers))
            handler();
    }
    UpdateSnapshot Snapshot() const override { return state; }
    int Subscribe(std::function<void()> changed) override {
        // Ids count up from 0 and are not reused, so this makes a new entry each time and a stale
        // id cannot remove a later subscriber.
        handlers[next] = std::move(changed);
        return next++;
    }
    void Unsubscribe(int id) override { handlers.erase(id); }
    // What the next Check() answers. The failed check test sets 2 and expects the failure message.
    int outcome = 0;
    // Awaits nothing, so once started it runs straight to its answer.
    Task<int> Check() override { co_return outcome; }
    void Download() override { calls.push_back("download"); }
    void Retry() override { calls.push_back("retry"); }
    void Later() override { calls.push_back("later"); }
    void InstallOnExit(bool) override { calls.push_back("on-exit"); }
    void Relaunch(bool) override { calls.push_back("relaunch"); }
    bool AutoCheck() const override { return true; }
    void AutoCheck(bool) override {}
};

// Returns the file's exact bytes, so two reads can be compared to prove that nothing was written.
// A file that cannot be opened gives an empty string, not an error.
std::string Read(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    std::stringstream ss;
    ss << in.rdbuf();
    return ss.str();
}

// Looks a button up by its descriptor's id, not by its Qt object name, among all descendants of
// the root. The first match wins. Without a match it returns nullptr, so check the result before
// using it.
UButton* ById(QWidget& root, const std::string& id) {
    for (UButton* button : root.findChildren<UButton*>())
        if (button->Descriptor().Id() == id)
            return button;
    return nullptr;
}

// Gives each test its own temporary folder, a scripted update source and an in-memory list of
// remembered printers, all reached by the window through SettingsWindow::Services().
class SettingsWindowTest : public ::testing::Test {
  protected:
    void SetUp() override {
        ASSERT_TRUE(dir_.isValid());
        SettingsServices& services = SettingsWindow::Services();
        // Starts from empty services, so nothing set by an earlier test in the same process leaks
        // into this one.
        services = SettingsServices{};
        services.Updates = &updates_;
        // Reads the member when called, so a test can fill remembered_ after SetUp. The lambdas
        // capture the fixture itself, which is why TearDown has to drop them.
        services.Remembered = [this] { return remembered_; };
        services.Forget = [this](const std::string& key) {
            // Throws before anything is erased, so a failed write leaves the list as it was and
            // the same entry can be forgotten again later.
            if (forgetFails_)
                throw IoError("Не удалось записать файл принтеров");
            std::erase_if(remembered_, [&](const RememberedPrinter& p) { return p.SizeKey == key; });
        };
        services.Installed = [] {
            return std::vector<std::pair<std::string, std::string>>{{"zebra", "Zebra ZD421"}};
        };
        services.DisplayVersion = "1.0";
        // The hooks are emptied before Install adds the settings' own, so they are not piled on
        // top of a previous set.
        PraloShell::Extend() = {};
        EditorSettings::Install(PraloShell::Extend());
    }
    void TearDown() override {
        PraloShell::Extend() = {};
        SettingsWindow::Services() = {};
    }
    // One path for the whole test, so two shells made in turn share their saved files. The folder
    // is not created here: a test that writes a file before its first shell has to create it.
    std::string Profile() const { return dir_.path().toStdString() + "/profile"; }
    std::unique_ptr<PraloShell> Make(int width = 1280, int height = 800) {
        auto shell = std::make_unique<PraloShell>(Profile());
        // Sized before it is shown, so the first layout already works with the wanted width. At
        // 700 wide the tests find DockMode 0 and the panels become drawers.
        shell->resize(width, height);
        shell->Show();
        Pump();
        return shell;
    }
    // Static because it is called from the initialiser of dir_, before the rest of the fixture is
    // built. The parent folder is created first, as QTemporaryDir makes just the last level; it
    // replaces the XXXXXX with a unique suffix.
    static QString Runtime() {
        fs::create_directories(Paths::At("runtime"));
        return QString::fromStdString(Paths::At("runtime") + "/test-XXXXXX");
    }
    QTemporaryDir dir_{Runtime()};
    FedUpdates updates_;
    std::vector<RememberedPrinter> remembered_;
    // Makes Forget throw instead of erasing.
    bool forgetFails_ = false;
};

// Follows one choice from Apply to the row's text, the file and the canvas.
TEST_F(SettingsWindowTest, OneWindowShowsEveryRowAndAChoiceIsSavedAtOnce) {
    auto shell = Make();
    SettingsWindow& window = SettingsWindow::Show(*shell);
    ASSERT_TRUE(PumpUntil([&] { return window.Window()->isVisible(); }));
    EXPECT_EQ(&SettingsWindow::Show(*shell), &window) << "a second request raises the first";
    EXPECT_EQ(shell->findChildren<QObject*>("settings.window").size(), 1);
    EXPECT_EQ(window.Window()->windowTitle().toStdString(), "Настройки");
    EXPECT_EQ(window.Row("units")->Daduz(), "Миллиметры (мм)");
    EXPECT_EQ(window.Row("printers")->Daduz(), "Нет");

    window.Apply("units", "in");
    EXPECT_EQ(window.Row("units")->Daduz(), "Дюймы");
    // The file is read right after Apply without pumping events, so this also proves that the
    // write happens inside the call and is not put off.
    const JsonValue saved = JsonReader::Parse(Read(Profile() + "/settings.json"));
    EXPECT_EQ(saved.Find("units")->AsString(), "in");
    // The factor is millimetres per unit, and one inch is 25.4 mm.
    EXPECT_DOUBLE_EQ(shell->Canvas().UnitsFactor, 25.4);
    window.Apply("warnings", "off");
    // The row key and the key in the file differ: "warnings" is stored as "outputWarnings", and
    // the choice "off" becomes the boolean false.
    EXPECT_FALSE(JsonReader::Parse(Read(Profile() + "/settings.json")).Find("outputWarnings")->AsBool());

    // A key that no row offers, or a row that does not exist: refused, nothing written.
    const std::string before = Read(Profile() + "/settings.json");
    EXPECT_THROW(window.Apply("units", "furlong"), InvalidDataError);
    EXPECT_THROW(window.Apply("volume", "loud"), InvalidDataError);
    EXPECT_EQ(Read(Profile() + "/settings.json"), before);
    window.Window()->Close();
    // Find may still return the window right after Close, so the test polls until it is gone.
    ASSERT_TRUE(PumpUntil([&] { return !SettingsWindow::Find(*shell); }));
}

TEST_F(SettingsWindowTest, TheWatchedFolderBlockNamesWhatIsMissingAndSavesAtOnce) {
    auto shell = Make();
    SettingsWindow& window = SettingsWindow::Show(*shell);
    ASSERT_TRUE(PumpUntil([&] { return window.Window()->isVisible(); }));
    AutoPrintBlock* block = window.AutoPrint();
    ASSERT_TRUE(block);
    QWidget& root = *window.Window();
    UButton* enabled = ById(root, "settings.autoprint.enabled");
    ASSERT_TRUE(enabled);
    for (const char* id : {"settings.autoprint.folder.choose", "settings.autoprint.daduz.choose",
                           "settings.autoprint.printer"})
        EXPECT_TRUE(ById(root, id)) << id;
    // The two status texts are separate widgets. Whichever has nothing to say must be both empty
    // and hidden, which the loop below checks from both sides.
    auto* ok = root.findChild<TokenText*>("settings.autoprint.ok");
    auto* error = root.findChild<TokenText*>("settings.autoprint.error");
    auto* folder = root.findChild<TokenText*>("settings.autoprint.folder.text");
    auto* daduz = root.findChild<TokenText*>("settings.autoprint.daduz.text");
    ASSERT_TRUE(ok && error && folder && daduz);
    EXPECT_FALSE(enabled->Selected());
    EXPECT_TRUE(ok->isHidden() && error->isHidden());
    EXPECT_EQ(folder->Text(), "Не выбрана");
    EXPECT_EQ(daduz->Text(), "Не выбрана");

    // These settings are kept under the runtime folder and not in the shell's profile, unlike
    // settings.json.
    const std::string file = Paths::At("runtime/profile/autoprint.json");
    block->Toggle();
    EXPECT_TRUE(enabled->Selected());
    EXPECT_TRUE(JsonReader::Parse(Read(file)).Find("enabled")->AsBool());
    const std::string in = dir_.path().toStdString();
    const std::string label = in + "/Товар.qx";
    // The temporary stream closes at the end of the statement, so the file is complete on disk
    // before the cases look for it.
    std::ofstream(label) << "{}";
    // Each case fills in a little more, and the line names what still has to be chosen: no folder,
    // no label, a label path that does not exist, no printer, and then everything in place. Only
    // the last one counts as enabled without an error.
    const struct {
        AutoPrintSettings settings;
        std::string line;
        bool isError;
    } cases[] = {
        {{true, "", "", ""}, "Выберите папку.", true},
        {{true, in, "", ""}, "Выберите этикетку.", true},
        {{true, in, in + "/нет.qx", "Label"}, "Файл этикетки не найден. Выберите этикетку заново.", true},
        {{true, in, label, ""}, "Выберите принтер этикеток.", true},
        {{true, in, label, "Label"}, "Включено", false},
    };
    for (const auto& c : cases) {
        block->Save(c.settings);
        // Reading the settings back shows that even incomplete ones are stored as given; the error
        // line informs and does not block saving.
        EXPECT_EQ(AutoPrintSettings::Read(), c.settings) << c.line;
        EXPECT_EQ((c.isError ? error : ok)->Text(), c.line);
        EXPECT_EQ((c.isError ? ok : error)->Text(), "") << c.line;
        EXPECT_FALSE((c.isError ? error : ok)->isHidden()) << c.line;
        EXPECT_TRUE((c.isError ? ok : error)->isHidden()) << c.line;
    }
    // The last case is still in force here. The folder is shown with its full path, the label by
    // its file name alone.
    EXPECT_EQ(folder->Text(), in);
    EXPECT_EQ(daduz->Text(), "Товар.qx");
    // A file that cannot be written keeps the values shown and says why.
    fs::remove(file);
    // A directory in the file's place makes the write fail without depending on permissions, which
    // would not stop a test run as root.
    fs::create_directory(file);
    block->Save({true, in, label, "Other"});
    EXPECT_TRUE(error->Text().starts_with("Настройка не сохранена: ")) << error->Text();
    // The refused save asked for "Other"; the block still holds "Label" from the last save that
    // worked.
    EXPECT_EQ(block->Current().Printer, "Label");
    // The directory has to go before the next Toggle, which must be able to write its file again.
    fs::remove(file);
    // The block was enabled by the cases above, so this switches it off, and with it off both
    // status lines hide even though the settings are complete.
    block->Toggle();
    EXPECT_FALSE(AutoPrintSettings::Read().Enabled);
    EXPECT_TRUE(ok->isHidden() && error->isHidden());
    window.Window()->Close();
    ASSERT_TRUE(PumpUntil([&] { return !SettingsWindow::Find(*shell); }));
}

// Checks the sizes straight after Apply, with no event pass between, so the toolbar and the tool
// column must be arranged within the call. Going back to icons has to undo both the height (54 to
// 44) and the caption.
TEST_F(SettingsWindowTest, CaptionsShowUnderTheButtonsAndWidenTheToolColumn) {
    auto shell = Make();
    SettingsWindow& window = SettingsWindow::Show(*shell);
    ASSERT_TRUE(PumpUntil([&] { return window.Window()->isVisible(); }));
    window.Apply("captions", "captions");
    EXPECT_EQ(shell->Parts().Toolbar->height(), 54);
    EXPECT_EQ(EditorAdaptive::Of(*shell).Last().ToolColumn, 68);
    UButton* rectangle = ById(*shell, "editor.tools.rectangle");
    ASSERT_NE(rectangle, nullptr);
    EXPECT_EQ(rectangle->Looks().IconCaption, std::optional<std::string>("Прямоуг."));
    EXPECT_TRUE(JsonReader::Parse(Read(Profile() + "/settings.json")).Find("captions")->AsBool());
    window.Apply("captions", "icons");
    EXPECT_EQ(shell->Parts().Toolbar->height(), 44);
    EXPECT_EQ(rectangle->Looks().IconCaption, std::nullopt);
    window.Window()->Close();
    Pump();
}

TEST_F(SettingsWindowTest, ClosingTheWindowWithAMenuOpenAppliesNothing) {
    auto shell = Make();
    SettingsWindow& window = SettingsWindow::Show(*shell);
    ASSERT_TRUE(PumpUntil([&] { return window.Window()->isVisible(); }));
    // Choose waits for the user, so it is started on the interface executor and left running while
    // the test polls for its menu.
    Start(window.Choose("units"), QtExecutor::Interface());
    ASSERT_TRUE(PumpUntil([&] { return window.Menu() && window.Menu()->isVisible(); }));
    // QPointers become null when Qt deletes the object. The window may take its menu along when it
    // closes, and the late click below must not use a dead pointer.
    QPointer<QMenu> menu = window.Menu();
    QPointer<QAction> inches = menu->findChild<QAction*>("settings.units.options.in");
    ASSERT_NE(inches, nullptr);
    EXPECT_FALSE(inches->isChecked());
    EXPECT_TRUE(menu->findChild<QAction*>("settings.units.options.mm")->isChecked());
    window.Window()->Close();
    Pump();
    // A late click on the menu's item after the window has gone changes nothing.
    if (inches)
        inches->trigger();
    Pump();
    // The units stay at mm whether the action was deleted with the window or survived and was
    // triggered.
    EXPECT_EQ(shell->Settings().units, "mm");
    EXPECT_FALSE(SettingsWindow::Find(*shell));
}

TEST_F(SettingsWindowTest, BadgesFromTheMenuBarFlipTheHintsSwitch) {
    auto shell = Make();
    SettingsWindow& window = SettingsWindow::Show(*shell);
    ASSERT_TRUE(PumpUntil([&] { return window.Window()->isVisible(); }));
    const bool before = window.Hints()->Selected();
    // Calls the same opener that the menu bar uses. The switch and the canvas must both follow at
    // once; expectations are relative to the value before, so the default does not matter.
    ShellCommands::Openers().at("badges")(nullptr);
    EXPECT_EQ(window.Hints()->Selected(), !before);
    EXPECT_EQ(shell->Canvas().Badges, !before);
    window.Hints()->click();
    // A click on the button goes through its own flow and needs an event pass, unlike the opener
    // above.
    Pump();
    EXPECT_EQ(window.Hints()->Selected(), before);
    window.Window()->Close();
    Pump();
}

TEST_F(SettingsWindowTest, ForgettingARememberedPrinter) {
    // One remembered size, so the row reads "1 размер". Its printer "gone" is not among the
    // installed ones, and the entry must still be offered for forgetting.
    remembered_ = {{"58x40", "gone"}};
    auto shell = Make();
    SettingsWindow& window = SettingsWindow::Show(*shell);
    ASSERT_TRUE(PumpUntil([&] { return window.Window()->isVisible(); }));
    EXPECT_EQ(window.Row("printers")->Daduz(), "1 размер");

    // Opens the printers menu, picks the forget item and returns whether an IoError came out of
    // Choose. Run twice below, so it must leave no menu open behind it.
    auto forget = [&] {
        bool failed = false;
        // The window and the flag are parameters, not captures: the lambda object dies at the end
        // of this statement while the coroutine goes on, and captures would die with it.
        // References passed as arguments stay usable as long as what they refer to lives.
        Start(
            [](SettingsWindow& w, bool& failed) -> Task<void> {
                try {
                    Task<void> chosen = w.Choose("printers");
                    co_await std::move(chosen);
                } catch (const IoError&) {
                    failed = true;
                }
            }(window, failed),
            QtExecutor::Interface());
        EXPECT_TRUE(PumpUntil([&] { return window.Menu() && window.Menu()->isVisible(); }));
        QAction* item = window.Menu()->findChild<QAction*>("settings.printers.options.58x40");
        EXPECT_EQ(item->text().toStdString(), "Забыть: 58 × 40 → gone");
        item->trigger();
        // Triggering an action from code does not close its menu, so it is closed by hand; the
        // Pump after it lets the coroutine finish while `failed` still exists.
        window.Menu()->close();
        Pump();
        return failed;
    };
    // The failing round comes first because it has to leave the entry in place for the round that
    // succeeds.
    forgetFails_ = true;
    EXPECT_TRUE(forget()) << "the failed write is reported";
    EXPECT_EQ(window.Row("printers")->Daduz(), "1 размер") << "and the row stays as it was";
    forgetFails_ = false;
    EXPECT_FALSE(forget());
    EXPECT_EQ(window.Row("printers")->Daduz(), "Нет");
    window.Window()->Close();
    Pump();
}

// The update source of the fixture is still installed here. Its snapshot is left as constructed,
// whereas the next test sets SourceConfigured.
TEST_F(SettingsWindowTest, WithoutAnUpdateSourceTheBlockSaysChecksAreUnavailable) {
    auto shell = Make();
    SettingsWindow& window = SettingsWindow::Show(*shell);
    ASSERT_TRUE(PumpUntil([&] { return window.Window()->isVisible(); }));
    auto* message = window.Window()->findChild<TokenText*>("settings.updates.message");
    ASSERT_NE(message, nullptr);
    EXPECT_EQ(message->Text(), "Проверка обновлений пока недоступна");
    UButton* check = nullptr;
    for (UButton* button : window.Window()->findChildren<UButton*>())
        if (button->Descriptor().Id() == "settings.updates.check")
            check = button;
    ASSERT_NE(check, nullptr);
    EXPECT_FALSE(check->isEnabled());
    window.Window()->Close();
    Pump();
}

// A failed check's reason takes as many lines as it needs, above the next row, not under it.
TEST_F(SettingsWindowTest, AFailedCheckShowsItsWholeReason) {
    UpdateSnapshot state;
    state.SourceConfigured = true;
    state.Failure = "Сервер обновлений 127.0.0.1 ответил кодом 500 вместо списка версий. Попробуйте позже.";
    // Set before the shell exists, so there is no subscriber to notify; the window reads it when
    // it is built.
    updates_.state = state;
    updates_.outcome = 2;
    auto shell = Make();
    SettingsWindow& window = SettingsWindow::Show(*shell);
    ASSERT_TRUE(PumpUntil([&] { return window.Window()->isVisible(); }));
    QWidget& root = *window.Window();
    ASSERT_NE(ById(root, "settings.updates.check"), nullptr);
    ById(root, "settings.updates.check")->click();
    auto* message = root.findChild<TokenText*>("settings.updates.message");
    ASSERT_NE(message, nullptr);
    // The check is a coroutine started by the click, so the text changes some passes later.
    ASSERT_TRUE(PumpUntil([&] { return message->Text().starts_with("Не удалось проверить обновления."); }));
    Pump();
    EXPECT_EQ(message->Text(), "Не удалось проверить обновления. " + state.Failure);
    // Guards the checks below: the reason must need more than two lines at this width, or a row of
    // fixed height could pass by luck.
    ASSERT_GT(message->heightForWidth(message->width()), 2 * QFontMetrics(message->font()).lineSpacing());
    EXPECT_GE(message->height(), message->heightForWidth(message->width())) << "no line is cut";
    UButton* next = ById(root, "settings.updates.auto");
    ASSERT_NE(next, nullptr);
    // Both rectangles are mapped to the window, as the two widgets may have different parents and
    // their own positions could not be compared. QRect::bottom() is the last row inside, so a text
    // at 100 that is 60 high ends at 159.
    const QRect shown(message->mapTo(&root, QPoint(0, 0)), message->size());
    const QRect below(next->mapTo(&root, QPoint(0, 0)), next->size());
    EXPECT_LE(shown.bottom(), below.top()) << "the next row starts under the reason";
    window.Window()->Close();
    Pump();
}

// Takes one icon and one popover through the states 2, 3, 4, 1, 2 and 0. Going through them in a
// single shell is the point: each state has to remove what the one before it added.
TEST_F(SettingsWindowTest, UpdateStatesReplaceThePopoverContent) {
    auto shell = Make();
    auto* icon = ChildOf<UpdateIcon>(*shell, "editor.update.icon");
    ASSERT_NE(icon, nullptr);
    EXPECT_FALSE(icon->isVisible());
    auto heading = [&] {
        // Gives an empty string while there is no popover or no heading, so a failed expectation
        // prints a readable difference and does not crash.
        auto* text = icon->Popover() ? icon->Popover()->findChild<TokenText*>("editor.update.heading")
                                     : nullptr;
        return text ? text->Text() : std::string();
    };
    auto button = [&](const std::string& id) -> UButton* {
        // Uses the popover without a check, so call it only after ShowPopover has succeeded.
        for (UButton* b : icon->Popover()->findChildren<UButton*>())
            if (b->Descriptor().Id() == id)
                return b;
        return nullptr;
    };
    UpdateSnapshot state;
    state.State = 2;
    // 10 of 40 megabytes, counted as 1,048,576 bytes each, gives a progress of 0.25 and the text
    // "10 МБ из 40 МБ".
    state.Received = 10 * 1'048'576;
    state.Total = 40 * 1'048'576;
    updates_.Set(state);
    // isVisibleTo asks whether the icon would show if the shell does, so the answer does not
    // depend on the state of the shell's own window.
    EXPECT_TRUE(icon->isVisibleTo(shell.get()));
    EXPECT_DOUBLE_EQ(icon->Progress(), 0.25);
    ASSERT_TRUE(icon->ShowPopover());
    Pump();
    EXPECT_EQ(heading(), "Загрузка обновления");
    EXPECT_EQ(icon->Popover()->findChild<TokenText*>("editor.update.progress")->Text(),
              "10 МБ из 40 МБ");
    // The bar's done part takes a quarter of its track (400 − 36 wide).
    EXPECT_EQ(icon->Popover()->findChild<QWidget*>("editor.update.bar")->width(), 91);
    state.State = 3;
    // The popover is open and is not shown again: Set alone must swap its heading and drop the
    // progress line.
    updates_.Set(state);
    Pump();
    EXPECT_EQ(heading(), "Обновление готово к установке");
    EXPECT_EQ(icon->Popover()->findChild<TokenText*>("editor.update.progress"), nullptr);
    ASSERT_NE(button("editor.update.restart"), nullptr);
    EXPECT_TRUE(button("editor.update.restart")->isEnabled());
    button("editor.update.on-exit")->click();
    Pump();
    // Comparing the whole list also proves that the click was passed on once and that nothing else
    // was called.
    EXPECT_EQ(updates_.calls, std::vector<std::string>{"on-exit"});
    state.State = 4;
    state.Failure = "Нет сети";
    updates_.Set(state);
    EXPECT_TRUE(icon->ErrorLook());
    ASSERT_TRUE(icon->ShowPopover());
    Pump();
    EXPECT_NE(icon->Popover()->findChild<QWidget*>("editor.update.warning"), nullptr);
    // An offer is a card without inset, rounder, with a divider above its buttons; the other
    // states keep the card's inset and no divider.
    auto look = [&] {
        // Left padding, corner radius, presence of the divider and the footer's margins, gathered
        // into one value so that a state's look is compared as a whole.
        return std::tuple(icon->Card()->Padding().left(), icon->Card()->Radius(),
                          icon->Popover()->findChild<QWidget*>("editor.update.divider") != nullptr,
                          icon->Popover()->findChild<QWidget*>("editor.update.footer")->contentsMargins());
    };
    EXPECT_EQ(look(), std::tuple(3, 8.0, false, QMargins(14, 10, 14, 14)));
    state.State = 1;
    state.Title = "Daduz Dorvane 2.0";
    updates_.Set(state);
    Pump();
    EXPECT_EQ(heading(), "Доступна новая версия");
    EXPECT_EQ(look(), std::tuple(0, 10.0, true, QMargins(16, 12, 16, 12)));
    // Back from the offer to a download, so the offer's flush card and divider have to be taken
    // away again.
    state.State = 2;
    updates_.Set(state);
    Pump();
    EXPECT_EQ(look(), std::tuple(3, 8.0, false, QMargins(14, 10, 14, 14)));
    updates_.Set(UpdateSnapshot{});
    Pump();
    EXPECT_FALSE(icon->Popover()->isVisible()) << "state 0 hides the open popover";
    EXPECT_FALSE(icon->isVisibleTo(shell.get()));
}

// Shows the dialog; its answer lands in `out` and `finished` is set.
Task<void> ShowChoices(SettingChoiceDialog& dialog, UiWindow& owner,
                       std::optional<std::string>& out, bool& finished) {
    // The coroutine holds its arguments by reference until the dialog answers, so callers keep the
    // dialog, the result and the flag alive until `finished` is true.
    Task<std::optional<std::string>> shown = dialog.Show(owner);
    // The answer is stored before the flag is set, so whoever waits for `finished` can read `out`
    // at once.
    out = co_await std::move(shown);
    finished = true;
}

TEST_F(SettingsWindowTest, TheChoiceDialogIsSizedByItsRowsAndWalkedFromTheKeyboard) {
    auto shell = Make();
    // Two choices with the same key are refused when the dialog is built, since the answer is a
    // key and could not tell them apart.
    EXPECT_THROW(SettingChoiceDialog(shell->Builder(), "Тип шаблонов",
                                     {{"all", "Все форматы"}, {"all", "Ещё раз"}}),
                 InvalidDataError);
    // A start value that is neither a choice nor empty, so an answer that was not delivered cannot
    // be mistaken for a real one.
    std::optional<std::string> result = std::string("unset");
    bool done = false;
    auto dialog = std::make_unique<SettingChoiceDialog>(
        shell->Builder(), "Тип шаблонов",
        std::vector<SettingChoice>{{"all", "Все форматы"}, {"thermal", "Термоэтикетки"},
                                   {"sheet", "Листы"}});
    // Read before Show, so the height comes from the row count at construction: 168 for three
    // choices and the cancel row, plus 1.
    EXPECT_EQ(dialog->Window()->height(), 168 + 1) << "the rows and the title divider";
    Start(ShowChoices(*dialog, *shell, result, done), QtExecutor::Interface());
    // Rows count from 0 and the cancel row follows the choices, so with three choices it is row 3.
    ASSERT_TRUE(PumpUntil([&] { return dialog->Window()->isVisible() && dialog->Row(3); }));
    // Every row fits whole: no scroll bar, the cancel row inside the viewport.
    for (QScrollBar* bar : dialog->Window()->findChildren<QScrollBar*>())
        EXPECT_FALSE(bar->isVisible()) << bar->orientation();
    const QWidget* cancel = dialog->Row(3);
    const QRect shown(cancel->mapTo(dialog->Window(), QPoint()), cancel->size());
    EXPECT_TRUE(dialog->Window()->rect().contains(shown)) << shown.bottom();
    // Lying inside the window is not enough, since a viewport or panel in between could still clip
    // the row. Each ancestor up to the window is checked in turn.
    for (const QWidget* up = cancel->parentWidget(); up && up != dialog->Window(); up = up->parentWidget())
        EXPECT_TRUE(up->rect().contains(QRect(cancel->mapTo(up, QPoint()), cancel->size())))
            << "the cancel row is cut by " << up->metaObject()->className();
    EXPECT_EQ(dialog->Row(1)->Descriptor().Id(), "setting-choice.thermal");
    EXPECT_EQ(dialog->Row(3)->Descriptor().Id(), "setting-choice.cancel");
    auto press = [&](Qt::Key key) {
        QKeyEvent event(QEvent::KeyPress, key, Qt::NoModifier);
        // The key goes to the row selected at that moment, so each press acts on the result of the
        // one before.
        QApplication::sendEvent(dialog->Row(dialog->Selected()), &event);
        Pump(2);
    };
    press(Qt::Key_Up);
    EXPECT_EQ(dialog->Selected(), 0u) << "Up from the first row stays";
    press(Qt::Key_End);
    press(Qt::Key_Down);
    EXPECT_EQ(dialog->Selected(), 3u) << "Down from the cancel row stays";
    press(Qt::Key_Home);
    // From Home at row 0, one Down reaches row 1, "thermal", and Return answers with its key.
    press(Qt::Key_Down);
    press(Qt::Key_Return);
    ASSERT_TRUE(PumpUntil([&] { return done; }));
    EXPECT_EQ(result, std::optional<std::string>("thermal"));
}

TEST_F(SettingsWindowTest, AChoiceDialogOfThousandsBuildsOnlyTheRowsInView) {
    auto shell = Make();
    std::vector<SettingChoice> many;
    for (int i = 0; i < 5000; ++i)
        many.push_back({"k" + std::to_string(i), "Выбор " + std::to_string(i)});
    std::optional<std::string> result = std::string("unset");
    bool done = false;
    SettingChoiceDialog dialog(shell->Builder(), "Много", std::move(many));
    // The height stops growing with the rows at 420 here, so the list has to scroll.
    EXPECT_EQ(dialog.Window()->height(), 420 + 1);
    Start(ShowChoices(dialog, *shell, result, done), QtExecutor::Interface());
    ASSERT_TRUE(PumpUntil([&] { return dialog.Window()->isVisible() && dialog.Row(0); }));
    EXPECT_LT(dialog.View()->LiveRows(), 40) << "rows far from the view are not built";
    // Row returns nullptr for a row that has no widget yet; callers have to allow for that.
    EXPECT_EQ(dialog.Row(4000), nullptr);
    auto press = [&](Qt::Key key) {
        QWidget* target = dialog.Row(dialog.Selected());
        QKeyEvent event(QEvent::KeyPress, key, Qt::NoModifier);
        // The selected row may not be built, so the key then goes to the view itself.
        QApplication::sendEvent(target ? target : static_cast<QWidget*>(dialog.View()), &event);
        Pump(2);
    };
    press(Qt::Key_End);
    // After End the last row is built and focused some passes later. Waiting for its focus makes
    // sure that the next key is sent to a living row.
    ASSERT_TRUE(PumpUntil([&] { return dialog.Row(5000) && dialog.Row(5000)->hasFocus(); }));
    EXPECT_EQ(dialog.Selected(), 5000u);
    EXPECT_LT(dialog.View()->LiveRows(), 40);
    // The cancel row is 5000, after choices 0 to 4999, so one Up lands on "k4999".
    press(Qt::Key_Up);
    ASSERT_TRUE(PumpUntil([&] { return dialog.Row(4999) && dialog.Row(4999)->hasFocus(); }));
    press(Qt::Key_Return);
    ASSERT_TRUE(PumpUntil([&] { return done; }));
    EXPECT_EQ(result, std::optional<std::string>("k4999"));
}

// Adds an open document and a way to leave a half-typed value in the inspector, for the tests
// about panels, drawers and their saved arrangement.
class EditorArrangementTest : public SettingsWindowTest {
  protected:
    // A window with the shapes label open, the editor active.
    std::unique_ptr<PraloShell> WithLabel(int width, int height) {
        // Loaded before the label is opened, so the document finds the definitions in place.
        Program::LoadCoreDefinitions(DADUZ_BUILD_DIR);
        auto shell = Make(width, height);
        std::ifstream in(std::string(DADUZ_TEST_DATA) + "/labels/shapes.qx", std::ios::binary);
        const std::string bytes{std::istreambuf_iterator<char>(in), {}};
        shell->author().CurrentDocument().New(StrictJson::ParseDocument(bytes), false);
        shell->author().Notify();
        if (shell->Home())
            shell->Home()->close();
        Pump();
        return shell;
    }
    // Types into the label's width field, leaving a draft.
    static void TypeWidth(PraloShell& shell, const char* text) {
        UField* field = nullptr;
        for (UField* each : shell.findChildren<UField*>())
            if (each->Descriptor().Id() == "editor.inspector.daduz.widthMM")
                field = each;
        // A fatal assertion in a helper leaves only the helper. The calling test goes on, so its
        // own next check is what stops it.
        ASSERT_NE(field, nullptr);
        field->LineEditor()->setFocus();
        // Everything is selected first, so the typed text replaces the old width and is not added
        // to it. No Return is sent, and so the value stays a draft.
        field->LineEditor()->selectAll();
        QTest::keyClicks(field->LineEditor(), text);
    }
    static double Width(PraloShell& shell) {
        // Reads the document and not the field, so a draft does not show here until it is applied.
        // A width that is no number gives -1, which cannot pass for a real one.
        return shell.author().DocumentBase().View()->Find("daduz")->Find("widthMM")->ToDouble().value_or(-1);
    }
};

std::vector<QtDialogWindow*> ShownDialogs() {
    // Looks at top-level widgets only and keeps those that are dialogs and visible; one that is
    // closed but not yet deleted does not count.
    std::vector<QtDialogWindow*> found;
    for (QWidget* w : QApplication::topLevelWidgets())
        if (auto* d = dynamic_cast<QtDialogWindow*>(w); d && d->isVisible())
            found.push_back(d);
    return found;
}

// Presses the button `id` of a dialog once one shows it.
void PressWhenShown(const std::string& id, bool* pressed) {
    // Polls every 20 ms, so it can be armed before the action that opens the dialog. `pressed` has
    // to live until the button is found.
    auto* timer = new QTimer;
    QObject::connect(timer, &QTimer::timeout, timer, [timer, id, pressed] {
        for (QtDialogWindow* d : ShownDialogs())
            if (UButton* button = ById(*d, id)) {
                // The timer is stopped before the click, because a click can run further events
                // and a second timeout would press again. It is inside its own handler here, hence
                // deleteLater and not delete.
                timer->deleteLater();
                timer->stop();
                *pressed = true;
                button->click();
                return;
            }
    });
    timer->start(20);
}

TEST_F(EditorArrangementTest, ClosingADrawerOverTypedValuesAsksWhatBecomesOfThem) {
    auto shell = WithLabel(700, 600);
    EditorAdaptive& adaptive = EditorAdaptive::Of(*shell);
    adaptive.ArrangeEditor();
    ASSERT_EQ(adaptive.State().DockMode, 0);
    // The stored width that cancel and discard have to keep. "apply" comes last in the table
    // because it changes the document, after which this value no longer holds.
    const double before = Width(*shell);
    struct Case {
        const char* answer;
        bool drawerStays;
        double width;
    };
    for (const Case& c : {Case{"cancel", true, before}, Case{"discard", false, before},
                          Case{"apply", false, 33}}) {
        SCOPED_TRACE(c.answer);
        // After "cancel" the drawer is still open and toggling would close it, so it is opened
        // only when it is not. False stands for the right panel, whose drawer is number 1; -1
        // means none is open.
        if (adaptive.State().OpenDrawer != 1)
            adaptive.TogglePanel(false);
        Pump();
        ASSERT_EQ(adaptive.State().OpenDrawer, 1);
        TypeWidth(*shell, "33");
        ASSERT_TRUE(shell->Inspector()->DraftPending());
        bool pressed = false;
        // Armed before CloseDrawer, which brings up the question that this answers.
        PressWhenShown(std::string("drawer-input.actions.") + c.answer, &pressed);
        adaptive.CloseDrawer();
        // Waits for both the press and the dialog's disappearance, as the drawer's fate is settled
        // after the answer.
        ASSERT_TRUE(PumpUntil([&] { return pressed && ShownDialogs().empty(); }, 10000));
        Pump();
        EXPECT_EQ(adaptive.State().OpenDrawer == 1, c.drawerStays);
        EXPECT_EQ(shell->Inspector()->DraftPending(), c.drawerStays);
        EXPECT_EQ(Width(*shell), c.width);
        if (c.drawerStays)
            shell->Inspector()->Fill();
    }
    // Without typed values the drawer closes at once.
    adaptive.TogglePanel(false);
    adaptive.CloseDrawer();
    EXPECT_EQ(adaptive.State().OpenDrawer, -1);
    EXPECT_TRUE(ShownDialogs().empty());
}

TEST_F(EditorArrangementTest, ADensityChangeWaitsWhileValuesAreTyped) {
    auto shell = WithLabel(1280, 800);
    EditorAdaptive& adaptive = EditorAdaptive::Of(*shell);
    EXPECT_FALSE(adaptive.Busy());
    TypeWidth(*shell, "33");
    EXPECT_TRUE(adaptive.Busy());
    adaptive.Density().SizeChanged(shell.get());
    // The condition is never true, so this simply keeps events running for the full 700 ms, long
    // enough for an unheld change to go through.
    PumpUntil([] { return false; }, 700);
    EXPECT_TRUE(adaptive.Density().Pending(shell.get())) << "held while the draft stands";
    // Dropping the draft is enough to release the held change; no new size change is reported.
    shell->Inspector()->Fill();
    EXPECT_FALSE(adaptive.Busy());
    EXPECT_TRUE(PumpUntil([&] { return !adaptive.Density().Pending(shell.get()); }, 5000));
}

// The main window's toolbar step (print mode's chrome takes it on a mode change) fits the
// toolbar again: a button something hid where there is room for it shows again.
TEST_F(EditorArrangementTest, TheToolbarStepFitsTheToolbarAgain) {
    auto shell = WithLabel(1280, 800);
    UButton* first = nullptr;
    for (UButton* button : shell->Parts().ToolGroup->findChildren<UButton*>())
        if (!first && button->isVisible())
            first = button;
    ASSERT_NE(first, nullptr);
    first->hide();
    shell->ArrangeToolbar();
    EXPECT_TRUE(first->isVisible()) << first->Descriptor().Id();
}

TEST_F(EditorArrangementTest, TheFirstToolStaysOutsideTheScrollingColumn) {
    auto shell = Make();
    UButton* select = ById(*shell, "editor.tools.select");
    ASSERT_NE(select, nullptr);
    // Three relations pin the structure down: the select tool is in the tool panel, the scroll
    // area is in it too, but the tool is not inside the scroll area.
    EXPECT_FALSE(shell->Parts().ToolsScroll->isAncestorOf(select));
    EXPECT_TRUE(shell->Parts().Tools->isAncestorOf(select));
    EXPECT_TRUE(shell->Parts().Tools->isAncestorOf(shell->Parts().ToolsScroll));
    // The column settles on a posted layout pass; a loaded machine may take a few rounds.
    PumpUntil([&] { return select->mapTo(shell->Parts().Tools, QPoint(0, 0)) == QPoint(8, 8); });
    // The wait above is not asserted; if it runs out, these checks report the real position.
    const QPoint at = select->mapTo(shell->Parts().Tools, QPoint(0, 0));
    EXPECT_EQ(at.x(), 8);
    EXPECT_EQ(at.y(), 8);
    // Scrolling the column leaves it where it is.
    shell->resize(1280, 560);
    Pump();
    shell->Parts().ToolsScroll->verticalScrollBar()->setValue(
        shell->Parts().ToolsScroll->verticalScrollBar()->maximum());
    Pump();
    EXPECT_EQ(select->mapTo(shell->Parts().Tools, QPoint(0, 0)), at);
    // With captions the column is wider, the tool sits on its edge and the alignments go two
    // to a row; without them they stand one under another again.
    UButton* first = ById(*shell, "editor.tools.align0");
    UButton* second = ById(*shell, "editor.tools.align1");
    ASSERT_TRUE(first && second);
    // Positions inside the alignment group, so the shift of the whole column between the two modes
    // does not enter into them.
    auto inGroup = [&](UButton* b) { return b->mapTo(shell->Parts().AlignGroup, QPoint(0, 0)); };
    for (bool captions : {true, false}) {
        SCOPED_TRACE(captions);
        shell->EditSettings().captions = captions;
        EditorAdaptive::Of(*shell).ApplyButtonCaptions();
        PumpUntil([&] {
            // Settled means two things at once: the tool is at its new edge, and the two buttons
            // share a row exactly when captions are on.
            return select->mapTo(shell->Parts().Tools, QPoint(0, 0)).x() == (captions ? 0 : 8) &&
                   (inGroup(second).y() == inGroup(first).y()) == captions;
        });
        EXPECT_EQ(select->mapTo(shell->Parts().Tools, QPoint(0, 0)).x(), captions ? 0 : 8);
        EXPECT_EQ(inGroup(second).y() == inGroup(first).y(), captions);
        // With captions the buttons are 28 wide and start 30 apart, leaving a gap of 2. Without
        // them they are 32 wide and share the same left edge.
        EXPECT_EQ(inGroup(second).x() - inGroup(first).x(), captions ? 30 : 0);
        EXPECT_EQ(first->width(), captions ? 28 : 32);
        EXPECT_TRUE(second->isVisible());
    }
}

TEST_F(EditorArrangementTest, StoredSectionAndBlockOrdersAreAppliedAndKept) {
    // No shell has run yet, so the folder does not exist and the file could not be created without
    // this.
    fs::create_directories(Profile());
    const std::string layout = Profile() + "/editor-layout.json";
    std::ofstream(layout)
        << R"({"left":270,"right":370,"leftVisible":true,"rightVisible":true,)"
           R"("sections":{"barcode":false,"graphics":true},)"
           R"("leftOrder":["left.layers","left.integrations","left.variables"],)"
           R"("rightOrder":["barcode","text","graphics","transform","label"]})";
    // The exact reverse of the built-in order that the second half expects, so no key can be in
    // its stored place by default, except the middle one.
    std::vector<std::string> reversed = {"barcode", "text", "graphics", "transform", "label"};
    {
        auto shell = Make();
        EditorAdaptive& adaptive = EditorAdaptive::Of(*shell);
        ASSERT_TRUE(adaptive.Layout().Usable());
        EXPECT_EQ(adaptive.OrderKeys(false), reversed);
        EXPECT_EQ(adaptive.LeftBlockOrder(),
                  (std::vector<std::string>{"left.layers", "left.integrations", "left.variables"}));
        EXPECT_FALSE(shell->Inspector()->Section("barcode")->State().Expanded);
        EXPECT_TRUE(shell->Inspector()->Section("graphics")->State().Expanded);
        // Opening a section by its header saves the layout with it.
        shell->Inspector()->Section("barcode")->Header()->click();
        Pump();
        // The click changed one section flag, but the file must still hold the orders it was
        // started with.
        const JsonValue saved = JsonReader::Parse(Read(layout));
        EXPECT_TRUE(saved.Find("sections")->Find("barcode")->AsBool());
        ASSERT_EQ(saved.Find("rightOrder")->Items().size(), 5u);
        EXPECT_EQ(saved.Find("rightOrder")->Items()[0].AsString(), "barcode");
        EXPECT_EQ(saved.Find("leftOrder")->Items()[0].AsString(), "left.layers");
    }
    // An order that is not the current set changes nothing.
    for (const char* order : {R"(["barcode","text","graphics","transform"])",
                              R"(["barcode","text","graphics","transform","label","gone"])",
                              R"(["barcode","barcode","graphics","transform","label"])"}) {
        // One key short, one unknown key too many, and five keys with "barcode" twice and "text"
        // absent. The last has the right length, so counting alone would let it through.
        SCOPED_TRACE(order);
        std::ofstream(layout) << R"({"left":270,"right":370,"leftVisible":true,)"
                              << R"("rightVisible":true,"rightOrder":)" << order << "}";
        auto shell = Make();
        EXPECT_EQ(EditorAdaptive::Of(*shell).OrderKeys(false),
                  (std::vector<std::string>{"label", "transform", "graphics", "text", "barcode"}));
    }
}

// Drags a block by its header to a point of the left column and lets go there.
void DragHeader(UButton* header, QWidget* column, QPoint to) {
    ASSERT_NE(header, nullptr);
    // `to` is given in the column's coordinates and the header must lie inside that column,
    // because mapFrom works only towards an ancestor.
    QTest::mousePress(header, Qt::LeftButton, {}, QPoint(20, 10));
    // Two moves: a first one 10 pixels down from the press, then the jump to the target.
    for (const QPoint at : {QPoint(20, 20), header->mapFrom(column, to)}) {
        // A move while a button is held names no button as its cause but lists the left one as
        // down, which is how Qt reports a drag.
        QMouseEvent move(QEvent::MouseMove, QPointF(at), header->mapToGlobal(QPointF(at)),
                         Qt::NoButton, Qt::LeftButton, Qt::NoModifier);
        QApplication::sendEvent(header, &move);
    }
    // Mapped anew, because the header itself may have moved during the drag.
    QTest::mouseRelease(header, Qt::LeftButton, {}, header->mapFrom(column, to));
    Pump();
}

TEST_F(EditorArrangementTest, LeftBlocksDraggedByTheirHeadersKeepTheirOrderAcrossStarts) {
    using Keys = std::vector<std::string>;
    const std::string layout = Profile() + "/editor-layout.json";
    auto savedOrder = [&] {
        Keys keys;
        const JsonValue saved = JsonReader::Parse(Read(layout));
        // A file without the key gives an empty list, which differs from every order expected
        // below.
        if (const JsonValue* order = saved.Find("leftOrder"))
            for (const JsonValue& key : order->Items())
                keys.push_back(key.AsString());
        return keys;
    };
    const Keys variablesFirst = {"left.variables", "left.integrations", "left.layers"};
    const Keys layersFirst = {"left.layers", "left.variables", "left.integrations"};
    {
        auto shell = WithLabel(1280, 800);
        EditorAdaptive& adaptive = EditorAdaptive::Of(*shell);
        auto* column = shell->findChild<QWidget*>("editor.left.column");
        ASSERT_NE(column, nullptr);
        EXPECT_EQ(adaptive.LeftBlockOrder(),
                  (Keys{"left.integrations", "left.variables", "left.layers"}));
        // Looks both widgets up on each call, since a rebuild may have replaced them.
        auto dataHeaderTop = [&] {
            return ById(*shell, "editor.left.data.block.data.header")
                ->mapTo(shell->findChild<QWidget*>("editor.left.data"), QPoint())
                .y();
        };
        const int firstTop = dataHeaderTop();
        // The variables block to the top: saved, and the release folds nothing.
        DragHeader(ById(*shell, "editor.left.data.var.block.header"), column, QPoint(20, 2));
        EXPECT_EQ(adaptive.LeftBlockOrder(), variablesFirst);
        EXPECT_EQ(savedOrder(), variablesFirst);
        EXPECT_EQ(ById(*shell, "editor.left.data.var.block.header")->Icon(), "chevron-down");
        // Under the open variables block the data block's header keeps a gap.
        EXPECT_TRUE(PumpUntil([&] { return dataHeaderTop() == firstTop + 10; }));
        // The layers section to the top, past both data blocks.
        DragHeader(ById(*shell, "editor.left.layers.header"), column, QPoint(20, 2));
        // Moving layers from last to first leaves the other two in the order that the first drag
        // gave them.
        EXPECT_EQ(adaptive.LeftBlockOrder(), layersFirst);
        EXPECT_EQ(savedOrder(), layersFirst);
        // Like the first drag, the release must not count as a click on the header and fold the
        // section.
        EXPECT_TRUE(shell->InspectorSections().at("left.layers")->State().Expanded);
        // A press and release without moving is a click: it folds, it moves nothing.
        QTest::mouseClick(ById(*shell, "editor.left.data.block.data.header"), Qt::LeftButton, {},
                          QPoint(20, 10));
        Pump();
        EXPECT_EQ(adaptive.LeftBlockOrder(), layersFirst);
        EXPECT_TRUE(PumpUntil([&] {
            return ById(*shell, "editor.left.data.block.data.header")->Icon() == "chevron-right";
        }));
    }
    {
        // The next start puts them back where they were; a data rebuild keeps them there.
        auto shell = Make();
        EditorAdaptive& adaptive = EditorAdaptive::Of(*shell);
        EXPECT_EQ(adaptive.LeftBlockOrder(), layersFirst);
        ById(*shell, "editor.left.data.var.block.header")->click();
        Pump();
        EXPECT_EQ(adaptive.LeftBlockOrder(), layersFirst);
        // With one block folded the title band folds all three; then it opens all three.
        for (const bool open : {false, true}) {
            // A button ignores a press while its last click's flow still ends, a few posted
            // steps after its action ran: the next press waits for that end.
            UButton* title = ById(*shell, "editor.left.data.title");
            // The title is looked up again on each pass and must be idle before it is pressed.
            ASSERT_TRUE(PumpUntil([&] { return !UiBuilder::Busy(*title); }, 20000));
            title->click();
            const char* icon = open ? "chevron-down" : "chevron-right";
            EXPECT_TRUE(PumpUntil([&] {
                return ById(*shell, "editor.left.data.block.data.header")->Icon() == icon &&
                       ById(*shell, "editor.left.data.var.block.header")->Icon() == icon;
            }, 20000));
            EXPECT_EQ(shell->InspectorSections().at("left.layers")->State().Expanded, open);
        }
        // Resetting the arrangement brings the first order back, in the file too.
        adaptive.ResetArrangement();
        const Keys first = {"left.integrations", "left.variables", "left.layers"};
        EXPECT_EQ(adaptive.LeftBlockOrder(), first);
        EXPECT_EQ(savedOrder(), first);
    }
}

// The sheet sidebar's two folding blocks start folded, are saved when a header folds or
// unfolds them, and come back that way at the next start.
TEST_F(EditorArrangementTest, TheSheetSidebarBlocksKeepTheirFoldingAcrossStarts) {
    // Key names the section both in the shell's map and under "sections" in the file; Header is
    // the id of the button that folds it.
    struct Block {
        const char* Key;
        const char* Header;
    };
    const Block blocks[] = {{"nested.sheet.parameters", "editor.left.sheet.parameters.header"},
                            {"nested.sheet.used", "editor.left.sheet.used.header"}};
    const auto saved = [&](const Block& block) -> std::optional<bool> {
        const JsonValue file = JsonReader::Parse(Read(Profile() + "/editor-layout.json"));
        const JsonValue* sections = file.Find("sections");
        const JsonValue* open = sections ? sections->Find(block.Key) : nullptr;
        // Empty when the key is absent or not a boolean, so "not saved" stays distinct from "saved
        // as folded".
        return open && open->IsBool() ? std::optional<bool>(open->AsBool()) : std::nullopt;
    };
    {
        auto shell = Make();
        for (const Block& block : blocks) {
            QtSection* section = shell->InspectorSections().at(block.Key);
            EXPECT_FALSE(section->State().Expanded) << block.Key;
            ById(*shell, block.Header)->click();
            Pump();
            EXPECT_TRUE(section->State().Expanded) << block.Key;
            EXPECT_EQ(saved(block), std::optional<bool>(true)) << block.Key;
        }
        // The used block folded again; the parameters stay open.
        ById(*shell, blocks[1].Header)->click();
        Pump();
        EXPECT_EQ(saved(blocks[1]), std::optional<bool>(false));
    }
    auto again = Make();
    QtSection* parameters = again->InspectorSections().at(blocks[0].Key);
    QtSection* used = again->InspectorSections().at(blocks[1].Key);
    EXPECT_TRUE(parameters->State().Expanded);
    // The content is checked as well as the flag, so a restored state that does not reach the body
    // would fail.
    EXPECT_FALSE(parameters->Body()->isHidden());
    EXPECT_FALSE(used->State().Expanded);
    EXPECT_TRUE(used->Body()->isHidden());
    // Inside the sheet section, neither joins the left column's order.
    EXPECT_EQ(EditorAdaptive::Of(*again).LeftBlockOrder(),
              (std::vector<std::string>{"left.integrations", "left.variables", "left.layers"}));
}

TEST_F(EditorArrangementTest, AHandleDraggedTo500KeepsTheRightPanelAt370AcrossStarts) {
    {
        auto shell = Make();
        EditorAdaptive& adaptive = EditorAdaptive::Of(*shell);
        EXPECT_TRUE(adaptive.Last().Left.Docked && adaptive.Last().Right.Docked);
        // Widths are limited on the way in: 500 asked for the right panel becomes 370, and 100 for
        // the left becomes 180.
        adaptive.Wanted(false, 500);
        adaptive.Wanted(true, 100);
    }
    // The first shell is already destroyed here, so the file holds all it was going to save.
    const JsonValue saved = JsonReader::Parse(Read(Profile() + "/editor-layout.json"));
    EXPECT_EQ(saved.Find("right")->ToDouble(), 370);
    EXPECT_EQ(saved.Find("left")->ToDouble(), 180);
    auto again = Make();
    const EditorAdaptive& adaptive = EditorAdaptive::Of(*again);
    EXPECT_EQ(adaptive.State().Widths.Right, 370);
    EXPECT_EQ(adaptive.Last().Left.Column, 180);
}

TEST_F(EditorArrangementTest, ADamagedLayoutFileGivesDefaultsAndStaysAsItWas) {
    fs::create_directories(Profile());
    // NaN is not valid JSON, so the whole file is refused and its readable "right" of 300 is not
    // used either.
    const std::string bytes = R"({"left":NaN,"right":300,"leftVisible":true,"rightVisible":true})";
    std::ofstream(Profile() + "/editor-layout.json") << bytes;
    auto shell = Make();
    EditorAdaptive& adaptive = EditorAdaptive::Of(*shell);
    EXPECT_EQ(adaptive.State().Widths, PanelWidths{});
    // A change made after the failed load: the error text must be showing and the file must keep
    // its bytes, so the user's damaged layout is not overwritten with defaults.
    adaptive.TogglePanel(true);
    EXPECT_EQ(shell->ErrorText(), kNotLoadedText);
    EXPECT_EQ(Read(Profile() + "/editor-layout.json"), bytes);
}

TEST_F(EditorArrangementTest, ANarrowWindowOpensTheLeftPanelAsADrawerThatEscapeCloses) {
    auto shell = Make(700, 600);
    EditorAdaptive& adaptive = EditorAdaptive::Of(*shell);
    adaptive.ArrangeEditor();
    ASSERT_EQ(adaptive.State().DockMode, 0);
    EXPECT_FALSE(shell->Parts().Right->isVisible());
    adaptive.TogglePanel(true);
    Pump();
    EXPECT_TRUE(shell->Parts().Left->isVisible());
    // The drawer has a width of its own, 320, and not the docked panel's.
    EXPECT_EQ(shell->Parts().Left->width(), 320);
    UButton* back = ById(*shell, "editor.left.drawer.return");
    ASSERT_NE(back, nullptr);
    EXPECT_TRUE(back->isVisible());
    EXPECT_EQ(back->Daduz(), "Вернуться к холсту");
    QKeyEvent escape(QEvent::KeyPress, Qt::Key_Escape, Qt::NoModifier);
    // Sent straight to the panel, so the test does not depend on which widget has the focus.
    QApplication::sendEvent(shell->Parts().Left, &escape);
    Pump();
    EXPECT_EQ(adaptive.State().OpenDrawer, -1);
    EXPECT_FALSE(shell->Parts().Left->isVisible());
}

TEST_F(EditorArrangementTest, TheToolbarOrderAndHiddenButtonsComeBackFromTheFile) {
    fs::create_directories(Profile());
    std::ofstream(Profile() + "/editor-layout.json")
        << R"({"left":270,"right":370,"leftVisible":true,"rightVisible":true,"toolbar":[)"
           R"({"id":"editor.toolbar.grid","visible":true},{"id":"editor.toolbar.save","visible":false},)"
           R"({"id":"editor.toolbar.print-express","visible":false}]})";
    auto shell = Make();
    EXPECT_TRUE(EditorAdaptive::Of(*shell).Layout().Usable());
    std::vector<std::string> order;
    // Walks the layout and not the children, because the order on screen is the layout's; items
    // that are not buttons fail the cast and are skipped.
    QLayout* layout = shell->Parts().ToolGroup->layout();
    for (int i = 0; i < layout->count(); ++i)
        if (auto* button = qobject_cast<UButton*>(layout->itemAt(i)->widget()))
            order.push_back(button->Descriptor().Id());
    // Four entries are compared below, and a shorter list would be read past its end.
    ASSERT_GE(order.size(), 5u);
    // Buttons without an entry go right behind the one before them in the built-in order.
    EXPECT_EQ((std::vector<std::string>(order.begin(), order.begin() + 4)),
              (std::vector<std::string>{"editor.toolbar.new", "editor.toolbar.open",
                                        "editor.toolbar.grid", "editor.toolbar.zoomOut"}));
    const auto at = [&](const char* id) { return std::find(order.begin(), order.end(), id); };
    EXPECT_LT(at("editor.toolbar.grid"), at("editor.toolbar.save"));
    // "export" has no entry and follows "save" in the built-in order, so it moves along behind it,
    // even though "save" is hidden.
    EXPECT_EQ(at("editor.toolbar.save") + 1, at("editor.toolbar.export"));
    auto find = [&](const char* id) {
        for (int i = 0; i < layout->count(); ++i)
            if (auto* b = qobject_cast<UButton*>(layout->itemAt(i)->widget()))
                if (b->Descriptor().Id() == id)
                    return b;
        // The cast gives both return statements the same type, which the lambda's deduced return
        // type requires.
        return static_cast<UButton*>(nullptr);
    };
    // Hidden buttons keep their place in the layout, so the order above and the visibility here
    // are checked separately.
    EXPECT_FALSE(find("editor.toolbar.save")->isVisibleTo(shell.get()));
    EXPECT_TRUE(find("editor.toolbar.print-express")->isVisibleTo(shell.get()))
        << "the print button stays";
}

}  // namespace
}  // namespace daduz
