#pragma once

#include "core/base/Task.h"
#include "output/PrintRun.h"

namespace daduz {

// Printing on sheets: the labels of a print-window job laid out on the cells of the chosen
// sheet template, numbered, and sent to the printer as whole sheets or written as one PDF.
class SheetPrint {
  public:
    static constexpr double kPointsPerMm = 2.834645669291339;  // 72 ÷ 25.4

    // The sheet-mode job. False for a refusal in the preflight, the sample or the numbers
    // questions, before anything is reserved. InvalidDataError "Выберите принтер и
    // раскладку листа." without a target or a PDF, or without a sheet template; the
    // reduction message for a label larger than its cell, nothing sent.
    static Task<bool> PrintOnSheets(PrintRun::Context context, SheetPrintRequest request);

    // Fills the print run's sheet hook with this job over the context `make` gives.
    static void Install(std::function<PrintRun::Context()> make);
};

}  // namespace daduz
