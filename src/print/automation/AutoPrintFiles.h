#pragma once

#include <chrono>
#include <cstdint>
#include <functional>
#include <optional>
#include <set>
#include <string>
#include <string_view>
#include <vector>

#include "core/base/Task.h"
#include "core/culture/PrintMoment.h"
#include "core/json/Json.h"
#include "settings/AutoPrintResult.h"

namespace daduz {

// The files through which prints run without the user: print requests of the command-line
// client and their results in runtime/profile/automation, inputs dropped into a watched
// folder, and the bound-job result files that let an interrupted automatic print resume
// where it stopped and never print a finished one twice. Copies of the program and clients
// meet only through renames that never replace and exclusively locked files.
class AutoPrintFiles {
  public:
    static constexpr size_t kMaxFileBytes = 65'536;
    static constexpr size_t kMaxOrderBytes = 67'108'864;
    static constexpr std::string_view kFolder = "runtime/profile/automation";
    static constexpr std::string_view kJobsFolder = "runtime/profile/automation/jobs";
    static constexpr std::string_view kRequestEnd = ".request.json";
    static constexpr std::string_view kTakenEnd = ".taken";
    static constexpr std::string_view kResultEnd = ".result.json";
    static constexpr std::string_view kClaimPrefix = ".~qx-печать ";
    static constexpr std::string_view kSentFolder = "Отправлено на печать";
    static constexpr std::string_view kErrorsFolder = "Ошибки";
    static constexpr std::string_view kLog = "Журнал автопечати.txt";

    struct Entry {
        std::string Path;
        int64_t Length = 0;
        std::chrono::system_clock::time_point LastWrite;
        bool operator==(const Entry&) const = default;
    };
    struct Look {
        bool Unavailable = false;
        std::vector<Entry> Files;
    };

    // Requests. The taken path, or none when another copy took it or the client withdrew it.
    static std::optional<std::string> TakeRequest(const std::string& path);
    // False when a copy took the request first.
    static bool WithdrawRequest(const std::string& path);
    // A taken request that must never be served: renamed "<name>.stale" (a free variant of
    // it) beside itself and logged with the reason in the folder's log. A failure to move it
    // is logged too; the taken file is then removed, so that it is never served.
    static void SetAsideRequest(const std::string& taken, const std::string& reason,
                                std::chrono::system_clock::time_point now);
    // What clients that were killed left in the automation folder, removed as a serving copy
    // starts: result files older than kLeftoverAge (a waiting client reads its own within
    // a second) and requests a client withdrew but could not remove. Failures are skipped.
    static constexpr std::chrono::hours kLeftoverAge{24};
    static void RemoveLeftovers(const std::string& folder, std::chrono::system_clock::time_point now);
    // runtime/profile/automation/<id>.request.json
    static std::string RequestPath(const std::string& folder, std::string_view requestId);
    // The result file of a request, taken or not.
    static std::string ResultPathOf(const std::string& requestPath);
    // {"code":…,"message":…,"labels":…}, written atomically.
    static void WriteResult(const std::string& path, int32_t code,
                            const std::optional<std::string>& message, int32_t labels);

    // Hot folder. Inputs are regular files named *.csv or *.json (any case) that start
    // with neither "." nor "~"; links, FIFOs and folders are never inputs.
    static Look LookAt(const std::string& folder);
    // The claimed path, or none when the input is gone (another copy claimed it). An input
    // whose claimed name would be too long for the file system is an IoError: it can never
    // be claimed and belongs in "Ошибки".
    static std::optional<std::string> ClaimForRecovery(const std::string& input);
    // A process holds the file open for writing (a writer that pauses longer than the looks
    // apart): told by a read lease, which the kernel refuses then. False where no lease can
    // be taken (a file of another user, a network file system): the looks alone decide there.
    static bool BeingWritten(const std::string& path);
    // The length and last write of a regular file (a link is none), or none: a claimed input
    // that changed while it printed was still being written.
    static std::optional<Entry> Stamp(const std::string& path);
    // The failure filed for a file that changed while it printed.
    static AutoPrintResult ChangedWhilePrinting(const AutoPrintResult& printed);
    static std::set<std::string> OwnedClaims(const std::string& folder);
    static void ForgetClaim(const std::string& claimed);
    static std::string OriginalName(const std::string& path);
    static std::string OrderId(const std::string& path);
    // Moves a finished input into its subfolder and logs it; the failure's message, or none.
    static std::optional<std::string> Finish(const std::string& folder, const std::string& input,
                                             const AutoPrintResult& result,
                                             const PrintMoment& time);
    static bool Retry(const AutoPrintResult& result);

    // Bound jobs.
    static std::string Key(std::string_view text);
    static std::string InputKey(const JsonValue& document, const std::vector<std::string>& header,
                                const std::vector<std::vector<std::string>>& rows, int32_t copies,
                                const std::string& printer);

    // attempt(n) before the batch that ends at label n of this run is sent, confirm(n) once
    // the printer took it.
    using Progress = std::function<void(int32_t)>;
    using PrintRoutine =
        std::function<Task<AutoPrintResult>(int32_t start, Progress attempt, Progress confirm)>;
    // Runs `print` bound to the job's result file: resumes after the labels known sent,
    // refuses a changed input, or returns a finished result without printing. A second run
    // of the same job id while one runs is an IoError.
    static Task<AutoPrintResult> RunBoundJob(std::string jobId, std::string inputKey,
                                             std::optional<std::string> requestedInputKey,
                                             int32_t total, std::optional<AutoPrintResult> blocking,
                                             PrintRoutine print);
    static std::string BoundResultPath(std::string_view jobId);
};

}  // namespace daduz
