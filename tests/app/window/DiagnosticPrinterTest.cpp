#include "app/window/DiagnosticPrinter.h"

#include <gtest/gtest.h>

#include <QTemporaryDir>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <thread>

#include "core/base/Errors.h"
#include "core/storage/Paths.h"
#include "print/PrivateCupsd.h"
#include "print/runs/PrinterSettingsStore.h"

namespace daduz {
namespace {

// The texts as the user reads them, written out: a changed text fails here.
const std::string kNoAnswerText = "Принтер не ответил за 5 секунд";

namespace fs = std::filesystem;
using namespace std::chrono_literals;
using test::PrivateCupsd;

class DiagnosticPrinterTest : public ::testing::Test {
  protected:
    void SetUp() override {
        ::setenv("XDG_DATA_HOME", dir_.path().toUtf8().constData(), 1);
        fs::create_directories(Paths::At("runtime/profile"));
    }
    std::string SettingsFile() const { return Paths::At(PrinterSettingsStore::kFile); }
    void Bind(const std::string& queue) {
        PrinterSettingsStore::InProfile().Save({}, queue);
    }
    QTemporaryDir dir_;
};

// The line over a private scheduler: the chosen printer by its queue's description, the
// system default without a choice, a choice the system lacks, and a damaged settings file.
TEST_F(DiagnosticPrinterTest, TheLineNamesTheChosenOrDefaultPrinter) {
    PrivateCupsd cupsd;
    cupsd.AddQueue("Zebra_ZD421", cupsd.CaptureUri(), {}, {"-D", "Zebra ZD421 на складе"});
    cupsd.AddQueue("Office", cupsd.CaptureUri());
    cupsd.Tool({"/usr/sbin/lpadmin", "-d", "Office"});

    EXPECT_EQ(DiagnosticPrinter::Line(DiagnosticPrinter::System()),
              "✓ Выбранный принтер: Office");
    Bind("Zebra_ZD421");
    EXPECT_EQ(DiagnosticPrinter::Line(DiagnosticPrinter::System()),
              "✓ Выбранный принтер: Zebra ZD421 на складе");
    Bind("Gone_Printer");
    EXPECT_EQ(DiagnosticPrinter::Line(DiagnosticPrinter::System()),
              "✓ Выбранный принтер: Gone Printer");
    std::ofstream(SettingsFile(), std::ios::trunc) << "{broken";
    const std::string damaged = DiagnosticPrinter::Line(DiagnosticPrinter::System());
    EXPECT_EQ(damaged.rfind("✗ Выбранный принтер — ", 0), 0u) << damaged;

    // A scheduler that takes connections and answers nothing: the line comes within the
    // limit, and no job was sent.
    Bind("Zebra_ZD421");
    DiagnosticPrinter::Sources sources = DiagnosticPrinter::System();
    const auto targets = sources.Targets();
    sources.Targets = [targets] { return targets; };
    sources.Printers = [] {
        PrinterDescription zebra;
        zebra.Queue = "Zebra_ZD421";
        zebra.DisplayName = "Zebra ZD421 на складе";
        return std::vector<PrinterDescription>{zebra};
    };
    sources.Limit = 300ms;
    cupsd.Freeze();
    const auto started = std::chrono::steady_clock::now();
    const std::string frozen = DiagnosticPrinter::Line(sources);
    const auto took = std::chrono::steady_clock::now() - started;
    cupsd.Thaw();
    EXPECT_EQ(frozen, std::string("⚠ ") + kNoAnswerText);
    EXPECT_LT(took, 3s);
    EXPECT_TRUE(fs::is_empty(cupsd.CaptureFolder()));
}

TEST_F(DiagnosticPrinterTest, NoChoiceAndNoDefaultIsAWarning) {
    DiagnosticPrinter::Sources none;
    none.Settings = [] { return PrinterSettings{}; };
    none.Printers = [] { return std::vector<PrinterDescription>{}; };
    none.Targets = [] { return std::vector<PrintTarget>{}; };
    EXPECT_EQ(DiagnosticPrinter::Line(none), "⚠ Принтер не выбран");
    // A name of blanks and NULs is none as well.
    none.Settings = [] {
        PrinterSettings s;
        s.DaduzPrinter = std::string("\0 \0", 3);
        return s;
    };
    EXPECT_EQ(DiagnosticPrinter::Line(none), "⚠ Принтер не выбран");
    // No print system to list the printers: said so, not as a file that failed.
    none.Printers = []() -> std::vector<PrinterDescription> { throw IoError("cups", ECONNREFUSED); };
    EXPECT_EQ(DiagnosticPrinter::Line(none),
              "✗ Выбранный принтер — Не удалось получить список принтеров. Убедитесь, что система "
              "печати запущена.");
}

}  // namespace
}  // namespace daduz
