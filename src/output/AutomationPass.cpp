/*
 * Runs one automation pass in two stages: request files are answered first, then the watched
 * folder is served. A request is taken, printed, answered with a result file and then removed. A
 * watched file must look unchanged on two passes before it is claimed, printed and filed away, and
 * claims left from earlier go ahead of new files. Blocking folder work is mostly sent to the pool
 * and awaited, so the coroutine's own state (busy flag, sightings, status line) is changed only
 * between those awaits. Both stages print through the same Print service.
 */
#include "output/AutomationPass.h"

#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <set>

#include "core/base/Errors.h"
#include "core/base/FaultHook.h"
#include "core/base/TextForms.h"
#include "core/base/Utf8.h"
#include "core/culture/CountWords.h"
#include "core/culture/PrintClock.h"
#include "core/storage/Paths.h"
#include "core/storage/SafeFiles.h"
#include "output/AutoPrintFile.h"
#include "output/AutoPrintSettings.h"
#include "print/sheets/PrintAdapters.h"
#include "print/automation/AutoPrintRequest.h"

namespace daduz {

namespace {

// Passed to PlainLine for each outside piece of a status line, not for the line as a whole.
constexpr size_t kPlainLimit = 1'000;

bool EndsWith(std::string_view text, std::string_view end) {
    return text.size() >= end.size() && text.substr(text.size() - end.size()) == end;
}

// A taken request carries both endings, so it no longer matches kRequestEnd alone and needs a
// check of its own.
const std::string kRequestTaken =
    std::string(AutoPrintFiles::kRequestEnd) + std::string(AutoPrintFiles::kTakenEnd);

// Failures a request's reading and printing may meet that answer it with code 1.
template <class F>
std::optional<std::string> Unread(F&& f) {
    // Only these four types become a message; another exception passes through to the caller. An
    // empty optional means that f finished without throwing.
    try {
        f();
        return std::nullopt;
    } catch (const IoError& e) {
        return std::string(e.what());
    } catch (const InvalidDataError& e) {
        return std::string(e.what());
    } catch (const JsonFormatError& e) {
        return std::string(e.what());
    } catch (const PraloError& e) {
        return std::string(e.what());
    }
}

}  // namespace

// Empty services get working fallbacks here, so later code calls them without checking. Print has
// no fallback and must be supplied by whoever builds the Services.
AutomationPass::AutomationPass(Services services) : services_(std::move(services)) {
    if (!services_.Now) services_.Now = [] { return std::chrono::system_clock::now(); };
    if (!services_.Moment) services_.Moment = [] { return PrintClock::Now(); };
    if (!services_.PrinterTitle) services_.PrinterTitle = [](const std::string& q) { return q; };
}

AutomationPass::Services AutomationPass::Standard(std::function<PrintRun::Context()> context) {
    Services services;
    services.Print = [context](std::string label, std::string data, std::string printer,
                               int32_t copies, std::optional<std::string> jobId) {
        // context is called anew for each print, so a job uses the state at the time it starts and
        // not the one when the services were built.
        return AutoPrintFile::PrintFile(context(), std::move(label), std::move(data),
                                        std::move(printer), copies, std::move(jobId));
    };
    services.PrinterTitle = PrinterTitle;
    return services;
}

std::string AutomationPass::PrinterTitle(const std::string& queue) {
    // The targets are listed again on each call and the first one with a matching queue wins.
    for (const PrintTarget& target : PrintAdapters::Targets()) {
        if (target.Queue() == queue) return target.Printer.DisplayName;
    }
    return queue;
}

Executor& AutomationPass::Pool() const {
    return services_.Pool != nullptr ? *services_.Pool : Executor::Pool();
}

Task<void> AutomationPass::Tick() {
    // The flag is set before the first suspension, so a tick arriving while this one waits for the
    // pool or a printer returns at once.
    if (busy_) co_return;
    busy_ = true;
    std::exception_ptr failure;
    try {
        Task<void> requests = ServeRequests();
        co_await std::move(requests);
        Task<void> folder = WatchFolder();
        co_await std::move(folder);
    } catch (...) {
        // The exception is held so that busy_ is cleared on failure too; left set, it would drop
        // all later ticks. A failure in the requests also skips the folder for this pass.
        failure = std::current_exception();
    }
    busy_ = false;
    if (failure) FaultHook::Report(failure, "automation pass");
}

void AutomationPass::AutoStatus(std::string text, bool error) {
    // An unchanged status is not announced, so a condition repeated on each pass doesn't call the
    // listener again. Both fields are set before the callback, which can therefore read a
    // consistent pair.
    if (text == statusText_ && error == statusError_) return;
    statusText_ = std::move(text);
    statusError_ = error;
    if (statusChanged) statusChanged();
}

Task<void> AutomationPass::ServeRequests() {
    const std::string folder = Paths::At(AutoPrintFiles::kFolder);
    if (!swept_) {
        // Set before the await, so the sweep is attempted once per object even if it throws.
        swept_ = true;
        const auto now = services_.Now();
        Task<void> sweeping =
            Background([folder, now] { AutoPrintFiles::RemoveLeftovers(folder, now); }, Pool());
        co_await std::move(sweeping);
    }
    std::vector<std::string> paths;
    try {
        Paths::NoLinks(folder);
        const UniqueFd dir = SafeFiles::OpenFolder(folder);
        for (const std::string& name : SafeFiles::List(dir.Get(), folder)) {
            if (EndsWith(name, AutoPrintFiles::kRequestEnd) || EndsWith(name, kRequestTaken)) {
                paths.push_back(SafeFiles::Join(folder, name));
            }
        }
    } catch (const IoError&) {
        // A folder that can't be listed just means no requests: returning normally lets Tick go on
        // to the watched folder.
        co_return;
    } catch (const PraloError&) {
        co_return;
    }
    // Listing order is not something to rely on; sorting makes the requests run in order of their
    // names.
    std::sort(paths.begin(), paths.end());
    for (const std::string& path : paths) {
        // The path's ending tells a request still to be taken from one that an earlier pass, or
        // another copy, took but did not finish answering.
        Task<void> serving = Serve(path, EndsWith(path, AutoPrintFiles::kTakenEnd));
        co_await std::move(serving);
    }
}

Task<void> AutomationPass::Serve(std::string path, bool leftover) {
    std::string taken = path;
    // A placeholder only: both branches below replace it or leave the function.
    std::variant<AutoPrintRequest, AutoPrintRequest::Refusal> request = AutoPrintRequest::Refusal{};
    if (leftover) {
        // Already renamed when it was taken, so it is read where it lies and not taken a second
        // time.
        request = AutoPrintRequest::Read(taken);
    } else {
        std::optional<AutoPrintRequest::Taken> took = AutoPrintRequest::Take(path, services_.Now());
        // Nothing was taken, so there is nothing to answer and no result file is written.
        if (!took) co_return;
        taken = took->Path;
        request = std::move(took->Request);
    }
    std::optional<AutoPrintResult> result;
    std::optional<std::string> unread;
    if (const auto* refusal = std::get_if<AutoPrintRequest::Refusal>(&request)) {
        unread = refusal->Message;
    } else {
        // A reference into request, which lives in the coroutine frame and so stays valid while
        // the print is awaited.
        const AutoPrintRequest& r = std::get<AutoPrintRequest>(request);
        std::exception_ptr failure;
        try {
            Task<AutoPrintResult> printing = services_.Print(r.Daduz, r.Data, r.Printer, r.Copies, r.JobId);
            result.emplace(co_await std::move(printing));
        } catch (...) {
            failure = std::current_exception();
        }
        if (failure) {
            // Rethrown inside Unread to sort it by type. A known failure becomes an answer for the
            // client; an unknown one leaves Serve before any result is written, keeps the taken
            // file and ends the pass.
            unread = Unread([&] { std::rethrow_exception(failure); });
            if (!unread) std::rethrow_exception(failure);
        }
    }
    if (unread) result.emplace(AutoPrintRequest::kRefused, "Запрос не прочитан: " + *unread, 0);
    try {
        // The result is written before the taken request is removed. If the program stops between
        // the two, the request is still there to be answered again; the other order could lose the
        // answer.
        Paths::Atomic(AutoPrintFiles::ResultPathOf(taken),
                      AutoPrintFile::ResultText(result->Code(), result->Message(), result->Labels()),
                      AutoPrintFile::kMaxResultBytes);
        ::unlink(taken.c_str());
    } catch (const IoError&) {
        // The taken request stays; a later pass answers it from the same bound job.
    } catch (const PraloError&) {
    }
}

bool AutomationPass::Sighted(const AutoPrintFiles::Entry& entry) {
    const auto found = sightings_.find(entry.Path);
    // Example: a file noted at 500 bytes and then seen at 800 is noted again and gives false; seen
    // next at 800 with the same time, it gives true. Erasing the note means the same path must be
    // seen twice again before it next counts as stable.
    if (found != sightings_.end() && found->second.first == entry.Length &&
        found->second.second == entry.LastWrite) {
        sightings_.erase(found);
        return true;
    }
    sightings_[entry.Path] = {entry.Length, entry.LastWrite};
    return false;
}

Task<void> AutomationPass::WatchFolder() {
    // Read afresh on each pass, so changed settings apply from the next tick. One pass uses this
    // single copy throughout.
    const AutoPrintSettings settings = AutoPrintSettings::Read();
    if (!settings.Enabled) co_return;
    const std::string folder = settings.Folder;
    Task<AutoPrintFiles::Look> looking =
        Background([folder] { return AutoPrintFiles::LookAt(folder); }, Pool());
    const AutoPrintFiles::Look look = co_await std::move(looking);
    if (look.Unavailable) {
        AutoStatus(kUnavailable, true);
        co_return;
    }
    // Clears only the message about the folder itself; a failure reported for some file stays
    // visible once the folder is back.
    if (statusError_ && statusText_ == kUnavailable) AutoStatus("", false);
    // Claims come before new files. This is how a file that PrintClaimed left for a retry is met
    // again.
    Task<std::set<std::string>> claiming =
        Background([folder] { return AutoPrintFiles::OwnedClaims(folder); }, Pool());
    const std::set<std::string> claims = co_await std::move(claiming);
    for (const std::string& claimed : claims) {
        Task<void> printing = PrintClaimed(folder, claimed, settings.Daduz, settings.Printer);
        co_await std::move(printing);
    }
    for (const AutoPrintFiles::Entry& entry : look.Files) {
        if (!Sighted(entry)) continue;
        const std::string input = entry.Path;
        // The worker writes this through a reference. That holds because the coroutine keeps the
        // variable in its frame and reads it only after awaiting the task.
        std::optional<std::string> tooLong;
        Task<std::optional<std::string>> taking = Background(
            [input, &tooLong]() -> std::optional<std::string> {
                // Still open for writing: looked at again, once its writer has closed it.
                if (AutoPrintFiles::BeingWritten(input))
                    return std::nullopt;
                try {
                    return AutoPrintFiles::ClaimForRecovery(input);
                } catch (const IoError& e) {
                    // Turned into text inside the worker, so one file that can't be claimed
                    // doesn't throw through the await and stop the rest of the folder.
                    tooLong = e.what();
                    return std::nullopt;
                }
            },
            Pool());
        const std::optional<std::string> claimed = co_await std::move(taking);
        if (tooLong) {
            // Never claimable: filed away under its own name with the reason.
            const AutoPrintResult result(2, *tooLong, 0);
            const PrintMoment moment = services_.Moment();
            Task<std::optional<std::string>> filing = Background(
                [folder, input, result, moment] { return AutoPrintFiles::Finish(folder, input, result, moment); },
                Pool());
            const std::optional<std::string> failed = co_await std::move(filing);
            const std::string name = SafeFiles::Name(input);
            // Two outcomes: the file could not even be moved, or it was moved and the line tells
            // why it wasn't printed.
            AutoStatus(failed ? "Файл «" + Plain(name) + "» не удалось перенести: " + Plain(*failed)
                              : FailedLine(name, *tooLong),
                       true);
            continue;
        }
        // No claim and no reason: the file is left alone. Sighted has already dropped its note, so
        // it needs two more matching looks before another attempt.
        if (!claimed) continue;
        Task<void> printing = PrintClaimed(folder, *claimed, settings.Daduz, settings.Printer);
        co_await std::move(printing);
    }
}

Task<void> AutomationPass::PrintClaimed(std::string folder, std::string claimed, std::string label,
                                        std::string printer) {
    Task<std::string> ordering = Background([claimed] { return AutoPrintFiles::OrderId(claimed); }, Pool());
    // The id is obtained from the claim before printing and travels with the job, which is what
    // ties a repeated print of this claim to the earlier one.
    std::string jobId = co_await std::move(ordering);
    Task<std::optional<AutoPrintFiles::Entry>> stamping =
        Background([claimed] { return AutoPrintFiles::Stamp(claimed); }, Pool());
    // Taken before printing starts, to be compared with the second stamp after it.
    const std::optional<AutoPrintFiles::Entry> before = co_await std::move(stamping);
    Task<AutoPrintResult> printing = services_.Print(label, claimed, printer, 1, std::move(jobId));
    AutoPrintResult result = co_await std::move(printing);
    // The claim is neither filed nor forgotten here, so it stays in the folder for a later pass.
    if (AutoPrintFiles::Retry(result)) {
        AutoStatus(WaitingLine(result, printer, services_.PrinterTitle), true);
        co_return;
    }
    // A writer that paused longer than the two looks apart went on writing into the claimed
    // file: the rows it added after the read were never printed, so the file is no success.
    Task<std::optional<AutoPrintFiles::Entry>> restamping =
        Background([claimed] { return AutoPrintFiles::Stamp(claimed); }, Pool());
    const std::optional<AutoPrintFiles::Entry> after = co_await std::move(restamping);
    // Only a success is downgraded, and only when both stamps exist. For example, 500 bytes before
    // and 700 after turn code 0 into the changed-file result, while a print that already failed
    // keeps its own reason.
    if (result.Code() == 0 && before && after && *before != *after)
        result = AutoPrintFiles::ChangedWhilePrinting(result);
    // From here on the status line shows the name the user gave the file, not the claimed one.
    const std::string name = AutoPrintFiles::OriginalName(claimed);
    const PrintMoment moment = services_.Moment();
    Task<std::optional<std::string>> filing = Background(
        [folder, claimed, result, moment] { return AutoPrintFiles::Finish(folder, claimed, result, moment); },
        Pool());
    const std::optional<std::string> failed = co_await std::move(filing);
    // When filing fails, this message replaces the print's own outcome, and the claim is not
    // forgotten because the file hasn't left its place.
    if (failed) {
        AutoStatus("Файл «" + Plain(name) + "» не удалось перенести: " + Plain(*failed), true);
        co_return;
    }
    AutoPrintFiles::ForgetClaim(claimed);
    if (result.Code() == 0) {
        AutoStatus(SentLine(name, result.Labels(), moment), false);
    } else {
        AutoStatus(FailedLine(name, result.Message().value_or("")), true);
    }
}

std::string AutomationPass::Lower(std::string_view text) {
    if (text.empty()) return "";
    char32_t c;
    // Works on a whole code point and not a byte: a Cyrillic capital takes two bytes in UTF-8.
    // Text whose start can't be decoded comes back unchanged.
    size_t n = Utf8::Decode(text, 0, c);
    if (n == 0) return std::string(text);
    return TextForms::LowerInvariant(text.substr(0, n)) + std::string(text.substr(n));
}

std::string AutomationPass::Plain(std::string_view text) {
    return TextForms::PlainLine(text, kPlainLimit);
}

std::string AutomationPass::SentLine(std::string_view name, int32_t labels, const PrintMoment& moment) {
    char time[8];
    // Hour 9 and minute 5 give "09:05", five characters and the terminator in a buffer of eight.
    std::snprintf(time, sizeof time, "%02d:%02d", moment.Hour, moment.Minute);
    return "Включено · последний файл: " + Plain(name) + ", " + std::to_string(labels) + " " +
           std::string(CountWords::Word(labels, "этикетка", "этикетки", "этикеток")) + ", " + time;
}

std::string AutomationPass::FailedLine(std::string_view name, std::string_view message) {
    // Trailing full stops go because the sentence adds its own: "a.csv" with "Нет бумаги." gives
    // "a.csv: нет бумаги. Файл перемещён в «Ошибки».", without a doubled stop.
    std::string text(message);
    while (!text.empty() && text.back() == '.') text.pop_back();
    return Plain(name) + ": " + Lower(Plain(text)) + ". Файл перемещён в «Ошибки».";
}

std::string AutomationPass::WaitingLine(const AutoPrintResult& result, const std::string& printer,
                                        const std::function<std::string(const std::string&)>& title) {
    // Code 4 with a known queue is worded around the printer's title; otherwise the result's own
    // message is shown, or an empty line when it has none.
    if (result.Code() == 4 && !printer.empty()) {
        return "Принтер «" + Plain(title(printer)) + "» недоступен. Файлы остаются в очереди.";
    }
    return Plain(result.Message().value_or(""));
}

}  // namespace daduz
