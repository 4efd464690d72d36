/*
 * Produces the one diagnostic line about the printer: which one is chosen and whether it answers.
 * Line takes the printer list, settings, targets and reachability test from a Sources object,
 * which System fills with the real print system. It settles on a name, finds the matching target
 * and tests it on a separate thread with a time limit. Failures along the way are turned into text
 * for the line instead of reaching the caller.
 */
#include "app/window/DiagnosticPrinter.h"

#include <condition_variable>
#include <exception>
#include <memory>
#include <mutex>
#include <thread>

#include "authoring/DiagnosticLines.h"
#include "core/culture/R.h"
#include "print/runs/PrinterSettingsStore.h"
#include "print/sheets/PrintAdapters.h"
#include "print/transport/PrinterCatalog.h"

namespace daduz {

namespace {

constexpr const char* kNoList =
    "Не удалось получить список принтеров. Убедитесь, что система печати запущена.";

// The probe's answer, shared with a probe that may outlive the wait.
struct Probe {
    // `lock` guards the three result fields. `finished` is the condition waited for, because an
    // empty `unreachable` with no `failure` is a valid answer too.
    std::mutex lock;
    std::condition_variable done;
    bool finished = false;
    std::optional<std::string> unreachable;
    std::exception_ptr failure;
};

}  // namespace

DiagnosticPrinter::Sources DiagnosticPrinter::System() {
    Sources sources;
    sources.Settings = [] { return PrinterSettingsStore::InProfile().Read(); };
    sources.Printers = [] { return PrinterCatalog::List(); };
    sources.Targets = [] { return PrintAdapters::Targets(); };
    sources.Unreachable = [](const PrintTarget& target) { return PrintAdapters::Unreachable(target); };
    return sources;
}

std::optional<std::string> DiagnosticPrinter::ChosenName(
    const PrinterSettings& settings, const std::vector<PrinterDescription>& printers) {
    // Only an absent setting gives none, which lets Line fall back to the default printer. A
    // chosen queue that is no longer listed still yields a name, so it is not silently replaced by
    // the default.
    if (!settings.DaduzPrinter)
        return std::nullopt;
    for (const PrinterDescription& printer : printers)
        if (printer.Queue == *settings.DaduzPrinter && !printer.DisplayName.empty())
            return printer.DisplayName;
    return DiagnosticLines::QueueDisplay(*settings.DaduzPrinter);
}

std::string DiagnosticPrinter::Line(const Sources& sources) {
    try {
        std::vector<PrinterDescription> printers;
        try {
            printers = sources.Printers();
        } catch (const std::exception&) {
            // The print system's failure, not a file's: the scheduler did not answer.
            return DiagnosticLines::Printer("", std::nullopt, std::string(kNoList));
        }
        // Settings are read outside the inner try, so a failure there is reported through the
        // outer catch with its own text rather than as a missing printer list.
        std::optional<std::string> chosen = ChosenName(sources.Settings(), printers);
        if (!chosen)
            for (const PrinterDescription& printer : printers)
                if (printer.IsDefault)
                    chosen = printer.Queue;
        const std::string name = DiagnosticLines::PrinterName(chosen.value_or(""));
        // A name of nothing but whitespace counts as no printer.
        if (name.find_first_not_of(" \t\r\n") == std::string::npos)
            return DiagnosticLines::Printer("", std::nullopt, std::nullopt);
        std::optional<PrintTarget> target;
        for (const PrintTarget& t : sources.Targets())
            if (t.Printer.DisplayName == name || t.Queue() == name) {
                target = t;
                break;
            }
        if (!target)
            return DiagnosticLines::Printer(name, std::nullopt, std::nullopt);
        // The test runs on its own thread; one that hangs is left to finish on its own.
        auto probe = std::make_shared<Probe>();
        // The thread owns copies of the target and the test and shares the probe, so it refers to
        // nothing on this stack frame when Line returns before it ends.
        std::thread([probe, target = *target, test = sources.Unreachable] {
            std::optional<std::string> unreachable;
            std::exception_ptr failure;
            try {
                unreachable = test(target);
            } catch (...) {
                // An exception leaving a thread's function would terminate the program, so it is
                // carried to the waiting side instead.
                failure = std::current_exception();
            }
            // The lock is taken only after the test has run; holding it during the test would keep
            // the waiting side from returning at its limit.
            std::lock_guard<std::mutex> guard(probe->lock);
            probe->unreachable = std::move(unreachable);
            probe->failure = failure;
            probe->finished = true;
            probe->done.notify_all();
        }).detach();
        std::unique_lock<std::mutex> wait(probe->lock);
        // The predicate covers an answer that came before the wait began as well as spurious
        // wakeups. False means the limit passed with `finished` still unset.
        if (!probe->done.wait_for(wait, sources.Limit, [&] { return probe->finished; }))
            return DiagnosticLines::Printer(name, std::string(kNoAnswer), std::nullopt);
        if (probe->failure)
            std::rethrow_exception(probe->failure);
        return DiagnosticLines::Printer(name, probe->unreachable, std::nullopt);
    } catch (...) {
        return DiagnosticLines::Printer("", std::nullopt, R::Error(std::current_exception()));
    }
}

}  // namespace daduz
