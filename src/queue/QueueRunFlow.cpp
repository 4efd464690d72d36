#include "queue/QueueRunFlow.h"

#include <exception>
#include <utility>

#include "core/base/Errors.h"
#include "queue/QueueRunRules.h"

namespace daduz {

Task<void> QueueRunFlow::Start(const QueueState& state, std::vector<QueueDaduz> entries,
                               StartHooks hooks) {
    if (hooks.sourcesLoading && hooks.sourcesLoading())
        co_return;
    const std::vector<QueueDaduz> chosen = QueueRunRules::Chosen(state, entries);
    if (hooks.conflict)
        if (const std::optional<std::string> message = hooks.conflict(chosen))
            throw InvalidDataError(*message);
    std::vector<QueueDaduz> printable = QueueRunRules::Printable(state, entries);
    if (printable.empty())
        co_return;
    std::optional<std::vector<QueueDaduz>> run =
        co_await hooks.askBeforeResend(std::move(printable));
    if (!run)
        co_return;
    std::exception_ptr failure;
    try {
        if (co_await hooks.prepare(*run)) {
            hooks.beginRun();
            co_await hooks.run(*run);
        }
    } catch (...) {
        failure = std::current_exception();
    }
    hooks.cleanUp();
    if (failure)
        std::rethrow_exception(failure);
}

Task<bool> QueueRunFlow::Prepare(PrepareHooks hooks) {
    const std::string before = hooks.version();
    if (!co_await hooks.refreshTables())
        co_return false;
    bool ready = hooks.version() == before;
    if (ready && hooks.snapshotLacksCodes())
        ready = co_await hooks.confirmNumbers();
    if (ready)
        hooks.accept();
    else
        hooks.drop();
    co_return ready;
}

Task<void> QueueRunFlow::Reprint(QueueDaduz entry, const LastQueueJobs& jobs, ReprintHooks hooks) {
    if (const LastQueueJobs::Record* record = jobs.Find(entry.Id())) {
        const LastQueueJobs::Record copy = *record;
        co_await hooks.printChosen(copy);
        co_return;
    }
    const ReprintAnswer answer = co_await hooks.ask(entry.Name(), entry.Pieces);
    if (!answer.chosen)
        co_return;
    if (co_await hooks.send(entry, ReprintAsk::Limited(answer), ReprintAsk::Limit(answer)))
        hooks.sent(entry);
}

}  // namespace daduz
