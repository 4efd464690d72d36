/*
 * Runs a command's action as a coroutine and reduces its outcome to a result code. Dispatch asks
 * whether the command may run, claims its id, writes a trace record, awaits the action, shows an
 * unexpected failure through ShowFailure and then releases the id. The set of running ids and the
 * alive flag are shared, because the dispatcher may be destroyed while the action is suspended.
 */
#include "ui/model/commands/CommandDispatch.h"

#include <cstdio>

#include "core/culture/R.h"
#include "core/storage/UiMeasurement.h"
#include "ui/model/commands/AppCommand.h"
#include "ui/model/windows/Dialogs.h"
#include "ui/model/windows/UiContext.h"
#include "ui/model/windows/UiWindow.h"

namespace daduz {

Task<int> CommandDispatch::Dispatch(std::string id, UiWindow* window, std::string source,
                                    Can can, bool repeat, Run run) {
    // Local copies keep both objects valid after the dispatcher is gone; past the await, members
    // may be touched only once *alive has been checked.
    const std::shared_ptr<std::set<std::string>> running = running_;
    const std::shared_ptr<bool> alive = alive_;
    bool tracked = false;
    int result = kRan;
    std::exception_ptr failure;
    try {
        if (!can())
            co_return kRefused;
        // An auto-repeated run neither claims the id nor is stopped by a claim, so it may overlap
        // an earlier run and Running does not report it.
        if (!repeat) {
            if (!running->insert(id).second)
                co_return kRefused;
            // Set only after a successful insert, so a refused call never erases the id that
            // belongs to the earlier run.
            tracked = true;
        }
        ++serial_;
        UiTraceRecord record;
        record.Set("kind", "command").Set("id", id).Set("origin", source);
        record.Set("serial", static_cast<int64_t>(serial_));
        record.Set("window", window ? window->Tag() : std::string());
        if (Context) {
            const auto [session, selected] = Context();
            record.Set("session", session).Set("selected", selected);
        }
        UiMeasurement::Write(record);
        co_await run();
    } catch (const CommandReportedException&) {
        // The action has already told the user, so failure stays null and no second dialog opens.
        result = kFailed;
    } catch (const CommandRefusedException&) {
        result = kRefused;
    } catch (const OperationCancelled&) {
        result = kCancelled;
    } catch (...) {
        // The exception is stored because co_await is not allowed inside a catch handler; the
        // dialog is awaited below.
        failure = std::current_exception();
        result = kFailed;
    }
    if (failure && *alive)
        co_await ShowFailure(id, source, window, failure);
    // The id stays running while its failure dialog is open.
    if (tracked)
        running->erase(id);
    co_return result;
}

Task<void> CommandDispatch::ShowFailure(std::string id, std::string source, UiWindow* window,
                                        std::exception_ptr failure) {
    UiTraceRecord record;
    record.Set("kind", "command-error").Set("id", id).Set("origin", source);
    record.Set("error", Dialogs::ErrorDetails(failure));
    UiMeasurement::Write(record);
    std::exception_ptr shown;
    try {
        // A missing context or window is raised as an exception so that it takes the same route to
        // stderr as a dialog that fails.
        if (!context_ || !window)
            throw std::runtime_error("no window for the failure dialog");
        co_await Dialogs::Failure(FlowContext(), *context_, *window, R::Error(failure),
                                  Dialogs::ErrorDetails(failure), std::nullopt);
    } catch (...) {
        shown = std::current_exception();
    }
    if (shown) {
        // Both errors are written, the command's own first. After the dialog's await only
        // parameters and locals are used, never members.
        const std::string text = "command " + id + " failed: " + Dialogs::ErrorDetails(failure) +
                                 "\nfailure dialog: " + Dialogs::ErrorDetails(shown) + "\n";
        std::fwrite(text.data(), 1, text.size(), stderr);
    }
}

}  // namespace daduz
