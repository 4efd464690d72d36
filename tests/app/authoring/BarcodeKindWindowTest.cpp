/*
 * Runs the barcode kind chooser as a user would, by search text, Return and the cancel button, and
 * checks both its answer and the group it remembers. Show is awaited in a coroutine, so each test
 * starts it through ShowChooser, drives the window's widgets and pumps events until the expected
 * state or the done flag appears. The last group lives in BarcodeChooser outside the window, so
 * the fixture resets it before each test.
 */
#include "app/authoring/BarcodeKindWindow.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QKeyEvent>
#include <QLabel>

#include "authoring/BarcodeSamples.h"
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

// Writes the result before done, so a test that has waited for done can read the result. The
// pointers lead to the test's locals, which must outlive the coroutine.
Task<void> ShowChooser(BarcodeKindWindow* window, UiWindow* owner,
                       std::optional<std::string>* out, bool* done) {
    *out = co_await window->Show(*owner);
    *done = true;
}

// Sends both events straight to the target and synchronously, so delivery needs neither keyboard
// focus nor a pump.
void Press(QWidget* target, int key) {
    QKeyEvent press(QEvent::KeyPress, key, Qt::NoModifier);
    QApplication::sendEvent(target, &press);
    QKeyEvent release(QEvent::KeyRelease, key, Qt::NoModifier);
    QApplication::sendEvent(target, &release);
}

class BarcodeKindWindowTest : public testing::Test {
  protected:
    void SetUp() override {
        test::Definitions();
        BarcodeChooser::SetLastGroup(-1);
        c.context.SetDialogHost(&dialogs);
        c.ShowActive();
    }
    // Declared before dialogs, which is built from its builder.
    Controls c{"editor"};
    QtDialogs dialogs{c.builder};
};

TEST_F(BarcodeKindWindowTest, SearchThenReturnChoosesTheFirstKindAndRemembersItsGroup) {
    BarcodeKindWindow chooser(c.builder, std::nullopt);
    std::optional<std::string> result;
    bool done = false;
    Start(ShowChooser(&chooser, &c.window, &result, &done));
    PumpUntil([&] { return chooser.Window()->isVisible(); }, 2000);
    EXPECT_EQ(chooser.Window()->windowTitle().toStdString(), "Тип штрихкода");
    EXPECT_EQ(chooser.Rows().front()->Descriptor().Id(), "author-choice.options.qr-template-first");
    EXPECT_TRUE(chooser.Groups()[0]->Selected());
    EXPECT_EQ(chooser.Counts().size(), chooser.Groups().size());
    // Every picture arrives from the pool in a later turn.
    PumpUntil([&] { return chooser.PicturesPending() == 0; }, 10000);
    for (QLabel* picture : chooser.Window()->findChildren<QLabel*>()) {
        if (picture->objectName().endsWith(".sample"))
            EXPECT_FALSE(picture->pixmap().isNull()) << picture->objectName().toStdString();
    }

    chooser.Groups()[2]->click();  // "Логистика и маркировка"
    Pump();
    chooser.Search()->SetQText("ean");
    Pump();
    PumpUntil([&] { return chooser.Chooser().Search() == "ean"; }, 2000);
    // While a search is on no group is marked, not even the one clicked just before.
    for (UButton* group : chooser.Groups())
        EXPECT_FALSE(group->Selected());
    EXPECT_EQ(chooser.EmptyPanel()->isVisibleTo(chooser.Window()), false);
    Press(chooser.Search()->Editor(), Qt::Key_Return);
    PumpUntil([&] { return done; }, 2000);
    EXPECT_EQ(result, std::optional<std::string>("ean13"));
    // Group 1 is remembered although group 2 was the last one clicked: the kind chosen decides,
    // not the click.
    EXPECT_EQ(BarcodeChooser::LastGroup(), 1);
}

TEST_F(BarcodeKindWindowTest, ExistingBarcodeMarksItsRowAndCancelKeepsTheLastGroup) {
    BarcodeChooser::SetLastGroup(3);
    BarcodeKindWindow chooser(c.builder, std::string("qr"));
    // A starting value that differs from the expected one, so nullopt at the end proves that
    // Show's answer was written.
    std::optional<std::string> result = "unset";
    bool done = false;
    Start(ShowChooser(&chooser, &c.window, &result, &done));
    PumpUntil([&] { return chooser.Window()->isVisible(); }, 2000);
    bool marked = false;
    for (UButton* row : chooser.Rows()) {
        // A window opened for an existing barcode offers no QR template rows, while the one opened
        // without a kind in the test above starts with such a row.
        EXPECT_EQ(row->Descriptor().Id().find("qr-template"), std::string::npos);
        if (row->Selected()) {
            marked = true;
            EXPECT_EQ(row->Descriptor().Id(), BarcodeChooser::RowId("qr"));
        }
    }
    EXPECT_TRUE(marked);
    chooser.Search()->SetQText("нет такого кода");
    PumpUntil([&] { return chooser.Rows().empty(); }, 2000);
    EXPECT_TRUE(chooser.EmptyPanel()->isVisibleTo(chooser.Window()));
    EXPECT_EQ(chooser.Counts()[0]->Text(), "0");
    UButton* cancel = nullptr;
    for (UButton* button : chooser.Window()->findChildren<UButton*>())
        if (button->Daduz() == "Отмена")
            cancel = button;
    ASSERT_NE(cancel, nullptr);
    cancel->click();
    PumpUntil([&] { return done; }, 2000);
    EXPECT_EQ(result, std::nullopt);
    EXPECT_EQ(BarcodeChooser::LastGroup(), 3);
}

}  // namespace
}  // namespace daduz
