#include "queue/QueueRunFlow.h"

#include <exception>
#include <memory>
#include <utility>

#include "core/base/Errors.h"
#include "queue/QueueRunRules.h"
#include "ui/model/windows/Dialogs.h"

namespace daduz {

namespace {

// Past this many labels a send gives the interface thread back between its steps.
constexpr int32_t kRowsAtOnce = 8'192;

// A send's labels as compared with the snapshot, and the entry key of each printed label.
struct Slice {
    std::shared_ptr<PreparedLabels> labels;
    std::vector<std::string> printKeys;
};

// The comparison of a send's labels with its snapshot, made outside a coroutine (GCC 12
// mishandles lambdas made inside one). What it reads is its own: the send's frame may go
// while it works.
std::function<Slice()> SliceWork(std::shared_ptr<PreparedLabels> labels,
                                 std::shared_ptr<const std::vector<QueuePartSpan>> parts,
                                 QueueRunRules::Entries entries, QueueDaduz entry,
                                 std::optional<std::set<int32_t>> rows, std::vector<int32_t> order,
                                 const PrintWindowInput& input, bool referenced,
                                 QueueSendRules::Prepare prepare) {
    PrintWindowInput rowsOnly;
    rowsOnly.Doc = input.Doc;
    rowsOnly.DaduzRows = input.DaduzRows;
    rowsOnly.Row = input.Row;
    return [labels = std::move(labels), parts = std::move(parts), entries = std::move(entries),
            entry = std::move(entry), rows = std::move(rows), order = std::move(order),
            rowsOnly = std::move(rowsOnly), referenced, prepare = std::move(prepare)] {
        // The keys of a send of 100,000 rows took 7 ms to make on the interface thread.
        static const std::vector<QueueDaduz> kNone;
        const std::vector<std::string> keys =
            QueueSendRules::Keys(entries ? *entries : kNone, entry, rows);
        const QueueSendPages pages =
            QueueSendRules::Pages(parts ? *parts : std::vector<QueuePartSpan>{}, keys);
        const std::vector<std::shared_ptr<const JsonValue>> expected =
            referenced ? std::vector<std::shared_ptr<const JsonValue>>{}
                       : QueueSendRules::ExpectedDocuments(rowsOnly, order);
        std::vector<const JsonValue*> documents;
        documents.reserve(expected.size());
        for (const auto& document : expected)
            documents.push_back(document.get());
        Slice slice;
        slice.labels = QueueSendRules::QueueSlice(labels, QueueSendRules::OrderPages(pages, order),
                                                  documents, prepare);
        slice.printKeys = QueueSendRules::PrintKeys(pages, order);
        return slice;
    };
}

}  // namespace

Task<void> QueueRunFlow::Start(QueueState state, std::vector<QueueDaduz> entries,
                               StartHooks hooks) {
    if (hooks.sourcesLoading && hooks.sourcesLoading())
        co_return;
    // The chosen entries serve the conflict check alone: a long queue's copy goes before
    // the next is made.
    if (hooks.conflict) {
        const std::vector<QueueDaduz> chosen = QueueRunRules::Chosen(state, entries);
        if (const std::optional<std::string> message = hooks.conflict(chosen))
            throw InvalidDataError(*message);
    }
    // Filtered in place: held across the questions and the run otherwise.
    std::vector<QueueDaduz> printable = QueueRunRules::Printable(state, std::move(entries));
    if (printable.empty())
        co_return;
    // Every awaited call is named first: GCC 12 destroys the temporaries of a co_await
    // expression twice.
    Task<std::optional<std::vector<QueueDaduz>>> asking = hooks.askBeforeResend(std::move(printable));
    std::optional<std::vector<QueueDaduz>> run = co_await std::move(asking);
    if (!run)
        co_return;
    // A preparation that answered "not ready" has dropped what it made itself; one that
    // failed (too many labels) or a run that began is cleaned up here.
    std::exception_ptr failure;
    auto held = std::make_shared<const std::vector<QueueDaduz>>(std::move(*run));
    run.reset();
    try {
        Task<bool> preparing = hooks.prepare(held);
        if (!co_await std::move(preparing))
            co_return;
        hooks.beginRun();
        Task<void> running = hooks.run(std::move(held));
        co_await std::move(running);
    } catch (...) {
        failure = std::current_exception();
    }
    hooks.cleanUp();
    if (failure)
        std::rethrow_exception(failure);
}

Task<std::string> QueueRunFlow::AskResend(FlowContext flow, UiContext& context, UiWindow& owner,
                                          int64_t sent, int64_t others) {
    const ResendQuestion question = ResendQuestion::For(sent, others);
    if (question.confirm) {
        Task<bool> asking = Dialogs::Confirm(flow, context, owner, ResendQuestion::kId, question.text,
                                             question.confirmButton, false, std::nullopt);
        const bool confirmed = co_await std::move(asking);
        co_return question.Answer(confirmed, std::nullopt);
    }
    Dialogs::Choices choices;
    for (const ResendQuestion::Choice& choice : question.choices)
        choices.push_back({choice.value, choice.label});
    Task<std::string> choosing = Dialogs::Choice(flow, context, owner, ResendQuestion::kId,
                                                 question.title, question.text, choices);
    const std::string chosen = co_await std::move(choosing);
    co_return question.Answer(false, chosen);
}

Task<void> QueueRunFlow::Stepwise(std::vector<QueueStepwise::Item> items, StepSend send,
                                  RunKeepingStates::States& states, std::function<void()> refresh,
                                  std::function<Task<void>(QueueStepwise&)> open) {
    if (items.empty())
        co_return;
    Task<bool> first = send(0);
    if (!co_await std::move(first))
        co_return;
    states[items[0].key] = QueueRunRules::kSent;
    if (refresh)
        refresh();
    QueueStepwise window(std::move(items));
    Task<void> shown = open(window);
    co_await std::move(shown);
}

Task<bool> QueueRunFlow::Go(QueueStepwise& window, StepSend send, RunKeepingStates::States& states,
                            std::function<void()> refresh) {
    const std::optional<size_t> next = window.NextToSend();
    if (!next)
        co_return true;
    Task<bool> sending = send(*next);
    const bool delivered = co_await std::move(sending);
    window.Sent(states, delivered);
    if (delivered && refresh)
        refresh();
    co_return false;
}

Task<bool> QueueRunFlow::Prepare(PrepareHooks hooks) {
    const std::string before = hooks.version();
    Task<bool> refreshing = hooks.refreshTables();
    if (!co_await std::move(refreshing))
        co_return false;
    bool ready = hooks.version() == before;
    if (ready) {
        Task<bool> snapshot = hooks.snapshotLacksCodes();
        if (co_await std::move(snapshot)) {
            Task<bool> confirming = hooks.confirmNumbers();
            ready = co_await std::move(confirming);
        }
    }
    if (ready)
        hooks.accept();
    else
        hooks.drop();
    co_return ready;
}

Task<bool> QueueRunFlow::Send(SendHooks hooks, LastQueueJobs& jobs, QueueDaduz entry, bool limited,
                              int64_t limit, std::optional<std::set<int32_t>> rows) {
    if (!hooks.isCurrent(entry.TabId)) {
        Task<bool> switching = hooks.switchTab(entry.TabId);
        if (!co_await std::move(switching))
            co_return false;
    }
    if (!hooks.hasDocument())
        co_return false;
    if (!hooks.inRun()) {
        Task<bool> rechecking = hooks.recheckTables();
        if (!co_await std::move(rechecking))
            co_return false;
    }
    const std::optional<PrintTarget> target = hooks.target();
    if (!target) {
        hooks.focusPrinter();
        co_return false;
    }
    const auto [widthMm, heightMm] = hooks.sizeMm();
    const std::optional<JsonValue> last = hooks.lastPreset();
    PrintWindowJob job = QueueSendRules::Job(last ? &*last : nullptr, *target, widthMm, heightMm);
    std::optional<PrintWindowInput> input;
    try {
        input = hooks.input(entry, rows);
    } catch (const InvalidDataError& e) {
        hooks.message(e.what());
        co_return false;
    }
    const int32_t count = static_cast<int32_t>(input->DaduzRows.size());
    if (count == 0)
        co_return false;
    // A table's 100,000 rows took about 4 ms to list and as long to group into jobs: the
    // interface thread is given back between the two.
    if (count > kRowsAtOnce) {
        co_await Yield{};
        if (!hooks.still(entry.TabId))
            co_return false;
    }
    const QueueJobRange range = QueueSendRules::Limit(count, limited, limit);
    job.Pages = range.pages;
    job.From = range.from;
    job.To = range.to;
    const PrintTarget used = QueueSendRules::SendTarget(*target, hooks.turn(), job);
    hooks.used(used);
    PrintWindowJob adjusted;
    const PrintWindowJob& forTarget = PrintWindowJob::For(job, &used, adjusted);
    PrintGroupList sheets = hooks.sheets(*input, forTarget, used);

    Task<SendHooks::Snapshot> snapshotting = hooks.snapshot(entry, rows);
    SendHooks::Snapshot snapshot = co_await std::move(snapshotting);
    if (!hooks.still(entry.TabId))
        co_return false;
    std::vector<int32_t> order = QueueSendRules::Order(sheets);
    // Labels held by reference print their rows as read for the run, when the tables are
    // still those: no document is made here to compare.
    const bool referenced = snapshot.labels && snapshot.labels->ByReference();
    if (referenced && snapshot.current && !snapshot.current())
        throw InvalidDataError(QueueSendRules::kChanged);
    // The rows go to the pool with the keys' making: nothing after reads them.
    QueueRunRules::Entries entries = hooks.run ? hooks.run() : nullptr;
    if (!entries && rows && hooks.entries)
        entries = std::make_shared<const std::vector<QueueDaduz>>(hooks.entries());
    std::function<Slice()> slicing =
        SliceWork(snapshot.labels, snapshot.parts, std::move(entries), entry, std::move(rows),
                  std::move(order), *input, referenced, hooks.prepare);
    Task<Slice> comparing = Background(std::move(slicing));
    Slice slice = co_await std::move(comparing);
    if (!hooks.still(entry.TabId))
        co_return false;
    job.Prepared = std::move(slice.labels);

    PrintWindowJob deliverJob = PrintWindowJob::For(job, &used, adjusted);
    Task<bool> delivering = input->Deliver(std::move(deliverJob), used, std::move(sheets), std::nullopt);
    if (!co_await std::move(delivering))
        co_return false;
    const FieldNumbering* numbering = job.Prepared->Numbering.get();
    jobs.Delivered(slice.printKeys, numbering && numbering->CarriesMarks(),
                   numbering ? numbering->JobId() : std::string());
    co_return true;
}

Task<void> QueueRunFlow::Reprint(QueueDaduz entry, const LastQueueJobs& jobs, ReprintHooks hooks) {
    if (const LastQueueJobs::Record* record = jobs.Find(entry.Id())) {
        const LastQueueJobs::Record copy = *record;
        Task<void> printing = hooks.printChosen(copy);
        co_await std::move(printing);
        co_return;
    }
    Task<ReprintAnswer> asking = hooks.ask(entry.Name(), entry.Pieces);
    const ReprintAnswer answer = co_await std::move(asking);
    if (!answer.chosen)
        co_return;
    Task<bool> sending = hooks.send(entry, ReprintAsk::Limited(answer), ReprintAsk::Limit(answer));
    if (co_await std::move(sending))
        hooks.sent(entry);
}

}  // namespace daduz
