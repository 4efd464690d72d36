#pragma once

#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "core/base/Task.h"
#include "queue/QueueModel.h"
#include "queue/QueueReprintRules.h"
#include "queue/QueueRunRules.h"
#include "queue/QueueSendRules.h"
#include "ui/model/windows/UiContext.h"
#include "ui/model/windows/UiWindow.h"

namespace daduz {

// The order of the queue's start, preparation and reprint, over what the main window gives
// them: its dialogs, tables, snapshots and sends. Interface thread.
class QueueRunFlow {
  public:
    struct StartHooks {
        std::function<bool()> sourcesLoading;
        // The chosen entries' first join conflict, or none.
        std::function<std::optional<std::string>(const std::vector<QueueDaduz>&)> conflict;
        // What to send of the printable entries after asking about those already sent;
        // none ends the start.
        std::function<Task<std::optional<std::vector<QueueDaduz>>>(std::vector<QueueDaduz>)>
            askBeforeResend;
        // The run's entries are held once, shared by the preparation and the run.
        std::function<Task<bool>(QueueRunRules::Entries)> prepare;
        // The run warnings set comes to exist: printing from here on.
        std::function<void()> beginRun;
        // The kept states around the run of the entries.
        std::function<Task<void>(QueueRunRules::Entries)> run;
        // Snapshots and run warnings gone, the queue screen refreshed.
        std::function<void()> cleanUp;
    };
    // Nothing while sources load or when no chosen entry has something to print; a join
    // conflict fails with its message before anything else. Once the run began (or the
    // preparation failed) the clean-up runs on every way out, a failure reaching the caller
    // after it. The state is taken by value: the flow outlives the caller's frame. Its
    // entries' kept states are not read (`QueueRunRules::Settings` is enough).
    static Task<void> Start(QueueState state, std::vector<QueueDaduz> entries, StartHooks hooks);

    // The question before printing again, owned by the print screen (else the main
    // window): "all", "rest" or "cancel".
    static Task<std::string> AskResend(FlowContext flow, UiContext& context, UiWindow& owner,
                                       int64_t sent, int64_t others);

    // Stepwise printing: the first item at once; delivered, its key "sent" and the window
    // opened (`open` returns when it closes); not delivered, no window.
    using StepSend = std::function<Task<bool>(size_t index)>;
    static Task<void> Stepwise(std::vector<QueueStepwise::Item> items, StepSend send,
                               RunKeepingStates::States& states, std::function<void()> refresh,
                               std::function<Task<void>(QueueStepwise&)> open);
    // A press of the window's go: true when it closes the window (the last item), else the
    // next item sent and the window moved on when it was delivered.
    static Task<bool> Go(QueueStepwise& window, StepSend send, RunKeepingStates::States& states,
                         std::function<void()> refresh);

    struct PrepareHooks {
        // The version key of the entries' sources.
        std::function<std::string()> version;
        // The tables read again; false stops.
        std::function<Task<bool>()> refreshTables;
        // The run's snapshot made as a candidate; whether its numbering lacks marking codes.
        std::function<Task<bool>()> snapshotLacksCodes;
        std::function<Task<bool>()> confirmNumbers;
        // The candidate becomes the run snapshot.
        std::function<void()> accept;
        // The snapshots dropped and the queue screen refreshed.
        std::function<void()> drop;
    };
    static Task<bool> Prepare(PrepareHooks hooks);

    struct SendHooks {
        std::function<bool(const std::string& tab)> isCurrent;
        std::function<Task<bool>(const std::string& tab)> switchTab;
        std::function<bool()> hasDocument;
        // A run snapshot exists: the tables were checked when the run was prepared.
        std::function<bool()> inRun;
        // Outside a run: the tables read again; false (snapshots dropped, the screen
        // refreshed) when that stopped or their version moved.
        std::function<Task<bool>()> recheckTables;
        std::function<std::optional<PrintTarget>()> target;
        std::function<void()> focusPrinter;
        std::function<std::pair<double, double>()> sizeMm;
        std::function<std::optional<JsonValue>()> lastPreset;
        std::function<std::string()> turn;
        // The media "roll" and the last used target.
        std::function<void(const PrintTarget&)> used;
        // The label input of the entry (rows or copies); InvalidDataError when it cannot be
        // built.
        std::function<PrintWindowInput(const QueueDaduz&, const std::optional<std::set<int32_t>>&)>
            input;
        std::function<void(const std::string& message)> message;
        std::function<PrintGroupList(const PrintWindowInput&, const PrintWindowJob&,
                                     const PrintTarget&)>
            sheets;
        // The run snapshot, or one made on the worker pool for the entries the send prints.
        struct Snapshot {
            std::shared_ptr<PreparedLabels> labels;
            // Held once: each send of a run of 100,000 rows copied them.
            std::shared_ptr<const std::vector<QueuePartSpan>> parts;
            // For labels held by reference: whether their tables are still those read.
            std::function<bool()> current;
        };
        std::function<Task<Snapshot>(const QueueDaduz&, const std::optional<std::set<int32_t>>&)>
            snapshot;
        // After work on the worker pool: the window, its document and the entry's tab are
        // still there; false ends the send undelivered.
        std::function<bool(const std::string& tab)> still;
        // The entries of the run the send belongs to, held once; null outside a run. A
        // send of rows takes its keys from them on the worker pool.
        std::function<QueueRunRules::Entries()> run;
        // The queue's entries as they stand, read at once: the keys of a send of rows
        // outside a run.
        std::function<const std::vector<QueueDaduz>&()> entries;
        QueueSendRules::Prepare prepare;
    };
    // One job on the queue's printer: the entry, its first `limit` labels when limited, or
    // all `rows` of its table. The labels must be the snapshot's (kChanged otherwise); a
    // delivered job with marking codes records each entry's positions in `jobs`. The labels'
    // comparison with the snapshot runs on the worker pool: a job of 100,000 labels held the
    // window for as long as it took.
    static Task<bool> Send(SendHooks hooks, LastQueueJobs& jobs, QueueDaduz entry, bool limited,
                           int64_t limit, std::optional<std::set<int32_t>> rows);

    struct ReprintHooks {
        // The codes' reprint of the recorded job and positions.
        std::function<Task<void>(const LastQueueJobs::Record&)> printChosen;
        // The name by value: an asking coroutine keeps it past the caller's temporary.
        std::function<Task<ReprintAnswer>(std::string name, int64_t pieces)> ask;
        std::function<Task<bool>(const QueueDaduz&, bool limited, int64_t limit)> send;
        // The entry turned "sent" and the queue screen refreshed.
        std::function<void(const QueueDaduz&)> sent;
    };
    // A job that carried marking codes prints the same labels again from the code store;
    // otherwise the dialog and a send of all or the first count of the entry's labels.
    static Task<void> Reprint(QueueDaduz entry, const LastQueueJobs& jobs, ReprintHooks hooks);
};

}  // namespace daduz
