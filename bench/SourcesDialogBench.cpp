// Reloading a label's code file of 1,000,000 lines (500,000 codes, each twice) from its source: the label-side reload
// (the file read on the pool under the 64 MiB cap, the store's reload on the pool) beside
// the store's own reload from the path alone, measured in the same run, with the longest
// the calling loop went unanswered meanwhile (a tick posted every millisecond); and a click
// of the sources dialog that keeps its shape beside the decisions of a full fill over 512
// data sets and 200 code files.
#include <benchmark/benchmark.h>

#include <QTemporaryDir>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdlib>
#include <fstream>
#include <thread>

#include "CodeStoreFixture.h"
#include "codes/HonestFiles.h"
#include "core/base/Executor.h"
#include "core/base/Task.h"
#include "datapanel/CodeFileRefresh.h"
#include "datapanel/SourcesChoice.h"

namespace daduz {
namespace {

using bench::Best;

// The store takes at most 500,000 codes: past them the file repeats its lines.
constexpr int kDistinct = 500'000;

// A code with a short crypto tail, so that a million lines stay within the 64 MiB a code
// file may have.
std::string ShortCode(int product, int n) {
    char serial[16];
    std::snprintf(serial, sizeof serial, "S%012d", n);
    return "01" + bench::Gtin(product) + "21" + serial + "\x1D" "93dGVz";
}

int Lines() {
    const char* n = std::getenv("DADUZ_BENCH_LINES");
    return n ? std::max(1000, std::atoi(n)) : 1'000'000;
}

void BM_RefreshCodeFile(benchmark::State& state) {
    QTemporaryDir folder;
    ::setenv("HOME", folder.path().toUtf8().constData(), 1);
    ::setenv("XDG_DATA_HOME", (folder.path() + "/share").toUtf8().constData(), 1);
    Paths::ResetRootForTesting();
    CodeVault::ResetForTesting();
    const HonestCodeStore store(Paths::At("runtime/profile/honest-codes.json"));
    store.SelectOrganisation(bench::kInn);
    const std::string source = folder.path().toStdString() + "/codes.txt";
    const int lines = Lines();
    {
        std::ofstream out(source, std::ios::binary);
        for (int i = 0; i < lines; ++i)
            out << ShortCode(i % 10, i % kDistinct) << "\n";
    }
    std::vector<std::string> first;
    for (int i = 0; i < lines; ++i)
        first.push_back(ShortCode(i % 10, i % kDistinct));
    store.Import("codes.txt", first, HonestFiles::Source("codes.txt", bench::kInn, source));
    first.clear();
    HonestFile file;
    for (const HonestFile& f : store.AllFiles())
        file = f;
    const std::vector<CodeFileRefresh::Target> targets = CodeFileRefresh::Targets({file});

    double floor = 0, subject = 0;
    int64_t longestGap = 0, floorGap = 0;
    for (auto _ : state) {
        floor = Best(2, [&] { HonestFiles::RefreshFrom(file.Id, source, store); });
        // The same loop ticking beside the store's reload on a thread of its own: what the
        // machine alone costs the loop.
        {
            std::atomic<bool> over{false};
            std::thread work([&] {
                HonestFiles::RefreshFrom(file.Id, source, store);
                over = true;
            });
            auto last = std::chrono::steady_clock::now();
            while (!over) {
                std::this_thread::sleep_for(std::chrono::milliseconds(1));
                const auto now = std::chrono::steady_clock::now();
                floorGap = std::max<int64_t>(
                    floorGap, std::chrono::duration_cast<std::chrono::milliseconds>(now - last).count());
                last = now;
            }
            work.join();
        }
        subject = Best(2, [&] {
            WorkQueue queue;
            Executor::Scope scope(queue);
            bool done = false;
            auto last = std::chrono::steady_clock::now();
            std::function<void()> tick;
            tick = [&] {
                const auto now = std::chrono::steady_clock::now();
                longestGap = std::max<int64_t>(
                    longestGap, std::chrono::duration_cast<std::chrono::milliseconds>(now - last).count());
                last = now;
                if (!done) {
                    std::this_thread::sleep_for(std::chrono::milliseconds(1));
                    queue.Post(tick);
                }
            };
            queue.Post(tick);
            Start([](std::vector<CodeFileRefresh::Target> files, const HonestCodeStore& s,
                     bool& end) -> Task<void> {
                try {
                    Task<std::string> run = CodeFileRefresh::Run(std::move(files), s, {});
                    co_await std::move(run);
                } catch (const std::exception& e) {
                    std::fprintf(stderr, "reload failed: %s\n", e.what());
                }
                end = true;
            }(targets, store, done), queue);
            queue.RunUntil([&] { return done; });
            queue.RunPending();
        });
    }
    state.counters["lines"] = lines;
    state.counters["floor_s"] = floor;
    state.counters["reload_s"] = subject;
    state.counters["ratio"] = subject / floor;
    state.counters["loop_gap_ms"] = static_cast<double>(longestGap);
    state.counters["floor_loop_gap_ms"] = static_cast<double>(floorGap);
    Paths::ResetRootForTesting();
}
BENCHMARK(BM_RefreshCodeFile)->Iterations(1)->Unit(benchmark::kSecond);

// The decisions a click makes (toggle, main, shape) beside those a full fill makes (the
// shops, the code-file texts and the tables of every row).
void BM_ClickBesideFill(benchmark::State& state) {
    std::vector<SourcesChoice::Entry> library;
    for (int i = 0; i < 512; ++i)
        library.push_back({"table-" + std::to_string(i), i % 64 == 0});
    SourcesChoice::State choice{"table-1", {"table-1", "table-3"}};
    double click = 0, fill = 0;
    for (auto _ : state) {
        click = Best(5, [&] {
            for (int n = 0; n < 1000; ++n) {
                SourcesChoice::ClickCodeFile(choice, "file-7");
                benchmark::DoNotOptimize(SourcesChoice::Shape(choice, library, true));
            }
        });
        fill = Best(5, [&] {
            for (int n = 0; n < 1000; ++n) {
                SourcesChoice::FixMain(choice, library);
                benchmark::DoNotOptimize(SourcesChoice::Shape(choice, library, true));
                benchmark::DoNotOptimize(SourcesChoice::TablesOf(choice, library));
                for (int f = 0; f < 200; ++f)
                    benchmark::DoNotOptimize(SourcesChoice::CodeFileSubtitle(
                        PrintMoment::Of(2026, 3, 5), f, 1234, 10000));
            }
        });
    }
    state.counters["ratio"] = click / fill;
}
BENCHMARK(BM_ClickBesideFill)->Iterations(1);

}  // namespace
}  // namespace daduz

BENCHMARK_MAIN();
