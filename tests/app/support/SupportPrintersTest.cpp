#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>

#include "app/support/SupportReport.h"
#include "app/support/SupportTestSupport.h"
#include "core/storage/FaultLog.h"
#include "print/PrivateCupsd.h"

namespace daduz::test {
namespace {

// The texts as the user reads them, written out: a changed text fails here.
const std::string kPrintersNoteText = "Принтеры: система печати не отвечает.\n";

using SupportPrintersTest = SupportFixture;

// The report of a real scheduler's queues: names, descriptions and addresses that hold an IP
// address, a web address and a marking code show "…" in each place.
TEST_F(SupportPrintersTest, CurrentMasksWhatTheQueuesName) {
    PrivateCupsd cupsd;
    cupsd.AddQueue("Lbl-192.168.7.20", "socket://192.168.7.20:9100", {},
                   {"-D", "Склад http://printer.office.lan/status"});
    cupsd.AddQueue("Codes", cupsd.CaptureUri(), {}, {"-D", "код 0104601234567890215abc!def"});
    const std::string journal = root_ + "/runtime/profile/print-journal.jsonl";
    std::ofstream(journal)
        << R"({"time":"2025-03-14T06:00:00Z","printer":"Lbl-192.168.7.20","copies":2,"state":"Refused",)"
        << R"("detail":"0104601234567890215abc!def at 192.168.7.20"})" << "\n"
        << "not json at all\n";
    std::ofstream(root_ + "/runtime/profile/printer-settings.json") << "{broken";

    const std::string report = SupportReport::Current();
    EXPECT_NE(report.find("Принтеры (2):\n"), std::string::npos) << report;
    EXPECT_NE(report.find("- Склад … [Lbl-…]"), std::string::npos) << report;
    EXPECT_NE(report.find("- код … [Codes]"), std::string::npos) << report;
    EXPECT_NE(report.find("подключение: Network (socket)"), std::string::npos) << report;
    EXPECT_NE(report.find("Последние задания печати (1):\n- "), std::string::npos) << report;
    EXPECT_NE(report.find(" Lbl-… копий 2 → не отправлено: … at …\n"), std::string::npos) << report;
    // Unreadable printer settings read as none saved.
    EXPECT_NE(report.find("  настройки: не сохранены\n"), std::string::npos) << report;
    for (const char* hidden : {"192.168", "printer.office", "0104601234567890", "/status"}) {
        EXPECT_EQ(report.find(hidden), std::string::npos) << hidden << "\n" << report;
    }
    EXPECT_EQ(report.find("Журнал печати"), std::string::npos);

    // A journal that cannot be read: no jobs, and the closing note.
    std::filesystem::remove(journal);
    std::filesystem::create_directory(journal);
    const std::string unreadable = SupportReport::Current();
    EXPECT_NE(unreadable.find("Последние задания печати (0):\n"), std::string::npos) << unreadable;
    EXPECT_TRUE(unreadable.ends_with("Журнал печати: не удалось прочитать.\n")) << unreadable;
}

// Without a reachable scheduler the report is still made, and says so.
TEST_F(SupportPrintersTest, CurrentWithoutAPrintSystemSaysSo) {
    const char* before = std::getenv("CUPS_SERVER");
    const std::string saved = before ? before : "";
    ::setenv("CUPS_SERVER", (temp_ + "/no-cupsd.sock").c_str(), 1);
    std::string report;
    EXPECT_NO_THROW(report = SupportReport::Current());
    if (before)
        ::setenv("CUPS_SERVER", saved.c_str(), 1);
    else
        ::unsetenv("CUPS_SERVER");
    EXPECT_NE(report.find(kPrintersNoteText), std::string::npos) << report;
}

}  // namespace
}  // namespace daduz::test
