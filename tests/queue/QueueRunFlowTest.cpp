/*
 * Drives the coroutines of QueueRunFlow (start, stepwise run, preparation, reprint and send)
 * through hooks that log their calls, and compares the logs to fix which steps happen and in what
 * order. A scenario sets fields on a recorder, runs the coroutine to its end on a local WorkQueue
 * and reads the log. The hooks hold a pointer to the recorder, so it has to outlive the run, and a
 * failure that a flow does not handle comes out of RunToEnd as an exception. The send tests use
 * real PreparedLabels made from a label file, with the counters in a temporary directory.
 */
#include "queue/QueueRunFlow.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>

#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "codes/FieldCounterStore.h"
#include "codes/FieldNumbering.h"
#include "core/base/Errors.h"
#include "core/base/Executor.h"
#include "core/culture/PrintClock.h"
#include "core/json/StrictJson.h"
#include "queue/QueueRunRules.h"

namespace daduz {
namespace {

// The id is also the document's title, so the tests need only one name per entry. It is spliced
// into the JSON text as it is and must not contain quotes or backslashes.
QueueDaduz Tab(const std::string& id, int64_t pieces, bool warn = false) {
    QueueDaduz entry;
    entry.TabId = id;
    entry.Doc = std::make_shared<const JsonValue>(
        StrictJson::ParseDocument(R"({"id":"L","title":")" + id + R"(","elements":[]})"));
    entry.Pieces = pieces;
    entry.Warn = warn;
    return entry;
}

// Records what the start did, in order.
struct Start {
    std::vector<std::string> log;
    bool loading = false;
    // When set, the start throws InvalidDataError with exactly this text.
    std::optional<std::string> conflict;
    bool cancelAsk = false;
    // An answer of false and a throw are different ways out: after false no clean-up is logged,
    // after a throw it is.
    bool prepared = true;
    bool prepareFails = false;
    bool runFails = false;

    QueueRunFlow::StartHooks Hooks() {
        QueueRunFlow::StartHooks hooks;
        hooks.sourcesLoading = [this] { return loading; };
        hooks.conflict = [this](const std::vector<QueueDaduz>&) { return conflict; };
        hooks.askBeforeResend =
            [this](
                std::vector<QueueDaduz> entries) -> Task<std::optional<std::vector<QueueDaduz>>> {
            // The count is taken after entries with no pieces or with a warning were dropped, so
            // it can be lower than the number passed to Run.
            log.push_back("ask " + std::to_string(entries.size()));
            if (cancelAsk)
                co_return std::nullopt;
            co_return entries;
        };
        hooks.prepare = [this](QueueRunRules::Entries) -> Task<bool> {
            log.push_back("prepare");
            if (prepareFails)
                throw InvalidDataError("Слишком много этикеток");
            co_return prepared;
        };
        hooks.beginRun = [this] { log.push_back("begin"); };
        hooks.run = [this](QueueRunRules::Entries entries) -> Task<void> {
            log.push_back("run " + std::to_string(entries->size()));
            if (runFails)
                throw InvalidDataError("Данные изменились. Повторите действие");
            co_return;
        };
        hooks.cleanUp = [this] { log.push_back("clean"); };
        return hooks;
    }
    void Run(const std::vector<QueueDaduz>& entries, const QueueState& state = {}) {
        WorkQueue queue;
        // RunToEnd finishes the coroutine within this expression, so the entries, the state and
        // the temporary hooks all live as long as the run needs them.
        RunToEnd(queue, QueueRunFlow::Start(state, entries, Hooks()));
    }
};

using Log = std::vector<std::string>;

TEST(QueueStartFlowTest, NothingToPrintStartsNothingAndAsksNothing) {
    // In the first case the second entry has 2 pieces, but its warning excludes it just as a count
    // of 0 excludes the first. In the last case the entry is printable and only the loading flag
    // holds the start back.
    const struct {
        const char* name;
        std::vector<QueueDaduz> entries;
        bool loading;
    } cases[] = {
        {"all at 0 or warned", {Tab("a", 0), Tab("b", 2, true)}, false},
        {"no entries", {}, false},
        {"sources loading", {Tab("a", 2)}, true},
    };
    for (const auto& c : cases) {
        Start start;
        start.loading = c.loading;
        start.Run(c.entries);
        EXPECT_EQ(start.log, Log{}) << c.name;
    }
}

TEST(QueueStartFlowTest, AJoinConflictFailsBeforeAnythingIsAsked) {
    Start start;
    start.conflict = "Строка 3: несколько строк с артикулом A-1";
    try {
        // The entry is printable, so only the conflict can stop this start.
        start.Run({Tab("a", 2)});
        ADD_FAILURE() << "the conflict did not stop the start";
    } catch (const InvalidDataError& e) {
        EXPECT_STREQ(e.what(), "Строка 3: несколько строк с артикулом A-1");
    }
    EXPECT_EQ(start.log, Log{});
}

TEST(QueueStartFlowTest, CleanUpFollowsEveryWayOutOfAPreparedRun) {
    Start ok;
    // b has 0 pieces, so two of the three entries are asked about and run.
    ok.Run({Tab("a", 2), Tab("b", 0), Tab("c", 1)});
    EXPECT_EQ(ok.log, (Log{"ask 2", "prepare", "begin", "run 2", "clean"}));

    Start cancelled;
    cancelled.cancelAsk = true;
    cancelled.Run({Tab("a", 2)});
    EXPECT_EQ(cancelled.log, (Log{"ask 1"}));

    Start notReady;
    // The preparation ends here without begin or clean. The throwing preparation below is followed
    // by clean although begin was never reached.
    notReady.prepared = false;
    notReady.Run({Tab("a", 2)});
    EXPECT_EQ(notReady.log, (Log{"ask 1", "prepare"}));

    Start tooMany;
    tooMany.prepareFails = true;
    EXPECT_THROW(tooMany.Run({Tab("a", 2)}), InvalidDataError);
    EXPECT_EQ(tooMany.log, (Log{"ask 1", "prepare", "clean"}));

    Start failed;
    // The run's own failure still reaches the caller, and clean is logged before it does.
    failed.runFails = true;
    EXPECT_THROW(failed.Run({Tab("a", 2)}), InvalidDataError);
    EXPECT_EQ(failed.log, (Log{"ask 1", "prepare", "begin", "run 1", "clean"}));
}

TEST(QueueStepwiseFlowTest, TheFirstGoesAtOnceTheRestOnEachGo) {
    const std::vector<QueueStepwise::Item> items = {
        {"a", "Чай", 2}, {"b", "Кофе", 1}, {"c", "Сок", 3}};
    std::vector<size_t> sent;
    // Results by attempt, not by item: a goes through, b is refused and then goes through, c goes
    // through, which gives the sends 0, 1, 1, 2. The number of sends so far is the index, so the
    // vector needs an element for each expected send.
    std::vector<bool> answers = {true, false, true, true};
    auto send = [&](size_t index) -> Task<bool> {
        const bool ok = answers[sent.size()];
        sent.push_back(index);
        co_return ok;
    };
    RunKeepingStates::States states;
    Log presses;
    auto open = [&](QueueStepwise& window) -> Task<void> {
        // The window opens only after the first item was delivered, so its line already shows as
        // sent.
        EXPECT_EQ(window.Lines(states)[0].pill.text, "● Отправлено");
        // The first go is not delivered and stays on the second item; then two more close.
        for (int press = 0; press < 4; ++press) {
            // Go returns true when the window is to close. Press 1 is refused and press 2 delivers
            // b, both leaving "Продолжить"; press 3 delivers c and the caption becomes "Готово";
            // press 4 sends nothing and closes.
            const bool closes = co_await QueueRunFlow::Go(window, send, states, {});
            presses.push_back(closes ? "close" : window.GoCaption());
            if (closes)
                break;
        }
    };
    WorkQueue queue;
    RunToEnd(queue, QueueRunFlow::Stepwise(items, send, states, {}, open));
    EXPECT_EQ(sent, (std::vector<size_t>{0, 1, 1, 2}));
    EXPECT_EQ(presses, (Log{"Продолжить", "Продолжить", "Готово", "close"}));
    // The refused attempt leaves no mark: b ends as sent, like the others.
    EXPECT_EQ(states, (RunKeepingStates::States{{"a", "sent"}, {"b", "sent"}, {"c", "sent"}}));

    // The first not delivered: no window.
    answers = {false};
    // The size of sent picks the answer, so it has to be empty for answers[0] to be read again.
    sent.clear();
    states.clear();
    bool opened = false;
    RunToEnd(queue,
             QueueRunFlow::Stepwise(items, send, states, {}, [&](QueueStepwise&) -> Task<void> {
                 opened = true;
                 co_return;
             }));
    EXPECT_FALSE(opened);
    EXPECT_TRUE(states.empty());
}

struct Preparation {
    std::vector<std::string> log;
    // What successive reads of the version return; the last value repeats once they run out. Equal
    // values mean unchanged tables, while {"v1", "v2"} means they were rewritten while the
    // preparation was under way.
    std::vector<std::string> versions = {"v1", "v1"};
    size_t read = 0;
    bool refreshed = true;
    // Whether the snapshot lacks codes; only then is the confirmation asked for.
    bool lacking = false;
    bool confirmed = true;

    bool Run() {
        QueueRunFlow::PrepareHooks hooks;
        hooks.version = [this] { return versions[std::min(read++, versions.size() - 1)]; };
        hooks.refreshTables = [this]() -> Task<bool> { co_return refreshed; };
        hooks.snapshotLacksCodes = [this]() -> Task<bool> {
            log.push_back("snapshot");
            co_return lacking;
        };
        hooks.confirmNumbers = [this]() -> Task<bool> {
            log.push_back("confirm");
            co_return confirmed;
        };
        hooks.accept = [this] { log.push_back("accept"); };
        hooks.drop = [this] { log.push_back("drop"); };
        WorkQueue queue;
        return RunToEnd(queue, QueueRunFlow::Prepare(hooks));
    }
};

TEST(QueuePrepareFlowTest, ChangedTablesAndUnconfirmedCodesDoNotStart) {
    Preparation plain;
    EXPECT_TRUE(plain.Run());
    EXPECT_EQ(plain.log, (Log{"snapshot", "accept"}));

    Preparation stopped;
    // A refresh that answers false ends the preparation before the snapshot is looked at, and
    // neither accept nor drop follows.
    stopped.refreshed = false;
    EXPECT_FALSE(stopped.Run());
    EXPECT_EQ(stopped.log, Log{});

    Preparation rewritten;
    // The second read differs from the first, so the preparation is dropped without asking about
    // codes.
    rewritten.versions = {"v1", "v2"};
    EXPECT_FALSE(rewritten.Run());
    EXPECT_EQ(rewritten.log, (Log{"drop"}));

    Preparation shortage;
    // Lacking codes do not stop the preparation by themselves; the confirmation decides between
    // accept and drop.
    shortage.lacking = true;
    EXPECT_TRUE(shortage.Run());
    EXPECT_EQ(shortage.log, (Log{"snapshot", "confirm", "accept"}));
    // Assigned anew because the log and the read position would carry over from the run before.
    shortage = {};
    shortage.lacking = true;
    shortage.confirmed = false;
    EXPECT_FALSE(shortage.Run());
    EXPECT_EQ(shortage.log, (Log{"snapshot", "confirm", "drop"}));
}

struct Reprint {
    std::vector<std::string> log;
    ReprintAnswer answer;
    bool delivered = true;

    void Run(const QueueDaduz& entry, const LastQueueJobs& jobs) {
        QueueRunFlow::ReprintHooks hooks;
        // Takes the place of the question for a job with codes: the record names the job and the
        // positions in it that belong to the entry.
        hooks.printChosen = [this](const LastQueueJobs::Record& record) -> Task<void> {
            std::string positions;
            for (int32_t p : record.positions)
                positions += " " + std::to_string(p);
            log.push_back("codes " + record.jobId + positions);
            co_return;
        };
        hooks.ask = [this](std::string name, int64_t pieces) -> Task<ReprintAnswer> {
            log.push_back("ask " + name + " " + std::to_string(pieces));
            co_return answer;
        };
        hooks.send = [this](const QueueDaduz&, bool limited, int64_t limit) -> Task<bool> {
            log.push_back(std::string("send ") + (limited ? "limited " : "all ") +
                          std::to_string(limit));
            co_return delivered;
        };
        // Logged only after a delivered send; a refused one ends without it.
        hooks.sent = [this](const QueueDaduz&) { log.push_back("sent"); };
        WorkQueue queue;
        RunToEnd(queue, QueueRunFlow::Reprint(entry, jobs, hooks));
    }
};

TEST(QueueReprintFlowTest, CodedJobsPrintAgainOthersAskAndSend) {
    const QueueDaduz entry = Tab("a", 25);
    LastQueueJobs jobs;
    // Each repeat of the id stands for one label of the job, and positions count from 1, so two
    // labels of a are logged as "1 2".
    jobs.Delivered({"a", "a"}, true, "job-7");
    Reprint coded;
    coded.Run(entry, jobs);
    EXPECT_EQ(coded.log, (Log{"codes job-7 1 2"}));

    // Sent again without codes: the dialog decides.
    jobs.Delivered({"a"}, false, "job-8");
    // The later delivery without codes replaces job-7 as the entry's last job, so the reprint
    // asks. An answer of all overrides the count of 10 and sends unlimited with 0; without it the
    // 10 becomes the limit.
    const struct {
        ReprintAnswer answer;
        bool delivered;
        Log log;
    } cases[] = {
        {{false, 0, false}, true, {"ask a 25"}},
        {{true, 10, true}, true, {"ask a 25", "send all 0", "sent"}},
        {{true, 10, false}, true, {"ask a 25", "send limited 10", "sent"}},
        {{true, 10, false}, false, {"ask a 25", "send limited 10"}},
    };
    for (const auto& c : cases) {
        Reprint reprint;
        reprint.answer = c.answer;
        reprint.delivered = c.delivered;
        reprint.Run(entry, jobs);
        EXPECT_EQ(reprint.log, c.log);
    }
}

// A send of a document entry over a snapshot of its labels: every hook records what it did.
class QueueSendFlowTest : public ::testing::Test {
  protected:
    void SetUp() override {
        std::string pattern =
            (std::filesystem::temp_directory_path() / "queue-send-XXXXXX").string();
        // mkdtemp writes the final name over the X characters of its argument, so it needs a
        // mutable buffer, which then holds the directory's path.
        ASSERT_TRUE(mkdtemp(pattern.data()));
        dir_ = pattern;
        std::ifstream in(std::string(DADUZ_TEST_DATA) + "/labels/counter-barcode.qx",
                         std::ios::binary);
        label_ = std::make_shared<const JsonValue>(
            StrictJson::ParseDocument(std::string(std::istreambuf_iterator<char>(in), {})));
        entry_ = Tab("t1", 10);
        entry_.Doc = label_;
        // One label per piece of the entry. The send compares its labels with this snapshot, so a
        // test that changes the pieces has to rebuild it too.
        snapshot_ = Prepare(std::vector<const JsonValue*>(10, label_.get()));
        target_.Printer.Queue = "Label";
    }
    void TearDown() override { std::filesystem::remove_all(dir_); }

    // Used both for the snapshot and for the documents a send prepares again to compare with it.
    // Both take the same moment_, since with a fresh clock reading each time a label that prints
    // the time could differ from its own snapshot.
    std::shared_ptr<PreparedLabels> Prepare(const std::vector<const JsonValue*>& documents) {
        return PreparedLabels::Prepare(
            documents, std::make_shared<FieldNumbering>(FieldCounterStore(dir_ / "counters.json")),
            moment_);
    }

    // With the fields at their defaults a send goes through to the delivery, and a test changes
    // just those it is about. The hooks read the fields when they are called, not when they are
    // made.
    QueueRunFlow::SendHooks Hooks() {
        QueueRunFlow::SendHooks hooks;
        hooks.isCurrent = [this](const std::string&) { return current_; };
        hooks.switchTab = [this](const std::string& tab) -> Task<bool> {
            log_.push_back("switch " + tab);
            co_return switches_;
        };
        hooks.hasDocument = [] { return true; };
        hooks.inRun = [] { return true; };
        hooks.recheckTables = []() -> Task<bool> { co_return true; };
        hooks.target = [this]() -> std::optional<PrintTarget> {
            if (!hasTarget_)
                return std::nullopt;
            return target_;
        };
        hooks.focusPrinter = [this] { log_.push_back("focus printer"); };
        hooks.sizeMm = [] { return std::make_pair(58.0, 40.0); };
        hooks.lastPreset = [] { return std::optional<JsonValue>(); };
        hooks.turn = [] { return std::string("no"); };
        hooks.used = [this](const PrintTarget& used) { log_.push_back("used " + used.Turn); };
        hooks.input = [this](const QueueDaduz& entry,
                             const std::optional<std::set<int32_t>>&) -> PrintWindowInput {
            if (inputFails_)
                throw InvalidDataError("Слишком много этикеток");
            // What the interface thread does next, if the send gives it back.
            if (noteTurn_)
                Executor::Current().Post([this] { log_.push_back("interface"); });
            PrintWindowInput input;
            input.Doc = entry.Doc;
            // One element per piece, so an entry standing for several rows needs Pieces set to
            // their number.
            input.DaduzRows.assign(size_t(entry.Pieces), -1);
            input.Deliver = [this](PrintWindowJob job, std::optional<PrintTarget>, PrintGroupList,
                                   std::optional<Paths::Selection>) -> Task<bool> {
                // Logs the kind of page choice, the last label of the job and how many labels it
                // carries.
                log_.push_back("deliver " + job.Pages + " " + std::to_string(job.To) + " of " +
                               std::to_string(job.Prepared->Count()));
                co_return delivered_;
            };
            return input;
        };
        hooks.message = [this](const std::string& text) { log_.push_back("message " + text); };
        hooks.sheets = [this](const PrintWindowInput&, const PrintWindowJob& job,
                              const PrintTarget&) {
            PrintGroupList sheets;
            // From and To count from 1 and include both ends, while sheets hold label indices from
            // 0: From 1 and To 10 give 0 to 9.
            for (int32_t i = job.From - 1; i < job.To + extraLabels_; ++i)
                sheets.push_back({i});
            return sheets;
        };
        hooks.snapshot = [this](const QueueDaduz&, const std::optional<std::set<int32_t>>&)
            -> Task<QueueRunFlow::SendHooks::Snapshot> {
            // With no parts_ set, one span covers the whole entry: 10 labels from offset 0.
            co_return QueueRunFlow::SendHooks::Snapshot{
                snapshot_,
                std::make_shared<const std::vector<QueuePartSpan>>(
                    parts_.empty() ? std::vector<QueuePartSpan>{{entry_.Id(), 10, 0}} : parts_),
                tables_};
        };
        // Counts down and then stays false: with stillAfter_ at 1 the first ask holds and each
        // later one fails.
        hooks.still = [this](const std::string&) {
            if (stillAfter_ == 0)
                return false;
            --stillAfter_;
            return true;
        };
        hooks.run = [this] { return run_; };
        // Returns a reference, so the list has to live in a member. It is filled again on each
        // call, which lets a test change queue_ or entry_ between sends.
        hooks.entries = [this]() -> const std::vector<QueueDaduz>& {
            if (queue_.empty())
                entries_ = {entry_};
            else
                entries_ = queue_;
            return entries_;
        };
        hooks.prepare = [this](const std::vector<const JsonValue*>& d) { return Prepare(d); };
        return hooks;
    }
    bool Send(bool limited, int64_t limit) {
        WorkQueue queue;
        return RunToEnd(queue,
                        QueueRunFlow::Send(Hooks(), jobs_, entry_, limited, limit, std::nullopt));
    }

    std::filesystem::path dir_;
    std::shared_ptr<const JsonValue> label_;
    QueueDaduz entry_;
    std::shared_ptr<PreparedLabels> snapshot_;
    PrintTarget target_;
    // Read once per fixture and shared by all the labels it prepares.
    PrintMoment moment_ = PrintClock::Now();
    LastQueueJobs jobs_;
    Log log_;
    bool current_ = true;
    bool switches_ = true;
    bool hasTarget_ = true;
    bool inputFails_ = false;
    bool delivered_ = true;
    bool noteTurn_ = false;
    int32_t extraLabels_ = 0;
    // How many asks of `still` hold before the window goes.
    int stillAfter_ = 1'000;
    std::vector<QueueDaduz> entries_;
    // Tells whether the tables are still those the labels were read from. Left empty except for a
    // snapshot held by reference.
    std::function<bool()> tables_;
    // A run's parts, its entries, and the queue as it stands (none: the entry alone).
    std::vector<QueuePartSpan> parts_;
    // Null stands for a send outside a run, whose labels are named by the queue's entries.
    QueueRunRules::Entries run_;
    std::vector<QueueDaduz> queue_;
};

TEST_F(QueueSendFlowTest, ALimitPrintsTheFirstLabelsOfTheSnapshot) {
    // The job carries only the labels it prints: a limit of 3 gives 3 of 3, not 3 of 10. A limit
    // of 0 means every label, even with limited set.
    EXPECT_TRUE(Send(true, 3));
    EXPECT_EQ(log_, (Log{"used no", "deliver range 3 of 3"}));
    log_.clear();
    EXPECT_TRUE(Send(true, 0));
    EXPECT_EQ(log_, (Log{"used no", "deliver all 10 of 10"}));
    // A job without marking codes leaves nothing to reprint from the code store.
    EXPECT_FALSE(jobs_.Find(entry_.Id()));
}

TEST_F(QueueSendFlowTest, EachStopEndsTheSendBeforeTheDelivery) {
    // Each case gets further than the one before. The last two start on the current tab and so log
    // no switch. An input that fails to build ends as a message and a result of false, not as an
    // exception, and a refused delivery comes after the target was already noted as used.
    const struct {
        const char* name;
        bool current, switches, hasTarget, inputFails, delivered;
        Log log;
    } cases[] = {
        {"tab switch refused", false, false, true, false, true, {"switch t1"}},
        {"no printer for the size",
         false,
         true,
         false,
         false,
         true,
         {"switch t1", "focus printer"}},
        {"input not built", true, true, true, true, true, {"message Слишком много этикеток"}},
        {"delivery refused", true, true, true, false, false, {"used no", "deliver all 10 of 10"}},
    };
    for (const auto& c : cases) {
        log_.clear();
        current_ = c.current;
        switches_ = c.switches;
        hasTarget_ = c.hasTarget;
        inputFails_ = c.inputFails;
        delivered_ = c.delivered;
        EXPECT_FALSE(Send(false, 0)) << c.name;
        EXPECT_EQ(log_, c.log) << c.name;
    }
}

// The snapshot and the labels' comparison with it are made on the worker pool: a window,
// document or tab gone meanwhile ends the send undelivered, at either step.
TEST_F(QueueSendFlowTest, AWindowGoneWhileThePoolWorkedGetsNoDelivery) {
    // A short send asks twice whether the window is still there: 0 fails the first ask, 1 fails
    // the second, and the 2 further down lets both pass.
    for (const int asks : {0, 1}) {
        log_.clear();
        stillAfter_ = asks;
        EXPECT_FALSE(Send(false, 0)) << asks;
        EXPECT_EQ(log_, (Log{"used no"})) << asks;
    }
    log_.clear();
    stillAfter_ = 2;
    EXPECT_TRUE(Send(false, 0));
    EXPECT_EQ(log_, (Log{"used no", "deliver all 10 of 10"}));
}

// A send of many labels gives the interface thread back between its listing and its
// grouping into jobs; a window gone meanwhile gets nothing more. A short one goes on at once.
TEST_F(QueueSendFlowTest, ALongSendGivesTheInterfaceBackAndAWindowGoneMeanwhileGetsNothing) {
    noteTurn_ = true;
    EXPECT_TRUE(Send(false, 0));
    // The posted note can run only once the send lets go of the thread. Here that happens after
    // the target was noted as used; in the long sends below it comes before.
    EXPECT_EQ(log_, (Log{"used no", "interface", "deliver all 10 of 10"}));
    constexpr int32_t kLong = 9'000;
    entry_.Pieces = kLong;
    // The snapshot and its span grow with the entry, as all three have to agree on the number of
    // labels.
    snapshot_ = Prepare(std::vector<const JsonValue*>(size_t(kLong), label_.get()));
    parts_ = {{entry_.Id(), kLong, 0}};
    // With 0 the send stops right after the interface had its turn, before the target is noted as
    // used. With 1 it passes that ask but fails a later one, and 3 is enough for the whole send.
    const struct {
        int asks;
        bool delivered;
        Log log;
    } cases[] = {
        {0, false, {"interface"}},
        {1, false, {"interface", "used no"}},
        {3, true, {"interface", "used no", "deliver all 9000 of 9000"}},
    };
    for (const auto& c : cases) {
        log_.clear();
        stillAfter_ = c.asks;
        EXPECT_EQ(Send(false, 0), c.delivered) << c.asks;
        EXPECT_EQ(log_, c.log) << c.asks;
    }
}

// A send of a table's rows in a run names its labels by the run's own entries, whatever the
// queue shows meanwhile; outside a run, by the queue as it stands.
TEST_F(QueueSendFlowTest, ASendOfRowsNamesItsLabelsByTheRunsEntries) {
    std::vector<QueueDaduz> rowsOfRun;
    // Three entries of one piece each, with spans at offsets 0, 1 and 2, so the rows {0, 1, 2}
    // sent below match the first three labels of the snapshot.
    for (int32_t r = 0; r < 3; ++r) {
        QueueDaduz row = entry_;
        row.Row = r;
        row.Article = "A-" + std::to_string(r);
        row.Pieces = 1;
        rowsOfRun.push_back(row);
        parts_.push_back({row.Id(), 1, r});
    }
    // The same rows with other articles, A-0 becoming A-0-new. That difference alone makes a send
    // outside a run fail, while one inside a run still finds its names in run_.
    std::vector<QueueDaduz> rebuilt = rowsOfRun;
    for (QueueDaduz& row : rebuilt)
        row.Article += "-new";
    const struct {
        const char* name;
        bool inRun, queueRebuilt, delivered;
    } cases[] = {
        {"in a run", true, false, true},
        {"in a run, the queue rebuilt meanwhile", true, true, true},
        {"outside a run", false, false, true},
        {"outside a run, the queue rebuilt", false, true, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        log_.clear();
        run_ = c.inRun ? std::make_shared<const std::vector<QueueDaduz>>(rowsOfRun) : nullptr;
        queue_ = c.queueRebuilt ? rebuilt : rowsOfRun;
        // One entry stands for all three rows: a copy of the first with 3 pieces, the rows
        // themselves being passed as a set.
        QueueDaduz sent = rowsOfRun.front();
        sent.Pieces = 3;
        WorkQueue queue;
        if (!c.delivered) {
            // The refusal reaches the caller as an exception, unlike a window gone meanwhile,
            // which only gives false.
            EXPECT_THROW(RunToEnd(queue, QueueRunFlow::Send(Hooks(), jobs_, sent, false, 0,
                                                            std::set<int32_t>{0, 1, 2})),
                         InvalidDataError);
            continue;
        }
        EXPECT_TRUE(RunToEnd(queue, QueueRunFlow::Send(Hooks(), jobs_, sent, false, 0,
                                                       std::set<int32_t>{0, 1, 2})));
        EXPECT_EQ(log_, (Log{"used no", "deliver all 3 of 3"}));
    }
}

TEST_F(QueueSendFlowTest, LabelsBeyondTheSnapshotAreRefusedUndelivered) {
    // The sheets now also name index 10, while the snapshot's ten labels end at index 9.
    extraLabels_ = 1;
    try {
        Send(false, 0);
        ADD_FAILURE() << "a label past the snapshot was sent";
    } catch (const InvalidDataError& e) {
        EXPECT_STREQ(e.what(), "Данные изменились. Повторите действие");
    }
    EXPECT_EQ(log_, (Log{"used no"}));

    // The label changed since the run was prepared.
    log_.clear();
    // The indices fit again, so this refusal can come only from the content of the labels.
    extraLabels_ = 0;
    // A copy is changed because label_ is shared and const. The snapshot keeps labels with the old
    // title, and those prepared from the entry's new document no longer match them.
    JsonValue changed = *label_;
    changed.Set("title", JsonValue::String("Другая"));
    entry_.Doc = std::make_shared<const JsonValue>(std::move(changed));
    EXPECT_THROW(Send(false, 0), InvalidDataError);
    EXPECT_EQ(log_, (Log{"used no"}));
}

// A snapshot held by reference is checked by its tables, not by documents made again: while
// they are those read the labels go, once they changed nothing is delivered.
TEST_F(QueueSendFlowTest, LabelsHeldByReferenceGoWhileTheirTablesAreThoseRead) {
    // Ten labels that all refer to the single document in the list below.
    std::vector<uint32_t> places(10, 0);
    snapshot_ = PreparedLabels::Referenced(
        places, {label_.get()}, [this](uint32_t) { return *label_; },
        std::make_shared<FieldNumbering>(FieldCounterStore(dir_ / "counters.json")), moment_);
    bool same = true;
    // Reads same by reference at each call, so setting it to false later counts as changed tables
    // without a new snapshot.
    tables_ = [&same] { return same; };
    EXPECT_TRUE(Send(false, 0));
    EXPECT_EQ(log_, (Log{"used no", "deliver all 10 of 10"}));
    log_.clear();
    same = false;
    // The label itself is unchanged; the tables' answer alone is enough to refuse the send.
    EXPECT_THROW(Send(false, 0), InvalidDataError);
    EXPECT_EQ(log_, (Log{"used no"}));
}

}  // namespace
}  // namespace daduz
