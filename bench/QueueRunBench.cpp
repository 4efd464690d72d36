// A queue run of a table label with a counter over 1,000, 10,000 and 100,000 rows (the last
// takes minutes; --benchmark_filter='/100000/' runs it alone) to a network label printer (a
// listener on 127.0.0.1 behind a private cupsd's socket:// queue) with pacing off: the
// run's preparation (every row's label once, its numbers taken), then the rows as one job
// through the print road; the time from the start to the first byte at the printer
// and the labels a second to the last byte. Beside it in the same run, the floor: the same
// number of labels of one label with its counter through the same road (no table, no
// preparation of rows).
// Then the send of a 100,000-row run through the queue's send flow: the interface loop's
// longest pause (QueueSendPause).
#include <benchmark/benchmark.h>
#include <sys/resource.h>

#include <chrono>
#include <memory>
#include <string>
#include <thread>
#include <atomic>
#include <vector>

#include "BenchDaduzPrinter.h"
#include "OutputBenchHost.h"
#include "core/base/Task.h"
#include "data/TableReader.h"
#include "data/TableRefresh.h"
#include "output/OutputRows.h"
#include "output/PrintGroups.h"
#include "output/PrintRun.h"
#include "print/LoopbackListener.h"
#include "print/NoPacingTimer.h"
#include "print/PrivateCupsd.h"
#include "print/runs/HeadlessPrintDialogs.h"
#include "print/runs/PrinterSettingsStore.h"
#include "print/sheets/PrintAdapters.h"
#include "queue/PrintChoices.h"
#include "queue/RunPages.h"
#include "queue/QueueRunFlow.h"
#include "queue/QueueRunPrepare.h"
#include "queue/QueueRunRules.h"
#include "queue/QueueSendRules.h"
#include "queue/TableRowsPrint.h"

namespace daduz {
namespace {

using Steady = std::chrono::steady_clock;
constexpr const char* kQueue = "Bench";

// The article label with a counter under its name.
JsonValue CounterLabel() {
    JsonValue label = StrictJson::ParseDocument(
        bench::ReadText(std::string(DADUZ_TEST_DATA) + "/labels/table-article.qx"));
    label.Find("elements")->Items()[0].Set("text", JsonValue::String("{Наименование} {Номер}"));
    JsonValue variables = JsonValue::MakeArray();
    variables.Items().push_back(StrictJson::ParseDocument(
        R"({"id":"6ec183b9-18a9-4cb4-a86b-482237567d02","name":"Номер","kind":"counter",)"
        R"("start":1,"step":1,"digits":6})"));
    if (const JsonValue* own = label.Find("variables"); own && own->IsArray())
        for (const JsonValue& v : own->Items())
            variables.Items().push_back(v);
    label.Set("variables", std::move(variables));
    return label;
}

struct Rig {
    bench::OutputBenchRoot root{"queue-run"};
    WorkQueue queue;
    Executor::Scope scope{queue};
    bench::OutputBenchHost host{root};
    test::PrivateCupsd cupsd;
    test::LoopbackListener listener{test::LoopbackListener::Mode::Read, 0, false};
    HeadlessPrintDialogs printDialogs;
    test::NoPacing timer;
    DirectPrintProgress::Ui ui;
    PrintState state;
    std::optional<PrintTarget> target;

    Rig() {
        cupsd.AddQueue(kQueue, listener.Uri());
        PrinterSettingsStore(root.profile + "/printer-settings.json").Update(kQueue, bench::NetworkLabelProfile());
        for (const PrintTarget& t : PrintAdapters::Targets())
            if (t.Queue() == kQueue)
                target = t;
        ui.Dialogs = &printDialogs;
        ui.Owner = &host.window;
        ui.Timer = &timer;
        host.dialogs.answers["print-large"] = "yes";
        host.dialogs.answers["text-fit"] = "yes";
        host.dialogs.answers["duplicate-barcodes"] = "yes";
        host.dialogs.answers["empty-values"] = "yes";
    }
};

struct Timing {
    double firstMs = 0;
    double totalS = 0;
    bool ok = false;
};

// Runs `print` on the interface queue, timing the printer's first and last byte.
Timing Timed(Rig& rig, const std::function<Task<bool>()>& print) {
    const size_t base = rig.listener.Total();
    const Steady::time_point start = Steady::now();
    std::atomic<bool> over{false};
    Steady::time_point first{};
    std::thread watch([&] {
        while (!over)
            if (rig.listener.WaitTotal(base + 1, std::chrono::milliseconds(50))) {
                first = Steady::now();
                return;
            }
    });
    Timing timing;
    try {
        timing.ok = RunToEnd(rig.queue, print());
    } catch (const std::exception& e) {
        std::fprintf(stderr, "failed: %s\n", e.what());
    }
    // The last byte: the listener stops growing.
    size_t seen = rig.listener.Total();
    while (rig.listener.WaitTotal(seen + 1, std::chrono::milliseconds(500)))
        seen = rig.listener.Total();
    const Steady::time_point last = Steady::now() - std::chrono::milliseconds(500);
    over = true;
    watch.join();
    timing.firstMs = first == Steady::time_point{}
                         ? -1
                         : std::chrono::duration<double, std::milli>(first - start).count();
    timing.totalS = std::chrono::duration<double>(last - start).count();
    return timing;
}

Rig* gRig = nullptr;

// A connected table of `rows` articles under the counter label, read as the window reads it.
struct Goods {
    JsonValue label;
    std::string id;
    std::shared_ptr<const JsonValue> source;
    std::shared_ptr<const TableData> table;
    std::shared_ptr<const JsonValue> document;
};

Goods Connect(Rig& rig, int rows) {
    const std::string path = rig.root.folder + "/out/goods-" + std::to_string(rows) + ".csv";
    JsonValue label = CounterLabel();
    rig.host.owner.label = label;
    // The file and its first read are the connection's, made before the run: the run's peak
    // counts what the program holds while it prints, as the table read back below.
    const std::string id = [&] {
        std::string csv = "Артикул;Наименование\n";
        for (int i = 0; i < rows; ++i)
            csv += "A-" + std::to_string(i + 1) + ";Товар " + std::to_string(i + 1) + "\n";
        std::FILE* f = std::fopen(path.c_str(), "wb");
        std::fwrite(csv.data(), 1, csv.size(), f);
        std::fclose(f);
        const TableData read = TableReader::CSV(csv, std::nullopt, "auto", true, {}, nullptr, 1);
        std::set<int32_t> columns{0, 1};
        return TableRefresh::StoreConnectedTable(rig.host.owner.State(), read, path, "Товары",
                                                 columns, false, false);
    }();
    rig.host.owner.SourcesFile().SetDaduzSources(label.Find("id")->AsString(), id, {}, {});
    std::shared_ptr<const JsonValue> source;
    for (const JsonValue& record : rig.host.owner.Data().Library())
        if (record.Find("id")->AsString() == id)
            source = std::make_shared<const JsonValue>(record);
    auto table =
        std::make_shared<const TableData>(*rig.host.owner.Data().ReadTable(*source, label));
    auto document = std::make_shared<const JsonValue>(label);

    return Goods{std::move(label), id, source, table, document};
}

// The queue's entries of every row, as the queue model makes them.
std::vector<QueueDaduz> RowEntries(const Goods& goods, std::shared_ptr<PrintChoices> choices) {
    std::vector<QueueDaduz> entries;
    entries.reserve(goods.table->Rows().size());
    for (int32_t r = 0; r < static_cast<int32_t>(goods.table->Rows().size()); ++r) {
        QueueDaduz entry;
        entry.TabId = "t";
        entry.Doc = goods.document;
        entry.Source = goods.source;
        entry.Table = goods.table;
        entry.Choices = choices;
        entry.Row = r;
        entry.Pieces = 1;
        entry.Key = entry.Id();
        entries.push_back(std::move(entry));
    }
    return entries;
}

// The rig, made once for all the benchmarks, and a table of the benchmark's rows connected;
// none (the benchmark skipped) without the rig's queue.
std::optional<Goods> Begin(benchmark::State& state) {
    if (!gRig)
        gRig = new Rig();
    if (!gRig->target) {
        state.SkipWithError("no bench queue");
        return std::nullopt;
    }
    return Connect(*gRig, static_cast<int>(state.range(0)));
}

void QueueTableRun(benchmark::State& state) {
    const std::optional<Goods> connected = Begin(state);
    if (!connected)
        return;
    Rig& rig = *gRig;
    const Goods& goods = *connected;
    const int rows = static_cast<int>(state.range(0));
    const JsonValue& label = goods.label;
    const std::string& id = goods.id;
    const std::shared_ptr<const JsonValue>& source = goods.source;
    const std::shared_ptr<const TableData>& table = goods.table;
    const std::shared_ptr<const JsonValue>& document = goods.document;
    for (auto _ : state) {
        QueueState queueState;
        queueState.source = id;
        auto choices = PrintTable::NewTableChoices(label, *source, *table);
        std::vector<QueueDaduz> entries = RowEntries(goods, choices);
        PrintRun::Context context{rig.host.owner, rig.state, rig.ui};
        // The entries are handed to the run as print mode hands them over: held once.
        const Timing run = Timed(rig, [&]() -> Task<bool> {
            return [](Rig* rig, PrintRun::Context context, QueueState queueState,
                      std::vector<QueueDaduz> entries, std::shared_ptr<const JsonValue> document,
                      std::shared_ptr<const JsonValue> source,
                      std::shared_ptr<const TableData> table,
                      std::shared_ptr<PrintChoices> choices) -> Task<bool> {
                // The start: every label of the run prepared once, then the rows' input.
                const QueueRunPages pages =
                    RunPages::Of(queueState, entries, PrintRun::PrepareLabels);
                std::set<int32_t> all;
                for (const QueueDaduz& entry : entries)
                    all.insert(entry.Row);
                const TableInputRows labels =
                    QueueSendRules::TableRows(*choices, *table, entries.front(), all);
                const PrintWindowInput input = TableRowsPrint::TableInput(
                    context, document, source, table, choices, labels);
                PrintWindowJob job = QueueSendRules::Job(nullptr, *rig->target, 58, 40);
                std::optional<std::string> tooMany;
                PrintGroupList groups = PrintGroups::JobSheets(input.DaduzRows, input.SelectedRows,
                                                               job, false, tooMany);
                job.Prepared = pages.labels;
                Task<bool> delivering =
                    input.Deliver(std::move(job), rig->target, std::move(groups), std::nullopt);
                co_return co_await std::move(delivering);
            }(&rig, context, queueState, std::move(entries), document, source, table, choices);
        });
        // The process's peak so far is the run's: the floor comes after it.
        rusage usage{};
        getrusage(RUSAGE_SELF, &usage);
        state.counters["peak_rss_mb"] = double(usage.ru_maxrss) / 1024;
        // The floor: as many labels of the first row's label through the same road.
        auto filled = std::make_shared<const JsonValue>(OutputRows::OutputRow(label, *table, 0));
        const Timing floor = Timed(rig, [&]() -> Task<bool> {
            PrintWindowJob job;
            job.Copies = 1;
            std::optional<std::string> tooMany;
            PrintGroupList groups = PrintGroups::JobSheets(std::vector<int32_t>(size_t(rows), -1),
                                                           {}, job, false, tooMany);
            return PrintRun::DeliverJob(context, {{filled, "daduz", rows}}, job, rig.target,
                                        std::move(groups), std::nullopt, {},
                                        [] { return true; }, filled);
        });
        if (!run.ok || !floor.ok) {
            state.SkipWithError(!run.ok ? "the queue run failed" : "the floor failed");
            return;
        }
        state.counters["first_job_ms"] = run.firstMs;
        state.counters["labels_per_s"] = rows / run.totalS;
        state.counters["floor_labels_per_s"] = rows / floor.totalS;
        state.counters["ratio_to_floor"] = floor.totalS / run.totalS;
        state.counters["floor_first_ms"] = floor.firstMs;
    }
}
BENCHMARK(QueueTableRun)
    ->Arg(1'000)
    ->Arg(10'000)
    ->Arg(100'000)
    ->Iterations(1)
    ->Unit(benchmark::kMillisecond);

// Posts an item to the interface queue every millisecond: the longest any waited is the
// longest pause of the interface loop meanwhile.
class Ticker {
  public:
    explicit Ticker(WorkQueue& queue) : queue_(queue), thread_([this] { Tick(); }) {}
    ~Ticker() {
        stop_ = true;
        thread_.join();
        queue_.RunPending();
    }
    // Read on the interface queue's thread, as the items write it.
    double Longest() const { return longest_; }

  private:
    void Tick() {
        while (!stop_) {
            const Steady::time_point posted = Steady::now();
            queue_.Post([this, posted] {
                longest_ = std::max(
                    longest_,
                    std::chrono::duration<double, std::milli>(Steady::now() - posted).count());
            });
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
        }
    }

    WorkQueue& queue_;
    double longest_ = 0;
    std::atomic<bool> stop_{false};
    std::thread thread_;
};

Task<bool> Noted(Task<bool> sending, std::shared_ptr<bool> delivered) {
    *delivered = co_await std::move(sending);
    co_return *delivered;
}

Task<bool> PreparedInto(Task<std::optional<QueueRunPages>> preparing,
                        QueueRunFlow::SendHooks::Snapshot* pages) {
    std::optional<QueueRunPages> made = co_await std::move(preparing);
    if (!made)
        co_return false;
    *pages = {made->labels,
              std::make_shared<const std::vector<QueuePartSpan>>(std::move(made->parts)),
              made->current};
    co_return true;
}

// The print button's press: the printable entries copied as the print screen copies them,
// then the run's start.
Task<void> Pressed(Task<std::optional<std::vector<QueueDaduz>>> copying, QueueState settings,
                   QueueRunFlow::StartHooks start) {
    std::optional<std::vector<QueueDaduz>> entries = co_await std::move(copying);
    Task<void> starting = QueueRunFlow::Start(std::move(settings), std::move(*entries), std::move(start));
    co_await std::move(starting);
}

Task<bool> After(Task<void> running, std::shared_ptr<bool> delivered) {
    co_await std::move(running);
    co_return *delivered;
}

// A send through the queue's send flow as print mode calls it: in a queue run, every row of
// a table over the run's snapshot made before (as the run's preparation makes it), or
// outside one (/1), as a reprint of one row's as many labels, its snapshot made for the
// send; then (/2) the same run's send with the run's own keeping of the entries' states
// around it, as the print screen runs it: the interface loop's
// longest pause until the delivery begins (the send's own work) and until the last byte
// (the print road's included). Goal 16 ms each.
void QueueSendPause(benchmark::State& state) {
    const std::optional<Goods> connected = Begin(state);
    if (!connected)
        return;
    const Goods& goods = *connected;
    Rig& rig = *gRig;
    const auto rows = static_cast<int32_t>(goods.table->Rows().size());
    // Print mode has had the table read before its send: the send's read is the panel's
    // kept one.
    rig.host.owner.KeepTableReads();
    (void)rig.host.owner.Data().ReadTable(*goods.source, goods.label);
    for (auto _ : state) {
        auto choices = PrintTable::NewTableChoices(goods.label, *goods.source, *goods.table);
        std::vector<QueueDaduz> entries = RowEntries(goods, choices);
        QueueState queueState;
        queueState.source = goods.id;
        const bool inRun = state.range(1) != 1;
        const bool wholeRun = state.range(1) == 2;
        const bool pressed = state.range(1) == 3;
        if (!inRun) {
            choices->RowCopies[0] = rows;
            entries.resize(1);
            entries.front().Pieces = rows;
        }
        QueueRunFlow::SendHooks::Snapshot pages;
        if (inRun && !pressed) {
            QueueRunPages made = RunPages::Of(queueState, entries, PrintRun::PrepareLabels);
            pages = {made.labels,
                     std::make_shared<const std::vector<QueuePartSpan>>(std::move(made.parts)),
                     made.current};
        }
        std::set<int32_t> all;
        for (int32_t r = 0; r < rows; ++r)
            all.insert(r);
        PrintRun::Context context{rig.host.owner, rig.state, rig.ui};
        double flow = -1;
        double whole = 0;
        Timing sent;
        {
            // Handed over whole, as the print screen hands its run's entries over.
            QueueRunRules::Entries runEntries =
                inRun && !pressed ? std::make_shared<const std::vector<QueueDaduz>>(entries) : nullptr;
            // Pressed again: every entry was sent, so the question comes (answered "all").
            // Kept in the queue's state, as the print screen keeps them.
            RunKeepingStates::States& states = queueState.entryStates;
            if (pressed)
                for (const QueueDaduz& entry : entries)
                    states[entry.Id()] = QueueRunRules::kSent;
            Ticker ticker(rig.queue);
            QueueRunFlow::SendHooks hooks;
            hooks.isCurrent = [](const std::string&) { return true; };
            hooks.hasDocument = [] { return true; };
            hooks.inRun = [inRun] { return inRun; };
            hooks.recheckTables = []() -> Task<bool> { co_return true; };
            hooks.target = [&rig] { return rig.target; };
            hooks.focusPrinter = [] {};
            hooks.sizeMm = [] { return std::make_pair(58.0, 40.0); };
            hooks.lastPreset = [] { return std::optional<JsonValue>(); };
            hooks.turn = [] { return std::string("auto"); };
            hooks.used = [](const PrintTarget&) {};
            hooks.input = [&](const QueueDaduz& entry, const std::optional<std::set<int32_t>>& sent) {
                PrintWindowInput input = *TableRowsPrint::QueueInput(context, entry, sent);
                input.Deliver = [&flow, &ticker, deliver = input.Deliver](
                                    PrintWindowJob job, std::optional<PrintTarget> target,
                                    PrintGroupList groups, std::optional<Paths::Selection> pdf) {
                    flow = ticker.Longest();
                    return deliver(std::move(job), std::move(target), std::move(groups),
                                   std::move(pdf));
                };
                return input;
            };
            hooks.message = [](const std::string& text) { std::fprintf(stderr, "%s\n", text.c_str()); };
            hooks.sheets = [](const PrintWindowInput& input, const PrintWindowJob& job,
                              const PrintTarget&) {
                std::optional<std::string> tooMany;
                return PrintGroups::JobSheets(input.DaduzRows, input.SelectedRows, job, false,
                                              tooMany);
            };
            hooks.snapshot = [&](const QueueDaduz&, const std::optional<std::set<int32_t>>&) {
                if (inRun)
                    return [](QueueRunFlow::SendHooks::Snapshot snapshot)
                               -> Task<QueueRunFlow::SendHooks::Snapshot> { co_return snapshot; }(
                               pages);
                return [](Task<QueueRunPages> making) -> Task<QueueRunFlow::SendHooks::Snapshot> {
                    QueueRunPages made = co_await std::move(making);
                    co_return QueueRunFlow::SendHooks::Snapshot{
                        made.labels,
                        std::make_shared<const std::vector<QueuePartSpan>>(std::move(made.parts)),
                        made.current};
                }(QueueRunPrepare::SendPages(queueState, {entries.front()}));
            };
            hooks.still = [](const std::string&) { return true; };
            hooks.run = [&runEntries] { return runEntries; };
            hooks.entries = [&entries]() -> const std::vector<QueueDaduz>& { return entries; };
            hooks.prepare = PrintRun::PrepareLabels;
            LastQueueJobs jobs;
            // The whole run, as the print screen runs it: the entries' states kept around
            // the run, its sends made by table, each delivered entry marked sent.
            auto delivered = std::make_shared<bool>(false);
            const QueueRunRules::Send send = [&hooks, &jobs, delivered](
                                                 const QueueDaduz& entry,
                                                 std::optional<std::set<int32_t>> rows) {
                return Noted(QueueRunFlow::Send(hooks, jobs, entry, false, 0, std::move(rows)),
                             delivered);
            };
            const std::function<Task<void>()> run = [&states, &goods, &runEntries, send] {
                return QueueRunRules::Run(states, goods.id, runEntries, send, {});
            };
            // The press of the print button (/3): the run started, prepared (the tables
            // checked again, the snapshot made) and run as above.
            QueueRunFlow::StartHooks start;
            start.sourcesLoading = [] { return false; };
            // As the print screen asks, answered "all".
            start.askBeforeResend = [&states](std::vector<QueueDaduz> items) {
                return QueueRunRules::AskBeforeResend(
                    std::move(items), [&states] { return &states; },
                    [](int64_t, int64_t) -> Task<std::string> { co_return "all"; });
            };
            start.prepare = [&](QueueRunRules::Entries chosen) {
                return PreparedInto(QueueRunPrepare::Prepare(&rig.host.owner, &rig.host.window,
                                                             QueueRunRules::Settings(queueState),
                                                             std::move(chosen),
                                                             [] { return true; }, nullptr),
                                    &pages);
            };
            start.beginRun = [] {};
            start.run = [&](QueueRunRules::Entries chosen) {
                runEntries = std::move(chosen);
                return RunKeepingStates::Run(
                    states, runEntries->size(),
                    [entries = runEntries](size_t i) { return (*entries)[i].Id(); }, run, {});
            };
            start.cleanUp = [] {};
            sent = Timed(rig, [&]() -> Task<bool> {
                if (!inRun)
                    return QueueRunFlow::Send(hooks, jobs, entries.front(), false, 0, std::nullopt);
                if (pressed)
                    return After(Pressed(QueueRunRules::CopyPrintable(
                                             [&entries] { return &entries; }, [] { return uint64_t{0}; },
                                             [](const QueueDaduz& entry) { return entry.CanPrepare(); }),
                                         QueueRunRules::Settings(queueState), start),
                                 delivered);
                if (!wholeRun)
                    return QueueRunFlow::Send(hooks, jobs, entries.front(), false, 0, std::move(all));
                return After(RunKeepingStates::Run(
                                 states, runEntries->size(),
                                 [held = runEntries](size_t i) { return (*held)[i].Id(); }, run, {}),
                             delivered);
            });
            whole = ticker.Longest();
        }
        if (!sent.ok || flow < 0) {
            state.SkipWithError("the send failed");
            return;
        }
        state.counters["send_pause_ms"] = flow;
        state.counters["send_and_print_pause_ms"] = whole;
        state.counters["first_job_ms"] = sent.firstMs;
        state.counters["goal_ms"] = 16;
    }
}
BENCHMARK(QueueSendPause)
    ->Args({100'000, 0})
    ->Args({100'000, 1})
    ->Args({100'000, 2})
    ->Args({100'000, 3})
    ->Iterations(1)
    ->Unit(benchmark::kMillisecond);

}  // namespace
}  // namespace daduz

BENCHMARK_MAIN();
