#pragma once

#include <chrono>
#include <cstdint>
#include <functional>
#include <map>
#include <optional>
#include <string>
#include <string_view>

#include "core/base/Task.h"
#include "core/culture/PrintMoment.h"
#include "output/PrintRun.h"
#include "print/automation/AutoPrintFiles.h"
#include "settings/AutoPrintResult.h"

namespace daduz {

// Printing without the user, one pass at a time: the command-line client's request files
// are answered, then the watched folder's stable files are printed and filed away. The
// pass runs on the interface thread; listing, claiming and filing run on the worker pool.
// Between copies of the program only the atomic renames of a claim decide who serves an
// item, and the bound job of a job id decides that its labels print at most once.
class AutomationPass {
  public:
    using PrintFile = std::function<Task<AutoPrintResult>(
        std::string label, std::string data, std::string printer, int32_t copies,
        std::optional<std::string> jobId)>;

    static constexpr const char* kUnavailable =
        "Папка автопечати недоступна. Проверьте путь и права доступа к папке. Для сетевой "
        "папки проверьте подключение к сети.";

    struct Services {
        PrintFile Print;
        // The display name of a printer queue; the queue itself without one.
        std::function<std::string(const std::string& queue)> PrinterTitle;
        std::function<std::chrono::system_clock::time_point()> Now;
        std::function<PrintMoment()> Moment;  // local time now
        Executor* Pool = nullptr;             // the shared pool when none
    };

    explicit AutomationPass(Services services);
    // The program's own: every print through the automatic print of a data file on the
    // print road `context` gives, the names of the system's print targets.
    static Services Standard(std::function<PrintRun::Context()> context);
    // The display name of a queue among the print targets; the queue itself without one.
    static std::string PrinterTitle(const std::string& queue);

    // One pass: requests, then the folder. A tick that comes while a pass runs is dropped.
    // A failure escaping the pass ends it only.
    Task<void> Tick();
    Task<void> ServeRequests();
    Task<void> WatchFolder();
    bool Busy() const { return busy_; }

    // The status line; `statusChanged` runs after every change.
    void AutoStatus(std::string text, bool error);
    const std::string& StatusText() const { return statusText_; }
    bool StatusError() const { return statusError_; }
    std::function<void()> statusChanged;

    // A watched file is taken only once two passes saw it with the same length and time.
    // True when the entry is stable (and forgotten), false when it is noted for the next pass.
    bool Sighted(const AutoPrintFiles::Entry& entry);

    // The first character lower-cased, the rest kept.
    static std::string Lower(std::string_view text);
    // Outside text on a status line: one plain line.
    static std::string Plain(std::string_view text);
    static std::string SentLine(std::string_view name, int32_t labels, const PrintMoment& moment);
    static std::string FailedLine(std::string_view name, std::string_view message);
    static std::string WaitingLine(const AutoPrintResult& result, const std::string& printer,
                                   const std::function<std::string(const std::string&)>& title);

  private:
    Task<void> Serve(std::string path, bool leftover);
    Task<void> PrintClaimed(std::string folder, std::string claimed, std::string label,
                            std::string printer);
    Executor& Pool() const;

    Services services_;
    bool busy_ = false;
    // Whether this copy removed the killed clients' leftovers yet.
    bool swept_ = false;
    std::string statusText_;
    bool statusError_ = false;
    std::map<std::string, std::pair<int64_t, std::chrono::system_clock::time_point>> sightings_;
};

}  // namespace daduz
