// The field dialogs on the toolkit, offscreen: the form's arming, where problems show, the
// kind tabs, the marking-code products, the delete question, and the counter's next number
// kept by compare-and-swap against a print in another process.
#include <gtest/gtest.h>

#include <QApplication>
#include <QMenu>
#include <QPointer>
#include <QTest>

#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <sstream>

#include "app/data/FieldDialogs.h"
#include "app/data/FieldFlows.h"
#include "app/data/FieldForm.h"
#include "codes/CrossProcessLock.h"
#include "core/base/Errors.h"
#include "core/json/JsonReader.h"
#include "core/document/FieldRecords.h"
#include "core/json/JsonWriter.h"
#include "core/json/ValueRules.h"
#include "ui/qt/controls/UButton.h"
#include "ui/qt/controls/UDaduz.h"
#include "ui/qt/controls/UField.h"
#include "ui/qt/controls/UScroll.h"
#include "ui/qt/windows/DataWindowChrome.h"
#include "ui/qt/windows/DesignKit.h"
#include "ui/qt/windows/CutTexts.h"
#include "ui/qt/windows/WindowsFixture.h"

namespace daduz {
namespace {

using testing_windows::ById;
using testing_windows::Pump;
using testing_windows::PumpUntil;
using testing_windows::Windows;
namespace fs = std::filesystem;

// Carries a dialog's result out of its coroutine. The two fields are separate because an empty
// answer is a valid ending: closing the window gives done = true with no answer, while an open
// dialog has done = false.
struct Outcome {
    bool done = false;
    FieldAnswer answer;
};

// The task is taken by value, so it lives in this coroutine's frame while the dialog is open. The
// outcome is held by reference and must outlive the dialog, which is why tests wait for done
// before they leave. done is set last, so whoever sees it true can read the answer.
Task<void> Await(Task<FieldAnswer> dialog, Outcome& out) {
    out.answer = co_await std::move(dialog);
    out.done = true;
}

// A note's text as shown, or empty when it is hidden.
std::string NoteText(QWidget* window, const std::string& id) {
    for (FieldNote* note : window->findChildren<FieldNote*>()) {
        if (note->objectName().toStdString() == id)
            return note->Text() ? note->Text()->Text() : std::string();
    }
    return "<none>";
}

// Finds a message window by the beginning of its text, since the question appears some time after
// the click that causes it. It polls for up to three seconds and gives null if none comes. Windows
// that are not visible are skipped, so a question closed earlier is not taken for a new one.
QtDialogWindow* Question(const std::string& starts) {
    QtDialogWindow* found = nullptr;
    PumpUntil([&] {
        for (QWidget* w : QApplication::topLevelWidgets()) {
            auto* d = dynamic_cast<QtDialogWindow*>(w);
            if (d && d->isVisible() && d->MessageText().rfind(starts, 0) == 0)
                found = d;
        }
        return found != nullptr;
    }, 3000);
    return found;
}

// Looks by caption because the buttons of a question are not addressed by id here. Gives null when
// no visible button has exactly this caption.
UButton* ButtonCaptioned(QWidget* root, const std::string& caption) {
    for (UButton* b : root->findChildren<UButton*>())
        if (b->Daduz() == caption && b->isVisible())
            return b;
    return nullptr;
}

// Stands for the user's typing: the text is replaced as a whole, then events are pumped so that
// notes and dependent fields are up to date when the test reads them.
void Type(UField* field, const std::string& text) {
    field->SetText(text);
    Pump();
}

// Gives each test its own store folder and a host whose callbacks read the fixture's members. The
// folder is created but the counter file is not, so the file's existence shows whether something
// was stored.
class FieldDialogsTest : public ::testing::Test {
  protected:
    void SetUp() override {
        dir_ = fs::path(w_.folder.path().toStdString()) / "store";
        fs::create_directories(dir_);
        // Each call builds a new store object over the same path, so the file is the only state
        // shared between the dialog, the test and a forked process.
        host_.counters = [this] { return FieldCounterStore(dir_ / "field-counters.json"); };
        // The list is read when the host asks for it, so a test can fill products_ after SetUp and
        // the next dialog will see it.
        host_.products = [this] { return products_; };
    }
    // Starts the dialog with out_ as its result and returns once the window with this title is
    // shown. It does not wait for the form to settle; tests that need that call Settle. A test
    // that opens a second dialog must reset out_ first, or the old done = true ends its next wait
    // at once.
    QtDialogWindow* Open(Task<FieldAnswer> dialog, const std::string& title) {
        Start(Await(std::move(dialog), out_));
        QtDialogWindow* window = Windows::WaitShown(title);
        Pump();
        return window;
    }
    // Waits past the settling time of the form.
    void Settle() {
        // The extra 150 ms is a margin, so the form's own timer has fired by the time the wait
        // returns.
        QTest::qWait(FieldForm::kArmMs + 150);
    }
    // Reads the file in binary, so that comparisons are exact to the byte. A missing file reads as
    // an empty string.
    std::string Bytes() const {
        std::ifstream in(dir_ / "field-counters.json", std::ios::binary);
        std::stringstream s;
        s << in.rdbuf();
        return s.str();
    }

    // Must stay above host_, which is built from this object's builder and owner; members are
    // initialised in the order they are declared.
    Windows w_;
    FieldDialogHost host_{w_.builder, w_.owner};
    std::vector<HonestProduct> products_;
    fs::path dir_;
    Outcome out_;
};

TEST_F(FieldDialogsTest, ProblemsWaitForTheUserAndShowUnderTheirInput) {
    QtDialogWindow* window = Open(FieldDialogs::ColumnSettings(host_, FieldRecords::New("column", "Столбец"), true, {}),
                                  "Новое поле из таблицы");
    ASSERT_TRUE(window);
    EXPECT_EQ(window->width(), FieldForm::kWidth);
    // The column is empty from the start: nothing shows yet, and typing while the window
    // settles touches nothing.
    Type(ById<UField>(window, "field-column.sample"), "x");
    EXPECT_EQ(NoteText(window, "field-column.column.note"), "");
    Settle();
    Type(ById<UField>(window, "field-column.sample"), "xy");
    // The edit was made in the sample, yet the note appears under the column: after settling, one
    // edit is enough to reveal a problem in an input the user has not touched.
    EXPECT_EQ(NoteText(window, "field-column.column.note"),
              "Укажите название столбца, как в первой строке таблицы.");
    EXPECT_TRUE(ById<UField>(window, "field-column.column")->Invalid());
    // The missing column is reported only under its own input, not under the name that is derived
    // from it.
    EXPECT_EQ(NoteText(window, "field-column.name.note"), "");
    // The name follows the column until typed by hand.
    Type(ById<UField>(window, "field-column.column"), "Артикул");
    EXPECT_EQ(ById<UField>(window, "field-column.name")->Text(), "Артикул");
    EXPECT_FALSE(ById<UField>(window, "field-column.column")->Invalid());
    ById<UButton>(window, "field-column.done")->click();
    PumpUntil([&] { return out_.done; }, 3000);
    ASSERT_TRUE(out_.answer);
    EXPECT_EQ(ValueRules::S(*out_.answer, "column"), "Артикул");
    EXPECT_EQ(ValueRules::S(*out_.answer, "name"), "Артикул");
}

TEST_F(FieldDialogsTest, DoneForcesTheProblemAtOnce) {
    QtDialogWindow* window = Open(FieldDialogs::ColumnSettings(host_, FieldRecords::New("column", "Столбец"), true, {}),
                                  "Новое поле из таблицы");
    ASSERT_TRUE(window);
    // Pressed without Settle on purpose: Done has to show the problem even while the form is still
    // ignoring edits.
    ById<UButton>(window, "field-column.done")->click();
    Pump();
    EXPECT_FALSE(out_.done);
    EXPECT_EQ(NoteText(window, "field-column.column.note"),
              "Укажите название столбца, как в первой строке таблицы.");
    // Closing ends the dialog with an empty answer, which callers must tell apart from a finished
    // field.
    window->Close();
    PumpUntil([&] { return out_.done; }, 3000);
    EXPECT_FALSE(out_.answer);
}

TEST_F(FieldDialogsTest, ACounterDialogSwitchesToADate) {
    QtDialogWindow* window = Open(FieldDialogs::CounterSettings(host_, FieldRecords::New("counter", "Номер"), true, {}),
                                  "Новый счётчик");
    ASSERT_TRUE(window);
    // Its own kind leaves it open.
    ById<UButton>(window, "field-kind.counter")->click();
    Pump();
    EXPECT_FALSE(out_.done);
    ById<UButton>(window, "field-kind.date")->click();
    PumpUntil([&] { return out_.done; }, 3000);
    ASSERT_TRUE(out_.answer);
    // The tab ends the dialog with an answer that names the next kind instead of a finished field;
    // whoever opened the dialog has to open the next one.
    EXPECT_EQ(ValueRules::S(*out_.answer, "switchKind"), "bestBefore");
}

TEST_F(FieldDialogsTest, NewCounterNextFollowsTheStartAndPreviews) {
    QtDialogWindow* window = Open(FieldDialogs::CounterSettings(host_, FieldRecords::New("counter", "Номер"), true, {}),
                                  "Новый счётчик");
    ASSERT_TRUE(window);
    Type(ById<UField>(window, "field-counter.start"), "50");
    EXPECT_EQ(ById<UField>(window, "field-counter.next")->Text(), "50");
    bool previewShown = false;
    // The preview has no id here, so all token texts are searched. Start 50 with the new counter's
    // step of 1 and four digits gives 0050, 0051, 0052.
    for (TokenText* t : window->findChildren<TokenText*>())
        previewShown = previewShown || t->Text() == "0050, 0051, 0052";
    EXPECT_TRUE(previewShown);
    // Typed by hand, the next number no longer follows.
    Type(ById<UField>(window, "field-counter.next"), "60");
    Type(ById<UField>(window, "field-counter.start"), "55");
    EXPECT_EQ(ById<UField>(window, "field-counter.next")->Text(), "60");
    window->Close();
    PumpUntil([&] { return out_.done; }, 3000);
}

// A counter's twelve digits show whole in its fields, and the preview of numbers near the
// ceiling in full, on a desktop font wider than the tests' own.
TEST_F(FieldDialogsTest, TwelveDigitCounterNumbersShowWhole) {
    // Declared before the dialog is opened, so that the window is laid out with this font.
    testing_windows::WiderFont wider;
    QtDialogWindow* window = Open(FieldDialogs::CounterSettings(host_, FieldRecords::New("counter", "Номер"), true, {}),
                                  "Новый счётчик");
    ASSERT_TRUE(window);
    Type(ById<UField>(window, "field-counter.digits"), "12");
    // Chosen so that the three previewed numbers just fit: 999999999990, then +4 and +8 give
    // 999999999998, while one more step would need thirteen digits.
    Type(ById<UField>(window, "field-counter.start"), "999999999990");
    Type(ById<UField>(window, "field-counter.step"), "4");
    Pump();
    for (const char* key : {"field-counter.start", "field-counter.next", "field-counter.step", "field-counter.digits"}) {
        QLineEdit* line = ById<UField>(window, key)->LineEditor();
        ASSERT_TRUE(line) << key;
        const int needs = line->fontMetrics().horizontalAdvance(line->text());
        // Compares the room left for text, the contents width without both text margins, with the
        // width of the whole number in the field's own font. A number wider than that would be
        // partly scrolled out of sight.
        EXPECT_GE(line->contentsRect().width() - line->textMargins().left() - line->textMargins().right(), needs)
            << key << " " << line->text().toStdString();
    }
    bool previewShown = false;
    for (TokenText* t : window->findChildren<TokenText*>())
        previewShown = previewShown || t->Text() == "999999999990, 999999999994, 999999999998";
    EXPECT_TRUE(previewShown);
    EXPECT_EQ(testing_windows::CutTexts(*window), std::vector<std::string>{});
    window->Close();
    PumpUntil([&] { return out_.done; }, 3000);
}

TEST_F(FieldDialogsTest, ACounterMovedByAnotherPrintIsNotOverwritten) {
    JsonValue counter = FieldRecords::New("counter", "Номер");
    counter.Set("digits", JsonValue::Integer(6));
    // The stored next number is 10 before the dialog opens, so 10 is both what the field shows and
    // what the dialog later expects to find in the store.
    host_.Counters().Set({{ValueRules::S(counter, "id"), 10}});
    int refreshed = 0;
    host_.refreshCounterView = [&] { ++refreshed; };
    QtDialogWindow* window = Open(FieldDialogs::CounterSettings(host_, counter, false, {}), "Поле «Номер»");
    ASSERT_TRUE(window);
    EXPECT_EQ(ById<UField>(window, "field-counter.next")->Text(), "10");
    // A print in another process takes numbers while the dialog is open.
    const pid_t worker = ::fork();
    ASSERT_GE(worker, 0);
    if (worker == 0) {
        // The child moves the counter from 10 to 13, as a print of 10, 11 and 12 would. It leaves
        // through _exit so that the copied test process does not run exit handlers or flush output
        // buffers it shares with the parent.
        const FieldCounterStore store(dir_ / "field-counters.json");
        ::_exit(store.Exchange({{counter, 10, 13}}, true, std::nullopt, std::nullopt) ? 0 : 1);
    }
    int status = 0;
    // The parent waits for the child to end, so the store already holds 13 when its bytes are
    // recorded and Done is pressed.
    ASSERT_EQ(::waitpid(worker, &status, 0), worker);
    ASSERT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
    const std::string before = Bytes();
    // 50 is above the 10 shown at opening, so no question about lowering is asked and the save is
    // tried directly. It expects 10 but finds 13, and is refused.
    Type(ById<UField>(window, "field-counter.next"), "50");
    ById<UButton>(window, "field-counter.done")->click();
    PumpUntil([&] { return NoteText(window, "field-counter.problem") != ""; }, 3000);
    EXPECT_EQ(NoteText(window, "field-counter.problem"),
              "Не удалось запомнить номер: Счётчик используется другой печатью");
    EXPECT_FALSE(out_.done);
    EXPECT_EQ(Bytes(), before);
    EXPECT_EQ(host_.Counters().Next(counter), 13);

    // Set back below the number shown at opening: asked first, then stored.
    Type(ById<UField>(window, "field-counter.next"), "9");
    window->Close();
    PumpUntil([&] { return out_.done; }, 3000);
    // Nothing was stored from this dialog: the 50 was refused and the 9 was dropped by closing the
    // window. The counter view is therefore not refreshed.
    EXPECT_EQ(refreshed, 0);
}

// The store cannot be written: damaged by another program while the dialog was open, or
// its lock held by a copy that stopped. "Готово" tells why in the general line, the dialog
// stays open and the store keeps every byte.
TEST_F(FieldDialogsTest, AStoreThatCannotBeWrittenIsReportedAndLeftAsItWas) {
    // Shortens the default lock timing so that the locked round gives up well within the
    // five-second wait below. The default outlives this test's objects, so it is put back at the
    // end.
    CrossProcessLock::SetDefaultTimingForTesting({std::chrono::milliseconds(300), std::chrono::milliseconds(20)});
    const std::string busy = std::string("Daduz Dorvane уже открыта. Продолжите работу в открытом окне программы.") + std::string(" Закройте её или подождите и повторите.");
    // The first round damages the file, the second leaves it intact and has another process hold
    // its lock.
    for (const bool locked : {false, true}) {
        JsonValue counter = FieldRecords::New("counter", "Номер");
        host_.Counters().Set({{ValueRules::S(counter, "id"), 10}});
        Outcome out;
        Start(Await(FieldDialogs::CounterSettings(host_, counter, false, {}), out));
        QtDialogWindow* window = Windows::WaitShown("Поле «Номер»");
        ASSERT_TRUE(window) << locked;
        Pump();
        pid_t holder = -1;
        if (locked) {
            // The pipe tells the parent when the lock is really held. Without it Done could be
            // pressed before the child had taken the lock, and the save would succeed.
            int ready[2];
            ASSERT_EQ(::pipe(ready), 0);
            holder = ::fork();
            ASSERT_GE(holder, 0);
            if (holder == 0) {
                // The result is kept in a variable so that the lock stays held while the child is
                // stopped. The child takes the lock first, then writes its byte, then stops
                // itself; it is still alive, so the lock is not freed by its exit.
                const CrossProcessLock::Release held = CrossProcessLock::Take(
                    FieldCounterStore(dir_ / "field-counters.json").LockPath(), "held");
                (void)!::write(ready[1], "x", 1);
                ::raise(SIGSTOP);
                ::_exit(0);
            }
            char byte = 0;
            ASSERT_EQ(::read(ready[0], &byte, 1), 1);
            ::close(ready[0]);
            ::close(ready[1]);
        } else {
            // Leaves JSON that breaks off inside a string and cannot be parsed. The temporary
            // stream is closed at the end of this statement, so the bytes are in the file before
            // they are read back below.
            std::ofstream(dir_ / "field-counters.json", std::ios::binary | std::ios::trunc) << "{\"version\":1,\"coun";
        }
        // Taken after the damage or the locking, so it records exactly what the failed save must
        // leave behind.
        const std::string before = Bytes();
        Type(ById<UField>(window, "field-counter.next"), "50");
        ById<UButton>(window, "field-counter.done")->click();
        PumpUntil([&] { return NoteText(window, "field-counter.problem") != ""; }, 5000);
        const std::string problem = NoteText(window, "field-counter.problem");
        EXPECT_EQ(problem.rfind("Не удалось запомнить номер: ", 0), 0u) << problem;
        if (locked)
            EXPECT_EQ(problem, "Не удалось запомнить номер: " + busy);
        // Something must follow the general prefix. For the damaged file the wording of the reason
        // is left open; only the locked round compares the full text.
        EXPECT_GT(problem.size(), std::string("Не удалось запомнить номер: ").size()) << problem;
        EXPECT_FALSE(out.done) << locked;
        EXPECT_TRUE(window->isVisible()) << locked;
        EXPECT_EQ(Bytes(), before) << locked;
        // SIGKILL also ends a stopped process, and waitpid collects it so that no child is left
        // behind.
        if (holder > 0) {
            ::kill(holder, SIGKILL);
            ::waitpid(holder, nullptr, 0);
        }
        window->Close();
        PumpUntil([&] { return out.done; }, 3000);
        EXPECT_FALSE(out.answer) << locked;
        EXPECT_EQ(Bytes(), before) << locked;
        // Removes the damaged file, so that the next round can store its counter in a new one.
        fs::remove(dir_ / "field-counters.json");
    }
    CrossProcessLock::SetDefaultTimingForTesting({});
}

TEST_F(FieldDialogsTest, SettingACounterBackAsksAndStores) {
    JsonValue counter = FieldRecords::New("counter", "Номер");
    counter.Set("digits", JsonValue::Integer(6));
    host_.Counters().Set({{ValueRules::S(counter, "id"), 10}});
    int refreshed = 0;
    host_.refreshCounterView = [&] { ++refreshed; };
    QtDialogWindow* window = Open(FieldDialogs::CounterSettings(host_, counter, false, {}), "Поле «Номер»");
    ASSERT_TRUE(window);
    Type(ById<UField>(window, "field-counter.next"), "9");
    ById<UButton>(window, "field-counter.done")->click();
    // 9 is below the stored 10, so the dialog asks before saving. The question shows the number as
    // it would be printed, padded to the counter's six digits: 000009.
    QtDialogWindow* asked = Question("Уменьшить следующий номер?\nНомер 000009 уже мог быть");
    ASSERT_TRUE(asked);
    UButton* lower = ButtonCaptioned(asked, "Уменьшить номер");
    ASSERT_TRUE(lower);
    lower->click();
    PumpUntil([&] { return out_.done; }, 3000);
    ASSERT_TRUE(out_.answer);
    EXPECT_EQ(host_.Counters().Next(counter), 9);
    // The view is refreshed exactly once, after the lowered number has been stored.
    EXPECT_EQ(refreshed, 1);
}

TEST_F(FieldDialogsTest, ADeclinedDeleteKeepsTheDialogAndItsEdits) {
    JsonValue field = FieldRecords::New("printDate", "Дата");
    QtDialogWindow* window = Open(FieldDialogs::DateSettings(host_, field, false, {}), "Поле «Дата»");
    ASSERT_TRUE(window);
    // The dialog was opened for an existing field, whose kind can no longer be changed.
    EXPECT_FALSE(ById<UButton>(window, "field-settings.kind")->isEnabled());
    Type(ById<UField>(window, "field-settings.name"), "Дата выпуска");
    ById<UButton>(window, "field-settings.delete")->click();
    QtDialogWindow* asked = Question("Удалить поле «Дата»?");
    ASSERT_TRUE(asked);
    // Closing the question counts as declining it.
    asked->Close();
    Pump();
    EXPECT_FALSE(out_.done);
    EXPECT_EQ(ById<UField>(window, "field-settings.name")->Text(), "Дата выпуска");
    ById<UButton>(window, "field-settings.delete")->click();
    // The question still uses the stored name, although the name input already holds the edited
    // one.
    asked = Question("Удалить поле «Дата»?");
    ASSERT_TRUE(asked);
    ButtonCaptioned(asked, "Удалить")->click();
    PumpUntil([&] { return out_.done; }, 3000);
    ASSERT_TRUE(out_.answer);
    // A confirmed deletion comes back as an answer with a "delete" flag, so an empty answer still
    // means that the dialog was closed.
    EXPECT_TRUE(out_.answer->Find("delete")->AsBool());
}

TEST_F(FieldDialogsTest, MarkingCodeProductsComeFromTheStore) {
    // No products: no "Товар" row, the GTIN is typed.
    QtDialogWindow* window = Open(FieldDialogs::HonestSettings(host_, FieldRecords::New("honestSign", "Код"), true, {}),
                                  "Новое поле «Код Честного знака»");
    ASSERT_TRUE(window);
    // Absence is tested through the lookup: with an empty product list the button is not created
    // at all.
    EXPECT_EQ(ById<UButton>(window, "field-honest.product"), nullptr);
    ById<UButton>(window, "field-honest.done")->click();
    Pump();
    EXPECT_EQ(ById<UDaduz>(window, "field-honest.error")->Text(),
              "Номер товара: 14 цифр с верной контрольной цифрой, как в коде после (01).");
    window->Close();
    PumpUntil([&] { return out_.done; }, 3000);

    // Both GTINs have a valid check digit. With weights 3 and 1 alternating from the left,
    // 0460000000000 sums to 4 + 18 = 22, so the last digit is 8; 0460000000001 sums to 25, which
    // gives 5.
    products_ = {{"04600000000008", "Чай", 3, 3, 0, 0, false}, {"04600000000015", "Кофе", 1, 1, 0, 0, true}};
    // The first dialog left done = true; without this reset the wait after the second Done would
    // end before the dialog does.
    out_ = {};
    window = Open(FieldDialogs::HonestSettings(host_, FieldRecords::New("honestSign", "Код"), true, {}),
                  "Новое поле «Код Честного знака»");
    ASSERT_TRUE(window);
    ASSERT_NE(ById<UButton>(window, "field-honest.product"), nullptr);
    // The first product of the list fills in the GTIN, so Done can succeed without typing.
    EXPECT_EQ(ById<UField>(window, "field-honest.gtin")->Text(), "04600000000008");
    ById<UButton>(window, "field-honest.done")->click();
    PumpUntil([&] { return out_.done; }, 3000);
    ASSERT_TRUE(out_.answer);
    EXPECT_EQ(ValueRules::S(*out_.answer, "gtin"), "04600000000008");
    EXPECT_EQ(out_.answer->Find("remark"), nullptr);
}

TEST_F(FieldDialogsTest, ALongFormScrollsWithinItsWidth) {
    JsonValue field = FieldRecords::New("bestBefore", "Годен до");
    QtDialogWindow* window = Open(FieldDialogs::DateSettings(host_, field, true, {}), "Новое поле");
    ASSERT_TRUE(window);
    // The longer form keeps the same fixed width as the short column form; the extra rows go into
    // the scroll area.
    EXPECT_EQ(window->width(), FieldForm::kWidth);
    EXPECT_NE(ById<UScroll>(window, "field-settings.scroll"), nullptr);
    EXPECT_NE(ById<UField>(window, "field-settings.amount"), nullptr);
    Type(ById<UField>(window, "field-settings.amount"), "101");
    ById<UButton>(window, "field-settings.unit")->isVisible();
    window->Close();
    PumpUntil([&] { return out_.done; }, 3000);
}

// The flows over a label held here: what reaches the document and what stops before it.
class FieldFlowsTest : public FieldDialogsTest {
  protected:
    void SetUp() override {
        // The base part comes first because it sets the folder and the host callbacks that the
        // flows work with.
        FieldDialogsTest::SetUp();
        FieldFlows::Owner owner;
        owner.document = [this]() -> const JsonValue* { return &doc_; };
        owner.generation = [this] { return generation_; };
        owner.changes = [this] { return changes_; };
        owner.edit = [this](const std::function<void(JsonValue&)>& edit) {
            JsonValue copy = doc_;
            edit(copy);  // a failure leaves the document as it was
            doc_ = std::move(copy);
            // Reached only when the edit did not throw, so the count rises once for each change
            // that really reached the document.
            ++changes_;
        };
        // The target stays "t" even after a test has deleted that element, which is how a flow
        // comes to hold a stale text.
        owner.target = [] { return std::optional<std::string>("t"); };
        // The flow reports errors as an exception pointer; rethrowing it is the way to get at the
        // message.
        owner.failed = [this](std::exception_ptr e) {
            try {
                std::rethrow_exception(e);
            } catch (const std::exception& x) {
                failures_.push_back(x.what());
            }
        };
        owner.window = &w_.owner;
        flows_ = std::make_unique<FieldFlows>(host_, std::move(owner));
    }
    JsonValue doc_ = JsonReader::Parse(
        R"({"id":"L","elements":[{"id":"t","kind":"text","text":"№"}],"variables":[)"
        R"({"id":"c1","name":"Номер","kind":"counter","start":1,"step":1,"digits":4}]})");
    int64_t generation_ = 1, changes_ = 0;
    std::vector<std::string> failures_;
    // Declared last, so it is destroyed first, before the document and the lists that its
    // callbacks refer to.
    std::unique_ptr<FieldFlows> flows_;
};

// Keeps apart the three endings of a choice: a value in out, a message in failure, or neither when
// the flow ends without a choice. done is set in each of them. The value is taken by copy because
// the coroutine can be suspended long after the caller's argument is gone; the references must
// outlive it.
Task<void> Chosen(FieldFlows& flows, std::string value, std::optional<FieldFlows::Chosen>& out,
                  std::string& failure, bool& done) {
    try {
        out = co_await flows.Choose(std::move(value));
    } catch (const std::exception& e) {
        failure = e.what();
    }
    done = true;
}

TEST_F(FieldFlowsTest, TheFieldLimitStopsANewFieldBeforeItsDialog) {
    JsonValue& variables = *doc_.Find("variables");
    // Adds 63 fields to the one counter already in the document, which makes 64, the number named
    // in the message.
    for (int i = 1; i < 64; ++i)
        variables.Push(FieldRecords::New("printTime", "Время " + std::to_string(i)));
    const std::string before = JsonWriter::Compact(doc_);
    std::optional<FieldFlows::Chosen> out;
    std::string failure;
    bool done = false;
    Start(Chosen(*flows_, "new:counter", out, failure, done));
    Pump();
    EXPECT_TRUE(done);  // no dialog was waited for
    EXPECT_EQ(failure, "На этикетке уже 64 поля. Удалите ненужное поле, чтобы добавить новое.");
    EXPECT_EQ(JsonWriter::Compact(doc_), before);
    // One of the label's fields is still offered.
    done = false;
    // out is still empty after the refusal, so a value in it can only come from this second call.
    // Using an existing field adds none, so the limit does not apply.
    Start(Chosen(*flows_, "use:c1", out, failure, done));
    Pump();
    ASSERT_TRUE(out);
    EXPECT_EQ(out->Name, "Номер");
}

// The text the field goes to is deleted while the field menu or the new field's dialog is
// open: the insertion is refused as a stale text, the document stays as the deletion left
// it and nothing is stored.
TEST_F(FieldFlowsTest, AFieldForATextDeletedMeanwhileIsRefusedAndChangesNothing) {
    for (const bool inDialog : {false, true}) {
        doc_ = JsonReader::Parse(
            R"({"id":"L","elements":[{"id":"t","kind":"text","text":"№"}],"variables":[]})");
        failures_.clear();
        UButton* anchor = w_.builder.Button("fields.insert", "Вставить", [] {}, std::nullopt, "button", "", 28,
                                            &w_.owner);
        bool done = false;
        // The lambda captures nothing and takes all it needs as parameters. The closure is a
        // temporary that is gone after this statement, while the coroutine's parameters live on in
        // its frame; captured variables would be read from a destroyed object.
        Start([](FieldFlows& flows, UButton* at, bool& end) -> Task<void> {
            co_await flows.InsertField(at, false);
            end = true;
        }(*flows_, anchor, done));
        QMenu* menu = nullptr;
        ASSERT_TRUE(PumpUntil([&] { return (menu = DataWindowChrome::OpenMenu(*anchor)) != nullptr; }, 3000));
        // Acts as an edit made elsewhere: the text is removed directly, past the flow's own edit
        // callback, and the change count rises as it would for any other edit.
        const auto removeText = [&] {
            doc_.Find("elements")->Items().clear();
            ++changes_;
        };
        if (!inDialog)
            removeText();
        QAction* counter = nullptr;
        for (QAction* action : menu->actions())
            if (action->objectName().endsWith("new:counter"))
                counter = action;
        ASSERT_NE(counter, nullptr) << inDialog;
        // Triggering an action from code does not close its menu, so the menu is closed separately
        // afterwards.
        counter->trigger();
        menu->close();
        // The dialog opens even when the text was already deleted under the menu; the refusal
        // comes only at the insertion, after Done.
        QtDialogWindow* window = Windows::WaitShown("Новый счётчик");
        ASSERT_TRUE(window) << inDialog;
        Pump();
        if (inDialog)
            removeText();
        // Taken after the deletion in both rounds, so it is the deleted state that must survive,
        // not the original document.
        const std::string before = JsonWriter::Compact(doc_);
        ById<UButton>(window, "field-counter.done")->click();
        ASSERT_TRUE(PumpUntil([&] { return done; }, 3000)) << inDialog;
        // The refusal arrives through the owner's failed callback, exactly once, while InsertField
        // itself returns normally and lets done be set.
        ASSERT_EQ(failures_.size(), 1u) << inDialog;
        EXPECT_NE(failures_[0].find("STALE_TEXT"), std::string::npos) << failures_[0];
        EXPECT_EQ(JsonWriter::Compact(doc_), before) << inDialog;
        // The counter's first number must not be stored for a field that was never inserted, so
        // the file is not even created.
        EXPECT_FALSE(fs::exists(dir_ / "field-counters.json")) << inDialog;
        delete anchor;
    }
}

TEST_F(FieldFlowsTest, KindSwitchesEndAfterTwenty) {
    std::optional<FieldFlows::Chosen> out;
    std::string failure;
    bool done = false;
    Start(Chosen(*flows_, "new:counter", out, failure, done));
    // Each dialog is answered by its kind tabs: counter → date → counter → …
    int switches = 0;
    // The cap of 30 keeps the test finite if the flow should go on switching; it lies above the
    // expected 21.
    while (!done && switches < 30) {
        QtDialogWindow* window = nullptr;
        // Waits for a dialog of either kind, or for the end of the flow, which after the last
        // switch opens no further window.
        PumpUntil([&] {
            window = Windows::Shown("Новый счётчик");
            if (!window)
                window = Windows::Shown("Новое поле");
            return window != nullptr || done;
        }, 3000);
        if (!window)
            break;
        const bool counter = window->Title() == "Новый счётчик";
        // Becomes null if the dialog is destroyed while events are pumped, so the wait below never
        // touches a deleted window.
        QPointer<QtDialogWindow> closing(window);
        ById<UButton>(window, counter ? "field-kind.date" : "field-kind.counter")->click();
        // The old window must be gone before the next pass, or the search by title could find it
        // again and count one dialog twice.
        PumpUntil([&] { return !closing || !closing->isVisible() || done; }, 3000);
        ++switches;
    }
    PumpUntil([&] { return done; }, 3000);
    EXPECT_TRUE(done);
    EXPECT_FALSE(out);
    // Twenty clicks each lead to another dialog; the click in the twenty-first dialog ends the
    // flow with no field chosen.
    EXPECT_EQ(switches, 21);  // the first dialog and twenty switches
}

}  // namespace
}  // namespace daduz
