#pragma once

#include <memory>
#include <vector>

#include "core/base/Task.h"
#include "output/PrintRun.h"
#include "output/SheetOutput.h"
#include "settings/PrintPagePlan.h"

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

    // A job's sheets as the print sends them: laid out on a new composition, copied out and
    // numbered (by the prepared labels' numbering, or afresh); for a printer also each
    // sheet's page plan and its count of labels. Runs on the pool: it copies every label.
    struct Laid {
        std::shared_ptr<const std::vector<JsonValue>> Sheets;
        std::shared_ptr<FieldNumbering> Numbering;
        PrintPagePlanArray Pages;  // for a printer only
        std::vector<int32_t> Counts;
    };
    static Laid LayOut(const SheetOutput::Job& job, const std::shared_ptr<PreparedLabels>& prepared, bool pdf);

    // Fills the print run's sheet hook with this job over the context `make` gives.
    static void Install(std::function<PrintRun::Context()> make);
};

}  // namespace daduz
