// The pool's upload bookkeeping on a full store: Uploaded deleting 100,000 uploaded codes
// from a store of 500,000, beside the floor of reading and writing that whole store once.
#include <benchmark/benchmark.h>
#include <stdlib.h>

#include <chrono>
#include <cstdio>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "codes/HonestCodeStore.h"
#include "codes/HonestFiles.h"
#include "core/json/JsonReader.h"
#include "core/storage/Paths.h"

namespace {

using daduz::HonestCodeStore;

constexpr int kCodes = 500'000;
constexpr int kUploaded = 100'000;

struct Fixture {
    std::string Station;
    std::vector<HonestCodeStore::PoolEntry> Items;
};

// A private data root holding a bound store of 500,000 free codes, all waiting to go up.
const Fixture& Setup() {
    static const Fixture fixture = [] {
        char pattern[] = "/tmp/daduz-pool-bench-XXXXXX";
        static const std::string root = ::mkdtemp(pattern);
        std::atexit([] {
            std::error_code ignored;
            std::filesystem::remove_all(root, ignored);
        });
        ::setenv("HOME", root.c_str(), 1);
        ::setenv("XDG_DATA_HOME", (root + "/data").c_str(), 1);
        daduz::Paths::ResetRootForTesting();
        HonestCodeStore store;
        store.SelectOrganisation("1234567894");
        std::vector<std::string> lines;
        lines.reserve(kCodes);
        for (int i = 0; i < kCodes; ++i) {
            char serial[16];
            std::snprintf(serial, sizeof serial, "B%012d", i);
            lines.push_back(std::string("0104600000000008") + "21" + serial + "\x1D" + "93dGVz");
        }
        store.Import("codes.txt", lines,
                     daduz::HonestFiles::Source("codes.txt", "1234567894", root + "/codes.txt"));
        Fixture f;
        f.Station = store.PoolStation("bench", false);
        store.BindPool(f.Station,
                       daduz::JsonReader::Parse(R"({"id":"ws","salt":"c2FsdA","epoch":1})"));
        f.Items = store.PoolEntries(false);
        f.Items.resize(kUploaded);
        return f;
    }();
    return fixture;
}

void BM_WholeStoreFloor(benchmark::State& state) {
    Setup();
    const HonestCodeStore store;
    for (auto _ : state) {
        store.WithLock([&] {
            auto data = store.Read(true);
            store.Write(data, false);
        });
    }
}
BENCHMARK(BM_WholeStoreFloor)->Iterations(3)->Unit(benchmark::kMillisecond);

// The same write with nothing uploaded: what the pool's station check and write cost.
void BM_UploadedNothing(benchmark::State& state) {
    const Fixture& f = Setup();
    const HonestCodeStore store;
    for (auto _ : state) {
        store.Uploaded(f.Station, {});
    }
}
BENCHMARK(BM_UploadedNothing)->Iterations(3)->Unit(benchmark::kMillisecond);

// Once: the codes are gone after it.
void BM_Uploaded(benchmark::State& state) {
    const Fixture& f = Setup();
    const HonestCodeStore store;
    for (auto _ : state) {
        store.Uploaded(f.Station, f.Items);
    }
    state.counters["left"] = static_cast<double>(store.PoolEntries(false).size());
}
BENCHMARK(BM_Uploaded)->Iterations(1)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
