/*
 * Exercises the rules of a queue run without a printer or a window: picking entries, asking before
 * a resend, sending, and stepping through a list by hand. Progress lives in one map from entry key
 * to "wait" or "sent" that the test owns. RunKeepingStates marks the keys as waiting, runs the
 * work and puts back what was not sent, while QueueRunRules::Run inside it writes "sent" to the
 * same map. RunToEnd drives each coroutine on a local WorkQueue, so the map and whatever the
 * lambdas capture must outlive that call. Fake sends reach the run in flight through
 * QueueRunControl::Current(), which is null again once the run has ended.
 */
#include "queue/QueueRunRules.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <memory>
#include <optional>
#include <set>
#include <stdexcept>
#include <string>
#include <vector>

#include "core/base/Errors.h"
#include "core/base/Executor.h"
#include "core/base/Task.h"
#include "core/json/StrictJson.h"

namespace daduz {
namespace {

using States = RunKeepingStates::States;

// The title is pasted into the JSON text without escaping, so it must not contain a quote, a
// backslash or a raw control character, or the text would no longer parse as meant.
std::shared_ptr<const JsonValue> Label(const std::string& title) {
    return std::make_shared<const JsonValue>(
        StrictJson::ParseDocument(R"({"id":"L","title":")" + title + R"(","elements":[]})"));
}

// The id doubles as the label's title, which is the name a document entry shows in the stepwise
// list. With no row set, Id() is the id itself, so tests can key their states by "a" or "b".
QueueDaduz Tab(const std::string& id, int64_t pieces, bool warn = false) {
    QueueDaduz entry;
    entry.TabId = id;
    entry.Doc = Label(id);
    entry.Pieces = pieces;
    entry.Warn = warn;
    return entry;
}

// Rows share one tab id and are told apart by their row number: row 4 gets article "A-4" and its
// own Id(). The pieces do not enter the Id(), so RowEntry(4, 3) and RowEntry(4) have the same key.
QueueDaduz RowEntry(int32_t row, int64_t pieces = 1) {
    QueueDaduz entry = Tab("tab1", pieces);
    entry.Row = row;
    entry.Article = "A-" + std::to_string(row);
    return entry;
}

TEST(QueueStartTest, OnlySwitchedOnEntriesWithPiecesAndNoWarningArePrinted) {
    QueueState state;
    const std::vector<QueueDaduz> entries = {Tab("a", 0), Tab("b", 3, true), Tab("c", 2),
                                             Tab("d", 1)};
    // Switches are keyed by Id(), and an entry with no switch counts as on: only "c" is turned off
    // here, and "d" is printable without ever being mentioned.
    state.switches[entries[2].Id()] = false;
    const auto printable = QueueRunRules::Printable(state, entries);
    ASSERT_EQ(printable.size(), 1u);
    EXPECT_EQ(printable[0].Id(), "d");
    // Chosen looks at the switches alone, so "a" with 0 pieces and the warned "b" count along with
    // "d". Printable then drops those two.
    EXPECT_EQ(QueueRunRules::Chosen(state, entries).size(), 3u);

    // Every chosen entry at 0 pieces or warned: nothing to start, and nothing to ask.
    state.switches[entries[3].Id()] = false;
    EXPECT_TRUE(QueueRunRules::Printable(state, entries).empty());
}

TEST(ResendQuestionTest, AllSentIsAConfirmationSomeSentAChoice) {
    // The first number is what was already sent, the second what was not. With nothing unsent
    // there is no "rest" to offer, so the question becomes a plain confirmation and Answer goes by
    // its bool; otherwise it goes by the chosen id.
    const ResendQuestion all = ResendQuestion::For(3, 0);
    EXPECT_TRUE(all.confirm);
    EXPECT_EQ(all.text,
              "Все отмеченные строки уже отправлены на печать (3).\nОтправить их ещё раз?");
    EXPECT_EQ(all.confirmButton, "Напечатать ещё раз");
    EXPECT_EQ(all.Answer(true, std::nullopt), "all");
    EXPECT_EQ(all.Answer(false, std::nullopt), "cancel");

    const ResendQuestion some = ResendQuestion::For(2, 5);
    EXPECT_FALSE(some.confirm);
    EXPECT_EQ(some.title, "Печать");
    EXPECT_EQ(some.text,
              "Часть отмеченных строк уже отправлена: 2.\nНапечатать только неотправленные (5) "
              "или все заново?");
    const std::vector<ResendQuestion::Choice> choices = {
        {"rest", "Только неотправленные"}, {"all", "Все заново"}, {"cancel", "Отмена"}};
    EXPECT_EQ(some.choices, choices);
    // A closed window (no choice) and an unknown id both fall back to "cancel", so an answer that
    // is not understood prints nothing.
    const struct {
        std::optional<std::string> chosen;
        const char* answer;
    } cases[] = {{"rest", "rest"},
                 {"all", "all"},
                 {"cancel", "cancel"},
                 {std::nullopt, "cancel"},
                 {"other", "cancel"}};
    for (const auto& c : cases)
        EXPECT_EQ(some.Answer(false, c.chosen), c.answer) << c.chosen.value_or("(closed)");
}

TEST(RunKeepingStatesTest, NotDeliveredKeysGetTheirEarlierStatesBack) {
    States states = {{"a", "sent"}, {"other", "sent"}};
    // "a" is named twice on purpose. If its second mention were remembered too, the state kept
    // would be "wait", and End would leave the key waiting instead of restoring "sent".
    const auto remembered = RunKeepingStates::Begin(states, {"a", "b", "a"});
    EXPECT_EQ(states, (States{{"a", "wait"}, {"b", "wait"}, {"other", "sent"}}));
    // "b" had no state before the run, so putting it back means erasing its key, not storing an
    // empty state. "other" was never named and is left alone throughout.
    RunKeepingStates::End(states, remembered);
    EXPECT_EQ(states, (States{{"a", "sent"}, {"other", "sent"}}));
}

// A run of many keys keeps and puts back their states a part at a time: every key waits
// before the run's work begins, a key named again past the first part comes back with its
// state, and what the run sent stays sent.
TEST(RunKeepingStatesTest, ALongRunKeepsEveryStateAndPutsEachBack) {
    std::vector<std::string> keys;
    for (int i = 0; i < 40'000; ++i)
        keys.push_back("k" + std::to_string(i));
    // The repeat sits at the very end, far from the first "k1", so a check for duplicates limited
    // to one part would remember "wait" as its earlier state.
    keys.push_back("k1");
    States states = {{"k1", "sent"}, {"k30000", "sent"}, {"other", "sent"}};
    int refreshes = 0;
    bool waited = false;
    WorkQueue queue;
    RunToEnd(queue, RunKeepingStates::Run(
                        states, keys,
                        [&]() -> Task<void> {
                            // 40'001 is the 40'000 distinct keys plus "other"; the repeated "k1"
                            // adds no entry to the map.
                            waited = states.size() == 40'001 &&
                                     std::all_of(keys.begin(), keys.end(), [&](const std::string& key) {
                                         return states.at(key) == "wait";
                                     });
                            // Stands for a delivery during the run. "k5" had no earlier state, yet
                            // it must survive the restore: only keys still at "wait" are put back.
                            states["k5"] = "sent";
                            co_return;
                        },
                        [&] { ++refreshes; }));
    EXPECT_TRUE(waited);
    EXPECT_EQ(states, (States{{"k1", "sent"}, {"k5", "sent"}, {"k30000", "sent"}, {"other", "sent"}}));
    // Two refreshes for the whole run, not one for each key or part.
    EXPECT_EQ(refreshes, 2);

    // Pressed again over the same keys, all of them sent: each waits, and each comes back.
    States again;
    for (const std::string& key : keys)
        again[key] = "sent";
    const States before = again;
    waited = false;
    // The empty function as the last argument shows that a run may go without a refresh callback.
    RunToEnd(queue, RunKeepingStates::Run(
                        again, keys,
                        [&]() -> Task<void> {
                            waited = again.size() == before.size() &&
                                     std::all_of(keys.begin(), keys.end(), [&](const std::string& key) {
                                         return again.at(key) == "wait";
                                     });
                            co_return;
                        },
                        {}));
    EXPECT_TRUE(waited);
    EXPECT_EQ(again, before);
}

// Rows 0, 7, 14 and so on get 0 pieces, which scatters unprintable entries through the whole list
// and makes the very first entry one of them.
std::vector<QueueDaduz> Rows(int32_t count) {
    std::vector<QueueDaduz> rows;
    for (int32_t r = 0; r < count; ++r)
        rows.push_back(RowEntry(r, r % 7 == 0 ? 0 : 1));
    return rows;
}

// Keeps the entries' order, so comparing two results checks the order as well as the content.
std::vector<int32_t> RowsOf(const std::vector<QueueDaduz>& entries) {
    std::vector<int32_t> rows;
    for (const QueueDaduz& entry : entries)
        rows.push_back(entry.Row);
    return rows;
}

// The expected answer, computed in one pass with the same CanPrepare() test that the copy under
// test is given.
std::vector<int32_t> PrintableRows(const std::vector<QueueDaduz>& entries) {
    std::vector<int32_t> rows;
    for (const QueueDaduz& entry : entries)
        if (entry.CanPrepare())
            rows.push_back(entry.Row);
    return rows;
}

// The print button's copy of a long queue, which its screen may rebuild between parts.
TEST(QueueStartTest, ThePrintableEntriesAreCopiedFromTheQueueAsItLastStood) {
    const auto printable = [](const QueueDaduz& entry) { return entry.CanPrepare(); };
    struct Case {
        const char* name;
        int rebuilds;    // the queue rebuilt at each of the first this many parts' ends
        bool goes;       // the screen goes away at the second part
    };
    for (const Case& c : {Case{"left alone", 0, false}, Case{"rebuilt once", 1, false},
                          Case{"rebuilt at every part", 100, false}, Case{"gone", 0, true}}) {
        SCOPED_TRACE(c.name);
        std::vector<QueueDaduz> queue = Rows(40'000);
        uint64_t build = 0;
        int asked = 0;
        // The copy asks for the queue again after it has let other work run, and a null answer
        // means the queue no longer exists. The first call is left undisturbed, so changes start
        // from the second, between parts.
        auto entries = [&]() -> const std::vector<QueueDaduz>* {
            if (asked++ > 0) {
                if (c.goes)
                    return nullptr;
                // Each rebuild zeroes a row near the front: row 1, then 2, then 3. Those rows
                // belong to the part already copied, so a copy that merely went on from where it
                // stood would still hold row 1 and fail the comparison below.
                if (build < static_cast<uint64_t>(c.rebuilds)) {
                    // Another switch turned off: the queue as it now stands drops a row.
                    queue[static_cast<size_t>(1 + build)].Pieces = 0;
                    ++build;
                }
            }
            return &queue;
        };
        WorkQueue work;
        // The build number is what gives a rebuild away here: the vector keeps its address and its
        // size, and only the pieces inside it change.
        const std::optional<std::vector<QueueDaduz>> copied = RunToEnd(
            work, QueueRunRules::CopyPrintable(entries, [&] { return build; }, printable));
        if (c.goes) {
            EXPECT_FALSE(copied);
            continue;
        }
        ASSERT_TRUE(copied);
        // The expectation is read from the queue after the run, with its rebuilds applied, so a
        // copy of the queue as it first stood does not pass.
        EXPECT_EQ(RowsOf(*copied), PrintableRows(queue));
    }
}

// The question before printing again over a long run, its states read a part at a time.
TEST(QueueStartTest, TheResendQuestionCountsWhatWasSentAndKeepsWhatTheAnswerChose) {
    std::vector<QueueDaduz> entries;
    for (int32_t r = 0; r < 20'000; ++r)
        entries.push_back(RowEntry(r));
    // Two of the 20'000 entries are sent, far apart in the list. Row 5 is only waiting and counts
    // as unsent, and "tab9" matches no entry and must not be counted, which gives 2 sent and
    // 19'998 others.
    const States sentTwo = {{entries[3].Id(), "sent"},
                            {entries[18'000].Id(), "sent"},
                            {entries[5].Id(), "wait"},
                            {"tab9", "sent"}};
    std::vector<int32_t> all = RowsOf(entries);
    std::vector<int32_t> rest = all;
    // std::erase removes by value; since each row number equals its index, this drops exactly the
    // two entries marked as sent above.
    std::erase(rest, 3);
    std::erase(rest, 18'000);
    struct Case {
        const char* name;
        States states;
        std::string answer;
        bool statesGo;  // the screen goes away while the question is shown
        bool asked;
        // Rows expected to go out; nullopt means the run is called off, which differs from an
        // empty list.
        std::optional<std::vector<int32_t>> sent;
    };
    const std::vector<Case> cases = {
        {"nothing kept", {}, "all", false, false, all},
        {"only waiting", {{entries[5].Id(), "wait"}}, "all", false, false, all},
        {"all", sentTwo, "all", false, true, all},
        {"the rest", sentTwo, "rest", false, true, rest},
        {"cancelled", sentTwo, "cancel", false, true, std::nullopt},
        {"the screen went away", sentTwo, "all", true, true, std::nullopt},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        States states = c.states;
        bool gone = false;
        std::optional<std::pair<int64_t, int64_t>> asked;
        WorkQueue work;
        // The states are fetched through a function because the screen that owns them may vanish
        // while the question is open. A null result after that calls the run off, even though the
        // answer was "all".
        const std::optional<std::vector<QueueDaduz>> chosen = RunToEnd(
            work, QueueRunRules::AskBeforeResend(
                      entries, [&]() -> const States* { return gone ? nullptr : &states; },
                      [&](int64_t sent, int64_t others) -> Task<std::string> {
                          asked.emplace(sent, others);
                          // The screen goes only once the question is being asked, so the counting
                          // before it still sees live states and the question is recorded as
                          // asked.
                          gone = c.statesGo;
                          co_return c.answer;
                      }));
        EXPECT_EQ(asked.has_value(), c.asked);
        if (c.asked)
            EXPECT_EQ(*asked, std::make_pair(int64_t{2}, int64_t{19'998}));
        ASSERT_EQ(chosen.has_value(), c.sent.has_value());
        if (chosen)
            EXPECT_EQ(RowsOf(*chosen), *c.sent);
    }
}

// Sends that answer in turn; records which entries were handed over and with what rows.
struct Sender {
    // Answer for each send by its position; sends past the end count as delivered, so a default
    // Sender accepts everything.
    std::vector<bool> answers;
    std::vector<std::string> sent;
    std::vector<std::optional<std::set<int32_t>>> rows;
    // The second send throws after it was recorded, so `sent` still lists it.
    bool failSecond = false;

    // The coroutine reads its captured pointer from the function object, not from a copy in its
    // own frame. Both the returned Send and this Sender must therefore stay alive until the task
    // has ended.
    QueueRunRules::Send Fn() {
        // By value: the flow starts when awaited, after the call's own arguments are gone.
        return [this](const QueueDaduz& entry, std::optional<std::set<int32_t>> r) -> Task<bool> {
            const size_t n = sent.size();
            sent.push_back(entry.Id());
            rows.push_back(r);
            if (failSecond && n == 1)
                throw InvalidDataError("Данные изменились. Повторите действие");
            co_return n < answers.size() ? answers[n] : true;
        };
    }
};

// Runs the entries as the print button would: the keeper marks and restores the keys, the run
// inside it sends. Both report to the same refresh counter, and a failure of a send passes through
// to the caller after the states are restored.
void RunAll(States& states, const std::string& source, const std::vector<QueueDaduz>& entries,
            Sender& sender, int* refreshes = nullptr) {
    WorkQueue queue;
    std::vector<std::string> keys;
    for (const QueueDaduz& entry : entries)
        keys.push_back(entry.Id());
    auto refresh = [refreshes] {
        if (refreshes)
            ++*refreshes;
    };
    RunToEnd(
        queue,
        RunKeepingStates::Run(
            states, keys,
            [&]() {
                return QueueRunRules::Run(states, source,
                                          std::make_shared<const std::vector<QueueDaduz>>(entries),
                                          sender.Fn(), refresh);
            },
            refresh));
}

TEST(QueueRunTest, SecondOfThreeNotDeliveredStopsTheRunAndPutsStatesBack) {
    const std::vector<QueueDaduz> entries = {Tab("a", 1), Tab("b", 1), Tab("c", 1)};
    States states = {{"c", "sent"}};
    Sender sender{{true, false, true}};
    int refreshes = 0;
    RunAll(states, "tabs", entries, sender, &refreshes);
    EXPECT_EQ(sender.sent, (std::vector<std::string>{"a", "b"}));
    // "a" was delivered and stays sent. "b" was refused and had no earlier state, so its key is
    // gone; "c" was never handed over and gets its old "sent" back.
    EXPECT_EQ(states, (States{{"a", "sent"}, {"c", "sent"}}));
    EXPECT_GE(refreshes, 3);
}

TEST(QueueRunTest, AFailedSendPutsStatesBackAndReachesTheCaller) {
    const std::vector<QueueDaduz> entries = {Tab("a", 1), Tab("b", 1), Tab("c", 1)};
    States states = {{"b", "sent"}};
    Sender sender{{true, true, true}};
    sender.failSecond = true;
    EXPECT_THROW(RunAll(states, "tabs", entries, sender), InvalidDataError);
    // The restore happens although the send threw: "b" returns to the "sent" it had before the
    // run, and "c", never reached, is erased.
    EXPECT_EQ(states, (States{{"a", "sent"}, {"b", "sent"}}));
    EXPECT_EQ(sender.sent.size(), 2u);
}

TEST(QueueRunTest, RowsOfOneTableGoAsOneJobTabsOneJobEach) {
    const std::vector<QueueDaduz> rows = {RowEntry(4), RowEntry(1), RowEntry(7)};
    const auto one = QueueRunRules::Sends("S1", rows);
    ASSERT_EQ(one.size(), 1u);
    // One entry stands for the whole job, `rows` names the table rows to print in ascending order,
    // and `marks` holds the indexes of the entries to mark as sent once the job is delivered.
    EXPECT_EQ(one[0].entry, 0u);
    EXPECT_EQ(one[0].rows, (std::set<int32_t>{1, 4, 7}));
    EXPECT_EQ(one[0].marks, (std::vector<size_t>{0, 1, 2}));

    // The same rows under "tabs", or a mix with a document entry, go one by one.
    EXPECT_EQ(QueueRunRules::Sends("tabs", rows).size(), 3u);
    const std::vector<QueueDaduz> mixed = {RowEntry(4), Tab("b", 1)};
    const auto each = QueueRunRules::Sends("S1", mixed);
    ASSERT_EQ(each.size(), 2u);
    // A document entry has no rows to name, so its send carries nullopt rather than an empty set.
    EXPECT_FALSE(each[1].rows);
    EXPECT_TRUE(QueueRunRules::Sends("S1", {}).empty());

    States states;
    Sender sender;
    RunAll(states, "S1", rows, sender);
    EXPECT_EQ(sender.sent.size(), 1u);
    EXPECT_EQ(states.size(), 3u);
    for (const QueueDaduz& entry : rows)
        EXPECT_EQ(states[entry.Id()], "sent");

    // A table's many rows go as one job too, every row in it and every row sent after.
    const std::vector<QueueDaduz> many = Rows(9'000);
    States manyStates;
    Sender all;
    RunAll(manyStates, "S1", many, all);
    ASSERT_EQ(all.sent.size(), 1u);
    ASSERT_TRUE(all.rows[0]);
    // The run does not filter: the rows with 0 pieces made by Rows() are handed over and marked
    // too. Leaving them out is the job of Printable or CopyPrintable beforehand.
    EXPECT_EQ(all.rows[0]->size(), many.size());
    EXPECT_EQ(*all.rows[0]->rbegin(), 8'999);
    EXPECT_EQ(manyStates.size(), many.size());
    EXPECT_TRUE(std::all_of(many.begin(), many.end(), [&](const QueueDaduz& entry) {
        return manyStates[entry.Id()] == "sent";
    }));

    // The one job refused: none of the rows is sent.
    States refused;
    Sender no{{false}};
    RunAll(refused, "S1", rows, no);
    EXPECT_TRUE(refused.empty());
}

TEST(QueueRunTest, RowsWhollyHandedFollowTheJobsLayout) {
    using Laid = QueueRunReport::Laid;
    // Rows 5, 2 and 9 with 2, 3 and 1 copies, in the job's (not the rows') order.
    const std::vector<Laid> laid = {{5, 2}, {2, 3}, {9, 1}};
    struct Case {
        int64_t handed;
        std::set<int32_t> whole;
    } cases[] = {
        {0, {}}, {1, {}}, {2, {5}}, {4, {5}}, {5, {5, 2}}, {6, {5, 2, 9}}, {60, {5, 2, 9}},
    };
    for (const Case& c : cases)
        EXPECT_EQ(QueueRunReport::WhollyHanded(laid, c.handed), c.whole) << c.handed;
    // A row laid out twice (a repeated run) is whole only when both of its places are; a
    // row without labels proves nothing.
    const std::vector<Laid> twice = {{1, 1}, {2, 1}, {1, 1}, {3, 0}};
    EXPECT_EQ(QueueRunReport::WhollyHanded(twice, 2), (std::set<int32_t>{2}));
    EXPECT_EQ(QueueRunReport::WhollyHanded(twice, 3), (std::set<int32_t>{1, 2}));
}

// A table's one job that reports its layout and stops after `handed` labels.
struct CutShort {
    std::vector<QueueRunReport::Laid> laid;
    int64_t handed = 0;
    bool report = true;
    bool fails = false;  // the delivery ends in a failure instead of a refusal
    int sends = 0;

    QueueRunRules::Send Fn() {
        return [this](const QueueDaduz&, std::optional<std::set<int32_t>>) -> Task<bool> {
            ++sends;
            // The current run is how a delivery passes on its progress, since the Send itself
            // returns only a bool.
            QueueRunControl* run = QueueRunControl::Current();
            if (run != nullptr && report) {
                run->Report()->laid = laid;
                run->Report()->handed = handed;
            }
            // Thrown after the report is filled in, so the run can still mark the rows that were
            // completed before the failure.
            if (fails)
                throw IoError("связь с принтером прервалась");
            co_return false;
        };
    }
};

TEST(QueueRunTest, ATableJobCutShortMarksTheRowsThePrinterTookWhole) {
    // Rows 0..4, printed as 0, 1, 2, 3, 4 with 2 copies each; row 3 was sent before.
    std::vector<QueueDaduz> rows;
    for (int32_t r = 0; r < 5; ++r)
        rows.push_back(RowEntry(r, 2));
    // With 2 copies a row, 5 labels cover rows 0 and 1 and half of row 2; 9 cover rows 0 to 3 and
    // half of row 4. Row 3 appears in each expected set because it was sent before the run. Where
    // nothing is reported, the 6 labels stay unknown and no row is credited.
    struct Case {
        const char* name;
        int64_t handed;
        bool report;
        std::set<size_t> sent;
        bool fails = false;
    } cases[] = {
        {"nothing went", 0, true, {3}},
        {"two rows and half of the third", 5, true, {0, 1, 3}},
        {"all but the last label", 9, true, {0, 1, 2, 3}},
        {"the delivery told nothing", 6, false, {3}},
        {"two rows, then the delivery failed", 4, true, {0, 1, 3}, true},
    };
    for (const Case& c : cases) {
        std::vector<QueueRunReport::Laid> laid;
        for (int32_t r = 0; r < 5; ++r)
            laid.push_back({r, 2});
        CutShort job{laid, c.handed, c.report, c.fails};
        States states;
        states[rows[3].Id()] = "sent";
        WorkQueue queue;
        std::vector<std::string> keys;
        for (const QueueDaduz& entry : rows)
            keys.push_back(entry.Id());
        const auto run = [&] {
            RunToEnd(queue, RunKeepingStates::Run(
                                states, keys,
                                [&]() {
                                    return QueueRunRules::Run(
                                        states, "S1",
                                        std::make_shared<const std::vector<QueueDaduz>>(rows),
                                        job.Fn(), {});
                                },
                                {}));
        };
        if (c.fails)
            EXPECT_THROW(run(), IoError) << c.name;
        else
            run();
        // A table's rows go out in one job, and a job cut short is not tried again for the
        // remaining rows.
        EXPECT_EQ(job.sends, 1) << c.name;
        States expected;
        for (const size_t r : c.sent)
            expected[rows[r].Id()] = "sent";
        EXPECT_EQ(states, expected) << c.name;
    }
    // The current run is cleared even when the last case ended in an exception, so a later send
    // cannot reach a finished run.
    EXPECT_EQ(QueueRunControl::Current(), nullptr);
}

TEST(QueueRunTest, AStopEndsTheRunAfterTheJobInFlight) {
    const std::vector<QueueDaduz> entries = {Tab("a", 1), Tab("b", 1), Tab("c", 1)};
    States states = {{"c", "sent"}};
    std::vector<std::string> sent;
    int told = 0;
    const std::function<void()> onStop = [&told] { ++told; };
    // The seller stops while the first job goes out: it is delivered, nothing after it is sent.
    QueueRunRules::Send send = [&](const QueueDaduz& entry,
                                   std::optional<std::set<int32_t>>) -> Task<bool> {
        sent.push_back(entry.Id());
        QueueRunControl* run = QueueRunControl::Current();
        if (run != nullptr) {
            // The callback has to be set before RequestStop, which calls it; `told` being 1 shows
            // that it fires once.
            run->stopped = onStop;
            run->RequestStop();
        }
        // The stop does not undo the job in flight: it returns true, so "a" is marked as sent and
        // the run ends before "b".
        co_return true;
    };
    WorkQueue queue;
    RunToEnd(queue, RunKeepingStates::Run(
                        states, std::vector<std::string>{"a", "b", "c"},
                        [&]() {
                            return QueueRunRules::Run(
                                states, "tabs",
                                std::make_shared<const std::vector<QueueDaduz>>(entries), send, {});
                        },
                        {}));
    EXPECT_EQ(sent, (std::vector<std::string>{"a"}));
    EXPECT_EQ(states, (States{{"a", "sent"}, {"c", "sent"}}));
    EXPECT_EQ(told, 1);
    EXPECT_EQ(QueueRunControl::Current(), nullptr);
}

// The run's first job asks its questions before anything goes out: the screen is not
// refreshed to offer the stop until the delivery tells that its labels begin to go out, and
// a job refused at its questions never offers it.
TEST(QueueRunTest, TheStopIsOfferedOnlyOnceTheLabelsBeginToGoOut) {
    // Outside a run there is nobody to tell, and Beginning() gives an empty function, so a caller
    // must test it before calling.
    EXPECT_FALSE(QueueRunControl::Beginning());
    struct Case {
        const char* name;
        bool begins;  // the first job's questions answered
        bool delivered;
        std::vector<std::string> sent;
    } cases[] = {
        {"the questions answered", true, true, {"a", "b"}},
        {"the first job refused at its questions", false, false, {"a"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const std::vector<QueueDaduz> entries = {Tab("a", 1), Tab("b", 1)};
        States states;
        int refreshes = 0;
        struct Seen {
            int before = -1;  // refreshes when the send was handed over
            bool begunBefore = true;
            bool begunAfter = false;
        };
        std::vector<Seen> seen;
        std::vector<std::string> sent;
        // Kept beyond the run on purpose, to call it once the run is over. It stays empty when the
        // first job is refused.
        std::function<void()> late;
        QueueRunRules::Send send = [&](const QueueDaduz& entry,
                                       std::optional<std::set<int32_t>>) -> Task<bool> {
            sent.push_back(entry.Id());
            QueueRunControl* run = QueueRunControl::Current();
            Seen now;
            now.before = refreshes;
            now.begunBefore = run != nullptr && run->Begun();
            if (c.begins) {
                // Told for every job; the screen is refreshed for the first only.
                late = QueueRunControl::Beginning();
                late();
                late();
            }
            now.begunAfter = run != nullptr && run->Begun();
            seen.push_back(now);
            co_return c.delivered;
        };
        WorkQueue queue;
        // Run is called without RunKeepingStates around it, so the refreshes counted come from the
        // run alone and exact numbers can be expected.
        RunToEnd(queue, QueueRunRules::Run(states, "tabs",
                                           std::make_shared<const std::vector<QueueDaduz>>(entries),
                                           send, [&refreshes] { ++refreshes; }));
        EXPECT_EQ(sent, c.sent);
        ASSERT_FALSE(seen.empty());
        // Nothing offered the stop while the first job's questions were asked.
        EXPECT_EQ(seen[0].before, 0);
        EXPECT_FALSE(seen[0].begunBefore);
        EXPECT_EQ(seen[0].begunAfter, c.begins);
        if (seen.size() > 1) {
            EXPECT_TRUE(seen[1].begunBefore);
            // One refresh offered the stop, one followed the first job.
            EXPECT_EQ(seen[1].before, 2);
        }
        // A delivery that outlives its run tells nobody.
        const int ended = refreshes;
        if (late)
            late();
        EXPECT_EQ(refreshes, ended);
        EXPECT_EQ(QueueRunControl::Current(), nullptr);
    }
}

// Item i has i + 1 pieces, so the first one reads "1 шт.".
std::vector<QueueStepwise::Item> Items(size_t n) {
    std::vector<QueueStepwise::Item> items;
    for (size_t i = 0; i < n; ++i)
        items.push_back({"k" + std::to_string(i), "Товар " + std::to_string(i), int64_t(i + 1)});
    return items;
}

TEST(QueueStepwiseTest, OneItemOpensDoneWithoutCancel) {
    // The window takes the first item as sent already: it opens at position 0 with the next item
    // after it, and with a single item there is nothing left to send or cancel.
    States states = {{"k0", "sent"}};
    const QueueStepwise one(Items(1));
    EXPECT_EQ(one.GoCaption(), "Готово");
    EXPECT_FALSE(one.CancelVisible());
    EXPECT_FALSE(one.NextToSend());
    EXPECT_EQ(one.Lines(states)[0].pill, (QueuePill{"● Отправлено", "OkText", "ok"}));
    // From 1 to 10 items the height grows by 432, or 48 for each of the nine more. An eleventh
    // would make 678, but the height stops at 640.
    EXPECT_EQ(QueueStepwise::Height(1), 198);
    EXPECT_EQ(QueueStepwise::Height(10), 630);
    EXPECT_EQ(QueueStepwise::Height(11), 640);
}

TEST(QueueStepwiseTest, ThreeItemsStepThroughToDone) {
    States states = {{"k0", "sent"}};
    QueueStepwise window(Items(3));
    auto lines = window.Lines(states);
    EXPECT_EQ(lines[0].number, "1.");
    EXPECT_EQ(lines[0].text, "Товар 0 · 1 шт.");
    EXPECT_EQ(lines[1].pill, (QueuePill{"Следующий", "SoftText", ""}));
    EXPECT_TRUE(lines[1].next);
    EXPECT_EQ(lines[2].pill, (QueuePill{"● В очереди", "TextMuted", ""}));
    EXPECT_EQ(window.GoCaption(), "Продолжить");
    EXPECT_TRUE(window.CancelVisible());

    // A send that was not delivered leaves the window where it was.
    ASSERT_EQ(window.NextToSend(), 1u);
    window.Sent(states, false);
    EXPECT_EQ(window.Position(), 0u);
    // A delivered send both writes "sent" under the next item's key and moves the position on, so
    // the caller must not mark the key itself.
    window.Sent(states, true);
    EXPECT_EQ(states["k1"], "sent");
    EXPECT_EQ(window.GoCaption(), "Продолжить");
    window.Sent(states, true);
    EXPECT_EQ(window.GoCaption(), "Готово");
    EXPECT_FALSE(window.CancelVisible());
    EXPECT_EQ(window.Lines(states)[2].pill.text, "● Отправлено");
}

TEST(QueueStepwiseTest, ClosedAfterTwoOfFiveKeepsTwoSent) {
    States states = {{"k4", "sent"}};
    std::vector<std::string> keys;
    for (const auto& item : Items(5))
        keys.push_back(item.key);
    const auto remembered = RunKeepingStates::Begin(states, keys);
    QueueStepwise window(Items(5));
    // This must follow Begin, which would otherwise turn it into "wait" and remember "sent" as its
    // earlier state.
    states["k0"] = "sent";  // sent before the window opened
    window.Sent(states, true);
    // "k2" and "k3" are still waiting and had no state before, so they are erased; "k4" was not
    // reached either but returns to its earlier "sent".
    RunKeepingStates::End(states, remembered);  // closed here
    EXPECT_EQ(states, (States{{"k0", "sent"}, {"k1", "sent"}, {"k4", "sent"}}));
}

TEST(QueueStepwiseTest, NamesFromFilesShowAsOnePlainCutLine) {
    // A row entry shows its article, a document entry its label's title.
    const auto fromEntries = QueueStepwise::ItemsOf({RowEntry(4, 3), Tab("Сыр\u202E", 2)});
    ASSERT_EQ(fromEntries.size(), 2u);
    EXPECT_EQ(fromEntries[0].key, RowEntry(4).Id());
    EXPECT_EQ(QueueStepwise(fromEntries).Lines({})[0].text, "A-4 · 3 шт.");
    EXPECT_EQ(QueueStepwise(fromEntries).Lines({})[1].text, "Сыр\uFFFD · 2 шт.");

    std::vector<QueueStepwise::Item> items = {{"a", "Чай\u202Eтов\nар\x01", 2},
                                              {"b", std::string(200, 'x'), 1}};
    // The direction override, the line break and the control character are each replaced one for
    // one by U+FFFD, so a name from a file cannot reorder or break the line.
    const auto lines = QueueStepwise(items).Lines({});
    EXPECT_EQ(lines[0].text, "Чай\uFFFDтов\uFFFDар\uFFFD · 2 шт.");
    // The limit applies to the name alone: the ellipsis and the piece count are added after the
    // cut, so the number of labels stays visible however long the name is.
    EXPECT_EQ(lines[1].text, std::string(QueueStepwise::kNameLimit, 'x') + "… · 1 шт.");
}

}  // namespace
}  // namespace daduz
