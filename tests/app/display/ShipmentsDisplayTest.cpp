// The integrations window's shipments tab on a real X display with openbox, through the
// test host over the same window classes and a real profile: the Ozon stand-in serves the
// postings and their labels, a private CUPS scheduler takes the labels on a TSPL capture
// queue, Qt's real save panel saves the labels, and a stand-in file manager on the session
// bus is asked to show the saved file.
#include <gtest/gtest.h>

#include <filesystem>
#include <regex>
#include <sstream>
#include <string>
#include <vector>

#include "app/display/ProgramDisplay.h"
#include "app/net/MarketServer.h"
#include "print/PrintTestSupport.h"
#include "print/PrivateCupsd.h"
#include "print/SheetCaptures.h"
#include "print/runs/PrinterSettingsStore.h"

namespace daduz::testing {
namespace {

namespace fs = std::filesystem;

class ShipmentsDisplayTest : public ProgramDisplayTest {
  protected:
    static std::string HostProgram() { return std::string(DADUZ_BUILD_DIR) + "/shipments-host"; }
    bool Press(const Process& host, const std::string& caption) {
        return Atspi({DADUZ_ATSPI_PRESS, "--button", std::to_string(host.Pid()), caption}).has_value();
    }
    // A row's check box, as a screen reader's user ticks it.
    bool Tick(const Process& host, const std::string& caption) {
        const std::string line = [&] {
            std::istringstream lines(ScreenTexts(host));
            for (std::string l; std::getline(lines, l);)
                if (l.find("| " + caption) != std::string::npos)
                    return l;
            return std::string();
        }();
        // "<depth> <role> | <name> | <text>"
        const size_t role = line.find(' ');
        const size_t bar = line.find(" | ");
        if (role == std::string::npos || bar == std::string::npos)
            return false;
        return Atspi({DADUZ_ATSPI_PRESS, "--role", line.substr(role + 1, bar - role - 1),
                      std::to_string(host.Pid()), caption})
            .has_value();
    }
};

TEST_F(ShipmentsDisplayTest, PostingsArePrintedOnTheRollAndSaved) {
    const auto wm = WindowManager();
    ASSERT_TRUE(wm) << "openbox did not start";
    ASSERT_TRUE(SessionBus());
    Process manager(DADUZ_FILE_MANAGER_PEER, {}, Output("manager"));
    ASSERT_TRUE(manager.WaitFor("ready\n", 30s)) << manager.Err();

    test::PrivateCupsd cupsd;
    const std::string capture =
        cupsd.AddCaptureQueue("Label", std::string(DADUZ_TEST_DATA) + "/print/ppd/tspl.ppd");
    DaduzPrinterProfile profile = test::Example();
    profile.DaduzWidthMm = 75;
    profile.DaduzHeightMm = 120;
    const PrinterSettingsStore store(root_ + "/runtime/profile/printer-settings.json");
    store.Update("Label", profile);
    store.SetDaduzPrinter("Label");

    test::MarketServer server;
    const std::string tool = DADUZ_BUILD_DIR "/examples/daduz-integrations";
    ASSERT_TRUE(Tool({tool, "status", "set", "ozon", "--shop", "Тест"}));
    ASSERT_TRUE(Tool({tool, "keys", "save", "ozon", "clientId=123", "apiKey=test-key"}));
    fs::create_directories(home_ + "/Documents");

    Process host(HostProgram(), {"--connection", "ozon", "--settings", server.HostsFile()}, Output("host"));
    ASSERT_TRUE(host.WaitFor("ready\n", 60s)) << host.Err();
    ASSERT_TRUE(WindowOf(host, "^Этикетки отправлений$")) << host.Err();
    ASSERT_TRUE(Shows(host, "Отправления не загружены")) << last_;
    ASSERT_TRUE(Press(host, "Загрузить отправления")) << host.Err();
    ASSERT_TRUE(Shows(host, "0002-1")) << last_;

    ASSERT_TRUE(Tick(host, "Выбрать 0001-1")) << ScreenTexts(host);
    ASSERT_TRUE(Shows(host, "Выбрано: 1")) << last_;
    ASSERT_TRUE(Tick(host, "Выбрать 0002-1")) << ScreenTexts(host);
    ASSERT_TRUE(Shows(host, "Выбрано: 2")) << last_;

    // Two postings, one label each, on the roll.
    ASSERT_TRUE(Press(host, "Напечатать")) << host.Err();
    EXPECT_TRUE(Shows(host, "✓ Передано принтеру: 2 из 2.")) << last_ << host.Err();
    const auto jobs = test::JobsInOrder(capture, 1);
    ASSERT_EQ(jobs.size(), 1u);
    size_t labels = 0;
    for (size_t at = 0; (at = jobs[0].first.find("PRINT ", at)) != std::string::npos; ++at) {
        ++labels;
    }
    EXPECT_EQ(labels, 2u);

    // The printed codes are not saved again: the third posting's label is, through the panel.
    ASSERT_TRUE(Tick(host, "Выбрать 0001-1")) << ScreenTexts(host);
    ASSERT_TRUE(Shows(host, "Выбрано: 1")) << last_;
    ASSERT_TRUE(Tick(host, "Выбрать 0002-1")) << ScreenTexts(host);
    ASSERT_TRUE(Tick(host, "Выбрать 0003-1")) << ScreenTexts(host);
    ASSERT_TRUE(Shows(host, "Выбрано: 1")) << last_;
    ASSERT_TRUE(Press(host, "Сохранить PDF")) << host.Err();
    const std::string saved = home_ + "/Documents/ozon.pdf";
    ASSERT_TRUE(TypeInto(host, "^Этикетки Ozon$", saved)) << host.Err();
    ASSERT_TRUE(Shows(host, "ozon.pdf")) << last_ << host.Out();
    const std::string info = Tool({"/usr/bin/pdfinfo", saved}).value_or("");
    EXPECT_TRUE(std::regex_search(info, std::regex("Pages:\\s+1\n"))) << info;
    EXPECT_EQ(host.Out().find("shortage"), std::string::npos) << host.Out();

    ASSERT_TRUE(Press(host, "Показать в папке")) << host.Err();
    EXPECT_TRUE(manager.WaitFor("ShowItems file://", 30s)) << manager.Out();
    EXPECT_EQ(EndWithKey(host, "^Этикетки отправлений$", "alt+F4"), 0) << host.Err();
}

}  // namespace
}  // namespace daduz::testing
