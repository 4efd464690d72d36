#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

#include "core/base/Task.h"
#include "core/json/Json.h"
#include "data/TableData.h"
#include "output/PrintRun.h"
#include "print/runs/PrintTarget.h"
#include "settings/AutoPrintResult.h"

namespace daduz {

// One label file filled from one data file, printed on a label printer without a window
// or a question: one label per data row, times the row's quantity, times the copies. The
// print is bound to a job id, so that it happens at most once however often it is asked
// for; every outcome is a result with its code and message.
class AutoPrintFile {
  public:
    static constexpr int32_t kMaxCopies = 1000;
    static constexpr int64_t kMaxQuantity = 100'000;
    static constexpr int64_t kMaxLabels = 100'000;
    static constexpr std::chrono::minutes kLimit{30};
    // A result file longer than this is never written.
    static constexpr size_t kMaxResultBytes = 65'536;

    // What the checks leave for the bound job.
    struct Plan {
        std::vector<int32_t> Counts;  // labels per data row
        int64_t Total = 0;
        std::optional<PrintTarget> Target;
        std::optional<AutoPrintResult> Refusal;
        std::string InputKey;
        std::optional<std::string> RequestedKey;
    };

    // The label, the data file and the copies, before anything is read.
    static std::optional<AutoPrintResult> CheckFiles(const std::string& label,
                                                     const std::string& data, int32_t copies);
    // The read label and table against the printers: the missing column, the quantities,
    // the total and the printer, in that order; a printer refusal waits in the plan.
    static std::variant<AutoPrintResult, Plan> Check(const JsonValue& document,
                                                     const TableData& table,
                                                     const std::vector<PrintTarget>& targets,
                                                     const std::string& printer, int32_t copies);
    // The column of the quantities: the first whose trimmed, lower-cased header is one of
    // the names a quantity goes by; none without one.
    static std::optional<size_t> QuantityColumn(const std::vector<std::string>& columns);
    // The code of a print that did not happen, by its message: 6 for what is missing, 4 for
    // the printer, 3 for the rest.
    static int32_t FailureCode(std::string_view message);
    static bool PrinterProblem(std::string_view message);
    // The result file's bytes: {"code":…,"message":…,"labels":…}. A message that would make
    // them longer than 65,536 bytes is cut at a character with "…" until they fit.
    static std::string ResultText(int32_t code, const std::optional<std::string>& message,
                                  int32_t labels);

    // The whole automatic print, on the interface thread. A failure of the bound job's own
    // records is not turned into a result.
    static Task<AutoPrintResult> PrintFile(PrintRun::Context context, std::string label,
                                           std::string data, std::string printer,
                                           int32_t copies, std::optional<std::string> jobId);
};

}  // namespace daduz
