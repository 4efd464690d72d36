#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "codes/PrintJob.h"

namespace daduz {

// The decisions behind offering an interrupted print job after a restart: the texts of its
// dialogs, the last whole label the user names, and what closing it gives back.
class PrintJobOffer {
  public:
    static constexpr std::string_view kTitle = "Незаконченная печать";
    static constexpr size_t kListedFailures = 5;
    static constexpr std::string_view kCannotResume =
        "Это задание нельзя продолжить.\nЗакройте задание и напечатайте оставшиеся этикетки "
        "заново.";

    // "Задание «…» от dd.MM.yyyy HH:mm: отправлено принтеру S из T. Осталось отпечатать R."
    static std::string Text(const PrintJob& job, std::string_view prefix);
    static std::string CloseText(const PrintJob& job);
    // Label n, with its counter numbers when the job has counters.
    static std::string Shown(const PrintJob& job, int32_t n);
    static std::string FlightText(const PrintJob& job, int32_t first, int32_t last);
    struct Choice {
        std::string Key;
        std::string Text;
    };
    static std::vector<Choice> FlightChoices(int32_t first, int32_t last);
    static std::string PrinterMissing(std::string_view queue);
    // The read-failure message; the caller lists the first kListedFailures failures.
    static std::string ReadFailures(size_t count, std::string_view folder);

    // The last-label form: its hint, and the sent count an entry gives (none: no answer).
    static std::string LastHint(const PrintJob& job, int32_t first, int32_t last);
    static std::optional<int32_t> LastDone(const PrintJob& job, int32_t first, int32_t last,
                                           std::string_view entry);

    // What closing a job settles.
    struct Closing {
        int32_t Printed = 0;                // a: labels that count as printed
        std::vector<std::string> ToPrinted;  // codes of labels sent + 1 .. a
        std::vector<std::string> ToFree;     // codes of labels a + 1 .. total
        std::string FreeNote;
        bool GiveBack = false;               // counters move back from total to a
    };
    static Closing Close(const PrintJob& job);

    // The new sent count of a "skip" or "repeat" answer to the in-flight question.
    static int32_t AfterFlight(std::string_view choice, int32_t first, int32_t last);

  private:
    static const JsonValue* CounterField(const PrintJob& job);
};

}  // namespace daduz
