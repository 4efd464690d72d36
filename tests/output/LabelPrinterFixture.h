#pragma once

#include <memory>
#include <optional>
#include <string>

#include "output/ExportFixture.h"
#include "output/PrintRun.h"
#include "print/ManualPrintTimer.h"
#include "print/PrivateCupsd.h"
#include "print/runs/HeadlessPrintDialogs.h"
#include "print/sheets/PrintAdapters.h"

namespace daduz::testing {

// The export fixture with a private scheduler whose "Label" queue speaks TSPL into a capture
// folder, and the print road's interface: headless print dialogs and a timer whose pacing
// passes at once.
class LabelPrinterTest : public ExportTest {
  protected:
    void SetUp() override {
        ExportTest::SetUp();
        cupsd_ = std::make_unique<test::PrivateCupsd>();
        cupsd_->AddQueue("Label", cupsd_->CaptureUri(),
                         std::string(DADUZ_TEST_DATA) + "/print/ppd/tspl.ppd");
        ui_.Dialogs = &printDialogs_;
        ui_.Owner = window_.get();
        ui_.Timer = &timer_;
    }
    void TearDown() override {
        cupsd_.reset();
        ExportTest::TearDown();
    }
    // The "Label" queue among the system's targets.
    static std::optional<PrintTarget> Label() {
        for (const PrintTarget& t : PrintAdapters::Targets())
            if (t.Queue() == "Label")
                return t;
        return std::nullopt;
    }

    std::unique_ptr<test::PrivateCupsd> cupsd_;
    HeadlessPrintDialogs printDialogs_;
    test::ManualPrintTimer timer_;
    DirectPrintProgress::Ui ui_;
    PrintState state_;
};

}  // namespace daduz::testing
