#pragma once

#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "core/base/Task.h"
#include "print/jobs/DaduzPrinterProfile.h"
#include "print/jobs/PrinterDescription.h"
#include "print/runs/PrintDialogs.h"

namespace daduz {

class DaduzPrintDispatcher;
struct DaduzPrintOutcome;

// The rules of a label printer's settings form, shared by every place that sets one up:
// numbers as shown and read back, each field's range with its message, the media choices,
// the connection label, and the test-label dialogue.
class PrinterForm {
  public:
    struct Reading {
        bool Read = false;
        double Value = 0;
    };
    // Text for the status line and, when given, the detail behind it.
    using Report = std::function<void(std::string text, std::optional<std::string> detail)>;

    // "0.##" with a decimal comma: 25.4 → "25,4".
    static std::string Number(double value);
    // Trimmed, every "," read as ".", a plain decimal with optional sign and exponent; read
    // only when finite. Group separators ("1 000") and empty text are not read.
    static Reading Parse(std::optional<std::string_view> text);
    static bool Whole(bool read, double value);

    // The message under the field; none when the value is accepted.
    static std::optional<std::string> Width(bool read, double value, double maxWidthMm);
    static std::optional<std::string> Height(bool read, double value);
    static std::optional<std::string> Gap(bool read, double value);
    static std::optional<std::string> Speed(bool read, double value, int32_t maxSpeed);
    static std::optional<std::string> Density(bool read, double value);

    static std::string MediaTitle(MediaSensing media);
    // (member name, title), last declared member first.
    static std::vector<std::pair<std::string, std::string>> MediaChoices();
    static std::string Connection(const PrinterDescription& printer);

    // Checks the driver's language, asks, sends one test label through the dispatcher on a
    // worker and asks how it came out: "yes", "flip", "none", "cancel", or none when nothing
    // was sent or the user declined. `report` is called on the interface thread.
    static Task<std::optional<std::string>> TestDaduz(FlowContext flow, PrintDialogs& dialogs,
                                                      PrintDialogs::Owner owner,
                                                      std::string idPrefix,
                                                      PrinterDescription printer,
                                                      DaduzPrinterProfile profile,
                                                      DaduzPrintDispatcher& dispatcher,
                                                      Report report);
    // A new test job id: "test-" and 12 lower-case hexadecimal digits of a random id.
    static std::string TestJobId();
    // The texts of a test label that did not reach the printer.
    static std::string NotSent(const DaduzPrintOutcome& outcome);
};

}  // namespace daduz
