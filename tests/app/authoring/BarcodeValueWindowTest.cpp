#include "app/authoring/BarcodeValueWindow.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QKeyEvent>
#include <QLabel>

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

Task<void> ShowDialog(BarcodeValueWindow* window, UiWindow* owner,
                      BarcodeValueWindow::Result* out, bool* done) {
    *out = co_await window->Show(*owner);
    *done = true;
}

void Press(QWidget* target, int key) {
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
    Controls c{"editor"};
    QtDialogs dialogs{c.builder};
};

TEST_F(BarcodeValueWindowTest, LettersForEanAreRefusedAndReturnSavesAValidValue) {
    BarcodeValueWindow window(c.builder, test::Element("ean13", 1, 1, 30, 20));
    BarcodeValueWindow::Result result;
    bool done = false;
    Start(ShowDialog(&window, &c.window, &result, &done));
    PumpUntil([&] { return window.Window()->isVisible(); }, 2000);
    EXPECT_EQ(window.TemplateButton(), nullptr);  // only for QR codes
    for (const char* bad : {"", "ABCDEFGHIJKLM"}) {
        window.Value()->SetQText(bad);
        Pump();
        EXPECT_FALSE(window.Save()->isEnabled()) << bad;
        EXPECT_TRUE(window.Error()->isVisibleTo(window.Window())) << bad;
        EXPECT_TRUE(window.Value()->Invalid()) << bad;
    }
    EXPECT_FALSE(window.Parts()->isVisibleTo(window.Window()));
    window.Value()->SetQText("4601234567893");
    Pump();
    EXPECT_TRUE(window.Save()->isEnabled());
    EXPECT_FALSE(window.Error()->isVisibleTo(window.Window()));
    EXPECT_FALSE(window.Preview()->pixmap().isNull());
    Press(window.Value()->Editor(), Qt::Key_Return);
    PumpUntil([&] { return done; }, 2000);
    ASSERT_TRUE(result.Candidate);
    EXPECT_EQ(result.Candidate->Find("barcodeValue")->AsString(), "4601234567893");
    EXPECT_FALSE(result.Template);
}

TEST_F(BarcodeValueWindowTest, GsOneShowsItsPartsAndQrOffersTheTemplate) {
    {
        BarcodeValueWindow window(c.builder, test::Element("gs1DataMatrix", 1, 1, 20, 20));
        window.Value()->SetQText("(01)04601234567893(21)ABC");
        Pump();
        EXPECT_EQ(window.Parts()->Text(), "(01) 04601234567893 · (21) ABC");
        EXPECT_FALSE(window.Parts()->isHidden());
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

}  // namespace
}  // namespace daduz
