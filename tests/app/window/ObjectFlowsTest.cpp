/*
 * Drives a real shell window through the object menu, the barcode value dialog and the menu bar's
 * object commands, then checks the label document, the selection and the stored counters. The
 * fixture loads one label into a new profile; free functions find the open dialogs, menus and
 * controls. Flows that wait for the user run as tasks: a test starts one, pumps events until its
 * window shows, answers it, and pumps again until the task has ended. The shell extensions and the
 * counter store outlive a single test, so the first are put back afterwards and the second is used
 * under a fresh id.
 */
#include "app/window/ObjectFlows.h"
#include "app/window/ShellObjects.h"

#include <gtest/gtest.h>

#include <QAction>
#include <QApplication>
#include <QMenu>
#include <QTemporaryDir>

#include <filesystem>
#include <fstream>
#include <set>
#include <string>
#include <vector>

#include "app/commands/AppCommands.h"
#include "app/window/ShellFields.h"
#include "codes/FieldCounterStore.h"
#include "core/base/Guid.h"
#include "core/base/Sha256.h"
#include "core/document/DocumentFields.h"
#include "core/document/Program.h"
#include "core/json/StrictJson.h"
#include "core/json/ValueRules.h"
#include "core/storage/Paths.h"
#include "editor/StageEditor.h"
#include "ui/qt/QtTestSupport.h"
#include "ui/qt/base/WidgetBinding.h"
#include "ui/qt/controls/UButton.h"
#include "ui/qt/controls/UField.h"
#include "ui/qt/windows/QtDialogWindow.h"

namespace daduz {
namespace {

namespace fs = std::filesystem;
using testing_qt::Pump;
using testing_qt::PumpUntil;

// A snapshot taken at the moment of the call. Hidden windows are left out, so a dialog that was
// closed but not yet deleted is not mistaken for an open one.
std::vector<QtDialogWindow*> Shown() {
    std::vector<QtDialogWindow*> found;
    for (QWidget* w : QApplication::topLevelWidgets())
        if (auto* d = dynamic_cast<QtDialogWindow*>(w); d && d->isVisible())
            found.push_back(d);
    return found;
}

// Gives null while no such window is visible, which lets it serve as the condition of PumpUntil.
QtDialogWindow* ShownTitled(const std::string& title) {
    for (QtDialogWindow* d : Shown())
        if (d->windowTitle().toStdString() == title)
            return d;
    return nullptr;
}

// The question before a counter goes back, when it is shown.
QtDialogWindow* Asked() {
    // rfind from position 0 can match only at the start, so this is a prefix test; the rest of the
    // message varies with the numbers.
    for (QtDialogWindow* d : Shown())
        if (d->MessageText().rfind("Уменьшить следующий номер?", 0) == 0)
            return d;
    return nullptr;
}

// Searches all descendants of root, though not root itself, by the id in the widget's binding
// rather than by its Qt object name. Widgets of the right type without a binding are passed over.
template <typename T>
T* ById(QWidget& root, const std::string& id) {
    for (T* child : root.findChildren<T*>())
        if (const WidgetBinding* bound = WidgetBinding::Of(child); bound && bound->Descriptor().Id() == id)
            return child;
    return nullptr;
}

// Earlier menus may still be children of the shell after closing, so the name alone is not enough
// and the visible one is taken.
QMenu* OpenMenu(PraloShell& shell) {
    for (QMenu* menu : shell.findChildren<QMenu*>())
        if (menu->objectName() == "editor.objects.context" && menu->isVisible())
            return menu;
    return nullptr;
}

// "text" per row, "!" when disabled, "*" when checked, "-" for a separator.
std::vector<std::string> Rows(QMenu& menu) {
    // The marks follow the whole text, including a shortcut after a tab. A disabled row without
    // one reads "Изменить штрихкод!"; for rows with a shortcut the tests look for the mark or
    // compare the beginning.
    std::vector<std::string> rows;
    for (QAction* a : menu.actions()) {
        if (a->isSeparator()) {
            rows.push_back("-");
            continue;
        }
        rows.push_back(a->text().toStdString() + (a->isEnabled() ? "" : "!") +
                       (a->isChecked() ? "*" : ""));
    }
    return rows;
}

// Finds a row by its key, so the lookup does not depend on the shown text or on the row's
// position.
QAction* Row(QMenu& menu, const std::string& key) {
    for (QAction* a : menu.actions())
        if (a->objectName().toStdString() == "editor.objects.context." + key)
            return a;
    return nullptr;
}

class ObjectFlowsTest : public ::testing::Test {
  protected:
    void SetUp() override {
        ASSERT_TRUE(dir_.isValid());
        Program::LoadCoreDefinitions(DADUZ_BUILD_DIR);
        // Extend() gives access to state shared by every shell, so the copy has to be taken before
        // Install and RemoveField change it, and both changes come before the shell is built.
        saved_ = PraloShell::Extend();
        ShellObjects::Install(PraloShell::Extend());
        // The menu's field removal, as the program installs it.
        PraloShell::Extend().RemoveField = [](PraloShell& shell, const std::string& element,
                                              const std::string& field) {
            ShellFields::RemoveTokenFromObject(shell, element, field);
        };
        shell_ = std::make_unique<PraloShell>(dir_.path().toStdString() + "/profile");
        shell_->resize(1280, 800);
        shell_->Show();
        Pump();
        // The variables label, its counter under an id of this run (the counter store is
        // the program's own), and a barcode that is exactly the counter's token.
        std::ifstream in(std::string(DADUZ_TEST_DATA) + "/labels/variables.qx", std::ios::binary);
        JsonValue doc = StrictJson::ParseDocument(std::string{std::istreambuf_iterator<char>(in), {}});
        counterId_ = Guid::New().Hyphenated();
        for (JsonValue& v : doc.Find("variables")->Items())
            if (ValueRules::S(v, "kind") == "counter")
                v.Set("id", JsonValue::String(counterId_));
        // The document is replaced directly, not through an edit, so the editor is notified by
        // hand, as after the direct Undo and Close in the tests below.
        shell_->author().CurrentDocument().New(doc, false);
        shell_->author().Notify();
        Pump();
    }
    // Order matters: the dialogs close and events run while the shell still exists, so tasks
    // waiting on them can finish. The extensions are restored only once no shell is left to use
    // them.
    void TearDown() override {
        for (QtDialogWindow* d : Shown())
            d->Close();
        Pump();
        shell_.reset();
        PraloShell::Extend() = saved_;
    }
    // Adds a barcode of the kind with that value and selects it alone; its id.
    std::string Add(const std::string& kind, const std::string& value, bool locked = false) {
        StageEditor& editor = shell_->author();
        // The new element becomes the selected one, which is why Primary can be dereferenced for
        // its id on the next line.
        editor.AddCentred(kind);
        const std::string id = *editor.Primary();
        editor.Edit([&](JsonValue& tree) {
            for (JsonValue& e : tree.Find("elements")->Items())
                if (ValueRules::S(e, "id") == id) {
                    e.Set("barcodeValue", JsonValue::String(value));
                    e.Set("locked", JsonValue::Bool(locked));
                }
        });
        editor.Select(id);
        Pump();
        return id;
    }
    // Returns a value, not a reference into the document, so a test can hold on to the earlier
    // state and compare it after later edits. An unknown id gives a JSON null.
    JsonValue ElementOf(const std::string& id) {
        for (const JsonValue& e : shell_->author().Elements())
            if (ValueRules::S(e, "id") == id)
                return e;
        return JsonValue::Null();
    }
    // Static because it runs in the initializer of dir_, before SetUp. The parent has to exist
    // first, since QTemporaryDir creates only the last folder, replacing XXXXXX with random
    // characters.
    static QString Runtime() {
        fs::create_directories(Paths::At("runtime"));
        return QString::fromStdString(Paths::At("runtime") + "/test-XXXXXX");
    }
    // Declared before shell_ and therefore destroyed after it, so the profile folder outlives the
    // shell that uses it.
    QTemporaryDir dir_{Runtime()};
    PraloShell::Extensions saved_;
    std::unique_ptr<PraloShell> shell_;
    std::string counterId_;
};

TEST_F(ObjectFlowsTest, TheObjectMenuListsItsRowsAndActsOnlyForTheSelectionItWasOpenedFor) {
    const std::string qr = Add("qr", "https://example.ru");
    // The call returns while the menu is still open, so the test can inspect its rows and change
    // the selection underneath it.
    ASSERT_TRUE(ObjectFlows::OpenObjectMenu(ShellObjects::Owner(*shell_), QPoint(200, 200)));
    QMenu* menu = OpenMenu(*shell_);
    ASSERT_NE(menu, nullptr);
    std::vector<std::string> rows = Rows(*menu);
    ASSERT_EQ(rows.size(), 13u);
    // Separators count as rows: with two edit rows and a separator in front, cut stands at index
    // 3.
    EXPECT_EQ(std::vector<std::string>(rows.begin(), rows.begin() + 3),
              (std::vector<std::string>{"Изменить штрихкод", "Изменить по шаблону", "-"}));
    // The commands' own keys beside them; none for "Удалить".
    EXPECT_EQ(rows[3].rfind("Вырезать\t", 0), 0u) << rows[3];
    EXPECT_EQ(rows[4].rfind("Копировать\t", 0), 0u) << rows[4];
    EXPECT_EQ(rows[5].rfind("Вставить\t", 0), 0u) << rows[5];
    EXPECT_EQ(rows[7], "Удалить");
    EXPECT_EQ(rows.back().rfind("Блокировать", 0), 0u) << rows.back();

    // Chosen after the selection changed: nothing opens.
    shell_->author().Select(std::nullopt);
    Row(*menu, "barcode-value")->trigger();
    // Gives a wrongly opened dialog the chance to appear before its absence is checked.
    Pump();
    EXPECT_EQ(ShownTitled("Изменить штрихкод"), nullptr);
    menu->close();
    Pump();

    // Nothing selected: only "Вставить".
    ASSERT_TRUE(ObjectFlows::OpenObjectMenu(ShellObjects::Owner(*shell_), QPoint(200, 200)));
    menu = OpenMenu(*shell_);
    ASSERT_NE(menu, nullptr);
    rows = Rows(*menu);
    ASSERT_EQ(rows.size(), 1u);
    EXPECT_EQ(rows[0].rfind("Вставить", 0), 0u);
    menu->close();
    Pump();

    // A locked barcode: its edits, cut, delete and order are off, the lock row unlocks.
    Add("ean13", "4601234567893", true);
    ASSERT_TRUE(ObjectFlows::OpenObjectMenu(ShellObjects::Owner(*shell_), QPoint(200, 200)));
    menu = OpenMenu(*shell_);
    ASSERT_NE(menu, nullptr);
    // This kind has no template row, so everything after the first row moves up by one: cut is at
    // index 2 and copy at 3, against 3 and 4 for the QR code.
    rows = Rows(*menu);
    EXPECT_EQ(rows[0], "Изменить штрихкод!");
    EXPECT_NE(rows[2].find("!"), std::string::npos) << rows[2];  // cut
    EXPECT_EQ(rows[3].find("!"), std::string::npos) << rows[3];  // copy
    EXPECT_EQ(rows.back().rfind("Разблокировать", 0), 0u) << rows.back();
    menu->close();
    Pump();

    // Chosen while still current: the value dialog of the barcode.
    shell_->author().Select(qr);
    Pump();
    ASSERT_TRUE(ObjectFlows::OpenObjectMenu(ShellObjects::Owner(*shell_), QPoint(200, 200)));
    menu = OpenMenu(*shell_);
    ASSERT_NE(menu, nullptr);
    Row(*menu, "barcode-value")->trigger();
    // The dialog is left open on purpose of the check ending here; TearDown closes it.
    ASSERT_TRUE(PumpUntil([] { return ShownTitled("Изменить штрихкод") != nullptr; }, 3000));
}

TEST_F(ObjectFlowsTest, RemovingAMarkingCodeFieldLeavesNoCodeAndUndoesInOneStep) {
    const std::string codeId = "01ca595f-30fb-53d7-8b3f-b476647145ca";
    const std::string id = Add("gs1DataMatrix", "{Код маркировки}");
    // Reads the document anew on each call, so the sets before and after the removal can differ.
    const auto fields = [&] {
        std::set<std::string> ids;
        const std::optional<JsonValue> doc = shell_->author().CurrentDocument().Current();
        if (const JsonValue* list = doc->Find("variables"))
            for (const JsonValue& v : list->Items())
                ids.insert(ValueRules::S(v, "id"));
        return ids;
    };
    ASSERT_TRUE(fields().count(codeId));
    ASSERT_TRUE(ObjectFlows::OpenObjectMenu(ShellObjects::Owner(*shell_), QPoint(200, 200)));
    QMenu* menu = OpenMenu(*shell_);
    ASSERT_NE(menu, nullptr);
    // A removal row is keyed by the first 12 hex digits of the SHA-256 of the field's id, not by
    // the field's name.
    QAction* unbind = Row(*menu, "unbind." + Sha256::Hex(codeId).substr(0, 12));
    ASSERT_NE(unbind, nullptr);
    unbind->trigger();
    // Nothing stands in: a code left in the design would print on every label.
    ASSERT_TRUE(PumpUntil([&] { return ValueRules::S(ElementOf(id), "barcodeValue").empty(); }, 3000))
        << shell_->ErrorText();
    // The label's own DataMatrix still uses the field, so it stays.
    EXPECT_TRUE(fields().count(codeId));
    EXPECT_EQ(fields().size(), 6u);

    // A single Undo has to bring the token back; if the removal took several steps, the value
    // would still differ here.
    shell_->author().CurrentDocument().Undo();
    shell_->author().Notify();
    Pump();
    EXPECT_EQ(ValueRules::S(ElementOf(id), "barcodeValue"), "{Код маркировки}");
}

TEST_F(ObjectFlowsTest, ACounterNumberTypedInTheChipBecomesTheNextNumberOnceALowerOneIsAllowed) {
    const std::string id = Add("code128", "{Номер}");
    const JsonValue before = ElementOf(id);
    const FieldCounterStore store = FieldCounterStore::Default();
    store.Set({{counterId_, 41}});
    bool done = false;
    // The lambda captures nothing and takes all it needs as parameters: those are copied into the
    // coroutine's frame, while captures would live only as long as the lambda object.
    const auto run = [](PraloShell* shell, std::string id, bool* done) -> Task<void> {
        Task<void> editing = ObjectFlows::EditBarcodeValue(ShellObjects::Owner(*shell), std::move(id));
        co_await std::move(editing);
        *done = true;
    };
    Start(run(shell_.get(), id, &done));
    QtDialogWindow* dialog = nullptr;
    ASSERT_TRUE(PumpUntil([&] { return (dialog = ShownTitled("Изменить штрихкод")) != nullptr; }, 3000));
    UField* counter = ById<UField>(*dialog, "barcode-value.counter");
    ASSERT_NE(counter, nullptr);
    // The store's next number, 41, is shown padded to six digits.
    EXPECT_EQ(counter->Text(), "000041");
    counter->SetQText("12");
    Pump();
    ById<UButton>(*dialog, "barcode-value.save")->click();
    // Lower than the next number: asked first.
    QtDialogWindow* asked = nullptr;
    ASSERT_TRUE(PumpUntil([&] { return (asked = Asked()) != nullptr; }, 3000));
    // The range runs from the typed number to the one before the next: with 12 typed and 41
    // stored, that is 12 to 40.
    EXPECT_NE(asked->MessageText().find("Номера 000012–000040 уже могли быть"), std::string::npos)
        << asked->MessageText();
    asked->Close(std::string("yes"));
    ASSERT_TRUE(PumpUntil([&] { return done; }, 3000));
    const JsonValue* variables = shell_->author().DocumentBase().View()->Find("variables");
    // Stays 0 when the counter is not found, which the comparison with 12 then reports.
    int64_t start = 0;
    for (const JsonValue& v : variables->Items())
        if (ValueRules::S(v, "id") == counterId_)
            start = v.Find("start")->ToInt64().value_or(0);
    EXPECT_EQ(start, 12);
    // The accepted number has to reach both places, the label's start value and the store.
    EXPECT_EQ(store.Read().at(counterId_), 12);
    // The barcode still prints the counter.
    EXPECT_TRUE(JsonValue::DeepEquals(ElementOf(id), before));

    // Declined: nothing changes.
    done = false;
    // The next number is 12 by now, so typing 5 is again a step back and brings up the same
    // question.
    Start(run(shell_.get(), id, &done));
    ASSERT_TRUE(PumpUntil([&] { return (dialog = ShownTitled("Изменить штрихкод")) != nullptr; }, 3000));
    ById<UField>(*dialog, "barcode-value.counter")->SetQText("5");
    Pump();
    ById<UButton>(*dialog, "barcode-value.save")->click();
    ASSERT_TRUE(PumpUntil([&] { return (asked = Asked()) != nullptr; }, 3000));
    asked->Close(std::string("cancel"));
    ASSERT_TRUE(PumpUntil([&] { return done; }, 3000));
    EXPECT_EQ(store.Read().at(counterId_), 12);
}

// Lets a test that is not a coroutine wait for a command's result: out changes only when the task
// ends, so it must outlive the task and start with a value that no result uses.
Task<void> Store(Task<int> task, int* out) {
    *out = co_await std::move(task);
}

// The menu bar's "Объект" rows: a barcode kind is added centred and selected, the QR
// template row opens its window, and nothing runs without a label.
TEST_F(ObjectFlowsTest, TheObjectMenuBarRowsAddABarcodeOrOpenTheQrTemplates) {
    // Fits only commands that end by themselves. Those that open a window are started separately
    // below, because the test has to close the window before the result can arrive.
    const auto run = [&](const char* id) {
        int result = -1;
        Start(Store(shell_->Commands().Invoke(id, shell_.get(), "menu"), &result));
        PumpUntil([&] { return result >= 0; });
        return result;
    };
    StageEditor& editor = shell_->author();
    std::set<std::string> before;
    for (const JsonValue& e : editor.Elements())
        before.insert(ValueRules::S(e, "id"));
    EXPECT_EQ(run("object.ean13"), 0);
    ASSERT_EQ(editor.Elements().size(), before.size() + 1);
    std::string added;
    // The command returns no id, so the new element is recognised as the one missing from the ids
    // collected beforehand.
    for (const JsonValue& e : editor.Elements())
        if (!before.count(ValueRules::S(e, "id")))
            added = ValueRules::S(e, "id");
    EXPECT_EQ(ValueRules::S(ElementOf(added), "kind"), "ean13");
    EXPECT_EQ(editor.SelectedIds(), (std::set<std::string, std::less<>>{added}));
    // Centred on the label.
    const JsonValue element = ElementOf(added);
    const JsonValue& label = *editor.CurrentDocument().CurrentTree()->Find("daduz");
    // Compares the centres across the width: on a label 60 wide, an element 20 wide would have to
    // start at 20, as 20 + 10 = 30.
    EXPECT_NEAR(ValueRules::N(element, "xMM") + ValueRules::N(element, "widthMM") / 2,
                ValueRules::N(label, "widthMM") / 2, 0.01);

    // A kind there is no encoder for is explained in a message window, the label unchanged.
    int told = -1;
    Start(Store(shell_->Commands().Invoke("object.opc", shell_.get(), "menu"), &told));
    ASSERT_TRUE(PumpUntil([&] { return ShownTitled("Тип штрихкода") != nullptr; }));
    QtDialogWindow* said = ShownTitled("Тип штрихкода");
    EXPECT_EQ(said->MessageText(),
              "Этот вид штрихкода пока не поддерживается.\nВыберите другой вид.");
    said->Close();
    ASSERT_TRUE(PumpUntil([&] { return told >= 0; }));
    // The result is 0 just as for a barcode that was added, so only the element count shows that
    // the label was left alone.
    EXPECT_EQ(told, 0);
    EXPECT_EQ(editor.Elements().size(), before.size() + 1);

    int shown = -1;
    Start(Store(shell_->Commands().Invoke("object.qrTemplate", shell_.get(), "menu"), &shown));
    ASSERT_TRUE(PumpUntil([&] { return ShownTitled("QR-код по шаблону") != nullptr; }));
    ShownTitled("QR-код по шаблону")->Close();
    ASSERT_TRUE(PumpUntil([&] { return shown >= 0; }));
    EXPECT_EQ(editor.Elements().size(), before.size() + 1);

    // No label: the rows are not available.
    editor.CurrentDocument().Close();
    editor.Notify();
    Pump();
    // Any result other than 0 will do here.
    EXPECT_NE(run("object.ean13"), 0);
}

}  // namespace
}  // namespace daduz
