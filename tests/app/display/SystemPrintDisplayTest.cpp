// The system print path on a real X display with openbox: the test host over the same code
// the print window will call, Qt's real print dialog, and a private CUPS scheduler. Return
// prints our PDF on the default queue, Escape cancels and leaves nothing behind, a second
// dialog is refused, closing the preparation window stops it, and a configured label
// printer is offered first.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "app/display/ProgramDisplay.h"
#include "print/PrintTestSupport.h"
#include "print/PrivateCupsd.h"
#include "print/SheetCaptures.h"
#include "print/runs/PrinterSettingsStore.h"

namespace daduz::testing {
namespace {

namespace fs = std::filesystem;

class SystemPrintDisplayTest : public ProgramDisplayTest {
  protected:
    static std::string HostProgram() { return std::string(DADUZ_BUILD_DIR) + "/system-print-host"; }

    std::vector<std::string> PrintFolders() const {
        std::vector<std::string> left;
        std::error_code error;
        for (fs::directory_iterator it(fs::path(root_) / "runtime" / "temp", error), end;
             !error && it != end; ++it) {
            if (it->path().filename().string().rfind("print-", 0) == 0) {
                left.push_back(it->path().filename().string());
            }
        }
        return left;
    }
};

TEST_F(SystemPrintDisplayTest, TheDialogPrintsCancelsAndRefusesASecondOne) {
    const auto wm = WindowManager();
    ASSERT_TRUE(wm) << "openbox did not start";
    test::PrivateCupsd cupsd;
    const std::string capture = cupsd.CaptureFolder() + "/Sheets";
    fs::create_directories(capture);
    ::chmod(capture.c_str(), 01777);
    cupsd.AddQueue("Sheets", cupsd.CaptureUri() + "/Sheets");
    cupsd.Tool({"/usr/sbin/lpadmin", "-d", "Sheets"});

    {
        // Return on the dialog prints the three pages we drew.
        Process host(HostProgram(), {"--pages", "3"}, Output("print"));
        ASSERT_TRUE(host.WaitFor("ready\n", 60s)) << host.Err();
        ASSERT_TRUE(WindowOf(host, "^Печать$")) << host.Err();
        ASSERT_TRUE(CloseByKey(host, "^Печать$", "Return")) << host.Err();
        ASSERT_TRUE(host.WaitFor("result ", 60s)) << host.Err();
        EXPECT_NE(host.Out().find("result true\n"), std::string::npos) << host.Out();
        EXPECT_EQ(host.Wait(30s), 0) << host.Err();
        const auto jobs = test::JobsInOrder(capture, 1);
        ASSERT_EQ(jobs.size(), 1u);
        EXPECT_EQ(test::PdfPageCount(jobs[0].first, Output("job.pdf")), 3);
        EXPECT_TRUE(PrintFolders().empty());
    }
    {
        // A second dialog while one is open is refused; Escape cancels the first.
        Process host(HostProgram(), {"--pages", "2", "--second"}, Output("cancel"));
        ASSERT_TRUE(host.WaitFor("ready\n", 60s)) << host.Err();
        ASSERT_TRUE(host.WaitFor("second ", 60s)) << host.Err();
        EXPECT_NE(host.Out().find("second Не удалось открыть системную печать\n"),
                  std::string::npos)
            << host.Out();
        ASSERT_TRUE(CloseByKey(host, "^Печать$", "Escape")) << host.Err();
        ASSERT_TRUE(host.WaitFor("result ", 60s)) << host.Err();
        EXPECT_NE(host.Out().find("result false\n"), std::string::npos) << host.Out();
        EXPECT_EQ(host.Wait(30s), 0) << host.Err();
        EXPECT_EQ(test::JobsInOrder(capture, 2, 1s).size(), 1u);
        EXPECT_TRUE(PrintFolders().empty());
    }
    {
        // Closing the preparation window while pages are drawn: false, no folder made.
        Process host(HostProgram(), {"--pages", "200", "--slow"}, Output("prepare"));
        ASSERT_TRUE(host.WaitFor("ready\n", 60s)) << host.Err();
        ASSERT_TRUE(CloseByKey(host, "^Подготовка печати$", "alt+F4")) << host.Err();
        ASSERT_TRUE(host.WaitFor("result ", 60s)) << host.Err();
        EXPECT_NE(host.Out().find("result false\n"), std::string::npos) << host.Out();
        EXPECT_EQ(host.Wait(30s), 0) << host.Err();
        EXPECT_TRUE(PrintFolders().empty());
        EXPECT_EQ(test::JobsInOrder(capture, 2, 1s).size(), 1u);
    }
}

TEST_F(SystemPrintDisplayTest, AConfiguredLabelPrinterIsOfferedBeforeTheDialog) {
    const auto wm = WindowManager();
    ASSERT_TRUE(wm) << "openbox did not start";
    test::PrivateCupsd cupsd;
    const std::string capture =
        cupsd.AddCaptureQueue("Label", std::string(DADUZ_TEST_DATA) + "/print/ppd/tspl.ppd");
    const PrinterSettingsStore store(root_ + "/runtime/profile/printer-settings.json");
    store.Update("Label", test::Example());
    store.SetDaduzPrinter("Label");

    // "Напечатать" is the offer's default: Return sends the labels to the label printer.
    Process host(HostProgram(), {"--pages", "2", "--direct"}, Output("direct"));
    ASSERT_TRUE(host.WaitFor("ready\n", 60s)) << host.Err();
    ASSERT_TRUE(WindowOf(host, "^Печать этикеток$")) << host.Err();
    ASSERT_TRUE(CloseByKey(host, "^Печать этикеток$", "Return")) << host.Err();
    ASSERT_TRUE(host.WaitFor("result ", 60s)) << host.Err();
    EXPECT_NE(host.Out().find("result true\n"), std::string::npos) << host.Out();
    EXPECT_EQ(host.Wait(30s), 0) << host.Err();
    const auto jobs = test::JobsInOrder(capture, 1);
    ASSERT_EQ(jobs.size(), 1u);
    EXPECT_EQ(jobs[0].first.rfind("SIZE 58 mm,40 mm", 0), 0u) << jobs[0].first.substr(0, 40);

    // Stored for another command language than the queue's driver: the reason is given, and
    // "Принтеры" opens the printers window, and Show ends false without the dialog.
    store.Update("Label", test::Example(PrinterLanguage::Zpl));
    ASSERT_TRUE(SessionBus());
    Process mismatch(HostProgram(), {"--pages", "1", "--direct"}, Output("mismatch"));
    ASSERT_TRUE(mismatch.WaitFor("ready\n", 60s)) << mismatch.Err();
    ASSERT_TRUE(WindowOf(mismatch, "^Печать этикеток$")) << mismatch.Err();
    std::string texts;
    for (int i = 0; i < 100 && texts.find("не совпадает") == std::string::npos; ++i) {
        texts = ScreenTexts(mismatch);
        std::this_thread::sleep_for(200ms);
    }
    EXPECT_NE(texts.find("Язык команд принтера «Label» не совпадает с настройками"),
              std::string::npos)
        << texts;
    EXPECT_NE(texts.find("скорость и плотность не применяются"), std::string::npos) << texts;
    ASSERT_TRUE(Atspi({DADUZ_ATSPI_PRESS, "--button",
                      std::to_string(mismatch.Pid()), "Принтеры"}))
        << mismatch.Err();
    ASSERT_TRUE(mismatch.WaitFor("result ", 60s)) << mismatch.Err();
    EXPECT_NE(mismatch.Out().find("result false\n"), std::string::npos) << mismatch.Out();
    ASSERT_TRUE(WindowOf(mismatch, "^Принтеры$")) << mismatch.Err();
    EXPECT_EQ(EndWithKey(mismatch, "^Принтеры$", "alt+F4"), 0) << mismatch.Err();
}

}  // namespace
}  // namespace daduz::testing
