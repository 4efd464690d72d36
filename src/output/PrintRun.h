#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <stop_token>
#include <string>
#include <vector>

#include "core/base/Task.h"
#include "core/json/Json.h"
#include "core/storage/Paths.h"
#include "output/PrintDelivery.h"
#include "output/PrintGroups.h"
#include "output/PrintWindowJob.h"
#include "print/runs/DirectPrintProgress.h"
#include "print/runs/PrintTarget.h"
#include "settings/PrintSheetOptions.h"

namespace daduz {

class FieldNumbering;
class IOutputOwner;
class PreparedLabels;
class Scene;
class TableData;

// The main window's print state: the media, the label turn, the last target, the copies
// of a single-label print, the too-many message, the sheet template and its turn, the
// current sheet plan. Print mode switches the media; the print window reads it.
struct PrintState {
    std::string Media = "roll";  // "roll" or "a4"
    std::string Turn = "auto";   // "yes", "no", else by size
    std::optional<PrintTarget> LastTarget;
    int32_t Copies = 1;
    std::optional<std::string> TooMany;
    std::string SheetTemplateId;
    bool SheetTurn = false;
    SheetPlan Plan;
    // The sheet templates of the template library, in library order.
    std::function<std::vector<JsonValue>()> SheetTemplates;
};

// Labels on A4 sheets, for the sheet-mode job.
struct SheetPrintRequest {
    std::vector<std::shared_ptr<const JsonValue>> Labels;
    std::vector<int32_t> Positions;
    std::stop_token Stop;
    std::optional<Paths::Selection> Pdf;
    std::shared_ptr<PreparedLabels> Prepared;
};

// What later parts of the program fill: print mode's toggle and queue view, the sheet-mode
// job and the table connection. Empty until then.
struct PrintHooks {
    // Print mode switched on or off ("print", "test-print", "preview").
    std::function<void()> TogglePrintMode;
    // Whether print mode is shown.
    std::function<bool()> PrintModeShown;
    // The queue view rebuilt after a delivery, when it exists.
    std::function<void()> BuildQueue;
    // Before a quit or a close to the background: leaves print mode; false when the print
    // screen stays open (the quit stops).
    std::function<Task<bool>()> LeavePrintMode;
    // Print mode's run or reprint is under way: the program is busy until it ends.
    std::function<bool()> QueueRunning;
    // The labels on sheets of the chosen sheet template; empty: the A4 road refuses.
    std::function<Task<bool>(SheetPrintRequest request)> PrintOnSheets;

    // The data panel's table connection ("data" "route").
    std::function<void()> OpenTableConnection;

    static PrintHooks& Get();
};

// The one road of a print: the count limit, the warnings, and the generated-label job with
// its numbering. Interface thread.
class PrintRun {
  public:
    static constexpr const char* kTextFitId = "text-fit";
    static constexpr const char* kDuplicatesId = "duplicate-barcodes";
    static constexpr const char* kEmptyId = "empty-values";
    static constexpr const char* kSamplesId = "print-samples";

    struct Context {
        IOutputOwner& Owner;
        PrintState& State;
        DirectPrintProgress::Ui Ui;
        // An unattended run's flow is quiet: its questions collect their texts and answer
        // at once.
        FlowContext Flow{};
        // The rows come laid out on the sheet plan already (a table's input did it): the
        // delivery prints them in their order.
        bool RowsLaidOut = false;
        // Told once the job's last question (the count, the warnings, the numbers, the
        // label's remarks) was answered, before its first label goes out.
        std::function<void()> Begins;
    };

    // On "a4" with a sheet template: for `count` labels, the label of each printed cell of
    // the template's sheet plan, in the plan's order. None on the roll.
    static std::function<std::vector<int32_t>(int32_t count)> SheetOrder(PrintState& state,
                                                                        const JsonValue& document);

    static Task<bool> DeliverJob(Context context, std::vector<PrintRow> rows, PrintWindowJob job,
                                 std::optional<PrintTarget> target,
                                 std::vector<std::vector<int32_t>> groups,
                                 std::optional<Paths::Selection> pdf, std::stop_token stop,
                                 std::function<bool()> stillCurrent,
                                 std::shared_ptr<const JsonValue> document,
                                 std::shared_ptr<const TableData> rowsTable = nullptr);
    // The open label's deliver action.
    static Task<bool> PrintSingle(Context context, PrintWindowJob job,
                                  std::optional<PrintTarget> target,
                                  std::vector<std::vector<int32_t>> groups,
                                  std::optional<Paths::Selection> pdf);
    static Task<bool> PrintGenerated(Context context, std::vector<PrintRow> rows,
                                     std::stop_token stop, std::function<bool()> stillCurrent,
                                     std::optional<PrintTarget> target,
                                     std::optional<PrintSheetOptions> options,
                                     std::optional<std::vector<int32_t>> groupCounts,
                                     std::optional<Paths::Selection> pdf,
                                     std::shared_ptr<PreparedLabels> prepared,
                                     std::function<void(int32_t)> observer);
    // `pages` pages drawn on the worker pool (`page` safe on several threads at once) into
    // one PDF, published to `pdf` from the finished temporary file on a worker in pieces,
    // so that a long PDF is never held whole nor written on this thread, with `numbering`
    // settled; false when no file was chosen. A failure or a stop before the publication
    // leaves no file, removes the temporary one and gives the numbers back. `progress`
    // hears the pages joined, on this thread's queue.
    static Task<bool> WritePdf(std::shared_ptr<FieldNumbering> numbering, Paths::Selection pdf,
                               int32_t pages, std::function<Scene(int32_t)> page,
                               std::stop_token stop, std::function<void(int32_t)> progress = {});
    // Fresh numbering over the profile's stores, dates fixed at this moment, numbers taken.
    static std::shared_ptr<PreparedLabels> PrepareLabels(
        const std::vector<const JsonValue*>& documents);

    // The three warnings: none when output warnings are off or nothing is left after what
    // a running queue accepted.
    static Task<bool> Warn(Context context, std::vector<std::string> lines, std::string id,
                           std::string text, std::string button);
    static std::vector<std::string> TextFitLines(IOutputOwner& owner,
                                                 const std::vector<const JsonValue*>& documents);
    // False for a label whose variables need a table ("print-samples", which may open the
    // table connection).
    static Task<bool> ConfirmSamples(Context context, std::vector<const JsonValue*> documents);
    // The commands that only open print mode, through the hooks. "print": print mode on or
    // off for an open label. "test-print": one copy, then in print mode its queue view
    // rebuilt, else print mode opened for an open label. "preview": print mode opened for
    // an open label when it is not shown.
    static void OwnPrintCommand(bool documentOpen);
    static void OwnTestPrint(PrintState& state, bool documentOpen);
    static void OwnPreview(bool documentOpen);
    // Whether anything prints now: a queue run or sends in flight.
    static bool PrintingNow(IOutputOwner& owner);
    // Why a target cannot print the media now; none when it can.
    static std::optional<std::string> PrintBlockFor(const PrintTarget* target,
                                                    const std::string& media,
                                                    bool sheetTemplate);
};

}  // namespace daduz
