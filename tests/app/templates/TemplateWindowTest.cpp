/*
 * Drives the sheet layouts window through its widgets over a temporary profile and compares what
 * it shows with what the library's index holds and what the window's task returns. A test usually
 * puts its layouts into the shared library, opens the window through the fixture and pumps the
 * event loop between steps, because dialogs and section changes finish as tasks. Dialogs are found
 * by their text and answered by a button's caption. The last two tests construct the window
 * directly, since what they examine is whether its constructor throws.
 */
#include <gtest/gtest.h>

#include <QApplication>
#include <QLabel>
#include <QMenu>
#include <QScreen>
#include <QTest>

#include <sys/stat.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <memory>

#include "DialogProbes.h"
#include "TemplateWindowsFixture.h"
#include "templates/TemplatesTestSupport.h"
#include "app/templates/TemplateDiagramView.h"
#include "app/templates/TemplateWindow.h"
#include "core/base/Errors.h"
#include "core/base/Guid.h"
#include "core/document/CompleteValues.h"
#include "core/document/Program.h"
#include "core/json/JsonReader.h"
#include "core/json/JsonWriter.h"
#include "core/json/ValueRules.h"
#include "core/storage/DocumentsHost.h"
#include "core/storage/Paths.h"
#include "templates/SheetTemplates.h"
#include "ui/qt/controls/RecycledRowsPanel.h"
#include "ui/qt/controls/UButton.h"
#include "ui/qt/controls/UDaduz.h"
#include "ui/qt/controls/UField.h"
#include "ui/qt/base/WidgetBinding.h"
#include "ui/qt/windows/WindowsFixture.h"

namespace daduz {
namespace {

namespace fs = std::filesystem;
using test::DialogButton;
using test::DialogOpen;
using testing_windows::Pump;
using testing_windows::PumpUntil;
using testing_windows::Windows;

using test::Slurp;

JsonValue Own(const std::string& name) {
    return test::OwnSheet(name);
}

// What an open dialog says: its labels' texts, one a line.
std::string DialogText(QWidget& dialog) {
    std::string text;
    // Hidden labels are left out, so a text counts only when the user could see it.
    for (QLabel* label : dialog.findChildren<QLabel*>())
        if (label->isVisible())
            text += label->text().toStdString() + "\n";
    return text;
}

// Answers the open dialog that shows `text` by pressing `caption`.
void Answer(const std::string& text, const std::string& caption) {
    // Waits first for a dialog with the expected text and then for the button, so a different
    // question with the same caption does not pass. A failed assertion here leaves this function
    // alone; the test goes on to its own checks.
    QtDialogWindow* dialog = nullptr;
    ASSERT_TRUE(PumpUntil([&] {
        for (QWidget* top : QApplication::topLevelWidgets())
            if (auto* d = dynamic_cast<QtDialogWindow*>(top);
                d && d->isVisible() && DialogText(*d).find(text) != std::string::npos)
                return (dialog = d) != nullptr;
        return false;
    }, 5000))
        << "no dialog saying " << text << " among: " << [] {
               // Runs only when the wait has failed, and lists the title and text of each dialog
               // that was open instead.
               std::string seen;
               for (QWidget* top : QApplication::topLevelWidgets())
                   if (auto* d = dynamic_cast<QtDialogWindow*>(top); d && d->isVisible())
                       seen += "[" + d->Title() + ": " + DialogText(*d) + "] ";
               return seen;
           }();
    UButton* button = nullptr;
    ASSERT_TRUE(PumpUntil([&] { return (button = DialogButton(caption)) != nullptr; }, 5000)) << caption;
    button->click();
    Pump();
}

// Gives each test a fresh profile, one library shared with the window, and helpers that find rows
// and fields by id. Layouts and `units_` have to be in place before Open, which builds the owner
// and the window from them.
class TemplateWindowTest : public ::testing::Test {
  protected:
    void SetUp() override {
        home_ = folder_.path().toStdString();
        profile_ = test::MakeProfile(home_);
    }
    void TearDown() override {
        // A window with changes asks before it closes: it is let go without them.
        for (int round = 0; round < 5 && (Shown() || DialogOpen()); ++round) {
            // The captions that give up the changes come before "Отмена", which would only lead
            // back to the window. The valid and the invalid form use different captions, so both
            // are tried.
            for (const char* leave : {"Не сохранять", "Отменить изменения", "Отмена"})
                if (UButton* b = DialogButton(leave)) {
                    b->click();
                    Pump();
                }
            if (TemplateWindow* window = Shown())
                window->Close();
            Pump();
        }
        // The owner was given a reference to the library, so it is released first.
        owner_.reset();
        library_.reset();
        test::DropProfile();
    }

    // Made on first use and again after a reset, which is how a test makes the library read its
    // files anew.
    TemplateLibrary& Library() {
        if (!library_)
            library_ = std::make_unique<TemplateLibrary>(profile_.string());
        return *library_;
    }

    // Choose hands out no pointer to the window it creates, so it is found by type among the
    // visible top-level widgets.
    static TemplateWindow* Shown() {
        for (QWidget* top : QApplication::topLevelWidgets())
            if (auto* window = dynamic_cast<TemplateWindow*>(top); window && window->isVisible())
                return window;
        return nullptr;
    }

    // `out` stays empty while the window is open. Once filled, its inner optional is empty when
    // the window closed without a choice and holds the chosen layout otherwise. The task writes
    // through the reference later, so `out` must outlive it.
    static Task<void> Choose(test::StandInOwner& owner, UiWindow& over, std::optional<std::string> selected,
                             std::optional<std::optional<TemplateWindow::Result>>& out) {
        Task<std::optional<TemplateWindow::Result>> run = TemplateWindow::Choose(owner, over, selected);
        out = co_await std::move(run);
    }

    // The window over the stand-in main window, shown and laid out.
    TemplateWindow* Open(std::optional<std::string> selected = std::nullopt) {
        // Each call makes a new owner in place of the last one, so an earlier window must have
        // finished before Open is called again.
        owner_ = std::make_unique<test::StandInOwner>(w_.builder, Library());
        // Set before the window exists, because its fields show their numbers in these units from
        // the start.
        owner_->units = units_;
        result_.reset();
        Start(Choose(*owner_, w_.owner, selected, result_));
        TemplateWindow* window = nullptr;
        EXPECT_TRUE(PumpUntil([&] { return (window = Shown()) != nullptr; }, 5000));
        Pump();
        return window;
    }

    // The row button of a listed layout, once the list has made it.
    static UButton* Row(TemplateWindow& window, const std::string& id) {
        // The list makes its row buttons as they are needed, so the search is repeated for up to
        // three seconds. Null means the row never became visible, for instance because the shown
        // section does not hold it.
        UButton* row = nullptr;
        PumpUntil([&] {
            for (UButton* b : window.Rows()->findChildren<UButton*>())
                if (b->isVisible() && b->Descriptor().Id() == "templates.items." + id)
                    return (row = b) != nullptr;
            return false;
        }, 3000);
        return row;
    }

    static void Click(TemplateWindow& window, const std::string& id,
                      Qt::KeyboardModifiers modifiers = Qt::NoModifier) {
        UButton* row = Row(window, id);
        ASSERT_NE(row, nullptr) << id;
        // The point lies at half the row's height, so the press goes to the row itself whatever
        // that height is.
        QTest::mouseClick(row, Qt::LeftButton, modifiers, QPoint(120, row->height() / 2));
        Pump();
    }

    // Replaces the whole text rather than adding to it, and pumps so that the error line, the
    // buttons and the diagram have followed before the next check.
    static void Type(UField* field, const std::string& text) {
        ASSERT_NE(field, nullptr);
        field->SetText(text);
        Pump();
    }

    std::string Id(const JsonValue& record) { return ValueRules::S(record, "id"); }
    // Reads the index of the library and not the window's list, so built-in layouts and an unsaved
    // new one are not among these rows.
    std::vector<JsonValue> OwnRows() { return ManagedStore::SnapshotRows(Library().Store().Index()); }

    QTemporaryDir folder_;
    std::string home_;
    fs::path profile_;
    std::string units_ = "mm";
    Windows w_;
    std::unique_ptr<TemplateLibrary> library_;
    std::unique_ptr<test::StandInOwner> owner_;
    std::optional<std::optional<TemplateWindow::Result>> result_;
};

TEST_F(TemplateWindowTest, SectionCountsStayWhileASearchNarrowsTheList) {
    Library().Put(Own("Мой 58 × 40"), nullptr);
    TemplateWindow* window = Open();
    ASSERT_NE(window, nullptr);
    EXPECT_EQ(window->Title(), "Раскладки листа");
    // Opened within the screen's working area (the footer's "Выбрать" in reach), never
    // above the 1480 × 940 it asks for.
    const QRect area = window->screen()->availableGeometry();
    // The width is waited for, as the window may take its final size after it is shown. On a
    // working area 1280 wide the limit is 1240; from 1520 upwards it is 1480.
    ASSERT_TRUE(PumpUntil([&] { return window->width() <= std::min(area.width() - 40, 1480); }));
    EXPECT_LE(window->height(), std::min(area.height() - 40, 940));
    // The total is the sum of the kinds: 17, 3 and the one own layout make 21. These counts are
    // compared again after each search and must not move.
    const std::map<std::string, std::string> counts{
        {"all", "21"}, {"favorites", "0"}, {"a4", "17"}, {"full", "3"}, {"own", "1"}};
    for (const auto& [section, count] : counts)
        EXPECT_EQ(window->CountText(section), count) << section;
    EXPECT_EQ(window->ShownRecords().size(), 21u);
    // The first built-in is loaded, and "Выбрать" may choose it.
    ASSERT_TRUE(window->Current());
    EXPECT_EQ(Id(*window->Current()), "generic-210x148.5");
    EXPECT_TRUE(window->FooterButton("apply")->isEnabled());

    // A Latin x with spaces, the multiplication sign and a capital X must all find the same two
    // layouts: the own one put above and one built-in.
    for (const char* query : {"58 x 40", "58×40", "58X40"}) {
        Type(window->SearchField(), query);
        EXPECT_EQ(window->SearchText(), query);
        EXPECT_EQ(window->ShownRecords().size(), 2u) << query;
        for (const auto& [section, count] : counts)
            EXPECT_EQ(window->CountText(section), count) << section;
    }
    Type(window->SearchField(), "нет такого");
    EXPECT_TRUE(window->ShownRecords().empty());
    EXPECT_TRUE(window->EmptyPlaceholder()->isVisible());
    // With no layout found nothing is loaded, so both footer buttons have nothing to act on and
    // the error line asks for a choice.
    EXPECT_FALSE(window->Current());
    EXPECT_FALSE(window->FooterButton("apply")->isEnabled());
    EXPECT_FALSE(window->FooterButton("copy")->isEnabled());
    EXPECT_EQ(window->ErrorLine()->Text(), "Выберите доступный шаблон");
    // The diagram without a form is the window's, hidden; a found layout shows it again.
    EXPECT_TRUE(window->isAncestorOf(window->Diagram()));
    EXPECT_FALSE(window->Diagram()->isVisible());
    Type(window->SearchField(), "58 x 40");
    ASSERT_TRUE(window->Current());
    EXPECT_TRUE(window->Diagram()->isVisible());
    EXPECT_TRUE(window->ErrorLine()->isVisible());
}

TEST_F(TemplateWindowTest, ControlAndShiftClicksSelectSeveralOnlyAmongOwnLayouts) {
    const JsonValue a = Own("A"), b = Own("B"), c = Own("C");
    for (const JsonValue& r : {a, b, c})
        Library().Put(r, nullptr);
    TemplateWindow* window = Open();
    ASSERT_NE(window, nullptr);
    // Built-in rows, at the top of "Все": a modified click selects just the row.
    Click(*window, "generic-105x99");
    // Were Control honoured here, both rows would be selected. Shift on the next line would
    // likewise leave a range.
    Click(*window, "generic-105x74", Qt::ControlModifier);
    EXPECT_EQ(window->Selection().Selected(), (std::set<std::string>{"generic-105x74"}));
    Click(*window, "generic-105x99", Qt::ShiftModifier);
    EXPECT_EQ(window->Selection().Selected(), (std::set<std::string>{"generic-105x99"}));
    EXPECT_EQ(Id(*window->Current()), "generic-105x99");

    window->SectionButton("own")->click();
    Pump();
    ASSERT_EQ(window->Section(), "own");
    Click(*window, Id(a));
    Click(*window, Id(c), Qt::ControlModifier);
    // Control adds C and leaves out B, which lies between them.
    EXPECT_EQ(window->Selection().Selected(), (std::set<std::string>{Id(a), Id(c)}));
    // Shift takes the range from the last clicked row, C, back to A, and so brings in B.
    Click(*window, Id(a), Qt::ShiftModifier);
    EXPECT_EQ(window->Selection().Selected(), (std::set<std::string>{Id(a), Id(b), Id(c)}));
    // A copy takes every selected layout.
    window->FooterButton("copy")->click();
    // Three layouts and their three copies make six rows.
    ASSERT_TRUE(PumpUntil([&] { return OwnRows().size() == 6; }));
    EXPECT_EQ(window->Selection().Selected().size(), 3u);
}

TEST_F(TemplateWindowTest, ANewLayoutJoinsTheShownCategoryOrElseTheOwnSection) {
    const std::string category = Guid::New().Hyphenated();
    // Written before the window opens, so that its row is there when the sections are first built.
    Library().Categories().Mutate([&](JsonValue::Array& rows) {
        rows.push_back(JsonReader::Parse("{\"id\":\"" + category + "\",\"name\":\"Склад\"}"));
    });
    TemplateWindow* window = Open();
    ASSERT_NE(window, nullptr);
    ASSERT_EQ(window->CategoryRows().size(), 1u);
    // ChooseSection is a task, because it may have to ask about unsaved changes. Start sets it
    // going and Pump lets it finish.
    Start(window->ChooseSection("cat:" + category));
    Pump();
    window->NewButton()->click();
    Pump();
    EXPECT_EQ(window->Section(), "cat:" + category);
    ASSERT_TRUE(window->TemporaryRecord());
    EXPECT_EQ(JsonWriter::Compact(*window->TemporaryRecord()->Find("categoryIDs")), "[\"" + category + "\"]");
    // The unsaved layout is already counted in its category, though the library holds nothing yet.
    EXPECT_EQ(window->CountText("cat:" + category), "1");
    EXPECT_TRUE(window->Temporary());
    EXPECT_EQ(window->SheetTitle()->Text(), "Мой шаблон");
    // Nothing is stored until it is saved; left untouched it goes without a question.
    EXPECT_TRUE(OwnRows().empty());
    Start(window->ChooseSection("all"));
    Pump();
    EXPECT_FALSE(DialogOpen());
    EXPECT_FALSE(window->TemporaryRecord());
    window->NewButton()->click();
    Pump();
    // The section shown was "all", which is no category, so the new layout goes to the own
    // section.
    EXPECT_EQ(window->Section(), "own");
    // It starts from the loaded layout's numbers.
    EXPECT_EQ(window->Field("columns")->Text(), "1");
}

TEST_F(TemplateWindowTest, CopyingTheUnsavedNewLayoutCopiesItsDraft) {
    TemplateWindow* window = Open();
    ASSERT_NE(window, nullptr);
    window->NewButton()->click();
    Pump();
    // One typed value makes the draft differ from what it began with, and that is what brings up
    // the question on copying.
    Type(window->Field("rows"), "1");
    EXPECT_TRUE(window->Dirty());
    window->FooterButton("copy")->click();
    Answer("Сохранить изменения шаблона?", "Не сохранять");
    // "Не сохранять" drops the new layout but not the copy, so exactly one row is stored, and it
    // carries the typed row count.
    ASSERT_TRUE(PumpUntil([&] { return OwnRows().size() == 1; }));
    const JsonValue copy = OwnRows()[0];
    EXPECT_EQ(ValueRules::S(copy, "name"), "Мой шаблон копия");
    EXPECT_EQ(ValueRules::N(*copy.Find("sheet"), "rows"), 1);
    EXPECT_FALSE(window->TemporaryRecord());
    EXPECT_EQ(window->Section(), "own");
    EXPECT_EQ(Id(*window->Current()), Id(copy));
}

TEST_F(TemplateWindowTest, ADeleteConfirmedAfterAnotherLoadDeletesNothing) {
    const JsonValue a = Own("A"), b = Own("B");
    Library().Put(a, nullptr);
    Library().Put(b, nullptr);
    TemplateWindow* window = Open(Id(a));
    ASSERT_NE(window, nullptr);
    ASSERT_EQ(Id(*window->Current()), Id(a));
    Start(window->ChooseSection("own"));
    Pump();
    ASSERT_EQ(Id(*window->Current()), Id(a));
    // Deletes through the row's own menu, as a user would. The menu and its action are found by
    // object name, and the action is triggered without a click. A failed assertion returns from
    // this lambda only.
    const auto deleteFromMenu = [&](const std::string& id) {
        UButton* row = Row(*window, id);
        ASSERT_NE(row, nullptr);
        QTest::mouseClick(row, Qt::RightButton, Qt::NoModifier, QPoint(120, row->height() / 2));
        QMenu* menu = nullptr;
        ASSERT_TRUE(PumpUntil([&] {
            for (QMenu* m : row->findChildren<QMenu*>())
                if (m->objectName() == "templates.row.menu" && m->isVisible())
                    return (menu = m) != nullptr;
            return false;
        }));
        for (QAction* action : menu->actions())
            if (action->objectName() == "templates.row.menu.delete")
                action->trigger();
        Pump();
    };
    deleteFromMenu(Id(a));
    // The question about A is open at this point and stays open while B is loaded underneath it.
    ASSERT_TRUE(PumpUntil([] { return DialogButton("Удалить") != nullptr; }));
    // The answer now comes for a selection that is no longer the one asked about, so neither A nor
    // B may go and both rows remain.
    window->SelectRecord(Id(b));
    Answer("Удалить выбранные шаблоны (1)?", "Удалить");
    EXPECT_EQ(OwnRows().size(), 2u);

    Start(window->ChooseSection("own"));
    Pump();
    // The same steps with no change in between do delete, which shows that the first answer had no
    // effect because of the other load.
    deleteFromMenu(Id(b));
    Answer("Удалить выбранные шаблоны (1)?", "Удалить");
    ASSERT_EQ(OwnRows().size(), 1u);
    EXPECT_EQ(Id(OwnRows()[0]), Id(a));
}

TEST_F(TemplateWindowTest, ClosingWithChangesAsksAndEachAnswerDoesItsPart) {
    const JsonValue own = Own("Склад");
    Library().Put(own, nullptr);
    units_ = "cm";
    TemplateWindow* window = Open(Id(own));
    ASSERT_NE(window, nullptr);
    // The page is 210 mm wide and the field shows it in centimetres. The 22 typed below must
    // therefore be stored as 220.
    EXPECT_EQ(window->Field("pageWidthMM")->Text(), "21");
    // The bytes of the index before any edit. Comparing the whole file shows that a refused or
    // cancelled close wrote nothing at all.
    const std::string stored = Slurp(profile_ / "templates" / "index.json");

    Type(window->Field("pageWidthMM"), "22");
    window->Close();
    Answer("Сохранить изменения шаблона?", "Отмена");
    EXPECT_TRUE(window->isVisible());
    // The outer optional is still empty: the window's task goes on after "Отмена".
    EXPECT_FALSE(result_);
    EXPECT_EQ(Slurp(profile_ / "templates" / "index.json"), stored);

    // Escape asks too; "Не сохранять" closes with nothing stored and no result.
    QTest::keyClick(window, Qt::Key_Escape);
    Answer("Сохранить изменения шаблона?", "Не сохранять");
    ASSERT_TRUE(PumpUntil([&] { return result_.has_value(); }));
    EXPECT_EQ(*result_, std::nullopt);
    EXPECT_EQ(Slurp(profile_ / "templates" / "index.json"), stored);

    // The first window's task has ended, so its owner and result can be replaced. The field starts
    // again from the stored width.
    window = Open(Id(own));
    Type(window->Field("pageWidthMM"), "22");
    window->Close();
    Answer("Сохранить изменения шаблона?", "Сохранить");
    ASSERT_TRUE(PumpUntil([&] { return result_.has_value(); }));
    // Saving on the way out stores the layout but does not choose it, so the result is empty here
    // too.
    EXPECT_EQ(*result_, std::nullopt);
    EXPECT_EQ(ValueRules::N(*OwnRows()[0].Find("sheet"), "pageWidthMM"), 220);
}

TEST_F(TemplateWindowTest, AnInvalidValueKeepsTheWindowUsableAndStoresNothing) {
    const JsonValue own = Own("Склад");
    Library().Put(own, nullptr);
    TemplateWindow* window = Open(Id(own));
    ASSERT_NE(window, nullptr);
    const std::string stored = Slurp(profile_ / "templates" / "index.json");
    struct Case {
        const char* text;
        std::string error;
    };
    // The texts fail at different stages. 1e309 is beyond the largest double, about 1.8e308, and a
    // space inside a number is refused. "-0" is read as a number but is not positive, and
    // "10000,5" is read with a decimal comma and then fails the sheet's own limits, which name the
    // key instead of the caption.
    for (const Case& c : std::vector<Case>{{"1e309", "Введите корректное число: Ширина"},
                                           {"NaN", "Введите корректное число: Ширина"},
                                           {"1 000", "Введите корректное число: Ширина"},
                                           {"-0", "Размер должен быть положительным"},
                                           {"10000,5", "Недопустимый параметр листа: pageWidthMM"},
                                           {"abc", "Введите корректное число: Ширина"}}) {
        SCOPED_TRACE(c.text);
        Type(window->Field("pageWidthMM"), c.text);
        EXPECT_EQ(window->ErrorLine()->Text(), c.error);
        // An invalid form gives no draft, so there is nothing that "Выбрать" could store or
        // return.
        EXPECT_FALSE(window->Draft());
        EXPECT_FALSE(window->FooterButton("apply")->isEnabled());
        EXPECT_TRUE(window->Diagram()->Model().Invalid);
    }
    // The last case left "abc" in the field, which the way back from the dialog must keep.
    EXPECT_TRUE(window->Field("pageWidthMM")->Invalid());
    // An invalid form asks only to discard or go back; going back keeps what was typed.
    Start(window->ChooseSection("own"));
    Answer("В шаблоне есть ошибка", "Вернуться к правке");
    EXPECT_EQ(window->Field("pageWidthMM")->Text(), "abc");
    // The units are millimetres here, so 220 is stored as it is typed. A valid value clears the
    // error and the diagram's mark by itself.
    Type(window->Field("pageWidthMM"), "220");
    EXPECT_EQ(window->ErrorLine()->Text(), "");
    EXPECT_FALSE(window->Diagram()->Model().Invalid);
    // Typing alone never reaches the index, whether the value is valid or not.
    EXPECT_EQ(Slurp(profile_ / "templates" / "index.json"), stored);

    // "Выбрать" stores the edited layout and says so in the result.
    window->FooterButton("apply")->click();
    ASSERT_TRUE(PumpUntil([&] { return result_.has_value(); }));
    ASSERT_TRUE(*result_);
    EXPECT_TRUE((*result_)->Stored);
    EXPECT_EQ(ValueRules::N(*(*result_)->Record.Find("sheet"), "pageWidthMM"), 220);
    EXPECT_EQ(ValueRules::N(*OwnRows()[0].Find("sheet"), "pageWidthMM"), 220);
}

TEST_F(TemplateWindowTest, ChoosingABuiltInLayoutGivesItUnstored) {
    TemplateWindow* window = Open("avery-6873");
    ASSERT_NE(window, nullptr);
    ASSERT_EQ(Id(*window->Current()), "avery-6873");
    // A built-in layout cannot be edited, so there is no such field at all, rather than a disabled
    // one.
    EXPECT_EQ(window->Field("pageWidthMM"), nullptr);
    EXPECT_FALSE(window->Dirty());
    // Keys stay with a focused text field; elsewhere the window takes "duplicate" only.
    window->SearchField()->Editor()->setFocus();
    Pump();
    // While the search field has the focus, the key has to work on its text and not duplicate the
    // layout.
    EXPECT_FALSE(window->CanCommand("duplicate"));
    window->Rows()->setFocus();
    Pump();
    EXPECT_TRUE(window->CanCommand("duplicate"));
    // Nothing has been changed, so there is nothing to save.
    EXPECT_FALSE(window->CanCommand("save"));
    EXPECT_EQ(window->FooterButton("copy")->toolTip().toStdString(), "Создать копию (Ctrl+D)");
    Click(*window, "avery-6873");
    // A double click on the loaded row chooses it.
    UButton* row = Row(*window, "avery-6873");
    ASSERT_NE(row, nullptr);
    QTest::mouseDClick(row, Qt::LeftButton, Qt::NoModifier, QPoint(120, row->height() / 2));
    ASSERT_TRUE(PumpUntil([&] { return result_.has_value(); }));
    ASSERT_TRUE(*result_);
    // The record comes back in the result although the library keeps no copy of it. `Stored` tells
    // the caller which of the two cases it has.
    EXPECT_FALSE((*result_)->Stored);
    EXPECT_EQ(Id((*result_)->Record), "avery-6873");
    EXPECT_TRUE(OwnRows().empty());
}

TEST_F(TemplateWindowTest, TheStarTogglesAFavouriteAndTheSectionFollows) {
    TemplateWindow* window = Open();
    ASSERT_NE(window, nullptr);
    UButton* row = Row(*window, "generic-105x99");
    ASSERT_NE(row, nullptr);
    // The star is a child of the row, so a press on it could also be taken as a press on the row.
    // The check of the loaded layout below rules that out.
    QWidget* star = row->findChild<QWidget*>("templates.items.generic-105x99.star");
    ASSERT_NE(star, nullptr);
    QTest::mouseClick(star, Qt::LeftButton, Qt::NoModifier, QPoint(13, 13));
    ASSERT_TRUE(PumpUntil([&] { return window->CountText("favorites") == "1"; }));
    EXPECT_EQ(Slurp(profile_ / TemplateLibrary::kFavoritesFile), "[\"generic-105x99\"]");
    // The star press chose nothing.
    EXPECT_EQ(Id(*window->Current()), "generic-210x148.5");
    Start(window->ChooseSection("favorites"));
    Pump();
    ASSERT_EQ(window->ShownRecords().size(), 1u);
    // The second toggle takes the star off while the favourites are shown, and the row has to
    // leave the list at once.
    Start(window->ToggleFavorite("generic-105x99"));
    Pump();
    EXPECT_TRUE(window->ShownRecords().empty());
}

TEST_F(TemplateWindowTest, ADamagedLibraryOffersRecoveryThatRestoresTheBackupByteForByte) {
    Library().Put(Own("Первый"), nullptr);
    Library().Put(Own("Второй"), nullptr);
    const fs::path store = profile_ / "templates";
    // The backup was written by the second Put and holds the state before it, with the first
    // layout alone. That is why the own count is 1 after the recovery and not 2.
    const std::string previous = Slurp(store / "previous.json");
    // The stream is a temporary, so the file is closed and its cut-off JSON is on disk by the end
    // of the statement.
    std::ofstream(store / "index.json", std::ios::trunc) << "{\"version\":1,";
    // Drops the library that had read the good index; Open makes a new one, which meets the
    // damaged file.
    library_.reset();
    TemplateWindow* window = Open();
    ASSERT_NE(window, nullptr);
    UButton* recover = window->FooterButton("recover");
    ASSERT_TRUE(recover->isVisible());
    EXPECT_FALSE(window->NewButton()->isEnabled());
    EXPECT_FALSE(window->FooterButton("copy")->isEnabled());
    EXPECT_EQ(window->ErrorLine()->Text(), "Личная библиотека не изменяется: Повреждён индекс");
    // The built-ins are still listed, but no own layout is shown from an index that cannot be
    // read.
    EXPECT_EQ(window->CountText("own"), "0");
    recover->click();
    Answer("Восстановить «Мои шаблоны» из резервной копии?", "Восстановить");
    ASSERT_TRUE(PumpUntil([&] { return window->CountText("own") == "1"; }));
    EXPECT_EQ(Slurp(store / "index.json"), previous);
    EXPECT_FALSE(recover->isVisible());
    EXPECT_TRUE(window->NewButton()->isEnabled());
}

TEST_F(TemplateWindowTest, TheInputCheckRequestIsReadOnceAndOnlyInItsOwnForm) {
    const fs::path request = fs::path(Paths::Root()) / "runtime" / "temp" / "template-input.request";
    fs::create_directories(request.parent_path());
    // The window is built straight on this owner instead of through Open, so that an exception
    // from its constructor reaches the test.
    test::StandInOwner owner(w_.builder, Library());
    struct Case {
        const char* what;
        std::function<void()> make;
        std::string error;
    };
    // One case is valid and each of the others spoils one thing: the case of the last letter, a
    // line break at the end, or the kind of file. The link leads to a file with the valid text, so
    // it is refused for being a link and not for its contents.
    const std::vector<Case> cases{
        {"a valid request", [&] { std::ofstream(request) << "204 tprhwxrzg"; }, ""},
        {"a wrong text", [&] { std::ofstream(request) << "204 tprhwxrzG"; }, "Неверный запрос проверки ввода"},
        {"a line break more", [&] { std::ofstream(request) << "204 tprhwxrzg\n"; }, "Неверный запрос проверки ввода"},
        {"a FIFO", [&] { ASSERT_EQ(::mkfifo(request.c_str(), 0600), 0); }, "Неверный запрос проверки ввода"},
        {"a link", [&] {
             std::ofstream(profile_ / "elsewhere") << "204 tprhwxrzg";
             fs::create_symlink(profile_ / "elsewhere", request);
         }, "SYMLINK_REFUSED: " + request.string()},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        c.make();
        Pump();
        // Counted after a Pump, so that widgets of the previous case still waiting to be deleted
        // are not included.
        const qsizetype widgets = QApplication::allWidgets().size();
        const auto start = std::chrono::steady_clock::now();
        std::string error;
        try {
            TemplateWindow window(owner);
            // Checked while the window is alive: its constructor has already removed the request,
            // so a second window could not read it again. A refused request throws before this
            // line is reached.
            EXPECT_FALSE(fs::exists(request));
        } catch (const std::exception& e) {
            error = e.what();
        }
        // Opening a FIFO for reading can block until someone writes to it, and nobody does here.
        // The time limit turns a very slow refusal into a failure.
        EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(30));
        EXPECT_EQ(error, c.error);
        // Made or refused, the window leaves none of its widgets behind.
        Pump();
        EXPECT_EQ(QApplication::allWidgets().size(), widgets);
        std::error_code ignored;
        // A refused request may still be there, and mkfifo and create_symlink both fail on an
        // existing path. The valid one is already gone, which is no error here. For a link, the
        // link itself is removed and not its target.
        fs::remove(request, ignored);
    }
}

TEST_F(TemplateWindowTest, ASecondWindowIsRefusedWhileOneIsOpen) {
    TemplateWindow* window = Open();
    ASSERT_NE(window, nullptr);
    // A different owner, so the refusal cannot come from anything the first owner remembers.
    test::StandInOwner owner(w_.builder, Library());
    try {
        TemplateWindow second(owner);
        ADD_FAILURE() << "a second window opened";
    } catch (const std::exception& e) {
        EXPECT_EQ(std::string(e.what()), "Это окно уже открыто.");
    }
    // The refusal must not disturb the window that is already open.
    EXPECT_TRUE(window->isVisible());
}

}  // namespace
}  // namespace daduz
