#pragma once

#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <set>
#include <stop_token>
#include <string>
#include <unordered_map>
#include <utility>
#include <vector>

#include "core/base/Task.h"
#include "queue/QueueModel.h"

namespace daduz {

// The question before printing again what a run already sent: a confirmation when every
// entry was sent, else a choice of "rest", "all" and "cancel".
struct ResendQuestion {
    static constexpr char kId[] = "print-resend";
    static constexpr char kRest[] = "rest";
    static constexpr char kAll[] = "all";
    static constexpr char kCancel[] = "cancel";

    struct Choice {
        std::string value;
        std::string label;
        bool operator==(const Choice&) const = default;
    };

    bool confirm = false;  // a confirmation (true) or a choice dialog
    std::string title;     // the choice dialog's
    std::string text;
    std::string confirmButton;
    std::vector<Choice> choices;

    static ResendQuestion For(int64_t sent, int64_t others);
    // The answer of the shown dialog: the confirmation's yes or no, or the value chosen
    // (none when the dialog was closed).
    std::string Answer(bool confirmed, const std::optional<std::string>& chosen) const;
};

// Entry states while a run goes: every key "wait", then what was not delivered back to the
// state it had.
class RunKeepingStates {
  public:
    using States = std::unordered_map<std::string, std::string>;
    // Each key with its state before, in the keys' order; a key named twice is remembered
    // twice, the second time as "wait", which the first puts back.
    using Remembered = std::vector<std::pair<std::string, std::optional<std::string>>>;

    static Remembered Begin(States& states, const std::vector<std::string>& keys);
    // Keys still "wait" get their remembered state back (none: no state); "sent" stays.
    static void End(States& states, const Remembered& remembered);

    // Begin, the run awaited, End whether it returned or failed; `refresh` after each state
    // change. The run's failure is passed on after the states were put back. A long run's
    // states are kept and put back a part at a time, the interface thread given back
    // between parts.
    static Task<void> Run(States& states, std::vector<std::string> keys,
                          std::function<Task<void>()> run, std::function<void()> refresh);
    // The same over `count` keys made as their part is kept: a run's 100,000 keys made at
    // once held the window.
    using KeyOf = std::function<std::string(size_t)>;
    static Task<void> Run(States& states, size_t count, KeyOf keyOf,
                          std::function<Task<void>()> run, std::function<void()> refresh);
};

// One job of a run: the entry handed to the send, the rows it prints as one job (none: the
// entry alone) and the entries that turn "sent" once it was delivered.
struct QueueRunSend {
    size_t entry = 0;
    std::optional<std::set<int32_t>> rows;
    std::vector<size_t> marks;
    bool operator==(const QueueRunSend&) const = default;
};

// What a run's table job tells the run it belongs to: the labels it laid out row by row and
// how many of them the printer took. Filled by the job's delivery; read by the run when the
// job was not delivered whole.
struct QueueRunReport {
    struct Laid {
        int32_t row = 0;
        int64_t labels = 0;
        bool operator==(const Laid&) const = default;
    };
    // None: the delivery told nothing, and no row counts as printed.
    std::optional<std::vector<Laid>> laid;
    int64_t handed = 0;
    // Taken by the first table job built for the send; no later job reports here.
    bool claimed = false;

    // The rows every label of which lies within the first `handed`, in the layout's order; a
    // row laid out more than once only when each of its places does.
    static std::set<int32_t> WhollyHanded(const std::vector<Laid>& laid, int64_t handed);
};

// The run going now, while it goes: its stop, which the seller asks for on the print screen
// and which the sends hand on to their delivery, and the report of the send in flight.
// Interface thread; one run at a time.
class QueueRunControl {
  public:
    // None outside a run.
    static QueueRunControl* Current();

    std::stop_token Stop() const { return stop_.get_token(); }
    void RequestStop() { stop_.request_stop(); }
    bool Stopping() const { return stop_.stop_requested(); }
    // The report of the send in flight; a fresh one for each send.
    const std::shared_ptr<QueueRunReport>& Report() const { return report_; }
    // Told when the run ends at its stop between two jobs: no job's message says it then.
    std::function<void()> stopped;

    // Whether the run's labels began to go out. The first job asks its questions (a large
    // quantity, the label's warnings) before: until they are answered there is nothing to
    // stop, and the stop is not offered.
    bool Begun() const { return begun_; }
    // The run's labels begin to go out; the first time, the screen is refreshed to offer
    // the stop.
    void Begin();
    // What a delivery of the run going now tells as its labels begin to go out: `Begin`
    // while that run still goes. Nothing outside a run.
    static std::function<void()> Beginning();

  private:
    friend class QueueRunRules;
    std::stop_source stop_;
    std::shared_ptr<QueueRunReport> report_ = std::make_shared<QueueRunReport>();
    bool begun_ = false;
    std::function<void()> refresh_;
    uint64_t serial_ = NextSerial();
    static uint64_t NextSerial() {
        static uint64_t last = 0;
        return ++last;
    }
};

class QueueRunRules {
  public:
    static constexpr char kSent[] = "sent";
    static constexpr char kWait[] = "wait";

    // A run's entries, held once from the press to its last send: each copy of 100,000
    // held the window 18 ms.
    using Entries = std::shared_ptr<const std::vector<QueueDaduz>>;

    // The state as a run's start and preparation read it: the switches and copies, not the
    // entries' kept states, which a long queue holds by the hundred thousand.
    static QueueState Settings(const QueueState& state);

    // The printable entries of a queue that may be rebuilt meanwhile, copied a part at a
    // time. `entries` gives the queue as it stands (null: it went away, and none comes
    // back), `build` its build. A queue rebuilt between parts is copied again from its
    // start; the third time, at once.
    static Task<std::optional<std::vector<QueueDaduz>>> CopyPrintable(
        std::function<const std::vector<QueueDaduz>*()> entries, std::function<uint64_t()> build,
        std::function<bool(const QueueDaduz&)> printable);

    // The entries switched on (no switch counts as on), in order.
    static std::vector<QueueDaduz> Chosen(const QueueState& state,
                                          const std::vector<QueueDaduz>& entries);
    // What to send of `entries` after the question before printing again, asked only when
    // some were sent: all of them, the rest (those not sent) or none (cancelled). The
    // states are read a part at a time, where they are kept: `states` gives them (null:
    // the screen went away, and none are sent).
    using Ask = std::function<Task<std::string>(int64_t sent, int64_t others)>;
    static Task<std::optional<std::vector<QueueDaduz>>> AskBeforeResend(
        std::vector<QueueDaduz> entries, std::function<const RunKeepingStates::States*()> states,
        Ask ask);
    // Those of the chosen ones that have something to print: pieces and no warning.
    static std::vector<QueueDaduz> Printable(const QueueState& state,
                                             std::vector<QueueDaduz> entries);

    // Table rows of a data set go out as one job of all their rows; document tabs (or a mix)
    // one job per entry, in order.
    static std::vector<QueueRunSend> Sends(const std::string& source,
                                           const std::vector<QueueDaduz>& entries);

    // Sends the jobs in order; a delivered job marks its entries "sent" and refreshes; the
    // first job not delivered ends the run, a table's job marking the rows the printer took
    // whole (its report). A stop asked for ends the run after the job in flight. The run is
    // `QueueRunControl::Current` while it goes.
    // The rows are handed over, not copied: a job of 100,000 rows holds as many.
    using Send = std::function<Task<bool>(const QueueDaduz& entry,
                                          std::optional<std::set<int32_t>> rows)>;
    static Task<void> Run(RunKeepingStates::States& states, std::string source,
                          Entries entries, Send send, std::function<void()> refresh);
};

// The stepwise printing window's content: the items with their pills, the position of the
// last item sent, and what the buttons read.
class QueueStepwise {
  public:
    static constexpr int32_t kWidth = 520;
    static constexpr size_t kNameLimit = 80;

    struct Item {
        std::string key;
        std::string name;
        int64_t pieces = 0;
    };
    struct Line {
        std::string number;  // "1."
        std::string text;    // the name as one plain line, " · ", pieces, " шт."
        QueuePill pill;
        bool next = false;  // the item after the position: its box has the "Fill" border
    };

    explicit QueueStepwise(std::vector<Item> items) : items_(std::move(items)) {}
    // A run's entries as items: their key, name and pieces.
    static std::vector<Item> ItemsOf(const std::vector<QueueDaduz>& entries);

    static int32_t Height(size_t items);
    const std::vector<Item>& Items() const { return items_; }
    size_t Position() const { return position_; }
    bool AtLast() const { return items_.empty() || position_ + 1 >= items_.size(); }
    std::string GoCaption() const { return AtLast() ? "Готово" : "Продолжить"; }
    bool CancelVisible() const { return !AtLast(); }
    std::vector<Line> Lines(const RunKeepingStates::States& states) const;
    // The item a press of go sends; none at the last item (go closes).
    std::optional<size_t> NextToSend() const;
    // After the send of the next item: delivered moves on and marks its key "sent".
    void Sent(RunKeepingStates::States& states, bool delivered);

  private:
    std::vector<Item> items_;
    size_t position_ = 0;
};

}  // namespace daduz
