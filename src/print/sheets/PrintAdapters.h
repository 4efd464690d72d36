#pragma once

#include <atomic>
#include <cstdint>
#include <functional>
#include <optional>
#include <stop_token>
#include <string>
#include <vector>

#include "core/base/Task.h"
#include "print/runs/DaduzPrinterRoute.h"
#include "print/runs/DirectPrintProgress.h"
#include "print/runs/PrintTarget.h"
#include "print/jobs/PrinterDescription.h"
#include "print/runs/PrinterSettings.h"
#include "print/sheets/SystemPrintPanel.h"
#include "render/scene/Scene.h"
#include "settings/SoftwarePrintPlan.h"

namespace daduz {

// How the print screens meet the printers: the targets a run can go to, their names, the
// configured label printer's route, and sending a planned run to a target.
class PrintAdapters {
  public:
    // A planned run and the caller's hooks into it.
    struct Run {
        PrintTarget Target;
        SoftwarePrintPlan Plan{std::nullopt};
        // The scene of page i; the sending side disposes each scene once used.
        std::function<Scene(int32_t index)> PageScene;
        std::stop_token Token;
        std::function<bool()> StillCurrent;         // false: the data behind the plan changed
        std::function<void(int32_t)> Progress;      // once: labels that may have arrived
        std::function<void(int32_t last)> Sending;  // before each batch: its last label (1-based)
        // PageScene may run on worker threads, several at once, and gives the same page
        // for the same index: a label printer's labels are then built on the worker pool a
        // job at a time, and a sheet printer's PDFs drawn on the pool a part at a time
        // (StillCurrent is asked on the starting thread before each job or part).
        bool PagesOnPool = false;
    };

    static constexpr size_t kSheetPdfLimit = 67'108'864;
    static constexpr const char* kJobTitle = "Daduz Dorvane";

    // The run on its target with ActiveSends counted up while it lasts.
    static Task<bool> Send(DirectPrintProgress::Ui ui, Run run);
    // The run itself: raw commands to a label printer through the direct print progress, or
    // PDFs printed silently on a sheet printer, one job each, as many as one PDF's budget
    // needs. True when every label went out; a run cut short after its first part reports
    // what went (Progress, the status) and ends false, or with the failure that cut it.
    // InvalidDataError "Пустой план печати", the mixed-size refusal on a label printer and
    // "Данные изменились. Повторите действие"; OperationCancelled; the PDF's and the
    // route's failures. A printer found unreachable first ends the run with a dialog and
    // false, nothing prepared.
    static Task<bool> SendNow(DirectPrintProgress::Ui ui, Run run);
    // Why the target cannot take a job now, in one sentence; none when nothing is known
    // against it. Blocks (a connection waits up to 2 s): call it off the interface thread.
    // A raw socket port is connected to only when `checkLink` (the user asked to check the
    // link): some printers feed a blank label for a connection that sends nothing.
    static std::optional<std::string> Unreachable(const PrintTarget& target,
                                                  bool checkLink = false);
    // "Передано принтеру «name»: N этикеток · HH:mm".
    static std::string Sent(const PrintTarget& target, int64_t count);
    static void NotSent(const PrintTarget& target);
    static void ClearSent();
    static std::string LastStatus();
    static int32_t ActiveSends();
    // The bridge library's silent print; 1 when the print system took the job. InvalidDataError
    // when the library or its export cannot be found.
    static int32_t PrintSilent(const std::string& pdfPath, const std::string& printer,
                               const std::string& fallbackPrinter, const std::string& jobTitle,
                               const std::optional<std::string>& saveToPath);

    // The run without a target, through the system print dialog: with `tryDirect` the
    // configured label printer is offered first (DirectLabels). Otherwise the pages are
    // drawn behind the window "print-preparation" into PDFs of one budget each under
    // runtime/temp/print-<32 hex>, the dialog opens once over the owner, and each part goes
    // to the chosen queue as its own job with the part of the chosen range that falls in
    // it; the folder is removed on every path. True when the labels were printed (or may
    // have reached a label printer). False, no failure, when the preparation or the dialog
    // was cancelled or the queue took nothing (told in a message). InvalidDataError
    // "Пустой план печати", "Данные изменились. Повторите действие" and "Не удалось открыть
    // системную печать"; PraloError OPERATION_STAGING_CAP past 131,072 pages;
    // OperationCancelled for a token cancelled before anything was shown.
    static Task<bool> Show(DirectPrintProgress::Ui ui, Run run, bool tryDirect);
    // The configured label printer offered before the dialog: (handled, reached). Handled
    // false: the caller goes on to the system print dialog.
    static Task<std::pair<bool, bool>> DirectLabels(DirectPrintProgress::Ui ui, Run run);
    // Why these labels go to the system print dialog although a label printer is set up,
    // with the way to the printers window; true when the caller may go on.
    static Task<bool> AcceptSystemRoute(DirectPrintProgress::Ui ui, DaduzPrinterRoute::Sizes sizes);
    // "completed-by-user" for 1, "cancelled-or-failed" for 0; InvalidDataError "Не удалось
    // открыть системную печать" for anything else.
    static std::string MacOutcome(int32_t ok);
    // The installed system print dialog; 0 when there is none or it cannot open.
    static int32_t StartPrint(void* window, const SheetDocument& document,
                              const std::string& jobTitle, const std::string& language,
                              SystemPrintPanel::Done done, void* token);
    // The chosen ranges (pages from 1 of the whole run) as they fall in the part of
    // `count` pages from `first` (from 0), in the part's own numbering ("1-3,5"): empty
    // when the part is wanted whole, none when no page of it is.
    static std::optional<std::string> PartRanges(
        const std::vector<std::pair<int32_t, int32_t>>& ranges, int32_t first, int32_t count);
    // The pages a part of `count` pages from `first` gives under the ranges.
    static int32_t ChosenPages(const std::vector<std::pair<int32_t, int32_t>>& ranges,
                               int32_t first, int32_t count);
    // Sends the drawn parts as the choice asks, one job a part (a copy a part for collated
    // copies of several parts), in page order, stopping at the first the queue refuses; or
    // saves a copy of each part. Blocks: call it off the interface thread.
    struct Handed {
        int32_t Pages = 0;   // of the chosen pages, those in jobs the queue took
        int32_t Chosen = 0;  // the chosen pages
        bool Refused = false;
    };
    static Handed SendChosen(const SheetDocument& document, const SheetPrintChoice& choice,
                             const std::string& jobTitle);

    // One target per queue: label printers first, then printers of neither kind, then
    // office printers; within each by display name in Russian collation, then by queue.
    // A stored profile in another command language than the queue's driver is not used.
    static std::vector<PrintTarget> Targets(const std::vector<PrinterDescription>& printers,
                                            const PrinterSettings& stored);
    // The same over the system's queues and the stored printer settings. Never fails: no
    // queues, or settings that cannot be read, give fewer or plainer targets.
    static std::vector<PrintTarget> Targets();
    // The configured label printer's route for all these label sizes, or for the size
    // stored with it; none also when the queues or the settings cannot be read.
    static std::optional<DaduzPrinterRoute> FindRoute(const DaduzPrinterRoute::Sizes& sizes);
    static std::optional<DaduzPrinterRoute> ConfiguredRoute();
    // "name · USB · этикетки", with the queue appended where two targets would read alike.
    static std::string TargetName(const PrintTarget& target, const std::vector<PrintTarget>& all);
    // "USB", "Wi-Fi / сеть" or empty.
    static std::string Connection(const PrintTarget& target);
    // The target remembered for the size, when it is among `targets`.
    static std::optional<PrintTarget> Remembered(const std::vector<PrintTarget>& targets,
                                                 bool onSheets, double widthMm, double heightMm);
};

}  // namespace daduz
