// The printers window on a machine whose printing system does not run (no scheduler at the
// address CUPS is asked at): the window stayed blank as if still loading. A process of its
// own: the shared catalogue must not have answered before.
#include "app/printers/PrintersWindow.h"

#include <QTest>

#include <cstdlib>
#include <filesystem>

#include "PrintersListTexts.h"
#include "ui/qt/controls/UButton.h"
#include "ui/qt/windows/CutTexts.h"
#include "ui/qt/windows/QtDialogWindow.h"
#include "ui/qt/windows/WindowsFixture.h"

namespace daduz {
namespace {

namespace fs = std::filesystem;
using testing_printers::kListFailedText;
using testing_printers::Shown;
using testing_qt::PumpUntil;

// Any visible message window (the printers window is none).
QtDialogWindow* Failure() {
    for (QWidget* w : QApplication::topLevelWidgets())
        if (auto* dialog = dynamic_cast<QtDialogWindow*>(w); dialog && dialog->isVisible())
            return dialog;
    return nullptr;
}

TEST(PrintersUnreachableTest, NoSchedulerShowsTheListsFailureAndItsRetryNotABlankList) {
    testing_windows::Windows w;
    // The desktop's font, wider than the tests' own.
    const testing_windows::WiderFont desktop;
    const fs::path root(w.folder.path().toStdString());
    // A scheduler's socket where none listens.
    ::setenv("CUPS_SERVER", (root / "no-cupsd.sock").c_str(), 1);
    PrintersWindow window(PrintersWindow::Parts{
        w.builder, PrinterSettingsStore((root / "printer-settings.json").string()),
        PrintJournal((root / "journal.jsonl").string()), nullptr});
    w.context.Window(window, "printers");
    window.show();
    ASSERT_TRUE(PumpUntil([&] { return !window.Loading(); }, 30000)) << "the list stays loading";
    EXPECT_TRUE(PumpUntil([&] { return Shown(window, kListFailedText); }, 5000));
    EXPECT_TRUE(window.Printers().empty());
    // At the window's own size the failure is read whole, on the lines the list's width
    // gives it.
    EXPECT_EQ(testing_windows::CutTexts(window), std::vector<std::string>{});
    // The list's own text tells it, as for a scheduler that does not answer: no failure
    // window over it.
    QTest::qWait(200);
    EXPECT_EQ(Failure(), nullptr);

    // The retry asks again and ends the same way.
    for (int round = 0; round < 2; ++round) {
        UButton* retry = nullptr;
        for (UButton* b : window.findChildren<UButton*>())
            if (b->Daduz() == "Обновить" && b->isVisible())
                retry = b;
        ASSERT_NE(retry, nullptr);
        retry->click();
        ASSERT_TRUE(PumpUntil([&] { return !window.Loading() && Shown(window, kListFailedText); }, 30000));
        EXPECT_EQ(Failure(), nullptr);
    }
    window.Close();
}

}  // namespace
}  // namespace daduz
