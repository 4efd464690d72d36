// The new-label wizard offscreen over a stand-in main window with a real profile: what
// "Применить" allows without an open label, the typed sizes and their messages, a shape
// change that rebuilds the form, the star and a typed size saved to "Мои шаблоны", the menu of
// a saved size and the category buttons and menu with their dialogs.
#include <gtest/gtest.h>

#include <QAction>
#include <QApplication>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QPointer>
#include <QTemporaryDir>
#include <QTest>

#include <sys/stat.h>

#include <filesystem>
#include <functional>
#include <memory>

#include "DialogProbes.h"
#include "app/templates/NewLabelWizardWindow.h"
#include "core/base/Guid.h"
#include "core/json/ValueRules.h"
#include "core/storage/ManagedStore.h"
#include "templates/NewLabelWizard.h"
#include "templates/TemplateLibrary.h"
#include "templates/TemplatesTestSupport.h"
#include "ui/qt/controls/UButton.h"
#include "ui/qt/controls/UField.h"
#include "ui/qt/windows/QtDialogWindow.h"
#include "ui/qt/windows/WindowKit.h"
#include "ui/qt/windows/WindowsFixture.h"

namespace daduz {
namespace {

namespace fs = std::filesystem;
using test::DialogButton;
using test::DialogOpen;
using test::DialogTexts;
using test::OpenMenu;
using testing_windows::Pump;
using testing_windows::PumpUntil;
using testing_windows::Windows;

// Flattens a menu into one string per entry, in menu order, so a single EXPECT_EQ covers the
// entries, their order and the separators. The text is kept as it stands, leading spaces included,
// because a category's tick is part of its caption: "✓ Коробки" when the size is in it, "
// Коробки" when not.
std::vector<std::string> MenuCaptions(QMenu& menu) {
    std::vector<std::string> captions;
    for (QAction* action : menu.actions())
        captions.push_back(action->isSeparator() ? "-" : action->text().toStdString());
    return captions;
}

// Answers the input dialog titled `title` with `text`; what it first held.
std::string AnswerInput(const std::string& title, const std::string& text) {
    QtDialogWindow* dialog = Windows::WaitShown(title);
    // Both failures come back as marker text in place of the dialog's first value, so a comparison
    // on the result prints what was missing. A caller that drops the result notices only through
    // its own next check.
    if (!dialog)
        return "<no dialog " + title + ">";
    auto* line = dialog->findChild<QLineEdit*>();
    if (!line)
        return "<no line>";
    // Read before setText overwrites it: this is the value the dialog was opened with, such as the
    // old name in a rename.
    const std::string first = line->text().toStdString();
    line->setText(QString::fromStdString(text));
    Pump();
    QTest::keyClick(line, Qt::Key_Return);
    // The outcome of the wait is dropped. An answer the dialog refuses, such as a blank name,
    // leaves it open, and the function still returns the first text once the wait runs out; the
    // caller then checks with Windows::Shown whether the dialog stayed.
    PumpUntil([&] { return Windows::Shown(title) == nullptr; }, 3000);
    return first;
}

// Presses the dialog button `caption` once it shows.
bool AnswerWith(const std::string& caption) {
    UButton* button = nullptr;
    // The condition stores what it finds, so after a successful wait `button` is the one from the
    // last poll.
    if (!PumpUntil([&] { return (button = DialogButton(caption)) != nullptr; }, 3000))
        return false;
    button->click();
    // Waits until no dialog is left, not merely the one answered, so a press that leaves another
    // dialog standing gives false.
    return PumpUntil([] { return !DialogOpen(); }, 3000);
}

// The owner the wizard is opened over. It answers the wizard's questions from plain fields and
// keeps what the wizard hands back in public members, where a test can read it after the window
// has acted. The units are fixed to "mm", which the expected size messages spell out.
class StandInWizardOwner final : public INewLabelWizardOwner {
  public:
    StandInWizardOwner(UiBuilder& builder, TemplateLibrary& library, std::string profile)
        : builder_(builder), library_(library), profile_(std::move(profile)) {}
    UiBuilder& WizardBuilder() override { return builder_; }
    TemplateLibrary& Templates() override { return library_; }
    std::string MeasurementUnits() const override { return "mm"; }
    bool LabelOpen() const override { return open; }
    std::string ProfileFolder() const override { return profile_; }
    void ShowStatusError(const std::string& message) override { status = message; }
    // Handed out by reference, so what the wizard writes on creating lands in `direct` and can be
    // compared afterwards.
    DirectValues& Direct() override { return direct; }

    // No test here sets it, so LabelOpen answers false throughout; this is the condition under
    // which "Применить" has to stay disabled.
    bool open = false;
    std::string status;
    DirectValues direct;

  private:
    // Builder and library are borrowed, not owned: both must outlive this object, which is why the
    // fixture drops the owner before the library.
    UiBuilder& builder_;
    TemplateLibrary& library_;
    std::string profile_;
};

// Gives each test its own profile folder, library and owner; the window itself appears only with
// Open, and the helpers that use window_ need that call first. Helpers that change the library
// directly do not tell the window, so a test calls ChooseGroup or Redraw after them to see the
// change.
class NewLabelWizardWindowTest : public ::testing::Test {
  protected:
    // Each step feeds the next: the library needs the profile's path, and the owner keeps a
    // reference to the library.
    void SetUp() override {
        profile_ = test::MakeProfile(folder_.path().toStdString());
        library_ = std::make_unique<TemplateLibrary>(profile_.string());
        owner_ = std::make_unique<StandInWizardOwner>(w_.builder, *library_, profile_.string());
    }
    // Also has to clean up after a test that stopped at a failed ASSERT with a menu or a dialog
    // still open, so it works from the top layer down: menu, dialogs, window, then the objects
    // under them.
    void TearDown() override {
        if (QMenu* menu = OpenMenu())
            menu->close();
        // One dialog may stand over another, hence several rounds. The bound keeps a dialog with
        // neither button from holding the run for ever.
        for (int round = 0; round < 3 && DialogOpen(); ++round) {
            if (UButton* cancel = DialogButton("Отмена"))
                cancel->click();
            else if (UButton* ok = DialogButton("OK"))
                ok->click();
            Pump();
        }
        if (window_)
            window_->Close();
        // Lets the events of the close run while the window, its owner and the library still
        // exist.
        Pump();
        // Users go before what they use: the window refers to the owner and the owner to the
        // library. The profile is dropped last, when no library object of the fixture stands on
        // it.
        window_.reset();
        owner_.reset();
        library_.reset();
        test::DropProfile();
    }
    // The printer list holds just the "no printer" entry, so the starting form does not depend on
    // the machine: roll labels, 58 × 40. With `direct` true the window has no "Применить" button.
    // The returned reference lasts until window_ is reset or Open is called again.
    NewLabelWizardWindow& Open(bool direct) {
        std::vector<WizardPrinter> printers{WizardPrinters::NoPrinter()};
        window_ = std::make_unique<NewLabelWizardWindow>(*owner_, direct, printers, std::nullopt);
        window_->show();
        Pump();
        return *window_;
    }
    static void Type(UField* field, const std::string& text) {
        // A failed ASSERT leaves only this helper, not the test: a missing field is recorded as a
        // failure and the test goes on. SetText replaces the whole text, so typing "60" key by key
        // takes two calls, "6" and then "60".
        ASSERT_NE(field, nullptr);
        field->SetText(text);
        Pump();
    }

    // A saved roll size of the chosen built-in size under `name`, in the given categories.
    JsonValue SaveSize(const std::string& name, std::vector<std::string> categories = {}) {
        // A size must be chosen for Current() to have a value. If none is, this moves the window
        // to "all", so the caller may find the group changed.
        if (!window_->Current())
            window_->ChooseGroup("all");
        // A copy, so the name set for saving does not reach the window's own state.
        WizardState state = window_->State();
        state.SaveName = name;
        JsonValue saved = NewLabelWizard::SavedCopy(state, window_->Current().value());
        // With no categories given the key is left out altogether, not written as an empty array.
        if (!categories.empty()) {
            JsonValue::Array ids;
            for (const std::string& id : categories)
                ids.push_back(JsonValue::String(id));
            saved.Set("categoryIDs", JsonValue::MakeArray(std::move(ids)));
        }
        // nullptr marks a new row; an edit of an existing one passes the earlier version there.
        library_->Put(saved, nullptr);
        return saved;
    }
    void AddCategory(const std::string& id, const std::string& name) {
        // Adds the row past the dialogs and under an id the test picks, so expected lists can name
        // it. The window shows it after the next redraw.
        library_->Categories().Mutate([&](JsonValue::Array& items) {
            JsonValue row = JsonValue::MakeObject();
            row.Set("id", JsonValue::String(id));
            row.Set("name", JsonValue::String(name));
            items.push_back(std::move(row));
        });
    }
    // Asks the library anew on each call and returns copies, which lets a PumpUntil condition
    // watch for a change. Only sizes for roll labels are listed.
    std::vector<JsonValue> Saved() const {
        std::vector<JsonValue> saved;
        for (const WizardSize& size : NewLabelWizard::Mine(library_->All(), "roll"))
            saved.push_back(*size.Saved);
        return saved;
    }
    std::vector<JsonValue> Categories() const { return ManagedStore::SnapshotRows(library_->Categories().Index()); }
    // The shown control of that name; the rows a redraw replaced wait for their deletion.
    QWidget* Visible(const std::string& name) const {
        QWidget* found = nullptr;
        // The search is repeated on each poll, since the row may be created only while events are
        // pumped. Among several visible matches the last one wins; null means none showed in time.
        PumpUntil([&] {
            for (QWidget* w : window_->findChildren<QWidget*>(QString::fromStdString(name)))
                if (w->isVisible())
                    found = w;
            return found != nullptr;
        }, 3000);
        return found;
    }
    // Right-presses the shown control of that name; the menu it opened.
    QMenu* MenuOf(const std::string& name) {
        QWidget* row = Visible(name);
        if (!row)
            return nullptr;
        // The press alone is sent, with no release. The menu is then awaited; a menu that never
        // comes gives null, which Choose reports.
        QTest::mousePress(row, Qt::RightButton, Qt::NoModifier, QPoint(20, 10));
        QMenu* menu = nullptr;
        PumpUntil([&] { return (menu = OpenMenu()) != nullptr; }, 3000);
        return menu;
    }
    // The index is the row's place in the list now shown, so it must be chosen anew after a save,
    // a delete or a change of group. Category rows are named by the shortened form of their id.
    QMenu* SizeMenu(size_t index) { return MenuOf("new-label-wizard.size." + std::to_string(index)); }
    QMenu* GroupMenu(const std::string& id) { return MenuOf("new-label-wizard.group." + WindowKit::Short(id)); }
    static void Choose(QMenu* menu, const std::string& caption) {
        ASSERT_NE(menu, nullptr);
        QAction* chosen = nullptr;
        // Captions must match in full, tick or leading spaces included, so a category is chosen by
        // the state it is shown in.
        for (QAction* action : menu->actions())
            if (action->text().toStdString() == caption)
                chosen = action;
        ASSERT_NE(chosen, nullptr) << caption;
        // trigger() runs the action without closing the popup, as a real click would. The action
        // may also destroy the menu, so it is watched through a QPointer and closed only if it
        // still exists; left open, it would be found by the next OpenMenu.
        QPointer<QMenu> open(menu);
        chosen->trigger();
        if (open)
            open->close();
        Pump();
    }
    UButton* HeaderButton(const std::string& id) const {
        UButton* found = nullptr;
        PumpUntil([&] {
            // Matched by the descriptor's id, not by the object name that Visible uses. Hidden
            // buttons are passed over.
            for (UButton* b : window_->findChildren<UButton*>())
                if (b->isVisible() && b->Descriptor().Id() == id)
                    found = b;
            return found != nullptr;
        }, 3000);
        // ASSERT macros cannot be used in a function that returns a value, so the failure is added
        // by hand and null goes back to the caller.
        if (!found)
            ADD_FAILURE() << "no button " << id;
        return found;
    }

    // Declared in order of dependence, as members are destroyed in reverse: the window would go
    // first and the folder last even without TearDown. The builder the owner refers to comes from
    // w_.
    QTemporaryDir folder_;
    Windows w_;
    fs::path profile_;
    std::unique_ptr<TemplateLibrary> library_;
    std::unique_ptr<StandInWizardOwner> owner_;
    std::unique_ptr<NewLabelWizardWindow> window_;
};

TEST_F(NewLabelWizardWindowTest, ApplyNeedsAnOpenLabelWhateverTheChoice) {
    NewLabelWizardWindow& window = Open(false);
    // With no printer the form opens on roll labels, 58 × 40 of "Все размеры" chosen.
    EXPECT_EQ(window.State().Media, "roll");
    EXPECT_EQ(window.State().Group, "all");
    ASSERT_TRUE(window.State().Selected);
    EXPECT_EQ(*window.State().Selected, BuiltInTables::DaduzSizes()[4]);
    ASSERT_NE(window.ApplyButton(), nullptr);
    EXPECT_TRUE(window.CreateButton()->isEnabled());
    EXPECT_FALSE(window.ApplyButton()->isEnabled());
    // Goes through a named group of built-in sizes, the form for typed sizes, the starred sizes
    // and the full list: none of them may enable the button while no label is open.
    for (const char* group : {"Маркетплейсы", "custom", "favorites", "all"}) {
        window.ChooseGroup(group);
        EXPECT_FALSE(window.ApplyButton()->isEnabled()) << group;
    }
    window.ChooseMedia("sheet");
    EXPECT_TRUE(window.CreateButton()->isEnabled());
    EXPECT_FALSE(window.ApplyButton()->isEnabled());
}

TEST_F(NewLabelWizardWindowTest, TypedSizesAreCheckedAndAShapeChangeRebuildsTheForm) {
    NewLabelWizardWindow& window = Open(true);
    EXPECT_EQ(window.ApplyButton(), nullptr);
    // Refused for how they are written, not only for their value: read leniently, "1e3" and "1
    // 000" would both be 1000 and "0x10" would be 16, all inside 5 to 1000. Each must give the
    // same message and mark the field.
    for (const char* bad : {"1e3", "-5", "1 000", "0x10", "NaN", ""}) {
        Type(window.FieldOf("custom.width"), bad);
        EXPECT_EQ(window.Note(), "Ширина — число от 5 до 1000 мм") << bad;
        EXPECT_FALSE(window.CreateButton()->isEnabled()) << bad;
        EXPECT_TRUE(window.FieldOf("custom.width")->Invalid());
    }
    // A well-formed number this time, but far past 1000. Its length also makes it plain below
    // whether the text was kept whole.
    Type(window.FieldOf("custom.width"), std::string(200, '9'));
    EXPECT_FALSE(window.CreateButton()->isEnabled());
    // The refused text outlives the rebuild of a shape change, and still refuses.
    window.ChooseShape("circle");
    EXPECT_EQ(window.FieldOf("custom.width")->Text(), std::string(200, '9'));
    EXPECT_EQ(window.Note(), "Ширина — число от 5 до 1000 мм");
    EXPECT_FALSE(window.CreateButton()->isEnabled());
    EXPECT_FALSE(window.FieldOf("radius")->isEnabled());
    // A trailing decimal comma is accepted: "5," counts as 5, the lowest width allowed, and the
    // message goes away.
    Type(window.FieldOf("custom.width"), "5,");
    EXPECT_TRUE(window.Note().empty());
    const std::optional<JsonValue> t = window.Current();
    ASSERT_TRUE(t);
    // A circle takes its height from its width, so 5 is expected here and not the 40 of the size
    // the form opened with.
    EXPECT_EQ(ValueRules::N(*NewLabelWizard::Daduz(*t), "heightMM"), 5);
    window.CreateNow();
    EXPECT_EQ(owner_->direct.Shape, "circle");
    EXPECT_EQ(owner_->direct.Width, 5);
}

// Each keystroke is checked on its own: "6" on the way to "60" passes and reaches the state.
// A rebuild of the form must show "60" again, refused, not the 6 nobody typed.
TEST_F(NewLabelWizardWindowTest, ARefusedTextTypedKeyByKeySurvivesARebuildOfTheForm) {
    // One way to reach a refused text through accepted ones. Media is applied only when Direct is
    // false; Note is the message of the last key, expected unchanged after Rebuild.
    struct Case {
        const char* Name;
        bool Direct;
        const char* Media;
        const char* Field;
        std::vector<std::string> Keys;  // the field's text after each keystroke
        const char* Note;
        std::function<void(NewLabelWizardWindow&)> Rebuild;
    };
    const auto toOval = [](NewLabelWizardWindow& w) { w.ChooseShape("ellipse"); };
    const auto reopenForm = [](NewLabelWizardWindow& w) { w.ChooseGroup("custom"); };
    // In the first case the size is 58 × 40, so the corner limit is 40 / 2 = 20: "6" passes and
    // "60" does not. In the second "2" is under 5, "20" and "200" pass and "2000" is refused, so
    // the last good width is 200, and that must not come back in place of "2000".
    const Case cases[] = {
        {"radius past half", true, "roll", "radius", {"6", "60"},
         "Скругление — не больше 20 мм (половина меньшей стороны)", toOval},
        {"width past 1000", false, "roll", "custom.width", {"2", "20", "200", "2000"},
         "Ширина — число от 5 до 1000 мм", reopenForm},
        {"sheet radius past 1000", false, "sheet", "sheet.radius", {"3", "30", "3000"},
         "Скругление углов — число, 0 или больше", reopenForm},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.Name);
        NewLabelWizardWindow& window = Open(c.Direct);
        // The wizard over a main window opens on a list of sizes; the typed fields are there only
        // after the "custom" group is chosen.
        if (!c.Direct) {
            window.ChooseMedia(c.Media);
            window.ChooseGroup("custom");
        }
        for (const std::string& text : c.Keys)
            Type(window.FieldOf(c.Field), text);
        ASSERT_EQ(window.Note(), c.Note);
        c.Rebuild(window);
        // The rebuild turned this label into an ellipse. Going back to a rounded rectangle
        // rebuilds the form once more, and the refused text has to come through both.
        if (std::string(c.Field) == "radius")
            window.ChooseShape("roundedRectangle");
        ASSERT_NE(window.FieldOf(c.Field), nullptr);
        EXPECT_EQ(window.FieldOf(c.Field)->Text(), c.Keys.back());
        EXPECT_TRUE(window.FieldOf(c.Field)->Invalid());
        EXPECT_EQ(window.Note(), c.Note);
        EXPECT_FALSE(window.CreateButton()->isEnabled());
        // Nothing is created with the value of a keystroke on the way.
        const INewLabelWizardOwner::DirectValues before = owner_->direct;
        // CreateNow is called directly, past the disabled button, so the refusal must hold in the
        // method too. A window still visible and an unchanged radius show that nothing was
        // created; the comparison is with a copy because the owner is shared by all the cases.
        window.CreateNow();
        EXPECT_TRUE(window.isVisible());
        EXPECT_EQ(owner_->direct.Radius, before.Radius);
        window_->Close();
        Pump();
        // Ends the object behind `window`; the next case opens a new wizard over the same owner
        // and library.
        window_.reset();
    }
}

TEST_F(NewLabelWizardWindowTest, ACircleShowsItsWidthAsItsHeightAndListsNoCorners) {
    NewLabelWizardWindow& window = Open(true);
    window.ChooseShape("circle");
    UField* height = window.FieldOf("custom.height");
    ASSERT_NE(height, nullptr);
    // The width, 58, is shown as the height, where the form opened with 40. The field is disabled
    // because it only follows the width.
    EXPECT_EQ(height->Text(), "58");
    EXPECT_FALSE(height->isEnabled());
    ASSERT_TRUE(window.Current());
    EXPECT_EQ(NewLabelWizard::Facts(window.State(), *window.Current())[0].Value, "нет");
    // Two keystrokes of "60": the height has to follow the last one and not stay at the 6 on the
    // way.
    Type(window.FieldOf("custom.width"), "6");
    Type(window.FieldOf("custom.width"), "60");
    EXPECT_EQ(window.FieldOf("custom.height")->Text(), "60");
    EXPECT_TRUE(window.Note().empty());
    const std::optional<JsonValue> t = window.Current();
    ASSERT_TRUE(t);
    EXPECT_EQ(ValueRules::N(*NewLabelWizard::Daduz(*t), "heightMM"), 60);
    // Equal sides, here 60 × 60, count as portrait.
    EXPECT_EQ(NewLabelWizard::Direction(window.State().Width, window.State().Height), "portrait");
    window.CreateNow();
    EXPECT_EQ(owner_->direct.Width, 60);
    EXPECT_EQ(owner_->direct.Height, 60);
}

TEST_F(NewLabelWizardWindowTest, AStarIsWrittenAndATypedSizeIsSavedWithItsName) {
    NewLabelWizardWindow& window = Open(false);
    const WizardSize size = BuiltInTables::DaduzSizes()[3];  // 75 × 120
    window.ToggleStar(size);
    // The whole file is compared. A built-in size is keyed by media and dimensions, while a saved
    // one is keyed "roll|own:" plus its id, as the deletion test relies on.
    EXPECT_EQ(test::Slurp(profile_ / "size-favorites.json"), R"({"version":1,"keys":["roll|size:75x120"]})");
    window.ChooseGroup("favorites");
    ASSERT_TRUE(window.State().Selected);
    EXPECT_EQ(*window.State().Selected, size);

    window.ChooseGroup("custom");
    Type(window.FieldOf("custom.width"), "30");
    Type(window.FieldOf("custom.height"), "20");
    // Found by descriptor id among the visible fields. If none matches, `name` stays null and Type
    // reports it.
    UField* name = nullptr;
    for (UField* f : window.findChildren<UField*>())
        if (f->isVisible() && f->Descriptor().Id() == "new-label-wizard.custom.name")
            name = f;
    // A name typed switches saving on; "Создать" stores the size and still creates.
    Type(name, "Мини");
    EXPECT_TRUE(window.State().SaveToMine);
    window.CreateNow();
    const std::vector<WizardSize> mine = NewLabelWizard::Mine(library_->All(), "roll");
    ASSERT_EQ(mine.size(), 1u);
    EXPECT_EQ(ValueRules::S(*mine[0].Saved, "name"), "Мини");
    EXPECT_EQ(mine[0].W, 30);
    EXPECT_EQ(mine[0].H, 20);
    // Saved without any category, so the key is absent and not an empty array.
    EXPECT_FALSE(mine[0].Saved->Contains("categoryIDs"));
}

// The steps build on each other: the size renamed to "Мини 2" stays the first saved one through
// the category steps, gets the star and is deleted at the end, leaving "Второй".
TEST_F(NewLabelWizardWindowTest, TheSavedSizeMenuRenamesTogglesACategoryAndDeletes) {
    NewLabelWizardWindow& window = Open(false);
    const JsonValue first = SaveSize("Мини");
    window.ChooseGroup("mine");
    ASSERT_TRUE(window.State().Selected);
    // No personal category yet: no category rows at all.
    QMenu* menu = SizeMenu(0);
    ASSERT_NE(menu, nullptr);
    EXPECT_EQ(MenuCaptions(*menu), (std::vector<std::string>{"Изменить", "Переименовать", "Удалить"}));

    // A blank name cannot be given and a cancel changes nothing; a padded name is stored
    // trimmed, in the label too.
    Choose(menu, "Переименовать");
    // The dialog opens with the present name, "Мини". Three spaces are no name, so Return leaves
    // it open, which the next line checks before cancelling.
    EXPECT_EQ(AnswerInput("Переименовать шаблон", "   "), "Мини");
    ASSERT_NE(Windows::Shown("Переименовать шаблон"), nullptr);
    ASSERT_TRUE(AnswerWith("Отмена"));
    ASSERT_EQ(Saved().size(), 1u);
    EXPECT_EQ(ValueRules::S(Saved()[0], "name"), "Мини");
    Choose(SizeMenu(0), "Переименовать");
    EXPECT_EQ(AnswerInput("Переименовать шаблон", "  Мини 2 "), "Мини");
    // The closing of the dialog is no sign that the library has changed, so the stored name itself
    // is awaited.
    ASSERT_TRUE(PumpUntil([&] { return ValueRules::S(Saved()[0], "name") == "Мини 2"; }, 3000));
    const JsonValue renamed = Saved()[0];
    // A rename has to reach three places: the row's own name, the label inside it and the
    // document's title. The id stays, and the star's key is built from that id.
    EXPECT_EQ(ValueRules::S(*NewLabelWizard::Daduz(renamed), "name"), "Мини 2");
    EXPECT_EQ(ValueRules::S(*renamed.Find("document"), "title"), "Мини 2");
    EXPECT_EQ(ValueRules::S(Saved()[0], "id"), ValueRules::S(first, "id"));
    EXPECT_FALSE(window.State().Selected);

    // Toggling a category twice gives back the earlier list with the id moved to the end.
    const std::string boxes = "0f6b8a4e-3c2d-4e5f-9a1b-2c3d4e5f6a71";
    const std::string other = "1a2b3c4d-5e6f-4a1b-8c2d-3e4f5a6b7c8d";
    AddCategory(boxes, "Коробки");
    AddCategory(other, "Пакеты");
    JsonValue inBoth = Saved()[0];
    inBoth.Set("categoryIDs", JsonValue::MakeArray({JsonValue::String(boxes), JsonValue::String(other)}));
    // The pointer is to an element of a temporary vector, which lives until the end of this
    // statement: long enough for Put, but not to be kept.
    library_->Put(inBoth, &Saved()[0]);
    window.Redraw();
    menu = SizeMenu(0);
    ASSERT_NE(menu, nullptr);
    // With categories present the menu gains a separator and a heading before them, so the first
    // category is entry 5, counted from 0.
    EXPECT_EQ(MenuCaptions(*menu), (std::vector<std::string>{"Изменить", "Переименовать", "Удалить", "-",
                                                             "Категории", "✓ Коробки", "✓ Пакеты"}));
    Choose(menu, "✓ Коробки");
    const auto ids = [&] {
        std::vector<std::string> list;
        // Held in a named copy because Find gives a pointer into the row; taken from the temporary
        // of Saved(), it would outlive its vector during the loop.
        const JsonValue saved = Saved()[0];
        for (const JsonValue& item : saved.Find("categoryIDs")->Items())
            list.push_back(item.AsString());
        return list;
    };
    EXPECT_EQ(ids(), std::vector<std::string>{other});
    menu = SizeMenu(0);
    ASSERT_NE(menu, nullptr);
    EXPECT_EQ(MenuCaptions(*menu)[5], "     Коробки");
    Choose(menu, "     Коробки");
    EXPECT_EQ(ids(), (std::vector<std::string>{other, boxes}));

    // Deleting the starred size open in the edit form closes the form, shows "Мои шаблоны"
    // and takes its key out of the favourites file.
    const JsonValue second = SaveSize("Второй");
    window.ChooseGroup("mine");
    ASSERT_EQ(window.GroupIds().empty(), false);
    // Counts on the renamed size still being first after "Второй" was saved. The search for its
    // key below confirms it, as the key is made from the id of `first`.
    window.ToggleStar(NewLabelWizard::Mine(library_->All(), "roll")[0]);
    const std::string favorites = (profile_ / "size-favorites.json").string();
    const std::string key = "roll|own:" + ValueRules::S(first, "id");
    ASSERT_NE(test::Slurp(favorites).find(key), std::string::npos) << test::Slurp(favorites);
    Choose(SizeMenu(0), "Изменить");
    ASSERT_TRUE(window.State().FormOpen);
    ASSERT_TRUE(window.State().Edited);
    // The form stands where the list was; the group's row brings the list back, the size
    // still the one being edited.
    window.ChooseGroup("mine");
    ASSERT_TRUE(window.State().Edited);
    Choose(SizeMenu(0), "Удалить");
    // Cancelled: nothing goes.
    ASSERT_TRUE(PumpUntil([] { return DialogTexts().find("Удалить шаблон «Мини 2»?") != std::string::npos; }, 3000))
        << DialogTexts();
    // Answered with a cancel first; both sizes must still be there before the deletion is tried
    // for real.
    ASSERT_TRUE(AnswerWith("Отмена"));
    EXPECT_EQ(Saved().size(), 2u);
    Choose(SizeMenu(0), "Удалить");
    ASSERT_TRUE(AnswerWith("Удалить"));
    ASSERT_TRUE(PumpUntil([&] { return Saved().size() == 1; }, 3000));
    EXPECT_EQ(ValueRules::S(Saved()[0], "name"), "Второй");
    EXPECT_EQ(test::Slurp(favorites).find(key), std::string::npos) << test::Slurp(favorites);
    EXPECT_FALSE(window.State().FormOpen);
    EXPECT_FALSE(window.State().Edited);
    EXPECT_EQ(window.State().Group, "mine");
}

TEST_F(NewLabelWizardWindowTest, ARenameOverAChangeFromAnotherCopyIsRefusedOverTheWizard) {
    NewLabelWizardWindow& window = Open(false);
    const JsonValue saved = SaveSize("Мини");
    window.ChooseGroup("mine");
    Choose(SizeMenu(0), "Переименовать");
    // Only waits for the question and leaves it unanswered, so the other copy's change falls
    // between opening the dialog and answering it.
    ASSERT_NE(Windows::WaitShown("Переименовать шаблон"), nullptr);
    // A second copy of the program renames the size while the question is open.
    {
        // A second library object over the same profile folder plays the other program. The block
        // ends its life before the wizard's rename is answered.
        TemplateLibrary other(profile_.string());
        JsonValue changed = saved;
        changed.Set("name", JsonValue::String("Чужой"));
        other.Put(changed, &saved);
    }
    // The store sees the change and refuses; the failure shows over the wizard and the other
    // copy's name stays.
    AnswerInput("Переименовать шаблон", "Мини 2");
    ASSERT_TRUE(PumpUntil([] { return DialogTexts().find("уже открыта") != std::string::npos; }, 3000))
        << DialogTexts();
    // Read through a fresh library object, so the name comes from the profile on disk and not from
    // what the wizard's own library holds.
    EXPECT_EQ(ValueRules::S(NewLabelWizard::Mine(TemplateLibrary(profile_.string()).All(), "roll")[0].Saved.value(), "name"),
              "Чужой") << DialogTexts();
}

// The library's index replaced by a FIFO under the open wizard: a rename and a delete are
// refused over the wizard with the store's own reason, as plain text, and nothing changes.
TEST_F(NewLabelWizardWindowTest, ARenameOrDeleteTheStoreRefusesIsToldOverTheWizard) {
    NewLabelWizardWindow& window = Open(false);
    // Tags in the name: it must be stored and read back literally, as the end of the test checks.
    SaveSize("<b>Мини</b>");
    window.ChooseGroup("mine");
    const fs::path index = profile_ / TemplateLibrary::kStoreFolder / "index.json";
    // Makes sure the path is the real index before it is replaced; otherwise the FIFO would stand
    // where the store never looks.
    ASSERT_TRUE(fs::exists(index));
    fs::remove(index);
    // Opening a FIFO can block until its other end is opened, so the store has to see what kind of
    // file it is before reading or writing.
    ASSERT_EQ(::mkfifo(index.c_str(), 0600), 0);
    // Returns the last text seen even when the reason never appears, so the expectations that
    // follow print what was shown instead.
    const auto refusal = [] {
        std::string shown;
        PumpUntil([&] {
            shown = DialogTexts();
            return shown.find("это не обычный файл") != std::string::npos;
        }, 3000);
        return shown;
    };
    // Closes every visible dialog window without needing its button captions, and tells whether
    // none is left.
    const auto dismiss = [] {
        for (QWidget* top : QApplication::topLevelWidgets())
            if (auto* dialog = dynamic_cast<QtDialogWindow*>(top); dialog && dialog->isVisible())
                dialog->Close();
        return PumpUntil([] { return !DialogOpen(); }, 3000);
    };
    Choose(SizeMenu(0), "Переименовать");
    AnswerInput("Переименовать шаблон", "Мини 2");
    std::string shown = refusal();
    EXPECT_NE(shown.find("Личная библиотека не изменяется: "), std::string::npos) << shown;
    EXPECT_NE(shown.find(index.string()), std::string::npos) << shown;
    ASSERT_TRUE(dismiss()) << DialogTexts();

    Choose(SizeMenu(0), "Удалить");
    ASSERT_TRUE(AnswerWith("Удалить"));
    shown = refusal();
    EXPECT_NE(shown.find("Личная библиотека не изменяется: "), std::string::npos) << shown;
    ASSERT_TRUE(dismiss()) << DialogTexts();

    // The refused rename and delete must not have stuck in the library object either: one row,
    // under its first name.
    ASSERT_EQ(Saved().size(), 1u);
    EXPECT_EQ(ValueRules::S(Saved()[0], "name"), "<b>Мини</b>");
    struct stat st {};
    // lstat looks at the path without opening it, so the check itself cannot block on the FIFO.
    ASSERT_EQ(::lstat(index.c_str(), &st), 0);
    EXPECT_TRUE(S_ISFIFO(st.st_mode)) << "the FIFO was written over";
}

TEST_F(NewLabelWizardWindowTest, CategoriesAreAddedRenamedAndDeletedKeepingTheirSizes) {
    NewLabelWizardWindow& window = Open(false);
    // The input dialog holds category names to 32 characters: a longer one cannot be given.
    UButton* add = HeaderButton("new-label-wizard.categories.add");
    ASSERT_NE(add, nullptr);
    add->click();
    // The empty string is the dialog's first text. With 33 characters Return does not close it, so
    // no category comes of it.
    EXPECT_EQ(AnswerInput("Новая категория", std::string(33, 'a')), "");
    ASSERT_NE(Windows::Shown("Новая категория"), nullptr);
    ASSERT_TRUE(AnswerWith("Отмена"));
    EXPECT_TRUE(Categories().empty());
    HeaderButton("new-label-wizard.categories.add")->click();
    // 34 characters as typed, 32 once the spaces are trimmed: the limit applies to the trimmed
    // name.
    AnswerInput("Новая категория", " " + std::string(32, 'b') + " ");
    ASSERT_TRUE(PumpUntil([&] { return Categories().size() == 1; }, 3000));
    const JsonValue row = Categories()[0];
    const std::string id = ValueRules::S(row, "id");
    EXPECT_EQ(ValueRules::S(row, "name"), std::string(32, 'b'));
    EXPECT_TRUE(Guid::IsGuid(id));
    EXPECT_EQ(id.size(), 36u);
    // The new category is chosen at once, which is also what enables the delete button.
    EXPECT_EQ(window.State().Group, id);
    EXPECT_TRUE(HeaderButton("new-label-wizard.categories.delete")->isEnabled());

    // The category's menu renames it from its name.
    Choose(GroupMenu(id), "Переименовать");
    EXPECT_EQ(AnswerInput("Переименовать категорию", "Коробки"), std::string(32, 'b'));
    ASSERT_TRUE(PumpUntil([&] {
        return ValueRules::S(Categories()[0], "name") == "Коробки";
    }, 3000));

    // Deleting it names its three sizes and keeps them in "Мои шаблоны" without it.
    const std::string other = "1a2b3c4d-5e6f-4a1b-8c2d-3e4f5a6b7c8d";
    for (const char* name : {"Один", "Два", "Три"})
        SaveSize(name, {id, other});
    // In no category, so the question must speak of 3 sizes although 4 are saved.
    SaveSize("Сам по себе");
    window.ChooseGroup(id);
    HeaderButton("new-label-wizard.categories.delete")->click();
    ASSERT_TRUE(PumpUntil([] {
        return DialogTexts().find("Удалить категорию «Коробки»?\nВ ней 3 шаблона. Шаблоны останутся в «Мои шаблоны».") !=
               std::string::npos;
    }, 3000)) << DialogTexts();
    ASSERT_TRUE(AnswerWith("Удалить"));
    ASSERT_TRUE(PumpUntil([&] { return Categories().empty(); }, 3000));
    EXPECT_EQ(window.State().Group, "mine");
    ASSERT_EQ(Saved().size(), 4u);
    for (const JsonValue& saved : Saved()) {
        EXPECT_FALSE(NewLabelWizard::In(saved, id)) << ValueRules::S(saved, "name");
        // The three sizes were in both categories and must keep the second; the one saved alone
        // must not have gained it.
        EXPECT_EQ(NewLabelWizard::In(saved, other), ValueRules::S(saved, "name") != "Сам по себе");
    }
    // "Мои шаблоны", shown after the deletion, is not a category that can be deleted.
    EXPECT_FALSE(HeaderButton("new-label-wizard.categories.delete")->isEnabled());
}

// A category's name dialog keeps the wizard's input while it is open: a press on "Удалить
// категорию" or a key on "+" behind it does nothing, so the category it renames is still
// there, once, when it is answered.
TEST_F(NewLabelWizardWindowTest, TheNameDialogHoldsTheWizardUntilItIsAnswered) {
    NewLabelWizardWindow& window = Open(false);
    HeaderButton("new-label-wizard.categories.add")->click();
    AnswerInput("Новая категория", "Коробки");
    ASSERT_TRUE(PumpUntil([&] { return Categories().size() == 1; }, 3000));
    const std::string id = ValueRules::S(Categories()[0], "id");
    window.ChooseGroup(id);
    Choose(GroupMenu(id), "Переименовать");
    // The dialog is left open and unanswered while the input behind it is tried.
    ASSERT_TRUE(PumpUntil([] { return Windows::Shown("Переименовать категорию") != nullptr; }, 3000));
    UButton* remove = HeaderButton("new-label-wizard.categories.delete");
    UButton* add = HeaderButton("new-label-wizard.categories.add");
    ASSERT_TRUE(remove && add);
    QTest::mousePress(remove, Qt::LeftButton, Qt::NoModifier, QPoint(4, remove->height() / 2));
    QTest::mouseRelease(remove, Qt::LeftButton, Qt::NoModifier, QPoint(4, remove->height() / 2));
    QKeyEvent space(QEvent::KeyPress, Qt::Key_Space, Qt::NoModifier);
    // sendEvent hands the key straight to the button, whichever widget has the focus.
    QApplication::sendEvent(add, &space);
    Pump();
    EXPECT_EQ(DialogTexts().find("Удалить категорию"), std::string::npos) << DialogTexts();
    EXPECT_EQ(Windows::Shown("Новая категория"), nullptr);
    // The dialog still holds the old name and still works after the presses behind it.
    EXPECT_EQ(AnswerInput("Переименовать категорию", "Ящики"), "Коробки");
    ASSERT_TRUE(PumpUntil([&] { return ValueRules::S(Categories()[0], "name") == "Ящики"; }, 3000));
    // Neither removed by the press nor doubled by the key: the rename changed the one row in
    // place.
    EXPECT_EQ(Categories().size(), 1u);
}

}  // namespace
}  // namespace daduz
