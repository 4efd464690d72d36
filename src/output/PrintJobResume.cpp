/*
 * Settles the print jobs left unfinished by an earlier run and prints the rest of those the user
 * resumes. Begin reads the job folder, recovers code exports, frees orphaned codes and then offers
 * the jobs one after another. Control goes from OfferPrintJob through Resume to RunPrintJob, which
 * comes back to OfferPrintJob when a run stops early. The job file is saved at each change of
 * state, so that a further interruption can be picked up from it. Coroutines that outlive a
 * caller's stack frame share the context by pointer.
 */
#include "output/PrintJobResume.h"

#include <atomic>
#include <stdexcept>
#include <mutex>

#include "codes/ReprintDocs.h"
#include "core/base/Errors.h"
#include "core/culture/PrintClock.h"
#include "core/document/DocumentFields.h"
#include "core/json/ValueRules.h"
#include "output/PrintJobOffer.h"
#include "print/runs/PrinterSettingsStore.h"
#include "print/transport/PrinterCatalog.h"
#include "ui/model/windows/Dialogs.h"

namespace daduz {
namespace {

// Takes the context by reference, so the caller has to await it at once while its own frame keeps
// the context alive. A title of nullopt is passed on as no title.
Task<void> Tell(const PrintJobResume::Context& context, std::string text,
                std::optional<std::string> title = std::string(PrintJobOffer::kTitle)) {
    co_await context.Ui.Dialogs->Message(FlowContext(), context.Ui.Owner, std::move(text),
                                         std::move(title), "Понятно");
}

void Refresh(const PrintJobResume::Context& context) {
    if (context.RefreshCounters) context.RefreshCounters();
}

// Reads a number from the document's "daduz" object; a missing or non-numeric value gives 0.
double Mm(const JsonValue& document, std::string_view key) {
    const JsonValue* daduz = document.IsObject() ? document.Find("daduz") : nullptr;
    const JsonValue* v = daduz != nullptr && daduz->IsObject() ? daduz->Find(key) : nullptr;
    return v != nullptr && v->IsNumber() ? v->ToDouble().value_or(0.0) : 0.0;
}

// Offer step one: a job with codes is never resumed. Its in-flight labels may have come
// out, so they count as printed before it closes.
void SettleCoded(const PrintJobResume::Context& context, PrintJob& job) {
    if (job.InFlightLast) {
        const int32_t last = std::min(*job.InFlightLast, job.Total);
        if (last > job.Sent) {
            HonestCodeStore store(context.CodeStore);
            // The codes move before the job file is saved. If the process ends in between, the
            // file still holds the in-flight range and the next start repeats this step.
            store.Move(job.CodesOf(job.Sent, last), "reserved", "printed", job.Id);
            ReprintDocs::RememberJob(job, job.Sent, last, store);
            job.Sent = last;
        }
        job.InFlightFirst.reset();
        job.InFlightLast.reset();
        context.Jobs.Save(job);
    }
    // Sent now covers the in-flight labels and the range is cleared, so CloseJob finds nothing
    // more to mark printed and frees the rest. With 40 sent, 41 to 60 in flight and 100 in total,
    // it frees 61 to 100.
    PrintJobResume::CloseJob(context, job);
}

}  // namespace

PrintJobResume::Start PrintJobResume::Read(const Context& context) {
    Start start;
    try {
        HonestCodeStore(context.CodeStore).MaintainRetention();
        PrintJobStore::Loaded loaded = context.Jobs.Offer();
        start.Jobs = std::move(loaded.Jobs);
        start.Failures = std::move(loaded.Problems);
    } catch (const std::bad_alloc&) {
        // Memory exhaustion and logic errors pass through; they say nothing about the job folder.
        // Other standard exceptions become a single failure text with no jobs, which also holds
        // back pruning here and orphan settling later.
        throw;
    } catch (const std::logic_error&) {
        throw;
    } catch (const std::exception& e) {
        start.Jobs.clear();
        start.Failures = {std::string("папка заданий печати: ") + e.what()};
    }
    if (start.Failures.empty()) context.Jobs.Prune();
    return start;
}

int32_t PrintJobResume::SettleOrphans(const Context& context, const Start& start) {
    // A job that could not be read may still own reserved codes. Its id would be absent from the
    // offered set, and its codes would be freed as if nobody held them.
    if (!start.Failures.empty()) return 0;
    std::set<std::string, std::less<>> offered;
    for (const PrintJob& job : start.Jobs) offered.insert(job.Id);
    const PrintJobStore& jobs = context.Jobs;
    // Called under the code store's lock: RunHeldElsewhere never waits for a job's lock.
    return HonestCodeStore(context.CodeStore).Orphans([&](const std::string& id) {
        return offered.contains(id) || jobs.RunHeldElsewhere(id);
    });
}

namespace {

// One main window a process: the flag is the process's.
std::atomic<bool> exportProblems{false};

}  // namespace

bool PrintJobResume::OfferInterruptedExports(const Context& context) {
    HonestCodeStore store(context.CodeStore);
    std::vector<std::string> problems;
    for (const auto& record : store.RecoverExports(&problems)) {
        store.FinishExport(record.History.Id, context.Counters);
    }
    // Written on every completed call, so a later pass without problems clears the flag again.
    exportProblems = !problems.empty();
    return !problems.empty();
}

bool PrintJobResume::ExportProblems() { return exportProblems; }

Task<void> PrintJobResume::Begin(Shared context) {
    const Start start = Read(*context);
    if (!start.Failures.empty()) {
        // The message gives the full number of failures while the list is cut: 8 failures are
        // counted as 8 and the first 5 are shown.
        std::vector<std::string> listed(
            start.Failures.begin(),
            start.Failures.begin() +
                static_cast<std::ptrdiff_t>(
                    std::min(start.Failures.size(), PrintJobOffer::kListedFailures)));
        co_await Tell(*context,
                      Dialogs::WithList(PrintJobOffer::ReadFailures(start.Failures.size(),
                                                                    context->Jobs.Folder()),
                                        listed),
                      std::string("Задания печати"));
    }
    OfferInterruptedExports(*context);
    if (start.Failures.empty()) {
        // The text is carried out of the try block because co_await is not allowed inside a catch
        // handler.
        std::optional<std::string> failure;
        try {
            SettleOrphans(*context, start);
        } catch (const std::bad_alloc&) {
            throw;
        } catch (const std::logic_error&) {
            throw;
        } catch (const std::exception& e) {
            failure = e.what();
        }
        if (failure) co_await Tell(*context, *failure, std::nullopt);
    }
    // Awaiting each offer keeps the dialogs from overlapping. Jobs that were read are offered even
    // when other files failed.
    for (const PrintJob& job : start.Jobs) co_await OfferPrintJob(context, job, "");
}

Task<void> PrintJobResume::OfferPrintJob(Shared context, PrintJob job, std::string prefix) {
    if (!job.Codes.empty()) {
        SettleCoded(*context, job);
        co_return;
    }
    // Repeats just for a close the user did not confirm, so the question returns instead of the
    // job being closed. "later" and any unknown key leave the job as it is.
    for (;;) {
        PrintDialogs::Choices choices;
        choices.emplace_back("resume", "Продолжить");
        choices.emplace_back("later", "Позже");
        choices.emplace_back("close", "Закрыть задание");
        const std::string choice = co_await context->Ui.Dialogs->Choice(
            FlowContext(), context->Ui.Owner, "print-job", std::string(PrintJobOffer::kTitle),
            PrintJobOffer::Text(job, prefix), std::move(choices));
        if (choice == "close") {
            const bool yes = co_await context->Ui.Dialogs->Confirm(
                FlowContext(), context->Ui.Owner, "print-job-close", PrintJobOffer::CloseText(job),
                "Закрыть задание");
            if (!yes) continue;
            CloseJob(*context, job);
        } else if (choice == "resume") {
            co_await Resume(context, std::move(job), prefix);
        }
        co_return;
    }
}

Task<void> PrintJobResume::Resume(Shared context, PrintJob job, std::string prefix) {
    const Context& c = *context;
    if (!job.FirstNumbers.empty() && !job.Reserved) {
        // The job file itself records the reservation ("reserved"): job files name their
        // jobs in a form the counter store's reservations do not take.
        const int32_t k = job.InFlightLast.value_or(job.Sent);
        bool moved = c.Counters.Exchange(job.Move(k, job.Total), false, std::nullopt, std::nullopt);
        if (!moved && k != job.Sent)
            moved = c.Counters.Exchange(job.Move(job.Sent, job.Total), false, std::nullopt,
                                        std::nullopt);
        if (!moved) {
            co_await Tell(c, std::string(PrintJobOffer::kCannotResume));
            co_return;
        }
        // Saved straight after the exchange, because a later resume that found the flag unset
        // would try to move the counters again.
        job.Reserved = true;
        c.Jobs.Save(job);
        Refresh(c);
    }
    if (job.InFlightFirst && job.InFlightLast) {
        const int32_t first = *job.InFlightFirst;
        const int32_t last = *job.InFlightLast;
        std::vector<std::pair<std::string, std::string>> choices;
        for (auto& [key, text] : PrintJobOffer::FlightChoices(first, last))
            choices.emplace_back(key, text);
        const std::string choice = co_await c.Ui.Dialogs->Choice(
            FlowContext(), c.Ui.Owner, "print-job-flight", std::string(PrintJobOffer::kTitle),
            PrintJobOffer::FlightText(job, first, last), std::move(choices));
        std::optional<int32_t> sent;
        if (choice == "skip" || choice == "repeat") {
            sent = PrintJobOffer::AfterFlight(choice, first, last);
        } else if (choice == "last" && c.AskLast) {
            sent = co_await c.AskLast(job, first, last);
        }
        // Without an answer the job file keeps its in-flight range, so the same question comes up
        // at the next resume.
        if (!sent) co_return;
        job.Sent = *sent;
        job.InFlightFirst.reset();
        job.InFlightLast.reset();
        // Saved before the printer is looked up, so the answer survives a missing printer. A
        // "skip" that reaches the last label leaves nothing to print and ends the job here.
        c.Jobs.Save(job);
        if (job.Sent >= job.Total) {
            job.State = "done";
            c.Jobs.Save(job);
            c.Jobs.Prune();
            co_return;
        }
    }
    std::optional<DaduzPrinterRoute> route;
    if (c.FindRoute) route = c.FindRoute(Mm(job.Document, "widthMM"), Mm(job.Document, "heightMM"));
    // The route found for the label size has to lead to the queue the job was started on; another
    // printer is not used in its place.
    if (route && route->Queue == job.Queue) {
        co_await RunPrintJob(context, std::move(job), std::move(*route));
        co_return;
    }
    co_await Tell(c, PrintJobOffer::PrinterMissing(job.Queue));
}

Task<void> PrintJobResume::RunPrintJob(Shared context, PrintJob job, DaduzPrinterRoute route) {
    const Context& c = *context;
    // Held for the whole run. Each way out saves the final state first and then drops the hold, in
    // the last case before the job is offered again.
    c.Jobs.Hold(job.Id);
    const int32_t start = job.Sent;
    // The sending thread saves the job as batches go; the interface thread waits meanwhile.
    auto shared = std::make_shared<std::pair<std::mutex, PrintJob>>();
    shared->second = std::move(job);
    const PrintJobStore jobs = c.Jobs;
    DirectPrintProgress::Job run;
    run.Route = route;
    run.Count = shared->second.Total - start;
    run.Kind = "print";
    run.Offset = start;
    // From this save until HandedProgress clears the range, an interruption leaves these labels
    // marked as uncertain. Resume then asks about them, and CloseJob counts them as printed. The
    // numbers are stored unconverted, so they must count within the whole job, not within the run;
    // Offset tells the run where it starts.
    run.BatchNotice = [shared, jobs](int64_t first, int64_t last) {
        std::lock_guard lock(shared->first);
        shared->second.InFlightFirst = static_cast<int32_t>(first);
        shared->second.InFlightLast = static_cast<int32_t>(last);
        shared->second.State = "running";
        jobs.Save(shared->second);
    };
    run.HandedProgress = [shared, jobs](int64_t handed) {
        std::lock_guard lock(shared->first);
        shared->second.Sent = static_cast<int32_t>(handed);
        shared->second.InFlightFirst.reset();
        shared->second.InFlightLast.reset();
        jobs.Save(shared->second);
    };
    // Every label of the run carries the date it is printed on.
    const PrintMoment now = PrintClock::Now();
    const auto scene = [shared, start, context, now, dots = route.Profile.Dpi](int32_t i) {
        JsonValue page;
        {
            // The lock covers just the page taken from the job. Dates and the scene are made
            // outside it, so that pool threads do not wait for each other's drawing. With 40
            // labels sent, i = 0 asks the job for index 40.
            std::lock_guard lock(shared->first);
            page = shared->second.Daduz(start + i);
        }
        if (auto dated = DocumentFields::FixDates(page, now)) page = std::move(*dated);
        return context->LabelScene(page, dots);
    };
    const bool varies = shared->second.Varies();
    // Labels that differ are built on the pool, batch by batch, so the loop stays free; one
    // label sent as copies is built once.
    Task<DirectPrintProgress::Result> sending =
        varies ? DirectPrintProgress::RunOnPool(c.Ui, std::move(run), scene, nullptr)
               : DirectPrintProgress::Run(c.Ui, std::move(run), scene, true);
    const DirectPrintProgress::Result result = co_await std::move(sending);
    PrintJob ended;
    {
        std::lock_guard lock(shared->first);
        ended = shared->second;
    }
    if (varies) Refresh(c);
    if (!result.Problem && ended.Sent >= ended.Total) {
        ended.State = "done";
        ended.InFlightFirst.reset();
        ended.InFlightLast.reset();
        c.Jobs.Save(ended);
        c.Jobs.Drop(ended.Id);
        c.Jobs.Prune();
        co_return;
    }
    if (result.Problem && *result.Problem == DaduzPrinterRoute::kLost) {
        // A lost printer closes the job at once, without offering it again; CloseJob counts the
        // labels still in flight as printed.
        CloseJob(c, ended);
        co_await DirectPrintProgress::Lost(c.Ui, true);
        co_return;
    }
    ended.State = "stopped";
    c.Jobs.Save(ended);
    c.Jobs.Drop(ended.Id);
    // The reason for the stop becomes the prefix of the offer, empty-handed runs without a problem
    // passing an empty reason. An in-flight range is still in the job, so a resume asks about it
    // first.
    co_await OfferPrintJob(context, std::move(ended),
                           DaduzPrinterRoute::Explain(result.Problem.value_or("")));
}

std::optional<DaduzPrinterRoute> PrintJobResume::ConfiguredRoute(double width, double height) {
    try {
        const PrinterSettings settings = PrinterSettingsStore::InProfile().Read();
        return DaduzPrinterRoute::Find({{width, height}}, settings, PrinterCatalog::List());
    } catch (const std::bad_alloc&) {
        throw;
    } catch (const std::logic_error&) {
        throw;
    } catch (const std::exception&) {
        return std::nullopt;
    }
}

void PrintJobResume::CloseJob(const Context& context, PrintJob& job) {
    // Worked out before the in-flight fields are reset below, because the printed count depends on
    // them.
    const PrintJobOffer::Closing closing = PrintJobOffer::Close(job);
    if (!job.Codes.empty()) {
        HonestCodeStore store(context.CodeStore);
        // Labels are remembered for reprinting only when their codes really moved to "printed".
        if (!closing.ToPrinted.empty() &&
            store.Move(closing.ToPrinted, "reserved", "printed", job.Id)) {
            ReprintDocs::RememberJob(job, job.Sent, closing.Printed, store);
        }
        if (!closing.ToFree.empty())
            store.Move(closing.ToFree, "reserved", "free", job.Id, closing.FreeNote);
    }
    job.State = "closed";
    job.InFlightFirst.reset();
    job.InFlightLast.reset();
    // Saved as closed before the counters go back. In the opposite order an interruption would
    // leave an open job still marked as reserved, and a resume could print numbers already given
    // out again; this way the worst result is a gap.
    context.Jobs.Save(job);
    context.Jobs.Drop(job.Id);
    if (closing.GiveBack) {
        // With 60 of 100 printed this moves the counters from after label 100 back to after label
        // 60.
        context.Counters.Exchange(job.Move(job.Total, closing.Printed), false, std::nullopt,
                                  std::nullopt);
        Refresh(context);
    }
    context.Jobs.Prune();
}

}  // namespace daduz
