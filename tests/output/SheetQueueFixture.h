#pragma once

// The job readers first: the program's own names would hide their picture type.
#include "print/PrintTestSupport.h"

#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <thread>

#include "output/ExportFixture.h"
#include "output/PrintRun.h"
#include "print/ManualPrintTimer.h"
#include "print/PrivateCupsd.h"
#include "print/runs/HeadlessPrintDialogs.h"
#include "print/sheets/PrintAdapters.h"
#include "sheets/SheetLayout.h"

namespace daduz::testing {

// Sheets of Code 128 labels printed through a private scheduler whose "Office" queue keeps
// what it is sent (a raw queue: the capture holds the PDF as sent).
class SheetQueueTest : public ExportTest {
  protected:
    void SetUp() override {
        ExportTest::SetUp();
        cupsd_ = std::make_unique<test::PrivateCupsd>();
        cupsd_->AddQueue("Office", cupsd_->CaptureUri());
        dialogs_.answers["print-large"] = "yes";
        dialogs_.answers["text-fit"] = "yes";
    }
    void TearDown() override {
        cupsd_.reset();
        ExportTest::TearDown();
    }
    PrintRun::Context Context() {
        DirectPrintProgress::Ui ui;
        ui.Dialogs = &printDialogs_;
        ui.Owner = window_.get();
        ui.Timer = &timer_;
        return PrintRun::Context{*owner_, state_, ui};
    }
    std::optional<PrintTarget> Office() {
        for (const PrintTarget& t : PrintAdapters::Targets()) {
            if (t.Queue() == "Office") return t;
        }
        return std::nullopt;
    }
    // Every label k, "CELL-" + (100 + k), is read in cell k of the sheets of `pdf`, once;
    // the sheets are of `templ` with `perSheet` cells.
    void ExpectCells(const std::string& pdf, int32_t count, const JsonValue& templ, int32_t perSheet) {
        ASSERT_EQ(Sh("pdftoppm -r 300 -png " + Q(pdf) + " " + Q(out_ + "/sheet")), "");
        const JsonValue sheet = SheetLayout::Empty(&templ);
        const double px = 300 / 25.4;
        for (int32_t k = 0; k < count; ++k) {
            SCOPED_TRACE(k);
            const MmRect cell = SheetLayout::Cell(sheet, k % perSheet);
            const std::string crop = out_ + "/cell-" + std::to_string(k) + ".png";
            Sh("convert " + Q(out_ + "/sheet-" + std::to_string(k / perSheet + 1) + ".png") + " -crop " +
               std::to_string(int(cell.Width * px)) + "x" + std::to_string(int(cell.Height * px)) +
               "+" + std::to_string(int(cell.X * px)) + "+" + std::to_string(int(cell.Y * px)) +
               " +repage " + Q(crop));
            EXPECT_EQ(Decoded(crop, "Code128"), (std::vector<std::string>{"CELL-" + std::to_string(100 + k)}));
        }
    }

    std::unique_ptr<test::PrivateCupsd> cupsd_;
    HeadlessPrintDialogs printDialogs_;
    test::ManualPrintTimer timer_;
    PrintState state_;
};

}  // namespace daduz::testing
