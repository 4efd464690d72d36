/*
 * Drives the PDF page picker through its real widgets and checks the optional page number that its
 * Show coroutine yields. A test starts ShowDialog, which parks on Show while the test pumps the
 * event loop, sends keys, clicks or a stop request, and then pumps until the shared done flag is
 * set. The result is read only after that, because the coroutine writes it before raising the
 * flag. Page damage comes from a callback that the window runs for its pages, so those tests wait
 * for the findings before they assert on them.
 */
#include "app/authoring/PdfPageWindow.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QKeyEvent>
#include <QLabel>
#include <QPixmap>
#include <QMouseEvent>

#include <set>

#include "editor/EditorTestSupport.h"
#include "ui/qt/controls/ControlsFixture.h"
#include "ui/qt/controls/UButton.h"
#include "ui/qt/windows/DesignKit.h"
#include "ui/qt/windows/QtDialogWindow.h"
#include "ui/qt/windows/QtDialogs.h"

namespace daduz {
namespace {

using namespace testing_controls;

// Everything is passed by pointer because the coroutine outlives the Start call and reports back
// into the fixture. The window, out and done must therefore stay alive until done turns true.
Task<void> ShowDialog(PdfPageWindow* window, UiWindow* owner, std::stop_token stop,
                      std::optional<int>* out, bool* done) {
    *out = co_await window->Show(*owner, stop);
    *done = true;
}

// sendEvent delivers synchronously, so the handler has run by the time this returns and the caller
// may assert at once. Only a press is sent, with no release.
void Press(QWidget* target, int key) {
    QKeyEvent press(QEvent::KeyPress, key, Qt::NoModifier);
    QApplication::sendEvent(target, &press);
}

class PdfPageWindowTest : public testing::Test {
  protected:
    void SetUp() override {
        test::Definitions();
        c.context.SetDialogHost(&dialogs);
        c.ShowActive();
    }
    // Must be declared before dialogs, which is built from c.builder; destruction then runs in
    // reverse and dialogs goes first.
    Controls c{"editor"};
    QtDialogs dialogs{c.builder};
    // Starts at -1, which is neither a page nor nullopt, so a test can tell a written result from
    // an untouched one.
    std::optional<int> result{-1};
    bool done = false;
};

TEST_F(PdfPageWindowTest, KeysMoveTheChoiceAndImportTakesIt) {
    PdfPageWindow window(c.builder, "box.pdf", 3);
    std::stop_source stop;
    Start(ShowDialog(&window, &c.window, stop.get_token(), &result, &done));
    PumpUntil([&] { return window.Window()->isVisible(); }, 2000);
    EXPECT_EQ(window.Window()->Title(), "Выберите страницу — box.pdf");
    EXPECT_EQ(window.Selected(), 1);
    EXPECT_TRUE(window.PageButton(1)->Selected());
    EXPECT_TRUE(window.ImportButton()->isEnabled());
    for (int key : {Qt::Key_End, Qt::Key_Down, Qt::Key_Up})
        Press(window.Window(), key);
    EXPECT_EQ(window.Selected(), 2);  // End → 3, Down stays at 3, Up → 2
    EXPECT_FALSE(window.PageButton(3)->Selected());
    window.ImportButton()->click();
    PumpUntil([&] { return done; }, 2000);
    EXPECT_EQ(result, 2);
}

TEST_F(PdfPageWindowTest, ADoubleClickTakesThatPage) {
    PdfPageWindow window(c.builder, "box.pdf", 4);
    Start(ShowDialog(&window, &c.window, {}, &result, &done));
    PumpUntil([&] { return window.Window()->isVisible(); }, 2000);
    UButton* third = window.PageButton(3);
    const QPointF at(third->width() / 2.0, third->height() / 2.0);
    // The local and global positions both mean the middle of the button. The double-click event is
    // sent alone, without the press and release that a real mouse would produce first.
    QMouseEvent twice(QEvent::MouseButtonDblClick, at, third->mapToGlobal(at), Qt::LeftButton,
                      Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(third, &twice);
    PumpUntil([&] { return done; }, 2000);
    EXPECT_EQ(result, 3);
}

TEST_F(PdfPageWindowTest, CancelOrAStopGivesNoPage) {
    {
        PdfPageWindow window(c.builder, "box.pdf", 2);
        Start(ShowDialog(&window, &c.window, {}, &result, &done));
        PumpUntil([&] { return window.Window()->isVisible(); }, 2000);
        Press(window.Window(), Qt::Key_Escape);
        PumpUntil([&] { return done; }, 2000);
        EXPECT_EQ(result, std::nullopt);
    }
    // The second run reuses the fixture's members. With done still true the last PumpUntil would
    // return at once, and a leftover nullopt would pass the final check without the stop having
    // done anything.
    done = false;
    result = -1;
    PdfPageWindow window(c.builder, "box.pdf", 2);
    std::stop_source stop;
    Start(ShowDialog(&window, &c.window, stop.get_token(), &result, &done));
    PumpUntil([&] { return window.Window()->isVisible(); }, 2000);
    stop.request_stop();
    PumpUntil([&] { return done; }, 2000);
    EXPECT_EQ(result, std::nullopt);
}

// The set is taken by value so that the coroutine frame owns it; a reference to the caller's
// temporary could dangle once the body runs later. A page in the set gets a problem text and no
// picture, any other page a red 200 by 100 image.
Task<PdfPageWindow::PageLook> Problem(std::set<int> damaged, int page) {
    PdfPageWindow::PageLook look;
    if (damaged.count(page)) {
        look.Problem = "Некорректный размер страницы PDF.";
    } else {
        look.Picture = QImage(200, 100, QImage::Format_ARGB32);
        look.Picture.fill(Qt::red);
    }
    co_return look;
}

TEST_F(PdfPageWindowTest, DamagedPagesAreMarkedAndCannotBeTaken) {
    PdfPageWindow window(c.builder, "box.pdf", 4);
    window.SetPageCheck([](int page, std::stop_token) { return Problem({2, 4}, page); });
    Start(ShowDialog(&window, &c.window, {}, &result, &done));
    // Waits for both findings, since the check is a coroutine and pages may be marked one after
    // another. Stopping at the first would make the note and set comparisons depend on timing.
    PumpUntil([&] { return window.Damaged().size() == 2; }, 2000);
    EXPECT_EQ(window.Damaged(), (std::set<int>{2, 4}));
    EXPECT_EQ(window.Note()->Text(), "Страницы 2, 4 повреждены, их нельзя импортировать.");
    EXPECT_FALSE(window.PageButton(2)->isEnabled());
    EXPECT_EQ(window.PageButton(2)->toolTip(), "Некорректный размер страницы PDF.");
    // Sound pages show their picture fitted in the row's box; damaged ones none.
    PumpUntil([&] { return !window.PagePicture(3)->pixmap(Qt::ReturnByValue).isNull(); }, 2000);
    const QPixmap small = window.PagePicture(3)->pixmap(Qt::ReturnByValue);
    // The source is twice as wide as it is high, so fitting it keeps the ratio: the width takes
    // the full longest side and the height half of it.
    EXPECT_EQ(small.size(), QSize(PdfPageWindow::kPictureLongest, PdfPageWindow::kPictureLongest / 2));
    EXPECT_EQ(QColor(small.toImage().pixel(10, 10)), QColor(Qt::red));
    EXPECT_TRUE(window.PagePicture(2)->pixmap(Qt::ReturnByValue).isNull());
    // Selecting a damaged page by code is possible, but it turns the import button off.
    window.Select(2);
    EXPECT_FALSE(window.ImportButton()->isEnabled());
    // Calls Import directly, past the disabled button, to show that the method itself refuses a
    // damaged page.
    window.Import();  // nothing to take
    Pump();
    EXPECT_FALSE(done);
    window.Select(3);
    window.ImportButton()->click();
    PumpUntil([&] { return done; }, 2000);
    EXPECT_EQ(result, 3);
}

TEST_F(PdfPageWindowTest, OneDamagedPageIsNamedAlone) {
    PdfPageWindow window(c.builder, "box.pdf", 2);
    window.SetPageCheck([](int page, std::stop_token) { return Problem({1}, page); });
    Start(ShowDialog(&window, &c.window, {}, &result, &done));
    PumpUntil([&] { return !window.Damaged().empty(); }, 2000);
    EXPECT_EQ(window.Note()->Text(), "Страница 1 повреждена, её нельзя импортировать.");
    EXPECT_FALSE(window.ImportButton()->isEnabled());  // page 1 was the choice
    // The dialog is still open here, so it is closed and pumped until done; otherwise the local
    // window would be destroyed while ShowDialog still waits on it.
    window.Window()->Close();
    PumpUntil([&] { return done; }, 2000);
}

}  // namespace
}  // namespace daduz
