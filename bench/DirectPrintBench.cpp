// A counter run of the sample label to a network label printer (a listener on 127.0.0.1
// behind a private cupsd's socket:// queue) with pacing off: labels a second from the start
// of the run to the last byte at the printer, the time to the first byte, and the peak
// memory of the printing process, for 1,000 and 10,000 labels, on one core (label by label)
// and on all cores (each job's labels built on the worker pool), with the first job's goal
// on all cores measured in the same run.
// Beside it in the same run, the floor: the chain alone (scene of a new counter value →
// raster through the run's cache → TSPL bytes), the same chain on every core at once with
// nothing shared (what this machine's cores give together), the printer's own rate, and
// the way of a first job's bytes alone from their hand-over to the printer's first byte.
// The chain's own peak grows with the text engine's caches until they reach their caps (some
// thousands of distinct texts) and stays there; the run's extra over it is one job's commands.
//
// Each run is a child process (this program again, "--child ..."), so its peak memory is
// its own and its core limit applies to every thread it starts. A run's process has drawn
// the label once before it starts, as the program has when a label is printed; that first
// label's time, what a process pays once, is reported beside.
#include <benchmark/benchmark.h>
#include <sched.h>
#include <spawn.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <fcntl.h>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstring>

#include <filesystem>
#include <map>
#include <mutex>
#include <optional>
#include <sstream>
#include <thread>

#include "BenchDaduzPrinter.h"
#include "core/base/FileBytes.h"
#include "core/culture/PrintClock.h"
#include "core/document/Program.h"
#include "core/json/JsonOwnCopy.h"
#include "core/json/JsonReader.h"
#include "core/storage/Paths.h"
#include "print/runs/DirectPrintProgress.h"
#include "print/runs/HeadlessPrintDialogs.h"
#include "print/LoopbackListener.h"
#include "print/NoPacingTimer.h"
#include "print/jobs/DaduzPrintApproval.h"
#include "print/jobs/DaduzPrintJob.h"
#include "print/transport/DaduzPrintDispatcher.h"
#include "print/transport/DaduzPrinterTransports.h"
#include "print/transport/PrintJournal.h"
#include "print/jobs/PrintRasterCache.h"
#include "print/PrivateCupsd.h"
#include "render/build/SceneBuilder.h"
#include "render/text/TextShaper.h"
#include "render/text/TextShaperPool.h"
#include "core/base/Executor.h"

extern char** environ;

namespace {

using namespace daduz;
using Steady = std::chrono::steady_clock;

constexpr const char* kQueue = "Bench";

using bench::PrinterRate;
DaduzPrinterProfile Profile() {
    return bench::NetworkLabelProfile();
}

// Pacing off: every wait returns at once with the clock moved on by what it waited.
using test::NoPacing;

int64_t Nanos(Steady::time_point t) {
    return std::chrono::duration_cast<std::chrono::nanoseconds>(t.time_since_epoch()).count();
}

JsonValue Sample() {
    Program::LoadCoreDefinitions(DADUZ_BUILD_DIR);
    // One print moment for the whole run, so a label differs only by its counter.
    PrintClock::FixForTesting(PrintMoment::Of(2026, 3, 14, 9, 30, 0, 180));
    return JsonReader::Parse(
        FileBytes::ReadAll(std::filesystem::path(DADUZ_TEST_DATA) / "sample-label.qx", 64u << 20));
}

void OneCore() {
    cpu_set_t mask;
    CPU_ZERO(&mask);
    sched_getaffinity(0, sizeof mask, &mask);
    for (int cpu = 0; cpu < CPU_SETSIZE; ++cpu) {
        if (CPU_ISSET(cpu, &mask)) {
            CPU_ZERO(&mask);
            CPU_SET(cpu, &mask);
            sched_setaffinity(0, sizeof mask, &mask);
            return;
        }
    }
}

long PeakRssKb() {
    rusage usage{};
    getrusage(RUSAGE_SELF, &usage);
    return usage.ru_maxrss;
}

// "--child run|chain|chains N 1|all": prints "start NS", then "bytes B", "peak KB" and "end NS".
int Child(const std::string& mode, int count, bool oneCore) {
    if (oneCore) {
        OneCore();
    }
    const JsonValue doc = Sample();
    TextShaper shaper;
    const DaduzPrinterRoute route{kQueue, kQueue, Profile(), false};
    if (mode == "chains") {
        // The chain on every core at once, each thread with its own shaper and cache: what
        // this machine gives when nothing is shared.
        const int threads = int(Executor::PoolThreads());
        std::atomic<size_t> bytes = 0;
        const auto start = Steady::now();
        std::printf("start %lld\n", static_cast<long long>(Nanos(start)));
        std::vector<std::thread> workers;
        for (int t = 0; t < threads; ++t) {
            workers.emplace_back([&, t] {
                TextShaper own;
                PrintRasterCache cache;
                // A label of its own: copies of one shared tree count its strings from
                // every core at once.
                const JsonValue label = JsonOwnCopy(doc);
                size_t mine = 0;
                for (int i = count * t / threads; i < count * (t + 1) / threads; ++i) {
                    const Scene scene =
                        SceneBuilder([i](const JsonValue&) { return int64_t{i} + 1; }).Build(label, &own);
                    mine += DaduzPrinterRoute::Commands(route, scene, i % 500 == 0, 1, &cache).size();
                }
                bytes += mine;
            });
        }
        for (auto& w : workers) {
            w.join();
        }
        std::printf("bytes %zu\npeak %ld\nend %lld\n", bytes.load(), PeakRssKb(),
                    static_cast<long long>(Nanos(Steady::now())));
        return 0;
    }
    if (mode == "handover") {
        // The floor of a job's way to the printer: its bytes and their digest, made before
        // the clock starts, handed over as the run hands over each job: through the
        // dispatcher, which takes its own digest of the bytes, to the transport, which
        // sends a socket:// queue's job straight to the printer.
        PrintRasterCache cache;
        std::vector<uint8_t> bytes;
        for (int i = 0; i < count; ++i) {
            const Scene scene =
                SceneBuilder([i](const JsonValue&) { return int64_t{i} + 1; }).Build(doc, &shaper);
            const auto commands = DaduzPrinterRoute::Commands(route, scene, i == 0, 1, &cache);
            bytes.insert(bytes.end(), commands.begin(), commands.end());
        }
        const size_t size = bytes.size();
        DaduzPrintJob job = DaduzPrintJob::Make("handover", Profile(), count, std::move(bytes));
        const DaduzPrintApproval approval{job.JobId,       job.Sha256, job.Profile.Id,
                                          job.Profile.Revision, kQueue, count};
        const std::shared_ptr<CupsRawTransport> transport = DaduzPrinterTransports::Create();
        DaduzPrintDispatcher dispatcher(transport);
        // The printer's check before each job, as the run makes it: the transport learns the
        // printer's address there.
        if (const std::optional<std::string> problem = DirectPrintProgress::LinkProblem(route, *transport)) {
            std::fprintf(stderr, "handover: %s\n", problem->c_str());
            return 1;
        }
        const auto start = Steady::now();
        std::printf("start %lld\n", static_cast<long long>(Nanos(start)));
        std::fflush(stdout);
        const DaduzPrintOutcome outcome =
            dispatcher.Dispatch(std::move(job), DaduzPrinterBinding{kQueue}, approval);
        if (outcome.State != DaduzPrintState::Submitted) {
            std::fprintf(stderr, "handover failed: %s\n", outcome.Detail.c_str());
            return 1;
        }
        std::printf("bytes %zu\npeak %ld\nend %lld\n", size, PeakRssKb(),
                    static_cast<long long>(Nanos(Steady::now())));
        return 0;
    }
    if (mode == "chain") {
        PrintRasterCache cache;
        size_t bytes = 0;
        const auto start = Steady::now();
        std::printf("start %lld\n", static_cast<long long>(Nanos(start)));
        for (int i = 0; i < count; ++i) {
            const Scene scene =
                SceneBuilder([i](const JsonValue&) { return int64_t{i} + 1; }).Build(doc, &shaper);
            bytes += DaduzPrinterRoute::Commands(route, scene, i % 500 == 0, 1, &cache).size();
        }
        std::printf("bytes %zu\npeak %ld\nend %lld\n", bytes, PeakRssKb(),
                    static_cast<long long>(Nanos(Steady::now())));
        return 0;
    }
    WorkQueue queue;
    NoPacing timer;
    HeadlessPrintDialogs dialogs;
    DirectPrintProgress::Job job;
    job.Route = route;
    job.Count = count;
    const auto scene = [&](int32_t i) {
        return SceneBuilder([i](const JsonValue&) { return int64_t{i} + 1; }).Build(doc, &shaper);
    };
    // On all cores each job's labels are built on the worker pool, a shaper and a copy of
    // the label a thread, as the print road builds them (its prepared labels' templates).
    TextShaperPool shapers;
    JsonThreadCopies<int> copies;
    const auto pooled = [&](int32_t i) {
        const TextShaperPool::Lease lease = shapers.Take();
        return SceneBuilder([i](const JsonValue&) { return int64_t{i} + 1; }).Build(copies.Of(0, doc), &*lease);
    };
    // The program has drawn the label before it is printed: what a process loads once (the
    // fonts' configuration, the barcode library) is loaded before the run, and reported.
    {
        const auto before = Steady::now();
        PrintRasterCache cache;
        (void)DaduzPrinterRoute::Commands(route, scene(0), true, 1, &cache);
        std::printf("warm %lld\n", static_cast<long long>((Steady::now() - before).count()));
    }
    const auto start = Steady::now();
    std::printf("start %lld\n", static_cast<long long>(Nanos(start)));
    std::fflush(stdout);
    const DirectPrintProgress::Ui ui{&dialogs, nullptr, &timer, nullptr};
    const DirectPrintProgress::Result result =
        RunToEnd(queue, oneCore ? DirectPrintProgress::Run(ui, job, scene, false)
                                : DirectPrintProgress::RunOnPool(ui, job, pooled, {}));
    if (result.Problem || result.Handed != count) {
        std::fprintf(stderr, "run stopped: %s after %d\n", result.Problem.value_or("").c_str(),
                     result.Handed);
        return 1;
    }
    // The watch after the run ends at once: this timer's waits take no time.
    {
        Executor::Scope scope(queue);
        queue.RunUntil([] { return DirectPrintProgress::WatchesRunning() == 0; });
    }
    size_t bytes = 0;
    for (const JsonValue& line : PrintJournal::InProfile().Recent(5'000)) {
        bytes += size_t(line.Find("bytes")->ToInt64().value_or(0));
    }
    std::printf("bytes %zu\npeak %ld\nend %lld\n", bytes, PeakRssKb(),
                static_cast<long long>(Nanos(Steady::now())));
    return 0;
}

struct Rig {
    test::PrivateCupsd cupsd;
    test::LoopbackListener listener{test::LoopbackListener::Mode::Read, 0, false};
    std::string data;

    Rig() {
        cupsd.AddQueue(kQueue, listener.Uri());
        data = cupsd.Root() + "/bench-data";
        std::filesystem::create_directories(data);
    }
};

Rig* rig = nullptr;

struct Outcome {
    std::map<std::string, long long> values;
    Steady::time_point firstByte{};
    Steady::time_point lastByte{};
};

// Runs one child to its end; for a print run, also when the printer had its first and
// last byte.
std::optional<Outcome> Spawn(const std::string& mode, int count, bool oneCore) {
    const std::string self = std::filesystem::read_symlink("/proc/self/exe").string();
    // Each run has a data root of its own, so its journal lists only its jobs.
    const std::string data = rig->data + "/" + std::to_string(Nanos(Steady::now()));
    ::setenv("XDG_DATA_HOME", data.c_str(), 1);
    std::vector<std::string> args = {self, "--child", mode, std::to_string(count),
                                     oneCore ? "1" : "all"};
    std::vector<char*> argv;
    for (auto& a : args) {
        argv.push_back(a.data());
    }
    argv.push_back(nullptr);
    int out[2];
    if (::pipe2(out, O_CLOEXEC) != 0) {
        return std::nullopt;
    }
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_adddup2(&actions, out[1], 1);
    const size_t base = rig->listener.Total();
    Outcome o;
    std::thread first;
    std::atomic<bool> over{false};
    const bool printed = mode == "run" || mode == "handover";
    if (printed) {
        first = std::thread([&] {
            while (!over) {
                if (rig->listener.WaitTotal(base + 1, std::chrono::milliseconds(100))) {
                    o.firstByte = Steady::now();
                    return;
                }
            }
        });
    }
    pid_t pid = -1;
    const int rc = posix_spawn(&pid, self.c_str(), &actions, nullptr, argv.data(), environ);
    posix_spawn_file_actions_destroy(&actions);
    ::close(out[1]);
    std::string text;
    char buf[4096];
    for (ssize_t n; rc == 0 && (n = ::read(out[0], buf, sizeof buf)) > 0;) {
        text.append(buf, size_t(n));
    }
    ::close(out[0]);
    int status = 1;
    if (rc == 0) {
        ::waitpid(pid, &status, 0);
    }
    std::istringstream lines(text);
    for (std::string key; lines >> key;) {
        long long value = 0;
        lines >> value;
        o.values[key] = value;
    }
    if (printed) {
        const bool all = status == 0 && rig->listener.WaitTotal(base + size_t(o.values["bytes"]),
                                                                std::chrono::minutes(10));
        o.lastByte = Steady::now();
        over = true;
        first.join();
        while (rig->listener.Next(std::chrono::milliseconds(0))) {
        }
        if (!all) {
            return std::nullopt;
        }
    }
    if (status != 0) {
        return std::nullopt;
    }
    return o;
}

Steady::time_point At(long long nanos) {
    return Steady::time_point(std::chrono::nanoseconds(nanos));
}

void Run(benchmark::State& state) {
    const int count = int(state.range(0));
    const bool oneCore = state.range(1) == 1;
    for (auto _ : state) {
        auto run = Spawn("run", count, oneCore);
        auto chain = Spawn("chain", count, oneCore);
        if (!run || !chain) {
            state.SkipWithError("a run failed");
            return;
        }
        const auto start = At(run->values["start"]);
        const double seconds = std::chrono::duration<double>(run->lastByte - start).count();
        const double chainSeconds =
            std::chrono::duration<double>(At(chain->values["end"]) - At(chain->values["start"]))
                .count();
        state.SetIterationTime(seconds);
        state.counters["labels_per_s"] = count / seconds;
        state.counters["chain_labels_per_s"] = count / chainSeconds;
        state.counters["run_over_chain"] = chainSeconds / seconds;
        state.counters["printer_labels_per_s"] = PrinterRate();
        state.counters["over_printer"] = count / seconds / PrinterRate();
        state.counters["first_byte_ms"] =
            std::chrono::duration<double, std::milli>(run->firstByte - start).count();
        state.counters["process_first_label_ms"] = double(run->values["warm"]) / 1e6;
        if (!oneCore) {
            // The first job's goal: 1.3 × its 500 labels built on one core, over the cores the
            // worker pool runs; the rate's: the one-core chain times those cores.
            auto first = Spawn("chain", 500, true);
            if (!first) {
                state.SkipWithError("a run failed");
                return;
            }
            const double firstMs = std::chrono::duration<double, std::milli>(
                                       At(first->values["end"]) - At(first->values["start"]))
                                       .count();
            const double cores = double(Executor::PoolThreads());
            state.counters["pool_threads"] = cores;
            state.counters["first_job_one_core_ms"] = firstMs;
            state.counters["first_byte_goal_ms"] = 1.3 * firstMs / cores;
            state.counters["first_byte_over_goal"] =
                std::chrono::duration<double, std::milli>(run->firstByte - start).count() /
                (1.3 * firstMs / cores);
            // What the first job's bytes alone take from their hand-over to the printer's
            // first byte: the dispatcher's digest of them and the way to the printer.
            if (auto handed = Spawn("handover", 500, true)) {
                state.counters["first_job_bytes"] = double(handed->values["bytes"]);
                state.counters["handover_first_byte_ms"] =
                    std::chrono::duration<double, std::milli>(handed->firstByte -
                                                              At(handed->values["start"]))
                        .count();
            }
            state.counters["rate_over_chain_x_cores"] = count / seconds / (count / chainSeconds * cores);
            if (auto chains = Spawn("chains", count, false)) {
                const double s = std::chrono::duration<double>(At(chains->values["end"]) -
                                                               At(chains->values["start"]))
                                     .count();
                state.counters["chains_labels_per_s"] = count / s;
                state.counters["chains_over_chain_x_cores"] =
                    count / s / (count / chainSeconds * cores);
            }
        }
        state.counters["peak_rss_mb"] = double(run->values["peak"]) / 1024;
        state.counters["chain_peak_rss_mb"] = double(chain->values["peak"]) / 1024;
        // What the run holds beyond building and encoding its labels: one job's commands.
        state.counters["run_extra_rss_mb"] =
            double(run->values["peak"] - chain->values["peak"]) / 1024;
    }
}

// One label: the fixed cost of a run up to the printer's first byte (gate, transport,
// link check, approval, journal) without 500 labels' encoding before it.
void FirstByteOfOneLabel(benchmark::State& state) {
    for (auto _ : state) {
        auto run = Spawn("run", 1, state.range(0) == 1);
        if (!run) {
            state.SkipWithError("a run failed");
            return;
        }
        const double ms =
            std::chrono::duration<double, std::milli>(run->firstByte - At(run->values["start"]))
                .count();
        state.SetIterationTime(ms / 1000);
        state.counters["first_byte_ms"] = ms;
    }
}

BENCHMARK(Run)
    ->ArgNames({"labels", "one_core"})
    ->Args({1'000, 1})
    ->Args({1'000, 0})
    ->Args({10'000, 1})
    ->Args({10'000, 0})
    ->UseManualTime()
    ->Iterations(1)
    ->Unit(benchmark::kSecond);
BENCHMARK(FirstByteOfOneLabel)
    ->ArgNames({"one_core"})
    ->Arg(1)
    ->Arg(0)
    ->UseManualTime()
    ->Iterations(3)
    ->Unit(benchmark::kMillisecond);

}  // namespace

int main(int argc, char** argv) {
    if (argc == 5 && std::strcmp(argv[1], "--child") == 0) {
        try {
            return Child(argv[2], std::atoi(argv[3]), std::strcmp(argv[4], "1") == 0);
        } catch (const std::exception& e) {
            std::fprintf(stderr, "%s\n", e.what());
            return 1;
        }
    }
    benchmark::Initialize(&argc, argv);
    rig = new Rig();
    benchmark::RunSpecifiedBenchmarks();
    delete rig;
    benchmark::Shutdown();
    return 0;
}
