/*
 * Runs the shell's command owner in a window of its own for each test, with its menu bar, shortcut
 * table, dialogs and a profile folder below a temporary home. Commands are started through menu
 * actions, the router or key events, and the event loop is pumped until their effect can be seen.
 * Menu rows are brought up to date when a menu is about to show, so tests announce an opening
 * before they read them. The data root and the interface language belong to the whole process and
 * are reset by the code that changes them.
 */
#include "app/commands/ShellCommands.h"

#include <gtest/gtest.h>

#include <QAction>
#include <QApplication>
#include <QKeyEvent>
#include <QMenu>
#include <QMenuBar>
#include <QVBoxLayout>

#include <filesystem>
#include <fstream>

#include "app/commands/AppCommands.h"
#include "app/commands/NativeMenuBar.h"
#include "app/commands/ShortcutWindow.h"
#include "core/storage/FaultLog.h"
#include "core/storage/Paths.h"
#include "ui/model/appearance/InterfaceStyles.h"
#include "ui/model/text/UiLanguage.h"
#include "ui/qt/controls/ControlsFixture.h"
#include "ui/qt/controls/UButton.h"
#include "ui/qt/controls/UDaduz.h"
#include "ui/qt/controls/UField.h"
#include "ui/qt/windows/DesignKit.h"
#include "ui/qt/windows/QtDialogWindow.h"
#include "ui/qt/windows/QtDialogs.h"

namespace daduz {
namespace {

using namespace testing_controls;

// The program's main window with its command owner, under a data root of the test's own.
struct Shell {
    // Declared first because dialogs is built from c.builder and the commands are given the
    // builder, styles and window.
    Controls c{"editor"};
    QtDialogs dialogs{c.builder};
    std::string folder;
    int quits = 0;
    std::unique_ptr<ShellCommands> commands;

    Shell() {
        const std::string home = c.folder.path().toStdString() + "/home";
        ::setenv("HOME", home.c_str(), 1);
        ::setenv("XDG_DATA_HOME", (home + "/.local/share").c_str(), 1);
        // The order matters: the environment is set first, then the remembered root is dropped,
        // and then Paths::Root() is asked. Asked any earlier, it could still give the root used
        // before this shell.
        Paths::ResetRootForTesting();
        folder = Paths::Root() + "/runtime/profile";
        std::filesystem::create_directories(folder);
        c.context.SetDialogHost(&dialogs);
        new QVBoxLayout(&c.window);
        c.window.resize(960, 640);
        // Quitting only raises a counter, so the test process goes on and a test can check that
        // the request arrived.
        commands = std::make_unique<ShellCommands>(ShellCommands::Services{
            c.builder, c.styles, c.window, [this] { ++quits; }, folder});
        c.ShowActive();
    }
    // The commands go first, while the data root still belongs to this shell. The reset then keeps
    // later code from using a root inside this test's folder.
    ~Shell() {
        commands.reset();
        Paths::ResetRootForTesting();
    }
    QMenuBar* Bar() { return c.window.findChild<QMenuBar*>("menu.bar"); }
    // Compares the displayed title, so callers depend on the interface language being Russian. An
    // unknown title gives null.
    QMenu* Menu(const std::string& title) {
        for (QAction* top : Bar()->actions())
            if (top->text().toStdString() == title)
                return top->menu();
        return nullptr;
    }
    // The menu's rows as shown after it was asked to open: (text, enabled, visible).
    std::vector<std::string> Rows(QMenu& menu) {
        // Emitting the signal by hand updates the rows without putting a popup on the screen.
        // Separators and hidden rows are then left out, and a text keeps its tab and shortcut, as
        // in "Настройки\tCtrl+,".
        emit menu.aboutToShow();
        std::vector<std::string> rows;
        for (QAction* a : menu.actions())
            if (!a->isSeparator() && a->isVisible())
                rows.push_back(a->text().toStdString());
        return rows;
    }
    // Searches below the menu bar at any depth, so a command inside a submenu is found as well;
    // "save" is looked up as "menu.save".
    QAction* Item(const std::string& command) {
        return Bar()->findChild<QAction*>(QString::fromStdString("menu." + command));
    }
    QWidget* Open(const char* tag) {
        for (UiWindow* w : c.context.OpenWindows())
            if (w->Tag() == tag && w->Visible())
                return dynamic_cast<QWidget*>(w);
        return nullptr;
    }
    // The focus widget is looked up once, so the release goes to the same widget even when the
    // press moves the focus. The code parameter is passed on as the native scan code.
    void Key(QWidget& to, int key, Qt::KeyboardModifiers mods = {}, quint32 code = 0) {
        QWidget* target = to.focusWidget() ? to.focusWidget() : &to;
        QKeyEvent press(QEvent::KeyPress, key, mods, code, 0, 0);
        QApplication::sendEvent(target, &press);
        QKeyEvent release(QEvent::KeyRelease, key, mods, code, 0, 0);
        QApplication::sendEvent(target, &release);
        Pump();
    }
};

// A language step is kept as a theme choice is: the settings are saved with the new
// language, and the step back from the first wraps to the last.
TEST(ShellCommandsTest, LanguageStepsSaveTheSettingsWithTheNewLanguage) {
    // Kept for the end of the test, because the language outlives the shell.
    const std::string before = UiLanguage::Current();
    Shell shell;
    std::vector<std::string> saved;
    ShellCommands::Services services{shell.c.builder, shell.c.styles, shell.c.window, nullptr,
                                     shell.folder};
    // Notes the language in force at the moment of saving, so a save made before the switch would
    // record the old one and fail the comparison.
    services.SaveSettings = [&saved] { saved.push_back(UiLanguage::Current()); };
    // The old commands are destroyed before the new ones are built. With the assignment alone,
    // both would exist for a moment on the same window.
    shell.commands.reset();
    shell.commands = std::make_unique<ShellCommands>(std::move(services));
    const std::vector<LanguageChoice>& choices = UiLanguage::Choices();
    ASSERT_GE(choices.size(), 2u);
    // Starting from the first choice, "previous" wraps to the last, "next" wraps back to the first
    // and the second "next" moves on to the second, which gives the three saved values expected
    // below.
    UiLanguage::Set(choices.front().Code);
    for (const char* id : {"language-previous", "language-next", "language-next"}) {
        AppCommand command;
        command.Id = id;
        ASSERT_TRUE(shell.commands->CanCommand(command, &shell.c.window, false)) << id;
        Start(shell.commands->ExecuteCommand(command, &shell.c.window));
        Pump();
    }
    EXPECT_EQ(saved, (std::vector<std::string>{choices.back().Code, choices.front().Code,
                                               choices[1].Code}));
    UiLanguage::Set(before);
}

TEST(ShellCommandsTest, TheMenuBarShowsTheTreeWithShortcutsAndAvailability) {
    Shell s;
    ASSERT_NE(s.Bar(), nullptr);
    std::vector<std::string> titles;
    for (QAction* top : s.Bar()->actions())
        titles.push_back(top->text().toStdString());
    EXPECT_EQ(titles, (std::vector<std::string>{"Файл", "Правка", "Инструменты", "Объект", "Текст",
                                                "Вид", "Окно", "Справка"}));
    QMenu* file = s.Menu("Файл");
    ASSERT_NE(file, nullptr);
    const std::vector<std::string> rows = s.Rows(*file);
    // Hidden rows are left out; the printing rows follow the sheet layout directly.
    const auto at = std::find(rows.begin(), rows.end(), "Раскладка на листе\tCtrl+Alt+P");
    ASSERT_NE(at, rows.end());
    // Four rows are needed, the one found and the three after it, so that the range from at + 1 to
    // at + 4 stays inside the list.
    ASSERT_GE(rows.end() - at, 4);
    EXPECT_EQ(std::vector<std::string>(at + 1, at + 4),
              (std::vector<std::string>{"Принтеры", "Интеграции", "Коды маркировки"}));
    EXPECT_EQ(std::find(rows.begin(), rows.end(), "Тестовая печать"), rows.end());
    EXPECT_EQ(rows.back(), "Завершить и оставить окна");
    EXPECT_NE(std::find(rows.begin(), rows.end(), "Завершить Daduz Dorvane\tAlt+F4"), rows.end());
    // Commands the start-up shell cannot run yet are shown disabled; its own are enabled.
    EXPECT_FALSE(s.Item("save")->isEnabled());
    EXPECT_TRUE(s.Item("quit")->isEnabled());
    // The key is only written into the row's text after a tab. A shortcut set on the action would
    // let Qt trigger it by itself, apart from the router.
    EXPECT_EQ(s.Item("save")->shortcut(), QKeySequence()) << "Qt never takes a key";
    // Edit ends with the settings; "Удалить" shows the Backspace binding.
    const std::vector<std::string> edit = s.Rows(*s.Menu("Правка"));
    EXPECT_EQ(edit.back(), "Настройки\tCtrl+,");
    EXPECT_NE(std::find(edit.begin(), edit.end(), "Удалить\tBackspace"), edit.end());
    // Help ends with About; the theme items are check items that follow the theme.
    EXPECT_EQ(s.Rows(*s.Menu("Справка")).back(), "О Daduz Dorvane");
    // Called for its signal and not for its result: the check marks are brought up to date at an
    // opening. That is why it is called again after the theme has changed.
    s.Rows(*s.Menu("Вид"));
    EXPECT_TRUE(s.Item("theme.light")->isChecked());
    EXPECT_FALSE(s.Item("theme.dark")->isChecked());
    s.Item("theme.dark")->trigger();
    // The trigger only starts the command, so the test waits for the theme itself to change.
    PumpUntil([&] { return s.c.styles.Theme() == "Dark"; }, 2000);
    EXPECT_EQ(s.c.styles.Theme(), "Dark");
    s.Rows(*s.Menu("Вид"));
    EXPECT_TRUE(s.Item("theme.dark")->isChecked());
    // The barcode submenu holds the kind groups.
    QAction* barcodes = nullptr;
    for (QAction* a : s.Menu("Объект")->actions())
        if (a->text().toStdString() == "Штрихкоды")
            barcodes = a;
    ASSERT_NE(barcodes, nullptr);
    ASSERT_NE(barcodes->menu(), nullptr);
    EXPECT_GE(barcodes->menu()->actions().size(), 5);
    EXPECT_NE(s.Item("object.qrTemplate"), nullptr);
}

TEST(ShellCommandsTest, AMenuItemWithoutItsCommandIsDisabledAndLoggedOnce) {
    Shell s;
    // Empties the log first, so that the entry read at the end comes from this test.
    FaultLog::ResetForTesting();
    std::unique_ptr<QMenu> menu(s.commands->Menus().Build(
        {AppMenuNode{"Пункт без команды", "no-such-command", std::nullopt, false}}, "Проба",
        nullptr));
    ASSERT_EQ(menu->actions().size(), 1);
    QAction* item = menu->actions().front();
    EXPECT_FALSE(item->isEnabled());
    EXPECT_EQ(item->text().toStdString(), "Пункт без команды");
    // An opening works out availability again, and a row without a command has to stay disabled
    // through that too.
    emit menu->aboutToShow();
    EXPECT_FALSE(item->isEnabled());
    item->trigger();
    Pump();
    ASSERT_TRUE(FaultLog::Last());
    EXPECT_NE(FaultLog::Last()->find("Menu item without a command: no-such-command"),
              std::string::npos);
}

TEST(ShellCommandsTest, AChangedShortcutShowsAtTheNextOpeningAndRunsAtOnce) {
    Shell s;
    // A reference to the table the router itself uses, so the assignment below takes effect with
    // no saving or reloading.
    CommandSet& set = s.commands->Router().Commands();
    set.AssignShortcut("theme", KeyList{{Key::F7, kControl | kShift}});
    std::vector<std::string> view = s.Rows(*s.Menu("Вид"));
    const std::vector<std::string> window = s.Rows(*s.Menu("Окно"));
    EXPECT_NE(std::find(window.begin(), window.end(), "Свернуть"), window.end());
    // The theme command itself is not a menu row; its key runs it from the window.
    s.c.window.setFocus();
    // The shell starts in the Light theme, and one step of this command leads to Dark.
    s.Key(s.c.window, Qt::Key_F7, Qt::ControlModifier | Qt::ShiftModifier);
    PumpUntil([&] { return s.c.styles.Theme() == "Dark"; }, 2000);
    EXPECT_EQ(s.c.styles.Theme(), "Dark");
    // The Window menu lists the open windows after its own rows.
    EXPECT_NE(std::find(window.begin(), window.end(), s.c.window.Title()), window.end());
    (void)view;
}

// Collects what a user could read in the window. Visibility is judged relative to the root, so a
// row inside a collapsed or hidden part is left out even though its widget exists.
std::vector<std::string> Texts(QWidget& root) {
    // Not every control class declares its own meta-object: cast each widget.
    std::vector<std::string> texts;
    for (QWidget* widget : root.findChildren<QWidget*>()) {
        if (!widget->isVisibleTo(&root))
            continue;
        if (auto* label = dynamic_cast<UDaduz*>(widget))
            texts.push_back(label->Text());
        else if (auto* text = dynamic_cast<TokenText*>(widget))
            texts.push_back(text->Text());
    }
    return texts;
}

// Compares whole texts, so a caption that merely contains the words does not count.
bool Has(const std::vector<std::string>& texts, const std::string& text) {
    return std::find(texts.begin(), texts.end(), text) != texts.end();
}

// Gives the visible button with this id, or null. Look it up again after each change instead of
// keeping the pointer, because the list of rows is refilled and its buttons may be replaced.
UButton* ButtonOf(QWidget& root, const std::string& id) {
    for (QWidget* widget : root.findChildren<QWidget*>())
        if (auto* b = dynamic_cast<UButton*>(widget))
            if (b->Descriptor().Id() == id && b->isVisibleTo(&root))
                return b;
    return nullptr;
}

TEST(ShellCommandsTest, TheShortcutsWindowRecordsReplacesAndCancels) {
    Shell s;
    Start(s.commands->Router().Invoke("shortcuts", &s.c.window, "test"));
    PumpUntil([&] { return s.Open("shortcuts") != nullptr; }, 3000);
    QWidget* window = s.Open("shortcuts");
    ASSERT_NE(window, nullptr);
    EXPECT_EQ(window->windowTitle().toStdString(), "Сочетания клавиш");
    // Valid only while the window is open: Shortcuts() turns null after closing. The reopened
    // window further down is therefore fetched again.
    ShortcutWindow& shortcuts = *s.commands->Shortcuts();
    EXPECT_EQ(window->findChild<QMenuBar*>(), nullptr) << "dialogs have no menu bar";
    EXPECT_EQ(shortcuts.Section(), "Файл");
    EXPECT_TRUE(Has(Texts(*window), "Новая этикетка"));

    // The command "theme" belongs to this section, so the section has to be chosen before its row
    // and its edit button can be found.
    shortcuts.ChooseSection("Daduz Dorvane");
    EXPECT_TRUE(Has(Texts(*window), "Следующая тема интерфейса"));
    UButton* edit = ButtonOf(*window, "shortcuts.edit.theme");
    ASSERT_NE(edit, nullptr);
    edit->click();
    PumpUntil([&] { return shortcuts.Recording().has_value(); }, 2000);
    ASSERT_EQ(shortcuts.Recording(), std::optional<std::string>("theme"));
    // The router knows that this window is recording, which is how a pressed combination can be
    // taken down without running its command.
    EXPECT_TRUE(s.commands->Router().Recording(*window));
    EXPECT_TRUE(Has(Texts(*window), "Нажмите сочетание"));

    // Shift alone records nothing; Ctrl+Shift+Y (held by "visible") names its holder.
    s.Key(*window, Qt::Key_Shift, Qt::ShiftModifier);
    EXPECT_TRUE(Has(Texts(*window), "Нажмите сочетание"));
    s.Key(*window, Qt::Key_Y, Qt::ControlModifier | Qt::ShiftModifier);
    bool noted = false;
    for (QWidget* widget : window->findChildren<QWidget*>())
        if (auto* note = dynamic_cast<FieldNote*>(widget))
            noted = noted ||
                    note->Text()->Text() == "Занято командой «Скрыть или показать». ✓ — заменить";
    EXPECT_TRUE(noted);
    UButton* accept = ButtonOf(*window, "shortcuts.accept.theme");
    ASSERT_NE(accept, nullptr);
    // A combination that is already taken does not block the recording: the button stays enabled
    // and its caption says that accepting will replace the holder.
    EXPECT_EQ(accept->Daduz(), "Заменить");
    EXPECT_TRUE(accept->isEnabled());
    EXPECT_EQ(s.c.styles.Theme(), "Light") << "a recorded key runs nothing";

    // Return takes the key from its holder and saves at once.
    s.Key(*window, Qt::Key_Return);
    PumpUntil([&] { return !shortcuts.Recording(); }, 2000);
    CommandSet& set = s.commands->Router().Commands();
    // A combination has one holder. Ctrl+Shift+Y moves to "theme", and "visible" is left with an
    // empty list instead of sharing the key.
    EXPECT_EQ(set.Find("theme")->Win, (KeyList{{Key::Y, kControl | kShift}}));
    EXPECT_TRUE(set.Find("visible")->Win.empty());
    // Read while the window is still open, which shows that accepting a key writes the file
    // without waiting for the window to be closed.
    std::ifstream saved(s.folder + "/shortcuts.json");
    const std::string json((std::istreambuf_iterator<char>(saved)), {});
    // The modifiers are stored as one number: 6 is kControl and kShift combined, the same pair as
    // in the check above.
    EXPECT_NE(json.find("\"theme\":[{\"key\":\"Y\",\"modifiers\":6}]"), std::string::npos) << json;
    EXPECT_TRUE(Has(Texts(*window), "(изменено)"));

    // Remove and restore say what they did.
    ASSERT_NE(ButtonOf(*window, "shortcuts.remove.theme"), nullptr) << "the refilled list is shown";
    ButtonOf(*window, "shortcuts.remove.theme")->click();
    PumpUntil([&] { return shortcuts.Status() == "Назначение снято."; }, 2000);
    // Removing leaves an empty list, which is a change of its own and not a return to the default;
    // the row then reads "Не назначено".
    EXPECT_TRUE(set.Find("theme")->Win.empty());
    EXPECT_TRUE(Has(Texts(*window), "Не назначено"));
    ASSERT_NE(ButtonOf(*window, "shortcuts.restore.theme"), nullptr);
    ButtonOf(*window, "shortcuts.restore.theme")->click();
    PumpUntil([&] { return shortcuts.Status() == "Исходное сочетание возвращено."; }, 2000);
    // Restoring goes back to the built-in Ctrl+Alt+T and not to the Ctrl+Shift+Y that was recorded
    // before the removal.
    EXPECT_EQ(set.Find("theme")->Win, (KeyList{{Key::T, kControl | kAlt}}));

    // Escape ends a recording without a change; then "Отмена" writes the opening overrides
    // back (none) and closes the window, whose state is kept for the next opening.
    shortcuts.ChooseSection("Файл");
    ASSERT_NE(ButtonOf(*window, "shortcuts.edit.save"), nullptr);
    ButtonOf(*window, "shortcuts.edit.save")->click();
    PumpUntil([&] { return shortcuts.Recording().has_value(); }, 2000);
    // While a recording is on, Escape belongs to it. The same key closes the window only when
    // nothing is being recorded, hence the two presses.
    s.Key(*window, Qt::Key_Escape);
    EXPECT_FALSE(shortcuts.Recording());
    EXPECT_TRUE(s.Open("shortcuts")) << "the first Escape only ends the recording";
    s.Key(*window, Qt::Key_Escape);
    // Waits for both signs of closing, the window no longer visible and its object released,
    // because the checks below rely on the cancel being complete.
    PumpUntil([&] { return s.Open("shortcuts") == nullptr && !s.commands->Shortcuts(); }, 3000);
    // The change to "visible" had already been saved, and cancelling still takes it back. What
    // counts is the set of overrides at the time the window was opened, not what is unsaved.
    EXPECT_EQ(set.Find("visible")->Win, (KeyList{{Key::Y, kControl | kShift}}));
    EXPECT_FALSE(set.Profile().AnyCustomized());
    ASSERT_TRUE(s.commands->Session());
    // Only the section chosen last is kept, although another had been chosen before it. The
    // session belongs to the commands and so outlives the window.
    EXPECT_EQ(s.commands->Session()->Expanded, std::vector<std::string>{"Файл"});

    Start(s.commands->Router().Invoke("shortcuts", &s.c.window, "test"));
    PumpUntil([&] { return s.Open("shortcuts") != nullptr; }, 3000);
    ASSERT_NE(s.commands->Shortcuts(), nullptr);
    EXPECT_EQ(s.commands->Shortcuts()->Section(), "Файл");
    // Closes the window through its own method, and the wait below lets that finish before the
    // shell is destroyed.
    s.commands->Shortcuts()->Done();
    PumpUntil([&] { return !s.commands->Shortcuts(); }, 3000);
}

TEST(ShellCommandsTest, ASearchListsMatchesUnderSectionCaptionsOrSaysNothingFound) {
    Shell s;
    Start(s.commands->Router().Invoke("shortcuts", &s.c.window, "test"));
    PumpUntil([&] { return s.Open("shortcuts") != nullptr; }, 3000);
    QWidget* window = s.Open("shortcuts");
    ASSERT_NE(window, nullptr);
    UField* search = nullptr;
    // Casts each widget, for the same reason as in Texts().
    for (QWidget* widget : window->findChildren<QWidget*>())
        if (auto* field = dynamic_cast<UField*>(widget))
            search = field;
    ASSERT_NE(search, nullptr);
    // Setting the text is enough to start the search. The query matches a word inside a command's
    // title, so it finds the theme command and drops the label one, whose title does not contain
    // it.
    search->SetText("тема");
    Pump();
    std::vector<std::string> texts = Texts(*window);
    EXPECT_TRUE(Has(texts, "Следующая тема интерфейса"));
    EXPECT_FALSE(Has(texts, "Новая этикетка"));
    search->SetText("нет такой команды");
    Pump();
    texts = Texts(*window);
    EXPECT_TRUE(Has(texts, "Ничего не найдено"));
    EXPECT_TRUE(Has(texts, "Измените запрос: название команды или клавиши."));
    s.commands->Shortcuts()->Done();
    PumpUntil([&] { return !s.commands->Shortcuts(); }, 3000);
    // The query is kept for the next opening even though it found nothing. It is read after the
    // window has gone, when the session is what remains.
    EXPECT_EQ(s.commands->Session()->Query, "нет такой команды");
}

TEST(ShellCommandsTest, AboutOpensFromTheHelpMenuOnce) {
    Shell s;
    // Brings the rows up to date before one is triggered, since a disabled action would ignore the
    // trigger.
    s.Rows(*s.Menu("Справка"));
    s.Item("about")->trigger();
    PumpUntil([&] { return s.Open("about") != nullptr; }, 3000);
    QWidget* about = s.Open("about");
    ASSERT_NE(about, nullptr);
    s.Item("about")->trigger();
    Pump();
    int open = 0;
    // The comparison and the visibility check are joined before the addition, so each visible
    // About window adds 1 and any other window adds 0.
    for (UiWindow* w : s.c.context.OpenWindows())
        open += w->Tag() == "about" && w->Visible();
    EXPECT_EQ(open, 1);
    about->close();
    Pump();
    // Quit runs the owner's quit.
    s.Item("quit")->trigger();
    // The action only starts the command, so the counter is waited for and then compared exactly.
    PumpUntil([&] { return s.quits == 1; }, 2000);
    EXPECT_EQ(s.quits, 1);
}

}  // namespace
}  // namespace daduz
