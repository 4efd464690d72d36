/*
 * Drives two real Qt windows, a searchable picker of values and a window of notices, through key
 * events and button clicks. A test that shows a window starts a coroutine which awaits Show and
 * then raises a flag. It pumps the event loop until the window is visible, acts on it, and pumps
 * again until the flag is up. The coroutine writes through pointers to locals of the test, so the
 * flag must be seen before those locals go out of scope. The fixture supplies the owner window,
 * the builder and the dialog host that these windows need.
 */
#include "app/commands/ValuePicker.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QKeyEvent>

#include "app/commands/NoticesWindow.h"
#include "core/base/Errors.h"
#include "ui/qt/controls/ControlsFixture.h"
#include "ui/qt/controls/UButton.h"
#include "ui/qt/controls/UField.h"
#include "ui/qt/windows/DesignKit.h"
#include "ui/qt/windows/QtDialogWindow.h"
#include "ui/qt/windows/QtDialogs.h"

namespace daduz {
namespace {

using namespace testing_controls;

// The result is stored before the flag is raised, so a test that sees `done` can read `out` at
// once. A cancelled pick arrives as an empty optional.
Task<void> ShowPicker(ValuePicker* picker, UiWindow* owner, std::optional<std::string>* out,
                      bool* done) {
    *out = co_await picker->Show(*owner);
    *done = true;
}

Task<void> ShowNotices(NoticesWindow* window, UiWindow* owner, bool* done) {
    co_await window->Show(*owner);
    *done = true;
}

// Both events are delivered synchronously and straight to `target`, whether or not it has the
// focus. A key reaching a row therefore proves nothing about focus, which the tests check
// separately with hasFocus.
void Press(QWidget* target, int key) {
    QKeyEvent press(QEvent::KeyPress, key, Qt::NoModifier);
    QApplication::sendEvent(target, &press);
    QKeyEvent release(QEvent::KeyRelease, key, Qt::NoModifier);
    QApplication::sendEvent(target, &release);
}

// The captions mix upper and lower first letters on purpose for the search test, and only "банан"
// contains "бан" or "нан". The order matters too: the arrow test addresses the rows by index.
const std::vector<ValuePicker::Option> kFruit = {
    {"a", "Арбуз"}, {"b", "банан"}, {"c", "Вишня"}};

class ValuePickerTest : public testing::Test {
  protected:
    void SetUp() override {
        c.context.SetDialogHost(&dialogs);
        c.ShowActive();
    }
    // Declared before `dialogs`, which is built from its builder; members are destroyed in
    // reverse, so the builder outlives the dialogs.
    Controls c{"editor"};
    QtDialogs dialogs{c.builder};
};

// The query "БАН" leaves one row of three, "zzz" leaves none and swaps the list for the empty
// panel, and "НаН" brings "банан" back by a match inside the word, so the filter is not a prefix
// match.
TEST_F(ValuePickerTest, SearchIgnoresCaseAndEnterPicksTheFirstShownRow) {
    ValuePicker picker(c.builder, "font", "Шрифт", kFruit);
    std::optional<std::string> result;
    bool done = false;
    Start(ShowPicker(&picker, &c.window, &result, &done));
    PumpUntil([&] { return picker.Window()->isVisible(); }, 2000);
    EXPECT_EQ(picker.Window()->windowTitle().toStdString(), "Шрифт");
    ASSERT_EQ(picker.Rows().size(), 3u);
    picker.Search()->SetQText("БАН");
    Pump();
    ASSERT_EQ(picker.Rows().size(), 1u);
    picker.Search()->SetQText("zzz");
    Pump();
    EXPECT_TRUE(picker.Rows().empty());
    EXPECT_FALSE(picker.ListFrame()->isVisibleTo(picker.Window()));
    EXPECT_TRUE(picker.EmptyPanel()->isVisibleTo(picker.Window()));
    picker.Search()->SetQText("НаН");
    Pump();
    ASSERT_EQ(picker.Rows().size(), 1u);
    // Return goes to the search editor, not to a row. The pick is "b", the first row left by the
    // filter, and not "a", the first option of the list.
    Press(picker.Search()->Editor(), Qt::Key_Return);
    PumpUntil([&] { return done; }, 2000);
    EXPECT_EQ(result, std::optional<std::string>("b"));
}

TEST_F(ValuePickerTest, ArrowsWalkTheRowsAndUpFromTheFirstReturnsToSearch) {
    ValuePicker picker(c.builder, "units", "Единицы измерения", kFruit);
    // Starts with a value, so that the empty result expected at the end can only have been written
    // by the coroutine.
    std::optional<std::string> result = "unset";
    bool done = false;
    Start(ShowPicker(&picker, &c.window, &result, &done));
    PumpUntil([&] { return picker.Window()->isVisible(); }, 2000);
    // hasFocus is true only inside the active window, so the window is activated before the focus
    // checks begin.
    picker.Window()->activateWindow();
    Pump();
    QWidget* search = picker.Search()->Editor();
    search->setFocus();
    Pump();
    Press(search, Qt::Key_Down);
    Pump();
    EXPECT_TRUE(picker.Rows()[0]->hasFocus());
    Press(picker.Rows()[0], Qt::Key_Up);
    Pump();
    EXPECT_TRUE(search->hasFocus());
    // Four presses lead from the search to row 0, then 1, then 2, and the last one has nowhere to
    // go. Each is sent to the widget that should hold the focus by then.
    Press(search, Qt::Key_Down);
    Press(picker.Rows()[0], Qt::Key_Down);
    Press(picker.Rows()[1], Qt::Key_Down);
    Press(picker.Rows()[2], Qt::Key_Down);
    Pump();
    EXPECT_TRUE(picker.Rows()[2]->hasFocus());  // down from the last stays
    UButton* cancel = nullptr;
    for (UButton* button : picker.Window()->findChildren<UButton*>())
        if (button->Daduz() == "Отмена")
            cancel = button;
    ASSERT_NE(cancel, nullptr);
    cancel->click();
    PumpUntil([&] { return done; }, 2000);
    EXPECT_EQ(result, std::nullopt);
}

// These pickers are built but never shown, so the checks use isHidden, which reads a widget's own
// hidden state and does not depend on the window being on screen.
TEST_F(ValuePickerTest, EmptyStatesRowIdsAndDuplicateValues) {
    {
        ValuePicker plain(c.builder, "toolbar", "Панель инструментов", {});
        EXPECT_EQ(plain.EmptyTitle()->Text(), "Ничего не найдено");
        EXPECT_EQ(plain.EmptyHint()->Text(), "Измените запрос");
        EXPECT_FALSE(plain.Search()->isHidden());
        EXPECT_FALSE(plain.EmptyPanel()->isHidden());
    }
    {
        ValuePicker history(c.builder, "history", "История версий", {},
                            {true, "Нет версий", "Версии появляются после сохранения."});
        EXPECT_EQ(history.EmptyTitle()->Text(), "Нет версий");
        EXPECT_EQ(history.EmptyHint()->Text(), "Версии появляются после сохранения.");
        EXPECT_TRUE(history.Search()->isHidden());
    }
    // A row id is the fixed prefix plus 16 characters. It repeats for the same pair of picker id
    // and value, and changes when the picker id does, even if the value is the same.
    const std::string id = ValuePicker::RowId("font", "Inter");
    EXPECT_EQ(id.size(), std::string("author-choice.options.").size() + 16);
    EXPECT_EQ(id, ValuePicker::RowId("font", "Inter"));
    EXPECT_NE(id, ValuePicker::RowId("font-face", "Inter"));
    // Counted before the failing constructor, to show that a picker which throws leaves no window
    // behind in the context.
    const size_t before = c.context.OpenWindows().size();
    try {
        // The captions differ and only the value "x" repeats, so it is the value that must be
        // unique.
        ValuePicker twice(c.builder, "font", "Шрифт", {{"x", "Икс"}, {"x", "Ещё икс"}});
        ADD_FAILURE() << "duplicate values were taken";
    } catch (const InvalidDataError& e) {
        EXPECT_STREQ(e.what(), "Значение «x» повторяется в списке выбора.");
    }
    EXPECT_EQ(c.context.OpenWindows().size(), before);
}

TEST_F(ValuePickerTest, NoticesWindowShowsSectionsAsPlainTextAndEscapeCloses) {
    NoticesWindow window(c.builder, {{"<b>cairo</b>", "LGPL-2.1", {"Copyright <i>x</i>"}},
                                     {"zlib", "", {"a", "b"}}});
    bool done = false;
    Start(ShowNotices(&window, &c.window, &done));
    PumpUntil([&] { return window.Window()->isVisible(); }, 2000);
    EXPECT_EQ(window.Window()->windowTitle().toStdString(), "Лицензии сторонних компонентов");
    std::vector<std::string> texts;
    for (TokenText* text : window.Window()->findChildren<TokenText*>())
        texts.push_back(text->Text());
    for (const char* expected : {"<b>cairo</b>", "LGPL-2.1", "Copyright <i>x</i>", "zlib", "a", "b"})
        EXPECT_NE(std::find(texts.begin(), texts.end(), expected), texts.end()) << expected;
    // focusWidget is null when no child of the window has been given the focus; Escape then goes
    // to the window itself.
    QWidget* focus = window.Window()->focusWidget() ? window.Window()->focusWidget()
                                                    : static_cast<QWidget*>(window.Window());
    Press(focus, Qt::Key_Escape);
    PumpUntil([&] { return done; }, 2000);
    EXPECT_TRUE(done);
}

}  // namespace
}  // namespace daduz
