/*
 * Drives the barcode value window through its own widgets: types into fields, presses Return or
 * clicks buttons, then checks the error line, the preview and the Result handed back. ShowDialog
 * awaits the window in a coroutine while the test pumps the event loop, first until the window is
 * visible, then until the done flag is set. The result and the flag are locals of the test, so it
 * waits for done before reading them. Checks that need no answer from the user build the window
 * and read it without showing it.
 */
#include "app/authoring/BarcodeValueWindow.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QKeyEvent>
#include <QLabel>

#include "app/authoring/BarcodeSample.h"
#include "core/json/JsonReader.h"
#include "editor/EditorTestSupport.h"
#include "ui/qt/controls/ControlsFixture.h"
#include "ui/qt/controls/UButton.h"
#include "ui/qt/controls/UField.h"
#include "ui/qt/windows/DesignKit.h"
#include "ui/qt/windows/QtDialogWindow.h"
#include "ui/qt/windows/QtDialogs.h"

namespace daduz {
namespace {

using namespace testing_controls;

// The coroutine is still waiting when Start returns, so window, out and done have to stay alive
// until it ends. The result is written before the flag: a test that sees done can read the result
// at once.
Task<void> ShowDialog(BarcodeValueWindow* window, UiWindow* owner,
                      BarcodeValueWindow::Result* out, bool* done) {
    *out = co_await window->Show(*owner);
    *done = true;
}

void Press(QWidget* target, int key) {
    // sendEvent delivers in the same call and takes no ownership, so both events can live on the
    // stack, and the press has been handled before the release is made.
    QKeyEvent press(QEvent::KeyPress, key, Qt::NoModifier);
    QApplication::sendEvent(target, &press);
    QKeyEvent release(QEvent::KeyRelease, key, Qt::NoModifier);
    QApplication::sendEvent(target, &release);
}

class BarcodeValueWindowTest : public testing::Test {
  protected:
    void SetUp() override {
        test::Definitions();
        c.context.SetDialogHost(&dialogs);
        c.ShowActive();
    }
    // The outcome of the wait is not checked here; a window that did not appear shows up in the
    // visibility checks that follow in the test.
    void Open(BarcodeValueWindow& window, BarcodeValueWindow::Result& result, bool& done) {
        Start(ShowDialog(&window, &c.window, &result, &done));
        PumpUntil([&] { return window.Window()->isVisible(); }, 2000);
    }
    Controls c{"editor"};
    // Declared after c because it is built from c.builder; members are destroyed in reverse order,
    // so it goes first, while the builder still exists.
    QtDialogs dialogs{c.builder};
};

TEST_F(BarcodeValueWindowTest, LettersForEanAreRefusedAndReturnSavesAValidValue) {
    BarcodeValueWindow window(c.builder, test::Element("ean13", 1, 1, 30, 20));
    BarcodeValueWindow::Result result;
    bool done = false;
    Start(ShowDialog(&window, &c.window, &result, &done));
    PumpUntil([&] { return window.Window()->isVisible(); }, 2000);
    EXPECT_EQ(window.TemplateButton(), nullptr);  // only for QR codes
    // The second text has 13 letters, as many characters as an EAN-13 code has digits, so it is
    // refused for its letters and not for its length.
    for (const char* bad : {"", "ABCDEFGHIJKLM"}) {
        window.Value()->SetQText(bad);
        Pump();
        EXPECT_FALSE(window.Save()->isEnabled()) << bad;
        EXPECT_TRUE(window.Error()->isVisibleTo(window.Window())) << bad;
        EXPECT_TRUE(window.Value()->Invalid()) << bad;
        EXPECT_FALSE(window.Preview()->Record()) << bad;  // the card of an invalid code
    }
    EXPECT_FALSE(window.Parts()->isVisibleTo(window.Window()));
    // A valid EAN-13: the first twelve digits weighted 1, 3, 1, 3 and so on add up to 117, and the
    // check digit 3 brings that to 120, a multiple of ten.
    window.Value()->SetQText("4601234567893");
    Pump();
    EXPECT_TRUE(window.Save()->isEnabled());
    EXPECT_FALSE(window.Error()->isVisibleTo(window.Window()));
    ASSERT_TRUE(window.Preview()->Record());
    // An EAN-13 symbol has 30 bars, so more than 20 rectangles means that real bars were drawn and
    // not just a frame or a message.
    EXPECT_GT(window.Preview()->Record()->Rects().size(), 20u);
    Press(window.Value()->Editor(), Qt::Key_Return);
    PumpUntil([&] { return done; }, 2000);
    ASSERT_TRUE(result.Candidate);
    EXPECT_EQ(result.Candidate->Find("barcodeValue")->AsString(), "4601234567893");
    // Saving and asking for the template are separate outcomes: here Candidate is filled and
    // Template stays false, and the QR test below expects the reverse.
    EXPECT_FALSE(result.Template);
}

TEST_F(BarcodeValueWindowTest, GsOneShowsItsPartsAndQrOffersTheTemplate) {
    {
        // This window is read without being shown, and its block ends before the QR window is
        // opened.
        BarcodeValueWindow window(c.builder, test::Element("gs1DataMatrix", 1, 1, 20, 20));
        // The brackets mark GS1 identifiers: 01 takes a 14-digit number, 21 a serial of free
        // length. The part list shows them split up.
        window.Value()->SetQText("(01)04601234567893(21)ABC");
        Pump();
        EXPECT_EQ(window.Parts()->Text(), "(01) 04601234567893 · (21) ABC");
        EXPECT_FALSE(window.Parts()->isHidden());
        // Four digits are too few for identifier 01. The check below accepts either sign of
        // refusal: no part list, or a disabled save button.
        window.Value()->SetQText("(01)0460");
        Pump();
        EXPECT_TRUE(window.Parts()->isHidden() || !window.Save()->isEnabled());
    }
    BarcodeValueWindow window(c.builder, test::Element("qr", 1, 1, 20, 20));
    BarcodeValueWindow::Result result;
    bool done = false;
    Start(ShowDialog(&window, &c.window, &result, &done));
    PumpUntil([&] { return window.Window()->isVisible(); }, 2000);
    ASSERT_NE(window.TemplateButton(), nullptr);
    window.TemplateButton()->click();
    PumpUntil([&] { return done; }, 2000);
    EXPECT_TRUE(result.Template);
    EXPECT_FALSE(result.Candidate);
}

// The fields have to agree with each other: the variable has five digits, so the shown number 41
// is written 00041 in Sample.
BarcodeValueCheck::Binding CounterBinding() {
    BarcodeValueCheck::Binding binding;
    binding.Variable = JsonReader::Parse(
        R"({"id":"v-cnt","kind":"counter","name":"Номер","start":1,"step":1,"digits":5})");
    binding.Name = "Номер";
    binding.Counter = true;
    binding.Sample = "00041";
    binding.Shown = 41;
    return binding;
}

JsonValue CounterCode() {
    JsonValue code = test::Element("code128", 1, 1, 40, 15);
    // The value is the variable's name in braces, the same name as in CounterBinding, not a
    // number.
    code.Set("barcodeValue", JsonValue::String("{Номер}"));
    return code;
}

TEST_F(BarcodeValueWindowTest, ACounterValueIsAChipWithItsNumberAndTakingItOutKeepsTheNumber) {
    JsonValue code = CounterCode();
    BarcodeValueWindow window(c.builder, code, CounterBinding());
    BarcodeValueWindow::Result result;
    bool done = false;
    Open(window, result, done);
    ASSERT_NE(window.Chip(), nullptr);
    EXPECT_TRUE(window.Chip()->isVisible());
    EXPECT_FALSE(window.Value()->isVisible());
    EXPECT_EQ(window.ChipText()->text().toStdString(), "Номер ·");
    ASSERT_NE(window.Counter(), nullptr);
    EXPECT_EQ(window.Counter()->Text(), "00041");
    EXPECT_EQ(window.PreviewValue(), "00041");
    // The typed text is read as a number and padded to the variable's five digits for the preview:
    // 0012 is 12, shown as 00012.
    window.Counter()->SetQText("0012");
    Pump();
    EXPECT_TRUE(window.Save()->isEnabled());
    EXPECT_EQ(window.PreviewValue(), "00012");
    // Empty, a letter among digits, and 13 digits, which is too long for this field: the three
    // share one message, even though the last consists of digits.
    for (const char* bad : {"", "12a", "1234567890123"}) {
        window.Counter()->SetQText(bad);
        Pump();
        EXPECT_FALSE(window.Save()->isEnabled()) << bad;
        EXPECT_EQ(window.Error()->Text(), "Номер счётчика — только цифры.") << bad;
        EXPECT_TRUE(window.Error()->isVisibleTo(window.Window())) << bad;
    }
    window.Counter()->SetQText("12");
    Pump();
    // Taken out: the value field holds what the chip showed and saving writes it.
    window.Unbind()->click();
    Pump();
    EXPECT_FALSE(window.Chip()->isVisible());
    EXPECT_TRUE(window.Value()->isVisible());
    // The text moves over as typed, 12, not in the padded form 00012 that the preview used.
    EXPECT_EQ(window.Value()->Text(), "12");
    window.Save()->click();
    PumpUntil([&] { return done; }, 2000);
    ASSERT_TRUE(result.Candidate);
    EXPECT_EQ(result.Candidate->Find("barcodeValue")->AsString(), "12");
    // With the chip taken out the saved value is plain text, so the result no longer counts as
    // bound to the variable.
    EXPECT_FALSE(result.Bound);
}

TEST_F(BarcodeValueWindowTest, SavingABoundValueKeepsTheTokenAndHandsOverTheNumber) {
    JsonValue code = CounterCode();
    BarcodeValueWindow window(c.builder, code, CounterBinding());
    BarcodeValueWindow::Result result;
    bool done = false;
    Open(window, result, done);
    window.Counter()->SetQText("7");
    Pump();
    window.Save()->click();
    PumpUntil([&] { return done; }, 2000);
    ASSERT_TRUE(result.Candidate);
    EXPECT_EQ(result.Candidate->Find("barcodeValue")->AsString(), "{Номер}");
    EXPECT_TRUE(result.Bound);
    // The number travels beside the candidate and as typed, 7 and not 00007; the element itself
    // keeps the token.
    EXPECT_EQ(result.CounterText, "7");

    // Any other variable shows its value beside its name, and has no number field.
    BarcodeValueCheck::Binding date;
    date.Variable = JsonReader::Parse(R"({"id":"v-d","kind":"printDate","name":"Дата","format":"yyMMdd"})");
    date.Name = "Дата";
    date.Sample = "250105";
    code.Set("barcodeValue", JsonValue::String("{Дата}"));
    BarcodeValueWindow dated(c.builder, code, date);
    EXPECT_EQ(dated.ChipText()->text().toStdString(), "Дата · 250105");
    EXPECT_EQ(dated.Counter(), nullptr);
    EXPECT_EQ(dated.PreviewValue(), "250105");
}

}  // namespace
}  // namespace daduz
