/*
 * Decides what a queue run sends and keeps the state of each entry's key in step with what was
 * delivered. The expected path is to filter the entries, ask about those already sent, turn their
 * keys to "wait", send job by job and then put back whatever is still "wait". Jobs write "sent"
 * into the same states map that the put-back reads, so a delivered key survives it. Long loops
 * work in parts and yield between them, so anything reached through a callback is fetched again
 * after a yield. A single pointer names the control of the run in progress, through which a
 * delivery can report that labels have begun to go out.
 */
#include "queue/QueueRunRules.h"

#include <algorithm>
#include <exception>
#include <memory>
#include <utility>

#include "core/base/TextForms.h"

namespace daduz {

// Two forms of question share this struct. With nothing unsent it is a plain confirmation;
// otherwise it offers three choices. For example, 3 sent and 2 others names both numbers and
// offers the rest, everything or cancel, while 5 sent and 0 others only asks whether to print
// again.
ResendQuestion ResendQuestion::For(int64_t sent, int64_t others) {
    ResendQuestion question;
    if (others <= 0) {
        question.confirm = true;
        question.text = "Все отмеченные строки уже отправлены на печать (" + std::to_string(sent) +
                        ").\nОтправить их ещё раз?";
        question.confirmButton = "Напечатать ещё раз";
        return question;
    }
    question.title = "Печать";
    question.text = "Часть отмеченных строк уже отправлена: " + std::to_string(sent) +
                    ".\nНапечатать только неотправленные (" + std::to_string(others) +
                    ") или все заново?";
    question.choices = {
        {kRest, "Только неотправленные"}, {kAll, "Все заново"}, {kCancel, "Отмена"}};
    return question;
}

// Reads one of its two arguments, depending on the form: the confirmation ignores `chosen`, the
// choices ignore `confirmed`. A dialog closed without a choice, or a value that is not among the
// choices, counts as cancel, so nothing is printed again by accident.
std::string ResendQuestion::Answer(bool confirmed, const std::optional<std::string>& chosen) const {
    if (confirm)
        return confirmed ? kAll : kCancel;
    if (!chosen)
        return kCancel;
    for (const Choice& choice : choices)
        if (choice.value == *chosen)
            return choice.value;
    return kCancel;
}

namespace {

// A run of 100,000 rows keeps as many states: a run sets them a part at a time, giving the
// interface thread back between parts. A part takes about 2 ms.
constexpr size_t kStatesAtOnce = 8'192;

// The keys from `from` to `to` "wait", each remembered with its state before. A key named
// twice is remembered twice, the second time as "wait", which the first puts back.
void Keep(RunKeepingStates::States& states, const RunKeepingStates::KeyOf& keyOf, size_t from,
          size_t to, RunKeepingStates::Remembered& remembered) {
    // try_emplace leaves an existing state alone, and `fresh` tells the two cases apart. A new key
    // is remembered with no state, so that it can be erased later; a key that was "sent" is
    // remembered as "sent" and then overwritten with "wait".
    for (size_t i = from; i < to; ++i) {
        std::string key = keyOf(i);
        auto [at, fresh] = states.try_emplace(key, QueueRunRules::kWait);
        remembered.emplace_back(std::move(key), fresh ? std::nullopt
                                                      : std::optional<std::string>(std::exchange(
                                                            at->second, QueueRunRules::kWait)));
    }
}

// Touches a key only while it is still "wait": one that became "sent" during the run keeps that.
// This also settles a key named twice: with no state before, its first record erases it and the
// second, holding "wait", finds nothing to change.
void PutBack(RunKeepingStates::States& states, const RunKeepingStates::Remembered& remembered,
             size_t from, size_t to) {
    for (size_t i = from; i < to; ++i) {
        const auto& [key, before] = remembered[i];
        const auto found = states.find(key);
        if (found == states.end() || found->second != QueueRunRules::kWait)
            continue;
        if (before)
            found->second = *before;
        else
            states.erase(found);
    }
}

}  // namespace

// The whole change in one go, without yielding. The result has to be kept and handed to End with
// the same map, since it is the sole record of the earlier states.
RunKeepingStates::Remembered RunKeepingStates::Begin(States& states,
                                                     const std::vector<std::string>& keys) {
    Remembered remembered;
    remembered.reserve(keys.size());
    states.reserve(states.size() + keys.size());
    Keep(states, [&keys](size_t i) { return keys[i]; }, 0, keys.size(), remembered);
    return remembered;
}

void RunKeepingStates::End(States& states, const Remembered& remembered) {
    PutBack(states, remembered, 0, remembered.size());
}

Task<void> RunKeepingStates::Run(States& states, std::vector<std::string> keys,
                                 std::function<Task<void>()> run, std::function<void()> refresh) {
    // std::function needs a copyable callable, so the keys sit behind a shared pointer and copies
    // of the lambda share one list.
    auto held = std::make_shared<std::vector<std::string>>(std::move(keys));
    const size_t count = held->size();
    // Each key is asked for once: it moves into what the run remembers.
    return Run(states, count, [held](size_t i) { return std::move((*held)[i]); }, std::move(run),
               std::move(refresh));
}

// The map is held by reference across every suspension, so it must outlive the task. The callables
// are taken by value and live in the coroutine's frame.
Task<void> RunKeepingStates::Run(States& states, size_t count, KeyOf keyOf,
                                 std::function<Task<void>()> run, std::function<void()> refresh) {
    Remembered remembered;
    remembered.reserve(count);
    // Room made at once only while few states are kept: rehashing 100,000 kept ones for a run
    // pressed again, whose keys are all there, held the interface thread 5 ms.
    if (states.size() <= kStatesAtOnce)
        states.reserve(states.size() + count);
    // With 20,000 keys the parts are 0 to 8,192, 8,192 to 16,384 and 16,384 to 20,000, with a
    // yield before the second and the third.
    for (size_t from = 0; from < count; from += kStatesAtOnce) {
        if (from > 0)
            co_await Yield{};
        Keep(states, keyOf, from, std::min(count, from + kStatesAtOnce), remembered);
    }
    // Lets go of whatever the key source captured, which the frame would otherwise hold for the
    // whole run.
    keyOf = nullptr;
    // After a long marking the refresh gets a turn of its own instead of being added to the last
    // part.
    if (remembered.size() > kStatesAtOnce)
        co_await Yield{};
    if (refresh)
        refresh();
    // A handler cannot contain co_await, and putting the states back may yield. The failure is
    // therefore stored, and thrown again once the states are restored and the screen refreshed.
    std::exception_ptr failure;
    try {
        Task<void> running = run();
        co_await std::move(running);
    } catch (...) {
        failure = std::current_exception();
    }
    // Goes in the order of remembering, which matters for repeated keys: the first record holds
    // the state from before the run.
    for (size_t from = 0; from < remembered.size(); from += kStatesAtOnce) {
        if (from > 0)
            co_await Yield{};
        PutBack(states, remembered, from, std::min(remembered.size(), from + kStatesAtOnce));
    }
    if (refresh)
        refresh();
    if (failure)
        std::rethrow_exception(failure);
}

// Fields not named here stay at their defaults, the kept states among them. Code that works on
// this reduced copy and comes to need another field must have it added here.
QueueState QueueRunRules::Settings(const QueueState& state) {
    QueueState settings;
    settings.source = state.source;
    settings.mode = state.mode;
    settings.column = state.column;
    settings.same = state.same;
    settings.switches = state.switches;
    settings.tabCopies = state.tabCopies;
    settings.current = state.current;
    settings.currentRow = state.currentRow;
    settings.previewStep = state.previewStep;
    settings.stepwise = state.stepwise;
    return settings;
}

// Copies the matching entries while the queue may be rebuilt between parts. Null from `entries` at
// any check ends it with none, which differs from an empty list, the result when nothing is
// printable.
Task<std::optional<std::vector<QueueDaduz>>> QueueRunRules::CopyPrintable(
    std::function<const std::vector<QueueDaduz>*()> entries, std::function<uint64_t()> build,
    std::function<bool(const QueueDaduz&)> printable) {
    std::vector<QueueDaduz> copied;
    for (int round = 0;; ++round) {
        const std::vector<QueueDaduz>* queue = entries();
        if (queue == nullptr)
            co_return std::nullopt;
        // The number that identifies this pass. The index is carried across yields, so it stays
        // valid only if `build` changes whenever the entries do.
        const uint64_t built = build();
        copied.clear();
        copied.reserve(queue->size());
        bool rebuilt = false;
        for (size_t i = 0; i < queue->size(); ++i) {
            // The first two rounds yield every 8,192 entries and start over if the queue was
            // rebuilt meanwhile. The third runs without yielding, so nothing on this thread can
            // interrupt it and the loop ends even if rebuilds keep coming.
            if (i > 0 && i % kStatesAtOnce == 0 && round < 2) {
                co_await Yield{};
                // The pointer from before the yield may no longer be valid, so it is fetched again
                // before the next entry is read.
                queue = entries();
                if (queue == nullptr)
                    co_return std::nullopt;
                if (build() != built) {
                    rebuilt = true;
                    break;
                }
            }
            if (printable((*queue)[i]))
                copied.push_back((*queue)[i]);
        }
        if (!rebuilt)
            co_return copied;
    }
}

Task<std::optional<std::vector<QueueDaduz>>> QueueRunRules::AskBeforeResend(
    std::vector<QueueDaduz> entries, std::function<const RunKeepingStates::States*()> states,
    Ask ask) {
    // Marks by position, taken before the question. The answer "rest" then drops exactly the
    // entries that were counted for the user, even if states change while the dialog is open.
    std::vector<bool> sent(entries.size(), false);
    size_t count = 0;
    std::string scratch;
    for (size_t from = 0; from < entries.size(); from += kStatesAtOnce) {
        if (from > 0)
            co_await Yield{};
        // Fetched anew for each part, because the states' owner may have gone during the yield;
        // null ends the start with none.
        const RunKeepingStates::States* kept = states();
        if (kept == nullptr)
            co_return std::nullopt;
        // Nothing kept: a first press reads no key.
        if (kept->empty())
            break;
        for (size_t i = from; i < std::min(entries.size(), from + kStatesAtOnce); ++i) {
            const auto found = kept->find(entries[i].IdOf(scratch));
            if (found != kept->end() && found->second == kSent) {
                sent[i] = true;
                ++count;
            }
        }
    }
    // Without an entry already sent there is no question, and the whole list goes on.
    if (count == 0)
        co_return std::move(entries);
    Task<std::string> asking =
        ask(static_cast<int64_t>(count), static_cast<int64_t>(entries.size() - count));
    const std::string answer = co_await std::move(asking);
    // The states are asked for again because their owner may have gone while the question was
    // open. An answer other than cancel or "rest" leaves the list whole.
    if (answer == ResendQuestion::kCancel || states() == nullptr)
        co_return std::nullopt;
    // Closes the gaps in place and keeps the order. If entries 0 and 2 of four were sent, entry 1
    // moves to 0, entry 3 moves to 1, and the last two places are erased.
    if (answer == ResendQuestion::kRest) {
        size_t kept = 0;
        for (size_t i = 0; i < entries.size(); ++i)
            if (!sent[i]) {
                // An entry already in its place is not moved onto itself.
                if (kept != i)
                    entries[kept] = std::move(entries[i]);
                ++kept;
            }
        entries.erase(entries.begin() + static_cast<std::ptrdiff_t>(kept), entries.end());
    }
    co_return std::move(entries);
}

// Keeps the queue's order and includes chosen entries that cannot be prepared, which Printable
// leaves out.
std::vector<QueueDaduz> QueueRunRules::Chosen(const QueueState& state,
                                              const std::vector<QueueDaduz>& entries) {
    std::vector<QueueDaduz> chosen;
    for (const QueueDaduz& entry : entries)
        if (QueueModel::QueueOn(state, entry))
            chosen.push_back(entry);
    return chosen;
}

std::vector<QueueDaduz> QueueRunRules::Printable(const QueueState& state,
                                                 std::vector<QueueDaduz> entries) {
    // Kept in place: a run's 100,000 entries are not copied for it.
    std::erase_if(entries, [&](const QueueDaduz& entry) {
        return !QueueModel::QueueOn(state, entry) || !entry.CanPrepare();
    });
    return entries;
}

// Splits a run into jobs. `marks` holds indexes into `entries`, so the same vector, unchanged,
// must be used when the job's keys are marked.
std::vector<QueueRunSend> QueueRunRules::Sends(const std::string& source,
                                               const std::vector<QueueDaduz>& entries) {
    std::vector<QueueRunSend> sends;
    if (entries.empty())
        return sends;
    const bool allRows = std::all_of(entries.begin(), entries.end(),
                                     [](const QueueDaduz& entry) { return entry.Row >= 0; });
    // Rows of a table go as one job. A single entry without a row, its Row below zero, is enough
    // to make every entry a job of its own.
    if (source != "tabs" && allRows) {
        QueueRunSend one;
        one.rows.emplace();
        one.marks.reserve(entries.size());
        // A table's rows come in order: each goes in at the end, not searched for.
        for (size_t i = 0; i < entries.size(); ++i) {
            // The end is only a hint, so rows out of order still land correctly. A repeated row is
            // folded in the set but keeps its mark: rows 3, 3, 4 give the set 3, 4 and the marks
            // 0, 1, 2.
            one.rows->insert(one.rows->end(), entries[i].Row);
            one.marks.push_back(i);
        }
        sends.push_back(std::move(one));
        return sends;
    }
    // No row set here, by which the run tells these jobs from a table's: if one is not delivered,
    // none of it is marked.
    for (size_t i = 0; i < entries.size(); ++i)
        sends.push_back({i, std::nullopt, {i}});
    return sends;
}

namespace {

// Made outside a coroutine: GCC 12 mishandles lambdas made inside one.
std::function<std::vector<QueueRunSend>()> SendsOf(std::string source, QueueRunRules::Entries held) {
    // The captured pointer shares ownership, so the entries outlive the work on the pool.
    return [source = std::move(source), held = std::move(held)] {
        return QueueRunRules::Sends(source, *held);
    };
}

}  // namespace

namespace {

// Null while no run is going. It is a plain pointer without a lock, so it belongs to one thread.
QueueRunControl* going = nullptr;

// The run's control is the current one for the run's length, however the run ends.
class Going {
  public:
    // The previous control is saved and put back, so a run started inside another hands the place
    // back when it ends.
    explicit Going(QueueRunControl& control) : before_(going) { going = &control; }
    ~Going() { going = before_; }
    Going(const Going&) = delete;
    Going& operator=(const Going&) = delete;

  private:
    QueueRunControl* before_;
};

}  // namespace

// Adds up the labels in the order laid and compares each place's end with the count handed over.
// Rows 1, 2 and 3 with 2, 3 and 1 labels end at 2, 5 and 6; with 4 handed over only row 1 is
// whole.
std::set<int32_t> QueueRunReport::WhollyHanded(const std::vector<Laid>& laid, int64_t handed) {
    std::set<int32_t> whole, cut;
    int64_t end = 0;
    for (const Laid& place : laid) {
        end += std::max<int64_t>(place.labels, 0);
        // A row without labels of its own is no proof that anything of it went.
        if (place.labels > 0 && end <= handed)
            whole.insert(place.row);
        else
            cut.insert(place.row);
    }
    // A row laid in several places counts only if every one of them went whole, so a single cut
    // place removes it.
    for (const int32_t row : cut)
        whole.erase(row);
    return whole;
}

QueueRunControl* QueueRunControl::Current() {
    return going;
}

// Takes effect once per run. The flag is set before the refresh, so a call coming back in from the
// refresh returns at once.
void QueueRunControl::Begin() {
    if (begun_)
        return;
    begun_ = true;
    if (refresh_)
        refresh_();
}

// Outside a run the result is an empty function, which must be tested before it is called.
std::function<void()> QueueRunControl::Beginning() {
    QueueRunControl* run = going;
    if (run == nullptr)
        return {};
    // A delivery may outlive its run: it then tells nobody, nor a later run made where the
    // old one stood.
    return [run, serial = run->serial_] {
        // The pointer is compared before it is followed, so a finished run's control is not read.
        // The serial then tells apart a new control at the same address.
        if (going == run && run->serial_ == serial)
            run->Begin();
    };
}

// Sends the jobs one after another and ends at the first that is not delivered. `states` must
// outlive the task; the entries are kept alive by `held`.
Task<void> QueueRunRules::Run(RunKeepingStates::States& states, std::string source,
                              Entries held, Send send, std::function<void()> refresh) {
    // Stands in for a null `held`, which then runs as an empty list. It is static so that the
    // reference holds across suspensions.
    static const std::vector<QueueDaduz> kNone;
    const std::vector<QueueDaduz>& entries = held ? *held : kNone;
    QueueRunControl control;
    // Declared after the control, so it is destroyed first and the pointer is restored before the
    // control it named is gone.
    const Going current(control);
    // The stop shows once the labels begin to go out, after the first job's questions.
    control.refresh_ = refresh;
    std::vector<QueueRunSend> sends;
    if (entries.size() > kStatesAtOnce) {
        // A table's 100,000 rows make a set of as many: made on the pool, from the run's
        // own entries, which nothing changes.
        Task<std::vector<QueueRunSend>> made = Background(SendsOf(source, held));
        sends = co_await std::move(made);
    } else {
        sends = Sends(source, entries);
    }
    for (QueueRunSend& job : sends) {
        // Stopped between jobs: the one handed over went whole, the rest stay unsent.
        if (control.Stopping()) {
            if (control.stopped)
                control.stopped();
            co_return;
        }
        // A fresh report for each job, so that counts from the one before cannot mark this one's
        // rows.
        control.report_ = std::make_shared<QueueRunReport>();
        const bool table = job.rows.has_value();
        Task<bool> sending = send(entries[job.entry], std::move(job.rows));
        bool delivered = false;
        std::exception_ptr failure;
        try {
            delivered = co_await std::move(sending);
        } catch (...) {
            // Held back until the rows that did go out are marked and the screen is refreshed.
            failure = std::current_exception();
        }
        // A table's job cut short still printed its first rows: those the printer took
        // whole are sent, so that the next press does not print them again.
        std::set<int32_t> whole;
        const QueueRunReport& report = *control.report_;
        // Needs both the layout and a count above zero; without them an undelivered job marks
        // nothing.
        if (!delivered && table && report.laid && report.handed > 0)
            whole = QueueRunReport::WhollyHanded(*report.laid, report.handed);
        if (delivered || !whole.empty()) {
            std::string scratch;
            // A delivered job marks all its entries, a cut one only those whose row went whole.
            // The key is the one the states were set to "wait" under, so "sent" replaces it and is
            // not put back later.
            for (size_t k = 0; k < job.marks.size(); ++k) {
                if (k > 0 && k % kStatesAtOnce == 0)
                    co_await Yield{};
                const QueueDaduz& entry = entries[job.marks[k]];
                if (delivered || whole.count(entry.Row) > 0)
                    states[entry.IdOf(scratch)] = kSent;
            }
        }
        if (refresh)
            refresh();
        if (failure)
            std::rethrow_exception(failure);
        // Ends quietly when there was no exception; the jobs after this one are not tried.
        if (!delivered)
            co_return;
    }
}

std::vector<QueueStepwise::Item> QueueStepwise::ItemsOf(const std::vector<QueueDaduz>& entries) {
    std::vector<Item> items;
    items.reserve(entries.size());
    for (const QueueDaduz& entry : entries)
        items.push_back({entry.Id(), entry.Name(), entry.Pieces});
    return items;
}

// 3 items give 294 and 10 give 630, while 11 would give 678 and are held at 640. The item count is
// capped before the multiplication, so a huge list cannot overflow.
int32_t QueueStepwise::Height(size_t items) {
    const int64_t height = 48 * static_cast<int64_t>(std::min<size_t>(items, 1000)) + 150;
    return static_cast<int32_t>(std::min<int64_t>(height, 640));
}

// `position_` is the last item delivered, counted from zero, so the next is one further on. At
// position 0 the second line is the next one.
std::vector<QueueStepwise::Line> QueueStepwise::Lines(
    const RunKeepingStates::States& states) const {
    std::vector<Line> lines;
    lines.reserve(items_.size());
    for (size_t i = 0; i < items_.size(); ++i) {
        Line line;
        line.number = std::to_string(i + 1) + ".";
        line.text = TextForms::PlainLine(items_[i].name, kNameLimit) + " · " +
                    std::to_string(items_[i].pieces) + " шт.";
        const auto found = states.find(items_[i].key);
        // "Sent" is looked at first: an item sent earlier shows that pill even when it is next,
        // though its `next` flag is still set.
        if (found != states.end() && found->second == QueueRunRules::kSent)
            line.pill = {"● Отправлено", "OkText", "ok"};
        else if (i == position_ + 1)
            line.pill = {"Следующий", "SoftText", ""};
        else
            line.pill = {"● В очереди", "TextMuted", ""};
        line.next = i == position_ + 1;
        lines.push_back(std::move(line));
    }
    return lines;
}

// None at the last item, where no further index exists.
std::optional<size_t> QueueStepwise::NextToSend() const {
    if (AtLast())
        return std::nullopt;
    return position_ + 1;
}

// Moves on only after a delivery, so a failed item stays the next to send. The position advances
// first, because the key to mark is that of the item just sent, not of the one before it.
void QueueStepwise::Sent(RunKeepingStates::States& states, bool delivered) {
    if (!delivered || AtLast())
        return;
    ++position_;
    states[items_[position_].key] = QueueRunRules::kSent;
}

}  // namespace daduz
