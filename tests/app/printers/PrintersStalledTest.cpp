// The printers window over a scheduler that stops answering (SIGSTOP) and a queue whose
// driver description nobody may read: the failure is shown after the catalogue's wait,
// "Обновить список" tries again, and the window stays usable. A process of its own: the
// shared catalogue must not have answered before.
#include "app/printers/PrintersWindow.h"

#include <QTest>

#include <filesystem>

#include "PrintersListTexts.h"
#include "core/base/FaultHook.h"
#include "print/PrivateCupsd.h"
#include "print/runs/PrintersView.h"
#include "print/transport/PrinterCatalog.h"
#include "ui/qt/controls/UButton.h"
#include "ui/qt/windows/WindowsFixture.h"

namespace daduz {
namespace {

namespace fs = std::filesystem;
using testing_printers::kListFailedText;
using testing_qt::PumpUntil;

TEST(PrintersStalledTest, AStoppedSchedulerIsToldAndRefreshTriesAgain) {
    FaultHook::Set([](const std::exception_ptr& failure, std::string_view where) {
        try {
            std::rethrow_exception(failure);
        } catch (const std::exception& e) {
            ADD_FAILURE() << "fault in " << where << ": " << e.what();
        }
    });
    using namespace std::chrono_literals;
    PrinterCatalog::SetSharedWaitsForTesting({2s, 2s});
    test::PrivateCupsd cupsd;
    const std::string ppd = std::string(DADUZ_TEST_DATA) + "/print/ppd/";
    cupsd.AddQueue("Office", cupsd.CaptureUri(), ppd + "office.ppd");
    cupsd.AddQueue("Locked", cupsd.CaptureUri(), ppd + "tspl.ppd");
    for (const auto& entry : fs::recursive_directory_iterator(cupsd.Root())) {
        if (entry.path().filename() == "Locked.ppd") {
            fs::permissions(entry.path(), fs::perms::none);
        }
    }
    testing_windows::Windows w;
    const fs::path root(w.folder.path().toStdString());

    cupsd.Freeze();
    PrintersWindow window(PrintersWindow::Parts{
        w.builder, PrinterSettingsStore((root / "printer-settings.json").string()),
        PrintJournal((root / "journal.jsonl").string()), nullptr});
    w.context.Window(window, "printers");
    window.show();
    ASSERT_TRUE(PumpUntil([&] { return !window.Loading(); }, 60000));
    const auto shown = [&window](const std::string& text) {
        return testing_printers::Shown(window, text);
    };
    EXPECT_TRUE(shown(kListFailedText));
    EXPECT_TRUE(window.Printers().empty());

    cupsd.Thaw();
    UButton* refresh = nullptr;
    for (UButton* b : window.findChildren<UButton*>()) {
        if (b->Daduz() == "Обновить" && b->isVisible()) {
            refresh = b;
        }
    }
    ASSERT_NE(refresh, nullptr);
    ASSERT_TRUE(refresh->isEnabled());
    // The stalled fetch ends once the scheduler answers; a retry then lists the queues.
    refresh->click();
    ASSERT_TRUE(PumpUntil(
        [&] {
            if (!window.Loading() && window.Printers().size() < 2) {
                window.Refresh();
            }
            return window.Printers().size() == 2;
        },
        60000));
    EXPECT_FALSE(shown(kListFailedText));
    window.Select("Locked");
    EXPECT_EQ(window.Selected(), "Locked");
    window.Select("Office");
    EXPECT_EQ(window.Selected(), "Office");
    window.Close();
}

}  // namespace
}  // namespace daduz
